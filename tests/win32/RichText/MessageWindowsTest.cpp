// The two message windows as a user meets them: buttons found by caption and control id at
// their places, a click answers and closes, the close command is ignored, and a modal run ends
// with the answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Setup/Messages/Htmlmsgform.h"
#include "Setup/Messages/Msgbox.h"
#include "Setup/RichText/RichTextLabel.h"
#include "WindowTestKit.h"

using namespace kor;

namespace {

struct Expected {
    const wchar_t* caption;
    int id;
    int x, y, width, height;
};

// GetWindowRect gives screen coordinates. Mapping the RECT as two POINTs turns both corners into
// the parent's client coordinates, which the expected positions use.
RECT ClientRectOf(HWND child) {
    RECT r{};
    GetWindowRect(child, &r);
    MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT*>(&r), 2);
    return r;
}

// Every expected button is there by caption and by id, at its place; no other button is.
void ExpectButtons(HWND form, const std::vector<Expected>& expected) {
    // Every Button child is counted, so one more button than expected fails the count even when
    // all the expected ones are found.
    int count = 0;
    for (HWND b = FindWindowExW(form, nullptr, L"Button", nullptr); b;
         b = FindWindowExW(form, b, L"Button", nullptr))
        ++count;
    EXPECT_EQ(count, static_cast<int>(expected.size()));
    for (const Expected& e : expected) {
        // The caption must match exactly, including the "&" that marks the access key.
        HWND byCaption = FindWindowExW(form, nullptr, L"Button", e.caption);
        ASSERT_NE(byCaption, nullptr);
        // Requiring the same HWND by id ties each caption to its control id.
        EXPECT_EQ(GetDlgItem(form, e.id), byCaption);
        const RECT r = ClientRectOf(byCaption);
        EXPECT_EQ(r.left, e.x);
        EXPECT_EQ(r.top, e.y);
        EXPECT_EQ(r.right - r.left, e.width);
        EXPECT_EQ(r.bottom - r.top, e.height);
    }
}

void ExpectFrame(HWND form, int width, int height) {
    RECT rc{};
    GetClientRect(form, &rc);
    EXPECT_EQ(rc.right, width);
    EXPECT_EQ(rc.bottom, height);
    const LONG style = GetWindowLongW(form, GWL_STYLE);
    EXPECT_EQ(style & WS_SYSMENU, 0); // no close box, no system menu
    EXPECT_EQ(style & WS_THICKFRAME, 0);
    EXPECT_NE(style & WS_CAPTION, 0);
}

void Click(HWND form, int id) {
    HWND button = GetDlgItem(form, id);
    ASSERT_NE(button, nullptr);
    // BM_CLICK is sent synchronously. One pumping round then handles whatever the click posted,
    // such as hiding the window.
    SendMessageW(button, BM_CLICK, 0, 0);
    kortest::PumpMessages(1);
}

void Shoot(HWND form, const std::string& name) {
    // The window is shown, updated and pumped before the capture, so the PNG holds painted pixels.
    ShowWindow(form, SW_SHOW);
    UpdateWindow(form);
    kortest::PumpMessages();
    EXPECT_TRUE(kortest::SavePng(kortest::CaptureWindow(form), kortest::ScreenshotPath(name)));
}

// The text holds one <br> and one CRLF, plus a link, bold text and a coloured font.
const char* kHtmlText = "The driver is not on the disc.<br>Download it from "
                        "<a href=\"http://example.com/lan.zip\">the support site</a>?\r\n"
                        "<b>Size:</b> <font color=\"#C00000\">12 MB</font>";

} // namespace

TEST(HtmlMessageWindow, ButtonsByStyleAndAnswers) {
    const struct {
        int style;
        std::vector<Expected> buttons;
        int click;
        int result;
    } cases[] = {
        {0, {{L"OK (&O)", IDOK, 408, 179, 75, 25}}, IDOK, 1},
        {4, {{L"Yes (&Y)", IDYES, 327, 179, 75, 25}, {L"No (&N)", IDNO, 408, 179, 75, 25}}, IDNO, 0},
        {4, {{L"Yes (&Y)", IDYES, 327, 179, 75, 25}, {L"No (&N)", IDNO, 408, 179, 75, 25}}, IDYES, 1},
        {1, {}, 0, 0},
        {36, {}, 0, 0},
    };
    // The buttons are 75x25 at y 179, which leaves 5 px under them in the 209-px client area. OK
    // and No sit at x 408 and end at 483. Yes sits 6 px further left, since 327 + 75 = 402. Styles
    // 1 and 36 are expected to show no button, so nothing is clicked for them.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        TfrmHtmlMsg form(nullptr, "Warning", kHtmlText, c.style);
        ASSERT_TRUE(form.Create());
        ShowWindow(form.Handle(), SW_SHOW);
        ExpectFrame(form.Handle(), 489, 209);
        ExpectButtons(form.Handle(), c.buttons);
        // The form's Result is 0 until a button answers.
        EXPECT_EQ(form.Result, 0);
        // Alt+F4 and the like do not close it.
        SendMessageW(form.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindowVisible(form.Handle()));
        if (c.click) {
            Click(form.Handle(), c.click);
            // OK and Yes answer 1; No answers 0.
            EXPECT_EQ(form.Result, c.result);
            EXPECT_TRUE(form.Closed());
            EXPECT_FALSE(IsWindowVisible(form.Handle()));
        }
    }
}

