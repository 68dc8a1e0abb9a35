// fakesetup.exe: a stand-in for a driver installer, for the end-to-end tests. It does what its
// command line says, always in this order, whatever order the options are written in:
//
//   fakesetup.exe [option ...]
//
//   /id=<text>                  its name in the report (default: its process id)
//   /report=<folder>            writes <folder>\<id>.txt, one "key=value" per line: "pid", "parent"
//                               and "start" at once; then "child=<pid> exit=<code>" for each
//                               child waited for; "end" and "exit" last (times in ms since 1601)
//   /sleep=<ms>                 sleeps
//   /child=[<options>]          starts fakesetup.exe again with the options between the brackets;
//                               repeatable, and groups nest: /child=[/id=a /child=[/id=b]]
//   /resident=[<options>]       the same, but never waited for: it keeps running after this
//                               process ends (give it a long /sleep; the test ends it)
//   /wait                       waits for every /child (in order) before going on
//   /uninstall=<name>|<version> writes HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\<name>
//                               with DisplayName = <name> and DisplayVersion = <version>
//   /file=<path>                writes the file with the id as its content
//   /exit=<code>                ends with that exit code (decimal or 0x hex; default 0)
//   /ledger=<path>              appends "start <id>" to the file at once and "end <id> <code>" last,
//                               so several installers of one run leave one record in start order
//
// Options are separated by blanks. Double quotes keep blanks inside a value and are dropped
// ("/file=C:\My Files\a.txt" or /file="C:\My Files\a.txt"); inside brackets everything is passed
// on to the child as written. An unknown option or an unbalanced group ends the program at once
// with exit code 87; a start, write or wait that fails makes the exit code 3.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

#include <tlhelp32.h>

