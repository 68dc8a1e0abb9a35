// Installed-version detection: item-section methods, registry and uninstall searches, and the
// version-resource file with its conditional entries.
#include "EnumFixture.h"

namespace kortest {
namespace {

class InstalledVersionTest : public EnumFixture {
protected:
    // Returns the version found for item n, or an empty string when no method finds one.
    std::string Detect(int n) { return Engine().DetectInstalledVersion(n, *config); }
};

TEST_F(InstalledVersionTest, ItemSectionMethods) {
    Profile(std::string(kTwoDevices) + R"(
[Registry]
HKLM\SOFTWARE\Vendor\App|Version@32=REG_SZ:1.2.3
HKLM\SOFTWARE\Vendor\App|Version@64=REG_SZ:9.9.9
HKLM\SOFTWARE\Vendor\Only64|Version@64=REG_SZ:6.4
HKCU\SOFTWARE\Vendor\App|Build=REG_DWORD:4294967295
HKLM\SOFTWARE\Vendor\App|Blob=REG_BINARY:41420043
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\A|DisplayName=REG_SZ:realtek audio
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\A|DisplayVersion=REG_SZ:1.0
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\B|DisplayName=REG_SZ:Realtek Audio
HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\B|DisplayVersion=REG_SZ:
HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\C|DisplayName=REG_SZ:Realtek Audio Console
HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\C|DisplayVersion=REG_SZ:2.5
)");
    struct Case {
        const char* keys;
        const char* version;
    } cases[] = {
        {"HWID=VEN_8086&DEV_1502", "12.15.22.6"},
        {"HWID=VEN_1234", ""},
        {"DetectVer=DEVMGR,4d36e972-e325-11ce-bfc1-08002be10318\nDetectHWID=DEV_1502\nHWID=VEN_1234",
         "12.15.22.6"},
        {"DetectVer=DEVMGR,,x\nHWID=DEV_1502", "12.15.22.6"},
        {"DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App,Version,REG_SZ", "1.2.3"},
        {"DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\Only64,Version,reg_sz ", "6.4"},
        {"DetectVer=REGISTRY,WHATEVER\\SOFTWARE\\Vendor\\App,Version,REG_SZ", "1.2.3"},
        {"DetectVer=REGISTRY,HKEY_CURRENT_USER\\SOFTWARE\\Vendor\\App,Build,REG_DWORD", "4294967295"},
        {"DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App,Blob,REG_BINARY", "AB"},
        {"DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App,Version,REG_QWORD", ""},
        {"DetectVer=REGISTRY,HKEY_LOCAL_MACHINE\\SOFTWARE\\Vendor\\App,Version", ""},
        {"DetectVer=UNINSTL,Realtek", "2.5"}, // exact case; the empty version of B is passed over
        {"DetectVer=UNINSTL,realtek", "1.0"},
        {"DetectVer=UNINSTL,Realtek,x", ""},
        {"DetectVer=SOMETHING,x", ""},
    };
    for (const Case& c : cases) {
        Setup(std::string("[Item_1]\n") + c.keys + "\n");
        EXPECT_EQ(Detect(1), c.version) << c.keys;
    }
}

TEST(DerivedSectionNameTest, DepthAndMacroPrefix) {
    struct Case {
        const char* cmd;
        int depth;
        const char* name;
    } cases[] = {
        {"$(CURRENTDIR)\\Drivers\\LAN\\Setup.exe%%/s", 3, "$(CURRENTDIR)\\Drivers"},
        {"Drivers\\LAN\\Setup.exe%%/s", 2, "Drivers\\LAN"},
        {"Drivers\\LAN\\Setup.exe", 0, ""},
        {"Drivers\\LAN\\", 5, "Drivers\\LAN"},
        {"$(CURRENTDIR)\\Setup.exe", 1, ""},
        {"a)\\b(\\c", 2, "a)\\b("}, // the opening parenthesis comes after the pair: no skip
    };
    for (const Case& c : cases)
        EXPECT_EQ(kor::DerivedSectionName(c.cmd, c.depth), c.name) << c.cmd;
}

TEST_F(InstalledVersionTest, VersionResourceEntries) {
    Profile(std::string(kTwoDevices) + "[OS]\nServicePackMajor=1\n");
    // Path=Res\Ver.ini below is resolved against the program's folder, C:\Disc.
    sim.Root().Write("c/Disc/Res/Ver.ini", R"([Display]
DetectVer_0=UNINSTL,nothing
Condition0_0=ADD 1 1
DisplayVersion_0=7.0
[Cond]
DetectVer_0=DEVMGR,,x
DetectHWID_0=DEV_1502
Condition0_0=ADD 1 1
Condition1_0=ADD 1 1
DetectVer_1=DEVMGR,,x
DetectHWID_1=DEV_9999
Condition1_1=ADD 0 0
DetectVer_2=x
HWID=DEV_1502
OSFlag_2=SP2
DetectVer_3=x
OSFlag_3=SP1
[Gap]
DetectVer_0=UNINSTL,nothing
DetectVer_2=x
HWID=DEV_1502
[$(CURRENTDIR)\Drivers]
DetectVer_0=x
HWID=DEV_1502
)");
    Setup("[VerRes]\nPath=Res\\Ver.ini\n[Item_1]\nDetectTitle=Display\n[Item_2]\nDetectTitle=Cond\n"
          "[Item_3]\nDetectTitle=Gap\n[Item_4]\nInstallCmd=$(CURRENTDIR)\\Drivers\\LAN\\Setup.exe%%/s\n"
          "WD_Depth=3\n[Item_5]\nInstallCmd=Setup.exe\n[Item_6]\nDetectTitle=Missing\n");
    EXPECT_EQ(Detect(1), "7.0");        // shown although its condition is not met
    EXPECT_EQ(Detect(2), "12.15.22.6"); // entries 0-2 skipped, entry 3 applies
    EXPECT_EQ(Detect(3), "");           // the first empty DetectVer_k ends the list
    EXPECT_EQ(Detect(4), "12.15.22.6"); // derived section name
    EXPECT_EQ(Detect(5), "");           // no depth: no section
    EXPECT_EQ(Detect(6), "");
    Setup("[VerRes]\nPath=NoSuch.ini\n[Item_1]\nDetectTitle=Display\n");
    // A Path naming no file yields no version.
    EXPECT_EQ(Detect(1), "");
}

} // namespace
} // namespace kortest
