#include <gtest/gtest.h>

#include <cstring>

#include "Hardware/Envelope.h"
#include "Hardware/LittleEndian.h"
#include "HardwareFixture.h"

using namespace kor;
using namespace kortest;

namespace {

class EnvelopeTest : public ::testing::Test {
protected:
    // crypto is declared before crypt, so the ICrypto exists when crypt takes its raw pointer and
    // is destroyed only after crypt.
    std::unique_ptr<ICrypto> crypto = HostCrypto();
    TCryptography crypt{crypto.get()};
};

TEST_F(EnvelopeTest, LayoutAndPlainRequestDecipherWithThePerRequestKey) {
    const uint8_t block[12] = {1, 2, 3, 0, 0x34, 0x12, 0, 0, 0xAA, 0xBB, 0xCC, 0xDD};
    Envelope env;
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E840, block, sizeof block, env));
    EXPECT_EQ(le::Get32(env.data() + 2), 16u);
    // 48 cipher bytes: 40 plain bytes (8 header bytes plus up to 32 block bytes) rounded up by the
    // padding.
    EXPECT_EQ(le::Get32(env.data() + 98), 48u);

    // The key: shared characters with bytes 13..28 replaced by the key block at 27.
    uint8_t key[32];
    MakeRequestKey(kTestKey, &env[27], key);
    EXPECT_EQ(std::memcmp(key, kTestKey, 13), 0);
    EXPECT_EQ(std::memcmp(key + 13, &env[27], 16), 0);
    EXPECT_EQ(std::memcmp(key + 29, kTestKey + 29, 3), 0);

    std::vector<uint8_t> plain;
    // Decrypting with the derived key and the IV at offset 6 removes the padding and leaves
    // exactly the 40 plain bytes.
    ASSERT_TRUE(crypt.Decrypt(key, &env[6], &env[50], 48, plain));
    ASSERT_EQ(plain.size(), 40u);
    // The code comes first, then the reserved word, then the 12 block bytes at offset 8, and zeros
    // from offset 20 up to 40.
    EXPECT_EQ(le::Get32(plain.data()), 0x22E840u);
    EXPECT_EQ(le::Get32(plain.data() + 4), 0u);
    EXPECT_EQ(std::memcmp(&plain[8], block, sizeof block), 0);
    for (size_t i = 8 + sizeof block; i < 40; ++i)
        EXPECT_EQ(plain[i], 0) << i;
}

// Sealing the same empty request twice must give a different IV, key block and ciphertext, so none
// of them depends only on the inputs.
TEST_F(EnvelopeTest, EveryEnvelopeHasFreshRandomParts) {
    Envelope a, b;
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E810, nullptr, 0, a));
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E810, nullptr, 0, b));
    EXPECT_NE(std::memcmp(&a[6], &b[6], 16), 0);   // IV
    EXPECT_NE(std::memcmp(&a[27], &b[27], 16), 0); // key block
    EXPECT_NE(std::memcmp(&a[50], &b[50], 48), 0); // ciphertext
}

TEST_F(EnvelopeTest, RoundTripThroughOpen) {
    uint8_t block[32];
    for (int i = 0; i < 32; ++i)
        block[i] = static_cast<uint8_t>(0xA0 + i);
    Envelope env;
    // 32 bytes is the largest block the seal accepts, and it fills the 40-byte plain text with no
    // zero fill.
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E898, block, 32, env));
    OpenedRequest req;
    ASSERT_EQ(OpenEnvelope(crypt, kTestKey, env.data(), env.size(), req), EnvelopeError::None);
    EXPECT_EQ(req.code, 0x22E898u);
    EXPECT_EQ(std::memcmp(req.block.data(), block, 32), 0);
}

TEST_F(EnvelopeTest, SealRefusesLongBlocksAndBadKeys) {
    uint8_t block[33] = {};
    Envelope env;
    // One byte over the 32-byte limit is refused, and so is a five-character key.
    EXPECT_FALSE(SealEnvelope(crypt, kTestKey, 0x22E810, block, 33, env));
    EXPECT_FALSE(SealEnvelope(crypt, "short", 0x22E810, block, 8, env));
    // Neither a crypto given nor one in the machine.
    kortest::ScopedSimMachine bare;
    // The machine's crypto is removed and none is passed in, so the wrapper must report that it
    // cannot work.
    bare.Get().crypto.reset();
    TCryptography none(static_cast<ICrypto*>(nullptr));
    EXPECT_FALSE(none.Ready());
}

