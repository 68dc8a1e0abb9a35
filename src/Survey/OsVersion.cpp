/*
 * Works out which Windows is running as a version code, a display name, a numeric kind and a few
 * flags. GatherOsFacts pulls the raw facts through IOsInfo. IdentifyOs turns those facts into an
 * OsIdentity without touching the machine. TOsVersion::Detect, run by the constructor, chains the
 * two and copies the result into its public fields. The anonymous helpers hold the naming rules:
 * NameNtVersion for platform id 2, NineXName for the rest, and NtOsKind for the kind.
 */
#include "Survey/OsVersion.h"

#include "Config/DebugConsole.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

struct NtName {
    std::string name;
    std::string suffix;
    bool takes64Suffix = false;
    bool blankBefore64 = true;
};

// The naming table for NT versions; a workstation has product type 1.
NtName NameNtVersion(const OsFacts& f) {
    // Returns the name, the letters appended to the code, and whether a 64-bit system adds ' 64'
    // and 'A'. A minor with no row leaves the name empty, and a major other than 5, 6 or 10 gives
    // 'Unknown'.
    const auto& v = f.version;
    const bool workstation = v.productType == 1;
    NtName n;
    if (v.major == 10) {
        n.takes64Suffix = true;
        if (v.minor == 0) {
            if (workstation) {
                n.name = "Windows 10";
            } else {
                n.name = "Windows Server 2016";
                n.suffix = "S";
            }
        }
        return n;
    }
    if (v.major == 6) {
        static const char* const kClient[] = {"Windows Vista", "Windows 7", "Windows 8", "Windows 8.1"};
        static const char* const kServer[] = {"Windows Server 2008", "Windows Server 2008 R2",
                                              "Windows Server 2012", "Windows Server 2012 R2"};
        // Both tables are indexed by minor, so minors above 3 must leave before the lookup.
        if (v.minor > 3) return n;
        n.takes64Suffix = true;
        // Only the Vista workstation joins without a blank, giving 'Windows Vista64', whereas the
        // others give names like 'Windows 7 64'.
        n.blankBefore64 = v.minor != 0 || !workstation;
        if (workstation) {
            n.name = kClient[v.minor];
        } else {
            n.name = kServer[v.minor];
            n.suffix = "S";
        }
        return n;
    }
    if (v.major == 5) {
        if (v.minor == 2) {
            // The x64 XP already carries 'A' in its suffix and does not take the 64 suffix, so its
            // code is WNT_5.2A with a single 'A'.
            if (workstation && f.architecture == kArchX64) {
                n.name = "Windows XP64";
                n.suffix = "A";
            } else {
                n.name = f.serverR2 ? "Windows Server 2003 R2" : "Windows Server 2003";
                n.suffix = f.serverR2 ? "SR2" : "S";
                n.takes64Suffix = true;
            }
        } else if (v.minor == 1) {
            n.name = "Windows XP";
        } else if (v.minor == 0) {
            n.name = "Windows 2000";
        }
        return n;
    }
    n.name = "Unknown";
    return n;
}

int32_t NtOsKind(const OsFacts& f) {
    const uint32_t major = f.version.major;
    if (major == 5 || major == 6 || major == 10) {
        // Major 6 on a 64-bit non-Itanium system gives 4 + 2 = 6, and major 5 on Itanium gives 1 +
        // 1 = 2; a 32-bit system of these majors gets the base.
        const int32_t base = major == 5 ? 1 : 4;
        if (!f.is64Bit) return base;
        return f.architecture == kArchItanium ? base + 1 : base + 2;
    }
    return f.is64Bit ? 6 : 4;
}

std::string NineXName(uint32_t major, uint32_t minor) {
    if (major != 4) return {};
    if (minor == 0 || minor == 3) return "Windows 95";
    if (minor == 10 || minor == 11) return "Windows 98";
    if (minor == 90) return "Windows ME";
    return {};
}

} // namespace

