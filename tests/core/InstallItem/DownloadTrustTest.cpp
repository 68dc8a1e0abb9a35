// Downloaded programs run only when the catalogue's SHA-256 vouches for them (the file itself or
// the archive they were unpacked from), when they are signed validly, or when the settings allow
// unverified downloads; disc programs are not checked.
#include <functional>

#include "InstallRig.h"
#include "Network/DownloadTrust.h"
#include "Network/Sha256.h"
#include "ZipMaker.h"

namespace {

using installtest::InstallRig;
using installtest::kDownloads;
using installtest::kWork;
using installtest::ServerItem;

// Where Chipset/setup.exe from item 7's chip.zip is looked for after unpacking: under the work
// folder, in the item title's folder, then at the entry's own path.
const std::string kUnpacked = kWork + "\\Chipset\\Chipset\\setup.exe";
const std::string kTool = kDownloads + "\\tool.exe";

// Item 7 came as an archive, item 8 as a program; item 9 claims item 7's archive with another hash.
struct TrustRig : InstallRig {
    // Builds chip.zip on the host and records its file hash for item 7. Item 8 carries the hash of
    // the text "MZ tool", so a tool.exe with other contents fails the check. Item 9 names a file
    // also called chip.zip but with the hash of unrelated text. All three items go into one tabs
    // table.
    explicit TrustRig(bool allowUnverified = false, const std::string& setup = "")
        : InstallRig(setup, allowUnverified) {
        machine.Get().Files().CreateFolders(kDownloads);
        kortest::MakeZip(machine.Host(kDownloads + "\\chip.zip"), {{"Chipset/setup.exe", "MZ chipset"}});
        kor::_SetupItem chipset = ServerItem(7, "Chipset", "1.0", "chipset/chip.zip");
        chipset.m_szSha256 = kor::Sha256FileHex(kDownloads + "\\chip.zip");
        kor::_SetupItem tool = ServerItem(8, "Tool", "1.0", "tool/tool.exe");
        tool.m_szSha256 = kor::Sha256Hex("MZ tool");
        kor::_SetupItem other = ServerItem(9, "Other", "1.0", "other/chip.zip");
        other.m_szSha256 = kor::Sha256Hex("something else");
        core->SetTabsItemsData({{chipset, tool, other}});
    }
};

// item is the catalogue number passed to DownloadOriginOf; path and content describe the file put
// on the simulated machine before arrange runs.
struct TrustCase {
    const char* name;
    int32_t item;
    std::string path;
    const char* content;
    std::function<void(TrustRig&)> arrange; // may be empty
    bool allowed;
    std::string logged; // a fragment of a log line; empty: no line about the file
};

TEST(DownloadTrust, WhatMayRun) {
    const std::string discArchive = "C:\\Disc\\LANDRIVER.ZIP";
    // The cases walk each route. A disc path is not checked and logs nothing, and a direct
    // download is judged by its hash. A signature verdict decides either way despite a hash
    // mismatch. An unpacked file is judged by the entries of its archive, following the configured
    // URL over the catalogue's file. Item 3, which has no catalogue hash, can only be vouched for
    // by a disc archive.
    const TrustCase cases[] = {
        {"a disc program is not checked", 7, "C:\\Disc\\x.exe", "MZ", {}, true, ""},
        {"the downloaded program itself", 8, kTool, "MZ tool", {}, true, "SHA-256 of Item_8 matches"},
        {"a downloaded program changed on its way",
         8,
         kTool,
         "MZ evil",
         {},
         false,
         "SHA-256 " + kor::Sha256Hex("MZ evil")},
        {"a valid signature", 8, kTool, "MZ evil",
         [](TrustRig& r) { r.Trust().SetVerdict(kTool, kor::SignatureVerdict::Valid); }, true,
         "valid signature"},
        {"an invalid signature", 8, kTool, "MZ evil",
         [](TrustRig& r) { r.Trust().SetVerdict(kTool, kor::SignatureVerdict::Invalid); }, false,
         "invalid signature"},
        {"unpacked from the verified archive", 7, kUnpacked, "MZ chipset", {}, true, "unpacked from"},
        {"changed after unpacking", 7, kUnpacked, "MZ other", {}, false, kUnpacked},
        {"an archive the catalogue does not vouch for", 9, kUnpacked, "MZ chipset", {}, false, "Item_9"},
        {"the download the configuration names", 7, kWork + "\\Chipset\\setup.exe", "MZ moved",
         [](TrustRig& r) {
             // Removes chip.zip, builds renamed.zip, points Item_7's URL at it and stores its hash
             // in the first table's first entry, so the check has to follow the configured
             // download.
             r.machine.Get().Files().DeleteFile(kDownloads + "\\chip.zip");
             kortest::MakeZip(r.machine.Host(kDownloads + "\\renamed.zip"), {{"setup.exe", "MZ moved"}});
             r.config->WriteString("Item_7", "URL", kDownloads + "\\renamed.zip");
             kor::TTabsItemsData tables = r.core->TabsItemsData();
             tables[0][0].m_szSha256 = kor::Sha256FileHex(kDownloads + "\\renamed.zip");
             r.core->SetTabsItemsData(tables);
         },
         true, "renamed.zip"},
        {"unpacked from the disc's LAN driver archive", 3, kWork + "\\LAN Driver\\LAN\\Setup.exe", "MZ lan",
         [discArchive](TrustRig& r) {
             // Item 3 has no catalogue hash, so building LANDRIVER.ZIP on the disc is what lets
             // the unpacked Setup.exe run.
             kortest::MakeZip(r.machine.Host(discArchive), {{"LAN/Setup.exe", "MZ lan"}});
         },
         true, "LANDRIVER.ZIP"},
        {"an item the catalogue gives no hash for",
         3,
         kWork + "\\LAN Driver\\Setup.exe",
         "MZ",
         {},
         false,
         "no SHA-256 for Item_3"},
    };
    for (const TrustCase& c : cases) {
        SCOPED_TRACE(c.name);
        TrustRig rig;
        rig.machine.Put(c.path, c.content);
        if (c.arrange) c.arrange(rig);
        kortest::LogCapture log;
        // The origin is taken from the core after arrange, so changes to tables or configuration
        // made there are seen.
        EXPECT_EQ(kor::MayRunProgram(c.path, kor::DownloadOriginOf(*rig.core, c.item)), c.allowed);
        // When a fragment is expected the log must also name the checked path; otherwise no log
        // line at all is allowed.
        if (!c.logged.empty()) {
            EXPECT_TRUE(log.Contains(c.logged));
            EXPECT_TRUE(log.Contains(c.path));
        } else {
            EXPECT_TRUE(log.Lines().empty());
        }
    }
}

TEST(DownloadTrust, TheSettingLetsAnUnverifiedDownloadRunAndSaysSo) {
    // The true argument reaches InstallRig as allowUnverified. The tool's content fails item 8's
    // hash, yet it runs, and the log names both the setting and the file.
    TrustRig rig(true);
    rig.machine.Put(kTool, "MZ evil");
    kortest::LogCapture log;
    EXPECT_TRUE(kor::MayRunProgram(kTool, kor::DownloadOriginOf(*rig.core, 8)));
    EXPECT_TRUE(log.Contains("AllowUnverifiedDownloads"));
    EXPECT_TRUE(log.Contains(kTool));
}

TEST(DownloadTrust, ARefusedInstallReportsNotStarted) {
    // Item 8 gets a pre-command naming the downloaded tool and a silent command tool.exe.
    // SetTabsItemsData then replaces the three rig items with this one entry. Both files hold
    // content that fails the hash, so nothing may start and Install returns 0.
    TrustRig rig(false, "[Item_8]\nInstallSrc=2\nSilentCmd=tool.exe\nPreSilentCmd=" + kTool + "\n");
    rig.core->SetTabsItemsData({{ServerItem(8, "Tool", "1.0", "tool/tool.exe", "tool.exe")}});
    rig.config->WriteString("KORInfo", "SupportLive", "1");
    rig.machine.Put(kWork + "\\Tool\\tool.exe", "MZ evil");
    rig.machine.Put(kTool, "MZ evil");
    kortest::LogCapture log;
    EXPECT_EQ(rig.Install(8, kor::kInstallSilent), 0);
    EXPECT_TRUE(rig.Starts().empty()); // neither the pre-command nor the main command
    EXPECT_EQ(rig.core->m_LastResult, 0);
    EXPECT_TRUE(log.Contains("Unverified download not run"));
    // The refusal is logged with the path the main command resolved to under the work folder.
    EXPECT_TRUE(log.Contains(kWork + "\\Tool\\tool.exe"));
}

// An entry matches when its path is a case-insensitive tail of the file path on a folder boundary.
// Drivers/LAN/setup.exe and the root setup.exe both match ...\Drivers\lan\SETUP.EXE, while only
// the root one matches other\setup.exe. nosetup.exe, a folder entry and a missing archive give
// nothing, and digests come back in archive order.
TEST(ArchiveEntryDigests, MatchesEntriesByTheEndOfThePath) {
    kortest::ScopedSimMachine sim;
    sim.Get().Files().CreateFolders("C:\\Work");
    kortest::MakeZip(sim.Host("C:\\Work\\a.zip"),
                     {{"Drivers/LAN/setup.exe", "one"}, {"setup.exe", "two"}, {"Drivers/", ""}});
    EXPECT_EQ(kor::ArchiveEntryDigests("C:\\Work\\a.zip", "C:\\X\\Drivers\\lan\\SETUP.EXE"),
              (std::vector<std::string>{kor::Sha256Hex("one"), kor::Sha256Hex("two")}));
    EXPECT_EQ(kor::ArchiveEntryDigests("C:\\Work\\a.zip", "C:\\X\\other\\setup.exe"),
              (std::vector<std::string>{kor::Sha256Hex("two")}));
    EXPECT_TRUE(kor::ArchiveEntryDigests("C:\\Work\\a.zip", "C:\\X\\nosetup.exe").empty());
    EXPECT_TRUE(kor::ArchiveEntryDigests("C:\\Work\\missing.zip", "C:\\X\\setup.exe").empty());
}

} // namespace

