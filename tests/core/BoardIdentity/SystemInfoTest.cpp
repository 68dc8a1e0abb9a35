// The system information values with their Setup.ini overrides, and the page text.
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "Survey/SystemInfo.h"

namespace kortest {
namespace {

using kor::BuildSystemInfo;
using kor::BuildSystemInfoText;
using kor::SystemInfoValues;

// Values loads the profile, sets the source and parses Setup.ini. It keeps the parsed file in
// config so BuildSystemInfoText can use it after Values returns.
class SystemInfoTest : public BoardTest {
protected:
    SystemInfoValues Values(const std::string& profile, const std::string& setupIni = "", int source = 2) {
        Profile(profile);
        kor::ModelNameSource = source;
        config = kor::TmiFile::FromText(setupIni);
        return BuildSystemInfo(*config);
    }
    std::unique_ptr<kor::TmiFile> config;
};

// The eleven values in table order, for comparing them at once.
std::vector<std::string> Fields(const SystemInfoValues& v) {
    return {v.MBRawProduct, v.MBProduct,       v.SystemProduct,    v.MBManufacturer,
            v.BIOSVersion,  v.BIOSVendor,      v.BIOSReleasedDate, v.BIOSROMSize,
            v.CPUProcessor, v.CPUCurrentSpeed, v.CPUExternalClock};
}

// Without the record, every value comes from the table. MBProduct is the raw product without its
// trailing dot. The ROM size reads "N KBytes" and the speeds read "N MHz". The sections are
// separated by a blank line, and the text has no final newline.
TEST_F(SystemInfoTest, DetectedWithoutTheRecordComeFromTheTable) {
    SystemInfoValues v =
        Values(SmbiosSection("KR2M-SE.") + "BiosRomSizeKB=8192\n[Board]\nWmiBaseBoardProduct=KR-WMI\n");
    EXPECT_EQ(Fields(v), (std::vector<std::string>{"KR2M-SE.", "KR2M-SE", "KV-SYS", "Korvel Boards", "F12",
                                                   "Korvel Firmware", "03/14/2024", "8192 KBytes",
                                                   "Test CPU @ 3.60GHz", "3600 MHz", "100 MHz"}));
    EXPECT_EQ(
        BuildSystemInfoText(*config, v),
        "[Mainboard]\nSystem Product: KV-SYS\nProduct: KR2M-SE\nManufacturer: Korvel Boards\n\n[BIOS]\n"
        "Version: F12\nVendor: Korvel Firmware\nReleased Date: 03/14/2024\nROM Size: 8192 KBytes\n\n[CPU]\n"
        "Processor: Test CPU @ 3.60GHz\nCurrent Speed: 3600 MHz\nExternal Clock: 100 MHz");
}

TEST_F(SystemInfoTest, WithTheRecordTheIdentityAndDefaultsSpeak) {
    // The table's baseboard is a placeholder: the raw product is the identity's (from WMI), and the
    // vendor, manufacturer, ROM size and processor are not taken from the table.
    SystemInfoValues v =
        Values(SmbiosSection(kor::kOemPlaceholder) + "[Board]\nWmiBaseBoardProduct=KR9.\n" + kRecord);
    // The BIOS version and date come from the record. The manufacturer equals the profile's system
    // manufacturer, not its board manufacturer. The vendor is a fixed text. With no ROM size, the
    // text stops after the date.
    EXPECT_EQ(Fields(v),
              (std::vector<std::string>{"KR9.", "KR9", "KV-SYS", "Korvel", "R07", "American Megatrends Inc.",
                                        "01/02/2023", "", "", "", ""}));
    EXPECT_EQ(
        BuildSystemInfoText(*config, v),
        "[Mainboard]\nSystem Product: KV-SYS\nProduct: KR9\nManufacturer: Korvel\n\n[BIOS]\nVersion: R07\n"
        "Vendor: American Megatrends Inc.\nReleased Date: 01/02/2023");
}

// A [StringTable] value wins when it is non-empty or written as "", which blanks the value.
// Otherwise a [KORInfo] value wins, and otherwise the detected one. So BIOSVersion is ST-V rather
// than KI-V, and the empty CPUProcessor falls through to KI-CPU.
TEST_F(SystemInfoTest, StringTableThenKorInfoThenDetected) {
    const std::string setupIni =
        "[StringTable]\nBIOSVendor=\"\"\nBIOSVersion=ST-V\nCPUProcessor=\n"
        "[KORInfo]\nBIOSVersion=KI-V\nBIOSReleasedDate=KI-D\nMBRawProduct=KR-OVR..\nCPUProcessor=KI-CPU\n"
        "SystemProduct=\"\"\n";
    SystemInfoValues v = Values(SmbiosSection("KR7"), setupIni);
    EXPECT_EQ(v.BIOSVendor, "") << "two double quotes blank the value the table has";
    EXPECT_EQ(v.BIOSVersion, "ST-V");
    EXPECT_EQ(v.BIOSReleasedDate, "KI-D");
    EXPECT_EQ(v.CPUProcessor, "KI-CPU") << "an empty string-table value does not win";
    EXPECT_EQ(v.MBRawProduct, "KR-OVR..");
    // MBProduct is derived after the override, so "KR-OVR.." loses both of its trailing dots.
    EXPECT_EQ(v.MBProduct, "KR-OVR") << "without the record: the resolved raw product without dots";
    EXPECT_EQ(v.SystemProduct, "");
    // An empty Vendor still prints its line, while an empty System Product drops its line.
    EXPECT_NE(BuildSystemInfoText(*config, v).find("\nVendor: \n"), std::string::npos);
    EXPECT_EQ(BuildSystemInfoText(*config, v).find("System Product:"), std::string::npos);
}

// An empty ROM size ends the text after Released Date. A present ROM size brings in the CPU
// section even when its values are empty. Each label can be replaced from a SysInfo* key and is
// followed by a space and the value. With no table, Mainboard shows only Product.
TEST_F(SystemInfoTest, TextEndsAfterBiosLinesWithoutRomSize) {
    struct Case {
        const char* name;
        std::string profile;
        std::string setupIni;
        const char* text;
    } cases[] = {
        {"no table and no record", "[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0\n", "",
         "[Mainboard]\nProduct: \n\n[BIOS]\nVersion: \nVendor: \nReleased Date: "},
        {"ROM size blanked by the string table", SmbiosSection("KR7"), "[StringTable]\nBIOSROMSize=\"\"\n",
         "[Mainboard]\nSystem Product: KV-SYS\nProduct: KR7\nManufacturer: Korvel Boards\n\n[BIOS]\nVersion: "
         "F12\n"
         "Vendor: Korvel Firmware\nReleased Date: 03/14/2024"},
        {"labels from the string table", "[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0\n",
         "[StringTable]\nSysInfoMainboard=<Board>\nSysInfoProduct=Model:\nSysInfoBios=<Firmware>"
         "\nSysInfoVersion=Rev\n"
         "SysInfoVendor=By\nSysInfoReleasedDate=On\nBIOSROMSize=4 MB\nSysInfoRomSize=Size\nSysInfoCpu=<Cpu>\n"
         "SysInfoProcessor=Name\nSysInfoCurrentSpeed=Now\nSysInfoExternalClock=Bus\nCPUProcessor=X1\n",
         "<Board>\nModel: \n\n<Firmware>\nRev \nBy \nOn \nSize 4 MB\n\n<Cpu>\nName X1\nNow \nBus "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SystemInfoValues v = Values(c.profile, c.setupIni);
        EXPECT_EQ(BuildSystemInfoText(*config, v), c.text);
    }
}

} // namespace
} // namespace kortest
