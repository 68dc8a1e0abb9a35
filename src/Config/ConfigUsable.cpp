#include "Config/ConfigUsable.h"

#include <string_view>

#include "Config/IniText.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

// Longest path the system's ordinary file calls take (MAX_PATH less its terminating zero).
constexpr size_t kMaxPathChars = 259;

// Two-byte text read as bytes: a NUL in every other byte, mostly at odd places (little endian).
bool LooksLikeUtf16WithoutMark(std::string_view bytes) {
    size_t oddNuls = 0, evenNuls = 0;
    const size_t n = bytes.size() & ~size_t{1};
    for (size_t i = 0; i < n; ++i)
        if (bytes[i] == '\0') ++(i % 2 ? oddNuls : evenNuls);
    const size_t units = n / 2;
    return units > 0 && (oddNuls * 4 >= units * 3 || evenNuls * 4 >= units * 3);
}

std::string MissingFileReason(const std::string& path) {
    IFileSystem& fs = Files();
    if (fs.FolderExists(path)) return "a folder, not a file";
    if (fs.FileExists(path)) return "empty or cannot be read";
    if (path.size() > kMaxPathChars)
        return "path of " + std::to_string(path.size()) + " characters, longer than the system allows";
    if (path.starts_with("\\\\")) return "network path cannot be reached";
    return "file not found";
}

} // namespace

std::string UnusableConfigurationReason(TmiFile& config) {
    const std::string path = config.FileName();
    if (path.empty()) return "no file named";
    const std::string bytes = config.SavedBytes();
    if (bytes.empty()) return MissingFileReason(path);
    const ini::IniEncoding encoding = ini::DetectEncoding(bytes);
    // Marked UTF-16 holds NULs by right; any other text holding one is no text file.
    if (encoding != ini::IniEncoding::Utf16Le && encoding != ini::IniEncoding::Utf16Be &&
        bytes.find('\0') != std::string::npos) {
        return LooksLikeUtf16WithoutMark(bytes) ? "UTF-16 text without a byte-order mark"
                                                : "binary content (NUL bytes)";
    }
    if (config.ReadSections().empty()) return "no section";
    return {};
}

} // namespace kor