TEST(HtmlMessageWindow, TextGoesToTheRichTextLabelLineByLine) {
    TfrmHtmlMsg form(nullptr, "Warning", kHtmlText, 4);
    // Before Create the text is already split at the CRLF into 2 entries of Lines, while the label
    // is expected to show three lines because of the <br>.
    EXPECT_EQ(form.Lines.size(), 2u);
    ASSERT_TRUE(form.Create());
    HWND label = GetDlgItem(form.Handle(), kHtmlMsgLabelId);
    ASSERT_NE(label, nullptr);
    wchar_t cls[64] = {};
    GetClassNameW(label, cls, 64);
    EXPECT_STREQ(cls, kRichTextLabelClass);
    const RECT r = ClientRectOf(label);
    // The label sits at (70, 15) and is 403 px wide, so it ends at 473.
    EXPECT_EQ(r.left, 70);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.right - r.left, 403);
    EXPECT_EQ(r.bottom - r.top, RichTextHeight(label)); // sized to its three lines
    // Together with the next check, this keeps each of the three lines between 10 and 25 px tall.
    EXPECT_GT(RichTextHeight(label), 3 * 10);
    EXPECT_LT(RichTextHeight(label), 3 * 25);
    Shoot(form.Handle(), "html-message-yes-no");
}

// The box buttons are 86x25 at y 145, 5 px above the bottom of the 175-px client area. No ends at
// 442, 8 px from the right edge. Yes and Cancel follow to its left with 6-px gaps, so Cancel is
// leftmost. MB_OK is expected to show no button.
TEST(SkinnedMessageBox, ButtonsByStyleAndAnswers) {
    const struct {
        unsigned style;
        std::vector<Expected> buttons;
        int click;
        int result;
    } cases[] = {
        {MB_YESNO | MB_ICONWARNING, // 52
         {{L"Yes (&Y)", IDYES, 264, 145, 86, 25}, {L"No (&N)", IDNO, 356, 145, 86, 25}},
         IDYES,
         0},
        {52, {{L"Yes (&Y)", IDYES, 264, 145, 86, 25}, {L"No (&N)", IDNO, 356, 145, 86, 25}}, IDNO, 1},
        {MB_YESNOCANCEL,
         {{L"Cancel (&C)", IDCANCEL, 172, 145, 86, 25},
          {L"Yes (&Y)", IDYES, 264, 145, 86, 25},
          {L"No (&N)", IDNO, 356, 145, 86, 25}},
         IDCANCEL,
         2},
        {MB_OK, {}, 0, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.style);
        TfmMsgBox box(nullptr, "Warning", "Some items need a restart.", c.style);
        ASSERT_TRUE(box.Create());
        ShowWindow(box.Handle(), SW_SHOW);
        ExpectFrame(box.Handle(), 450, 175);
        ExpectButtons(box.Handle(), c.buttons);
        // The box starts with Result 1, unlike the HTML form's 0. So the MB_OK case, which has no
        // click, expects 1.
        EXPECT_EQ(box.Result, 1);
        SendMessageW(box.Handle(), WM_CLOSE, 0, 0);
        EXPECT_TRUE(IsWindowVisible(box.Handle()));
        if (c.click) {
            Click(box.Handle(), c.click);
            // Expected answers are Yes → 0, No → 1 and Cancel → 2.
            EXPECT_EQ(box.Result, c.result);
            EXPECT_FALSE(IsWindowVisible(box.Handle()));
        }
    }
}

