// The rich-text label on a real window: what it draws, how tall it makes itself, which links a
// click opens, and that long or broken texts neither hang nor crash it.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "Setup/RichText/RichTextLabel.h"
#include "TestSupport.h"
#include "WindowTestKit.h"

using namespace kor;
using kortest::Capture;
using kortest::Near;
using kortest::Rgb;

namespace {

constexpr COLORREF kParentColor = RGB(255, 250, 205); // a pale yellow the label must let through
// This id lets the label be found again with GetDlgItem.
constexpr int kLabelId = 42;

LRESULT CALLBACK HostProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    switch (msg) {
    // Returning 1 reports the background as erased, so no default erase runs. All of the fill
    // happens in the paint branch.
    case WM_ERASEBKGND:
        return 1;
    case WM_PRINTCLIENT:
    case WM_PAINT: {
        PAINTSTRUCT ps{};
        // For WM_PRINTCLIENT the device context arrives in wParam, so a request to print the
        // client gets the same pale yellow fill.
        HDC dc = msg == WM_PAINT ? BeginPaint(hwnd, &ps) : reinterpret_cast<HDC>(wp);
        RECT rc{};
        GetClientRect(hwnd, &rc);
        HBRUSH brush = CreateSolidBrush(kParentColor);
        FillRect(dc, &rc, brush);
        DeleteObject(brush);
        // EndPaint is called only when BeginPaint was.
        if (msg == WM_PAINT) EndPaint(hwnd, &ps);
        return 0;
    }
    default:
        return DefWindowProcW(hwnd, msg, wp, lp);
    }
}

class RichTextLabelTest : public ::testing::Test {
protected:
    void SetUp() override {
        WNDCLASSW wc{};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleW(nullptr);
        wc.lpszClassName = L"KorRichTextHost";
        // In later tests the class is already registered and this call fails. The result is not
        // checked, and CreateWindowExW still finds the class.
        RegisterClassW(&wc);
        // WS_CLIPCHILDREN keeps the host's fill from painting over the label.
        host = CreateWindowExW(0, L"KorRichTextHost", L"host", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 40,
                               40, 420, 320, nullptr, nullptr, GetModuleHandleW(nullptr), nullptr);
        ASSERT_NE(host, nullptr);
        FontSpec font;
        font.name = "Tahoma";
        font.size = -16;
        font.color = 0; // black
        // The label starts 400 px wide and 10 px tall. The tests expect it to keep that width
        // while setting its own height from the text.
        label = CreateRichTextLabel(host, kLabelId, RECT{10, 10, 410, 20}, font);
        ASSERT_NE(label, nullptr);
        // Clicked links are only recorded in opened, never launched. TearDown puts back an empty
        // opener.
        SetRichTextLinkOpener([this](const std::string& url) { opened.push_back(url); });
    }
    void TearDown() override {
        SetRichTextLinkOpener({});
        if (host) DestroyWindow(host);
        // One pumping round handles the messages of the destroyed host before the next test.
        kortest::PumpMessages(1);
    }

    RECT LabelRectInHost() const {
        RECT r{};
        GetWindowRect(label, &r);
        MapWindowPoints(nullptr, host, reinterpret_cast<POINT*>(&r), 2);
        return r;
    }

    // A point of the label over the given link, found by scanning the label.
    bool FindLinkPoint(const std::string& href, POINT& at) const {
        RECT rc{};
        GetClientRect(label, &rc);
        // The scan steps 2 px in both directions, row by row. The first hit is the topmost point
        // of the link on that grid. The returned point lies 2 px further in, inside the link.
        for (int y = 0; y < rc.bottom; y += 2)
            for (int x = 0; x < rc.right; x += 2)
                if (RichTextLinkAt(label, POINT{x, y}) == href) {
                    at = POINT{x + 2, y + 2};
                    return true;
                }
        // Returns false when no grid point lies over href.
        return false;
    }

    void Click(POINT at) {
        const LPARAM lp = MAKELPARAM(at.x, at.y);
        // A press and a release at the same point make one click. Both are sent synchronously, so
        // the opener has run by the time Click returns.
        SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, lp);
        SendMessageW(label, WM_LBUTTONUP, 0, lp);
    }

    HWND host = nullptr;
    HWND label = nullptr;
    std::vector<std::string> opened;
};

// The sample makes six lines: the styled line, the red line, the download link, the two refused
// links, and the two list items.
const char* kSample = "Plain text and <b>bold</b>, <i>italic</i>, <u>underlined</u>.<br>"
                      "<font color=\"#FF0000\"><b>RED WARNING TEXT</b></font><br>"
                      "Download: <a href=\"http://example.com/driver.zip\">driver package</a><br>"
                      "Never: <a href=\"javascript:alert(1)\">script link</a> "
                      "<a href=\"file:///C:/Windows/notepad.exe\">local file</a>"
                      "<ul><li>first point<li>second point</ul>";

} // namespace

