// The temporary copy a program is started from: every copy mode, the response-file patch and the
// inputs that must leave everything outside the copy alone.
#include <gtest/gtest.h>

#include "Install/TempCopy.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

using kor::Files;
// The simulated machine's temporary folder, without a trailing separator, so expected paths are
// built by appending a backslash and a name.
const std::string kTemp = "C:\\Users\\User\\AppData\\Local\\Temp";

struct ModeCase {
    const char* name;
    const char* program;
    const char* mode;
    std::string startPath; // expected
    std::string tempDir;   // expected
    // Only the last row expects no file at the start path.
    bool copied = true;
};

// Mode "0" runs the program in place and gives an empty tempDir. "1" copies the program's folder
// under the same name. "2" uses the text inside the folder name's parentheses, or the whole name
// when there are none. A folder path as mode copies that folder. CopyOneFileOnly names both the
// folder and the file Name_Language.ext, as in Board.pdf under English giving Board_English.pdf.
TEST(PrepareTempCopy, EveryCopyMode) {
    const ModeCase cases[] = {
        {"in place", "D:\\Drivers\\LAN(10.1)\\setup.exe", "0", "D:\\Drivers\\LAN(10.1)\\setup.exe", ""},
        {"program folder", "D:\\Drivers\\LAN(10.1)\\setup.exe", "1", kTemp + "\\LAN(10.1)\\setup.exe",
         kTemp + "\\LAN(10.1)"},
        {"name in parentheses", "D:\\Drivers\\LAN(10.1)\\setup.exe", "2", kTemp + "\\10.1\\setup.exe",
         kTemp + "\\10.1"},
        {"no parentheses: the whole name", "D:\\Drivers\\Audio\\setup.exe", "2", kTemp + "\\Audio\\setup.exe",
         kTemp + "\\Audio"},
        {"a named folder", "D:\\Drivers\\Audio\\setup.exe", "D:\\Drivers\\LAN(10.1)\\",
         kTemp + "\\LAN(10.1)\\setup.exe", kTemp + "\\LAN(10.1)"},
        {"one manual", "D:\\Manual\\English\\Board.pdf", "CopyOneFileOnly",
         kTemp + "\\Board_English.pdf\\Board_English.pdf", kTemp + "\\Board_English.pdf"},
        {"a document that is no PDF keeps its own kind", "D:\\Manual\\English\\Tool.msi", "CopyOneFileOnly",
         kTemp + "\\Tool_English.msi\\Tool_English.msi", kTemp + "\\Tool_English.msi"},
        {"no language folder", "D:\\Docs\\Readme.txt", "CopyOneFileOnly",
         kTemp + "\\Readme_.txt\\Readme_.txt", kTemp + "\\Readme_.txt"},
        {"mode text is exact case: a folder of that name", "D:\\Drivers\\Audio\\setup.exe", "copyonefileonly",
         kTemp + "\\copyonefileonly\\setup.exe", kTemp + "\\copyonefileonly", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Every source file is put on each fresh machine, so the named-folder row can copy
        // LAN(10.1) while the program given is under Audio.
        kortest::ScopedSimMachine m;
        m.Put("D:\\Drivers\\LAN(10.1)\\setup.exe", "lan");
        m.Put("D:\\Drivers\\LAN(10.1)\\Sub\\drv.inf", "inf");
        m.Put("D:\\Drivers\\Audio\\setup.exe", "audio");
        m.Put("D:\\Manual\\English\\Board.pdf", "pdf");
        m.Put("D:\\Manual\\English\\Tool.msi", "msi");
        m.Put("D:\\Docs\\Readme.txt", "txt");
        kor::TempCopy copy = kor::PrepareTempCopy(c.program, c.mode, "");
        EXPECT_EQ(copy.path, c.startPath);
        EXPECT_EQ(copy.tempDir, c.tempDir);
        EXPECT_EQ(Files().FileExists(c.startPath), c.copied);
    }
}

TEST(PrepareTempCopy, AFolderNamedCopyModeIsCopiedWithSubFolders) {
    kortest::ScopedSimMachine m;
    m.Put("D:\\Drivers\\LAN(10.1)\\setup.exe", "lan");
    m.Put("D:\\Drivers\\LAN(10.1)\\Sub\\drv.inf", "inf");
    kor::PrepareTempCopy("D:\\Drivers\\LAN(10.1)\\setup.exe", "1", "");
    // Mode "1" copies sub-folders as well.
    EXPECT_TRUE(Files().FileExists(kTemp + "\\LAN(10.1)\\Sub\\drv.inf"));
    // The manual keeps only its new name.
    m.Put("D:\\Manual\\English\\Board.pdf", "pdf");
    kor::PrepareTempCopy("D:\\Manual\\English\\Board.pdf", "CopyOneFileOnly", "");
    // The original file name must not appear next to the renamed copy.
    EXPECT_FALSE(Files().FileExists(kTemp + "\\Board_English.pdf\\Board.pdf"));
}

TEST(PrepareTempCopy, AnOldCopyIsClearedFirst) {
    kortest::ScopedSimMachine m;
    m.Put("D:\\Drivers\\Audio\\setup.exe", "audio");
    m.Put(kTemp + "\\Audio\\stale.dll", "old");
    kor::PrepareTempCopy("D:\\Drivers\\Audio\\setup.exe", "1", "");
    // The stale file from an earlier copy is removed before the new copy is made.
    EXPECT_FALSE(Files().FileExists(kTemp + "\\Audio\\stale.dll"));
    EXPECT_TRUE(Files().FileExists(kTemp + "\\Audio\\setup.exe"));
}

TEST(PrepareTempCopy, AnOldCopyThatCannotBeClearedIsSaidInTheLog) {
    kortest::ScopedSimMachine m;
    m.Put("D:\\Drivers\\Audio\\setup.exe", "audio");
    m.Put(kTemp + "\\Audio\\locked.dll", "old");
    // Deleting locked.dll fails, so the old copy cannot be cleared. The log says so, and the new
    // copy and its start path are still made.
    kor::SimFileSystemOf(m.Get())->Faults().FailWhenContains(kor::SimOp::FileDelete, "locked.dll");
    kortest::LogCapture log;
    kor::TempCopy copy = kor::PrepareTempCopy("D:\\Drivers\\Audio\\setup.exe", "1", "");
    EXPECT_TRUE(log.Contains("Temporary copy: the old copy is not cleared: " + kTemp + "\\Audio"));
    EXPECT_EQ(copy.path, kTemp + "\\Audio\\setup.exe");
    EXPECT_TRUE(Files().FileExists(copy.path));
}

TEST(PrepareTempCopy, NamesThatWouldLeaveTheTemporaryFolderAreRefused) {
    // Mode "2" turns "Up(..)" into "..", which would climb out of Temp. A drive root has no folder
    // name to use. Both are refused with empty paths, and the file beside Temp must survive.
    for (const char* folder : {"D:\\Drivers\\Up(..)\\", "D:\\"}) {
        SCOPED_TRACE(folder);
        kortest::ScopedSimMachine m;
        m.Put(std::string(folder) + "setup.exe", "x");
        m.Put("C:\\Users\\User\\AppData\\Local\\keep.txt", "keep");
        kortest::LogCapture log;
        kor::TempCopy copy = kor::PrepareTempCopy(std::string(folder) + "setup.exe", "2", "");
        EXPECT_EQ(copy.path, "");
        EXPECT_EQ(copy.tempDir, "");
        EXPECT_TRUE(log.Contains("Temporary copy refused"));
        EXPECT_TRUE(Files().FileExists("C:\\Users\\User\\AppData\\Local\\keep.txt"));
    }
}

struct BootCase {
    const char* name;
    std::string before;
    std::string after;
};

// Any line whose key contains BootOption, in any case and with spaces around the key, is rewritten
// as exactly BootOption=0. A line without '=' stays, and the value is compared untrimmed, so " 0"
// and an empty value count as not zero. Every line comes out ending in CRLF.
TEST(PatchBootOption, ForcesEveryOtherValueToZero) {
    const BootCase cases[] = {
        {"spaced value", "[Options]\r\nBootOption = 1\r\n", "[Options]\r\nBootOption=0\r\n"},
        {"already zero stays", "BootOption=0\r\nName=x\r\n", "BootOption=0\r\nName=x\r\n"},
        {"no equals stays", "BootOptionX\r\n", "BootOptionX\r\n"},
        {"any case, any line ending", "bootoption=2\nOther=1\n", "BootOption=0\r\nOther=1\r\n"},
        {"empty value is not zero", "XBOOTOPTIONY=\r\n", "BootOption=0\r\n"},
        {"value kept untrimmed", "BootOption= 0\r\n", "BootOption=0\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        kortest::ScopedSimMachine m;
        m.Put("C:\\Copy\\setup.iss", c.before);
        EXPECT_TRUE(kor::PatchBootOption("C:\\Copy\\setup.iss"));
        std::string text;
        ASSERT_TRUE(Files().ReadFile("C:\\Copy\\setup.iss", text));
        EXPECT_EQ(text, c.after);
    }
}

TEST(PatchBootOption, BinaryAndHugeFilesAreLeftAlone) {
    kortest::ScopedSimMachine m;
    // The explicit length of 17 keeps the embedded NUL and the two bytes after it; the literal
    // alone would stop at the NUL.
    std::string binary("BootOption=1\r\n\0\x01\x02", 17);
    m.Put("C:\\Copy\\bin.iss", binary);
    // The header line is followed by 2 << 20 filler bytes.
    std::string huge = "BootOption=1\r\n" + std::string(2 << 20, 'x');
    m.Put("C:\\Copy\\huge.iss", huge);
    kortest::LogCapture log;
    EXPECT_FALSE(kor::PatchBootOption("C:\\Copy\\bin.iss"));
    EXPECT_FALSE(kor::PatchBootOption("C:\\Copy\\huge.iss"));
    // The missing file also gives false. The two existing files must keep their exact content and
    // size.
    EXPECT_FALSE(kor::PatchBootOption("C:\\Copy\\missing.iss"));
    std::string text;
    ASSERT_TRUE(Files().ReadFile("C:\\Copy\\bin.iss", text));
    EXPECT_EQ(text, binary);
    EXPECT_EQ(Files().FileSize("C:\\Copy\\huge.iss"), static_cast<int64_t>(huge.size()));
    EXPECT_TRUE(log.Contains("not a text file"));
}

TEST(PrepareTempCopy, PatchesTheResponseFileInsideTheCopyOnly) {
    kortest::ScopedSimMachine m;
    m.Put("D:\\Drivers\\Audio\\setup.exe", "audio");
    m.Put("D:\\Drivers\\Audio\\setup.iss", "BootOption=1\r\n");
    m.Put(kTemp + "\\outside.iss", "BootOption=1\r\n");
    // The response file is patched only in the copy under Temp; the source stays at 1.
    kor::PrepareTempCopy("D:\\Drivers\\Audio\\setup.exe", "1", "setup.iss");
    std::string copied, source, outside;
    ASSERT_TRUE(Files().ReadFile(kTemp + "\\Audio\\setup.iss", copied));
    ASSERT_TRUE(Files().ReadFile("D:\\Drivers\\Audio\\setup.iss", source));
    EXPECT_EQ(copied, "BootOption=0\r\n");
    EXPECT_EQ(source, "BootOption=1\r\n");
    // A relative name that climbs out of the copy with ".." is not patched.
    kor::PrepareTempCopy("D:\\Drivers\\Audio\\setup.exe", "1", "..\\outside.iss");
    ASSERT_TRUE(Files().ReadFile(kTemp + "\\outside.iss", outside));
    EXPECT_EQ(outside, "BootOption=1\r\n");
}

} // namespace
