/*
 * Checks two ways of merging extra entries into a parsed TmiFile. ApplyLanguageOverlay finds the
 * id in [OSLanguage], whose values read name=file, loads that file from C:\Disc and copies in its
 * non-empty values. ApplySubstitution finds the model in [Substitution], splits its comma list
 * into group names, and copies each group's section into the section named by the text before its
 * underscore. SetUp writes the language files, and each test starts from a config parsed from
 * kSetup.
 */
#include <gtest/gtest.h>

#include <chrono>

#include "Config/TextExpansion.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Each language id covers one case: no second '=', an empty file name, a missing file, binary,
// empty and oversized files, a lower-case file name and a path leaving the folder. The models
// cover trailing commas, a group without an underscore and a group whose section is missing.
const char* const kSetup = "[OSLanguage]\r\n"
                           "0411=Japanese=Lang_JP.ini\r\n"
                           "0407=German\r\n"
                           "0408=Greek=\r\n"
                           "0409=English=Missing.ini\r\n"
                           "0410=Binary=Binary.ini\r\n"
                           "0412=Empty=Empty.ini\r\n"
                           "0413=Huge=Huge.ini\r\n"
                           "041A=Lower=lower.ini\r\n"
                           "0414=Up=..\\Other\\lang.ini\r\n"
                           "[StringTable]\r\n"
                           "SetupTitle=Title EN\r\n"
                           "NoItem=None EN\r\n"
                           "[Substitution]\r\n"
                           "BoardA=G1\r\n"
                           "BoardB=G1,G2,\r\n"
                           "BoardC=G1,\r\n"
                           "BoardD=Bare\r\n"
                           "BoardE=Missing, G2\r\n"
                           "G1=StringTable_Custom\r\n"
                           "G2=Layout_Model\r\n"
                           "Bare=Plain\r\n"
                           "Missing=NoSuchSection_X\r\n"
                           "[StringTable_Custom]\r\n"
                           "SetupTitle=Custom Title\r\n"
                           "NoItem=\r\n"
                           "[Layout_Model]\r\n"
                           "TabFontSize=14\r\n"
                           "[Plain]\r\n"
                           "Key=V\r\n";

class OverlayTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Disc"));
        Write("Lang_JP.ini",
              "\xEF\xBB\xBF[StringTable]\r\nSetupTitle=\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB\r\n"
              "NoItem=\r\nNewKey=new\r\n[Layout]\r\nTabFontSize=12\r\n");
        // 4096 bytes from a fixed arithmetic pattern, so the file is not ini text.
        std::string binary;
        for (int i = 0; i < 4096; ++i)
            binary += static_cast<char>((i * 7919) & 0xFF);
        Write("Binary.ini", binary);
        Write("Empty.ini", "");
        Write("lower.ini", "[StringTable]\r\nNoItem=lower\r\n");
    }
    void Write(const std::string& name, const std::string& text) {
        ASSERT_TRUE(sim.Get().Files().WriteFile("C:\\Disc\\" + name, text));
    }
    // The <absent> default tells a missing key apart from an empty value.
    std::string Get(TmiFile& f, const char* section, const char* key) {
        return f.ReadString(section, key, "<absent>");
    }
    kortest::ScopedSimMachine sim;
    std::unique_ptr<TmiFile> config = TmiFile::FromText(kSetup);
};

} // namespace

TEST_F(OverlayTest, LanguageFileOverlaysNonEmptyValues) {
    EXPECT_TRUE(ApplyLanguageOverlay(*config, "0411"));
    EXPECT_EQ(Get(*config, "StringTable", "SetupTitle"), "\xE3\x82\xBF\xE3\x82\xA4\xE3\x83\x88\xE3\x83\xAB");
    EXPECT_EQ(Get(*config, "StringTable", "NoItem"), "None EN"); // empty values never erase
    EXPECT_EQ(Get(*config, "StringTable", "NewKey"), "new");
    // The overlay creates sections the config lacked, here [Layout].
    EXPECT_EQ(Get(*config, "Layout", "TabFontSize"), "12");
    std::string onDisk;
    // The language file is only read: afterwards it still holds its own keys.
    ASSERT_TRUE(sim.Get().Files().ReadFile("C:\\Disc\\Lang_JP.ini", onDisk));
    EXPECT_NE(onDisk.find("NewKey=new"), std::string::npos);
}

