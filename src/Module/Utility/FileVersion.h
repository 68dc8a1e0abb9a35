#pragma once
// File versions through the machine's shell (the version resource of a file). Unlike the rest of
// this folder it reaches the machine, so it belongs to the core layer.
#include <cstdint>
#include <string>

namespace kor {

// "major.minor[.build][.revision]" of the file's fixed version; empty without a version resource.
std::string GetFileVersionText(const std::string& file);
// The two 32-bit halves of the fixed file version; false without a version resource.
bool GetFileVersionRaw(const std::string& file, uint32_t& versionMs, uint32_t& versionLs);

} // namespace kor
