// The Setup.ini editor's model on files no disc maker means to write: very large, binary, one
// endless line, an absurd item count. Each loads in bounded time without a crash and saves back
// without disturbing what it does not show.
#include <gtest/gtest.h>

#include <chrono>
#include <random>

#include "Config/Editor/ConfigDocument.h"
#include "Config/Editor/EditorTables.h"
#include "TestSupport.h"

namespace {

using kor::ConfigDocument;
using Clock = std::chrono::steady_clock;

// The file's bytes as stored, for exact comparison with what was put there.
std::string Disk(const std::string& path) {
    std::string out;
    kor::Files().ReadFile(path, out);
    return out;
}

double Seconds(Clock::time_point since) {
    return std::chrono::duration<double>(Clock::now() - since).count();
}

TEST(EditorBadInput, FiftyMegabytesLoadEditAndSave) {
    std::string text = "[Config]\r\nItemQuantity=30000\r\n";
    const std::string filler(400, 'v');
    // Each item is about 3,320 bytes (eight 409-byte Extra lines plus its header), so the loop
    // stops near 15,800 items, well short of the 30000 that ItemQuantity claims.
    for (int n = 1; text.size() < 50u * 1024 * 1024; ++n) {
        text += "; item " + std::to_string(n) + "\r\n[Item_" + std::to_string(n) + "]\r\nTitle=Item " +
                std::to_string(n) + "\r\n";
        for (int k = 0; k < 8; ++k)
            text += "Extra" + std::to_string(k) + "=" + filler + "\r\n";
    }
    kortest::ScopedSimMachine sim;
    const std::string path = sim.Put("C:\\Big\\Setup.ini", text);
    ConfigDocument doc;
    auto start = Clock::now();
    doc.Load(path);
    const double load = Seconds(start);
    ASSERT_GT(doc.Items().size(), 10000u);
    // Rows count from 0 and column 1 is the title, so row 9999 is Item_10000.
    EXPECT_EQ(doc.Items()[9999][1], "Item 10000");
    doc.Items()[9999][1] = "Changed";
    start = Clock::now();
    ASSERT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved);
    const double save = Seconds(start);
    std::string expected = text;
    const std::string line = "\r\nTitle=Item 10000\r\n";
    // The line breaks on both sides make the search match the whole line Title=Item 10000 and
    // nothing longer. Only that line may differ after the save.
    expected.replace(expected.find(line), line.size(), "\r\nTitle=Changed\r\n");
    // EXPECT_TRUE on == keeps a failure from printing both 50 MB strings.
    EXPECT_TRUE(Disk(path) == expected);
    RecordProperty("load_seconds", std::to_string(load));
    RecordProperty("save_seconds", std::to_string(save));
    std::printf("50 MB: load %.2f s, save %.2f s, %zu item rows\n", load, save, doc.Items().size());
    EXPECT_LT(load + save, 60.0);
}

TEST(EditorBadInput, OddFilesLoadAndComeBackUnchanged) {
    // The fixed seed gives the same binary bytes on every run.
    std::mt19937 random(17);
    std::string binary(1 << 20, '\0');
    for (char& c : binary)
        c = static_cast<char>(random() & 0xFF);
    binary[0] = '#'; // no byte-order mark by chance
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"binary", binary},
        {"one 10 MB line", std::string(10u * 1024 * 1024, 'A')},
        {"one 10 MB line in a section", "[Item_1]\r\nTitle=" + std::string(10u * 1024 * 1024, 'T')},
        {"absurd item count", "[Config]\r\nItemQuantity=2000000000\r\n[Item_1999999999]\r\nTitle=far\r\n"},
        {"negative item count", "[Config]\r\nItemQuantity=-5\r\n[Item_1]\r\nTitle=x\r\n"},
    };
    for (const auto& c : cases) {
        kortest::ScopedSimMachine sim;
        const std::string path = sim.Put("C:\\Odd\\Setup.ini", c.bytes);
        ConfigDocument doc;
        const auto start = Clock::now();
        doc.Load(path);
        // However many items the file claims, the model holds at most kMaxItemRows rows.
        EXPECT_LE(doc.Items().size(), static_cast<size_t>(ConfigDocument::kMaxItemRows)) << c.name;
        ASSERT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved) << c.name;
        // A save with no edit must write back the very same bytes.
        EXPECT_TRUE(Disk(path) == c.bytes) << c.name;
        // An edit adds its own lines and leaves the odd ones as they were.
        doc.Settings()[0] = "LABEL";
        ASSERT_EQ(doc.Save().result, ConfigDocument::SaveResult::Saved) << c.name;
        const std::string saved = Disk(path);
        // After an edit, the original bytes must still open the file unchanged, and the new
        // setting is looked for only after them.
        EXPECT_TRUE(saved.compare(0, c.bytes.size(), c.bytes) == 0) << c.name;
        EXPECT_NE(saved.find("CDLBL=LABEL", c.bytes.size()), std::string::npos) << c.name;
        // The time limit covers the load and both saves of each case.
        EXPECT_LT(Seconds(start), 20.0) << c.name;
    }
}

} // namespace
