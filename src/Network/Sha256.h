#pragma once
// SHA-256 for the optional integrity check of downloaded files.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

class Sha256 {
public:
    Sha256();
    void Update(const void* data, size_t size);
    // Lower-case hexadecimal digest; the object must not be updated afterwards.
    std::string FinishHex();

private:
    void Block(const uint8_t* block);
    uint32_t m_state[8];
    uint8_t m_buffer[64];
    size_t m_used = 0;
    uint64_t m_bits = 0;
};

std::string Sha256Hex(std::string_view data);

// Files are hashed in pieces of this size, so memory use does not grow with the file.
constexpr size_t kSha256FileChunk = 64 * 1024;

// Lower-case hex digest of a file read through the installed machine's files; empty when the
// file cannot be opened or read to its end.
std::string Sha256FileHex(const std::string& path);

} // namespace kor