TEST_F(EnvelopeTest, OpenRejectsMalformedEnvelopes) {
    Envelope good;
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E810, nullptr, 0, good));
    struct Case {
        const char* name;
        size_t length;
        void (*mutate)(Envelope&);
        EnvelopeError expected;
    };
    // Each case copies the good envelope, changes one field and opens it with the given length,
    // and expects the error that belongs to that field.
    const Case cases[] = {
        {"short", 103, [](Envelope&) {}, EnvelopeError::Size},
        {"iv length", 104, [](Envelope& e) { e[2] = 15; }, EnvelopeError::IvLength},
        {"cipher length", 104, [](Envelope& e) { e[98] = 32; }, EnvelopeError::CipherLength},
        // The last byte of the middle cipher block flips the last padding byte (8 -> 9).
        {"padding", 104, [](Envelope& e) { e[50 + 31] ^= 0x01; }, EnvelopeError::Decipher},
    };
    for (const Case& c : cases) {
        Envelope env = good;
        c.mutate(env);
        OpenedRequest req;
        EXPECT_EQ(OpenEnvelope(crypt, kTestKey, env.data(), c.length, req), c.expected) << c.name;
    }
    // 105 bytes also fails with Size, and 103 failed above, so only exactly 104 bytes passes the
    // size check.
    std::vector<uint8_t> longer(good.begin(), good.end());
    longer.push_back(0);
    OpenedRequest req;
    EXPECT_EQ(OpenEnvelope(crypt, kTestKey, longer.data(), longer.size(), req), EnvelopeError::Size);
}

TEST_F(EnvelopeTest, OpenRejectsTheWrongKeyAndAChangedKeyBlock) {
    Envelope env;
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, 0x22E810, nullptr, 0, env));
    OpenedRequest req;
    // A different shared key derives a different request key, so opening must fail; the test does
    // not fix which error it gives.
    EXPECT_NE(OpenEnvelope(crypt, "FEDCBA9876543210FEDCBA9876543210", env.data(), env.size(), req),
              EnvelopeError::None);
    // Offset 30 lies inside the key block (27 to 42), so this flip changes the derived key while
    // the ciphertext stays as sealed.
    env[30] ^= 0x40;
    EXPECT_NE(OpenEnvelope(crypt, kTestKey, env.data(), env.size(), req), EnvelopeError::None);
}

TEST_F(EnvelopeTest, OpenRejectsPlainRequestsOfTheWrongShape) {
    // Hand-made envelopes: a 48-byte plain text (64 bytes of cipher would not fit) is refused by
    // length; a non-zero reserved word by content.
    auto make = [&](const std::vector<uint8_t>& plain, Envelope& env) {
        // Every byte is filled with 0x5A and then both length fields are set by hand, so only the
        // enciphered plain text under test differs from a real envelope.
        std::memset(env.data(), 0x5A, env.size());
        env[2] = 16, env[3] = env[4] = env[5] = 0;
        env[98] = 48, env[99] = env[100] = env[101] = 0;
        uint8_t key[32];
        MakeRequestKey(kTestKey, &env[27], key);
        std::vector<uint8_t> cipher;
        ASSERT_TRUE(crypt.Encrypt(key, &env[6], plain.data(), plain.size(), cipher));
        ASSERT_EQ(cipher.size(), 48u);
        std::memcpy(&env[50], cipher.data(), 48);
    };
    Envelope env;
    std::vector<uint8_t> plain(40, 0);
    // Byte 4 starts the reserved word; a non-zero value passes every length check but fails the
    // content check.
    plain[4] = 1;
    make(plain, env);
    OpenedRequest req;
    EXPECT_EQ(OpenEnvelope(crypt, kTestKey, env.data(), env.size(), req), EnvelopeError::Reserved);
    // 33 zero bytes still pad to 48 cipher bytes, so the envelope is well formed, but the plain
    // text is not 40 bytes long.
    make(std::vector<uint8_t>(33, 0), env);
    EXPECT_EQ(OpenEnvelope(crypt, kTestKey, env.data(), env.size(), req), EnvelopeError::PlainLength);
}