TEST(SkinnedMessageBox, WhiteWrappedTextOverTheSkin) {
    const std::string text = "The selected items will be installed one after another. The computer restarts "
                             "between items that need it. Continue?";
    TfmMsgBox box(nullptr, "Question", text, 52);
    ASSERT_TRUE(box.Create());
    HWND label = GetDlgItem(box.Handle(), kMsgBoxLabelId);
    ASSERT_NE(label, nullptr);
    const RECT r = ClientRectOf(label);
    // The label ends at 80 + 362 = 442, level with the right edge of No. Its bottom at 15 + 121 =
    // 136 stays above the buttons at 145.
    EXPECT_EQ(r.left, 80);
    EXPECT_EQ(r.top, 15);
    EXPECT_EQ(r.right - r.left, 362);
    EXPECT_EQ(r.bottom - r.top, 121);
    Shoot(box.Handle(), "skinned-message-yes-no");
    const kortest::Capture shot = kortest::CaptureWindow(box.Handle());
    ASSERT_FALSE(shot.Empty());
    const RECT firstLine{80, 15, 442, 30}, thirdLine{80, 41, 442, 56};
    // A tolerance of 30 per channel also counts the slightly off-white edge pixels of the text.
    const auto white = [](uint32_t p) { return kortest::Near(p, kortest::Rgb(255, 255, 255), 30); };
    EXPECT_GT(kortest::CountPixels(shot, firstLine, white), 50);
    EXPECT_GT(kortest::CountPixels(shot, thirdLine, white), 0) << "the text wraps onto more lines";
    // The skin: a dark background, not the system face colour.
    const RECT corner{0, 5, 60, 25};
    // Pixels are 0x00RRGGBB, so the test requires blue below 160 and red below 80. All 60 × 20 =
    // 1200 pixels of the corner must pass.
    EXPECT_EQ(kortest::CountPixels(shot, corner,
                                   [](uint32_t p) { return (p & 0xFF) < 160 && ((p >> 16) & 0xFF) < 80; }),
              60 * 20);
}

namespace {

// Clicks a button of the first window of a class once it is there, from inside the modal loop.
struct PendingClick {
    // This is the class name passed to FindWindowW.
    const wchar_t* windowClass;
    // This is the control id of the button to click.
    int id;
    // Set once the click is posted, so later timer ticks do nothing.
    bool done = false;
};
// A TIMERPROC receives no user pointer, so the pending click reaches the callback through this
// global. Only one modal run can use it at a time.
PendingClick* g_pending = nullptr;

// This runs on each 50 ms tick that the modal loop dispatches. It returns early until a window of
// the class exists and is visible.
void CALLBACK ClickLater(HWND, UINT, UINT_PTR timer, DWORD) {
    if (!g_pending || g_pending->done) return;
    HWND form = FindWindowW(g_pending->windowClass, nullptr);
    if (!form || !IsWindowVisible(form)) return;
    g_pending->done = true;
    // The timer is killed before posting, and done stays set, so a tick already queued cannot
    // click a second time.
    KillTimer(nullptr, timer);
    // The click is posted rather than sent. The modal loop handles it after this callback returns,
    // not nested inside the timer dispatch.
    PostMessageW(GetDlgItem(form, g_pending->id), BM_CLICK, 0, 0);
}

int RunModalWithClick(const wchar_t* windowClass, int id, HWND owner, int (*show)(HWND)) {
    PendingClick pending{windowClass, id};
    g_pending = &pending;
    // The timer has no window, so SetTimer picks the id. That id is what the callback receives and
    // what KillTimer needs. The timer is set before show because show blocks until the answer.
    const UINT_PTR timer = SetTimer(nullptr, 0, 50, ClickLater);
    const int result = show(owner);
    // If the window never appeared, the timer is still running and must be stopped here.
    if (!pending.done) KillTimer(nullptr, timer);
    g_pending = nullptr;
    return result;
}

} // namespace

TEST(MessageWindowsModal, RunEndsWithTheAnswerAndFreesTheOwner) {
    HWND owner = CreateWindowExW(0, L"STATIC", L"owner", WS_POPUP | WS_VISIBLE, 0, 0, 50, 50, nullptr,
                                 nullptr, GetModuleHandleW(nullptr), nullptr);
    ASSERT_NE(owner, nullptr);
    const struct {
        const wchar_t* windowClass;
        int id;
        int (*show)(HWND);
        int result;
    } cases[] = {
        {L"TfrmHtmlMsg", IDYES,
         [](HWND o) { return ShowHtmlMessage(o, "Question", "Install <b>now</b>?", 4); }, 1},
        {L"TfrmHtmlMsg", IDOK, [](HWND o) { return ShowHtmlMessage(nullptr, "Note", "Done.", 0); }, 1},
        {L"TfmMsgBox", IDNO, [](HWND o) { return ShowSkinnedMessage(o, "Warning", "Continue?", 52); }, 1},
        {L"TfmMsgBox", IDYES, [](HWND o) { return ShowSkinnedMessage(o, "Warning", "Continue?", 52); }, 0},
    };
    for (const auto& c : cases) {
        // The answers follow the same mapping as the direct clicks above: the HTML form gives 1
        // for Yes and OK, and the skinned box gives 1 for No and 0 for Yes.
        EXPECT_EQ(RunModalWithClick(c.windowClass, c.id, owner, c.show), c.result);
        // The owner must be enabled again once the run has returned.
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(FindWindowW(c.windowClass, nullptr), nullptr); // destroyed after the run
    }
    DestroyWindow(owner);
}
