// The disc linter over the sample disc, a disc with one fault of each kind, bad files and
// randomly damaged copies of the sample configuration.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "Config/Lint/Lint.h"
#include "IniMutator.h"
#include "TestSupport.h"

namespace kortest {
namespace {

using kor::lint::Finding;
using kor::lint::Findings;
using kor::lint::Severity;

// Every test that reads the sample disc, including the ten-thousand-copy mutation run, takes it
// from this folder in the source tree.
const std::string kSampleDisc = std::string(KOR_SOURCE_DIR) + "/samples/disc";

// Reads the file as raw bytes so that line endings are counted as stored; a missing file gives an
// empty string.
std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The 1-based line of the first line starting with prefix; 0 when there is none.
int LineOf(const std::string& text, const std::string& prefix) {
    std::istringstream in(text);
    std::string line;
    for (int n = 1; std::getline(in, line); ++n)
        if (line.rfind(prefix, 0) == 0) return n;
    return 0;
}

// Puts each finding on one line as severity, line, [section] key: reason, so a failed assertion
// shows the whole list.
std::string Show(const Findings& findings) {
    std::string out;
    for (const Finding& f : findings)
        out += std::string(kor::lint::SeverityName(f.severity)) + " " + std::to_string(f.line) + " [" +
               f.section + "] " + f.key + ": " + f.reason + "\n";
    return out;
}

// The sample disc is expected to give exactly one finding: an error at Item_8's InstallCmd whose
// program is absent from the disc.
TEST(LintSampleDisc, CleanButForItsDeliberateBrokenLink) {
    const Findings findings = kor::lint::LintDisc(kSampleDisc);
    // The expected line is looked up in the sample's Setup.ini rather than written as a number, so
    // editing the sample above that line does not break the test.
    const int line =
        LineOf(ReadText(kSampleDisc + "/Setup.ini"), "InstallCmd=$(CURRENTDIR)\\Utility\\Tuner\\Setup.exe");
    ASSERT_GT(line, 0);
    ASSERT_EQ(findings.size(), 1u) << Show(findings);
    const Finding& f = findings[0];
    EXPECT_EQ(f.severity, Severity::Error);
    EXPECT_EQ(f.section, "Item_8");
    EXPECT_EQ(f.key, "InstallCmd");
    EXPECT_EQ(f.line, line);
    EXPECT_EQ(f.reason, "program \"Utility\\Tuner\\Setup.exe\" is not on the disc");
    // With one Error finding, FindingsStatus is asserted to be 2; the mutation test counts copies
    // with errors the same way.
    EXPECT_EQ(kor::lint::FindingsStatus(findings), 2);
}

// A disc that lints clean, then one block per fault; ">" marks the line the finding points at.
const char* const kCleanDisc = "[Config]\nItemQuantity=60\n[Layout]\nTabNameXY=10,20\n"
                               "[Item_1]\nTitle=Drivers\nType=Driver\nTab=0\n"
                               "[Item_2]\nTitle=Tool\nType=Application\nTab=1\nInstallCmd=Tool.exe%%/s\n"
                               // Its programs come out of the archive.
                               "[Item_59]\nTitle=Packed\nTab=1\nZipFile=Pack\\Packed.zip\n"
                               "InstallCmd=Packed\\Setup.exe%%/s\n"
                               // A system program given the disc file's full path, a name that is
                               // on no disc, and a disc program whose own folder holds the name.
                               "[Item_58]\nTitle=Msi\nTab=1\nInstallCmd=$(SYSDIR)\\msiexec.exe%%/i "
                               "\"$(CURRENTDIR)\\Tool.exe\" /l* log.txt /qn\n"
                               "SilentCmd=Tool.exe%%/f Tool.exe\n";

// One deliberate fault: the INI text it adds, with a leading '>' on the line the finding must
// point at, plus the finding expected there.
struct Fault {
    const char* block;
    Severity severity;
    const char* section;
    const char* key;
    // Matched as a substring, so an entry need only quote the distinctive part of a longer
    // message.
    const char* reason; // a part of the reason
};

constexpr Severity W = Severity::Warning;
constexpr Severity E = Severity::Error;

const Fault kFaults[] = {
    {">[Layuot]\nTabNameXY=1,2\n", W, "Layuot", "",
     "unknown section, read by nothing (did you mean Layout?)"},
    {"[Item_3]\nTitle=F3\nTab=1\n>InstalCmd=Tool.exe\n", W, "Item_3", "InstalCmd",
     "(did you mean InstallCmd?)"},
    {"[Item_4]\nTitle=F4\nTab=1\n>WProcNum=three\n", E, "Item_4", "WProcNum", "\"three\" is not an integer"},
    {"[Item_5]\nTitle=F5\nTab=1\n>Reboot=true\n", E, "Item_5", "Reboot", "is not a boolean (0 or 1)"},
    {"[Item_6]\nTitle=F6\nTab=1\n>ItemXY=12\n", E, "Item_6", "ItemXY", "\"12\" is not a point x,y"},
    {"[Item_7]\nTitle=F7\nTab=1\n>ColorNormal=12,34\n", E, "Item_7", "ColorNormal", "is not a colour r,g,b"},
    {"[Item_8]\nTitle=F8\nTab=1\n>ItemFontStyle=Bold Itallic\n", W, "Item_8", "ItemFontStyle",
     "\"ITALLIC\" sets no style (did you mean ITALIC?)"},
    {"[Item_9]\nTitle=F9\nTab=1\n>Type=Drvier\n", E, "Item_9", "Type",
     "not an item type (did you mean Driver?)"},
    {"[Item_10]\nTitle=F10\nTab=1\n>Copy=copyonefileonly\n", E, "Item_10", "Copy",
     "(did you mean CopyOneFileOnly?)"},
    {"[Item_11]\nTitle=F11\nTab=1\n>InstallMethod=3\n", E, "Item_11", "InstallMethod",
     "install method 3 is not one of 0, 1, 2, 4, 5"},
    {"[Item_12]\nTitle=F12\nTab=1\n>InstallSrc=0\n", E, "Item_12", "InstallSrc",
     "install source 0 is not one of 1, 2"},
    {"[Item_13]\nTitle=F13\nTab=1\n>OSFlag=OSVERSON >= 6.1\n", E, "Item_13", "OSFlag",
     "unknown keyword OSVERSON"},
    {"[Item_14]\nTitle=F14\nTab=1\n>WarningCondition=OSVERSION >=\n", E, "Item_14", "WarningCondition",
     "OSVERSION needs 3 tokens, has 2"},
    {"[Item_15]\nTitle=F15\nTab=1\n>WarningCondition=DOTNET >= 4.x\n", E, "Item_15", "WarningCondition",
     "bad version 4.x"},
    {"[Item_16]\nTitle=F16\nTab=1\n>WarningCondition=\"OSMCE = 1\",\n", E, "Item_16", "WarningCondition",
     "trailing comma"},
    {"[Item_17]\nTitle=F17\nTab=1\n>ConditionCmd0=RPCX 0 0 0 0\n", E, "Item_17", "ConditionCmd0",
     "script does not run: unknown command RPCX"},
    {"[Item_18]\nTitle=F18\nTab=1\n>ConditionCmd1=RPCI32(0,32,0,0)\n", E, "Item_18", "ConditionCmd1",
     "RPCI32 operand 2 is 32, range 0 to 0x1F"},
    {"[Item_19]\nTitle=F19\nTab=1\n>ConditionCmd0=CMDS { I 0x80\n", E, "Item_19", "ConditionCmd0",
     "CMDS group without matching braces"},
    {"[Item_20]\nTitle=F20\nTab=1\n>HWID=PCI/VEN_8086\n", E, "Item_20", "HWID", "is not a hardware id"},
    {"[Item_21]\nTitle=F21\nTab=1\n>NotHWID=PCI\\VEN_80G6\n", E, "Item_21", "NotHWID",
     "VEN_ needs four hexadecimal digits"},
    {"[Item_22]\nTitle=F22\nTab=1\n>PciVendorID=10DE\n", E, "Item_22", "PciVendorID",
     "\"10DE\" is not an integer"},
    {"[Item_23]\nTitle=F23\n>Tab=7\n", W, "Item_23", "Tab", "tab 7 has no header item"},
    {"[Item_24]\nTitle=F24\nTab=1\n>OSVersion=Win11_64\n", E, "Item_24", "OSVersion",
     "names no known OS code or alias (\"WIN11_64\" (did you mean WIN10_64?)); never offered"},
    {"[Item_25]\nTitle=F25\nTab=1\n>PreItemList=99\n", E, "Item_25", "PreItemList",
     "names Item_99, which does not exist"},
    {"[Item_26]\nTitle=F26\nTab=1\n>PreItemList=27\n[Item_27]\nTitle=F27\nTab=1\nPreItemList=26\n", E,
     "Item_26", "PreItemList", "circle: Item_26 -> Item_27 -> Item_26"},
    {"[Item_28]\nTitle=F28\nTab=1\n>SubItems=98\n", E, "Item_28", "SubItems",
     "names Item_98, which does not exist"},
    {"[Item_29]\nTitle=F29\nTab=1\n>SubItems=30\n[Item_30]\nTitle=F30\nTab=1\nSubItems=31,29\n[Item_31]"
     "\nTitle=F31\n"
     "Tab=1\n",
     E, "Item_29", "SubItems", "circle: Item_29 -> Item_30 -> Item_29"},
    {"[Item_32]\nTitle=F32\nTab=1\n>SilentBefore=97\n", E, "Item_32", "SilentBefore", "names Item_97"},
    {"[Item_33]\nTitle=F33\nTab=1\n>SilentAfter=33\n", E, "Item_33", "SilentAfter", "names the item itself"},
    {"[Item_34]\nTitle=F34\nTab=1\n>InstallCmd=Missing.exe%%/s\n", E, "Item_34", "InstallCmd",
     "program \"Missing.exe\" is not on the disc"},
    {"[Item_35]\nTitle=F35\nTab=1\n>SilentCmd=$(CURRENTDIR)\\tool.EXE%%/s\n", W, "Item_35", "SilentCmd",
     "program \"tool.EXE\" is on the disc only as \"Tool.exe\""},
    {"[Item_36]\nTitle=F36\nTab=1\n>ZipFile=Drivers\\Pack.zip\n", E, "Item_36", "ZipFile",
     "archive \"Drivers\\Pack.zip\" is not on the disc"},
    {"[Item_37]\nTitle=F37\nTab=1\n>TitleImg=Skin\\None.png\n", W, "Item_37", "TitleImg",
     "picture \"Skin\\None.png\" is not on the disc"},
    {"[OSLanguage]\n>0407=Deutsch=Lang\\German.ini\n", W, "OSLanguage", "0407",
     "language file \"Lang\\German.ini\" is not on the disc"},
    {"[Resource]\n>Font1=Fonts\\Missing.ttf\n", W, "Resource", "Font1",
     "font \"Fonts\\Missing.ttf\" is not on the disc"},
    {"[Item_38]\n>Title=Tool\nTab=1\n", W, "Item_38", "Title", "title \"Tool\" is also Item_2's"},
    {"[StringTable]\n>SetupTitle=$(BoardName) Disc\n", W, "StringTable", "SetupTitle",
     "$(BoardName) is not defined in [StringTable]"},
    {"[PreItem_1]\nTitle=F3\n>Target=No Such Item\n", E, "PreItem_1", "Target",
     "no item has the title \"No Such Item\""},
    {"[Item_39]\nTitle=F39\nTab=1\nReboot=1\n>Reboot=0\n", W, "Item_39", "Reboot",
     "key repeated (first at line"},
    {">[Item_2]\nTitle=Again\n", W, "Item_2", "",
     "section repeated (first at line 9); only the first is read"},
    {">[Item_61]\nTitle=F61\nTab=1\n", W, "Item_61", "", "never read: [Config] ItemQuantity is 60"},
    {"[Item_40]\nTitle=F40\nTab=1\n>InstallCmd=$(SYSDIR)\\msiexec.exe%%/i \"Pack\\Packed.zip\" /qn\n", W,
     "Item_40", "InstallCmd",
     "parameter \"Pack\\Packed.zip\" names a disc file by a relative path, but $(SYSDIR)\\msiexec.exe starts "
     "in "
     "its own folder, where it does not resolve; write $(CURRENTDIR)\\Pack\\Packed.zip"},
    {"[Item_41]\nTitle=F41\nTab=1\n>SilentCmd=CMD.EXE%%/c copy LOG=tool.exe\n", W, "Item_41", "SilentCmd",
     "parameter \"tool.exe\" names a disc file"},
    {"[Item_42]\nTitle=F42\nTab=1\n>PreInstallCmd=$(WINDIR)\\regedit.exe%%/s .\\Tool.exe\n", W, "Item_42",
     "PreInstallCmd", "parameter \".\\Tool.exe\" names"},
};

// Pairs a fault with the 1-based line in the assembled text that its finding must name; 0 means
// the block had no '>' marker.
struct Expected {
    const Fault* fault;
    int line;
};

// The disc text with every fault, and where each fault's finding points.
std::string FaultDisc(std::vector<Expected>& expected) {
    std::string text = kCleanDisc;
    // kCleanDisc ends with a newline, so its newline count is the number of its last line;
    // "[Config]\nItemQuantity=60\n" alone would give 2, and the first fault line would be 3.
    int line = static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    for (const Fault& f : kFaults) {
        std::istringstream block(f.block);
        std::string l;
        int marked = 0;
        while (std::getline(block, l)) {
            ++line;
            // The '>' is removed before the line is added to the text, so the linter never sees
            // it; with no marker in a block, marked stays 0 and the test fails at its ASSERT_GT.
            if (!l.empty() && l[0] == '>') {
                l.erase(0, 1);
                marked = line;
            }
            text += l + "\n";
        }
        expected.push_back({&f, marked});
    }
    return text;
}

// Files are written before linting so that Tool.exe and Pack\Packed.zip exist on disc; Item_35's
// tool.EXE and Item_40's archive parameter depend on them.
TEST(LintFaultDisc, EachFaultGivesExactlyItsFinding) {
    TempDir disc;
    disc.Write("Tool.exe", "x");
    disc.Write("Pack/Packed.zip", "x");
    disc.Write("Setup.ini", kCleanDisc);
    const Findings clean = kor::lint::LintDisc(disc.Path());
    // Every finding on the fault disc is expected to come from a fault block, so the clean base
    // must produce none.
    ASSERT_TRUE(clean.empty()) << Show(clean);

    std::vector<Expected> expected;
    disc.Write("Setup.ini", FaultDisc(expected));
    Findings left = kor::lint::LintDisc(disc.Path());
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.fault->block);
        ASSERT_GT(e.line, 0);
        // A finding matches only when severity, section, key and line are equal and the reason
        // contains the fault's text.
        auto found = std::find_if(left.begin(), left.end(), [&](const Finding& f) {
            return f.severity == e.fault->severity && f.section == e.fault->section &&
                   f.key == e.fault->key && f.line == e.line &&
                   f.reason.find(e.fault->reason) != std::string::npos;
        });
        EXPECT_NE(found, left.end()) << "line " << e.line << "\n" << Show(left);
        // Each matched finding is removed, so one finding cannot satisfy two faults, and whatever
        // remains at the end is a finding no fault asked for.
        if (found != left.end()) left.erase(found);
    }
    EXPECT_TRUE(left.empty()) << "findings no fault asked for:\n" << Show(left);
}

