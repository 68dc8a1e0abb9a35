// KorSetup.exe refusing to start on what it cannot use: a configuration that would give a blank
// window ends with the missing-configuration message, and a profile dump that cannot be written
// ends with exit code 1 and says so without /DEBUG.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include <windows.h>

#include "Platform/Win32/WinText.h"
#include "SetupProcess.h"

namespace {

using kortest::ReadFileBytes;
using kortest::WinPath;

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(kor::ToWide(path)), std::ios::binary) << bytes;
}

std::string Utf16Le(const std::string& ascii) {
    std::string out;
    for (char c : ascii) {
        out += c;
        out += '\0';
    }
    return out;
}

// Runs the program to its end (at most 90 s); whether a main window showed on the way.
struct Outcome {
    DWORD exitCode = 259;
    bool formShown = false;
    std::string output;
};

Outcome RunToEnd(const std::string& folder, const std::string& arguments) {
    Outcome run;
    kortest::SetupProcess started;
    const std::string log = folder + "\\out.txt";
    if (!kortest::StartSetup(folder, arguments, started, log)) {
        ADD_FAILURE() << "cannot start in " << folder;
        return run;
    }
    for (int i = 0; i < 900 && WaitForSingleObject(started.process.Get(), 100) == WAIT_TIMEOUT; ++i)
        if (kortest::FindSetupForm(started.pid)) run.formShown = true;
    if (WaitForSingleObject(started.process.Get(), 0) == WAIT_TIMEOUT) {
        ADD_FAILURE() << "still running: " << arguments;
        TerminateProcess(started.process.Get(), 1);
    }
    GetExitCodeProcess(started.process.Get(), &run.exitCode);
    run.output = ReadFileBytes(log);
    return run;
}

std::string MakeFolder(const std::string& name) {
    const std::string folder = WinPath(std::string(KOR_BINARY_DIR) + "/start-refusal/" + name);
    std::filesystem::create_directories(std::filesystem::path(kor::ToWide(folder)));
    return folder;
}

TEST(StartRefusal, UnusableConfigurationEndsWithTheMissingConfigurationMessage) {
    const struct {
        const char* name;
        const char* file; // written into the folder unless null
        std::string content;
        std::string iniPath; // relative to the folder
        const char* reason;
    } cases[] = {
        {"missing", nullptr, "", "Nothing.ini", "file not found"},
        {"folder", nullptr, "", ".", "a folder, not a file"},
        {"noise", "Noise.ini", std::string("\x89\x00\x17\xFEgarbage\x00\x01\x02[\x00", 17), "Noise.ini",
         "binary content"},
        {"utf16", "Wide.ini", Utf16Le("[Config]\r\nItemQuantity=1\r\n[Item_1]\r\nTitle=One\r\nTab=0\r\n"),
         "Wide.ini", "UTF-16 text without a byte-order mark"},
        {"toolong", nullptr, "", std::string(300, 'L') + "\\Setup.ini", "longer than the system allows"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string folder = MakeFolder(std::string("config-") + c.name);
        if (c.file) WriteBytes(folder + "\\" + c.file, c.content);
        const Outcome run = RunToEnd(folder, "/DEBUG /INIFILE=" + folder + "\\" + c.iniPath);
        // The window stays fully transparent behind the message (the missing-configuration end),
        // and the program ends by itself.
        EXPECT_EQ(run.exitCode, 0u);
        EXPECT_NE(run.output.find("Configuration unusable"), std::string::npos) << run.output;
        EXPECT_NE(run.output.find(c.reason), std::string::npos);
        EXPECT_NE(run.output.find("Can not find configuration file, this program will close."),
                  std::string::npos);
    }
}

TEST(StartRefusal, ProfileDumpThatCannotBeWrittenEndsWithOne) {
    const std::string folder = MakeFolder("dump");
    const struct {
        const char* name;
        std::string target;
        DWORD exitCode;
    } cases[] = {
        {"no such folder", folder + "\\missing\\deeper\\pc.ini", 1},
        {"a folder", folder, 1},
        {"written", folder + "\\pc.ini", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Outcome run = RunToEnd(folder, "/DUMPPROFILE=" + c.target);
        EXPECT_EQ(run.exitCode, c.exitCode) << run.output;
        EXPECT_FALSE(run.formShown);
        if (c.exitCode != 0) {
            EXPECT_NE(run.output.find("Profile dump failed: cannot write"), std::string::npos) << run.output;
        } else {
            EXPECT_EQ(run.output, "");
            EXPECT_NE(ReadFileBytes(c.target).find("KorSetup.exe /DUMPPROFILE"), std::string::npos);
        }
    }
}

} // namespace
