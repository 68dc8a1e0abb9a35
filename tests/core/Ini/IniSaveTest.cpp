// Saving the in-memory INI file: the encoding, the line ends, comments and untouched lines stay as
// they were; a failed save leaves the file on disk alone.
#include <gtest/gtest.h>

#include <functional>

#include "Config/IniFile.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

using kor::TmiFile;

// The fixtures are written in Latin-1 (one byte per character); these put them into each encoding
// without going through the code under test.
enum class Enc { Ansi, Utf8, Utf8Bom, Utf16Le, Utf16Be };

// Builds fixture bytes without the code under test. It first prefixes the byte-order mark for the
// marked encodings. Then each Latin-1 byte is emitted raw for ANSI, as two UTF-8 bytes when it is
// 0x80 or above, or paired with a zero byte in the order of the chosen UTF-16 variant. Example:
// 0xFC gives C3 BC in UTF-8 (0xC0|3, 0x80|0x3C), FC 00 in LE and 00 FC in BE. No input byte needs
// more than two UTF-8 bytes.
std::string Encode(Enc enc, std::string_view latin1) {
    std::string out;
    if (enc == Enc::Utf8Bom) out = "\xEF\xBB\xBF";
    if (enc == Enc::Utf16Le) out = "\xFF\xFE";
    if (enc == Enc::Utf16Be) out = "\xFE\xFF";
    for (char ch : latin1) {
        // The unsigned copy keeps bytes 0x80 and above from comparing as negative chars in the c <
        // 0x80 test and in the shifts below.
        auto c = static_cast<unsigned char>(ch);
        switch (enc) {
        case Enc::Ansi:
            out.push_back(ch);
            break;
        case Enc::Utf8:
        case Enc::Utf8Bom:
            if (c < 0x80) {
                out.push_back(ch);
            } else {
                out.push_back(static_cast<char>(0xC0 | (c >> 6)));
                out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
            }
            break;
        case Enc::Utf16Le:
            out.push_back(ch);
            out.push_back('\0');
            break;
        case Enc::Utf16Be:
            out.push_back('\0');
            out.push_back(ch);
            break;
        }
    }
    return out;
}

// Appends the same line end after every line, the last one included, so joined text always ends
// with an end; an empty list gives an empty string.
std::string Lines(std::initializer_list<const char*> lines, const char* end) {
    std::string out;
    for (const char* l : lines)
        out += std::string(l) + end;
    return out;
}

// Returns the bytes the file system holds at path; the result of ReadFile is not checked, so
// callers compare only what was left in out.
std::string Disk(const std::string& path) {
    std::string out;
    kor::Files().ReadFile(path, out);
    return out;
}

// Edits on a file in each encoding and with each line end: only the edited lines differ afterwards.
TEST(IniSave, EditsKeepEncodingLineEndsAndUntouchedLines) {
    const struct {
        const char* name;
        Enc enc;
    } encodings[] = {{"ANSI", Enc::Ansi},
                     {"UTF-8", Enc::Utf8},
                     {"UTF-8 with mark", Enc::Utf8Bom},
                     {"UTF-16 LE", Enc::Utf16Le},
                     {"UTF-16 BE", Enc::Utf16Be}};
    for (const char* end : {"\r\n", "\n"}) {
        // The fixture mixes lines the edits touch with lines they must not: a leading comment,
        // padding around "ItemQuantity = 2", a key to delete, a line with no equals sign, blank
        // separators and a key rewritten to its own value.
        const std::string before = Lines({"; Disc of M\xFCller", "[Config]", "  ItemQuantity = 2  ", "",
                                          "; the first item", "[Item_1]", "Title=Treiber f\xFCr M\xFCller",
                                          "Unknown=keep", "Bare line", "", "[Vendor]", "Note=\xE9t\xE9"},
                                         end);
        // In after, the padding around ItemQuantity survives while only its value changes, and
        // Unknown is gone. Added lands after "Bare line" but before the blank line that closes
        // Item_1. Item_2 is appended at the end behind a blank line.
        const std::string after =
            Lines({"; Disc of M\xFCller", "[Config]", "  ItemQuantity = 3  ", "", "; the first item",
                   "[Item_1]", "Title=Neu f\xFCr", "Bare line", "Added=\xC4", "", "[Vendor]",
                   "Note=\xE9t\xE9", "", "[Item_2]", "Title=Zwei"},
                  end);
        for (const auto& e : encodings) {
            SCOPED_TRACE(std::string(e.name) + (end[0] == '\r' ? " CR LF" : " LF"));
            auto ini = TmiFile::FromText(Encode(e.enc, before));
            // The section and key are written in another case than "[Config]" and "ItemQuantity",
            // yet after expects that line changed in place, so lookups ignore case and keep the
            // file's spelling.
            ini->WriteString("config", "itemquantity", "3");
            // Values are passed as UTF-8 (C3 BC is ü) while before and after are Latin-1 run
            // through Encode, so the save has to convert into each file's own encoding.
            ini->WriteString("Item_1", "Title", "Neu f\xC3\xBCr");
            ini->WriteString("Vendor", "Note", "\xC3\xA9t\xC3\xA9"); // the same value: no change
            EXPECT_TRUE(ini->DeleteKey("Item_1", "Unknown"));
            ini->WriteString("Item_1", "Added", "\xC3\x84");
            ini->WriteString("Item_2", "Title", "Zwei");
            // Comparing with Encode(e.enc, after) checks the byte-order mark and every line end as
            // well as the text.
            EXPECT_EQ(ini->SavedBytes(), Encode(e.enc, after));
        }
    }
}

