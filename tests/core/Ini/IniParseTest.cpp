// Text format and readers of the in-memory INI file, fed from text.
#include <gtest/gtest.h>

#include "Config/IniFile.h"

namespace {

using kor::TmiFile;

// Builds an in-memory INI straight from text, without touching a file.
std::unique_ptr<TmiFile> Ini(std::string_view text) {
    return TmiFile::FromText(text);
}

TEST(IniParse, LinesSectionsAndKeys) {
    auto ini = Ini("orphan=before any section\r\n"
                   "  [ Main ]  \r\n"
                   "; comment=1\n"
                   "\n"
                   "  Name  =  \"quoted = kept\"  \r"
                   "Empty=\n"
                   "bare line\n"
                   "name=second wins not\n"
                   "[other]\n"
                   "k=v\n"
                   "[\n"
                   "x=in other still\n"
                   "[MAIN]\n"
                   "Late=shadowed");
    // Lines end at CR LF, LF or a lone CR, and keys and values are trimmed but keep their quotes.
    // Lines before any section, ';' comments and a lone '[' are skipped. A bare line stays in its
    // section without being a key. The first key or section of a name wins regardless of case, yet
    // duplicates are still listed.
    EXPECT_EQ(ini->ReadString("main", "NAME", "d"), "\"quoted = kept\"");
    EXPECT_EQ(ini->ReadString("Main", "Empty", "d"), "");
    EXPECT_EQ(ini->ReadString("Main", "Missing", "d"), "d");
    EXPECT_EQ(ini->ReadString("Main", "; comment", "d"), "d");
    EXPECT_EQ(ini->ReadString("Main", "orphan", "d"), "d");
    EXPECT_EQ(ini->ReadString("Main", "bare line", "d"), "d");
    EXPECT_EQ(ini->ReadString("Main", "Late", "d"), "d"); // second [MAIN] is never found
    EXPECT_EQ(ini->ReadString("other", "x", "d"), "in other still");
    EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"Main", "other", "MAIN"}));
    EXPECT_EQ(ini->ReadSection("MAIN"), (std::vector<std::string>{"Name", "Empty", "name"}));
    EXPECT_EQ(
        ini->ReadSectionValues("main"),
        (std::vector<std::string>{"Name=\"quoted = kept\"", "Empty=", "bare line", "name=second wins not"}));
    EXPECT_TRUE(ini->ValueExists("MAIN", "empty"));
    EXPECT_FALSE(ini->ValueExists("Main", "bare line"));
    EXPECT_TRUE(ini->SectionExists("OTHER"));
    EXPECT_FALSE(ini->SectionExists("orphan"));
}

TEST(IniParse, Encodings) {
    struct Case {
        const char* name;
        std::string bytes;
        std::string expected;
    };
    // These strings hold zero bytes, so their lengths are given explicitly.
    const std::string utf16le("\xFF\xFE[\0s\0]\0\n\0k\0=\0\xE9\0\x3D\xD8\x00\xDE", 20);
    const std::string utf16be("\xFE\xFF\0[\0s\0]\0\n\0k\0=\0\xE9\xD8\x3D\xDE\x00", 20);
    // A BOM selects UTF-8 or UTF-16. Without one, valid UTF-8 is taken as such, and anything else,
    // overlong forms included, is read as code page 1252, where the undefined 0x81 becomes U+0081.
    // Bad bytes after a UTF-8 BOM and an unpaired surrogate each become U+FFFD, while a surrogate
    // pair becomes one four-byte character.
    const Case cases[] = {
        {"utf8 bom", "\xEF\xBB\xBF[s]\nk=\xC3\xA9", "\xC3\xA9"},
        {"utf8 plain", "[s]\nk=\xE2\x82\xAC", "\xE2\x82\xAC"},
        {"utf8 bom, broken bytes", "\xEF\xBB\xBF[s]\nk=a\xA7\xC3\xB5\xE2\x82",
         "a\xEF\xBF\xBD\xC3\xB5\xEF\xBF\xBD\xEF\xBF\xBD"},
        {"cp1252", "[s]\nk=\x80\xE9\x81", "\xE2\x82\xAC\xC3\xA9\xC2\x81"},
        {"overlong is not utf8", "[s]\nk=\xC0\xAF", "\xC3\x80\xC2\xAF"},
        {"utf16le", utf16le, "\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf16be", utf16be, "\xC3\xA9\xF0\x9F\x98\x80"},
        {"utf16le unpaired", std::string("\xFF\xFE[\0s\0]\0\n\0k\0=\0\x00\xD8x\0", 18), "\xEF\xBF\xBDx"},
    };
    for (const Case& c : cases) {
        auto ini = Ini(c.bytes);
        EXPECT_EQ(ini->ReadString("S", "K", "?"), c.expected) << c.name;
    }
}

