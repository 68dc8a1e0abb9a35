// Whatever name a script or a profile gives, the simulated file system maps it inside its own
// folders or nowhere: never onto other host files, also not through a link that points out.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "Platform/Sim/SimMachine.h"

namespace fs = std::filesystem;

namespace {

const fs::path& Root() {
    static const fs::path root = [] {
        char name[] = "/tmp/fuzz-simpaths-XXXXXX";
        if (!mkdtemp(name)) std::abort();
        fs::path r = fs::canonical(name);
        fs::create_directories(r / "c" / "dir" / "sub");
        fs::create_symlink("/", r / "c" / "out");
        fs::create_symlink("dir", r / "c" / "in");
        fs::create_symlink("../..", r / "c" / "dir" / "up");
        return r;
    }();
    return root;
}

bool Inside(const fs::path& path, const fs::path& folder) {
    auto [end, at] = std::mismatch(folder.begin(), folder.end(), path.begin(), path.end());
    return end == folder.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const char* const currentFolders[] = {"C:\\dir\\", "C:\\", "D:\\", "\\\\srv\\share\\x\\"};
    if (size == 0) return 0;
    const std::string current = currentFolders[data[0] % 4];
    const std::string path(reinterpret_cast<const char*>(data + 1), size - 1);
    std::string host = kor::SimHostPath(Root().string(), current, path);
    if (host.empty()) return 0;
    std::error_code ec;
    fs::path resolved = fs::weakly_canonical(host, ec);
    if (ec) resolved = fs::path(host).lexically_normal();
    if (!Inside(resolved, Root())) std::abort();
    return 0;
}
