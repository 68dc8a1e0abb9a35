/*
 * Turns collected machine facts into profile text and writes it to a file. FormatProfile drives
 * one ProfileWriter through the OS, board, hotfix, device, PCI, drive and disk writers in that
 * order. Every value passes through the writer's cleaning, which counts what it changed. WritePci
 * reuses PciIdentityFromIds and PlacePciFunctions so recorded slots follow the live model's rules.
 * WriteProfileDump collects, formats, writes and logs, and ProfileDumpPath finds the target file
 * in the command line.
 */
#include "Survey/ProfileDump.h"

#include <cstdio>

#include "Config/CommandLine.h"
#include "Config/DebugConsole.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"
#include "Survey/PciIds.h"

namespace kor {
namespace {

// Any style other than MBR or GPT is written as RAW.
const char* StyleName(PartitionStyle style) {
    switch (style) {
    case PartitionStyle::Mbr:
        return "MBR";
    case PartitionStyle::Gpt:
        return "GPT";
    default:
        return "RAW";
    }
}

// Accumulates the INI text without its byte-order mark; values are cleaned on the way in, and
// Altered reports how many of them changed.
class ProfileWriter {
public:
    // Each section header is preceded by an empty line.
    void Section(const std::string& name) { m_text += "\r\n[" + name + "]\r\n"; }
    void Value(const char* key, const std::string& value) { Line(key, Clean(value, false)); }
    void Number(const char* key, uint64_t value) { Line(key, std::to_string(value)); }
    void List(const char* key, const std::vector<std::string>& items) {
        std::string joined;
        // Items are cleaned one by one, so a comma inside an item cannot split it on reading:
        // items 'a,b' and 'c' are written 'a;b,c' with one alteration counted.
        for (const std::string& item : items) {
            std::string clean = Clean(item, true);
            if (clean.empty()) continue; // an empty item does not survive the split
            if (!joined.empty()) joined += ',';
            joined += clean;
        }
        Line(key, joined);
    }
    void Comment(const std::string& text) { m_text += "; " + Clean(text, false) + "\r\n"; }
    // The UTF-8 byte-order mark is added only here, at output.
    std::string Text() const { return "\xEF\xBB\xBF" + m_text; }
    size_t Altered() const { return m_altered; }

private:
    void Line(const char* key, const std::string& value) {
        m_text += std::string(key) + "=" + value + "\r\n";
    }
    // What the reader gives back for the written text must equal the value; anything it cannot
    // keep is replaced and counted.
    std::string Clean(const std::string& value, bool listItem) {
        std::string out = value;
        for (char& c : out) {
            const auto u = static_cast<unsigned char>(c);
            if (u < 0x20 || u == 0x7F)
                c = ' ';
            else if (listItem && c == ',')
                c = ';';
        }
        out = Trim(out);
        // Counted once per value however many bytes changed; a value of only blanks trims to empty
        // and counts as well.
        if (out != value) ++m_altered;
        return out;
    }

