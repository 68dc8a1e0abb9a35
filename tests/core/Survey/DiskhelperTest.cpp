#include <gtest/gtest.h>

#include "Survey/Diskhelper.h"
#include "SurveyFixture.h"

using namespace kor;

namespace {

// Disk 0: GPT with EFI, reserved, C: and a recovery partition without letter. Disk 1: MBR with D:
// (boot clear) and empty entries, plus a volume mounted in D:\Data\. E: is a card reader, F: a
// fixed disk on USB, G: a CD drive, Z: a network drive.
const char kMachine[] =
    "[Disk.0]\nName=  Samsung SSD 850 EVO 250GB  \nSize=250059350016\nStyle=GPT\n"
    "[Disk.0.Partition.1]\nSize=104857600\nGptType={c12a7328-f81f-11d2-ba4b-00a0c93ec93b}\n"
    "[Disk.0.Partition.2]\nSize=16777216\nGptType={E3C9E316-0B5C-4DB8-817D-F92DF00215AE}\n"
    "[Disk.0.Partition.3]\nSize=248949022720\n"
    "[Disk.0.Partition.4]\nSize=529530880\nGptType={DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}\n"
    "[Disk.1]\nName=WDC WD10EZEX-08WN4A0\nSize=1000204886016\nStyle=MBR\n"
    "[Disk.1.Partition.1]\nSize=900000000000\n"
    "[Disk.1.Partition.2]\nNumber=0\n"
    "[Disk.1.Partition.3]\nNumber=2\nSize=100000000000\nMountPaths=D:\\Data\\\n"
    "[Disk.1.Partition.4]\nNumber=0\n"
    "[Drive.C]\nDisk=0\nPartition=3\nSize=248949022720\nLabel=Windows\n"
    "[Drive.D]\nDisk=1\nPartition=1\nSize=900000000000\nLabel=Data\n"
    "[Drive.E]\nType=USB\nLabel=SDCARD\n"
    "[Drive.F]\nDisk=2\nPartition=1\nBus=USB\nSize=500107862016\nStyle=MBR\nBoot=1\nLabel=Backup\n"
    "[Disk.2]\nName=WD Elements 25A2 USB Device\nSize=500107862016\n"
    "[Drive.G]\nType=CD\n"
    "[Drive.Z]\nType=Remote\nLabel=share\n";

std::vector<std::string> Column(const std::vector<DriveInfo>& drives) {
    std::vector<std::string> out;
    for (const DriveInfo& d : drives)
        out.push_back(std::string(1, d.Letter) + " " + DriveKindName(d.DriveType) + " " +
                      std::to_string(d.DiskNumber) + "/" + std::to_string(d.PartNumber) + " " +
                      PartitionTypeName(d.PartType) + " " + std::to_string(d.Size) + " " + d.Label);
    return out;
}

} // namespace

TEST(DiskSurvey, DrivesInVolumeWalkOrderThenLettersWithoutVolume) {
    SurveyMachine m(kMachine);
    DiskHelper h;
    EXPECT_EQ(h.SurveyError, 0u);
    std::vector<std::string> expected = {
        "C Fixed 0/3 GPT Basic 248949022720 Windows",
        "D Fixed 1/1 MBR Basic 900000000000 Data",
        "E USB -1/0 Unknown 0 SDCARD",
        "F USB 2/1 MBR BOOT 500107862016 Backup",
        "G CD -1/0 Unknown 0 ",
        "D Fixed 1/1 MBR Basic 900000000000 Data", // the folder-mounted volume is listed under D
        "Z Remote -1/0 Unknown 0 share",
    };
    EXPECT_EQ(Column(h.Drives), expected);
}

TEST(DiskSurvey, DisksWithTheirPartitions) {
    SurveyMachine m(kMachine);
    DiskHelper h;
    ASSERT_EQ(h.Disks.size(), 3u);
    EXPECT_EQ(h.Disks[0].Name, "Samsung SSD 850 EVO 250GB");
    // Size from the geometry: whole cylinders of 255 x 63 x 512 bytes.
    EXPECT_EQ(h.Disks[0].Size, 250056737280ull); // 30401 cylinders
    std::vector<std::string> gpt = {
        "  Unknown 0/1 GPT System 104857600 ",
        "  Unknown 0/2 GPT Reserved 16777216 ",
        "C Fixed 0/3 GPT Basic 248949022720 Windows",
        "  Unknown 0/4 GPT Recovery 529530880 ",
    };
    EXPECT_EQ(Column(h.Disks[0].Partitions), gpt);
    // Entries numbered 0 are left out.
    std::vector<std::string> mbr = {"D Fixed 1/1 MBR Basic 900000000000 Data",
                                    "  Unknown 1/2 MBR Basic 100000000000 "};
    EXPECT_EQ(Column(h.Disks[1].Partitions), mbr);
    // Without partition sections the layout comes from the drives on the disk.
    ASSERT_EQ(h.Disks[2].Partitions.size(), 1u);
    EXPECT_EQ(h.Disks[2].Partitions[0].Letter, 'F');
}

