// The editor's model: loading both tables, saving them, Save as, and files changed meanwhile.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Config/Editor/ConfigDocument.h"
#include "Config/Editor/EditorTables.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

using kor::ConfigDocument;

// Returns a file's text from the simulated file system. ReadFile's result is not checked, so
// callers judge by the text they get back.
std::string Disk(const std::string& path) {
    std::string out;
    kor::Files().ReadFile(path, out);
    return out;
}

// Gives the index of an item column by name. An unknown name records a failure but returns 0, so
// the test goes on against column 0 instead of indexing out of range.
int Column(const std::string& name) {
    const auto& columns = kor::ItemColumns();
    for (size_t k = 0; k < columns.size(); ++k)
        if (columns[k].name == name) return static_cast<int>(k);
    ADD_FAILURE() << name;
    return 0;
}

// Gives the index of a setting row by key, with the same fallback to 0 on an unknown key.
int Row(const std::string& key) {
    const auto& rows = kor::ConfigRows();
    for (size_t i = 0; i < rows.size(); ++i)
        if (rows[i].key == key) return static_cast<int>(i);
    ADD_FAILURE() << key;
    return 0;
}

// A small file with a leading comment and ItemQuantity=10. Items 1, 3 and 7 leave gaps in the
// numbering. It also has a DetectVer value, an empty Description and a section the editor does not
// know. The save cases expect all of these to survive.
const char* const kSmall = "; disc\r\n[Config]\r\nItemQuantity=10\r\n\r\n"
                           "[Item_1]\r\nTitle=One\r\nDetectVer=keep\r\nDescription=\r\n\r\n"
                           "[Item_3]\r\nTitle=Three\r\n\r\n"
                           "[Item_7]\r\nTitle=Seven\r\nType=Driver\r\n\r\n"
                           "[Unknown]\r\nx=1\r\n";

// Load fills one row per item in the order the items are found, not by number: row 0 is Item_1,
// row 1 is Item_3, row 2 is Item_7, and column 0 holds the number. Rows are padded with empty ones
// up to ItemQuantity, and the settings table has one cell per configuration row.
TEST(ConfigDocument, LoadPacksItemsAndFillsSettings) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
    ConfigDocument doc;
    doc.Load(path);
    EXPECT_EQ(doc.LoadedItemQuantity(), 10);
    ASSERT_EQ(doc.Items().size(), 10u);
    const char* numbers[] = {"1", "3", "7", "", "", "", "", "", "", ""};
    for (size_t r = 0; r < 10; ++r)
        EXPECT_EQ(doc.Items()[r][0], numbers[r]) << r;
    EXPECT_EQ(doc.Items()[2][Column("Type")], "Driver");
    EXPECT_EQ(doc.Items()[1][Column("Title")], "Three");
    EXPECT_EQ(doc.Settings().size(), 95u);
    EXPECT_EQ(doc.Settings()[Row("ItemQuantity")], "10");

    // Items above the count are not shown; a missing file gives empty tables.
    doc.Load(sim.Put("C:\\Disc\\Few.ini", "[Config]\r\nItemQuantity=2\r\n[Item_3]\r\nTitle=x\r\n"));
    // A count of 2 gives two rows; Item_3 lies above that count, so row 0 holds no number.
    EXPECT_EQ(doc.Items().size(), 2u);
    EXPECT_EQ(doc.Items()[0][0], "");
    // A missing file loads as if ItemQuantity were 100, with the settings empty.
    doc.Load("C:\\Disc\\Missing.ini");
    EXPECT_EQ(doc.LoadedItemQuantity(), 100);
    EXPECT_EQ(doc.Items().size(), 100u);
    EXPECT_EQ(doc.Settings()[Row("CDLBL")], "");
}