    std::string m_text;
    size_t m_altered = 0;
};

void WriteOs(ProfileWriter& w, const ProfileOsFacts& os) {
    w.Section("OS");
    w.Number("PlatformId", os.version.platformId);
    w.Number("Major", os.version.major);
    w.Number("Minor", os.version.minor);
    w.Number("Build", os.version.build);
    w.Number("ServicePackMajor", os.version.servicePackMajor);
    w.Number("ServicePackMinor", os.version.servicePackMinor);
    w.Value("ServicePack", os.version.servicePack);
    w.Number("ProductType", os.version.productType);
    w.Number("SuiteMask", os.version.suiteMask);
    w.Number("ProductInfo", os.productInfo);
    w.Number("Architecture", os.architecture);
    w.Number("Is64Bit", os.is64Bit ? 1 : 0);
    w.Number("MediaCenter", static_cast<uint64_t>(static_cast<uint32_t>(os.mediaCenter)));
    w.Number("ServerR2", static_cast<uint64_t>(static_cast<uint32_t>(os.serverR2)));
    w.Value("EditionID", os.editionId);
    w.Value("LanguageId", FormatLanguageId(os.languageId));
    w.Value("SystemDrive", os.systemDrive);
}

void WriteDriver(ProfileWriter& w, const ProfileDriver& d) {
    w.Value("Provider", d.provider);
    w.Value("Manufacturer", d.manufacturer);
    w.Value("Description", d.description);
    // A date is written only when the month is 1 to 12, the day is 1 to 31 and the year is below
    // 10000, as a two-digit month, two-digit day and four-digit year. An all-zero date is left out
    // silently, and any other out-of-range date is replaced by a comment.
    if (d.month >= 1 && d.month <= 12 && d.day >= 1 && d.day <= 31 && d.year <= 9999) {
        char date[24];
        std::snprintf(date, sizeof date, "%02u/%02u/%04u", d.month, d.day, d.year);
        w.Value("Date", date);
    } else if (d.year || d.month || d.day) {
        w.Comment("unreadable driver date left out");
    }
    w.Value("Version", DriverVersionText(d.version));
    w.List("HardwareIds", d.hardwareIds);
    w.Value("InfFile", d.infFile);
    w.Value("Section", d.section);
}

void WriteDevices(ProfileWriter& w, const std::vector<ProfileDevice>& devices) {
    for (size_t n = 0; n < devices.size(); ++n) {
        const ProfileDevice& d = devices[n];
        // Device sections are numbered from 1 in device order, and each driver gets a
        // Device.N.Driver.M section after its device.
        const std::string name = "Device." + std::to_string(n + 1);
        w.Section(name);
        // HardwareIds is written even when empty, while the other device keys are written only
        // when they hold something.
        w.List("HardwareIds", d.hardwareIds);
        if (!d.compatibleIds.empty()) w.List("CompatibleIds", d.compatibleIds);
        if (!d.classGuid.empty()) w.Value("Class", d.classGuid);
        if (d.hasBusNumber) w.Number("BusNumber", d.busNumber);
        if (d.hasAddress) w.Value("Address", HexText32(d.address));
        if (!d.description.empty()) w.Value("Description", d.description);
        if (!d.friendlyName.empty()) w.Value("FriendlyName", d.friendlyName);
        for (size_t m = 0; m < d.drivers.size(); ++m) {
            w.Section(name + ".Driver." + std::to_string(m + 1));
            WriteDriver(w, d.drivers[m]);
        }
    }
}

// The PCI functions the devices' ids name, placed as the live hardware model places them, so the
// simulated machine finds by PCI search what the real one does. Ids are written as hex with 0x.
void WritePci(ProfileWriter& w, const std::vector<ProfileDevice>& devices) {
    std::vector<PciIdentity> ids;
    std::vector<PciLocation> locations;
    for (const ProfileDevice& d : devices) {
        PciIdentity id;
        // Devices whose ids name no vendor and device get no PCI section, so PCI.N counts only the
        // rest and need not match Device.N.
        if (!PciIdentityFromIds(d.hardwareIds, d.compatibleIds, id)) continue;
        ids.push_back(id);
        locations.push_back({d.hasBusNumber, d.busNumber, d.hasAddress, d.address});
    }
    // ids, locations and slots stay index-parallel, since PlacePciFunctions returns one slot per
    // location, in order.
    const std::vector<PciSlot> slots = PlacePciFunctions(locations);
    for (size_t n = 0; n < ids.size(); ++n) {
        const PciIdentity& id = ids[n];
        const PciSlot& s = slots[n];
        char address[16], classCode[16];
        // Bus 0, device 28, function 2 is written '00:1C.2'; the class code keeps only its low 24
        // bits.
        std::snprintf(address, sizeof address, "%02X:%02X.%X", s.bus, s.device, s.function);
        std::snprintf(classCode, sizeof classCode, "0x%06X", static_cast<unsigned>(id.classCode & 0xFFFFFF));
        w.Section("PCI." + std::to_string(n + 1));
        w.Value("Address", address);
        w.Value("VendorId", HexText16(id.vendorId));
        w.Value("DeviceId", HexText16(id.deviceId));
        w.Value("ClassCode", classCode);
        w.Value("Revision", HexText8(id.revision));
        // Only function 0 of a slot shared with other functions gets this key.
        if (s.multiFunction) w.Value("HeaderType", "0x80");
        w.Value("SubsystemVendorId", HexText16(id.subsystemVendorId));
        w.Value("SubsystemId", HexText16(id.subsystemId));
    }
}

void WriteDrives(ProfileWriter& w, const std::vector<ProfileDrive>& drives) {
    for (const ProfileDrive& d : drives) {
        w.Section(std::string("Drive.") + d.letter);
        const char* type = "Fixed";
        switch (d.windowsType) {
        case kDriveRemovable:
            // A removable drive on USB is typed 'USB'. A USB drive of any other type keeps its
            // type and gets Bus=USB below.
            type = d.usbBus ? "USB" : "Removable";
            break;
        case kDriveCdRom:
            type = "CD";
            break;
        case kDriveRemote:
            type = "Remote";
            break;
        case kDriveRamDisk:
            type = "RAM";
            break;
        default:
            break;
        }
        w.Value("Type", type);
        if (d.usbBus && d.windowsType != kDriveRemovable) w.Value("Bus", "USB");
        if (d.onDisk) {
            w.Number("Disk", d.disk);
            w.Number("Partition", d.partition);
        }
        if (d.hasPartitionInfo) {
            w.Value("Style", StyleName(d.style));
            w.Number("Size", d.size);
            if (!d.gptType.empty()) w.Value("GptType", d.gptType);
            if (d.boot) w.Number("Boot", 1);
        } else if (d.onDisk) {
            w.Number("PartitionInfo", 0);
        }
        w.Value("Label", d.label);
    }
}

void WriteDisks(ProfileWriter& w, const std::vector<ProfileDisk>& disks) {
    for (const ProfileDisk& d : disks) {
        const std::string name = "Disk." + std::to_string(d.number);
        w.Section(name);
        w.Value("Name", d.name);
        w.Number("Size", d.size);
        w.Value("Style", StyleName(d.style));
        // An explicit layout always: without one the reader would build it from the drives.
        if (d.partitions.empty()) {
            w.Section(name + ".Partition.1");
            w.Number("Number", 0);
        }
        for (size_t m = 0; m < d.partitions.size(); ++m) {
            const ProfilePartition& p = d.partitions[m];
            w.Section(name + ".Partition." + std::to_string(m + 1));
            w.Number("Number", p.number);
            w.Number("Size", p.size);
            if (!p.gptType.empty()) w.Value("GptType", p.gptType);
            // Type and Boot are written for MBR disks only, while GptType goes out whenever
            // present, whatever the style.
            if (d.style == PartitionStyle::Mbr) {
                w.Number("Type", p.mbrType);
                if (p.boot) w.Number("Boot", 1);
            }
        }
    }
}

} // namespace

std::string FormatProfile(const MachineProfileFacts& facts, size_t& altered) {
    ProfileWriter w;
    w.Comment("Machine profile recorded with KorSetup.exe /DUMPPROFILE");
    // Omitted facts head the file as comments, before any section.
    for (const std::string& text : facts.omitted)
        w.Comment("left out: " + text);
    WriteOs(w, facts.os);
    // The board section appears only when a product is present; an empty product string is still
    // written.
    if (facts.baseBoardProduct) {
        w.Section("Board");
        w.Value("WmiBaseBoardProduct", *facts.baseBoardProduct);
    }
    // Written even with no hotfixes, as an empty list.
    w.Section("Hotfixes");
    w.List("Installed", facts.hotfixes);
    WriteDevices(w, facts.devices);
    WritePci(w, facts.devices);
    WriteDrives(w, facts.drives);
    WriteDisks(w, facts.disks);
    // Read after every writer has run, so it covers the whole text.
    altered = w.Altered();
    return w.Text();
}

ProfileDumpResult WriteProfileDump(const std::string& path) {
    ProfileDumpResult result;
    // An empty path fails before any fact is collected, and both outcomes reach the log below.
    if (path.empty()) {
        result.summary = "no file named";
    } else {
        MachineProfileFacts facts = CollectProfileFacts(CurrentMachine());
        size_t altered = 0;
        const std::string text = FormatProfile(facts, altered);
        if (!Files().WriteFile(path, text)) {
            result.summary = "cannot write " + path;
        } else {
            result.ok = true;
            result.summary = path + ": " + std::to_string(facts.devices.size()) + " devices, " +
                             std::to_string(facts.hotfixes.size()) + " hotfixes, " +
                             std::to_string(facts.drives.size()) + " drives, " +
                             std::to_string(facts.disks.size()) + " disks, " + std::to_string(altered) +
                             " values altered, " + std::to_string(facts.omitted.size()) + " facts left out";
        }
    }
    LogTagged(result.ok ? "Profile dump written" : "Profile dump failed", result.summary,
              result.ok ? kColourGreen : kColourRed);
    return result;
}

bool ProfileDumpPath(const std::string& rawCommandLine, std::string& path) {
    static const std::string kSwitch = "/DUMPPROFILE=";
    // ASCII upper-casing keeps every byte where it was, so positions hold in the raw text.
    std::string upper = rawCommandLine;
    for (char& c : upper)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    const size_t at = upper.find(kSwitch);
    if (at == std::string::npos) return false;
    // The end is searched in the raw text from the path's start, so a path that itself contains '
    // /' is cut there. For /dumpprofile="C:\a b.ini" /q the slice is the quoted text and the
    // result is C:\a b.ini.
    const size_t start = at + kSwitch.size();
    const size_t end = rawCommandLine.find(" /", start);
    path = Trim(std::string_view(rawCommandLine)
                    .substr(start, end == std::string::npos ? std::string::npos : end - start));
    // Blanks inside the quotes are trimmed as well, and a lone quote on one side stays.
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"')
        path = Trim(path.substr(1, path.size() - 2));
    return true;
}

} // namespace kor
