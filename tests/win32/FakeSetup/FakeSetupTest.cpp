// fakesetup.exe, the fake installer of the end-to-end tests: process trees of a given shape, exit
// codes passed up, a resident child left running, uninstall entries and files written.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"
#include "TestSupport.h"

using namespace kor;

namespace {

// Bounds both the wait for one run in RunToEnd and the report polling in WaitForEnds, at 60
// seconds each.
constexpr DWORD kRunLimitMs = 60000;

std::string FakeSetupPath() {
    std::wstring path(32768, L'\0');
    // The buffer holds 32768 wide characters and is cut back to the count the call returns; the
    // program's folder, up to its last backslash, is kept and fakesetup.exe is appended.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path.substr(0, path.find_last_of(L'\\') + 1)) + "fakesetup.exe";
}

struct Run {
    UniqueHandle process;
    DWORD pid = 0;
};

// Quotes the path so a folder with blanks stays one argument; on failure the Run keeps an empty
// handle and pid 0.
Run Start(const std::string& arguments) {
    std::wstring line = ToWide("\"" + FakeSetupPath() + "\" " + arguments);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    Run run;
    if (CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi)) {
        // Only the process is waited on, so the thread handle is closed at once.
        CloseHandle(pi.hThread);
        run.process.Reset(pi.hProcess);
        run.pid = pi.dwProcessId;
    }
    return run;
}

// The exit code, or -1 when it did not start or end in time.
long RunToEnd(const std::string& arguments) {
    Run run = Start(arguments);
    DWORD code = 0;
    // Short-circuit order matters: with no handle there is no wait, and a timeout skips the
    // exit-code read, so each failure gives -1.
    if (!run.process || WaitForSingleObject(run.process.Get(), kRunLimitMs) != WAIT_OBJECT_0 ||
        !GetExitCodeProcess(run.process.Get(), &code))
        return -1;
    return static_cast<long>(code);
}

std::string ReadText(const std::string& path) {
    // Binary mode keeps the \r\n pairs, which the ledger case compares byte for byte.
    std::ifstream in(std::filesystem::path(ToWide(path)), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// One process's report: its keys, and the "child=<pid> exit=<code>" lines in order.
struct Report {
    std::map<std::string, std::string> values;
    std::vector<std::string> children;
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    unsigned long long Number(const std::string& key) const {
        auto it = values.find(key);
        return it == values.end() ? 0 : std::stoull(it->second);
    }
};

// A missing file reads as empty text, so the Report has no keys and Has("end") stays false.
Report ReadReport(const std::string& folder, const std::string& id) {
    Report r;
    std::istringstream lines(ReadText(folder + "\\" + id + ".txt"));
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const size_t eq = line.find('=');
        // child= lines are tested before the '=' split; otherwise every one would land under the
        // key "child" and overwrite the last, losing their order.
        if (line.rfind("child=", 0) == 0)
            r.children.push_back(line.substr(6));
        else if (eq != std::string::npos)
            r.values[line.substr(0, eq)] = line.substr(eq + 1);
    }
    return r;
}

// Every named report has its end line, within the limit.
bool WaitForEnds(const std::string& folder, const std::vector<std::string>& ids) {
    // Rereads every named report each 100 ms until all have an end line, giving up after the same
    // 60-second limit.
    for (DWORD waited = 0; waited < kRunLimitMs; waited += 100) {
        bool all = true;
        for (const std::string& id : ids)
            all = all && ReadReport(folder, id).Has("end");
        if (all) return true;
        Sleep(100);
    }
    return false;
}

std::string ChildLine(const Report& child) {
    // Builds "<pid> exit=<code>", the same text ReadReport keeps after "child="; at() throws if
    // either key is absent.
    return child.values.at("pid") + " exit=" + child.values.at("exit");
}

} // namespace

