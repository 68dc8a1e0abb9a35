// Finding a downloaded item's program in the work folder: the tagged folder of the command, the
// version folder the download unpacked, the title folder itself, or the server's version folder.
#include "InstallRig.h"

namespace {

using installtest::InstallRig;
using installtest::kWork;
using installtest::ServerItem;

const std::string kTitled = kWork + "\\LAN_Intel\\"; // the server's title "LAN/Intel", made valid

// Each name in files is created holding "MZ" before resolving; an empty expected means no program
// was found.
struct ResolveCase {
    const char* name;
    const char* item; // keys of [Item_5]
    bool served;      // the servers list the item
    std::vector<std::string> files;
    std::string expected;
};

TEST(ResolveDownloadedCommand, CandidatesInTheirOrder) {
    const char* depth2 = "Title=LAN Driver\nWD_Depth=2\nSilentCmd=Drivers\\LAN\\Setup.exe%%/s\n";
    // The order the cases show: A, the command's folder tagged with "(i219)" from the URL; B, the
    // title folder's first entry when it is a folder, searched alone; C, the title folder itself
    // when that entry is a file; D, the command's folder with the server's version. A version
    // folder in the command takes the server's version, and an unserved item uses the configured
    // title with invalid characters replaced and the version dropped.
    const ResolveCase cases[] = {
        {"A: the command's folder with the URL's tag",
         depth2,
         true,
         {kTitled + "LAN(i219)\\Setup.exe", kTitled + "Setup.exe"},
         kTitled + "LAN(i219)\\Setup.exe"},
        {"B: the first entry is a version folder",
         depth2,
         true,
         {kTitled + "Build7\\Setup.exe", kTitled + "Zeta\\Setup.exe", kTitled + "readme.txt"},
         kTitled + "Build7\\Setup.exe"},
        {"B without the program: nothing, the title folder is not tried",
         depth2,
         true,
         {kTitled + "Build7\\other.exe", kTitled + "Setup.exe"},
         ""},
        {"C: the first entry is a file",
         depth2,
         true,
         {kTitled + "Setup.exe", kTitled + "Zeta\\Setup.exe"},
         kTitled + "Setup.exe"},
        {"D: the command's folder with the server's version",
         depth2,
         true,
         {kTitled + "!notes.txt", kTitled + "LAN(v10.2)\\Setup.exe"},
         kTitled + "LAN(v10.2)\\Setup.exe"},
        {"nothing there", depth2, true, {}, ""},
        {"the command's version folder becomes the server's",
         "SilentCmd=LAN(v9.8)\\Setup.exe\n",
         true,
         {kTitled + "LAN(v10.2)\\Setup.exe"},
         kTitled + "LAN(v10.2)\\Setup.exe"},
        {"not served: the configured title and no version",
         "Title=LAN: Driver\nSilentCmd=LAN(v9.8)\\Setup.exe\n",
         false,
         {kWork + "\\LAN_ Driver\\LAN\\Setup.exe"},
         kWork + "\\LAN_ Driver\\LAN\\Setup.exe"},
        {"a depth of one drops the first folder only",
         "WD_Depth=1\nSilentCmd=Drivers\\Setup.exe\n",
         true,
         {kTitled + "Setup.exe"},
         kTitled + "Setup.exe"},
    };
    for (const ResolveCase& c : cases) {
        SCOPED_TRACE(c.name);
        InstallRig rig("[Item_5]\n" + std::string(c.item));
        // Both entries are item 5 in one table: the first has an empty title, and the second
        // supplies "LAN/Intel", version 10.2 and the tagged URL, which the expected paths show are
        // used.
        if (c.served)
            rig.core->SetTabsItemsData({{ServerItem(5, "", "1.0", "x/y.zip"),
                                         ServerItem(5, "LAN/Intel", "10.2", "lan/LAN(i219)/lan.zip")}});
        for (const std::string& f : c.files)
            rig.machine.Put(f, "MZ");
        // true selects the silent command; the next test shows false selecting InstallCmd.
        EXPECT_EQ(kor::ResolveDownloadedCommand(*rig.core, *rig.config, 5, true), c.expected);
    }
}

TEST(ResolveDownloadedCommand, InteractiveInstallsResolveInstallCmd) {
    InstallRig rig("[Item_5]\nTitle=Tool\nInstallCmd=tool.exe%%/i\nSilentCmd=tool-silent.exe\n");
    rig.machine.Put(kWork + "\\Tool\\tool.exe", "MZ");
    rig.machine.Put(kWork + "\\Tool\\tool-silent.exe", "MZ");
    // For the interactive install the program is the part of InstallCmd before "%%", found in the
    // Tool title folder.
    EXPECT_EQ(kor::ResolveDownloadedCommand(*rig.core, *rig.config, 5, false), kWork + "\\Tool\\tool.exe");
    EXPECT_EQ(kor::ResolveDownloadedCommand(*rig.core, *rig.config, 5, true),
              kWork + "\\Tool\\tool-silent.exe");
}

TEST(ResolveDownloadedCommand, ALaterTabsEntryWins) {
    // Item 5 sits in two tables; the later table's title and version decide, so LAN(v1) becomes
    // LAN(v3.0) under Second.
    InstallRig rig("[Item_5]\nSilentCmd=LAN(v1)\\Setup.exe\n");
    rig.core->SetTabsItemsData(
        {{ServerItem(5, "First", "2.0", "a.zip")}, {ServerItem(5, "Second", "3.0", "b.zip")}});
    rig.machine.Put(kWork + "\\First\\LAN(v2.0)\\Setup.exe", "MZ");
    rig.machine.Put(kWork + "\\Second\\LAN(v3.0)\\Setup.exe", "MZ");
    EXPECT_EQ(kor::ResolveDownloadedCommand(*rig.core, *rig.config, 5, true),
              kWork + "\\Second\\LAN(v3.0)\\Setup.exe");
}

} // namespace