// Without edits the bytes come back exactly, whatever shape the file has.
TEST(IniSave, UneditedFilesComeBackByteForByte) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"empty", ""},
        {"mixed line ends, no final end", "[a]\rk=1\nj=2\r\n;c\r\n\r\n[b]\r\nx=y"},
        {"text before the first header", "junk\r\n; note\r\n\r\n[a]\r\nk=1\r\n"},
        {"repeated section and key", "[a]\r\nk=1\r\nk=2\r\n[A]\r\nk=3\r\n"},
        {"indented and odd lines", "  [ a ]  \r\n\tk\t=\t1\t\r\nno equals\r\n=empty key\r\n"},
        {"ANSI bytes no code page assigns", "[a]\r\nk=\x81\x8D\x8F\x90\x9D\r\n"},
        {"marked UTF-8 with broken bytes", "\xEF\xBB\xBF[a]\r\nk=\xFF\xC3\r\n"},
        {"UTF-16 with an odd last byte", std::string("\xFF\xFE[\0a\0]\0\r\0\n\0k\0=\0\x31\0\x07", 19)},
        {"UTF-16 with an unpaired surrogate", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\x00\xD8\n\0", 20)},
    };
    for (const auto& c : cases) {
        // With no edits the saved bytes must equal the input, even for bytes no decoder accepts
        // and a trailing odd UTF-16 byte, so loading must keep what it cannot decode.
        auto ini = TmiFile::FromText(c.bytes);
        EXPECT_EQ(ini->SavedBytes(), c.bytes) << c.name;
        // A write elsewhere does not disturb them either.
        ini->WriteString("zz", "k", "v");
        const std::string saved = ini->SavedBytes();
        EXPECT_EQ(saved.substr(0, c.bytes.size()), c.bytes) << c.name;
    }
}

// Each case writes one UTF-8 value to k in section a and checks how the saved bytes express it. An
// ANSI file converts to its code page and logs a character it cannot hold, writing '?' in its
// place. A 7-bit file gains a UTF-8 mark only when the value needs more than ASCII. UTF-16
// receives a surrogate pair, and a CR-only file keeps its CR ends.
TEST(IniSave, NewTextInTheFilesOwnTerms) {
    struct Case {
        const char* name;
        std::string before;
        const char* value; // UTF-8
        std::string after;
        bool logged; // a character was lost
    };
    const Case cases[] = {
        {"ANSI keeps its code page", "[a]\r\nk=\xFC\r\n", "\xE2\x82\xAC", "[a]\r\nk=\x80\r\n", false},
        {"ANSI cannot hold Cyrillic", "[a]\r\nk=\xFC\r\n", "\xD0\x96x", "[a]\r\nk=?x\r\n", true},
        {"7-bit file gaining an accent is marked UTF-8", "[a]\r\nk=1\r\n", "\xC3\xA9",
         "\xEF\xBB\xBF[a]\r\nk=\xC3\xA9\r\n", false},
        {"7-bit file stays unmarked", "[a]\r\nk=1\r\n", "2", "[a]\r\nk=2\r\n", false},
        {"UTF-16 takes characters beyond the first plane", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\n\0", 16),
         "\xF0\x9F\x98\x80", std::string("\xFF\xFE[\0a\0]\0\n\0k\0=\0\x3D\xD8\x00\xDE\n\0", 20), false},
        {"a CR line end is used for new lines", "[a]\rk=1", "2", "[a]\rk=2", false},
    };
    for (const auto& c : cases) {
        // The capture is made before the file is parsed, so a message from loading or from the
        // write is also seen by Contains.
        kortest::LogCapture log;
        auto ini = TmiFile::FromText(c.before);
        ini->WriteString("a", "k", c.value);
        EXPECT_EQ(ini->SavedBytes(), c.after) << c.name;
        EXPECT_EQ(log.Contains("code page cannot hold"), c.logged) << c.name;
    }
    // Adding a section to a CR-only file that has no final end gives "k=1" a CR, then writes a
    // blank CR line, the new header and the key, all ending in CR.
    auto ini = TmiFile::FromText("[a]\rk=1");
    ini->WriteString("b", "n", "v");
    EXPECT_EQ(ini->SavedBytes(), "[a]\rk=1\r\r[b]\rn=v\r");
}