// A root waiting for three children, two of which wait for their three leaves and one of which
// does not, and a resident child that outlives the root.
TEST(FakeSetup, TreeOfOnePlusThreePlusNine) {
    kortest::TempDir dir;
    const std::string report = " /report=\"" + dir.Path() + "\"";
    std::string root = "/id=r /wait /exit=7" + report;
    std::vector<std::string> all{"r"};
    // Example: for m=2 the middle process has exit 12 and waits; its leaf l=3 is m2l3, sleeps 300
    // ms and exits 100+20+3=123. Only m=3 omits /wait.
    for (int m = 1; m <= 3; ++m) {
        const std::string mid = "m" + std::to_string(m);
        std::string args =
            "/id=" + mid + " /exit=" + std::to_string(10 + m) + report + (m < 3 ? " /wait" : "");
        for (int l = 1; l <= 3; ++l) {
            const std::string leaf = mid + "l" + std::to_string(l);
            args += " /child=[/id=" + leaf + " /sleep=" + std::to_string(100 * l) +
                    " /exit=" + std::to_string(100 + 10 * m + l) + report + "]";
            all.push_back(leaf);
        }
        root += " /child=[" + args + "]";
        all.push_back(mid);
    }
    // The resident sleeps 120 seconds, longer than the run limit, so it is still running when
    // checked below.
    root += " /resident=[/id=res /sleep=120000" + report + "]";

    // RunToEnd waits only for the root, so m3 and its leaves, which nobody waits for, may still
    // run; WaitForEnds covers them.
    ASSERT_EQ(RunToEnd(root), 7);
    ASSERT_TRUE(WaitForEnds(dir.Path(), all));
    std::map<std::string, Report> r;
    for (const std::string& id : all)
        r[id] = ReadReport(dir.Path(), id);

    std::vector<std::string> rootChildren;
    for (int m = 1; m <= 3; ++m) {
        SCOPED_TRACE(m);
        const Report& mid = r["m" + std::to_string(m)];
        EXPECT_EQ(mid.values.at("parent"), r["r"].values.at("pid"));
        EXPECT_EQ(mid.Number("exit"), 10u + m);
        // Start values are compared as numbers, so a child may share its parent's start value but
        // never precede it.
        EXPECT_GE(mid.Number("start"), r["r"].Number("start"));
        rootChildren.push_back(ChildLine(mid));
        std::vector<std::string> leafLines;
        for (int l = 1; l <= 3; ++l) {
            const Report& leaf = r["m" + std::to_string(m) + "l" + std::to_string(l)];
            EXPECT_EQ(leaf.values.at("parent"), mid.values.at("pid"));
            EXPECT_EQ(leaf.Number("exit"), 100u + 10 * m + l);
            EXPECT_GE(leaf.Number("start"), mid.Number("start"));
            EXPECT_TRUE(leaf.children.empty());
            leafLines.push_back(ChildLine(leaf));
            if (m < 3) {
                // Only a waiting parent must end after its leaves; m3 may end first.
                EXPECT_GE(mid.Number("end"), leaf.Number("end")) << "a waiting parent ends last";
            }
        }
        // The one that does not wait records none of its children.
        EXPECT_EQ(mid.children, m < 3 ? leafLines : std::vector<std::string>{});
        EXPECT_GE(r["r"].Number("end"), mid.Number("end"));
    }
    // The root's child lines come in the order m1, m2, m3, the order its /child options were
    // given.
    EXPECT_EQ(r["r"].children, rootChildren);

    // The resident child runs on, its report without an end.
    const Report resident = ReadReport(dir.Path(), "res");
    EXPECT_EQ(resident.values.at("parent"), r["r"].values.at("pid"));
    EXPECT_FALSE(resident.Has("end"));
    UniqueHandle process(OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE | SYNCHRONIZE, FALSE,
                                     static_cast<DWORD>(resident.Number("pid"))));
    // The resident is checked as still active and then terminated, so it does not outlive the
    // test.
    ASSERT_TRUE(process);
    DWORD code = 0;
    EXPECT_TRUE(GetExitCodeProcess(process.Get(), &code));
    EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
    EXPECT_TRUE(TerminateProcess(process.Get(), 0));
    EXPECT_EQ(WaitForSingleObject(process.Get(), 10000), WAIT_OBJECT_0);
}

