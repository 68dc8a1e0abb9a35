// Special folders, language, version resources and the process's own facts.
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"

#include <shlobj.h>

#include <algorithm>
#include <vector>

namespace kor {
namespace {

// Drops trailing separators but keeps a drive root whole ("C:\"): "C:" would mean the current
// folder of drive C.
std::wstring WithoutSeparator(std::wstring path) {
    // The size test stops at three characters: "C:\temp\\" becomes "C:\temp", while "C:\" stays as
    // it is.
    while (path.size() > 3 && (path.back() == L'\\' || path.back() == L'/'))
        path.pop_back();
    return path;
}

// Empty when the folder cannot be found.
std::string ShellFolder(int csidl) {
    wchar_t buf[MAX_PATH] = {};
    if (FAILED(SHGetFolderPathW(nullptr, csidl, nullptr, SHGFP_TYPE_CURRENT, buf))) return {};
    return FromWide(WithoutSeparator(buf));
}

// Calls a "fill this buffer, return the length needed" API until the buffer is big enough.
template <typename Fill> std::wstring GrowingBuffer(Fill fill, DWORD start = MAX_PATH) {
    // Success is a count below the buffer size. Example: 300 needed from a 260-character buffer
    // resizes to max(301, 520) = 520. A zero count, or eight failed tries, gives an empty string.
    std::wstring buf(start, L'\0');
    for (int attempt = 0; attempt < 8; ++attempt) {
        DWORD n = fill(buf.data(), static_cast<DWORD>(buf.size()));
        if (n == 0) return {};
        if (n < buf.size()) {
            buf.resize(n);
            return buf;
        }
        buf.resize(std::max<size_t>(n + 1, buf.size() * 2));
    }
    return {};
}

class Win32Shell final : public IShell {
public:
    // An unlisted folder gives an empty string.
    std::string GetSpecialFolder(SpecialFolder folder) override {
        switch (folder) {
        case SpecialFolder::Desktop:
            return ShellFolder(CSIDL_DESKTOPDIRECTORY);
        case SpecialFolder::CommonDesktop:
            return ShellFolder(CSIDL_COMMON_DESKTOPDIRECTORY);
        case SpecialFolder::Windows:
            return ShellFolder(CSIDL_WINDOWS);
        case SpecialFolder::System:
            return ShellFolder(CSIDL_SYSTEM);
        case SpecialFolder::Temp:
            // GetTempPathW ends the path with a separator, which is dropped here.
            return FromWide(
                WithoutSeparator(GrowingBuffer([](wchar_t* b, DWORD n) { return GetTempPathW(n, b); })));
        }
        return {};
    }

    uint16_t UserDefaultLanguageId() override { return GetUserDefaultLangID(); }

    bool GetFileVersion(const std::string& path, FileVersion& out) override {
        out = FileVersion{};
        std::wstring w = ToWide(path);
        DWORD ignored = 0;
        // Zero means the file has no version resource or could not be read.
        DWORD size = GetFileVersionInfoSizeW(w.c_str(), &ignored);
        if (size == 0) return false;
        std::vector<uint8_t> block(size);
        if (!GetFileVersionInfoW(w.c_str(), 0, size, block.data())) return false;
        VS_FIXEDFILEINFO* info = nullptr;
        UINT len = 0;
        // The root block "\" holds the fixed file information; a short block or a wrong signature
        // means it is not that structure.
        if (!VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &len) || !info ||
            len < sizeof(VS_FIXEDFILEINFO) || info->dwSignature != 0xFEEF04BD) {
            return false;
        }
        out.ms = info->dwFileVersionMS;
        out.ls = info->dwFileVersionLS;
        return true;
    }

    std::string ExecutablePath() override {
        // GetModuleFileNameW returns the buffer size when it truncates.
        std::wstring buf(MAX_PATH, L'\0');
        for (int attempt = 0; attempt < 8; ++attempt) {
            // The buffer doubles from MAX_PATH on each truncation, for at most eight tries.
            DWORD n = GetModuleFileNameW(nullptr, buf.data(), static_cast<DWORD>(buf.size()));
            if (n == 0) return {};
            if (n < buf.size()) return FromWide(std::wstring_view(buf.data(), n));
            buf.resize(buf.size() * 2);
        }
        return {};
    }

    std::string CommandLine() override {
        const wchar_t* line = GetCommandLineW();
        return line ? FromWide(line) : std::string();
    }

    // A variable that is unset or empty gives an empty string.
    std::string GetEnvironment(const std::string& name) override {
        std::wstring w = ToWide(name);
        return FromWide(GrowingBuffer(
            [&w](wchar_t* b, DWORD n) { return GetEnvironmentVariableW(w.c_str(), b, n); }, 256));
    }

    // The Win32 drive type number is returned unchanged.
    int DriveType(const std::string& root) override {
        return static_cast<int>(GetDriveTypeW(ToWide(root).c_str()));
    }
};

} // namespace

std::unique_ptr<IShell> MakeWin32Shell() {
    return std::make_unique<Win32Shell>();
}

} // namespace kor
