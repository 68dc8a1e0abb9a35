/*
 * Locates, reads and caches the hardware-layer settings. The path is the executable's, with its
 * extension replaced by ".ini". ReadHardwareSettings starts from the struct defaults, overwrites
 * them key by key and resolves relative file names against the settings file's folder.
 * SharedHardwareSettings reads the file once into a process object and hands out a mutable
 * reference until ResetSharedHardwareSettings drops it.
 */
#include "Hardware/HardwareSettings.h"

#include "Module/Utility/ProcessObjects.h"

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Platform/Machine.h"

#include <memory>
#include <mutex>

namespace kor {

std::string HardwareSettingsPath() {
    std::string exe = CurrentMachine().Shell().ExecutablePath();
    size_t slash = exe.find_last_of("\\/");
    size_t dot = exe.rfind('.');
    // Only a dot after the last separator counts: "C:\a.b\prog" gives "C:\a.b\prog.ini", and
    // "C:\a\prog.exe" gives "C:\a\prog.ini".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) exe.resize(dot);
    return exe + ".ini";
}

namespace {

// "x.ini" beside the settings file; rooted paths ("\\a", "C:\\a", "C:a") stay as they are.
std::string BesideSettings(const std::string& settingsPath, const std::string& value) {
    // An empty value stays empty, so an absent key still means no file.
    if (value.empty() || value[0] == '\\' || value[0] == '/' || (value.size() > 1 && value[1] == ':'))
        return value;
    size_t slash = settingsPath.find_last_of("\\/");
    // The separator is kept: settings file "D:\tools\kor.ini" with "trace.txt" gives
    // "D:\tools\trace.txt". A settings path without a folder leaves the value as it is.
    return slash == std::string::npos ? value : settingsPath.substr(0, slash + 1) + value;
}

} // namespace

HardwareSettings ReadHardwareSettings(const std::string& path) {
    HardwareSettings s;
    TiFile ini(path);
    const char* sec = kHardwareSettingsSection;
    s.sharedKey = ini.ReadString(sec, "DriverKey", "");
    // An empty key is accepted as "no key". Any other length, such as 31 or 33 characters, is
    // dropped.
    if (!s.sharedKey.empty() && s.sharedKey.size() != 32) {
        LogLine("Hardware settings: DriverKey is not 32 characters, ignored");
        s.sharedKey.clear();
    }
    s.driverImagePath = BesideSettings(path, ini.ReadString(sec, "DriverImage", ""));
    s.profilePath = BesideSettings(path, ini.ReadString(sec, "Profile", ""));
    s.profileRegistry = ini.ReadInteger(sec, "ProfileRegistry", 1) != 0;
    s.traceFile = BesideSettings(path, ini.ReadString(sec, "TraceFile", ""));
    s.detectPcieBase = ini.ReadInteger(sec, "DetectPCIEBase", 2);
    // 0xFE000000 does not fit int32_t, so the default goes in through a signed cast, and the value
    // read is cast back. A file value of -33554432 reads as 0xFE000000.
    s.pcieBaseTop =
        static_cast<uint32_t>(ini.ReadInteger(sec, "PCIEBaseTop", static_cast<int32_t>(0xFE000000)));
    s.pcieBaseBottom =
        static_cast<uint32_t>(ini.ReadInteger(sec, "PCIEBaseBottom", static_cast<int32_t>(0xB0000000)));
    int32_t base = ini.ReadInteger(sec, "PCIEBaseAddress", -1);
    // -1 means "not set". Any other value is taken as unsigned 32-bit, so -1342177280 becomes
    // 0xB0000000 rather than a negative base.
    s.pcieBaseAddress = base == -1 ? -1 : static_cast<int64_t>(static_cast<uint32_t>(base));
    s.acpiDecodeXsdt = ini.ReadBool(sec, "ACPIDecodeXSDT", true);
    // Read from [Test] rather than [Config], and only the value 1 turns it on.
    s.restartEndsProcess = ini.ReadInteger("Test", "RestartEndsProcess", 0) == 1;
    s.acpiTomRange = static_cast<uint32_t>(ini.ReadInteger(sec, "ACPITomRange", 0x1000000));
    // A script condition must always end, so there is no "no limit" value.
    int32_t limit = ini.ReadInteger(sec, "ScriptTimeLimit", 60);
    // A rejected value leaves the default of 60 in place.
    if (limit < 1)
        LogLine("Hardware settings: ScriptTimeLimit below 1 second, 60 seconds used");
    else
        s.scriptTimeLimitS = static_cast<uint32_t>(limit);
    return s;
}

namespace {
TProcessObject<HardwareSettings> g_shared(kObjHardwareSettings);
} // namespace

// The file is read on the first call only. Later calls return the same object, including any
// values written into it since.
HardwareSettings& SharedHardwareSettings() {
    return *g_shared.GetOrCreate(
        {}, [] { return std::make_unique<HardwareSettings>(ReadHardwareSettings(HardwareSettingsPath())); });
}

void ResetSharedHardwareSettings() {
    g_shared.Release();
}

} // namespace kor
