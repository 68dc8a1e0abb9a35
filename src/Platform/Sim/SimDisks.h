#pragma once
// Simulated disks and volumes: physical disks with their partition tables and drive letters with
// the partition behind each, as a machine profile lists them.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Disks.h"

namespace kor {

struct SimPartition {
    uint32_t number = 0; // 0: an empty or extended-container entry
    uint64_t size = 0;
    PartitionStyle style = PartitionStyle::Mbr;
    std::string gptType; // GPT: type GUID with braces
    bool boot = false;
    uint8_t mbrType = 0x07;
};

struct SimDisk {
    uint32_t number = 0;
    std::string name;
    uint64_t size = 0;
    PartitionStyle style = PartitionStyle::Mbr;
    bool openable = true;
    std::vector<SimPartition> partitions; // layout order
};

struct SimDrive {
    char letter = 'C';
    int windowsType = kDriveFixed;
    uint32_t busType = 11; // SATA; 7 USB
    bool onDisk = false;   // Disk and Partition name a partition
    uint32_t disk = 0;
    bool hasPartitionInfo = false;
    SimPartition partition;
    bool hasLabel = true;
    std::string label;
};

struct SimStorage {
    std::vector<SimDisk> disks;   // disk-interface order
    std::vector<SimDrive> drives; // letter order
    // Volumes without a letter of their own, each with its mount paths ("D:\Data\").
    std::vector<std::vector<std::string>> folderVolumes;
    // When set, the volume walk returns this name after the first volume (a broken walk).
    std::string badVolumeName;
};

class SimDisks : public IDisks {
public:
    explicit SimDisks(SimStorage storage = {}) : m_storage(std::move(storage)) {}

    std::unique_ptr<IDiskInterfaces> OpenDiskInterfaces() override;
    std::unique_ptr<IStorageDevice> OpenStorage(const std::string& devicePath) override;
    std::unique_ptr<IVolumeWalk> WalkVolumes(uint32_t& error) override;
    bool MountPaths(const std::string& volumeName, std::vector<std::string>& out, uint32_t& error) override;
    uint32_t LogicalDrives() override;
    int DriveType(const std::string& root) override;
    bool VolumeLabel(const std::string& root, std::string& label) override;

    const SimStorage& Storage() const { return m_storage; }

private:
    const SimDrive* FindDrive(char letter) const;
    std::vector<std::pair<std::string, std::vector<std::string>>> Volumes() const;

    SimStorage m_storage;
};

// "\\?\simdisk#<n>#{53f56307-...}", the device path of a simulated disk interface.
std::string SimDiskPath(uint32_t number);

} // namespace kor
