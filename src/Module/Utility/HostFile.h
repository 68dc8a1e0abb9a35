#pragma once
// Whole host files (machine profiles, the images they name, a disc's Setup.ini) read with a size
// cap; every failure comes back as a reason, never as an exception.
#include <cstdint>
#include <string>

namespace kor {

// Reads the regular file at a host path (UTF-8) into bytes. False with a short reason in error
// ("not found", "is a folder", "larger than 64 MiB", "read error", ...).
bool ReadHostFile(const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error);

// "64 MiB", "4 KiB", "100 bytes": a size limit as a message gives it.
std::string SizeText(uint64_t bytes);

} // namespace kor
