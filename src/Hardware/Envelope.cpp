/*
 * Seals and opens the fixed 104-byte driver request envelope. SealEnvelope fills the whole
 * envelope with random bytes, then writes the length fields and ciphertext over that draw.
 * OpenEnvelope checks the size and length fields before deriving the same per-request key from the
 * shared key and the envelope's key block. Both wipe the derived key and the plain request once
 * the crypto call returns.
 */
#include "Hardware/Envelope.h"

#include <cstring>
#include <vector>

#include "Hardware/Cryptmodule.h"
#include "Hardware/LittleEndian.h"

namespace kor {
namespace {

// 13 + 16 = 29, so the key block replaces key bytes 13 to 28, and the shared key's last three
// characters stay.
constexpr size_t kIvLengthAt = 2, kIvAt = 6, kKeyBlockAt = 27, kCipherAt = 50, kCipherLengthAt = 98;
constexpr size_t kKeyBlockSize = 16, kIvSize = 16, kKeyBlockInKey = 13;

} // namespace

// The caller must pass exactly 32 shared characters and a 32-byte key buffer. Both callers check
// the length first.
void MakeRequestKey(std::string_view sharedKey, const uint8_t* keyBlock, uint8_t* key) {
    std::memcpy(key, sharedKey.data(), kSharedKeyLength);
    std::memcpy(key + kKeyBlockInKey, keyBlock, kKeyBlockSize);
}

bool SealEnvelope(TCryptography& crypt, std::string_view sharedKey, uint32_t code, const void* block,
                  size_t blockLength, Envelope& out) {
    if (blockLength > kMaxParameterBlock || sharedKey.size() != kSharedKeyLength) return false;
    // One draw supplies the IV, the key block and every filler byte.
    if (!crypt.Random(out.data(), out.size())) return false;
    uint8_t plain[kPlainRequestSize] = {};
    le::Put32(plain, code);
    // Bytes 4 to 7 stay zero, which OpenEnvelope requires. A block shorter than 32 bytes is
    // zero-padded.
    if (blockLength) std::memcpy(plain + 8, block, blockLength);
    uint8_t key[kSharedKeyLength];
    MakeRequestKey(sharedKey, out.data() + kKeyBlockAt, key);
    std::vector<uint8_t> cipher;
    bool ok =
        crypt.Encrypt(key, out.data() + kIvAt, plain, sizeof plain, cipher) && cipher.size() == kCipherSize;
    SecureZero(key, sizeof key);
    SecureZero(plain, sizeof plain);
    if (!ok) return false;
    le::Put32(out.data() + kIvLengthAt, kIvSize);
    std::memcpy(out.data() + kCipherAt, cipher.data(), kCipherSize);
    le::Put32(out.data() + kCipherLengthAt, kCipherSize);
    return true;
}

EnvelopeError OpenEnvelope(TCryptography& crypt, std::string_view sharedKey, const uint8_t* data,
                           size_t length, OpenedRequest& out) {
    // All field checks run before any key is built or any decryption is tried.
    if (length != kEnvelopeSize || !data) return EnvelopeError::Size;
    if (le::Get32(data + kIvLengthAt) != kIvSize) return EnvelopeError::IvLength;
    if (le::Get32(data + kCipherLengthAt) != kCipherSize) return EnvelopeError::CipherLength;
    if (sharedKey.size() != kSharedKeyLength) return EnvelopeError::Decipher;
    uint8_t key[kSharedKeyLength];
    MakeRequestKey(sharedKey, data + kKeyBlockAt, key);
    std::vector<uint8_t> plain;
    bool ok = crypt.Decrypt(key, data + kIvAt, data + kCipherAt, kCipherSize, plain);
    SecureZero(key, sizeof key);
    EnvelopeError result = EnvelopeError::None;
    if (!ok) {
        result = EnvelopeError::Decipher;
    } else if (plain.size() != kPlainRequestSize) {
        result = EnvelopeError::PlainLength;
    } else if (le::Get32(plain.data() + 4) != 0) {
        result = EnvelopeError::Reserved;
    } else {
        out.code = le::Get32(plain.data());
        // All 32 block bytes are copied. The sender's block length is not carried, so trailing
        // zeros look like padding.
        std::memcpy(out.block.data(), plain.data() + 8, kMaxParameterBlock);
    }
    // Wiped on every outcome, including PlainLength and Reserved.
    if (!plain.empty()) SecureZero(plain.data(), plain.size());
    return result;
}

} // namespace kor
