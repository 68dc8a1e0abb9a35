#include "Module/Utility/HostFile.h"

#include <algorithm>
#include <filesystem>
#include <fstream>

namespace kor {

namespace fs = std::filesystem;

std::string SizeText(uint64_t bytes) {
    if (bytes && bytes % (1ull << 20) == 0) return std::to_string(bytes >> 20) + " MiB";
    if (bytes && bytes % (1ull << 10) == 0) return std::to_string(bytes >> 10) + " KiB";
    return std::to_string(bytes) + " bytes";
}

bool ReadHostFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error) {
    bytes.clear();
    const fs::path host(std::u8string(path.begin(), path.end()));
    std::error_code ec;
    const fs::file_status status = fs::status(host, ec);
    if (status.type() == fs::file_type::not_found) {
        error = "not found";
        return false;
    }
    if (status.type() == fs::file_type::directory) {
        error = "is a folder";
        return false;
    }
    // A pipe or device could block or never end.
    if (ec || status.type() != fs::file_type::regular) {
        error = "not a regular file";
        return false;
    }
    const uint64_t size = fs::file_size(host, ec);
    if (!ec && size > maxBytes) {
        error = "larger than " + SizeText(maxBytes);
        return false;
    }
    // The reported size only sizes the buffer, so it does not grow to twice the content.
    if (!ec) bytes.reserve(static_cast<size_t>(std::min(size, maxBytes)));
    std::ifstream in(host, std::ios::binary);
    if (!in.is_open()) {
        error = "cannot be opened";
        return false;
    }
    // The size the file system reports is not trusted (some files report 0): the cap is kept
    // while reading. The stream's read turns a failing read into the bad state, not an exception.
    char chunk[1 << 16];
    while (in) {
        in.read(chunk, sizeof chunk);
        const auto got = static_cast<uint64_t>(in.gcount());
        if (in.bad()) break;
        if (got > maxBytes - bytes.size()) {
            bytes.clear();
            error = "larger than " + SizeText(maxBytes);
            return false;
        }
        bytes.append(chunk, static_cast<size_t>(got));
    }
    if (in.bad()) {
        bytes.clear();
        error = "read error";
        return false;
    }
    return true;
}

} // namespace kor
