// The survey adapters against what Wine provides: its devices' hardware ids, volumes and drive
// types, the storage device number of C:, and the WMI base board and hotfix classes.
#include <gtest/gtest.h>

#include <iostream>

#include "Platform/Win32/Win32Survey.h"
#include "Survey/Devicemgr.h"
#include "Survey/Korwmi.h"

using namespace kor;

// Walks the present devices by index, with an empty class string, until Exists turns an index
// down. Each device whose hardware id can be read must give a non-empty first string, and at least
// one device must.
TEST(Win32Devices, PresentDevicesHaveReadableHardwareIds) {
    auto devices = MakeWin32Devices();
    auto list = devices->OpenPresent("");
    ASSERT_TRUE(list);
    int withIds = 0;
    for (uint32_t i = 0; list->Exists(i); ++i) {
        PropertyRead ids = list->Property(i, kSpdrpHardwareId, 2048);
        // A device whose hardware id read fails, here with a 2048-byte limit, is skipped rather
        // than failed and is not counted in withIds.
        if (!ids.Ok()) continue;
        std::vector<std::string> strings = PropertyStrings(ids.bytes);
        ASSERT_FALSE(strings.empty());
        EXPECT_FALSE(strings.front().empty());
        std::cout << "device " << i << ": " << strings.front() << "\n";
        ++withIds;
    }
    EXPECT_GT(withIds, 0);
    // A class that no device has gives an open, empty list; a malformed GUID none at all.
    auto none = devices->OpenPresent("{00000000-1111-2222-3333-444444444444}");
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->Exists(0));
    EXPECT_FALSE(devices->OpenPresent("not a guid"));
}

// Walks every volume name, prints its mount paths and checks that C: is among them. It then probes
// C: as a fixed drive with a label and a storage device number, and takes Q: to be absent
// throughout.
TEST(Win32Disks, VolumesDriveTypesAndTheSystemDrive) {
    auto disks = MakeWin32Disks();
    uint32_t error = 0;
    auto walk = disks->WalkVolumes(error);
    ASSERT_TRUE(walk) << error;
    std::string name;
    int volumes = 0;
    bool sawC = false;
    // Next returning 0 means a volume name was produced; any other value ends the walk.
    while (walk->Next(name) == 0) {
        ++volumes;
        std::vector<std::string> paths;
        uint32_t pathError = 0;
        bool ok = disks->MountPaths(name, paths, pathError);
        std::cout << "volume " << name << " paths=" << ok << ":";
        for (const auto& p : paths) {
            std::cout << " " << p;
            sawC = sawC || p == "C:\\";
        }
        std::cout << "\n";
        EXPECT_TRUE(name.rfind("\\\\?\\", 0) == 0 && name.back() == '\\') << name;
    }
    EXPECT_GT(volumes, 0);
    EXPECT_TRUE(sawC);
    // Bit n of the mask stands for drive letter A plus n, so 1 << 2 is C.
    EXPECT_TRUE(disks->LogicalDrives() & (1u << 2));
    EXPECT_EQ(disks->DriveType("C:\\"), kDriveFixed);
    EXPECT_EQ(disks->DriveType("Q:\\"), kDriveNoRootDir);
    std::string label;
    EXPECT_TRUE(disks->VolumeLabel("C:\\", label));

    auto c = disks->OpenStorage("\\\\.\\C:");
    ASSERT_TRUE(c);
    StorageDeviceNumber number;
    bool numberOk = c->GetDeviceNumber(number);
    std::cout << "C: device number ok=" << numberOk << " type=" << number.deviceType
              << " disk=" << number.deviceNumber << " part=" << number.partitionNumber << "\n";
    EXPECT_TRUE(numberOk);
    // Geometry, partition info, bus type and the disk interface path are only printed, so a
    // failure in any of them still lets the test pass.
    DiskGeometry g;
    std::cout << "C: geometry ok=" << c->GetGeometry(g) << " cylinders=" << g.cylinders << "\n";
    PartitionInfoEx part;
    std::cout << "C: partition info ok=" << c->GetPartitionInfo(part) << "\n";
    uint32_t bus = 0;
    std::cout << "C: bus type ok=" << c->GetBusType(bus) << " bus=" << bus << "\n";
    auto ifaces = disks->OpenDiskInterfaces();
    std::string path;
    std::cout << "disk interfaces: " << (ifaces ? std::to_string(ifaces->DevicePath(0, path)) : "none")
              << "\n";
    EXPECT_FALSE(disks->OpenStorage("\\\\.\\Q:"));
}

// QueryFirst fills props with the properties of the first matching instance. The base board must
// name Product, and the first hotfix id is read and then queried back.
TEST(Win32Wmi, BaseBoardAndHotfixQueries) {
    auto wmi = MakeWin32Wmi();
    WmiProperties props;
    ASSERT_TRUE(wmi->QueryFirst("SELECT Product FROM Win32_BaseBoard", props));
    ASSERT_FALSE(props.empty());
    bool sawProduct = false;
    for (const auto& [name, value] : props) {
        std::cout << "Win32_BaseBoard." << name << " = " << WmiValueText(value) << "\n";
        sawProduct = sawProduct || name == "Product";
    }
    EXPECT_TRUE(sawProduct);

    props.clear();
    bool any = wmi->QueryFirst("SELECT HotFixID FROM Win32_QuickFixEngineering", props);
    std::cout << "Win32_QuickFixEngineering first: " << any;
    for (const auto& [name, value] : props)
        std::cout << " " << name << "=" << WmiValueText(value);
    std::cout << "\n";
    ASSERT_TRUE(any);
    std::string first;
    for (const auto& [name, value] : props)
        if (name == "HotFixID") first = WmiValueText(value);
    ASSERT_FALSE(first.empty());
    // The id read back as a literal finds the same instance.
    props.clear();
    ASSERT_TRUE(wmi->QueryFirst(
        "SELECT HotFixID FROM Win32_QuickFixEngineering WHERE HotFixID = " + WqlStringLiteral(first), props));
    props.clear();
    // The value carries quotes that would widen the WHERE clause. Quoted by WqlStringLiteral, it
    // stays one literal id that matches no instance, so QueryFirst must come back false.
    EXPECT_FALSE(wmi->QueryFirst("SELECT HotFixID FROM Win32_QuickFixEngineering WHERE HotFixID = " +
                                     WqlStringLiteral("KB0' OR HotFixID <> '"),
                                 props));
    // A query that does not parse also gives false.
    EXPECT_FALSE(wmi->QueryFirst("SELECT nonsense FROM", props));
}
