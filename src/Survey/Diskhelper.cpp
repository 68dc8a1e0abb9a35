/*
 * Builds a snapshot of the machine's storage in two passes and joins them. The first pass takes
 * physical disks from the disk interface list, each with a size from its geometry and partitions
 * from its layout. The second takes drive letters from the volume walk, plus any lettered drives
 * the walk missed. Refresh clears both lists, runs the two passes, copies each drive's letter,
 * kind and label onto the partition with the same disk and partition number, and logs everything.
 * The constructor runs Refresh, so a new DiskHelper is already filled; FillDrive, DriveKind and
 * IsUsbBus query one letter and keep no state.
 */
#include "Survey/Diskhelper.h"

#include <cstdio>

#include "Config/DebugConsole.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Devicemgr.h"

namespace kor {
namespace {

constexpr uint32_t kLayoutEntries = 128;

std::string DriveBlock(const DriveInfo& d) {
    return "Drive=" + std::string(1, d.Letter) + "\n  - DriveType=" + DriveKindName(d.DriveType) +
           "\n  - DiskNumber=" + std::to_string(d.DiskNumber) +
           "\n  - PartNumber=" + std::to_string(d.PartNumber) +
           "\n  - PartType=" + PartitionTypeName(d.PartType) + "\n  - Size=" + std::to_string(d.Size) +
           "\n  - Label=" + d.Label;
}

} // namespace

int32_t PartitionTypeCode(const PartitionInfoEx& info) {
    // MBR gives 2 for a boot partition and 1 otherwise. Among GPT types, only four type GUIDs get
    // codes 11 to 14, and they are compared upper-cased so lower-case GUID text matches too.
    if (info.style == PartitionStyle::Mbr) return info.bootIndicator ? 2 : 1;
    if (info.style != PartitionStyle::Gpt) return 0;
    const std::string type = UpperCase(info.gptType);
    if (type == "{EBD0A0A2-B9E5-4433-87C0-68B6B72699C7}") return 11;
    if (type == "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}") return 12;
    if (type == "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}") return 13;
    if (type == "{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}") return 14;
    return 0;
}

const char* PartitionTypeName(int32_t code) {
    switch (code) {
    case 1:
        return "MBR Basic";
    case 2:
        return "MBR BOOT";
    case 11:
        return "GPT Basic";
    case 12:
        return "GPT System";
    case 13:
        return "GPT Reserved";
    case 14:
        return "GPT Recovery";
    default:
        return "Unknown";
    }
}

const char* DriveKindName(int32_t code) {
    switch (code) {
    case 1:
        return "Fixed";
    case 2:
        return "CD";
    case 3:
        return "USB";
    case 4:
        return "Remote";
    case 5:
        return "RAM";
    default:
        return "Unknown";
    }
}

bool DiskHelper::Refresh() {
    Disks.clear();
    Drives.clear();
    bool ok = EnumDisks();
    // Drives are enumerated only when the disk pass succeeded, but the join below runs anyway on
    // whatever was collected.
    if (ok) ok = EnumDrives();
    for (DiskInfo& disk : Disks) {
        for (DriveInfo& part : disk.Partitions) {
            for (const DriveInfo& drive : Drives) {
                // The first drive with the same disk and partition number wins; a partition with
                // no match keeps its blank letter.
                if (drive.DiskNumber == part.DiskNumber && drive.PartNumber == part.PartNumber) {
                    part.Letter = drive.Letter;
                    part.DriveType = drive.DriveType;
                    part.Label = drive.Label;
                    break;
                }
            }
        }
    }
    DumpToLog();
    return ok;
}

bool DiskHelper::EnumDisks() {
    Machine& m = CurrentMachine();
    if (!m.disks) return false;
    std::unique_ptr<IDiskInterfaces> list = m.Disks().OpenDiskInterfaces();
    if (!list) return false;
    for (uint32_t index = 0;; ++index) {
        std::string path;
        const uint32_t error = list->DevicePath(index, path);
        // Running out of interfaces is the normal end. Any other error still counts as success
        // when at least one index was read before it.
        if (error == kErrorNoMoreItems) return true;
        if (error != 0) return index > 0; // the walk stops at a broken interface
        std::unique_ptr<IStorageDevice> device = m.Disks().OpenStorage(path);
        if (!device) continue;
        DiskInfo disk;
        PropertyRead name;
        // The friendly name is read by the same index as the device path, so both describe one
        // interface.
        if (ReadDevicePropertyGrowing(*list, index, kSpdrpFriendlyName, name))
            disk.Name = Trim(PropertyText(name.bytes));
        StorageDeviceNumber number;
        if (device->GetDeviceNumber(number)) disk.DiskNumber = static_cast<int32_t>(number.deviceNumber);
        DiskGeometry g;
        // The product is widened to 64 bits before multiplying; for example 1000 cylinders, 255
        // tracks, 63 sectors and 512 bytes give 8225280000, more than 32 bits hold.
        if (device->GetGeometry(g))
            disk.Size = static_cast<uint64_t>(g.cylinders) * g.tracksPerCylinder * g.sectorsPerTrack *
                        g.bytesPerSector;
        DriveLayoutEx layout;
        if (device->GetLayout(kLayoutEntries, layout)) {
            for (const PartitionInfoEx& entry : layout.entries) {
                if (entry.number == 0) continue; // empty or extended-container entry
                DriveInfo part;
                part.DiskNumber = disk.DiskNumber;
                part.PartNumber = static_cast<int32_t>(entry.number);
                part.Size = entry.length;
                part.PartType = PartitionTypeCode(entry);
                disk.Partitions.push_back(part);
            }
        }
        Disks.push_back(std::move(disk));
    }
}

bool DiskHelper::EnumDrives() {
    IDisks& disks = CurrentMachine().Disks();
    uint32_t error = 0;
    std::unique_ptr<IVolumeWalk> walk = disks.WalkVolumes(error);
    if (walk) {
        std::string name;
        while ((error = walk->Next(name)) == 0) {
            if (!StartsWith(name, "\\\\?\\") || !EndsWith(name, "\\")) {
                error = kErrorBadPathName;
                break;
            }
            std::vector<std::string> paths;
            if (!disks.MountPaths(name, paths, error)) break;
            for (const std::string& path : paths) {
                if (path.empty()) continue;
                DriveInfo drive;
                FillDrive(UpperCase(path.substr(0, 1))[0], drive);
                Drives.push_back(std::move(drive));
            }
        }
    }
    // Only a walk that ended with no more files counts as success. If the walk could not be
    // opened, SurveyError keeps the error WalkVolumes reported.
    if (error != kErrorNoMoreFiles) {
        SurveyError = error;
        return false;
    }
    const uint32_t mask = disks.LogicalDrives();
    // Bit 0 of the mask is A, so C is bit 2; A and B are never added here.
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (!(mask & 1u << (letter - 'A'))) continue;
        bool known = false;
        for (const DriveInfo& d : Drives)
            known = known || d.Letter == letter;
        if (known) continue;
        DriveInfo drive;
        FillDrive(letter, drive);
        Drives.push_back(std::move(drive));
    }
    for (DriveInfo& d : Drives) {
        std::string label;
        if (disks.VolumeLabel(std::string(1, d.Letter) + ":\\", label)) d.Label = label;
    }
    return true;
}