TEST(IniParse, IntegerAndBool) {
    struct Case {
        const char* value;
        int32_t expected; // with default -7
    };
    // Accepted forms are decimal with an optional sign, or hex after 0x, 0X or $. Decimal must fit
    // in int32; hex must fit in 32 bits and wraps, so 0xFFFFFFFF gives -1. Leading zeros are fine,
    // but any stray character, empty text or missing digit gives the default.
    const Case cases[] = {
        {"42", 42},
        {"-42", -42},
        {"+5", 5},
        {"0x1F", 31},
        {"0X1f", 31},
        {"$1F", 31},
        {"1F", -7},
        {"0x", -7},
        {"$", -7},
        {"0xG", -7},
        {"", -7},
        {"TRUE", -7},
        {"1 2", -7},
        {"2147483647", 2147483647},
        {"-2147483648", INT32_MIN},
        {"2147483648", -7},
        {"0xFFFFFFFF", -1},
        {"0x100000000", -7},
        {"0x000000001", 1},
        {"-", -7},
        {"12abc", -7},
    };
    for (const Case& c : cases) {
        auto ini = Ini(std::string("[s]\nk=") + c.value);
        EXPECT_EQ(ini->ReadInteger("s", "k", -7), c.expected) << c.value;
    }
    // ReadBool reads the value as an integer: nonzero is true and 0 is false. Text that is not an
    // integer, such as TRUE or yes, gives the default.
    auto ini = Ini("[s]\na=1\nb=0\nc=TRUE\nd=yes\ne=0x10\n");
    EXPECT_TRUE(ini->ReadBool("s", "a", false));
    EXPECT_FALSE(ini->ReadBool("s", "b", true));
    EXPECT_TRUE(ini->ReadBool("s", "c", true));
    EXPECT_FALSE(ini->ReadBool("s", "c", false));
    EXPECT_FALSE(ini->ReadBool("s", "d", false));
    EXPECT_TRUE(ini->ReadBool("s", "e", false));
    EXPECT_TRUE(ini->ReadBool("s", "absent", true));
}

TEST(IniParse, TriplesAndColours) {
    struct Case {
        const char* line; // "" for an absent key
        const char* def;
        kor::IntTriple triple;
        kor::ColorRef colour;
    };
    // Only an absent key uses the default text, so "k=" gives zeros. A lone number goes to the
    // third slot, and two numbers go to the first and third. A part that fails to parse, such as
    // "3,4" or an overflowing number, becomes 0. The colour packs each part's low byte red first:
    // 12,34,56 gives 0x38220C, and 300,-1,256 gives 0x2C, 0xFF, 0x00.
    const Case cases[] = {
        {"k=255,255,255", "", {255, 255, 255}, 0xFFFFFF},
        {"k=0,0,255", "", {0, 0, 255}, 16711680},
        {"k= 12 , 34 , 56 ", "", {12, 34, 56}, 0x38220C},
        {"k=a,b,c", "", {0, 0, 0}, 0},
        {"k=7", "", {0, 0, 7}, 0x070000},
        {"k=1,2", "", {1, 0, 2}, 0x020001},
        {"k=1,2,3,4", "", {1, 2, 0}, 0x000201},
        {"k=300,-1,256", "", {300, -1, 256}, 0x00FF2C},
        {"k=", "9,9,9", {0, 0, 0}, 0},
        {"", "1, 2 ,3", {1, 2, 3}, 0x030201},
        {"", "", {0, 0, 0}, 0},
        {"k=,,5", "", {0, 0, 5}, 0x050000},
        {"k=99999999999,1,1", "", {0, 1, 1}, 0x010100},
    };
    for (const Case& c : cases) {
        auto ini = Ini(std::string("[s]\n") + c.line);
        EXPECT_EQ(ini->ReadIntTriple("s", "k", c.def), c.triple) << c.line << " / " << c.def;
        EXPECT_EQ(ini->ReadColor("s", "k", c.def), c.colour) << c.line << " / " << c.def;
    }
}

