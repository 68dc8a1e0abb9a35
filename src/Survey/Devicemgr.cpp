/*
 * Queries the machine's present devices for hardware IDs and installed drivers. IsDevicePresent
 * and GetDeviceDriverVersion walk a class's device list and match IDs by case-insensitive
 * substring, and GetDeviceDriverVersion asks FindDriverInfo for the highest-versioned matching
 * driver. FindDriverVersion tries several comma-separated IDs in turn, and RescanDevices has one
 * device node enumerated again. Each of them returns empty or false when the current machine has
 * no device interface.
 */
#include "Survey/Devicemgr.h"

#include <cstdio>

#include "Config/DebugConsole.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Byte sizes requested for the hardware ID list, the compatible ID list and the driver detail.
constexpr uint32_t kHardwareIdBuffer = 2048;
constexpr uint32_t kCompatibleIdBuffer = 8192;
constexpr uint32_t kDriverDetailBuffer = 2048;

// First entry of a string-list property, or empty when the list has none.
std::string FirstString(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> list = PropertyStrings(bytes);
    return list.empty() ? std::string() : list.front();
}

std::unique_ptr<IDeviceList> OpenDevices(const std::string& classGuid) {
    Machine& m = CurrentMachine();
    if (!m.devices) return nullptr;
    return m.Devices().OpenPresent(classGuid);
}

// Reads up to four dot-separated decimal parts. A part stops at its first non-digit and missing
// parts stay 0, so "10.0.19041.1" gives 10, 0, 19041, 1 and "1.2a" gives 1, 2, 0, 0.
void ParseVersionParts(const std::string& text, uint32_t parts[4]) {
    parts[0] = parts[1] = parts[2] = parts[3] = 0;
    size_t start = 0;
    for (int i = 0; i < 4 && start <= text.size(); ++i) {
        size_t dot = text.find('.', start);
        std::string part = text.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
        uint32_t v = 0;
        for (char c : part) {
            // Stopping once v exceeds 0xFFFFFFF keeps v * 10 + 9 below 2^32, so a long run of
            // digits never wraps.
            if (c < '0' || c > '9' || v > 0xFFFFFFF) break;
            v = v * 10 + static_cast<uint32_t>(c - '0');
        }
        parts[i] = v;
        if (dot == std::string::npos) break;
        start = dot + 1;
    }
}

} // namespace

bool HardwareIdMatches(const std::string& deviceId, const std::string& wantedId) {
    // An empty wanted ID never matches; otherwise case is ignored and the wanted ID may appear
    // anywhere inside the device's ID.
    if (wantedId.empty()) return false;
    return UpperCase(deviceId).find(UpperCase(wantedId)) != std::string::npos;
}

std::string DriverVersionText(uint64_t version) {
    char text[32];
    // Prints four 16-bit fields from high to low, so 0x0001000200030004 becomes 1.2.3.4.
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", static_cast<int>(version >> 48 & 0xFFFF),
                  static_cast<int>(version >> 32 & 0xFFFF), static_cast<int>(version >> 16 & 0xFFFF),
                  static_cast<int>(version & 0xFFFF));
    return text;
}

int CompareVersionTexts(const std::string& a, const std::string& b) {
    uint32_t pa[4], pb[4];
    ParseVersionParts(a, pa);
    ParseVersionParts(b, pb);
    // Parts compare as numbers, so 10.0 ranks above 9.9, which a text comparison would not give.
    for (int i = 0; i < 4; ++i)
        if (pa[i] != pb[i]) return pa[i] < pb[i] ? -1 : 1;
    return 0;
}

bool IsDevicePresent(const std::string& classGuid, const std::string& wantedId) {
    std::unique_ptr<IDeviceList> list = OpenDevices(classGuid);
    if (!list) return false;
    const std::string wanted = UpperCase(wantedId);
    for (uint32_t i = 0; list->Exists(i); ++i) {
        PropertyRead bus = list->Property(i, kSpdrpBusNumber, 4);
        if (!bus.Ok()) continue;
        int32_t busNumber = -1;
        // The bus number stays -1 when fewer than 4 bytes come back, and such a device can never
        // count as present.
        if (bus.bytes.size() >= 4)
            busNumber = static_cast<int32_t>(bus.bytes[0] | bus.bytes[1] << 8 | bus.bytes[2] << 16 |
                                             static_cast<uint32_t>(bus.bytes[3]) << 24);
        LogTagged("SPDRP_BUSNUMBER", std::to_string(busNumber));
        PropertyRead ids = list->Property(i, kSpdrpHardwareId, kHardwareIdBuffer);
        if (!ids.Ok()) continue;
        const std::string first = UpperCase(FirstString(ids.bytes));
        LogTagged("SPDRP_HARDWAREID", first);
        const bool match = HardwareIdMatches(first, wanted);
        LogTagged("HWID match", match ? "1" : "0");
        // Only the first hardware ID is checked, and the loop ends at the first device that has
        // both a bus number and a match.
        if (busNumber != -1 && match) return true;
    }
    return false;
}

bool CheckLANDriverReady() {
    LogLine(">>>>>>>>>> CheckLANDriverReady Function");
    // Ready means that some present device of the network class has "PCI" in its first hardware
    // ID.
    const bool ready = IsDevicePresent(kNetClassGuid, "PCI");
    LogLine("<<<<<<<<<< CheckLANDriverReady Function");
    return ready;
}

