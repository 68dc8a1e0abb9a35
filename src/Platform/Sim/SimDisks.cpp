/*
 * Simulates disks and volumes from a SimStorage profile. OpenStorage maps a disk-interface path to
 * a DiskDevice, or a \\?\X: or \\.\X: path to a DriveDevice; each holds a copy of its profile
 * entry and answers storage queries from it. Volume names are generated afresh on each call from
 * the drives and folder volumes in profile order. As a result, WalkVolumes and MountPaths see the
 * same names for the same profile.
 */
#include "Platform/Sim/SimDisks.h"

#include <cstdio>
#include <memory>

#include "Module/Utility/Text.h"
#include "Platform/Registry.h"
#include "Platform/Sim/SimDevices.h"

namespace kor {
namespace {

constexpr uint32_t kFileDeviceCdRom = 2;
constexpr uint64_t kCylinderBytes = 255ull * 63 * 512;

PartitionInfoEx ToInfo(const SimPartition& p) {
    PartitionInfoEx info;
    info.style = p.style;
    info.length = p.size;
    info.number = p.number;
    info.bootIndicator = p.boot;
    info.mbrType = p.mbrType;
    // GPT type GUIDs are reported upper-cased, whatever case the profile uses.
    info.gptType = UpperCase(p.gptType);
    return info;
}

class DiskDevice : public IStorageDevice {
public:
    explicit DiskDevice(const SimDisk& disk) : m_disk(disk) {}
    bool GetDeviceNumber(StorageDeviceNumber& out) override {
        out = {kFileDeviceDisk, m_disk.number, 0};
        return true;
    }
    bool GetGeometry(DiskGeometry& out) override {
        // Geometry is derived from the size in fixed cylinders of 255 heads, 63 sectors and 512
        // bytes, which is 8,225,280 bytes each. A 1,000,000,000-byte disk gives 121 cylinders, and
        // the remainder is dropped.
        out = {static_cast<int64_t>(m_disk.size / kCylinderBytes), 255, 63, 512};
        return true;
    }
    bool GetLayout(uint32_t maxEntries, DriveLayoutEx& out) override {
        // A table with more entries than the caller allows fails outright rather than being cut
        // short, so the caller must retry with room for every entry.
        if (m_disk.partitions.size() > maxEntries) return false;
        out.style = m_disk.style;
        out.entries.clear();
        for (const SimPartition& p : m_disk.partitions)
            out.entries.push_back(ToInfo(p));
        return true;
    }
    bool GetPartitionInfo(PartitionInfoEx& out) override {
        // For the whole disk only the style and length are filled in; the number, boot flag and
        // types stay at their defaults.
        out = PartitionInfoEx{};
        out.style = m_disk.style;
        out.length = m_disk.size;
        return true;
    }
    bool GetBusType(uint32_t& out) override {
        out = 11;
        return true;
    }

private:
    SimDisk m_disk;
};

class DriveDevice : public IStorageDevice {
public:
    explicit DriveDevice(const SimDrive& drive) : m_drive(drive) {}
    bool GetDeviceNumber(StorageDeviceNumber& out) override {
        if (m_drive.windowsType == kDriveCdRom) {
            out = {kFileDeviceCdRom, 0, 0xFFFFFFFF};
            return true;
        }
        // A drive that is neither a CD-ROM nor on a disk has no device number.
        if (!m_drive.onDisk) return false;
        out = {kFileDeviceDisk, m_drive.disk, m_drive.partition.number};
        return true;
    }
    bool GetGeometry(DiskGeometry&) override { return false; }
    bool GetLayout(uint32_t, DriveLayoutEx&) override { return false; }
    bool GetPartitionInfo(PartitionInfoEx& out) override {
        if (!m_drive.hasPartitionInfo) return false;
        out = ToInfo(m_drive.partition);
        return true;
    }
    bool GetBusType(uint32_t& out) override {
        out = m_drive.busType;
        return true;
    }

private:
    SimDrive m_drive;
};

class DiskInterfaces : public IDiskInterfaces {
public:
    // The disks are held by reference, not copied, so this object must not outlive the SimDisks
    // that made it.
    explicit DiskInterfaces(const std::vector<SimDisk>& disks) : m_disks(disks) {}
    uint32_t DevicePath(uint32_t index, std::string& path) override {
        if (index >= m_disks.size()) return kErrorNoMoreItems;
        path = SimDiskPath(m_disks[index].number);
        return 0;
    }
    PropertyRead Property(uint32_t device, uint32_t code, uint32_t bufferSize) override {
        PropertyRead r;
        // Only the friendly name is known, and only for disks that have a name.
        if (device >= m_disks.size() || code != kSpdrpFriendlyName || m_disks[device].name.empty()) {
            r.error = kErrorInvalidData;
            return r;
        }
        std::vector<uint8_t> bytes = EncodeRegSz(m_disks[device].name);
        r.type = kRegSz;
        r.requiredSize = static_cast<uint32_t>(bytes.size());
        if (bytes.size() > bufferSize)
            r.error = kErrorInsufficientBuffer;
        else
            r.bytes = std::move(bytes);
        return r;
    }

private:
    const std::vector<SimDisk>& m_disks;
};

class VolumeWalk : public IVolumeWalk {
public:
    VolumeWalk(std::vector<std::string> names, std::string bad)
        : m_names(std::move(names)), m_bad(std::move(bad)) {}
    uint32_t Next(std::string& volumeName) override {
        // With a bad name set, the first call returns the first volume, the second returns the bad
        // name, and the third returns kErrorNoMoreFiles.
        if (!m_bad.empty() && m_next == 1) {
            m_next = m_names.size() + 1; // the walk cannot go on past it
            volumeName = m_bad;
            return 0;
        }
        if (m_next >= m_names.size()) return kErrorNoMoreFiles;
        volumeName = m_names[m_next++];
        return 0;
    }

private:
    std::vector<std::string> m_names;
    std::string m_bad;
    size_t m_next = 0;
};

// "\\?\X:", "\\.\X:" -> 'X'; 0 for anything else.
char DriveLetterOfPath(const std::string& path) {
    // Only six-character paths match, and the letter is upper-cased, so \\?\c: gives 'C'.
    if (path.size() != 6 || path[0] != '\\' || path[1] != '\\' || (path[2] != '?' && path[2] != '.') ||
        path[3] != '\\' || path[5] != ':')
        return 0;
    return UpperCase(path.substr(4, 1))[0];
}

} // namespace

std::string SimDiskPath(uint32_t number) {
    return "\\\\?\\simdisk#" + std::to_string(number) + "#{53f56307-b6bf-11d0-94f2-00a0c91efb8b}";
}

const SimDrive* SimDisks::FindDrive(char letter) const {
    for (const SimDrive& d : m_storage.drives)
        if (d.letter == letter) return &d;
    return nullptr;
}

std::vector<std::pair<std::string, std::vector<std::string>>> SimDisks::Volumes() const {
    std::vector<std::pair<std::string, std::vector<std::string>>> out;
    char name[64];
    int n = 0;
    // The counter advances for every drive, remote ones included. With drives C, a network drive Z
    // and D, the volumes are numbered 1 and 3, and folder volumes continue the count after the
    // drives.
    for (const SimDrive& d : m_storage.drives) {
        ++n;
        if (d.windowsType == kDriveRemote) continue; // network drives have no volume
        // The counter is zero-padded to twelve digits, and the drive's only mount path is its
        // root, such as C:\.
        std::snprintf(name, sizeof name, "\\\\?\\Volume{5a1e0000-0000-0000-0000-%012d}\\", n);
        out.push_back({name, {std::string(1, d.letter) + ":\\"}});
    }
    for (const auto& paths : m_storage.folderVolumes) {
        ++n;
        std::snprintf(name, sizeof name, "\\\\?\\Volume{5a1e0000-0000-0000-0000-%012d}\\", n);
        out.push_back({name, paths});
    }
    return out;
}

std::unique_ptr<IDiskInterfaces> SimDisks::OpenDiskInterfaces() {
    return std::make_unique<DiskInterfaces>(m_storage.disks);
}

std::unique_ptr<IStorageDevice> SimDisks::OpenStorage(const std::string& devicePath) {
    // A matching but unopenable disk ends the search with null; it does not fall through to the
    // drive-letter check.
    for (const SimDisk& d : m_storage.disks)
        if (EqualsNoCase(devicePath, SimDiskPath(d.number)))
            return d.openable ? std::make_unique<DiskDevice>(d) : nullptr;
    char letter = DriveLetterOfPath(devicePath);
    const SimDrive* drive = letter ? FindDrive(letter) : nullptr;
    if (!drive || drive->windowsType == kDriveRemote) return nullptr;
    return std::make_unique<DriveDevice>(*drive);
}

std::unique_ptr<IVolumeWalk> SimDisks::WalkVolumes(uint32_t& error) {
    std::vector<std::string> names;
    for (auto& v : Volumes())
        names.push_back(v.first);
    // The walk fails only when there are no volumes and no bad name to return.
    if (names.empty() && m_storage.badVolumeName.empty()) {
        error = kErrorNoMoreFiles;
        return nullptr;
    }
    error = 0;
    return std::make_unique<VolumeWalk>(std::move(names), m_storage.badVolumeName);
}

bool SimDisks::MountPaths(const std::string& volumeName, std::vector<std::string>& out, uint32_t& error) {
    for (auto& v : Volumes()) {
        if (EqualsNoCase(v.first, volumeName)) {
            out = v.second;
            error = 0;
            return true;
        }
    }
    error = kErrorInvalidData;
    return false;
}

uint32_t SimDisks::LogicalDrives() {
    uint32_t mask = 0;
    // Bit 0 stands for A, so drives C and D give 0xC; letters outside A to Z are ignored.
    for (const SimDrive& d : m_storage.drives)
        if (d.letter >= 'A' && d.letter <= 'Z') mask |= 1u << (d.letter - 'A');
    return mask;
}

int SimDisks::DriveType(const std::string& root) {
    if (root.empty()) return kDriveNoRootDir;
    // Only the first character of the root counts, without regard to case, so "d:\" and "D" find
    // the same drive.
    const SimDrive* d = FindDrive(UpperCase(root.substr(0, 1))[0]);
    return d ? d->windowsType : kDriveNoRootDir;
}

bool SimDisks::VolumeLabel(const std::string& root, std::string& label) {
    if (root.empty()) return false;
    const SimDrive* d = FindDrive(UpperCase(root.substr(0, 1))[0]);
    // A drive whose hasLabel is false reports no label, while one whose hasLabel is true may
    // report an empty one.
    if (!d || !d->hasLabel) return false;
    label = d->label;
    return true;
}

} // namespace kor