void DiskHelper::FillDrive(char letter, DriveInfo& drive) {
    drive.Letter = letter;
    // The letter is set before this check, so a drive without platform disk access still carries
    // it.
    if (!CurrentMachine().disks) return;
    IDisks& disks = CurrentMachine().Disks();
    const std::string path = std::string("\\\\?\\") + letter + ":";
    if (auto device = disks.OpenStorage(path)) {
        StorageDeviceNumber number;
        // Disk and partition numbers are taken only from a disk device; any other device type
        // leaves the defaults of -1 and 0.
        if (device->GetDeviceNumber(number) && number.deviceType == kFileDeviceDisk) {
            drive.DiskNumber = static_cast<int32_t>(number.deviceNumber);
            drive.PartNumber = static_cast<int32_t>(number.partitionNumber);
        }
    }
    if (auto device = disks.OpenStorage(path)) {
        PartitionInfoEx info;
        if (device->GetPartitionInfo(info)) {
            drive.Size = info.length;
            drive.PartType = PartitionTypeCode(info);
        }
    }
    drive.DriveType = DriveKind(letter);
}

int32_t DiskHelper::DriveKind(char letter) {
    if (!CurrentMachine().disks) return 0;
    switch (CurrentMachine().Disks().DriveType(std::string(1, letter) + ":\\")) {
    case kDriveRemovable:
        return 3;
    case kDriveFixed:
        // A fixed drive on a USB bus is reported as USB, like a removable one.
        return IsUsbBus(letter) ? 3 : 1;
    case kDriveRemote:
        return 4;
    case kDriveCdRom:
        return 2;
    case kDriveRamDisk:
        return 5;
    default:
        return 0;
    }
}

bool DiskHelper::IsUsbBus(char letter) {
    if (!CurrentMachine().disks) return false;
    auto device = CurrentMachine().Disks().OpenStorage(std::string("\\\\.\\") + letter + ":");
    uint32_t bus = 0;
    return device && device->GetBusType(bus) && bus == kBusTypeUsb;
}

void DiskHelper::DumpToLog() const {
    const char* rule = "===================";
    LogLine(rule);
    LogLine("DriveCount=" + std::to_string(Drives.size()));
    for (const DriveInfo& d : Drives)
        LogLine(DriveBlock(d));
    LogLine(rule);
    LogLine("DiskCount=" + std::to_string(Disks.size()));
    for (const DiskInfo& disk : Disks) {
        char gib[64];
        // Size in GiB with up to 15 significant digits; for example 1610612736 bytes prints as
        // 1.5.
        std::snprintf(gib, sizeof gib, "%.15g", static_cast<double>(disk.Size) / (1024.0 * 1024.0 * 1024.0));
        LogLine("Disk=" + std::to_string(disk.DiskNumber) + ", PartAmount=" +
                std::to_string(disk.Partitions.size()) + ", Size=" + gib + "\nName=" + disk.Name);
        for (const DriveInfo& p : disk.Partitions)
            LogLine("  * " + DriveBlock(p));
    }
    LogLine(rule);
}

} // namespace kor
