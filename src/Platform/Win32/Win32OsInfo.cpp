/*
 * Answers operating-system queries from the Win32 API, looking up by name the functions older
 * systems lack and falling back when they are absent. The version record comes from RtlGetVersion
 * if it is found and succeeds, otherwise from GetVersionExW, and is copied field by field into
 * OsVersionRecord. Architecture, WOW64 state and product type follow the same
 * look-up-then-fallback pattern. No state is kept between calls.
 */
#include "Platform/Win32/Win32OsInfo.h"

#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"

namespace kor {

namespace {

// GetModuleHandleW finds only modules already loaded and never loads one; a missing module or
// export gives nullptr, which each caller checks before calling.
template <class Fn> Fn LookUp(const wchar_t* module, const char* name) {
    HMODULE h = GetModuleHandleW(module);
    return h ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(h, name))) : nullptr;
}

class Win32OsInfo final : public IOsInfo {
public:
    bool GetVersion(OsVersionRecord& out) override {
        OSVERSIONINFOEXW v{};
        v.dwOSVersionInfoSize = sizeof(v);
        using RtlGetVersionFn = LONG(WINAPI*)(OSVERSIONINFOEXW*);
        auto rtlGetVersion = LookUp<RtlGetVersionFn>(L"ntdll.dll", "RtlGetVersion");
        // RtlGetVersion returns an NTSTATUS, where 0 means success.
        bool ok = rtlGetVersion && rtlGetVersion(&v) == 0;
        if (!ok) {
            // The record is cleared and its size set again, so the fallback never sees fields
            // half-filled by the first attempt.
            v = {};
            v.dwOSVersionInfoSize = sizeof(v);
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
#endif
            // OSVERSIONINFOEXW starts with the OSVERSIONINFOW fields, and a size of the extended
            // record asks for the service-pack, suite and product-type fields too.
            ok = GetVersionExW(reinterpret_cast<OSVERSIONINFOW*>(&v)) != 0;
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif
        }
        if (!ok) return false;
        out.major = v.dwMajorVersion;
        out.minor = v.dwMinorVersion;
        out.build = v.dwBuildNumber;
        out.platformId = v.dwPlatformId;
        out.servicePack = FromWide(v.szCSDVersion);
        out.servicePackMajor = v.wServicePackMajor;
        out.servicePackMinor = v.wServicePackMinor;
        out.suiteMask = v.wSuiteMask;
        out.productType = v.wProductType;
        return true;
    }

    uint32_t OemCodePage() override {
        return GetOEMCP();
    }

    uint16_t NativeArchitecture() override {
        SYSTEM_INFO info{};
        using NativeFn = void(WINAPI*)(SYSTEM_INFO*);
        // GetNativeSystemInfo reports the host's architecture even to a 32-bit process under
        // WOW64; GetSystemInfo is used only when the lookup fails.
        if (auto native = LookUp<NativeFn>(L"kernel32.dll", "GetNativeSystemInfo"))
            native(&info);
        else
            GetSystemInfo(&info);
        return info.wProcessorArchitecture;
    }

    bool Is64BitOs() override {
        // A 64-bit program never runs under WOW64; that it runs at all says the OS is 64-bit.
        if (sizeof(void*) == 8) return true;
        using IsWow64Fn = BOOL(WINAPI*)(HANDLE, BOOL*);
        auto isWow64 = LookUp<IsWow64Fn>(L"kernel32.dll", "IsWow64Process");
        BOOL wow64 = FALSE;
        // False when IsWow64Process is missing, when the call fails, or when the process is not
        // under WOW64.
        return isWow64 && isWow64(GetCurrentProcess(), &wow64) && wow64;
    }

    uint32_t ProductInfo(uint32_t major, uint32_t minor, uint32_t spMajor, uint32_t spMinor) override {
        using ProductFn = BOOL(WINAPI*)(DWORD, DWORD, DWORD, DWORD, DWORD*);
        auto getProductInfo = LookUp<ProductFn>(L"kernel32.dll", "GetProductInfo");
        DWORD type = 0;
        // 0 both when GetProductInfo is missing and when the call fails.
        if (!getProductInfo || !getProductInfo(major, minor, spMajor, spMinor, &type)) return 0;
        return type;
    }

    int SystemMetric(OsMetric metric) override {
        // Any metric other than MediaCenter is asked as SM_SERVERR2.
        return GetSystemMetrics(metric == OsMetric::MediaCenter ? SM_MEDIACENTER : SM_SERVERR2);
    }
};

} // namespace

std::unique_ptr<IOsInfo> MakeWin32OsInfo() {
    return std::make_unique<Win32OsInfo>();
}

} // namespace kor