// Disc programs may lie anywhere, but a path built under the work folder from a server's title,
// file to execute or command must stay there: C:\Windows\x.exe is never started from it.
TEST(DownloadTrust, PathsThatClimbOutOfTheWorkFolderAreNotRun) {
    // Joined under the work folder, these parent steps reach C:\Windows\x.exe, the path the log
    // must name.
    const std::string climb = "..\\..\\..\\..\\..\\Windows\\x.exe";
    struct Case {
        const char* name;
        std::string item; // the Item_5 section's keys
        kor::_SetupItem entry;
    } cases[] = {
        {"the catalogue's file to execute", "InstallSrc=2\nSilentCmd=x.exe\n",
         ServerItem(5, "Tool", "1.0", "tool/tool.zip", climb.c_str())},
        {"the configuration's command", "InstallSrc=2\nSilentCmd=" + climb + "\n",
         ServerItem(5, "Tool", "1.0", "tool/tool.zip")},
        {"the catalogue's title of an unpacked item", "ZipFile=tool.zip\nSilentCmd=x.exe\n",
         ServerItem(5, "..\\..\\..\\..\\Windows", "1.0", "tool/tool.zip")},
    };
    // Each case puts the climb into a different source: the catalogue's file to execute, the
    // configuration's command, or the catalogue title that names the unpacked folder. In each one
    // nothing may start, and the refusal is logged with the resolved path.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallRig rig("[KORInfo]\nSupportLive=1\n[Item_5]\nTitle=Tool\n" + c.item);
        rig.machine.Put("C:\\Windows\\x.exe", "MZ system");
        rig.core->SetTabsItemsData({{c.entry}});
        kortest::LogCapture log;
        EXPECT_EQ(rig.Install(5, kor::kInstallSilent), 0);
        EXPECT_TRUE(rig.Starts().empty());
        EXPECT_TRUE(log.Contains("refused"));
        EXPECT_TRUE(log.Contains("C:\\Windows\\x.exe"));
    }
}
