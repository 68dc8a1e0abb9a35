/*
 * Reads the numbered hardware sections of a machine profile ([Device.N], [Device.N.Driver.M],
 * [Disk.N], [Disk.N.Partition.M] and [Drive.X]) plus [Board] and [Hotfixes] into a SimSurvey. A
 * first pass sorts section names into maps keyed by number, so output follows numbers and letters
 * rather than file order. Later passes attach drivers to devices, build drives against the
 * collected disks, and fill each disk's partitions from its partition sections or from the drives
 * placed on it. LoadSurveyProfile logs the warnings and replaces the machine's devices, disks, WMI
 * data and board record.
 */
#include "Profile/SimSurveyProfile.h"

#include <algorithm>
#include <cstdio>
#include <map>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Profile/ProfileValues.h"

namespace kor {
namespace {

const char kBasicDataGuid[] = "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}";

// Each lookup reads the INI file afresh; warnings are appended to the list it was given, which
// must outlive the Reader.
class Reader {
public:
    Reader(TmiFile& ini, std::vector<std::string>& warnings) : m_ini(ini), m_warnings(warnings) {}

    void Warn(const std::string& section, const std::string& text) {
        m_warnings.push_back("[" + section + "] " + text);
    }
    // Warns once per key not in known, compared in any letter case; values are not checked here.
    void CheckKeys(const std::string& section, std::initializer_list<const char*> known) {
        for (const std::string& key : m_ini.ReadSection(section)) {
            bool ok = false;
            for (const char* k : known)
                ok = ok || EqualsNoCase(key, k);
            if (!ok) Warn(section, "unknown key " + key);
        }
    }
    bool Has(const std::string& section, const char* key) { return m_ini.ValueExists(section, key); }
    std::string Text(const std::string& section, const char* key) {
        return Trim(m_ini.ReadString(section, key, ""));
    }
    std::vector<std::string> List(const std::string& section, const char* key) {
        return SplitProfileList(m_ini.ReadString(section, key, ""));
    }
    // The number when the key is present and readable up to max; def (and a warning) otherwise.
    uint64_t Number(const std::string& section, const char* key, uint64_t def, uint64_t max,
                    bool* given = nullptr) {
        if (given) *given = false;
        // A missing key returns def with no warning; only a present but unreadable or too-large
        // value warns through ReadProfileValue, and given tells callers whether the value came
        // from the file.
        if (!Has(section, key)) return def;
        uint64_t v = 0;
        if (!ReadProfileValue(section, key, Text(section, key), max, ProfileRadix::Number, v, m_warnings))
            return def;
        if (given) *given = true;
        return v;
    }
    bool Flag(const std::string& section, const char* key, bool def) {
        // Max 1 means only 0 and 1 are accepted; Present=2 warns and keeps the default.
        return Number(section, key, def ? 1 : 0, 1) != 0;
    }

private:
    TmiFile& m_ini;
    std::vector<std::string>& m_warnings;
};

// "Name.<n>" or "Name.<n>.Sub.<m>" -> the numbers; false for other shapes.
bool SplitNumbered(const std::string& section, std::string_view head, std::string_view sub, uint32_t& n,
                   uint32_t& m, bool& isSub) {
    // "Device.3.Driver.12" gives n=3, m=12, isSub=true; "Device.3" gives n=3, isSub=false;
    // "Device.3x" and "Device.3.Driver." fail.
    if (!StartsWithNoCase(section, head)) return false;
    auto digits = [](std::string_view t, size_t& pos, uint32_t& out) {
        size_t start = pos;
        uint64_t v = 0;
        // At most nine digits are taken, so the value fits in uint32_t; a tenth digit is left over
        // and makes the shape fail.
        while (pos < t.size() && t[pos] >= '0' && t[pos] <= '9' && pos - start < 9)
            v = v * 10 + (t[pos++] - '0');
        out = static_cast<uint32_t>(v);
        return pos > start;
    };
    size_t pos = head.size();
    if (!digits(section, pos, n)) return false;
    isSub = false;
    if (pos == section.size()) return true;
    if (!StartsWithNoCase(std::string_view(section).substr(pos), sub)) return false;
    pos += sub.size();
    isSub = true;
    return digits(section, pos, m) && pos == section.size();
}

bool ParseDate(const std::string& text, DriverDate& out) {
    unsigned m = 0, d = 0, y = 0;
    char tail = 0;
    // The trailing %c catches extra text: "12/31/2020" converts three fields, while "12/31/2020x"
    // converts four and is rejected. Only month 1-12, day 1-31 and year up to 9999 are checked.
    if (std::sscanf(text.c_str(), "%u/%u/%u%c", &m, &d, &y, &tail) != 3 || m < 1 || m > 12 || d < 1 ||
        d > 31 || y > 9999)
        return false;
    out = {static_cast<uint16_t>(y), static_cast<uint16_t>(m), static_cast<uint16_t>(d)};
    return true;
}

PartitionStyle ReadStyle(Reader& r, const std::string& section, PartitionStyle def) {
    std::string s = UpperCase(r.Text(section, "Style"));
    // An absent or empty Style keeps def; an unknown word warns and also keeps def.
    if (s.empty()) return def;
    if (s == "MBR") return PartitionStyle::Mbr;
    if (s == "GPT") return PartitionStyle::Gpt;
    if (s == "RAW") return PartitionStyle::Raw;
    r.Warn(section, "Style: not MBR, GPT or RAW: " + s);
    return def;
}

void ReadDevice(Reader& r, const std::string& s, uint32_t n, SimDevice& d) {
    r.CheckKeys(s, {"HardwareIds", "CompatibleIds", "Class", "BusNumber", "Address", "Present", "InstanceId",
                    "Description", "FriendlyName"});
    d.hardwareIds = r.List(s, "HardwareIds");
    d.compatibleIds = r.List(s, "CompatibleIds");
    d.classGuid = r.Text(s, "Class");
    d.busNumber = static_cast<uint32_t>(r.Number(s, "BusNumber", 0, UINT32_MAX, &d.hasBusNumber));
    d.address = static_cast<uint32_t>(r.Number(s, "Address", 0, UINT32_MAX, &d.hasAddress));
    d.present = r.Flag(s, "Present", true);
    d.description = r.Text(s, "Description");
    d.friendlyName = r.Text(s, "FriendlyName");
    d.instanceId = r.Text(s, "InstanceId");
    // Without InstanceId the first hardware id and section number are joined:
    // HardwareIds=PCI\VEN_1 in [Device.2] gives "PCI\VEN_1\2", and no ids gives "ROOT\UNKNOWN\2".
    if (d.instanceId.empty())
        d.instanceId = (d.hardwareIds.empty() ? std::string("ROOT\\UNKNOWN") : d.hardwareIds[0]) + "\\" +
                       std::to_string(n);
    // A device without hardware ids is still kept; only the warning marks it.
    if (d.hardwareIds.empty()) r.Warn(s, "no HardwareIds");
}

void ReadDriver(Reader& r, const std::string& s, SimDriver& d) {
    r.CheckKeys(s, {"Provider", "Manufacturer", "Description", "Date", "Version", "HardwareIds", "InfFile",
                    "Section"});
    d.info.provider = r.Text(s, "Provider");
    d.info.manufacturer = r.Text(s, "Manufacturer");
    d.info.description = r.Text(s, "Description");
    std::string date = r.Text(s, "Date");
    // Date and Version are optional; an unreadable one warns and leaves the field as it was.
    if (!date.empty() && !ParseDate(date, d.info.date)) r.Warn(s, "Date: not MM/DD/YYYY: " + date);
    std::string version = r.Text(s, "Version");
    if (!version.empty() && !ParseProfileVersion(version, d.info.version))
        r.Warn(s, "Version: not a.b.c.d: " + version);
    d.detail.hardwareIds = r.List(s, "HardwareIds");
    d.detail.infFileName = r.Text(s, "InfFile");
    d.detail.sectionName = r.Text(s, "Section");
}

// In a drive section "Type" is the drive kind, so the MBR type is read from partition sections only.
SimPartition ReadPartitionKeys(Reader& r, const std::string& s, PartitionStyle style, uint32_t number,
                               bool mbrTypeKey) {
    SimPartition p;
    p.style = style;
    p.number = number;
    p.size = r.Number(s, "Size", 0, UINT64_MAX);
    p.boot = r.Flag(s, "Boot", false);
    // A missing or unreadable Type gives 0x07; values above 0xFF warn and also give 0x07.
    if (mbrTypeKey) p.mbrType = static_cast<uint8_t>(r.Number(s, "Type", 0x07, 0xFF));
    p.gptType = r.Text(s, "GptType");
    // GPT partitions without GptType get kBasicDataGuid; MBR and RAW ones keep it empty.
    if (p.gptType.empty() && style == PartitionStyle::Gpt) p.gptType = kBasicDataGuid;
    return p;
}

void ReadDrive(Reader& r, const std::string& s, char letter, const std::map<uint32_t, SimDisk>& disks,
               SimDrive& d) {
    r.CheckKeys(s, {"Type", "Disk", "Partition", "Style", "Size", "Label", "GptType", "Boot", "Bus",
                    "PartitionInfo"});
    d.letter = letter;
    std::string type = UpperCase(r.Text(s, "Type"));
    // Type is upper-cased, so "usb" and "USB" match; an unknown word warns and falls back to a
    // fixed drive.
    if (type.empty() || type == "FIXED")
        d.windowsType = kDriveFixed;
    else if (type == "CD")
        d.windowsType = kDriveCdRom;
    else if (type == "USB" || type == "REMOVABLE")
        d.windowsType = kDriveRemovable;
    else if (type == "REMOTE")
        d.windowsType = kDriveRemote;
    else if (type == "RAM")
        d.windowsType = kDriveRamDisk;
    else {
        r.Warn(s, "Type: not Fixed, CD, USB, Remote or RAM: " + type);
        d.windowsType = kDriveFixed;
    }
    // Either Type=USB or Bus=USB gives 7, so a Removable drive with Bus=USB gets 7 too.
    d.busType = type == "USB" || EqualsNoCase(r.Text(s, "Bus"), "USB") ? 7 : 11;
    bool hasDisk = false;
    d.disk = static_cast<uint32_t>(r.Number(s, "Disk", 0, UINT32_MAX, &hasDisk));
    // CD and remote drives are never placed on a disk even when Disk is given, nor is any drive
    // without a Disk key.
    d.onDisk = hasDisk && d.windowsType != kDriveCdRom && d.windowsType != kDriveRemote;
    PartitionStyle diskStyle = PartitionStyle::Mbr;
    if (d.onDisk) {
        // All disks were collected in the first pass, which is why drives are read only
        // afterwards; a missing disk warns and keeps the MBR default.
        auto it = disks.find(d.disk);
        if (it == disks.end())
            r.Warn(s, "Disk " + std::to_string(d.disk) + " has no [Disk.N] section");
        else
            diskStyle = it->second.style;
    }
    // Partition info is offered for drives on a disk or with an explicit Style, unless
    // PartitionInfo=0, and the drive's own Style then overrides the disk's.
    d.hasPartitionInfo = (d.onDisk || r.Has(s, "Style")) && r.Flag(s, "PartitionInfo", true);
    PartitionStyle style = ReadStyle(r, s, diskStyle);
    const auto partition = static_cast<uint32_t>(r.Number(s, "Partition", 1, UINT32_MAX));
    d.partition = ReadPartitionKeys(r, s, style, partition, false);
    d.label = r.Text(s, "Label");
}

} // namespace

SimSurvey ParseSurveyProfile(TmiFile& ini) {
    SimSurvey out;
    Reader r(ini, out.warnings);
    std::map<uint32_t, SimDevice> devices;
    std::map<uint32_t, std::map<uint32_t, SimDriver>> drivers;
    std::map<uint32_t, SimDisk> disks;
    std::map<uint32_t, std::map<uint32_t, std::string>> partitionSections;
    std::vector<std::pair<char, std::string>> driveSections;

    for (const std::string& s : ini.ReadSections()) {
        uint32_t n = 0, m = 0;
        bool sub = false;
        // Sections with other names are passed over here; [Board] and [Hotfixes] are read after
        // the loop.
        if (StartsWithNoCase(s, "Device.")) {
            if (!SplitNumbered(s, "Device.", ".Driver.", n, m, sub))
                r.Warn(s, "not a device or driver section");
            else if (sub)
                ReadDriver(r, s, drivers[n][m]);
            else
                ReadDevice(r, s, n, devices[n]);
        } else if (StartsWithNoCase(s, "Disk.")) {
            if (!SplitNumbered(s, "Disk.", ".Partition.", n, m, sub)) {
                r.Warn(s, "not a disk or partition section");
            } else if (sub) {
                // Partition sections are only remembered here because reading them needs the
                // disk's style, and its [Disk.N] section may come later in the file.
                partitionSections[n][m] = s;
            } else {
                r.CheckKeys(s, {"Name", "Size", "Style", "Open"});
                SimDisk& d = disks[n];
                d.number = n;
                d.name = r.Text(s, "Name");
                d.size = r.Number(s, "Size", 0, UINT64_MAX);
                d.style = ReadStyle(r, s, PartitionStyle::Mbr);
                d.openable = r.Flag(s, "Open", true);
            }
        } else if (StartsWithNoCase(s, "Drive.")) {
            // The text after "Drive." must be a single letter: [Drive.c] becomes C, while
            // [Drive.CD] warns.
            std::string letter = UpperCase(s.substr(6));
            if (letter.size() != 1 || letter[0] < 'A' || letter[0] > 'Z')
                r.Warn(s, "not a drive letter");
            else
                driveSections.push_back({letter[0], s});
        }
    }

    // Drivers are attached in M order; those whose device section is absent are dropped with a
    // warning.
    for (auto& [n, byNumber] : drivers) {
        auto it = devices.find(n);
        if (it == devices.end()) {
            out.warnings.push_back("[Device." + std::to_string(n) + ".Driver.*] without [Device." +
                                   std::to_string(n) + "]");
            continue;
        }
        for (auto& [m, drv] : byNumber)
            it->second.drivers.push_back(std::move(drv));
    }
    for (auto& [n, d] : devices)
        out.devices.push_back(std::move(d));

    // Pairs sort on the letter first, giving drives in A-to-Z order.
    std::sort(driveSections.begin(), driveSections.end());
    for (const auto& [letter, s] : driveSections) {
        SimDrive d;
        ReadDrive(r, s, letter, disks, d);
        out.storage.drives.push_back(std::move(d));
    }

    for (auto& [n, disk] : disks) {
        auto parts = partitionSections.find(n);
        if (parts != partitionSections.end()) {
            // With partition sections present, they alone define the disk's partitions, in M
            // order; Number defaults to M, and each non-empty MountPaths list adds one folder
            // volume.
            for (const auto& [m, s] : parts->second) {
                r.CheckKeys(s, {"Number", "Size", "GptType", "Boot", "Type", "MountPaths"});
                const auto number = static_cast<uint32_t>(r.Number(s, "Number", m, UINT32_MAX));
                disk.partitions.push_back(ReadPartitionKeys(r, s, disk.style, number, true));
                std::vector<std::string> mounts = r.List(s, "MountPaths");
                if (!mounts.empty()) out.storage.folderVolumes.push_back(mounts);
            }
        } else {
            // Without partition sections, the partitions are those of drives placed on this disk,
            // ordered by number.
            for (const SimDrive& d : out.storage.drives)
                if (d.onDisk && d.disk == n) disk.partitions.push_back(d.partition);
            std::sort(disk.partitions.begin(), disk.partitions.end(),
                      [](const SimPartition& a, const SimPartition& b) { return a.number < b.number; });
            // MBR disks are padded with empty entries to a non-zero multiple of four: no drives
            // give four empties, one drive gives one plus three, five give eight entries.
            if (disk.style == PartitionStyle::Mbr)
                while (disk.partitions.size() % 4 != 0 || disk.partitions.empty())
                    disk.partitions.push_back(SimPartition{0, 0, PartitionStyle::Mbr, "", false, 0});
        }
        out.storage.disks.push_back(std::move(disk));
    }
    // Partition sections for a disk with no [Disk.N] section are only warned about.
    for (const auto& [n, s] : partitionSections)
        if (!disks.count(n))
            out.warnings.push_back("[Disk." + std::to_string(n) + ".Partition.*] without [Disk." +
                                   std::to_string(n) + "]");

    r.CheckKeys("Board", {"WmiBaseBoardProduct", "FirmwareRecord", "FirmwareModel", "FirmwareBiosVersion",
                          "FirmwareBiosDate", "FirmwareRestartVariable"});
    // ValueExists keeps an absent key from touching baseBoardProduct, while a present empty one
    // sets it empty.
    if (ini.ValueExists("Board", "WmiBaseBoardProduct"))
        out.wmi.baseBoardProduct = r.Text("Board", "WmiBaseBoardProduct");
    // The board record is built only when FirmwareRecord=1; otherwise its other keys are ignored.
    if (r.Flag("Board", "FirmwareRecord", false))
        out.boardRecord =
            BoardRecord{r.Text("Board", "FirmwareModel"), r.Text("Board", "FirmwareBiosVersion"),
                        r.Text("Board", "FirmwareBiosDate"), r.Text("Board", "FirmwareRestartVariable")};
    // Hotfixes are set only when the section exists.
    if (ini.SectionExists("Hotfixes")) {
        r.CheckKeys("Hotfixes", {"Installed"});
        out.wmi.hotfixes = r.List("Hotfixes", "Installed");
    }
    return out;
}

// Always returns true, and each of the four machine parts is replaced even when the profile
// describes none of them.
bool LoadSurveyProfile(Machine& machine, TmiFile& profile) {
    SimSurvey survey = ParseSurveyProfile(profile);
    for (const std::string& w : survey.warnings)
        LogTagged("Machine profile warning", w, kColourYellow);
    machine.devices = std::make_unique<SimDevices>(std::move(survey.devices));
    machine.disks = std::make_unique<SimDisks>(std::move(survey.storage));
    machine.wmi = std::make_unique<SimWmi>(std::move(survey.wmi));
    machine.boardRecord = std::move(survey.boardRecord);
    return true;
}

// dynamic_cast gives null when the machine has no devices object or one that is not simulated;
// SimDisksOf and SimWmiOf work the same way.
SimDevices* SimDevicesOf(Machine& machine) {
    return dynamic_cast<SimDevices*>(machine.devices.get());
}
SimDisks* SimDisksOf(Machine& machine) {
    return dynamic_cast<SimDisks*>(machine.disks.get());
}
SimWmi* SimWmiOf(Machine& machine) {
    return dynamic_cast<SimWmi*>(machine.wmi.get());
}

} // namespace kor
