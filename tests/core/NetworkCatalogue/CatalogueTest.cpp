// The support-model and live-update catalogues of the sample mirror.
#include <gtest/gtest.h>

#include "Network/Korliveupdatexml.h"
#include "Network/Kornetbrowserxml.h"
#include "TestSupport.h"

namespace {

// The sample mirror is the machine's read-only drive M:.
const std::string kMirror = "M:";

// Mounts samples/mirror as drive M:; true is the read-only flag.
kor::SimOptions MirrorDrive() {
    kor::SimOptions options;
    options.mounts = {{'M', std::string(KOR_SOURCE_DIR) + "/samples/mirror", true}};
    return options;
}

// Where a model is listed twice, the first entry that has text wins. The model name must match in
// case, and lowercase "config" finds nothing for KV-B560.
TEST(BrowserXml, FirstModelEntryWithTextWins) {
    kortest::ScopedSimMachine sim(MirrorDrive());
    std::shared_ptr<const kor::TKorNetBrowserXML> xml =
        kor::GetBrowserXML(kMirror + "/downloadsite/setup/Browser.xml");
    EXPECT_EQ(xml->GetConfigEntry("KV-Z690"), "/KV-Z690/Setup.ini"); // listed twice, first without Config
    EXPECT_EQ(xml->GetModelEntry("KV-Z690", "CD_Res"), "/KV-Z690/CDRes.zip");
    EXPECT_EQ(xml->GetConfigEntry("KV-B560"), "/KV-B560/Setup.ini");
    EXPECT_EQ(xml->GetConfigEntry("kv-b560"), "");
    EXPECT_EQ(xml->GetModelEntry("KV-B560", "config"), "");
    // Drops only the process's reference. xml still holds the object, so lookups through it keep
    // working.
    kor::FreeBrowserXML();
    // A reader's reference outlives the process's: another thread's free does not end it.
    EXPECT_EQ(xml->GetConfigEntry("KV-B560"), "/KV-B560/Setup.ini");

    // A truncated document loads, and its lookups return empty strings.
    sim.Get().Files().WriteFile("C:\\broken.xml", "<Root><SupportModel><Item Model=\"KV-B560\">");
    EXPECT_EQ(kor::GetBrowserXML("C:\\broken.xml")->GetConfigEntry("KV-B560"), "");
    kor::FreeBrowserXML();
}

// Items are kept only for an exact OS name and the given language id. The chipset File has no
// version, so the item's version is used.
TEST(LiveUpdXml, ItemsForTheRunningOsAndLanguage) {
    kortest::ScopedSimMachine sim(MirrorDrive());
    kor::TKorLiveUpdXml xml;
    ASSERT_TRUE(xml.LoadCatalogue(kMirror + "/liveupdate/KV-Z690.xml", "Windows 7 64bit", 1033));
    EXPECT_EQ(xml.DownloadBase(), "http://download.example.invalid/liveupdate");
    ASSERT_EQ(xml.m_Drivers.size(), 1u); // the audio driver has no Windows 7 file
    kor::TSrvItem chip = xml.FindDriver("chipset DRIVER");
    EXPECT_EQ(chip.sURL, "/files/chipset_w7x64.zip");
    EXPECT_EQ(chip.sVersion, "10.1.19"); // the File has none: the item's
    EXPECT_EQ(chip.sSize, "3.4MB");
    EXPECT_EQ(chip.sSha256, std::string(64, '0'));
    EXPECT_EQ(chip.nCriticalUpdate, 1);
    EXPECT_EQ(chip.sFileExecute, "Setup.exe");
    EXPECT_EQ(chip.sFileParameter, "-s");
    EXPECT_EQ(chip.sDriverId, "CHIP01");
    EXPECT_EQ(xml.FindDriver("Audio Driver").sTitle, "");
    EXPECT_EQ(xml.FindUtility("fan tuner").sURL, "/files/fantuner.zip");

    ASSERT_EQ(xml.m_Manuals.size(), 2u); // German and Japanese left out on an English system
    EXPECT_EQ(xml.FindManual("user manual").sURL, "/files/manual_en.pdf");
    EXPECT_EQ(xml.FindManual("Quick Guide").sVersion, "Multi-Language");

    // Under "Windows 7" and 1031 the German manual and another chipset file are chosen. "Fan
    // Tuner" is missing because its OS name is not exactly "Windows 7".
    kor::TKorLiveUpdXml german;
    ASSERT_TRUE(german.LoadCatalogue(kMirror + "/liveupdate/KV-Z690.xml", "Windows 7", 1031));
    EXPECT_EQ(german.FindDriver("Chipset Driver").sVersion, "10.1.17");
    EXPECT_EQ(german.FindManual("User Manual").sURL, "/files/manual_de.pdf");
    EXPECT_EQ(german.FindUtility("Fan Tuner").sTitle, ""); // OS names compare exactly

    kor::TKorLiveUpdXml missing;
    // A missing file returns false, and its lookups return empty items.
    EXPECT_FALSE(missing.LoadCatalogue("C:\\none.xml", "Windows 7", 1033));
    EXPECT_EQ(missing.FindDriver("Chipset Driver").sTitle, "");
}

// When a name is produced, a true last field adds " 64bit". Server 2016 gets no name at all.
TEST(LiveUpdXml, OsAndLanguageNames) {
    const std::pair<kor::LiveUpdOsFacts, const char*> os[] = {
        {{"WNT_10.0A", "Windows 10 Pro", 2, true}, "Windows 10 64bit"},
        {{"WNT_6.1A", "Windows 7 Ultimate", 2, false}, "Windows 7"},
        {{"WNT_6.3A", "Windows Server 2012 R2", 2, true}, "Windows 2012 R2 64bit"},
        {{"WNT_6.0A", "Windows Server 2008", 2, false}, "Windows 2008"},
        {{"WNT_5.1A", "Windows XP", 1, false}, "Windows XP"},
        {{"WNT_5.2A", "Windows XP x64", 3, true}, "Windows XP 64bit"},
        {{"WNT_10.0A", "Windows Server 2016", 2, true}, ""},
    };
    for (const auto& [facts, name] : os)
        EXPECT_EQ(kor::LiveUpdOsName(facts), name) << facts.versionString;
    // Each numeric language id maps to the name the catalogue uses. 1049 maps to "Multi-Language"
    // rather than a language of its own.
    const std::pair<uint32_t, const char*> languages[] = {
        {1028, "T.Chinese"}, {2055, "German"},        {18441, "English"}, {6156, "French"},
        {2064, "Italian"},   {1041, "Japanese"},      {1042, "Korean"},   {2052, "S.Chinese"},
        {20490, "Spanish"},  {1049, "Multi-Language"}};
    for (const auto& [id, name] : languages)
        EXPECT_EQ(kor::LanguageName(id), name) << id;
}

} // namespace