TEST_F(RichTextLabelTest, DrawsTextColourAndLinksOverTheParent) {
    ASSERT_TRUE(SetRichText(label, kSample));
    UpdateWindow(host);
    kortest::PumpMessages();

    // The label took the height of its six lines and kept its width.
    const int height = RichTextHeight(label);
    RECT client{};
    GetClientRect(label, &client);
    EXPECT_EQ(client.bottom, height);
    EXPECT_EQ(client.right, 400);
    // Together with the next check, this keeps each of the six lines between 14 and 30 px tall.
    EXPECT_GT(height, 6 * 14);
    EXPECT_LT(height, 6 * 30);

    const Capture shot = kortest::CaptureWindow(host);
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(kortest::SavePng(shot, kortest::ScreenshotPath("richtext-label")));
    const RECT area = LabelRectInHost();
    // COLORREF stores 0x00BBGGRR while captures hold 0x00RRGGBB, so the colour is rebuilt from its
    // channels.
    const uint32_t parent = Rgb(GetRValue(kParentColor), GetGValue(kParentColor), GetBValue(kParentColor));
    // Dark text means within 60 of black on every channel.
    const int darkText = kortest::CountPixels(shot, area, [](uint32_t p) { return Near(p, 0, 60); });
    const int red = kortest::CountPixels(shot, area, [](uint32_t p) { return Near(p, Rgb(255, 0, 0), 40); });
    const int blue = kortest::CountPixels(shot, area, [](uint32_t p) { return Near(p, Rgb(0, 0, 255), 40); });
    const int background = kortest::CountPixels(shot, area, [&](uint32_t p) { return p == parent; });
    const int total = (area.right - area.left) * (area.bottom - area.top);
    EXPECT_GT(darkText, 200);
    EXPECT_GT(red, 50);
    EXPECT_GT(blue, 50);
    // Transparent: most of the label is the parent's colour, none of it a window colour.
    EXPECT_GT(background, total / 2);
    EXPECT_EQ(kortest::CountPixels(shot, area, [](uint32_t p) { return p == Rgb(255, 255, 255); }), 0);

    // The red sits on the second line only.
    const int lineHeight = height / 6;
    const RECT firstLine{area.left, area.top, area.right, area.top + lineHeight};
    EXPECT_EQ(kortest::CountPixels(shot, firstLine, [](uint32_t p) { return Near(p, Rgb(255, 0, 0), 40); }),
              0);

    // The link rectangle exists and is drawn in the link colour.
    POINT at{};
    ASSERT_TRUE(FindLinkPoint("http://example.com/driver.zip", at));
    // The band reaches from half a line above the found link point to a full line below it. Label
    // coordinates are shifted by area.top into host coordinates.
    const RECT linkLine{area.left, area.top + at.y - lineHeight / 2, area.right,
                        area.top + at.y + lineHeight};
    EXPECT_GT(kortest::CountPixels(shot, linkLine, [](uint32_t p) { return Near(p, Rgb(0, 0, 255), 40); }),
              20);
}

TEST_F(RichTextLabelTest, ClickOpensOnlyWebAndMailLinks) {
    ASSERT_TRUE(SetRichText(label, kSample));
    kortest::PumpMessages(1);
    const struct {
        const char* href;
        std::vector<std::string> opened;
    } cases[] = {
        {"javascript:alert(1)", {}},
        {"file:///C:/Windows/notepad.exe", {}},
        {"http://example.com/driver.zip", {"http://example.com/driver.zip"}},
    };
    // The javascript: and file: links must leave opened empty; only the http link reaches the
    // opener.
    for (const auto& c : cases) {
        opened.clear();
        POINT at{};
        ASSERT_TRUE(FindLinkPoint(c.href, at)) << c.href;
        Click(at);
        EXPECT_EQ(opened, c.opened) << c.href;
    }
    // A press on one link and a release elsewhere opens nothing.
    opened.clear();
    POINT web{};
    ASSERT_TRUE(FindLinkPoint("http://example.com/driver.zip", web));
    SendMessageW(label, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(web.x, web.y));
    // (2, 2) lies in the plain text of the first line, away from any link.
    SendMessageW(label, WM_LBUTTONUP, 0, MAKELPARAM(2, 2));
    EXPECT_TRUE(opened.empty());
}