TEST(FakeSetup, ArgumentsExitCodesAndWrites) {
    kortest::TempDir dir;
    const std::string d = dir.Path();
    const std::string key = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Korvel Fake Driver";
    // Gives "(none)" when the value cannot be read as a string, so a missing key fails the
    // comparison rather than the call.
    auto regText = [&](const char* value) {
        wchar_t buffer[256] = {};
        // RegGetValueW takes the buffer size in bytes, not characters.
        DWORD size = sizeof(buffer);
        if (RegGetValueW(HKEY_LOCAL_MACHINE, ToWide(key).c_str(), ToWide(value).c_str(), RRF_RT_REG_SZ,
                         nullptr, buffer, &size) != ERROR_SUCCESS)
            return std::string("(none)");
        return FromWide(buffer);
    };
    // Malformed arguments are expected to give 87; a missing target folder for a ledger, report or
    // file gives 3 even though /exit=9 is asked for. "/exit=0x10" shows hexadecimal is accepted,
    // giving 16.
    const struct {
        std::string arguments;
        long exitCode;
        std::function<void()> check;
    } cases[] = {
        {"", 0, nullptr},
        {"/exit=42", 42, nullptr},
        {"/exit=0x10", 16, nullptr},
        {"/bogus", 87, nullptr},
        {"/exit=4x", 87, nullptr},
        {"/sleep=", 87, nullptr},
        {"/child=[/id=a", 87, nullptr},
        {"/child=/id=a", 87, nullptr},
        {"/child=[/id=a]]", 87, nullptr},
        {"\"/file=" + d + "\\with blank.txt\" /id=x", 0,
         [&] { EXPECT_EQ(ReadText(d + "\\with blank.txt"), "x"); }},
        {"/wait /child=[\"/file=" + d + "\\in child.txt\" /id=c]", 0,
         [&] { EXPECT_EQ(ReadText(d + "\\in child.txt"), "c"); }},
        {"/id=p /wait /report=" + d + " /child=[/exit=5]", 0,
         [&] {
             const Report p = ReadReport(d, "p");
             ASSERT_EQ(p.children.size(), 1u);
             EXPECT_NE(p.children[0].find(" exit=5"), std::string::npos) << p.children[0];
             EXPECT_EQ(p.Number("exit"), 0u);
         }},
        {"\"/uninstall=Korvel Fake Driver|1.2.3\"", 0,
         [&] {
             EXPECT_EQ(regText("DisplayName"), "Korvel Fake Driver");
             EXPECT_EQ(regText("DisplayVersion"), "1.2.3");
         }},
        // Two runs into one ledger: both records, in order, the exit code on the end line.
        {"/id=one /ledger=" + d + "\\ledger.txt", 0, nullptr},
        {"/id=two /exit=3010 /ledger=" + d + "\\ledger.txt", 3010,
         [&] {
             EXPECT_EQ(ReadText(d + "\\ledger.txt"),
                       "start one\r\nend one 0\r\nstart two\r\nend two 3010\r\n");
         }},
        {"/id=x /ledger=" + d + "\\missing\\ledger.txt /exit=9", 3, nullptr},
        {"/report=" + d + "\\missing /exit=9", 3, nullptr},
        {"/file=" + d + "\\missing\\f.txt /exit=9", 3, nullptr},
    };
    // Each case runs to its end before its check reads what it wrote.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments);
        EXPECT_EQ(RunToEnd(c.arguments), c.exitCode);
        if (c.check) c.check();
    }
    // Removes the uninstall entry the /uninstall case made, so later runs start without it.
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, ToWide(key).c_str());
}