TEST(LintBadInput, HugeBinaryOneLineAndAllWrongFilesGiveClearFindings) {
    // 131 is odd, so every run of 256 indices covers each byte value once, NUL included; the
    // content is the same on every run.
    std::string binary(4096, '\0');
    for (size_t i = 0; i < binary.size(); ++i)
        binary[i] = static_cast<char>((i * 131 + 7) % 256);
    struct Case {
        const char* what;
        std::string content;
        const char* reason;
        int line;
    } cases[] = {
        {"50 MB", "[Config]\n" + std::string(50u << 20, 'x'), "bytes, more than a configuration", 0},
        {"binary", binary, "binary content (NUL byte at offset ", 0},
        {"one 10 MB line", std::string(10u << 20, 'A'), "line of 10485760 characters", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir disc;
        disc.Write("Setup.ini", c.content);
        const Findings findings = kor::lint::LintDisc(disc.Path());
        ASSERT_EQ(findings.size(), 1u) << Show(findings);
        EXPECT_EQ(findings[0].severity, Severity::Error);
        EXPECT_EQ(findings[0].line, c.line);
        EXPECT_NE(findings[0].reason.find(c.reason), std::string::npos) << findings[0].reason;
    }
    // A file wrong on every line: the first findings and a count of the rest.
    std::string junk = "[Item_1]\n";
    for (int i = 0; i < 5000; ++i)
        junk += "Junk" + std::to_string(i) + "=1\n";
    // The text is linted with no disc index, so only its content is checked.
    const Findings many = kor::lint::LintSetupIni(junk, nullptr);
    // The list is kMaxFindings findings plus one summary entry; if each of the 5000 Junk keys
    // gives one finding, the 4000 unlisted ones leave kMaxFindings equal to 1000.
    ASSERT_EQ(many.size(), kor::lint::kMaxFindings + 1);
    EXPECT_EQ(many[0].key, "Junk0");
    EXPECT_EQ(many.back().reason, "4000 more findings are not listed");
    // A folder with no Setup.ini is reported as one finding and does not throw.
    const Findings none = kor::lint::LintDisc(std::string(KOR_SOURCE_DIR) + "/no/such/disc");
    ASSERT_EQ(none.size(), 1u);
    EXPECT_NE(none[0].reason.find("no readable Setup.ini"), std::string::npos);
}

// Damaged copies never crash the linter, and every finding it makes points into the copy.
TEST(LintMutations, TenThousandDamagedCopiesOfTheSample) {
    const std::string sample = ReadText(kSampleDisc + "/Setup.ini");
    // The index is loaded once and shared by every copy, so each copy is checked against the
    // sample disc's real files.
    kor::lint::DiscIndex disc;
    ASSERT_TRUE(disc.Load(kSampleDisc));
    // Copies are produced from a fixed seed and the sample text.
    IniMutator mutator(20261214, sample);
    size_t withFindings = 0, withErrors = 0;
    for (int i = 0; i < 10000; ++i) {
        const std::string copy = mutator.Next();
        const int lines = static_cast<int>(std::count(copy.begin(), copy.end(), '\n'));
        const Findings findings = kor::lint::LintSetupIni(copy, &disc);
        for (const Finding& f : findings) {
            ASSERT_TRUE(f.line >= 0 && f.line <= lines) << "copy " << i << ": line " << f.line;
            ASSERT_FALSE(f.reason.empty()) << "copy " << i;
            // A reason must fit on one line, since Show and other line-based output put one
            // finding per line.
            ASSERT_EQ(f.reason.find('\n'), std::string::npos) << "copy " << i << ": " << f.reason;
        }
        withFindings += !findings.empty();
        withErrors += kor::lint::FindingsStatus(findings) == 2;
    }
    // The sample has one broken link, so every copy that keeps it has an error; damage adds more.
    EXPECT_GT(withFindings, 9000u);
    EXPECT_GT(withErrors, 5000u);
}

} // namespace
} // namespace kortest
