#include "Config/SafeWrite.h"

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

bool WriteFileReplacing(const std::string& path, std::string_view bytes) {
    IFileSystem& fs = Files();
    // Beside the target, so that the move stays on one volume.
    const std::string temporary = path + ".new~";
    if (!fs.WriteFile(temporary, bytes)) {
        fs.DeleteFile(temporary);
        LogTagged("File cannot be written", path, kColourRed);
        return false;
    }
    if (!fs.ReplaceFile(temporary, path)) {
        fs.DeleteFile(temporary);
        LogTagged("File cannot be replaced", path, kColourRed);
        return false;
    }
    return true;
}

} // namespace kor