TEST(IniParse, Points) {
    struct Case {
        const char* line;
        kor::IniPoint expected; // with default (-1, -2)
    };
    // A lone number becomes y, and a third part spoils y. An empty or absent key gives the
    // default, which is (0,0) when none is passed.
    const Case cases[] = {
        {"k=100,200", {100, 200}}, {"k=5", {0, 5}},   {"k=1,2,3", {1, 0}}, {"k=", {-1, -2}}, {"", {-1, -2}},
        {"k= -3 , 4 ", {-3, 4}},   {"k=x,y", {0, 0}}, {"k=,7", {0, 7}},
    };
    for (const Case& c : cases) {
        auto ini = Ini(std::string("[s]\n") + c.line);
        EXPECT_EQ(ini->ReadPoint("s", "k", {-1, -2}), c.expected) << c.line;
    }
    EXPECT_EQ(Ini("[s]")->ReadPoint("s", "k"), (kor::IniPoint{0, 0}));
}

TEST(IniParse, FontStylesAndInt64) {
    auto ini = Ini("[s]\na=bold, Italic\nb=Standrad\nc=underlineSTRIKEOUT\nd=\n"
                   "n=-9223372036854775808\nbig=9223372036854775808\nhex=0x10\nsp=1 2\n");
    // Style names match in any case, separated by commas or run together. An unknown word or an
    // empty value gives 0, and only an absent key uses the default text.
    EXPECT_EQ(ini->ReadFontStyle("s", "a", ""), kor::kFontBold | kor::kFontItalic);
    EXPECT_EQ(ini->ReadFontStyle("s", "b", "bold"), 0);
    EXPECT_EQ(ini->ReadFontStyle("s", "c", ""), kor::kFontUnderline | kor::kFontStrikeOut);
    EXPECT_EQ(ini->ReadFontStyle("s", "d", "bold"), 0);
    EXPECT_EQ(ini->ReadFontStyle("s", "absent", "italic"), kor::kFontItalic);
    // ReadInt64 takes signed decimal in range only; hex, spaces, empty text and overflow give the
    // default.
    EXPECT_EQ(ini->ReadInt64("s", "n", 5), INT64_MIN);
    EXPECT_EQ(ini->ReadInt64("s", "big", 5), 5);
    EXPECT_EQ(ini->ReadInt64("s", "hex", 5), 5);
    EXPECT_EQ(ini->ReadInt64("s", "sp", 5), 5);
    EXPECT_EQ(ini->ReadInt64("s", "d", 5), 5);
    EXPECT_EQ(ini->ReadInt64("s", "absent", 5), 5);
}

TEST(IniParse, MemoryWrites) {
    auto ini = Ini("[a]\nk=1\nK=2\nx=3\n[b]\ny=4\n[A]\nk=shadow\n");
    // Writes go to the first matching key of the first matching section, ignoring case, and a new
    // section is appended at the end.
    EXPECT_TRUE(ini->WriteString("A", "K", "new"));
    EXPECT_EQ(ini->ReadString("a", "k", ""), "new");
    EXPECT_TRUE(ini->WriteString("New", "z", "5"));
    EXPECT_EQ(ini->ReadString("NEW", "Z", ""), "5");
    // Deleting the first key uncovers the duplicate written after it.
    EXPECT_TRUE(ini->DeleteKey("a", "k"));
    EXPECT_EQ(ini->ReadString("a", "k", ""), "2");
    EXPECT_FALSE(ini->DeleteKey("a", "nothing"));
    EXPECT_FALSE(ini->DeleteKey("nothing", "k"));
    // Erasing the first [a] makes the later [A] the one found.
    EXPECT_TRUE(ini->EraseSection("a"));
    EXPECT_EQ(ini->ReadString("a", "k", ""), "shadow");
    EXPECT_EQ(ini->ReadString("b", "y", ""), "4");
    EXPECT_EQ(ini->ReadSections(), (std::vector<std::string>{"b", "A", "New"}));
    EXPECT_FALSE(ini->EraseSection("gone"));
    // GetText writes CR LF lines, keeps each header's spelling and puts a blank line after every
    // section.
    EXPECT_EQ(ini->GetText(), "[b]\r\ny=4\r\n\r\n[A]\r\nk=shadow\r\n\r\n[New]\r\nz=5\r\n\r\n");
}

TEST(IniParse, TextRoundTrip) {
    auto ini = Ini("[s]\r\nk = v = w\r\nbare\r\n;gone\r\n[t]\r\n");
    // GetText rewrites each key as name=value around its first '=' and drops comments, while bare
    // lines and empty sections survive the reload.
    auto again = Ini(ini->GetText());
    EXPECT_EQ(again->ReadSectionValues("s"), (std::vector<std::string>{"k=v = w", "bare"}));
    EXPECT_EQ(again->ReadSections(), (std::vector<std::string>{"s", "t"}));
}

} // namespace
