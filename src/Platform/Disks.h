#pragma once
// Disks and volumes: the disk device interfaces, storage queries on an open device, the volume
// walk, drive types and labels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Platform/Devices.h"

namespace kor {

inline constexpr char kDiskInterfaceGuid[] = "{53F56307-B6BF-11D0-94F2-00A0C91EFB8B}";
inline constexpr uint32_t kErrorNoMoreFiles = 18;
inline constexpr uint32_t kErrorBadPathName = 161;
inline constexpr uint32_t kFileDeviceDisk = 7;
inline constexpr uint32_t kBusTypeUsb = 7;

// Windows drive types.
enum WinDriveType : int {
    kDriveUnknown = 0,
    kDriveNoRootDir = 1,
    kDriveRemovable = 2,
    kDriveFixed = 3,
    kDriveRemote = 4,
    kDriveCdRom = 5,
    kDriveRamDisk = 6,
};

enum class PartitionStyle { Mbr = 0, Gpt = 1, Raw = 2 };

struct StorageDeviceNumber {
    uint32_t deviceType = 0;
    uint32_t deviceNumber = 0;
    uint32_t partitionNumber = 0;
};

struct DiskGeometry {
    int64_t cylinders = 0;
    uint32_t tracksPerCylinder = 0;
    uint32_t sectorsPerTrack = 0;
    uint32_t bytesPerSector = 0;
};

// Extended partition information.
struct PartitionInfoEx {
    PartitionStyle style = PartitionStyle::Raw;
    uint64_t startingOffset = 0;
    uint64_t length = 0;
    uint32_t number = 0;
    bool bootIndicator = false; // MBR
    uint8_t mbrType = 0;        // MBR
    std::string gptType;        // GPT: type GUID, upper case with braces
};

struct DriveLayoutEx {
    PartitionStyle style = PartitionStyle::Raw;
    std::vector<PartitionInfoEx> entries; // layout order, empty entries included
};

// An opened storage device (a disk interface path, \\?\X: or \\.\X:).
class IStorageDevice {
public:
    virtual ~IStorageDevice() = default;
    virtual bool GetDeviceNumber(StorageDeviceNumber& out) = 0;
    virtual bool GetGeometry(DiskGeometry& out) = 0;
    // False when the layout does not fit maxEntries entries or cannot be read.
    virtual bool GetLayout(uint32_t maxEntries, DriveLayoutEx& out) = 0;
    virtual bool GetPartitionInfo(PartitionInfoEx& out) = 0;
    // Bus type of the storage device descriptor (7 = USB).
    virtual bool GetBusType(uint32_t& out) = 0;
};

// The present disk device interfaces; properties are those of each interface's device.
class IDiskInterfaces : public IDevicePropertySource {
public:
    // 0 and the device path; kErrorNoMoreItems past the end; another code when it fails.
    virtual uint32_t DevicePath(uint32_t index, std::string& path) = 0;
};

// The system's volume walk.
class IVolumeWalk {
public:
    virtual ~IVolumeWalk() = default;
    // 0 and the next volume name; kErrorNoMoreFiles at the end; another code when it fails.
    virtual uint32_t Next(std::string& volumeName) = 0;
};

class IDisks {
public:
    virtual ~IDisks() = default;
    virtual std::unique_ptr<IDiskInterfaces> OpenDiskInterfaces() = 0;
    // Opens a device for reading, shared read and write; null when it cannot be opened.
    virtual std::unique_ptr<IStorageDevice> OpenStorage(const std::string& devicePath) = 0;
    // Null with the error code when the walk cannot start.
    virtual std::unique_ptr<IVolumeWalk> WalkVolumes(uint32_t& error) = 0;
    // Mount paths of a volume ("C:\", "D:\Data\"); false with the error code.
    virtual bool MountPaths(const std::string& volumeName, std::vector<std::string>& out,
                            uint32_t& error) = 0;
    // Bit n set: drive letter 'A' + n exists.
    virtual uint32_t LogicalDrives() = 0;
    virtual int DriveType(const std::string& root) = 0;
    virtual bool VolumeLabel(const std::string& root, std::string& label) = 0;
};

} // namespace kor
