// The diagnostic console. Under a pipe (a CI run, a redirected start) an allocated console shows
// nothing to the reader of the pipe, so the text also goes to the standard output we started with.
#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

bool IsConsole(HANDLE h) {
    DWORD mode = 0;
    return h != nullptr && h != INVALID_HANDLE_VALUE && GetConsoleMode(h, &mode);
}

class Win32Console final : public IConsole {
public:
    bool Open() override {
        if (m_output) return true;
        HANDLE original = GetStdHandle(STD_OUTPUT_HANDLE);
        m_echo = (original != nullptr && original != INVALID_HANDLE_VALUE && !IsConsole(original)) ? original
                                                                                                   : nullptr;
        // Fails when the process has a console already; that one is used then.
        m_allocated = AllocConsole() != 0;
        m_output.Reset(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!m_output && !m_echo) {
            Close();
            return false;
        }
        return true;
    }

    void Write(std::string_view text, int attribute) override {
        if (m_output) {
            std::wstring w = ToWide(text);
            SetConsoleTextAttribute(m_output.Get(), static_cast<WORD>(attribute));
            DWORD written = 0;
            WriteConsoleW(m_output.Get(), w.data(), static_cast<DWORD>(w.size()), &written, nullptr);
        }
        if (m_echo) {
            DWORD written = 0;
            ::WriteFile(m_echo, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
        }
    }

    void Close() override {
        if (m_output) SetConsoleTextAttribute(m_output.Get(), 7);
        m_output.Reset();
        if (m_allocated) FreeConsole();
        m_allocated = false;
        m_echo = nullptr;
    }

    ~Win32Console() override { Close(); }

private:
    UniqueHandle m_output;
    HANDLE m_echo = nullptr; // the standard output's handle, not ours to close
    bool m_allocated = false;
};

class Win32Clock final : public IClock {
public:
    uint64_t NowMs() override { return GetTickCount64(); }
    void SleepMs(uint32_t ms) override { ::Sleep(ms); }
};

} // namespace

std::unique_ptr<IConsole> MakeWin32Console() {
    return std::make_unique<Win32Console>();
}
std::unique_ptr<IClock> MakeWin32Clock() {
    return std::make_unique<Win32Clock>();
}

} // namespace kor
