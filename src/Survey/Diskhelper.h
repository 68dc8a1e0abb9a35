#pragma once
// A snapshot of the machine's storage: every drive letter with the disk and partition behind it,
// and every physical disk with its partition table. Written to the diagnostic log whole.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Disks.h"

namespace kor {

// One drive letter, or one partition of a disk.
struct DriveInfo {
    char Letter = ' '; // blank for a partition without a letter
    int32_t DiskNumber = -1;
    int32_t PartNumber = 0;
    uint64_t Size = 0;
    int32_t PartType = 0;  // PartitionTypeCode
    int32_t DriveType = 0; // DriveKind
    std::string Label;
};

struct DiskInfo {
    int32_t DiskNumber = -1;
    uint64_t Size = 0;
    std::vector<DriveInfo> Partitions; // partition number other than 0, layout order
    std::string Name;
};

// 1 MBR basic, 2 MBR boot, 11 GPT basic data, 12 EFI system, 13 Microsoft reserved, 14 recovery,
// 0 anything else.
int32_t PartitionTypeCode(const PartitionInfoEx& info);
const char* PartitionTypeName(int32_t code);
// 1 fixed, 2 CD, 3 USB (removable, or fixed on a USB bus), 4 remote, 5 RAM, 0 anything else.
const char* DriveKindName(int32_t code);

class DiskHelper {
public:
    DiskHelper() { Refresh(); }

    // True when both the disk and the drive enumerations succeeded.
    bool Refresh();
    bool EnumDisks();
    bool EnumDrives();
    static void FillDrive(char letter, DriveInfo& drive);
    static int32_t DriveKind(char letter);
    static bool IsUsbBus(char letter);
    void DumpToLog() const;

    std::vector<DriveInfo> Drives;
    std::vector<DiskInfo> Disks;
    uint32_t SurveyError = 0;
};

} // namespace kor