bool FindDriverInfo(IDeviceList& list, uint32_t device, const std::string& wantedId, FoundDriver& out) {
    uint32_t error = 0;
    std::unique_ptr<IDriverList> drivers = list.BuildDriverList(device, error);
    if (!drivers) {
        LogTagged("SetupDiBuildDriverInfoList", std::to_string(error), kColourRed);
        return false;
    }
    const std::string wanted = UpperCase(wantedId);
    FoundDriver best;
    std::string bestVersion = "0.0.0.0";
    bool found = false;
    // Enumeration runs until the list reports no more items; any other enumeration error skips
    // that index only.
    for (uint32_t index = 0;; ++index) {
        DriverInfo info;
        const uint32_t enumError = drivers->Enum(index, info);
        if (enumError == kErrorNoMoreItems) break;
        if (enumError != 0) {
            LogTagged("SetupDiEnumDriverInfoW", std::to_string(enumError), kColourRed);
            continue;
        }
        DriverDetail detail;
        if (!drivers->Detail(index, kDriverDetailBuffer, detail)) continue;
        const std::string firstId = detail.hardwareIds.empty() ? std::string() : detail.hardwareIds.front();
        LogTagged("DrvInfoData.ProviderName", info.provider);
        LogTagged("iHwid", wanted);
        LogTagged("DrvInfoDetail.HardwareID", firstId);
        // Drivers whose provider is exactly "Microsoft" are passed over even when their ID
        // matches.
        if (!HardwareIdMatches(firstId, wanted) || info.provider == "Microsoft") continue;

        char date[32];
        std::snprintf(date, sizeof date, "%02d/%02d/%04d", info.date.month, info.date.day, info.date.year);
        const std::string version = DriverVersionText(info.version);
        LogTagged("DrvInfoData.MfgName", info.manufacturer);
        LogTagged("DrvInfoData.ProviderName", info.provider);
        LogTagged("DrvInfoData.Description", info.description);
        LogTagged("DrvInfoData.DriverDate", date);
        LogTagged("DrvInfoDetail.SectionName", detail.sectionName);
        LogTagged("DrvInfoDetail.InfFileName", detail.infFileName);
        LogTagged("DrvInfoDetail.DriverVersion", version);
        found = true;
        // Only a strictly higher version replaces the best, so among equal versions the first one
        // listed is kept.
        if (CompareVersionTexts(version, bestVersion) > 0) {
            bestVersion = version;
            best.info = std::move(info);
            best.detail = std::move(detail);
        }
    }
    drivers.reset();
    LogTagged("Find Driver Info", found ? "1" : "0");
    if (found) out = std::move(best);
    return found;
}

std::string GetDeviceDriverVersion(const std::string& classGuid, const std::string& wantedId) {
    std::unique_ptr<IDeviceList> list = OpenDevices(classGuid);
    if (!list) return {};
    const std::string wanted = UpperCase(wantedId);
    for (uint32_t i = 0; list->Exists(i); ++i) {
        PropertyRead ids = list->Property(i, kSpdrpHardwareId, kHardwareIdBuffer);
        if (!ids.Ok()) continue;
        PropertyRead compat = list->Property(i, kSpdrpCompatibleIds, kCompatibleIdBuffer);
        // A compatible ID list too long for its buffer is logged and the device is still checked;
        // any other read failure skips the device.
        if (!compat.Ok()) {
            if (compat.error != kErrorInsufficientBuffer) continue;
            LogTagged("GetLastError", "ERROR_INSUFFICIENT_BUFFER", kColourRed);
        }
        const std::string firstId = UpperCase(FirstString(ids.bytes));
        const std::string firstCompat = UpperCase(FirstString(compat.bytes));
        LogTagged("SPDRP_COMPATIBLEIDS", firstCompat);
        LogTagged("iHWID", wanted);
        LogTagged("SPDRP_HARDWAREID", firstId);
        bool match = HardwareIdMatches(firstId, wanted);
        LogTagged("HWID match", match ? "1" : "0");
        // Compatible IDs are tried only when the first hardware ID does not match.
        if (!match) {
            match = HardwareIdMatches(firstCompat, wanted);
            LogTagged("HWID match 2", match ? "1" : "0");
        }
        if (!match) continue;
        FoundDriver driver;
        // The first matching device decides the result: if it has no suitable driver, the result
        // is empty and later devices are not tried.
        if (FindDriverInfo(*list, i, wanted, driver)) return DriverVersionText(driver.info.version);
        return {};
    }
    return {};
}

std::string FindDriverVersion(const std::string& classGuidText, const std::string& wantedIds) {
    // The class GUID text is wrapped in braces; an empty one stays empty.
    const std::string classGuid = classGuidText.empty() ? std::string() : "{" + classGuidText + "}";
    // IDs are tried in list order, and the first one that yields a version wins.
    for (const std::string& id : SplitCommaText(wantedIds)) {
        std::string version = GetDeviceDriverVersion(classGuid, id);
        if (!version.empty()) return version;
    }
    return {};
}

bool RescanDevices(const std::string& instanceId, uint32_t locateFlags, uint32_t reenumFlags) {
    Machine& m = CurrentMachine();
    if (!m.devices) return false;
    uint32_t node = 0;
    // A nonzero result from either locating or re-enumerating the node is logged and ends the call
    // with false.
    const uint32_t located = m.Devices().LocateDevNode(instanceId, locateFlags, node);
    if (located != 0) {
        LogTagged("CM_Locate_DevNode", std::to_string(located), kColourRed);
        return false;
    }
    const uint32_t done = m.Devices().ReenumerateDevNode(node, reenumFlags);
    if (done != 0) {
        LogTagged("CM_Reenumerate_DevNode", std::to_string(done), kColourRed);
        return false;
    }
    return true;
}

} // namespace kor
