// Reading the machine profile facts through the platform facilities.
#include <algorithm>

#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"
#include "Survey/Korwmi.h"
#include "Survey/ProfileDump.h"

namespace kor {
namespace {

// Number of partition entries requested from each disk's GetLayout call in CollectDisks.
constexpr uint32_t kLayoutEntries = 128;
// Upper bound for the doubling in ReadDetail: sizes run 2048, 4096, and so on up to 1048576, which
// is ten sizes in all. The next doubling exceeds the limit and ends the loop.
constexpr uint32_t kDetailBufferLimit = 1u << 20;

// Returns a device property as text, or an empty string when the growing read fails, so callers
// see a missing property and an empty one alike.
std::string TextProperty(IDevicePropertySource& set, uint32_t device, uint32_t code) {
    PropertyRead r;
    return ReadDevicePropertyGrowing(set, device, code, r) ? PropertyText(r.bytes) : std::string();
}

// Returns a multi-string property split into its strings by PropertyStrings, or an empty vector
// when the read fails.
std::vector<std::string> ListProperty(IDeviceList& list, uint32_t device, uint32_t code) {
    PropertyRead r;
    return ReadDevicePropertyGrowing(list, device, code, r) ? PropertyStrings(r.bytes)
                                                            : std::vector<std::string>();
}

// Assembles the first four bytes little-endian: bytes 01 02 03 04 give 0x04030201. Reads shorter
// than four bytes return false with out untouched, and any bytes past the fourth are ignored.
bool ReadDwordProperty(IDevicePropertySource& set, uint32_t device, uint32_t code, uint32_t& out) {
    PropertyRead r;
    if (!ReadDevicePropertyGrowing(set, device, code, r) || r.bytes.size() < 4) return false;
    out = 0;
    for (int b = 3; b >= 0; --b)
        out = out << 8 | r.bytes[b];
    return true;
}

// The detail record with a buffer doubled until it fits.
bool ReadDetail(IDriverList& drivers, uint32_t index, DriverDetail& out) {
    // The first size that Detail accepts wins. A driver whose detail needs more than 1 MiB is
    // refused at every size.
    for (uint32_t size = 2048; size <= kDetailBufferLimit; size *= 2)
        if (drivers.Detail(index, size, out)) return true;
    // When every size is refused, CollectDrivers still records the driver, with detailOk false and
    // no hardware ids, INF file or section.
    return false;
}

// Appends the device's drivers to out.drivers in enumeration order. An index whose Enum returns an
// error other than kErrorNoMoreItems is skipped and noted in omitted.
void CollectDrivers(IDeviceList& list, uint32_t device, ProfileDevice& out,
                    std::vector<std::string>& omitted) {
    uint32_t error = 0;
    std::unique_ptr<IDriverList> drivers = list.BuildDriverList(device, error);
    // A null driver list leaves the device with no drivers and adds nothing to omitted.
    if (!drivers) return;
    // Only kErrorNoMoreItems ends the loop; any other nonzero code skips just that index and moves
    // on to the next.
    for (uint32_t index = 0;; ++index) {
        DriverInfo info;
        const uint32_t code = drivers->Enum(index, info);
        if (code == kErrorNoMoreItems) break;
        if (code != 0) {
            omitted.push_back("device " + std::to_string(out.drivers.size()) + ": broken driver entry " +
                              std::to_string(index));
            continue;
        }
        ProfileDriver d;
        d.provider = info.provider;
        d.manufacturer = info.manufacturer;
        d.description = info.description;
        d.year = info.date.year;
        d.month = info.date.month;
        d.day = info.date.day;
        d.version = info.version;
        DriverDetail detail;
        // The detail is read with the same index Enum used, so it belongs to this entry; the three
        // detail fields stay at their defaults when it fails.
        d.detailOk = ReadDetail(*drivers, index, detail);
        if (d.detailOk) {
            d.hardwareIds = detail.hardwareIds;
            d.infFile = detail.infFileName;
            d.section = detail.sectionName;
        }
        out.drivers.push_back(std::move(d));
    }
}

void CollectDevices(Machine& m, MachineProfileFacts& facts) {
    if (!m.devices) return;
    std::unique_ptr<IDeviceList> list = m.Devices().OpenPresent("");
    if (!list) return;
    for (uint32_t i = 0; list->Exists(i); ++i) {
        ProfileDevice d;
        d.hardwareIds = ListProperty(*list, i, kSpdrpHardwareId);
        d.compatibleIds = ListProperty(*list, i, kSpdrpCompatibleIds);
        d.classGuid = TextProperty(*list, i, kSpdrpClassGuid);
        d.description = TextProperty(*list, i, kSpdrpDeviceDesc);
        d.friendlyName = TextProperty(*list, i, kSpdrpFriendlyName);
        // hasBusNumber and hasAddress record whether the four-byte read succeeded, so a bus number
        // or address of 0 stays distinct from a missing one.
        d.hasBusNumber = ReadDwordProperty(*list, i, kSpdrpBusNumber, d.busNumber);
        d.hasAddress = ReadDwordProperty(*list, i, kSpdrpAddress, d.address);
        // Driver enumeration problems go into the shared facts.omitted list.
        CollectDrivers(*list, i, d, facts.omitted);
        facts.devices.push_back(std::move(d));
    }
}

void CollectWmi(Machine& m, MachineProfileFacts& facts) {
    if (!m.wmi) return;
    WmiProperties board;
    if (m.Wmi().QueryFirst("SELECT Product FROM Win32_BaseBoard", board)) {
        // Reset to empty once the query succeeds, so a row without a Product column gives an empty
        // product. If several names match Product without case, the last one wins.
        facts.baseBoardProduct = "";
        for (const auto& [name, value] : board)
            if (EqualsNoCase(name, "Product")) facts.baseBoardProduct = WmiValueText(value);
    }
    std::vector<WmiProperties> fixes;
    // A failed hotfix query leaves hotfixes empty and adds nothing to omitted; only rows with an
    // empty id are reported there.
    if (!m.Wmi().QueryAll("SELECT HotFixID FROM Win32_QuickFixEngineering", fixes)) return;
    for (const WmiProperties& fix : fixes) {
        for (const auto& [name, value] : fix) {
            if (!EqualsNoCase(name, "HotFixID")) continue;
            std::string id = WmiValueText(value);
            if (id.empty())
                facts.omitted.push_back("hotfix without an id");
            else
                facts.hotfixes.push_back(std::move(id));
        }
    }
}

// GPT partitions get their type upper-cased, so types differing only in letter case compare equal,
// and MBR partitions get the boot flag. Any other style gives an empty type and boot false.
void ReadPartition(const PartitionInfoEx& info, PartitionStyle style, std::string& gptType, bool& boot) {
    gptType = style == PartitionStyle::Gpt ? UpperCase(info.gptType) : std::string();
    boot = style == PartitionStyle::Mbr && info.bootIndicator;
}

void CollectDrives(Machine& m, MachineProfileFacts& facts) {
    if (!m.disks) return;
    IDisks& disks = m.Disks();
    const uint32_t mask = disks.LogicalDrives();
    for (char letter = 'A'; letter <= 'Z'; ++letter) {
        // Bit n of the mask stands for letter 'A'+n: a mask of 0b101 visits A and C.
        if (!(mask & 1u << (letter - 'A'))) continue;
        ProfileDrive d;
        d.letter = letter;
        const std::string root = std::string(1, letter) + ":\\";
        d.windowsType = disks.DriveType(root);
        // Only types from kDriveRemovable through kDriveRamDisk are kept; any other type goes to
        // omitted with its number and the drive is not listed.
        if (d.windowsType < kDriveRemovable || d.windowsType > kDriveRamDisk) {
            facts.omitted.push_back(root + " of drive type " + std::to_string(d.windowsType));
            continue;
        }
        // The device path has the form \\.\C: for drive C; if it cannot be opened, the drive is
        // still listed, without bus, disk or partition facts.
        if (auto device = disks.OpenStorage(std::string("\\\\.\\") + letter + ":")) {
            uint32_t bus = 0;
            // usbBus is true only when the bus type query succeeds and reports USB.
            d.usbBus = device->GetBusType(bus) && bus == kBusTypeUsb;
            StorageDeviceNumber number;
            // CD-ROM and remote drives are never tied to a disk, even when the device number query
            // reports a disk device type.
            if (device->GetDeviceNumber(number) && number.deviceType == kFileDeviceDisk &&
                d.windowsType != kDriveCdRom && d.windowsType != kDriveRemote) {
                d.onDisk = true;
                d.disk = number.deviceNumber;
                d.partition = number.partitionNumber;
            }
            PartitionInfoEx info;
            if (device->GetPartitionInfo(info)) {
                d.hasPartitionInfo = true;
                d.style = info.style;
                d.size = info.length;
                ReadPartition(info, info.style, d.gptType, d.boot);
            }
        }
        std::string label;
        // The label is set only when VolumeLabel succeeds.
        if (disks.VolumeLabel(root, label)) d.label = label;
        facts.drives.push_back(std::move(d));
    }
}

// An error reading an interface path stops the whole enumeration, while a device that cannot be
// opened or numbered skips only that disk.
void CollectDisks(Machine& m, MachineProfileFacts& facts) {
    if (!m.disks) return;
    std::unique_ptr<IDiskInterfaces> list = m.Disks().OpenDiskInterfaces();
    if (!list) return;
    for (uint32_t index = 0;; ++index) {
        std::string path;
        const uint32_t error = list->DevicePath(index, path);
        if (error == kErrorNoMoreItems) break;
        if (error != 0) {
            facts.omitted.push_back("disk interface " + std::to_string(index) + ": error " +
                                    std::to_string(error));
            break;
        }
        std::unique_ptr<IStorageDevice> device = m.Disks().OpenStorage(path);
        StorageDeviceNumber number;
        if (!device || !device->GetDeviceNumber(number)) {
            facts.omitted.push_back("disk " + path + ": cannot be opened or numbered");
            continue;
        }
        ProfileDisk disk;
        disk.number = number.deviceNumber;
        disk.name = TextProperty(*list, index, kSpdrpFriendlyName);
        DiskGeometry g;
        if (device->GetGeometry(g))
            disk.size = static_cast<uint64_t>(g.cylinders) * g.tracksPerCylinder * g.sectorsPerTrack *
                        g.bytesPerSector;
        DriveLayoutEx layout;
        PartitionInfoEx whole;
        // With a layout, partitions come from its entries; without one, only the style comes from
        // the whole-device partition info, and the partition list stays empty.
        if (device->GetLayout(kLayoutEntries, layout)) {
            disk.style = layout.style;
            for (const PartitionInfoEx& entry : layout.entries) {
                if (entry.number == 0) continue; // empty or extended-container entry
                ProfilePartition p;
                p.number = entry.number;
                p.size = entry.length;
                ReadPartition(entry, layout.style, p.gptType, p.boot);
                // mbrType is filled only for MBR layouts; GPT partitions carry gptType instead.
                if (layout.style == PartitionStyle::Mbr) p.mbrType = entry.mbrType;
                disk.partitions.push_back(std::move(p));
            }
        } else if (device->GetPartitionInfo(whole)) {
            disk.style = whole.style;
        }
        // A second interface that resolves to an already listed disk number is reported as listed
        // twice and dropped, so the first one is kept.
        const bool seen = std::any_of(facts.disks.begin(), facts.disks.end(),
                                      [&](const ProfileDisk& d) { return d.number == disk.number; });
        if (seen)
            facts.omitted.push_back("disk " + std::to_string(disk.number) + " listed twice");
        else
            facts.disks.push_back(std::move(disk));
    }
    // Sorting by number makes the order independent of interface enumeration, so two snapshots
    // listing the same disks are compared disk by disk.
    std::sort(facts.disks.begin(), facts.disks.end(),
              [](const ProfileDisk& a, const ProfileDisk& b) { return a.number < b.number; });
}

// Each source is optional: a machine without OS info, shell or registry leaves the matching fields
// at their defaults.
void CollectOs(Machine& m, ProfileOsFacts& os) {
    if (m.osInfo) {
        IOsInfo& info = m.OsInfo();
        os.versionOk = info.GetVersion(os.version);
        os.architecture = info.NativeArchitecture();
        os.is64Bit = info.Is64BitOs();
        // ProductInfo takes its numbers from the record GetVersion has just filled, so it must run
        // after GetVersion.
        os.productInfo = info.ProductInfo(os.version.major, os.version.minor, os.version.servicePackMajor,
                                          os.version.servicePackMinor);
        os.mediaCenter = info.SystemMetric(OsMetric::MediaCenter);
        os.serverR2 = info.SystemMetric(OsMetric::ServerR2);
    }
    if (m.shell) {
        os.languageId = m.Shell().UserDefaultLanguageId();
        os.systemDrive = m.Shell().GetEnvironment("SystemDrive");
    }
    if (m.registry)
        RegReadString(m.Registry(), Hive::LocalMachine, "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion",
                      "EditionID", os.editionId);
}

} // namespace

// Compares the listed OsVersionRecord fields one by one. Facts whose versionOk differ are unequal
// even when all record fields match.
bool ProfileOsFacts::operator==(const ProfileOsFacts& o) const {
    const OsVersionRecord& a = version;
    const OsVersionRecord& b = o.version;
    return versionOk == o.versionOk && a.major == b.major && a.minor == b.minor && a.build == b.build &&
           a.platformId == b.platformId && a.servicePack == b.servicePack &&
           a.servicePackMajor == b.servicePackMajor && a.servicePackMinor == b.servicePackMinor &&
           a.suiteMask == b.suiteMask && a.productType == b.productType && architecture == o.architecture &&
           is64Bit == o.is64Bit && productInfo == o.productInfo && mediaCenter == o.mediaCenter &&
           serverR2 == o.serverR2 && languageId == o.languageId && editionId == o.editionId &&
           systemDrive == o.systemDrive;
}

// Runs the collectors in a fixed order. CollectOs adds nothing to omitted, so the omitted list
// reads device problems first, then WMI, drive and disk problems.
MachineProfileFacts CollectProfileFacts(Machine& machine) {
    MachineProfileFacts facts;
    CollectOs(machine, facts.os);
    CollectDevices(machine, facts);
    CollectWmi(machine, facts);
    CollectDrives(machine, facts);
    CollectDisks(machine, facts);
    return facts;
}

// Returns one label per difference, and an empty vector when all compared parts match. The omitted
// lists are not compared.
std::vector<std::string> CompareProfileFacts(const MachineProfileFacts& a, const MachineProfileFacts& b) {
    std::vector<std::string> out;
    if (!(a.os == b.os)) out.push_back("[OS]");
    // A length mismatch gives a single line such as "drive: 3 against 2" and skips the element
    // checks. Otherwise each unequal pair at index i adds a line named from a's element.
    auto each = [&](const auto& x, const auto& y, const std::string& what, auto name) {
        if (x.size() != y.size()) {
            out.push_back(what + ": " + std::to_string(x.size()) + " against " + std::to_string(y.size()));
            return;
        }
        for (size_t i = 0; i < x.size(); ++i)
            if (!(x[i] == y[i])) out.push_back(what + " " + name(x[i], i));
    };
    // Devices are named by 1-based position plus their first hardware id; index 1 with no hardware
    // ids gives "device 2".
    each(a.devices, b.devices, "device", [](const ProfileDevice& d, size_t i) {
        return std::to_string(i + 1) + (d.hardwareIds.empty() ? std::string() : " " + d.hardwareIds[0]);
    });
    // Hotfixes are compared as ordered vectors, so the same ids in a different order count as a
    // difference.
    if (a.hotfixes != b.hotfixes) out.push_back("hotfixes");
    if (a.baseBoardProduct != b.baseBoardProduct) out.push_back("baseboard product");
    each(a.drives, b.drives, "drive", [](const ProfileDrive& d, size_t) { return std::string(1, d.letter); });
    each(a.disks, b.disks, "disk", [](const ProfileDisk& d, size_t) { return std::to_string(d.number); });
    return out;
}

} // namespace kor