// Each case starts from kSmall, edits the tables, saves and compares the whole file. The writer
// keeps untouched sections in their order and removes sections whose number was cleared or is not
// a number. New or renumbered sections, and a new StringTable section, are appended at the end
// after a blank line. Line breaks in a setting become blanks: "Disc\r\nK7" is written as "Disc
// K7".
TEST(ConfigDocument, SaveWritesTheTablesAndKeepsTheRest) {
    struct Case {
        const char* name;
        std::function<void(ConfigDocument&)> edit;
        std::string expected; // the whole file afterwards
    };
    const std::string head = "; disc\r\n[Config]\r\nItemQuantity=10\r\n\r\n";
    const std::string one = "[Item_1]\r\nTitle=One\r\nDetectVer=keep\r\nDescription=\r\n\r\n";
    const std::string three = "[Item_3]\r\nTitle=Three\r\n\r\n";
    const std::string seven = "[Item_7]\r\nTitle=Seven\r\nType=Driver\r\n\r\n";
    const std::string unknown = "[Unknown]\r\nx=1\r\n";
    const Case cases[] = {
        {"no edit", [](ConfigDocument&) {}, kSmall},
        {"new item 12 raises the count",
         [](ConfigDocument& d) {
             // Row 5 is empty after loading, so this adds item 12; because 12 is above the count
             // of 10, ItemQuantity is written as 12.
             d.Items()[5][0] = "12";
             d.Items()[5][Column("Title")] = "Twelve";
         },
         "; disc\r\n[Config]\r\nItemQuantity=12\r\n\r\n" + one + three + seven + unknown +
             "\r\n[Item_12]\r\nTitle=Twelve\r\n"},
        {"cleared number erases the item", [](ConfigDocument& d) { d.Items()[1][0] = ""; },
         head + one + seven + unknown},
        {"a number that is no number is ignored", [](ConfigDocument& d) { d.Items()[1][0] = "three"; },
         head + one + seven + unknown},
        {"cleared cell removes its key; a present empty key stays",
         [](ConfigDocument& d) { d.Items()[2][Column("Type")] = ""; },
         head + one + three + "[Item_7]\r\nTitle=Seven\r\n\r\n" + unknown},
        {"renumbered item moves", [](ConfigDocument& d) { d.Items()[1][0] = "4"; },
         head + one + seven + unknown + "\r\n[Item_4]\r\nTitle=Three\r\n"},
        {"settings written, line breaks flattened",
         [](ConfigDocument& d) { d.Settings()[Row("SetupTitle")] = "Disc\r\nK7"; },
         head + one + three + seven + unknown + "\r\n[StringTable]\r\nSetupTitle=Disc  K7\r\n"},
        {"a lower count is raised to the highest item",
         [](ConfigDocument& d) { d.Settings()[Row("ItemQuantity")] = "2"; }, kSmall},
        {"a count that is no number is raised too",
         [](ConfigDocument& d) { d.Settings()[Row("ItemQuantity")] = "many"; }, kSmall},
        {"an emptied count stands for 100 items: enough here",
         [](ConfigDocument& d) { d.Settings()[Row("ItemQuantity")] = ""; },
         "; disc\r\n[Config]\r\n\r\n" + one + three + seven + unknown},
        {"an emptied count below the highest item is written",
         [](ConfigDocument& d) {
             d.Settings()[Row("ItemQuantity")] = "";
             // Row 3 is empty; numbering it 101 puts an item above the 100 an empty count stands
             // for, so the count is written again, as 101.
             d.Items()[3][0] = "101";
         },
         // A number alone writes no section: an item needs at least one key.
         "; disc\r\n[Config]\r\nItemQuantity=101\r\n\r\n" + one + three + seven + unknown},
    };
    // A fresh simulated machine per case keeps each case's file independent of the others.
    for (const auto& c : cases) {
        kortest::ScopedSimMachine sim;
        const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
        ConfigDocument doc;
        doc.Load(path);
        c.edit(doc);
        EXPECT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved) << c.name;
        EXPECT_EQ(Disk(path), c.expected) << c.name;
    }
}

// Rows 3 and 4 take the numbers of rows 2 and 0. Save then refuses with DuplicateItem, writes
// nothing and leaves the edited tables as they are.
TEST(ConfigDocument, DuplicateNumbersWriteNothing) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
    ConfigDocument doc;
    doc.Load(path);
    doc.Items()[3][0] = "7";
    doc.Items()[4][0] = "1";
    doc.Items()[0][Column("Title")] = "changed";
    auto outcome = doc.Save();
    EXPECT_EQ(outcome.result, ConfigDocument::SaveResult::DuplicateItem);
    EXPECT_EQ(outcome.duplicate, 1); // the first row that has a twin below it
    EXPECT_EQ(Disk(path), kSmall);
    EXPECT_EQ(doc.Items()[0][Column("Title")], "changed");
}