TEST_F(OverlayTest, LanguageEntriesThatApplyNothing) {
    const char* ids[] = {"0407", "0408", "0409", "0C0C", "", "0412"};
    for (const char* id : ids) {
        // Each id gets a fresh config, and its whole text must equal the untouched one; 0C0C has
        // no entry and the empty id matches none.
        auto c = TmiFile::FromText(kSetup);
        ApplyLanguageOverlay(*c, id);
        EXPECT_EQ(c->GetText(), config->GetText()) << id;
    }
    EXPECT_FALSE(ApplyLanguageOverlay(*config, "0407")); // no "="
    EXPECT_FALSE(ApplyLanguageOverlay(*config, "0408")); // empty file name
    EXPECT_FALSE(ApplyLanguageOverlay(*config, "0409")); // file missing
    EXPECT_TRUE(ApplyLanguageOverlay(*config, "041a"));  // ids compare without regard to case
    EXPECT_EQ(Get(*config, "StringTable", "NoItem"), "lower");
}

// The language file may be named by a server's Setup.ini: like every downloaded name it is kept
// inside the program's folder.
TEST_F(OverlayTest, ALanguageFileOutsideTheProgramFolderIsNotRead) {
    ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Other"));
    ASSERT_TRUE(
        sim.Get().Files().WriteFile("C:\\Other\\lang.ini", "[StringTable]\r\nSetupTitle=Outside\r\n"));
    kortest::LogCapture log;
    // The file name climbs out of C:\Disc through ..\, so the file is refused, logged and not
    // applied.
    EXPECT_FALSE(ApplyLanguageOverlay(*config, "0414"));
    EXPECT_EQ(Get(*config, "StringTable", "SetupTitle"), "Title EN");
    EXPECT_TRUE(log.Contains("Language file refused")) << ::testing::PrintToString(log.Lines());
}

TEST_F(OverlayTest, BinaryAndHugeLanguageFilesEndSanely) {
    // Only the config is checked, not the result: the binary file must leave SetupTitle as it was.
    ApplyLanguageOverlay(*config, "0410");
    EXPECT_EQ(Get(*config, "StringTable", "SetupTitle"), "Title EN");
    std::string huge = "[StringTable]\r\nSetupTitle=Huge\r\n";
    // The file is one byte over kMaxLanguageFileBytes. Its first lines would set SetupTitle, so an
    // unchanged title shows the whole file was rejected, and within five seconds.
    huge.resize(static_cast<size_t>(kMaxLanguageFileBytes) + 1, 'x');
    Write("Huge.ini", huge);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(ApplyLanguageOverlay(*config, "0413"));
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 5.0);
    EXPECT_EQ(Get(*config, "StringTable", "SetupTitle"), "Title EN");
}

TEST_F(OverlayTest, SubstitutionGroups) {
    // BoardE's list has a space before G2 and still applies it, so names are trimmed. boardc
    // matches BoardC, so models compare without regard to case. NoItem stays because the group's
    // empty value never erases.
    struct {
        const char* model;
        bool applied;
        const char* title;
        const char* tabFontSize;
    } cases[] = {
        {"BoardA", true, "Custom Title", "<absent>"},
        {"BoardB", true, "Custom Title", "14"}, // the trailing empty group name is skipped
        {"BoardC", true, "Custom Title", "<absent>"},
        {"boardc", true, "Custom Title", "<absent>"},
        {"BoardE", true, "Title EN", "14"}, // a missing section changes nothing
        {"NoBoard", false, "Title EN", "<absent>"},
        {"", false, "Title EN", "<absent>"},
    };
    for (const auto& c : cases) {
        // A fresh config per case keeps groups from one model out of the next case.
        auto cfg = TmiFile::FromText(kSetup);
        EXPECT_EQ(ApplySubstitution(*cfg, c.model), c.applied) << c.model;
        EXPECT_EQ(Get(*cfg, "StringTable", "SetupTitle"), c.title) << c.model;
        EXPECT_EQ(Get(*cfg, "StringTable", "NoItem"), "None EN") << c.model;
        EXPECT_EQ(Get(*cfg, "Layout", "TabFontSize"), c.tabFontSize) << c.model;
    }
}

TEST_F(OverlayTest, SubstitutionSectionWithoutUnderscoreTargetsTheEmptyName) {
    ApplySubstitution(*config, "BoardD");
    // Plain has no underscore, so its keys go to the section with the empty name, and Plain itself
    // is kept.
    EXPECT_EQ(Get(*config, "", "Key"), "V");
    EXPECT_EQ(Get(*config, "Plain", "Key"), "V");
}

TEST_F(OverlayTest, EmptyAndMissingSections) {
    auto empty = TmiFile::FromText("");
    // A config with no [OSLanguage] or [Substitution] gets nothing, and neither call adds a
    // section.
    EXPECT_FALSE(ApplyLanguageOverlay(*empty, "0411"));
    EXPECT_FALSE(ApplySubstitution(*empty, "BoardA"));
    EXPECT_EQ(empty->ReadSections().size(), 0u);
}
