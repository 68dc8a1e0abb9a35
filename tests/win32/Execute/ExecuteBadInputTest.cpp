// The execution engine's bad input on real folders and processes: links inside the folders it
// clears, folders it must never clear, sources that vanish mid-copy, response files it must not
// patch, paths over 260 characters and command texts that do not parse. Nothing outside the
// temporary copy or the copy's destination may change.
#include <gtest/gtest.h>

#include <atomic>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <thread>

#include "BadInputFiles.h"
#include "Config/CommandLine.h"
#include "Install/ExecuteProgram.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Text.h"
#include "Platform/MainThreadQueue.h"
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"
#include "RealRig.h"
#include "TestSupport.h"

using namespace kor;
namespace fs = std::filesystem;

namespace {

std::string ProgramFolder() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\')));
}

std::string TempRoot() {
    wchar_t temp[MAX_PATH + 1] = {};
    DWORD n = GetTempPathW(MAX_PATH + 1, temp);
    std::wstring w(temp, n);
    while (!w.empty() && w.back() == L'\\')
        w.pop_back();
    return FromWide(w);
}

fs::path P(const std::string& path) {
    return fs::path(ToWide(path));
}

std::string ReadAll(const std::string& path) {
    std::ifstream in(P(path), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteAll(const std::string& path, const std::string& content) {
    fs::create_directories(P(path).parent_path());
    std::ofstream(P(path), std::ios::binary | std::ios::trunc) << content;
}

bool Exists(const std::string& path) {
    return GetFileAttributesW(ToWide(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The modification time to the system's full precision.
uint64_t WrittenAt(const std::string& path) {
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(ToWide(path).c_str(), GetFileExInfoStandard, &data)) return 0;
    return (static_cast<uint64_t>(data.ftLastWriteTime.dwHighDateTime) << 32) |
           data.ftLastWriteTime.dwLowDateTime;
}

// Real files, processes, clock and shell in an otherwise simulated machine; every file-system
// call goes past the rig's hook first, which may change the real folders or refuse the call.
class Rig {
public:
    explicit Rig(badinput::HookedFiles::Hook hook = nullptr) {
        m_machine.Get().files = std::make_unique<badinput::HookedFiles>(std::move(hook));
        m_machine.Get().processes = MakeWin32Processes();
        m_machine.Get().clock = MakeWin32Clock();
        m_machine.Get().shell = MakeWin32Shell();
    }
    const std::string& Dir() const { return m_scratch.Path(); }
    badinput::Scratch& Scratch() { return m_scratch; }

private:
    kortest::ScopedSimMachine m_machine;
    badinput::Scratch m_scratch;
};

using Outcome = realtest::RunOutcome;

Outcome RunExe(const ExeParameter& exe, int32_t method = WaitHandle) {
    return realtest::RunProgram(exe, method);
}

ExeParameter CopyCommand(const std::string& from, const std::string& to) {
    ExeParameter exe;
    exe.InstallPath = "COPYFILE";
    exe.InstallParam = "\"" + from + "\",\"" + to + "\",/E";
    return exe;
}

// A folder holding the test installer and a sub-folder, as a driver folder on the disc.
std::string DriverFolder(const std::string& folder) {
    fs::create_directories(P(folder + "\\sub"));
    fs::copy_file(P(ProgramFolder() + "\\fakesetup.exe"), P(folder + "\\fakesetup.exe"));
    WriteAll(folder + "\\sub\\data.ini", "[Data]");
    return folder + "\\fakesetup.exe";
}

std::string Report(const std::string& dir) {
    return "/id=r /report=\"" + dir + "\"";
}

bool Ran(const std::string& dir) {
    return ReadAll(dir + "\\r.txt").find("end=") != std::string::npos;
}

} // namespace

// Clearing or removing a folder that holds a link removes the link at most: what it points at
// stays whole, an empty folder too. Where the system cannot remove the link (Wine cannot remove a
// link of the host), the call fails and says so; it never deletes through the link.
TEST(ExecuteBadInput, ClearAndRemoveLeaveWhatALinkPointsAt) {
    using badinput::LinkKind;
    const LinkKind kinds[] = {LinkKind::Junction, LinkKind::FolderSymlink, LinkKind::FileSymlink,
                              LinkKind::HostFolder, LinkKind::HostFile};
    int made = 0;
    for (LinkKind kind : kinds) {
        for (bool emptyTarget : {false, true}) {
            if (emptyTarget && badinput::IsFileLink(kind)) continue;
            // Clear, remove, and for a folder link remove the link named itself.
            for (int op = 0; op < (badinput::IsFileLink(kind) ? 2 : 3); ++op) {
                const char* opName[] = {"ClearFolder", "RemoveFolder", "RemoveFolder on the link"};
                SCOPED_TRACE(std::string(badinput::Name(kind)) + (emptyTarget ? ", empty target, " : ", ") +
                             opName[op]);
                Rig rig;
                const std::string outside = rig.Dir() + "\\outside", empty = rig.Dir() + "\\empty";
                WriteAll(outside + "\\precious.txt", "keep");
                WriteAll(outside + "\\deep\\more.txt", "more");
                fs::create_directories(P(empty));
                const std::string copy = rig.Dir() + "\\copy";
                WriteAll(copy + "\\setup.exe", "exe");
                WriteAll(copy + "\\sub\\a.txt", "a");
                const std::string target =
                    badinput::IsFileLink(kind) ? outside + "\\precious.txt" : (emptyTarget ? empty : outside);
                const std::string link = copy + "\\link";
                if (!rig.Scratch().MakeLink(kind, link, target)) {
                    std::cout << "[ info     ] cannot make a " << badinput::Name(kind) << " here\n";
                    break;
                }
                ++made;
                const auto before = kortest::FolderSnapshot(rig.Dir() + "\\outside");
                const uint64_t written = WrittenAt(outside + "\\precious.txt");
                kortest::LogCapture log;
                bool ok = op == 0 ? ClearFolder(copy) : RemoveFolder(op == 1 ? copy : link);
                EXPECT_EQ(kortest::FolderSnapshot(rig.Dir() + "\\outside"), before);
                EXPECT_EQ(ReadAll(outside + "\\precious.txt"), "keep");
                EXPECT_EQ(WrittenAt(outside + "\\precious.txt"), written);
                EXPECT_TRUE(fs::is_directory(P(empty)));
                if (badinput::IsHostLink(kind)) {
                    // Wine reaches the target through the name whatever it is asked: refused.
                    EXPECT_FALSE(ok);
                    EXPECT_TRUE(Exists(link));
                    EXPECT_TRUE(log.Contains("Not deleted, the name leads elsewhere: " + link));
                } else {
                    EXPECT_TRUE(ok);
                    EXPECT_FALSE(Exists(link));
                    EXPECT_EQ(Exists(copy), op != 1);
                }
            }
        }
    }
    if (made == 0) GTEST_SKIP() << "no kind of link can be made here";
}

// Drive roots, the Windows folder, the profile and their parents, as the real system names them,
// are refused before any file-system call is made.
TEST(ExecuteBadInput, FoldersThatMustNeverBeClearedAreRefusedUntouched) {
    std::vector<std::string> touched;
    Rig rig([&](const char* call, const std::string& path) {
        touched.push_back(std::string(call) + " " + path);
        return true; // nothing may reach the real folders
    });
    const std::string windows = Shell().GetSpecialFolder(SpecialFolder::Windows);
    const std::string profile = Shell().GetEnvironment("USERPROFILE");
    ASSERT_FALSE(windows.empty());
    ASSERT_FALSE(profile.empty());
    const std::string folders[] = {"C:\\",
                                   "C:",
                                   windows,
                                   UpperCase(windows) + "\\",
                                   windows + "\\System32\\..",
                                   profile,
                                   FolderOf(profile),
                                   profile + "\\.\\"};
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        kortest::LogCapture log;
        EXPECT_FALSE(ClearFolder(folder));
        EXPECT_FALSE(RemoveFolder(folder));
        EXPECT_TRUE(log.Contains("ClearFolder refused: " + folder));
        EXPECT_TRUE(log.Contains("RemoveFolder refused: " + folder));
    }
    EXPECT_TRUE(touched.empty()) << touched.front();
}

// The source changes under a real copy: a file goes as its copy begins, a sub-folder before it
// is entered, the program itself while its folder is copied. The copy ends with a log line, the
// start report says what happened, and nothing but the destination is written.
TEST(ExecuteBadInput, ASourceThatVanishesMidCopy) {
    const struct {
        const char* name;
        const char* call;     // the file-system call at which the source goes
        const char* at;       // ... on this path below the scratch folder
        const char* vanishes; // what goes, below the scratch folder
        bool tempCopy;        // the program's temporary copy rather than COPYFILE
        int32_t reported;     // a sub-folder's result is not the copy's
        const char* logged;
        const char* missing; // in the destination afterwards
    } cases[] = {
        {"a file, as its copy begins", "CopyFile", "src\\sub\\data.ini", "src\\sub\\data.ini", false, 1,
         "CopyFileW failed for ", "dst\\sub\\data.ini"},
        {"a top-level file", "CopyFile", "src\\top.txt", "src\\top.txt", false, 0, "CopyFiles: cannot copy ",
         "dst\\top.txt"},
        {"a sub-folder, before it is entered", "CreateFolders", "dst\\sub", "src\\sub", false, 1,
         "CopyFiles: cannot list ", "dst\\sub\\data.ini"},
        {"the program, while its folder is copied", "CopyFile", "KorBadInVanish\\fakesetup.exe",
         "KorBadInVanish\\fakesetup.exe", true, 0, "Temporary copy incomplete: ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string scratch;
        bool fired = false;
        Rig rig([&](const char* call, const std::string& path) {
            if (!fired && std::string(call) == c.call && EqualsNoCase(path, scratch + "\\" + c.at)) {
                fired = true;
                std::error_code ec;
                fs::remove_all(P(scratch + "\\" + c.vanishes), ec);
            }
            return false;
        });
        scratch = rig.Dir();
        const std::string source = rig.Dir() + (c.tempCopy ? "\\KorBadInVanish" : "\\src");
        const std::string program = DriverFolder(source);
        WriteAll(source + "\\top.txt", "top");
        WriteAll(rig.Dir() + "\\keep\\k.txt", "k");
        const std::string copy = TempRoot() + "\\KorBadInVanish";
        ExeParameter exe;
        if (c.tempCopy) {
            exe.InstallPath = program;
            exe.InstallParam = Report(rig.Dir());
            exe.CopyMode = "1";
            exe.RemoveTempDir = true;
        } else {
            exe = CopyCommand(source, rig.Dir() + "\\dst");
        }
        auto expected = kortest::FolderSnapshot(rig.Dir());
        Outcome out = RunExe(exe);
        ASSERT_TRUE(out.withinLimit);
        EXPECT_TRUE(fired);
        EXPECT_EQ(out.reported, c.reported);
        EXPECT_TRUE(out.LoggedPart(c.logged)) << out.Text();
        // Only what vanished and the destination differ.
        auto now = kortest::FolderSnapshot(rig.Dir());
        const std::string gone = fs::path(ToWide(c.vanishes)).generic_string();
        for (auto* entries : {&expected, &now})
            std::erase_if(*entries, [&](const auto& e) {
                return e.first == gone || e.first.starts_with(gone + "/") || e.first.starts_with("dst");
            });
        EXPECT_EQ(now, expected);
        if (c.tempCopy) {
            EXPECT_FALSE(Ran(rig.Dir()));
            EXPECT_FALSE(Exists(copy));
        } else {
            EXPECT_FALSE(Exists(rig.Dir() + "\\" + c.missing));
            EXPECT_TRUE(Exists(rig.Dir() + "\\dst\\fakesetup.exe") || c.reported == 0);
        }
        std::error_code ignored;
        fs::remove_all(P(copy), ignored);
    }
}

// A response file of 50 MB or with NUL bytes is copied as it is and logged; the installer still
// starts from the copy. A plain one is patched, in the copy only.
TEST(ExecuteBadInput, ResponseFilesThatCannotBePatchedAreLeftAlone) {
    const struct {
        const char* name;
        std::string content;
        std::string patched; // what the copy holds afterwards
        const char* logged;
    } cases[] = {
        {"50 MB", "BootOption=1\r\n" + std::string(50 << 20, ';'), "", "larger than 1 MB"},
        {"binary", std::string("[Options]\r\nBootOption=1\r\n\0\x02\x7f", 28), "", "not a text file"},
        {"plain text", "[Options]\r\nBootOption=1\r\n", "[Options]\r\nBootOption=0\r\n", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        const std::string source = rig.Dir() + "\\KorBadInRsp";
        ExeParameter exe;
        exe.InstallPath = DriverFolder(source);
        exe.InstallParam = Report(rig.Dir());
        exe.CopyMode = "1";
        exe.BootOptionFile = "sub\\setup.iss";
        WriteAll(source + "\\sub\\setup.iss", c.content);
        const std::string copy = TempRoot() + "\\KorBadInRsp";
        Outcome out = RunExe(exe);
        ASSERT_TRUE(out.withinLimit);
        EXPECT_EQ(out.reported, 1);
        EXPECT_TRUE(Ran(rig.Dir())) << out.Text();
        EXPECT_TRUE(ReadAll(source + "\\sub\\setup.iss") == c.content) << "the source is never patched";
        const std::string copied = ReadAll(copy + "\\sub\\setup.iss");
        EXPECT_TRUE(copied == (c.logged ? c.content : c.patched)) << copied.size() << " bytes";
        if (c.logged) {
            EXPECT_TRUE(out.LoggedPart(std::string(c.logged) + ": " + copy + "\\sub\\setup.iss"))
                << out.Text();
        }
        std::error_code ignored;
        fs::remove_all(P(copy), ignored);
    }
}

// Paths of more than 300 characters: the copy of a driver folder that lies that deep, and that
// holds such paths, the program started from it, a COPYFILE into a folder that deep and the
// removal of such trees. Windows without the long-path setting cannot open such names at all.
TEST(ExecuteBadInput, PathsOfMoreThan300Characters) {
    if (!badinput::RunningUnderWine()) GTEST_SKIP() << "names over 260 characters need the long-path setting";
    Rig rig;
    std::string deep = rig.Dir();
    for (int i = 0; deep.size() < 300; ++i)
        deep += "\\" + std::string(40, static_cast<char>('a' + i));
    const std::string source = deep + "\\Drivers(KorBadInLong)";
    std::string inner = source + "\\sub";
    for (int i = 0; inner.size() - source.size() < 280; ++i)
        inner += "\\" + std::string(40, static_cast<char>('k' + i));
    ExeParameter exe;
    exe.InstallPath = DriverFolder(source);
    exe.InstallParam = Report(rig.Dir());
    exe.CopyMode = "2";
    exe.RemoveTempDir = true;
    WriteAll(inner + "\\deep.txt", "deep");
    ASSERT_GT(exe.InstallPath.size(), 300u);
    const std::string copy = TempRoot() + "\\KorBadInLong";
    const auto source0 = kortest::FolderSnapshot(source);
    Outcome out = RunExe(exe);
    ASSERT_TRUE(out.withinLimit);
    EXPECT_EQ(out.reported, 1) << out.Text();
    EXPECT_TRUE(Ran(rig.Dir()));
    EXPECT_TRUE(out.LoggedPart("Install Path = " + copy + "\\fakesetup.exe"));
    EXPECT_FALSE(Exists(copy)) << "the copy and its long names are removed";
    EXPECT_EQ(kortest::FolderSnapshot(source), source0);

    const std::string target = deep + "\\copied";
    Outcome copied = RunExe(CopyCommand(source, target));
    EXPECT_EQ(copied.reported, 1) << copied.Text();
    const std::string arrived = target + inner.substr(source.size()) + "\\deep.txt";
    ASSERT_GT(arrived.size(), 500u);
    EXPECT_EQ(ReadAll(arrived), "deep");
    EXPECT_TRUE(RemoveFolder(target));
    EXPECT_FALSE(Exists(target));
    EXPECT_EQ(kortest::FolderSnapshot(source), source0);
}

// Parameter texts the program or the command interpreter cannot parse still make a run that ends;
// one longer than a process command line or the interpreter takes is refused before the start.
TEST(ExecuteBadInput, CommandTextsThatDoNotParse) {
    const struct {
        const char* name;
        int32_t method;
        std::string tail; // after the report options
        int32_t reported;
        bool ran;
        const char* logged;
    } cases[] = {
        {"unbalanced quote to the program", WaitHandle, " \"/sleep=10", 1, false, "Break by handle closed"},
        {"unbalanced quote through the interpreter", CmdCall, " \"/sleep=10", 1, false,
         "CmdCall installCmd = "},
        {"30 000 blanks", WaitHandle, std::string(30000, ' ') + "/sleep=10", 1, true,
         "Break by handle closed"},
        {"32 KB", WaitHandle, " /sleep=10" + std::string(32 * 1024, ' '), 0, false,
         "Install Param too long to start: "},
        {"8 200 characters through the interpreter", CmdCall, std::string(8200, ' ') + "/sleep=10", 0, false,
         "CmdCall installCmd too long for the command interpreter: "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig;
        ExeParameter exe;
        exe.InstallPath = ProgramFolder() + "\\fakesetup.exe";
        exe.InstallParam = Report(rig.Dir()) + c.tail;
        Outcome out = RunExe(exe, c.method);
        ASSERT_TRUE(out.withinLimit);
        EXPECT_EQ(out.reported, c.reported);
        EXPECT_EQ(Ran(rig.Dir()), c.ran);
        EXPECT_TRUE(out.LoggedPart(c.logged)) << out.Text();
    }
}
