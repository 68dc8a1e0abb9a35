/*
 * Checks the description model, which reads item versions and texts from INI text built by the
 * fixture's Config and turns them into what the window shows. Version pairs are looked up per tab
 * table and then fed to DescribeItem, which chooses the panel text and the HTML flag by item type.
 * The remaining tests cover when the default text must come back, the contact labels and their
 * fallbacks, the live-update hint, the debug status line and the item colours for each mouse
 * state.
 */
#include <gtest/gtest.h>

#include "Setup/Model/DescriptionModel.h"
#include "Setup/Model/ItemLook.h"
#include "WindowFixture.h"

using namespace kor;
using kortest::ItemSection;

namespace {

class DescriptionModelTest : public kortest::WindowModelTest {};

// Sets only the item number and the two version strings of the record; every other field keeps its
// default.
_SetupItem Record(int item, const char* installed, const char* offered) {
    _SetupItem record;
    record.m_nItem = item;
    record.m_szInstalledVersion = installed;
    record.m_szServerVersion = offered;
    return record;
}

} // namespace

TEST_F(DescriptionModelTest, VersionsComeFromTheCurrentTabsTable) {
    // Tab 0 holds two records for item 5, and the first of them wins, so "x"/"y" is never
    // returned. Tab index 2 is past the two tables and -1 is before them; both give an empty pair,
    // as does item 6, which has no record.
    const TTabsItemsData data = {{Record(5, "1.0", "2.0"), Record(5, "x", "y")}, {Record(5, "3.0", "4.0")}};
    EXPECT_EQ(FindItemVersions(data, 0, 5), (ItemVersions{"1.0", "2.0"}));
    EXPECT_EQ(FindItemVersions(data, 1, 5), (ItemVersions{"3.0", "4.0"}));
    EXPECT_EQ(FindItemVersions(data, 0, 6), ItemVersions{});
    EXPECT_EQ(FindItemVersions(data, 2, 5), ItemVersions{});
    EXPECT_EQ(FindItemVersions(data, -1, 5), ItemVersions{});
}

TEST_F(DescriptionModelTest, DescriptionTextByItemType) {
    // Each version is written right after its label and followed by "\r\n", so CurVerDesc
    // "Current\t:" with version "1.0" gives "Current\t:1.0\r\n".
    const std::string layout = "[Layout]\r\nCurVerDesc=Current\t:\r\nInstlVerDesc=Offered\t:\r\n";
    // Driver and Application items get the version header. A System item whose description is
    // "MBInformation" is replaced by the mainboard text passed to DescribeItem. Other System
    // items, Document and InstallAll show the description alone. Item 7 has no description, so
    // only the header remains.
    const std::string items =
        ItemSection(1, "LAN", "Driver", {"Description=LAN driver"}) +
        ItemSection(2, "Tool", "Application", {"Description=<b>Tool</b>", "HTMLabel=1"}) +
        ItemSection(3, "Info", "System", {"Description=MBInformation"}) +
        ItemSection(4, "Other", "System", {"Description=About"}) +
        ItemSection(5, "Doc", "Document", {"Description=Manual"}) +
        ItemSection(6, "All", "InstallAll", {"Description=Everything"}) + ItemSection(7, "Bare", "Driver");
    const ItemVersions versions{"1.0", "2.0"};
    // With CurVerDesc missing, the current-version line is dropped entirely. With no [Layout] at
    // all, only the description is left.
    const struct {
        std::string config;
        int item;
        DescriptionView expected;
    } cases[] = {
        {layout + items, 1, {"Current\t:1.0\r\nOffered\t:2.0\r\nLAN driver", false}},
        {layout + items, 2, {"Current\t:1.0\r\nOffered\t:2.0\r\n<b>Tool</b>", true}},
        {layout + items, 3, {"[Mainboard]\nProduct: K7", false}},
        {layout + items, 4, {"About", false}},
        {layout + items, 5, {"Manual", false}},
        {layout + items, 6, {"Everything", false}},
        {layout + items, 7, {"Current\t:1.0\r\nOffered\t:2.0\r\n", false}},
        {"[Layout]\r\nInstlVerDesc=Offered\t:\r\n" + items, 1, {"Offered\t:2.0\r\nLAN driver", false}},
        {items, 1, {"LAN driver", false}},
    };
    for (const auto& c : cases) {
        const DescriptionView view =
            DescribeItem(*Config(c.config), c.item, versions, "[Mainboard]\nProduct: K7");
        // The item number is streamed so that a failing case can be told apart.
        EXPECT_EQ(view.text, c.expected.text) << c.item;
        EXPECT_EQ(view.html, c.expected.html) << c.item;
    }
}