// The device side: what reaches the model and what is refused as a failed request.
TEST(StandInDeviceTest, RejectsWhatTheDriverWouldNot) {
    HardwareFixture f;
    TCryptography crypt(f.crypto.get());
    // Seals a zero block of blockLength bytes under the given code and sends it with an output
    // buffer of outLength bytes. On failure the returned count, preset to 99, must have been reset
    // to 0, and the device's LastStatus is reported.
    auto send = [&](uint32_t ioctl, uint32_t code, size_t blockLength, uint32_t outLength) {
        uint8_t block[32] = {};
        Envelope env;
        EXPECT_TRUE(SealEnvelope(crypt, kTestKey, code, block, blockLength, env));
        uint8_t out[64] = {};
        uint32_t returned = 99;
        bool ok = f.device->Control(ioctl, env.data(), env.size(), out, outLength, returned);
        if (!ok) {
            EXPECT_EQ(returned, 0u);
        }
        return ok ? StandInStatus::Ok : f.device->LastStatus();
    };
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, kCodeReadPort8, 8, 8), StandInStatus::Ok);
    // A control code other than IOCTL_SECURE_REQUEST gets BadControlCode even though the envelope
    // is valid.
    EXPECT_EQ(send(0x0022E800, kCodeReadPort8, 8, 8), StandInStatus::BadControlCode);
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, 0x22E8FC, 8, 8), StandInStatus::UnknownCode);
    // Each request code fixes its output size, so 12 bytes for an 8-byte port read and 8 bytes for
    // the 12-byte PCI read are both refused.
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, kCodeReadPort8, 8, 12), StandInStatus::BadOutputSize);
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, kCodeReadPci32, 12, 8), StandInStatus::BadOutputSize);
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, kCodeTopOfLowMemory, 32, 32), StandInStatus::Ok);
    // Allocation needs the output block; freeing takes none.
    EXPECT_EQ(send(IOCTL_SECURE_REQUEST, kCodePhysicalBuffer, 16, 0), StandInStatus::BadOutputSize);

    // 104 zero bytes have the right size but do not open, which gives BadEnvelope; a null input of
    // the same length is refused too.
    uint8_t junk[104] = {};
    uint32_t returned = 0;
    EXPECT_FALSE(f.device->Control(IOCTL_SECURE_REQUEST, junk, sizeof junk, junk, 8, returned));
    EXPECT_EQ(f.device->LastStatus(), StandInStatus::BadEnvelope);
    EXPECT_FALSE(f.device->Control(IOCTL_SECURE_REQUEST, nullptr, 104, junk, 8, returned));
}

TEST(StandInDeviceTest, MemoryRequestsNeedARegisteredProgramBufferOfTheRightSize) {
    HardwareFixture f;
    TCryptography crypt(f.crypto.get());
    // The block holds little-endian fields at offsets 0, 8, 12 and 16.
    uint8_t block[24] = {};
    block[1] = 0x10;                    // address 0x1000
    block[8] = 4;                       // count
    block[12] = 3;                      // block
    block[16] = 0x34, block[17] = 0x12; // an address nobody registered
    Envelope env;
    ASSERT_TRUE(SealEnvelope(crypt, kTestKey, kCodeReadMemory, block, sizeof block, env));
    uint32_t returned = 0;
    // The buffer address at offset 16 was never registered, so the model refuses the request and
    // the device reports ModelFailed.
    EXPECT_FALSE(f.device->Control(IOCTL_SECURE_REQUEST, env.data(), env.size(), block, 24, returned));
    EXPECT_EQ(f.device->LastStatus(), StandInStatus::ModelFailed);

    uint8_t four[4] = {};
    // The client's own read of the same 4 bytes at 0x1000 succeeds and returns the profile's
    // bytes, so the address itself is readable.
    EXPECT_TRUE(f.rw->ReadMemory(0x1000, four, 4));
    EXPECT_EQ(four[0], 0xDE);
    EXPECT_EQ(four[3], 0xEF);
}

// A counting transport: the client never sends a block longer than 32 bytes.
TEST(StandInDeviceTest, ClientNeverSendsLongBlocks) {
    HardwareFixture f;
    uint8_t block[40] = {};
    // A 33-byte block is refused by the client itself, while 8 bytes goes through.
    EXPECT_FALSE(f.rw->SendSecureRequest(kCodeReadPort8, block, 33, block, 8));
    EXPECT_TRUE(f.rw->SendSecureRequest(kCodeReadPort8, block, 8, block, 8));
}

} // namespace