namespace {

using kor::FromWide;
using kor::ToWide;
using kor::UniqueHandle;

constexpr UINT kBadArguments = 87;
constexpr UINT kFailed = 3;

struct Options {
    std::string id;
    std::string report;
    uint32_t sleepMs = 0;
    std::vector<std::string> children;
    std::vector<std::string> residents;
    bool wait = false;
    std::string uninstall;
    std::string file;
    uint32_t exitCode = 0;
    std::string ledger;
};

// Splits the command line into options; false on unbalanced brackets or quotes.
bool Tokenize(const std::string& line, std::vector<std::string>& out) {
    std::string token;
    bool inToken = false, quoted = false;
    int depth = 0;
    for (char c : line) {
        if (!quoted && depth == 0 && (c == ' ' || c == '\t')) {
            if (inToken) out.push_back(token);
            token.clear();
            inToken = false;
            continue;
        }
        inToken = true;
        if (c == '"') {
            quoted = !quoted;
            if (depth == 0) continue; // quotes group blanks at the top level and are dropped
        } else if (!quoted && c == '[') {
            ++depth;
        } else if (!quoted && c == ']') {
            if (--depth < 0) return false;
        }
        token += c;
    }
    if (inToken) out.push_back(token);
    return depth == 0 && !quoted;
}

bool ParseNumber(const std::string& text, uint32_t& out) {
    if (text.empty()) return false;
    const bool hex = text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X');
    uint64_t v = 0;
    for (size_t i = hex ? 2 : 0; i < text.size(); ++i) {
        const char c = text[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : -1;
        if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        if (digit < 0) return false;
        v = v * (hex ? 16 : 10) + static_cast<uint64_t>(digit);
        if (v > UINT32_MAX) return false;
    }
    out = static_cast<uint32_t>(v);
    return true;
}

// "[...]" without its brackets; false for anything else.
bool Group(const std::string& value, std::string& inner) {
    if (value.size() < 2 || value.front() != '[' || value.back() != ']') return false;
    inner = value.substr(1, value.size() - 2);
    return true;
}

bool Parse(const std::vector<std::string>& tokens, Options& o) {
    for (const std::string& t : tokens) {
        const size_t eq = t.find('=');
        const std::string name = t.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : t.substr(eq + 1);
        std::string inner;
        if (name == "/id" && !value.empty())
            o.id = value;
        else if (name == "/report" && !value.empty())
            o.report = value;
        else if (name == "/sleep") {
            if (!ParseNumber(value, o.sleepMs)) return false;
        } else if (name == "/child" && Group(value, inner))
            o.children.push_back(inner);
        else if (name == "/resident" && Group(value, inner))
            o.residents.push_back(inner);
        else if (t == "/wait")
            o.wait = true;
        else if (name == "/uninstall" && value.find('|') != std::string::npos)
            o.uninstall = value;
        else if (name == "/file" && !value.empty())
            o.file = value;
        else if (name == "/exit") {
            if (!ParseNumber(value, o.exitCode)) return false;
        } else if (name == "/ledger" && !value.empty())
            o.ledger = value;
        else
            return false;
    }
    return true;
}

uint64_t NowMs() {
    FILETIME ft;
    GetSystemTimeAsFileTime(&ft);
    return ((static_cast<uint64_t>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime) / 10000;
}

DWORD ParentProcessId() {
    UniqueHandle snap(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    if (!snap) return 0;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    const DWORD self = GetCurrentProcessId();
    for (BOOL more = Process32FirstW(snap.Get(), &entry); more; more = Process32NextW(snap.Get(), &entry))
        if (entry.th32ProcessID == self) return entry.th32ParentProcessID;
    return 0;
}

bool WriteText(const std::string& path, const std::string& text, bool append) {
    UniqueHandle f(CreateFileW(ToWide(path).c_str(), append ? FILE_APPEND_DATA : GENERIC_WRITE,
                               FILE_SHARE_READ, nullptr, append ? OPEN_ALWAYS : CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr));
    DWORD written = 0;
    return f && WriteFile(f.Get(), text.data(), static_cast<DWORD>(text.size()), &written, nullptr) &&
           written == text.size();
}

std::string SelfPath() {
    std::wstring path(32768, L'\0');
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return FromWide(path);
}

struct Started {
    UniqueHandle process;
    DWORD pid = 0;
};

bool StartChild(const std::string& options, Started& out) {
    std::wstring line = ToWide("\"" + SelfPath() + "\" " + options);
    STARTUPINFOW si{};
    si.cb = sizeof(si);
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return false;
    CloseHandle(pi.hThread);
    out.process.Reset(pi.hProcess);
    out.pid = pi.dwProcessId;
    return true;
}

bool WriteUninstallEntry(const std::string& entry) {
    const size_t bar = entry.find('|');
    const std::wstring name = ToWide(entry.substr(0, bar));
    const std::wstring version = ToWide(entry.substr(bar + 1));
    const std::wstring key = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\" + name;
    kor::UniqueHKey h;
    if (RegCreateKeyExW(HKEY_LOCAL_MACHINE, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, h.Put(),
                        nullptr) != ERROR_SUCCESS)
        return false;
    auto set = [&](const wchar_t* value, const std::wstring& text) {
        return RegSetValueExW(h.Get(), value, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                              static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
    };
    return set(L"DisplayName", name) && set(L"DisplayVersion", version);
}

UINT Run(const std::string& commandLine) {
    std::vector<std::string> tokens;
    Options o;
    if (!Tokenize(commandLine, tokens) || tokens.empty()) return kBadArguments;
    tokens.erase(tokens.begin()); // the program itself
    if (!Parse(tokens, o)) return kBadArguments;
    if (o.id.empty()) o.id = std::to_string(GetCurrentProcessId());

    bool ok = true;
    const std::string report = o.report.empty() ? "" : o.report + "\\" + o.id + ".txt";
    auto note = [&](const std::string& line) {
        if (!report.empty()) ok = WriteText(report, line + "\r\n", true) && ok;
    };
    if (!report.empty()) ok = WriteText(report, "", false);
    note("pid=" + std::to_string(GetCurrentProcessId()));
    note("parent=" + std::to_string(ParentProcessId()));
    note("start=" + std::to_string(NowMs()));
    if (!o.ledger.empty()) ok = WriteText(o.ledger, "start " + o.id + "\r\n", true) && ok;

    if (o.sleepMs) Sleep(o.sleepMs);
    std::vector<Started> children(o.children.size());
    for (size_t i = 0; i < o.children.size(); ++i)
        ok = StartChild(o.children[i], children[i]) && ok;
    for (const std::string& resident : o.residents) {
        Started r;
        ok = StartChild(resident, r) && ok; // its handle closes here; the process runs on
    }
    if (o.wait) {
        for (Started& c : children) {
            DWORD code = 0;
            if (!c.process || WaitForSingleObject(c.process.Get(), INFINITE) != WAIT_OBJECT_0 ||
                !GetExitCodeProcess(c.process.Get(), &code)) {
                ok = false;
                continue;
            }
            note("child=" + std::to_string(c.pid) + " exit=" + std::to_string(code));
        }
    }
    if (!o.uninstall.empty()) ok = WriteUninstallEntry(o.uninstall) && ok;
    if (!o.file.empty()) ok = WriteText(o.file, o.id, false) && ok;

    const UINT exitCode = ok ? o.exitCode : kFailed;
    note("end=" + std::to_string(NowMs()));
    note("exit=" + std::to_string(exitCode));
    if (!o.ledger.empty() &&
        !WriteText(o.ledger, "end " + o.id + " " + std::to_string(exitCode) + "\r\n", true))
        return kFailed;
    return exitCode;
}

} // namespace

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    return static_cast<int>(Run(FromWide(GetCommandLineW())));
}
