// Where the board's model name, BIOS version and date come from, and how Setup.ini picks the
// model-name source.
#include <gtest/gtest.h>

#include "BoardFixture.h"
#include "Survey/Korspec.h"
#include "Survey/Smbiosbase.h"

namespace kortest {
namespace {

using kor::GetBoardIdentity;
using kor::ModelNameSource;
using kor::TKorSpec;

TEST(ModelNames, TrailingDotsAndFileNameCharacters) {
    struct Case {
        const char* raw;
        const char* name;
        const char* fileName;
    } cases[] = {
        {"KR2M-SE.", "KR2M-SE", "KR2M-SE"},
        {"KX5 Vega/M", "KX5 Vega/M", "KX5_Vega_M"},
        {"A.B...", "A.B", "A.B"},
        {"...", "", ""},
        {"a b\\c/d:e*f?g\"h<i>j|k", "a b\\c/d:e*f?g\"h<i>j|k", "a_b_c_d_e_f_g_h_i_j_k"},
        {"0", "0", ""},
        {"0.", "0", ""},
        {"", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw);
        EXPECT_EQ(kor::ModelNameOf(c.raw), c.name);
        // The file name is built from the dotless name, so a raw "KR2M-SE." and a raw "KR2M-SE"
        // give the same file name.
        EXPECT_EQ(kor::ModelFileNameOf(kor::ModelNameOf(c.raw)), c.fileName);
    }
}

// Source 2 reads the baseboard (type 2) product, source 1 the system (type 1) product, and source
// 0 only the firmware record. WMI is asked when the chosen product is empty or the O.E.M.
// placeholder, or when there is no table and the source is 1 or 2. Whenever the record is present,
// its BIOS version and date replace the table's, whatever the source.
TEST_F(BoardTest, IdentityBySourceRecordAndTable) {
    const std::string oem = kor::kOemPlaceholder;
    const std::string wmi = "[Board]\nWmiBaseBoardProduct=KR-WMI\n";
    const std::string wmiWithRecord = "[Board]\nWmiBaseBoardProduct=KR-WMI\n" + std::string(kRecord);
    // A top of low memory of 0 turns off the fallback entry-point search. Together with Present=0
    // this leaves no table to find at all.
    const std::string noTable = "[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0\n";
    struct Case {
        const char* name;
        std::string profile;
        int source;
        const char* raw;
        const char* model;
        const char* fileName;
        const char* systemProduct;
        const char* biosVersion;
        const char* biosDate;
        bool askedWmi;
    } cases[] = {
        {"baseboard product with a trailing dot", SmbiosSection("KR2M-SE.") + wmi, 2, "KR2M-SE.", "KR2M-SE",
         "KR2M-SE", "KV-SYS", "F12", "03/14/2024", false},
        {"baseboard product with blank and slash", SmbiosSection("KX5 Vega/M") + wmi, 2, "KX5 Vega/M",
         "KX5 Vega/M", "KX5_Vega_M", "KV-SYS", "F12", "03/14/2024", false},
        {"O.E.M. placeholder baseboard goes to WMI", SmbiosSection(oem) + wmi, 2, "KR-WMI", "KR-WMI",
         "KR-WMI", "KV-SYS", "F12", "03/14/2024", true},
        {"empty baseboard product goes to WMI", SmbiosSection("") + wmi, 2, "KR-WMI", "KR-WMI", "KR-WMI",
         "KV-SYS", "F12", "03/14/2024", true},
        {"system product as source 1", SmbiosSection("KR7", "KV-1") + wmi, 1, "KV-1", "KV-1", "KV-1", "KV-1",
         "F12", "03/14/2024", false},
        {"O.E.M. system product: WMI and no system product", SmbiosSection("KR7", oem) + wmi, 1, "KR-WMI",
         "KR-WMI", "KR-WMI", "", "F12", "03/14/2024", true},
        {"source 0 with the record: its model and BIOS facts", SmbiosSection("KR7") + wmiWithRecord, 0,
         "KR-REC.", "KR-REC", "KR-REC", "KV-SYS", "R07", "01/02/2023", false},
        {"source 0 without the record: no model, no WMI", SmbiosSection("KR7") + wmi, 0, "", "", "", "KV-SYS",
         "F12", "03/14/2024", false},
        {"source 2 with the record: the table's model, the record's BIOS",
         SmbiosSection("KR7") + wmiWithRecord, 2, "KR7", "KR7", "KR7", "KV-SYS", "R07", "01/02/2023", false},
        {"source 2 with the record and O.E.M.: WMI replaces the record's model",
         SmbiosSection(oem) + wmiWithRecord, 2, "KR-WMI", "KR-WMI", "KR-WMI", "KV-SYS", "R07", "01/02/2023",
         true},
        {"no table, source 2: WMI", noTable + wmi, 2, "KR-WMI", "KR-WMI", "KR-WMI", "", "", "", true},
        {"no table, source 1: WMI", noTable + wmi, 1, "KR-WMI", "KR-WMI", "KR-WMI", "", "", "", true},
        {"no table, source 0: nothing", noTable + wmi, 0, "", "", "", "", "", "", false},
        {"no table, source 0 with the record", noTable + wmiWithRecord, 0, "KR-REC.", "KR-REC", "KR-REC", "",
         "R07", "01/02/2023", false},
        {"no table and WMI without an answer", noTable, 2, "", "", "", "", "", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Profile releases the cached identity and read/write client before loading, so no case
        // sees detection left over from the previous one.
        Profile(c.profile);
        // The source must be set after Profile and before the TKorSpec is built, because detection
        // runs while the object is being built.
        ModelNameSource = c.source;
        // The capture is opened before the TKorSpec so the lines logged during detection land in
        // it.
        LogCapture log;
        TKorSpec id;
        EXPECT_EQ(id.ModelNameRaw, c.raw);
        EXPECT_EQ(id.ModelName, c.model);
        EXPECT_EQ(id.ModelFileName, c.fileName);
        EXPECT_EQ(id.SystemProduct, c.systemProduct);
        EXPECT_EQ(id.BiosVersion, c.biosVersion);
        EXPECT_EQ(id.BiosDate, c.biosDate);
        // The last case expects "From wmi" even though WMI gives no answer, so the line records
        // that the query was made, not that it succeeded.
        EXPECT_EQ(log.Contains("From wmi"), c.askedWmi);
        // Missing values still produce their log lines, with empty brackets.
        EXPECT_TRUE(log.Contains(std::string("KOR BIOS Model(Raw) ... [") + c.raw + "]"));
        EXPECT_TRUE(log.Contains(std::string("KOR BIOS Model ... [") + c.model + "]"));
        EXPECT_TRUE(log.Contains(std::string("KOR BIOS Version ... [") + c.biosVersion + "]"));
        EXPECT_TRUE(log.Contains(std::string("KOR BIOS Date ... [") + c.biosDate + "]"));
    }
}

TEST_F(BoardTest, LogSaysWhereTheModelCameFrom) {
    // A placeholder baseboard with a real system product lets one profile show both the WMI
    // fallback and the type 1 path.
    Profile(SmbiosSection(kor::kOemPlaceholder, "KV-1"));
    {
        // With source 2, the log shows the table being read from memory, then the placeholder
        // found in type 2, then the switch to WMI.
        ModelNameSource = 2;
        LogCapture log;
        TKorSpec id;
        EXPECT_TRUE(log.Contains("smbios ... [From memory]"));
        EXPECT_TRUE(log.Contains("model(type2) ... [To Be Filled By O.E.M.]"));
        EXPECT_TRUE(log.Contains("smbios ... [From wmi]"));
    }
    {
        // With source 1 the type 2 product is never looked at.
        ModelNameSource = 1;
        LogCapture log;
        TKorSpec id;
        EXPECT_TRUE(log.Contains("model(type1) ... [KV-1]"));
        EXPECT_FALSE(log.Contains("model(type2)"));
    }
}

// Both structures carry body {0, 1}, so byte 5 (the product offset) names string 1, which is
// padded with blanks and a tab.
TEST_F(BoardTest, TableModelNameIsTrimmed) {
    Profile(HandBuiltProfile(
        Join({Structure(1, 0x1B, {0, 1}, {" KV-1 "}), Structure(2, 0x0F, {0, 1}, {"\tKR7 PRO  "})})));
    ModelNameSource = 2;
    EXPECT_EQ(TKorSpec().ModelNameRaw, "KR7 PRO");
    ModelNameSource = 1;
    TKorSpec type1;
    // The type 1 product is trimmed in the same way.
    EXPECT_EQ(type1.ModelNameRaw, "KV-1");
    EXPECT_EQ(type1.SystemProduct, "KV-1");
}

// GetBoardIdentity returns one cached TKorSpec. Changing ModelNameSource does not affect it until
// ReleaseBoardIdentity runs; the next call then detects again, this time with source 1.
TEST_F(BoardTest, IdentityIsSharedUntilReleased) {
    Profile(SmbiosSection("KR7", "KV-1"));
    ModelNameSource = 2;
    TKorSpec* first = GetBoardIdentity();
    EXPECT_EQ(first->ModelNameRaw, "KR7");
    ModelNameSource = 1;
    EXPECT_EQ(GetBoardIdentity(), first);
    EXPECT_EQ(GetBoardIdentity()->ModelNameRaw, "KR7") << "cached, not detected again";
    kor::ReleaseBoardIdentity();
    EXPECT_EQ(GetBoardIdentity()->ModelNameRaw, "KV-1");
}

// A single word picks the source directly. A comma list is read as word,list pairs, and each list
// is matched against the model name read with that pair's source. Words compare case-sensitively,
// while list entries ignore case and lose their quotes. An unknown word, a pair that does not
// match, or a trailing word with no list leaves the source at 0.
TEST_F(BoardTest, ModelNameSourceSelection) {
    struct Case {
        const char* name;
        const char* config;
        int source;
    } cases[] = {
        {"absent: BIOS", "", 0},
        {"BIOS", "ModelNameChkSrc=BIOS\n", 0},
        {"type 1", "ModelNameChkSrc=SMBIOS_TYPE1\n", 1},
        {"type 2", "ModelNameChkSrc=SMBIOS_TYPE2\n", 2},
        {"words compare exactly", "ModelNameChkSrc=smbios_type2\n", 0},
        {"unknown word", "ModelNameChkSrc=DMI\n", 0},
        {"type 2 pair matches (list without case)",
         "ModelNameChkSrc=SMBIOS_TYPE2,Type2List,SMBIOS_TYPE1,Type1List\nType2List=KR5,kr2m-se\nType1List=KV-"
         "1\n",
         2},
        {"the list holds the name without its dot",
         "ModelNameChkSrc=SMBIOS_TYPE2,Type2List\nType2List=KR2M-SE\n", 2},
        {"only the type 1 pair matches",
         "ModelNameChkSrc=SMBIOS_TYPE2,Type2List,SMBIOS_TYPE1,Type1List\nType2List=KR5\nType1List=\"KV-1\","
         "KV-2\n",
         1},
        {"no pair matches", "ModelNameChkSrc=SMBIOS_TYPE2,Type2List,SMBIOS_TYPE1,Type1List\nType2List=KR5\n",
         0},
        {"trailing odd entry ignored",
         "ModelNameChkSrc=SMBIOS_TYPE1,Type1List,SMBIOS_TYPE2\nType1List=KV-9\n", 0},
        {"unknown word in a pair means BIOS", "ModelNameChkSrc=DMI,List\nList=\n", 0},
    };
    // The trailing dot on KR2M-SE. shows that lists are compared with the cleaned name, not the
    // raw one.
    Profile(SmbiosSection("KR2M-SE.", "KV-1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Starting each case from 7, a value no case expects, proves that every call writes the
        // variable.
        ModelNameSource = 7;
        auto config = kor::TmiFile::FromText(std::string("[Config]\n") + c.config);
        kor::SelectModelNameSource(*config);
        EXPECT_EQ(ModelNameSource.load(), c.source);
    }
}

// With source 0 and no record the raw model is empty. An identity kept from trying the type 2 pair
// would read KR2M-SE. instead.
TEST_F(BoardTest, SelectionLeavesNoIdentityBehind) {
    Profile(SmbiosSection("KR2M-SE.", "KV-1"));
    auto config = kor::TmiFile::FromText("[Config]\nModelNameChkSrc=SMBIOS_TYPE2,Type2List\nType2List=KR5\n");
    kor::SelectModelNameSource(*config);
    ASSERT_EQ(ModelNameSource.load(), 0);
    // Detected afresh with the chosen source, not kept from the pair last tried.
    EXPECT_EQ(GetBoardIdentity()->ModelNameRaw, "");
}

} // namespace
} // namespace kortest