// The shell ends the process on a target past about a thousand characters (Wine): such a link is
// refused with one line, one within the limit still opens.
TEST_F(RichTextLabelTest, LinksLongerThanTheShellTakesAreRefused) {
    const struct {
        size_t length;
        bool opens;
    } cases[] = {{800, true}, {900, true}, {901, false}, {1100, false}};
    for (const auto& c : cases) {
        const std::string href = "http://example.com/" + std::string(c.length - 19, 'a');
        ASSERT_TRUE(SetRichText(label, "<a href=\"" + href + "\">long link</a>"));
        kortest::PumpMessages(1);
        opened.clear();
        // A fresh capture for each case holds only the log lines written while clicking that link.
        kortest::LogCapture log;
        POINT at{};
        ASSERT_TRUE(FindLinkPoint(href, at)) << c.length;
        Click(at);
        EXPECT_EQ(opened.size(), c.opens ? 1u : 0u) << c.length;
        // The refusal message must appear exactly when the link does not open.
        EXPECT_EQ(log.Contains("Shell target refused"), !c.opens) << c.length;
    }
}

TEST_F(RichTextLabelTest, HandCursorOverLinksOnly) {
    ASSERT_TRUE(SetRichText(label, kSample));
    ShowWindow(host, SW_SHOW);
    kortest::PumpMessages(1);
    POINT link{};
    ASSERT_TRUE(FindLinkPoint("http://example.com/driver.zip", link));
    const struct {
        POINT at;
        LPCWSTR cursor;
    } cases[] = {{link, IDC_HAND}, {POINT{3, 3}, IDC_ARROW}};
    for (const auto& c : cases) {
        POINT screen = c.at;
        ClientToScreen(label, &screen);
        // The lParam of WM_SETCURSOR carries only the hit-test code and the mouse message, not a
        // position, so the real cursor is moved there first.
        SetCursorPos(screen.x, screen.y);
        SendMessageW(label, WM_SETCURSOR, reinterpret_cast<WPARAM>(label),
                     MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
        // LoadCursorW with a null instance returns the shared system cursor, so the handles can be
        // compared directly.
        EXPECT_EQ(GetCursor(), LoadCursorW(nullptr, c.cursor));
    }
}

TEST_F(RichTextLabelTest, WindowTextIsTheMarkupAndHeightFollowsIt) {
    ASSERT_TRUE(SetRichText(label, "one line"));
    const int one = RichTextHeight(label);
    wchar_t text[64] = {};
    GetWindowTextW(label, text, 64);
    EXPECT_STREQ(text, L"one line");
    // Text set through SetWindowTextW is taken as markup too: the two <br> give exactly three
    // times the one-line height.
    SetWindowTextW(label, L"one<br>two<br>three");
    const int three = RichTextHeight(label);
    EXPECT_EQ(three, 3 * one);
    RECT rc{};
    GetClientRect(label, &rc);
    EXPECT_EQ(rc.bottom, three);
    // Narrower: the same words wrap onto more lines.
    SetRichText(label, "several words that wrap when the label is narrow");
    const int wide = RichTextHeight(label);
    // Only the width changes, to 80 px. The test expects the label to recompute its height after
    // the resize.
    SetWindowPos(label, nullptr, 0, 0, 80, rc.bottom, SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_GT(RichTextHeight(label), wide);
    // RichTextHeight gives 0 for a window that is not a rich-text label.
    EXPECT_EQ(RichTextHeight(host), 0); // not a label
}

TEST_F(RichTextLabelTest, LongAndBrokenTextsStayQuick) {
    std::string growing;
    // The repeated chunk closes <i> with </b> and never closes <a>, and it grows until it passes
    // 100 KiB.
    while (growing.size() < 100 * 1024)
        growing += "Some <b>bold <i>words</b> and <a href='x'>links ";
    const std::string longText = growing;
    // One 100 KiB word with no place to break.
    const std::string oneWord(100 * 1024, 'W');
    // Unclosed tags, a short colour value, an attribute with no closing ">", and stray "<", "&"
    // and ";".
    const std::string broken = "<b><i><u><font color=\"#12\"><a href=\"http://x\" <ul><li><li><<<&&&;;\"'";
    for (const std::string* text : {&longText, &oneWord, &broken}) {
        const auto start = std::chrono::steady_clock::now();
        ASSERT_TRUE(SetRichText(label, *text));
        // UpdateWindow paints synchronously, so the measured time covers both layout and painting.
        UpdateWindow(host);
        const auto ms =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start)
                .count();
        EXPECT_LT(ms, 5000) << text->substr(0, 20);
        EXPECT_TRUE(IsWindow(label));
        EXPECT_GT(RichTextHeight(label), 0);
        // RecordProperty writes the timing into the gtest XML report, keyed by the text's size in
        // bytes.
        RecordProperty("ms_" + std::to_string(text->size()), static_cast<int>(ms));
        std::printf("layout and paint of %zu bytes: %lld ms\n", text->size(), static_cast<long long>(ms));
    }
}
