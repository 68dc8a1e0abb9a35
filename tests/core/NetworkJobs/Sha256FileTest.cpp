// Hashing a file in pieces gives the digest of the whole content.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "Network/Sha256.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

std::string Bytes(size_t size, unsigned seed) {
    std::mt19937 gen(seed);
    std::string out(size, '\0');
    for (auto& c : out)
        c = static_cast<char>(gen());
    return out;
}

TEST(Sha256File, PiecewiseDigestEqualsTheWholeBufferDigest) {
    kortest::ScopedSimMachine sim;
    const size_t chunk = kor::kSha256FileChunk;
    // Sizes around the piece boundary and the 64-byte block inside it.
    const size_t sizes[] = {0, 1, 63, 64, 65, chunk - 1, chunk, chunk + 1, 2 * chunk + chunk / 2 + 17};
    for (size_t size : sizes) {
        std::string data = Bytes(size, static_cast<unsigned>(size));
        std::string path = sim.Put("C:\\Hash\\f" + std::to_string(size) + ".bin", data);
        EXPECT_EQ(kor::Sha256FileHex(path), kor::Sha256Hex(data)) << size;
    }
    EXPECT_EQ(kor::Sha256Hex(""), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    EXPECT_EQ(kor::Sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
}

// A file system whose readers fail after the first piece, as a disk that goes away would.
class FailingReads : public kor::SimFileSystem {
public:
    using SimFileSystem::SimFileSystem;
    std::unique_ptr<kor::IFileReader> OpenRead(const std::string& path) override {
        struct Reader : kor::IFileReader {
            std::unique_ptr<kor::IFileReader> inner;
            int calls = 0;
            int64_t Read(void* buffer, size_t size) override {
                return ++calls > 1 ? -1 : inner->Read(buffer, size);
            }
        };
        auto inner = SimFileSystem::OpenRead(path);
        if (!inner) return nullptr;
        auto reader = std::make_unique<Reader>();
        reader->inner = std::move(inner);
        return reader;
    }
};

TEST(Sha256File, UnreadableFilesGiveNoDigest) {
    kortest::ScopedSimMachine sim;
    sim.Put("C:\\Hash\\big.bin", Bytes(3 * kor::kSha256FileChunk, 7));
    EXPECT_EQ(kor::Sha256FileHex("C:\\Hash\\missing.bin"), "");
    EXPECT_EQ(kor::Sha256FileHex("C:\\Hash"), ""); // a folder

    sim.Get().files = std::make_unique<FailingReads>(sim.Root().Path(), "C:\\");
    EXPECT_EQ(kor::Sha256FileHex("C:\\Hash\\big.bin"), "");
}

} // namespace
