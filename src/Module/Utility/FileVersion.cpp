/*
 * Reads a file's fixed version through Shell(): the raw form hands back both halves, and the text
 * form formats them with FileVersionText; an unreadable version gives false or empty text.
 */
#include "Module/Utility/FileVersion.h"

#include "Module/Utility/Global.h"
#include "Platform/Machine.h"

namespace kor {

bool GetFileVersionRaw(const std::string& file, uint32_t& versionMs, uint32_t& versionLs) {
    FileVersion v;
    if (!Shell().GetFileVersion(file, v)) return false;
    versionMs = v.ms;
    versionLs = v.ls;
    return true;
}

std::string GetFileVersionText(const std::string& file) {
    uint32_t ms = 0, ls = 0;
    if (!GetFileVersionRaw(file, ms, ls)) return {};
    return FileVersionText(ms, ls);
}

} // namespace kor