// DefaultDescriptionNeeded is false only when the plain default text is shown without the rich
// panel.
TEST_F(DescriptionModelTest, TheBackgroundBringsTheDefaultTextBack) {
    const std::string def = "Please select items on the right side.";
    struct {
        const char* name;
        DescriptionView shown;
        bool needed;
    } cases[] = {
        {"the default already", {def, false}, false},
        {"an item's plain text", {"Realtek audio driver", false}, true},
        // The rich panel hides the plain one, which may still hold the default.
        {"a rich text over the default", {def, true}, true},
        {"a rich text", {"<b>Audio</b>", true}, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DefaultDescriptionNeeded(c.shown, def), c.needed) << c.name;
}

TEST_F(DescriptionModelTest, ContactTexts) {
    // These defaults stand in for [Contact] keys that are missing or empty.
    const ContactDefaults defaults{"Korvel Ltd.", "help@example.test", "https://example.test"};
    // The address joins CompanyAddress1 to 3 with "\r\n". The missing CompanyAddress2 leaves an
    // empty middle line, so the result is "Street 1\r\n\r\nCity".
    auto full = Config("[Contact]\r\nCompanyAddress1=Street 1\r\nCompanyAddress3=City\r\n"
                       "EmailAddress=a@b.test\r\nWebAddress=https://b.test\r\n");
    ContactTexts texts = LoadContactTexts(*full, defaults);
    EXPECT_EQ(texts.address, "Street 1\r\n\r\nCity");
    EXPECT_EQ(texts.email, "E-mail: a@b.test");
    EXPECT_EQ(texts.web, "Web: https://b.test");
    // The e-mail link gets a "mailto:" prefix, while the web link is opened as written because it
    // already has a scheme.
    EXPECT_EQ(texts.emailOpen, "mailto:a@b.test");
    EXPECT_EQ(texts.webOpen, "https://b.test");

    // All three address lines are missing or empty, so the address falls back to the default one.
    // Email and web fall back the same way, with the same "E-mail: " prefix.
    texts = LoadContactTexts(*Config("[Contact]\r\nCompanyAddress2=\r\n"), defaults);
    EXPECT_EQ(texts.address, "Korvel Ltd.");
    EXPECT_EQ(texts.email, "E-mail: help@example.test");
    EXPECT_EQ(texts.webOpen, "https://example.test");

    texts = LoadContactTexts(*Config("[Contact]\r\nWebAddress=www.korvel.test\r\n"), defaults);
    EXPECT_EQ(texts.web, "Web: www.korvel.test");
    EXPECT_EQ(texts.webOpen, "http://www.korvel.test");

    // ReadContactDefaults reads the shorter key names Address, Email and Web, not the
    // Company/EmailAddress/WebAddress keys.
    auto settings = Config("[Contact]\r\nAddress=Somewhere\r\nEmail=s@x.test\r\nWeb=https://x.test\r\n");
    const ContactDefaults read = ReadContactDefaults(*settings);
    EXPECT_EQ(read.address, "Somewhere");
    EXPECT_EQ(read.email, "s@x.test");
    EXPECT_EQ(read.web, "https://x.test");
}

TEST_F(DescriptionModelTest, LiveUpdateHintOnlyForSupportLiveTwo) {
    std::string text;
    // An empty configuration, with no SupportLive key at all, still returns true with the built-in
    // hint text.
    EXPECT_TRUE(LiveUpdateDescription(*Config(""), text));
    EXPECT_EQ(text, "Run Dockyard to do live update.");
    EXPECT_TRUE(LiveUpdateDescription(*Config("[LiveUpdItem]\r\nDescription=Go\r\n"), text));
    EXPECT_EQ(text, "Go");
    text = "unchanged";
    // With SupportLive=1 the call returns false and leaves the output string as it was.
    EXPECT_FALSE(LiveUpdateDescription(*Config("[KORInfo]\r\nSupportLive=1\r\n"), text));
    EXPECT_EQ(text, "unchanged");
}

TEST_F(DescriptionModelTest, DebugStatusLine) {
    const struct {
        ExeVersion version;
        const char* text;
    } versions[] = {
        {{1, 2, 0, 0}, "1.2"}, {{1, 2, 3, 0}, "1.2.3"}, {{1, 2, 0, 4}, "1.2.0.4"}, {{1, 2, 3, 4}, "1.2.3.4"}};
    for (const auto& v : versions)
        EXPECT_EQ(VersionText(v.version), v.text);

    const struct {
        std::string config;
        bool mce;
        int sp;
        const char* expected;
    } cases[] = {
        {"[KORInfo]\r\nCDLBL=DISC1\r\n", false, 0, "CD: DISC1, Ver: 1.2, OS: Windows 7"},
        // The OS text already ends in " MCE" (DisplayMCE defaults to on); SP is added once here.
        {"", true, 1, "CD: , Ver: 1.2, OS: Windows 7 SP1"},
        {"[Config]\r\nDisplayMCE=0\r\n", true, 0, "CD: , Ver: 1.2, OS: Windows 7 MCE"},
        {"[Config]\r\nDisplaySP=1\r\n", false, 1, "CD: , Ver: 1.2, OS: Windows 7"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DebugStatusText(*Config(c.config), {1, 2, 0, 0}, "Windows 7", c.mce, c.sp), c.expected);

    // The InstallCmd value is shown as written, "%%" included, after ", Item_7: ".
    auto config = Config(ItemSection(7, "LAN", "Driver", {"InstallCmd=LAN\\Setup.exe%%-s"}));
    EXPECT_EQ(DebugStatusItemText(*config, "CD: X", 7), "CD: X, Item_7: LAN\\Setup.exe%%-s");
}

// With no colour keys, Normal is black, MouseMove is 0x008080 and MouseDown is 0x0000FF.
TEST_F(DescriptionModelTest, ItemColoursByState) {
    auto defaults = Config(ItemSection(1, "A", "Driver"));
    EXPECT_EQ(ItemColor(*defaults, 1, ItemState::Normal), 0x000000u);
    EXPECT_EQ(ItemColor(*defaults, 1, ItemState::MouseMove), 0x008080u);
    EXPECT_EQ(ItemColor(*defaults, 1, ItemState::MouseDown), 0x0000FFu);

    // Values are "R,G,B" with red in the low byte, so 10,0,0 gives 10 and 0,1,0 gives 0x100. Item
    // 2 sets no MouseMove colour, so that state takes the layout's 20.
    auto config =
        Config("[Layout]\r\nColorNormal=10,0,0\r\nColorMouseMove=20,0,0\r\nColorMouseDown=30,0,0\r\n" +
               ItemSection(1, "A", "Driver") +
               ItemSection(2, "B", "Driver", {"ColorNormal=0,1,0", "ColorMouseDown=0,3,0"}));
    EXPECT_EQ(GetItemNormalColor(*config, 1), 10u);
    EXPECT_EQ(GetItemNormalColor(*config, 2), 0x100u);
    EXPECT_EQ(ItemColor(*config, 2, ItemState::MouseMove), 20u);
    EXPECT_EQ(ItemColor(*config, 2, ItemState::MouseDown), 0x300u);

    // Hovering slot 2 (item 2) leaves the others in their normal colour; empty slots stay 0.
    const std::array<int, 10> items{1, 2, 1};
    const std::array<ColorRef, 10> hot = SlotColors(*config, items, 2, false);
    EXPECT_EQ(hot[0], 10u);
    EXPECT_EQ(hot[1], 20u);
    EXPECT_EQ(hot[2], 10u);
    EXPECT_EQ(hot[3], 0u);
    EXPECT_EQ(SlotColors(*config, items, 2, true)[1], 0x300u);
    EXPECT_EQ(SlotColors(*config, items, 0, false)[1], 0x100u);
}
