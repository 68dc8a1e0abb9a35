// The partition style of the disk that holds the system volume.
#include "Enumeration/Scdenumengine.h"
#include "Platform/Machine.h"

namespace kor {

// Gets the device number of the SystemDrive volume, then walks the disk interfaces for a disk with
// that number and a GPT layout. Returns false when the variable is empty, there are no disks, an
// open fails, or the enumeration ends or errors before a match.
bool DetectSystemDiskIsGpt() {
    std::string drive = Shell().GetEnvironment("SystemDrive");
    if (drive.empty() || !CurrentMachine().disks) return false;
    IDisks& disks = CurrentMachine().Disks();
    std::unique_ptr<IStorageDevice> volume = disks.OpenStorage("\\\\.\\" + drive);
    StorageDeviceNumber systemDisk;
    if (!volume || !volume->GetDeviceNumber(systemDisk)) return false;
    std::unique_ptr<IDiskInterfaces> interfaces = disks.OpenDiskInterfaces();
    if (!interfaces) return false;
    // A disk that cannot be opened, or whose layout or number cannot be read, is skipped instead
    // of ending the search.
    for (uint32_t i = 0;; ++i) {
        std::string path;
        uint32_t error = interfaces->DevicePath(i, path);
        if (error == kErrorNoMoreItems) return false;
        if (error != 0) return false;
        std::unique_ptr<IStorageDevice> disk = disks.OpenStorage(path);
        DriveLayoutEx layout;
        StorageDeviceNumber number;
        // 3840 bytes hold the layout header and 25 entries.
        if (!disk || !disk->GetLayout(25, layout) || !disk->GetDeviceNumber(number)) continue;
        if (number.deviceNumber == systemDisk.deviceNumber && layout.style == PartitionStyle::Gpt)
            return true;
    }
}

} // namespace kor