OsFacts GatherOsFacts(IOsInfo& info) {
    OsFacts f;
    f.architecture = info.NativeArchitecture();
    f.versionOk = info.GetVersion(f.version);
    // After a failed version read only the architecture is set, and IdentifyOs then returns its
    // defaults.
    if (!f.versionOk) return f;
    f.is64Bit = info.Is64BitOs();
    if (f.version.platformId == 2) {
        if (f.version.major > 5) f.productInfo = info.ProductInfo(f.version.major, f.version.minor, 0, 0);
        f.mediaCenter = info.SystemMetric(OsMetric::MediaCenter) != 0;
        f.serverR2 = info.SystemMetric(OsMetric::ServerR2) != 0;
    }
    return f;
}

OsIdentity IdentifyOs(const OsFacts& f) {
    OsIdentity id;
    if (!f.versionOk) return id;
    id.Is64Bit = f.is64Bit;
    const auto& v = f.version;
    const std::string number = std::to_string(v.major) + "." + std::to_string(v.minor);
    if (v.platformId != 2) {
        id.OsKind = 0;
        id.VersionString = "WIN_" + number;
        id.OsName = NineXName(v.major, v.minor);
        return id;
    }
    const NtName n = NameNtVersion(f);
    id.VersionString = "WNT_" + number + n.suffix;
    id.OsName = n.name;
    // Trace: a 6.1 server on a 64-bit system has suffix 'S', so the code becomes WNT_6.1SA and the
    // name 'Windows Server 2008 R2 64'.
    if (n.takes64Suffix && f.is64Bit) {
        id.OsName += n.blankBefore64 ? " 64" : "64";
        id.VersionString += "A";
    }
    id.OsKind = NtOsKind(f);
    if (v.major > 5) {
        const char* product = nullptr;
        const char* name = nullptr;
        // A storage or home server product replaces the code and name built above, dropping 'S'
        // and any 'A', then adds its own 64 marks. For example, a 6.1 home server on 64-bit
        // becomes WNT_6.1HS2011A.
        if (f.productInfo == kProductStorageServer) {
            product = "SS2008";
            name = "Windows Storage Server 2008 R2";
        } else if (f.productInfo == kProductHomeServer) {
            product = "HS2011";
            name = "Windows Home Server 2011";
        }
        if (product) {
            id.VersionString = "WNT_" + number + product;
            id.OsName = name;
            if (f.is64Bit) {
                id.OsName += " 64";
                id.VersionString += "A";
            }
        }
    }
    id.ServicePackMajor = v.servicePackMajor;
    id.IsMediaCenter = f.mediaCenter;
    // Appended after the product override so the override cannot erase it; the code never carries
    // it.
    if (f.mediaCenter) id.OsName += " MCE";
    return id;
}

TOsVersion::TOsVersion() {
    Detect();
}

void TOsVersion::Detect() {
    OsFacts facts;
    Machine& machine = CurrentMachine();
    // Without the OS facility the facts stay default, so VersionInfo is reset and the identity
    // keeps the 'Unknown' code.
    if (machine.osInfo) {
        facts = GatherOsFacts(machine.OsInfo());
    } else {
        LogLine("OS facts are not available on this machine");
    }
    VersionInfo = facts.versionOk ? facts.version : OsVersionRecord{};
    NativeSystemInfo.processorArchitecture = facts.architecture;
    if (facts.versionOk) {
        const auto& v = facts.version;
        TraceLine("OS=" + std::to_string(v.major) + "." + std::to_string(v.minor) + "." +
                  std::to_string(v.build) + ", 64bit=" + (facts.is64Bit ? "1" : "0"));
    }
    OsIdentity id = IdentifyOs(facts);
    OsKind = id.OsKind;
    VersionString = std::move(id.VersionString);
    OsName = std::move(id.OsName);
    Is64Bit = id.Is64Bit ? 1 : 0;
    IsMediaCenter = id.IsMediaCenter ? 1 : 0;
    ServicePackMajor = id.ServicePackMajor;
    TraceLine(VersionString + "," + OsName + "," + std::to_string(OsKind));
}

bool TOsVersion::IsWin8OrLaterClient() const {
    // 6.2 and 10.0 pass the version test, but 6.1 does not.
    const bool above61 = VersionInfo.major > 6 || (VersionInfo.major == 6 && VersionInfo.minor > 1);
    return above61 && VersionInfo.productType == 1;
}

} // namespace kor
