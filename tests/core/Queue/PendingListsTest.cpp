// The stored lists: their encoding, what a damaged value reads as, head removal and the flush.
#include "QueueRig.h"

namespace {

using kor::PendingLists;
using kor::StoredList;

using queuetest::Bytes;

// Writes a raw value straight to the registry under the pending key, with any type and bytes, so
// that Read meets values PendingLists itself would never write.
void Put(const char* name, uint32_t type, std::vector<uint8_t> data) {
    kor::RegValue value;
    value.type = type;
    value.data = std::move(data);
    kor::Registry().WriteValue(kor::Hive::CurrentUser, kor::kPendingKey, name, kor::RegView::Default, value);
}

// Each entry is stored as four little-endian bytes in one binary value: 258 is 0x102, giving
// 2,1,0,0, and -2 gives FE FF FF FF; Read then reports a count of 3 and the same entries.
TEST(PendingLists, WrittenAsLittleEndianInt32AndReadBack) {
    kortest::ScopedSimMachine sim;
    PendingLists lists(kor::Registry());
    ASSERT_TRUE(lists.Write(kor::kDriverList, {3, 258, -2}));
    kor::RegValue raw;
    ASSERT_TRUE(kor::Registry().ReadValue(kor::Hive::CurrentUser, kor::kPendingKey, kor::kDriverList,
                                          kor::RegView::Default, raw));
    EXPECT_EQ(raw.type, kor::kRegBinary);
    EXPECT_EQ(raw.data, (std::vector<uint8_t>{3, 0, 0, 0, 2, 1, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF}));
    StoredList list;
    ASSERT_TRUE(lists.Read(kor::kDriverList, list));
    EXPECT_EQ(list.count, 3u);
    EXPECT_EQ(list.ToVector(), (std::vector<int32_t>{3, 258, -2}));
    // The rest of the 101 entries stays zero.
    EXPECT_EQ(list.entries[3], 0);
    // Index 100 is the last slot, since a StoredList holds 101 entries.
    EXPECT_EQ(list.entries[100], 0);
}

// Each case gets a fresh simulated machine and its own log capture, so no value or log line from
// one case reaches the next.
TEST(PendingLists, DamagedValuesReadSafelyWithOneLogLine) {
    // This is 40000 bytes, of which Read keeps only the first 101 entries: 5 followed by one
    // hundred 7s.
    std::vector<int32_t> many(10000, 7);
    many[0] = 5;
    struct Case {
        const char* name;
        uint32_t type;
        std::vector<uint8_t> data;
        bool readable;
        std::vector<int32_t> entries;
        const char* logged; // empty: nothing to say
    } cases[] = {
        {"a string value", kor::kRegSz, {'1', '2'}, false, {}, "is not binary"},
        {"a dword value", kor::kRegDword, Bytes({4}), false, {}, "is not binary"},
        {"an odd length drops the broken entry",
         kor::kRegBinary,
         {4, 0, 0, 0, 0xFF, 0xFF, 0xFF},
         true,
         {4},
         "the broken last entry is dropped"},
        {"shorter than one entry", kor::kRegBinary, {9, 0}, false, {}, "the broken last entry"},
        {"ten thousand entries read as 101", kor::kRegBinary, Bytes(many), true,
         std::vector<int32_t>(many.begin(), many.begin() + 101), "only the first 101 are read"},
        {"no end marker", kor::kRegBinary, Bytes({6, 8}), true, {6, 8}, ""},
        {"empty", kor::kRegBinary, {}, true, {}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::ScopedSimMachine sim;
        kortest::LogCapture log;
        Put(kor::kDLList, c.type, c.data);
        PendingLists lists(kor::Registry());
        StoredList list;
        EXPECT_EQ(lists.Read(kor::kDLList, list), c.readable);
        EXPECT_EQ(list.ToVector(), c.entries);
        // An empty logged text means no log line is checked for this case.
        if (*c.logged) {
            EXPECT_TRUE(log.Contains(c.logged)) << ::testing::PrintToString(log.Lines());
        }
    }
}

// A removed head leaves the other stored values alone: mode 9 is still there. Writes() counts the
// list write, the mode write and the head removal, giving 3; the title string goes to the registry
// directly, not through lists.
TEST(PendingLists, HeadRemovalDeletionAndTheWriteCount) {
    kortest::ScopedSimMachine sim;
    PendingLists lists(kor::Registry());
    EXPECT_FALSE(lists.RemoveHead(kor::kDriverList)); // absent
    lists.Write(kor::kDriverList, {4, 5, -1});
    lists.WriteMode(9);
    kor::RegWriteString(kor::Registry(), kor::Hive::CurrentUser, kor::kPendingKey, "MainFormTitle", "Korvel");
    ASSERT_TRUE(lists.RemoveHead(kor::kDriverList));
    StoredList list;
    lists.Read(kor::kDriverList, list);
    EXPECT_EQ(list.ToVector(), (std::vector<int32_t>{5, -1}));
    EXPECT_EQ(lists.ReadMode(), 9u);
    EXPECT_EQ(lists.Writes(), 3u);
    // More than 101 entries are cut when written.
    lists.Write(kor::kFileSrcList, std::vector<int32_t>(150, 1));
    lists.Read(kor::kFileSrcList, list);
    EXPECT_EQ(list.count, 101u);
    // DeleteKey removes the whole pending key, so ReadMode falls back to 0.
    ASSERT_TRUE(lists.DeleteKey());
    EXPECT_FALSE(kor::Registry().KeyExists(kor::Hive::CurrentUser, kor::kPendingKey, kor::RegView::Default));
    EXPECT_EQ(lists.ReadMode(), 0u);
    // UpToMarker keeps the entries up to and including the first marker: {3, 4, -2, 9, -1} stops
    // at -2, giving {3, 4, -2}.
    EXPECT_EQ(kor::UpToMarker({3, 4, -2, 9, -1}), (std::vector<int32_t>{3, 4, -2}));
}

// The first journal goes out of scope before the second one opens. The second appends rather than
// starting over, so both lines survive in order. Each line ends in CRLF, an exit code of -1 is
// written as "-", and the restart flag is written as 1 or 0.
TEST(InstallJournal, OneFlushedLinePerStepThatSurvivesAnewJournal) {
    kortest::ScopedSimMachine sim(queuetest::DiscStart());
    {
        kor::InstallJournal journal;
        EXPECT_EQ(journal.Path(), queuetest::kWork + "\\InstallJournal.txt");
        journal.Append({7, "install", 2, "Done", 3010, true});
    }
    kor::InstallJournal later; // the program after a restart
    later.Append({8, "download", 2, "Error", -1, false});
    std::string text;
    ASSERT_TRUE(kor::Files().ReadFile(later.Path(), text));
    EXPECT_NE(text.find("\tItem_7\tinstall\tsource=2\tDone\texit=3010\trestart=1\r\n"), std::string::npos)
        << text;
    EXPECT_NE(text.find("\tItem_8\tdownload\tsource=2\tError\texit=-\trestart=0\r\n"), std::string::npos)
        << text;
    EXPECT_LT(text.find("Item_7"), text.find("Item_8"));
}

} // namespace