// Erasing a section keeps the comment that introduces the next one; keys added to a section go
// before its trailing blank lines.
TEST(IniSave, SectionEditsKeepNeighbouringComments) {
    auto ini = TmiFile::FromText("[Item_1]\r\nTitle=1\r\n\r\n[Item_2]\r\nTitle=2\r\n; end of two\r\n\r\n"
                                 "; item three\r\n[Item_3]\r\nTitle=3\r\n");
    // Erasing Item_2 removes its header and Title but keeps "; end of two" and the blank after it,
    // and "; item three" stays above Item_3. Type is added after Title=1 but before the blank line
    // that closed Item_1.
    EXPECT_TRUE(ini->EraseSection("Item_2"));
    ini->WriteString("Item_1", "Type", "Driver");
    EXPECT_EQ(ini->SavedBytes(),
              "[Item_1]\r\nTitle=1\r\nType=Driver\r\n\r\n; end of two\r\n\r\n; item three\r\n"
              "[Item_3]\r\nTitle=3\r\n");
    // Erasing the first section also drops the blank line that ended it, leaving the comments that
    // stood before Item_3 at the top.
    EXPECT_TRUE(ini->EraseSection("Item_1"));
    EXPECT_EQ(ini->SavedBytes(), "; end of two\r\n\r\n; item three\r\n[Item_3]\r\nTitle=3\r\n");
    // Reads agree with the saved text: only Item_3 remains, and its values hold exactly Title=3.
    EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Item_3"}));
    EXPECT_TRUE(ini->ReadSectionValues("Item_3") == std::vector<std::string>{"Title=3"});
}

// UpdateFile goes through a temporary file: a refusal at any step leaves the original as it was,
// no temporary file behind, and one log line.
TEST(IniSave, FailedSavesLeaveTheOriginal) {
    // The temp folder is mounted as drive D, which the "folder on a read-only drive" case relies
    // on being read-only; D:\Setup.ini keeps the bytes written on the host.
    kortest::TempDir disc;
    disc.Write("Setup.ini", "[a]\r\nk=1\r\n");
    kor::SimOptions options;
    options.mounts = {{'D', disc.Path(), true}};
    kortest::ScopedSimMachine sim(options);
    auto& fs = *kor::SimFileSystemOf(sim.Get());
    const std::string original = "; keep\r\n[a]\r\nk=1\r\n";
    struct Case {
        const char* name;
        std::string path;
        std::function<void()> refuse;
        const char* logged;
    };
    // Each refuse step runs after the edit and before UpdateFile. The first sets attribute 0x1
    // (read-only), and the third fails any write whose path holds ".new~", the temporary name. The
    // fourth fails only writes to the original path, which is how a refused replace is staged.
    const Case cases[] = {
        {"read-only file", "C:\\ro\\Setup.ini",
         [&] { fs.SetFileStamp("C:\\ro\\Setup.ini", kor::FileStamp{.attributes = 0x1}); },
         "cannot be replaced"},
        {"folder on a read-only drive", "D:\\Setup.ini", [] {}, "cannot be written"},
        {"temporary file refused", "C:\\tmp\\Setup.ini",
         [&] { fs.Faults().FailWhenContains(kor::SimOp::FileWrite, ".new~"); }, "cannot be written"},
        {"move refused", "C:\\mv\\Setup.ini",
         [&] {
             fs.Faults().FailWhen(kor::SimOp::FileWrite,
                                  [](const std::string& s) { return s == "C:\\mv\\Setup.ini"; });
         },
         "cannot be replaced"},
    };
    for (const auto& c : cases) {
        // Only C: cases get a fresh folder and the three-line original; the D: case uses the file
        // already on the mounted drive.
        if (c.path[0] == 'C') {
            ASSERT_TRUE(fs.CreateFolders(c.path.substr(0, c.path.rfind('\\'))));
            ASSERT_TRUE(fs.WriteFile(c.path, original));
        }
        // The bytes before the attempt are kept per case, so the later check holds whatever the
        // drive held.
        const std::string was = Disk(c.path);
        TmiFile ini(c.path);
        ini.WriteString("a", "k", "2");
        c.refuse();
        // The capture starts after refuse, so only lines logged by UpdateFile are looked for.
        kortest::LogCapture log;
        EXPECT_FALSE(ini.UpdateFile()) << c.name;
        // Faults are cleared before reading back, so Disk and FileExists are not refused
        // themselves.
        fs.Faults().Clear();
        EXPECT_EQ(Disk(c.path), was) << c.name;
        EXPECT_FALSE(fs.FileExists(c.path + ".new~")) << c.name;
        EXPECT_TRUE(log.Contains(c.logged)) << c.name;
        EXPECT_EQ(ini.ReadString("a", "k", ""), "2") << c.name; // the edit is still there to retry
    }
    // Once the file may be written, the same object saves.
    fs.SetFileStamp("C:\\ro\\Setup.ini", kor::FileStamp{.attributes = 0x80});
    // Attribute 0x80 replaces the read-only flag the first case set. A new object rereads the
    // file, which still holds original because every attempt failed, and its save now succeeds.
    TmiFile ini("C:\\ro\\Setup.ini");
    ini.WriteString("a", "k", "2");
    EXPECT_TRUE(ini.UpdateFile());
    EXPECT_EQ(Disk("C:\\ro\\Setup.ini"), "; keep\r\n[a]\r\nk=2\r\n");
}

} // namespace