TEST(ConfigDocument, RefusedSaveKeepsTablesAndFile) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
    ConfigDocument doc;
    doc.Load(path);
    // Attribute 0x1 is the read-only file attribute; with it set, replacing the file fails.
    ASSERT_TRUE(kor::Files().SetFileStamp(path, kor::FileStamp{.attributes = 0x1}));
    doc.Items()[0][Column("Title")] = "Uno";
    kortest::LogCapture log;
    // The refused write must leave the file as loaded, keep the edit in the table and log why.
    EXPECT_EQ(doc.Save().result, ConfigDocument::SaveResult::WriteFailed);
    EXPECT_EQ(Disk(path), kSmall);
    EXPECT_EQ(doc.Items()[0][Column("Title")], "Uno");
    EXPECT_TRUE(log.Contains("cannot be replaced"));
}

// ChangedOnDisk notices new content of the same size, so it compares more than the size. After a
// Save the written text becomes the reference, and a deleted file counts as changed.
TEST(ConfigDocument, ChangesOnDiskAreNoticed) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
    ConfigDocument doc;
    doc.Load(path);
    EXPECT_FALSE(doc.ChangedOnDisk());
    // Same size, other content.
    std::string other = kSmall;
    // Index 2 is the 'd' of "disc"; upper-casing it keeps the length the same.
    other[2] = 'D';
    ASSERT_TRUE(kor::Files().WriteFile(path, other));
    EXPECT_TRUE(doc.ChangedOnDisk());
    EXPECT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved);
    EXPECT_FALSE(doc.ChangedOnDisk()); // what we wrote is the new reference
    ASSERT_TRUE(kor::Files().DeleteFile(path));
    EXPECT_TRUE(doc.ChangedOnDisk());
}

// SaveAs applies the ".ini" suffix rule, switches Path to the new file and leaves the loaded file
// alone. The new file keeps the loaded text around the edit, such as DetectVer=keep. Saving onto
// an existing target first keeps its old text as name.BAK. Once that backup exists, a later save
// onto the same file, even when named in another case, overwrites the file without touching the
// backup.
TEST(ConfigDocument, SaveAsNamesAndBackups) {
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", kSmall);
    ConfigDocument doc;
    doc.Load(path);
    doc.Items()[0][Column("Title")] = "Uno";
    ASSERT_TRUE(kor::Files().CreateFolders("C:\\Out"));
    // A new name gets ".ini"; the loaded file stays as it was.
    EXPECT_EQ(doc.SaveAs("C:\\Out\\test").result, ConfigDocument::SaveResult::Saved);
    EXPECT_EQ(doc.Path(), "C:\\Out\\test.ini");
    EXPECT_EQ(Disk(path), kSmall);
    const std::string first = Disk("C:\\Out\\test.ini");
    EXPECT_NE(first.find("Title=Uno\r\nDetectVer=keep"), std::string::npos);
    // An existing target becomes its backup first.
    doc.Items()[0][Column("Title")] = "Eins";
    EXPECT_EQ(doc.SaveAs("C:\\Out\\test.ini").result, ConfigDocument::SaveResult::Saved);
    EXPECT_EQ(Disk("C:\\Out\\test.ini.BAK"), first);
    // With a backup there already, the target is overwritten without one.
    doc.Items()[0][Column("Title")] = "Un";
    EXPECT_EQ(doc.SaveAs("C:\\Out\\TEST.INI").result, ConfigDocument::SaveResult::Saved);
    EXPECT_EQ(Disk("C:\\Out\\test.ini.BAK"), first);
    EXPECT_NE(Disk("C:\\Out\\test.ini").find("Title=Un\r\n"), std::string::npos);
}

// The sample disc's configuration comes back byte for byte when saved without edits, and an edit
// of one title changes only that line.
TEST(ConfigDocument, SampleDiscRoundTrip) {
    // Binary mode keeps the CR LF pairs unchanged for the byte comparison.
    std::ifstream in(std::string(KOR_SOURCE_DIR) + "/samples/disc/Setup.ini", std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    const std::string original = content.str();
    ASSERT_FALSE(original.empty());
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Disc\\Setup.ini", original);
    ConfigDocument doc;
    doc.Load(path);
    ASSERT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved);
    EXPECT_EQ(Disk(path), original);

    // Loaded again so that row 0 and the reference both come from the file just saved.
    doc.Load(path);
    const std::string title = doc.Items()[0][Column("Title")];
    ASSERT_FALSE(title.empty());
    doc.Items()[0][Column("Title")] = "Edited title";
    ASSERT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved);
    std::string expected = original;
    // Finds the first "\nTitle=" line with row 0's title; at + 7 skips the newline and the six
    // characters of "Title=", so only the value is replaced.
    const size_t at = expected.find("\nTitle=" + title);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at + 7, title.size(), "Edited title");
    EXPECT_EQ(Disk(path), expected);
}

} // namespace
