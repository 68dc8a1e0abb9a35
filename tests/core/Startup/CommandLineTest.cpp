// Command-line text, switches, start-from-disc detection and the process list.
#include <gtest/gtest.h>

#include "Config/CommandLine.h"
#include "Platform/Sim/SimParts.h"
#include "TestSupport.h"

namespace {

// The one-argument form trims spaces and tabs at both ends and upper-cases everything. The
// no-argument form does the same to the simulated process's command line.
TEST(CommandLine, TextIsUpperCasedAndTrimmed) {
    EXPECT_EQ(kor::CommandLineText("  \"c:\\disc\\korsetup.exe\" /debug \t"),
              "\"C:\\DISC\\KORSETUP.EXE\" /DEBUG");
    EXPECT_EQ(kor::CommandLineText(""), "");
    kor::SimOptions options;
    options.commandLine = "\"C:\\Disc\\KorSetup.exe\" /second ";
    kortest::ScopedSimMachine sim(options);
    EXPECT_EQ(kor::CommandLineText(), "\"C:\\DISC\\KORSETUP.EXE\" /SECOND");
}

// HasSwitch is a plain substring search with no token boundaries, so a switch matches inside a
// path or when glued to another switch. It expects an already upper-cased text and pattern. An
// empty pattern never matches.
TEST(CommandLine, SwitchesAreSubstringsAnywhere) {
    const std::string text = kor::CommandLineText("\"D:\\/SECOND\\KorSetup.exe\" /inifile=x/debug");
    EXPECT_TRUE(kor::HasSwitch(text, "/SECOND")); // inside the path
    EXPECT_TRUE(kor::HasSwitch(text, "/DEBUG"));  // glued to another switch
    EXPECT_TRUE(kor::HasSwitch(text, "/INIFILE="));
    EXPECT_FALSE(kor::HasSwitch(text, "/SETLOG"));
    EXPECT_FALSE(kor::HasSwitch(text, "/debug")); // switches are given upper-case
    EXPECT_FALSE(kor::HasSwitch(text, ""));
}

// The result is the upper-cased text after the first occurrence of the upper-cased executable
// path. This is why the closing quote of a quoted path stays at the front of the result. If the
// path is not found, or is empty, the result is an empty string.
TEST(CommandLine, ArgumentsAfterExecutablePath) {
    const struct {
        const char* commandLine;
        const char* exePath;
        const char* expected;
    } cases[] = {
        {"\"C:\\Disc\\KorSetup.exe\" /debug", "C:\\Disc\\KorSetup.exe", "\" /DEBUG"},
        {"\"c:\\disc\\korsetup.exe\" /Debug", "C:\\Disc\\KorSetup.exe", "\" /DEBUG"}, // found in upper case
        {"KorSetup.exe /debug", "C:\\Disc\\KorSetup.exe", ""},                        // not found
        {"C:\\A.exe C:\\A.exe /x", "C:\\A.exe", " C:\\A.EXE /X"},                     // first occurrence
        {"C:\\A.exe", "C:\\A.exe", ""},
        {"anything", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.commandLine);
        EXPECT_EQ(kor::CommandLineArguments(c.commandLine, c.exePath), c.expected);
    }
}

// FolderOf keeps everything up to and including the last backslash, or the drive colon when there
// is no backslash. FileNameOf returns the rest. A default simulated machine runs
// C:\Disc\KorSetup.exe.
TEST(CommandLine, FolderAndFileName) {
    EXPECT_EQ(kor::FolderOf("C:\\Disc\\KorSetup.exe"), "C:\\Disc\\");
    EXPECT_EQ(kor::FileNameOf("C:\\Disc\\KorSetup.exe"), "KorSetup.exe");
    EXPECT_EQ(kor::FolderOf("D:KorSetup.exe"), "D:");
    EXPECT_EQ(kor::FolderOf("KorSetup.exe"), "");
    EXPECT_EQ(kor::FileNameOf("KorSetup.exe"), "KorSetup.exe");
    kortest::ScopedSimMachine sim;
    EXPECT_EQ(kor::ExecutableFolder(), "C:\\Disc\\");
    EXPECT_EQ(kor::ExecutableFileName(), "KorSetup.exe");
}

// A start counts as a disc start when the executable's drive has type 5. It also counts when a
// folder named drivers, matched case-insensitively, lies beside the executable. Drive type 2, or a
// plain file named drivers, does not count.
TEST(DiscStart, CdRomDriveOrDriversFolder) {
    {
        kor::SimOptions options;
        options.executablePath = "D:\\KorSetup.exe";
        kortest::ScopedSimMachine sim(options);
        EXPECT_FALSE(kor::DiscStart());
        kor::SimShellOf(sim.Get())->SetDriveType('D', 5);
        EXPECT_TRUE(kor::DiscStart());
        kor::SimShellOf(sim.Get())->SetDriveType('D', 2); // removable is not a disc
        EXPECT_FALSE(kor::DiscStart());
    }
    {
        kortest::ScopedSimMachine sim; // C:\Disc\KorSetup.exe on a fixed drive
        EXPECT_FALSE(kor::DiscStart());
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Disc"));
        ASSERT_TRUE(sim.Get().Files().WriteFile("C:\\Disc\\drivers", "a file, not a folder"));
        EXPECT_FALSE(kor::DiscStart());
        ASSERT_TRUE(sim.Get().Files().DeleteFile("C:\\Disc\\drivers"));
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Disc\\Drivers"));
        EXPECT_TRUE(kor::DiscStart());
    }
}

// The search is a case-insensitive substring match against each listed executable name. The list
// is read on every call, so SetProcesses takes effect at once, and an empty list finds nothing.
TEST(IsProcessRunning, CaseInsensitiveSubstringOfExeNames) {
    kortest::ScopedSimMachine sim;
    kor::SimProcessesOf(sim.Get())->SetProcesses(
        {{1, 0, "System"}, {4, 1, "explorer.exe"}, {9, 4, "QUILLON.EXE"}});
    EXPECT_TRUE(kor::IsProcessRunning("Quillon.exe"));
    EXPECT_TRUE(kor::IsProcessRunning("plorer"));
    EXPECT_FALSE(kor::IsProcessRunning("QuillonLdr.exe"));
    EXPECT_FALSE(kor::IsProcessRunning("notepad.exe"));
    kor::SimProcessesOf(sim.Get())->SetProcesses({{9, 4, "old-Quillon.exe.bak"}});
    EXPECT_TRUE(kor::IsProcessRunning("quillon.EXE"));
    kor::SimProcessesOf(sim.Get())->SetProcesses({});
    EXPECT_FALSE(kor::IsProcessRunning("Quillon.exe"));
}

// FormatLanguageId zero-pads to four upper-case hex digits. UserLanguageId formats the simulated
// user's language.
TEST(LanguageId, FourUpperCaseHexDigits) {
    EXPECT_EQ(kor::FormatLanguageId(0x0411), "0411");
    EXPECT_EQ(kor::FormatLanguageId(0x0409), "0409");
    EXPECT_EQ(kor::FormatLanguageId(0x001A), "001A");
    EXPECT_EQ(kor::FormatLanguageId(0xabcd), "ABCD");
    kor::SimOptions options;
    options.languageId = 0x0411;
    kortest::ScopedSimMachine sim(options);
    EXPECT_EQ(kor::UserLanguageId(), "0411");
}

} // namespace
