// Message boxes shown for real and answered from a second thread, which finds the box by its
// caption, reads what it shows and presses a button by posting its command.
#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

using namespace kor;

namespace {

// What the answering thread saw of the box.
struct SeenBox {
    bool found = false;
    HWND owner = nullptr;
    std::string text;
    bool hasOk = false, hasCancel = false, hasRetry = false;
};

// The static control that holds a message box's text.
constexpr int kBoxTextId = 0xFFFF;

std::string WindowText(HWND window) {
    std::wstring text(1024, L'\0');
    text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
    return FromWide(text);
}

bool HasButton(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
}

// Presses `command` in the box captioned `caption` once it shows (10 s at most).
std::thread Answer(const std::string& caption, WPARAM command, SeenBox& seen) {
    return std::thread([caption, command, &seen] {
        const std::wstring wide = ToWide(caption);
        // Found once created, read once shown (its controls are set up by then).
        HWND box = nullptr;
        for (int i = 0; i < 500 && !(box && IsWindowVisible(box)); ++i) {
            box = FindWindowW(L"#32770", wide.c_str());
            Sleep(20);
        }
        if (!box) return;
        seen.found = true;
        seen.owner = GetWindow(box, GW_OWNER);
        seen.text = WindowText(GetDlgItem(box, kBoxTextId));
        seen.hasOk = HasButton(box, IDOK);
        seen.hasCancel = HasButton(box, IDCANCEL);
        seen.hasRetry = HasButton(box, IDRETRY);
        PostMessageW(box, WM_COMMAND, command, 0);
    });
}

// A stand-in for the installer's application window.
UniqueWindow MakeApplicationWindow() {
    static std::atomic<bool> registered{false};
    if (!registered.exchange(true)) {
        WNDCLASSW wc{};
        wc.lpfnWndProc = DefWindowProcW;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"TApplication";
        RegisterClassW(&wc);
    }
    return UniqueWindow(CreateWindowExW(0, L"TApplication", L"Korvel Internet Setup", WS_POPUP, 0, 0, 10, 10,
                                        nullptr, nullptr, GetModuleHandleW(nullptr), nullptr));
}

TEST(Win32Prompts, AnswersButtonsOwnerAndText) {
    const struct {
        const char* name;
        uint32_t buttons;
        bool service;
        bool owned;
        bool application; // an application window exists
        WPARAM press;
        int32_t answer;
        bool ownedByApplication;
    } cases[] = {
        {"reconnect retry", kPromptRetryCancel, true, false, false, IDRETRY, kAnswerRetry, false},
        {"reconnect cancel", kPromptRetryCancel, true, false, true, IDCANCEL, kAnswerCancel, false},
        {"warning owned", kPromptOk, false, true, true, IDOK, kAnswerOk, true},
        {"warning without window", kPromptOk, false, true, false, IDOK, kAnswerOk, false},
        // The service-notification path never takes an owner.
        {"service and owned", kPromptOkCancel, true, true, true, IDCANCEL, kAnswerCancel, false},
        {"not owned", kPromptOkCancel, false, false, true, IDOK, kAnswerOk, false},
    };
    auto prompts = MakeWin32Prompts();
    for (const auto& c : cases) {
        UniqueWindow application;
        if (c.application) {
            application = MakeApplicationWindow();
            ASSERT_TRUE(application) << c.name;
        }
        PromptRequest request;
        request.text = std::string("Réseau: ") + c.name + "\nsecond line";
        request.caption = std::string("Korvel prompt – ") + c.name;
        request.buttons = c.buttons;
        request.icon = kPromptWarning;
        request.serviceNotification = c.service;
        request.ownedByApplication = c.owned;
        SeenBox seen;
        std::thread answering = Answer(request.caption, c.press, seen);
        const int32_t answer = prompts->Show(request);
        answering.join();
        ASSERT_TRUE(seen.found) << c.name;
        EXPECT_EQ(answer, c.answer) << c.name;
        EXPECT_EQ(seen.owner != nullptr, c.ownedByApplication) << c.name;
        if (c.ownedByApplication) {
            EXPECT_EQ(seen.owner, application.Get()) << c.name;
        }
        EXPECT_EQ(seen.text, request.text) << c.name;
        EXPECT_EQ(seen.hasRetry, c.buttons == kPromptRetryCancel) << c.name;
        EXPECT_EQ(seen.hasOk, c.buttons != kPromptRetryCancel) << c.name;
        EXPECT_EQ(seen.hasCancel, c.buttons != kPromptOk) << c.name;
    }
}

} // namespace