TEST(DiskSurvey, DumpToLogLayout) {
    SurveyMachine m("[Disk.0]\nName=VBOX HARDDISK\nSize=34359738368\nStyle=MBR\n"
                    "[Drive.C]\nDisk=0\nPartition=1\nSize=34357641216\nBoot=1\nLabel=System\n");
    kortest::LogCapture log;
    DiskHelper h;
    const std::string block =
        "Drive=C\n  - DriveType=Fixed\n  - DiskNumber=0\n  - PartNumber=1\n  - PartType=MBR BOOT\n"
        "  - Size=34357641216\n  - Label=System";
    // 4177 whole cylinders of the 32 GiB disk.
    std::vector<std::string> expected = {
        "===================",
        "DriveCount=1",
        block,
        "===================",
        "DiskCount=1",
        "Disk=0, PartAmount=1, Size=31.9974446296692\nName=VBOX HARDDISK",
        "  * " + block,
        "===================",
    };
    EXPECT_EQ(log.Lines(), expected);
}

TEST(DiskSurvey, FailuresKeepWhatWasCollected) {
    {
        // A disk that cannot be opened is left out; the rest goes on.
        SurveyMachine m(
            "[Disk.0]\nOpen=0\n[Disk.1]\nName=B\nSize=1000000000\n[Drive.C]\nDisk=1\nPartition=1\n");
        DiskHelper h;
        ASSERT_EQ(h.Disks.size(), 1u);
        EXPECT_EQ(h.Disks[0].DiskNumber, 1);
        EXPECT_EQ(h.Drives.size(), 1u);
    }
    {
        // A broken volume name stops the walk with the bad-path error after the first volume.
        SurveyMachine m("[Disk.0]\n[Drive.C]\nDisk=0\n[Drive.D]\nDisk=0\nPartition=2\n");
        SimDisks* disks = SimDisksOf(CurrentMachine());
        SimStorage storage = disks->Storage();
        storage.badVolumeName = "\\\\?\\Volume{broken}";
        CurrentMachine().disks = std::make_unique<SimDisks>(storage);
        DiskHelper h;
        EXPECT_EQ(h.SurveyError, 161u);
        ASSERT_EQ(h.Drives.size(), 1u);
        EXPECT_EQ(h.Drives[0].Letter, 'C');
        EXPECT_EQ(h.Drives[0].Label, ""); // labels are not read after a failed walk
    }
    {
        // No disks and no drives: both walks end normally with nothing.
        SurveyMachine m("");
        DiskHelper h;
        EXPECT_TRUE(h.Refresh());
        EXPECT_TRUE(h.Drives.empty());
        EXPECT_TRUE(h.Disks.empty());
    }
}

TEST(DiskSurvey, PartitionTypeCodes) {
    struct Case {
        PartitionStyle style;
        bool boot;
        const char* gpt;
        int32_t code;
    } cases[] = {
        {PartitionStyle::Mbr, false, "", 1},
        {PartitionStyle::Mbr, true, "", 2},
        {PartitionStyle::Gpt, false, "{ebd0a0a2-b9e5-4433-87c0-68b6b72699c7}", 11},
        {PartitionStyle::Gpt, false, "{C12A7328-F81F-11D2-BA4B-00A0C93EC93B}", 12},
        {PartitionStyle::Gpt, false, "{E3C9E316-0B5C-4DB8-817D-F92DF00215AE}", 13},
        {PartitionStyle::Gpt, false, "{DE94BBA4-06D1-4D40-A16A-BFD50179D6AC}", 14},
        {PartitionStyle::Gpt, true, "{0FC63DAF-8483-4772-8E79-3D69D8477DE4}", 0},
        {PartitionStyle::Raw, true, "", 0},
    };
    for (const auto& c : cases) {
        PartitionInfoEx info;
        info.style = c.style;
        info.bootIndicator = c.boot;
        info.gptType = c.gpt;
        EXPECT_EQ(PartitionTypeCode(info), c.code) << c.gpt;
    }
}
