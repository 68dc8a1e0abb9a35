// Screenshots of real windows: a painted window comes back with its colours where they were
// drawn, a one-colour window is reported uniform, a covered window is asked to draw itself, and a
// capture survives the trip through a PNG file.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "GdiHandles.h"
#include "Screenshot.h"

namespace kortest {
namespace {

constexpr int kClientWidth = 240;
constexpr int kClientHeight = 220;
constexpr uint32_t kRed = Rgb(255, 0, 0), kBlue = Rgb(0, 0, 255), kGreen = Rgb(0, 160, 0),
                   kWhite = Rgb(255, 255, 255), kPlain = Rgb(90, 120, 150);
constexpr RECT kRedBox{0, 0, 100, 80}, kBlueBox{100, 0, 200, 80}, kGreenBox{0, 80, 200, 160},
    kTextBox{10, 170, 230, 210};

COLORREF ToColorRef(uint32_t rgb) {
    return RGB((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
}

void Fill(HDC dc, const RECT& r, uint32_t rgb) {
    UniqueGdiObject brush(::CreateSolidBrush(ToColorRef(rgb)));
    ::FillRect(dc, &r, static_cast<HBRUSH>(brush.Get()));
}

// Three boxes on white and a line of black text, drawn the same for the screen and for
// PrintWindow.
void PaintBoxes(HWND window, HDC dc) {
    RECT all{};
    ::GetClientRect(window, &all);
    Fill(dc, all, kWhite);
    Fill(dc, kRedBox, kRed);
    Fill(dc, kBlueBox, kBlue);
    Fill(dc, kGreenBox, kGreen);
    UniqueGdiObject font(
        ::CreateFontW(-24, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"Arial"));
    Selected selected(dc, font.Get());
    ::SetBkMode(dc, TRANSPARENT);
    ::SetTextColor(dc, RGB(0, 0, 0));
    RECT text = kTextBox;
    ::DrawTextW(dc, L"Korvel 632", -1, &text, DT_LEFT | DT_TOP | DT_SINGLELINE);
}

LRESULT CALLBACK BoxesProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(window, &ps);
        PaintBoxes(window, dc);
        ::EndPaint(window, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        PaintBoxes(window, reinterpret_cast<HDC>(wParam));
        return 0;
    case WM_ERASEBKGND:
        return 1;
    default:
        return ::DefWindowProcW(window, message, wParam, lParam);
    }
}

// Registers the two window classes once: the painted one and a plain one filled by its brush.
void RegisterClasses() {
    static const bool registered = [] {
        WNDCLASSW boxes{};
        boxes.lpfnWndProc = BoxesProc;
        boxes.hInstance = ::GetModuleHandleW(nullptr);
        boxes.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        boxes.lpszClassName = L"KorvelScreenshotBoxes";
        WNDCLASSW plain = boxes;
        plain.lpfnWndProc = ::DefWindowProcW;
        plain.hbrBackground = ::CreateSolidBrush(ToColorRef(kPlain)); // lives as long as the class
        plain.lpszClassName = L"KorvelScreenshotPlain";
        return ::RegisterClassW(&boxes) != 0 && ::RegisterClassW(&plain) != 0;
    }();
    ASSERT_TRUE(registered);
}

// A popup window with a client area of the test size at the given screen position, shown.
kor::UniqueWindow OpenWindow(const wchar_t* className, int x, int y) {
    kor::UniqueWindow window(::CreateWindowExW(WS_EX_TOPMOST, className, L"Screenshot test", WS_POPUP, x, y,
                                               kClientWidth, kClientHeight, nullptr, nullptr,
                                               ::GetModuleHandleW(nullptr), nullptr));
    if (window) {
        ::ShowWindow(window.Get(), SW_SHOWNOACTIVATE);
        ::UpdateWindow(window.Get());
    }
    return window;
}

void PumpMessages(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    do {
        MSG msg;
        while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageW(&msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    } while (std::chrono::steady_clock::now() < end);
}

// The screen shows a new window's drawing a little later (the display server flushes it), so the
// screen is read again until the pixel at (x, y) has the colour, for at most two seconds.
Capture ScreenOnceShowing(HWND window, int x, int y, uint32_t colour) {
    Capture capture;
    for (int attempt = 0; attempt < 40; ++attempt) {
        PumpMessages(std::chrono::milliseconds(50));
        capture = CaptureWindowWith(window, CaptureArea::Client, CaptureMethod::Screen);
        if (!capture.Empty() && capture.At(x, y) == colour) break;
    }
    return capture;
}

size_t DarkPixelsIn(const Capture& capture, const RECT& r) {
    size_t dark = 0;
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
            const uint32_t p = capture.At(x, y);
            if (((p >> 16) & 0xFF) < 64 && ((p >> 8) & 0xFF) < 64 && (p & 0xFF) < 64) ++dark;
        }
    return dark;
}

TEST(Screenshot, UniformityAndColourCountOfSmallCaptures) {
    struct Case {
        const char* what;
        Capture capture;
        bool uniform;
        size_t colours;
    };
    const Case cases[] = {
        {"empty", {}, true, 0},
        {"one pixel", {1, 1, {kRed}}, true, 1},
        {"one colour", {3, 2, {kBlue, kBlue, kBlue, kBlue, kBlue, kBlue}}, true, 1},
        {"last pixel differs", {3, 2, {kBlue, kBlue, kBlue, kBlue, kBlue, kRed}}, false, 2},
        {"first pixel differs", {2, 2, {kWhite, kGreen, kGreen, kGreen}}, false, 2},
        {"four colours", {2, 2, {kWhite, kGreen, kRed, kBlue}}, false, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(IsUniform(c.capture), c.uniform);
        EXPECT_EQ(DistinctColours(c.capture), c.colours);
    }
    EXPECT_EQ(DistinctColours(cases[5].capture, 3), 3u) << "counting stops at the limit";
}

TEST(Screenshot, PaintedWindowComesBackFromTheScreenAndThroughAPng) {
    RegisterClasses();
    kor::UniqueWindow window = OpenWindow(L"KorvelScreenshotBoxes", 40, 40);
    ASSERT_TRUE(window);
    ScreenOnceShowing(window.Get(), 50, 40, kRed);

    CaptureMethod used = CaptureMethod::None;
    const Capture shot = CaptureWindow(window.Get(), CaptureArea::Client, &used);
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(used, CaptureMethod::Screen);
    EXPECT_EQ(shot.width, kClientWidth);
    EXPECT_EQ(shot.height, kClientHeight);
    EXPECT_FALSE(IsUniform(shot));
    // White, the three boxes and black, with the text's smoothed edges on top.
    EXPECT_GE(DistinctColours(shot), 5u);
    const struct {
        int x, y;
        uint32_t colour;
    } probes[] = {
        {50, 40, kRed}, {150, 40, kBlue}, {100, 120, kGreen}, {230, 10, kWhite}, {220, 100, kWhite}};
    for (const auto& p : probes)
        EXPECT_EQ(shot.At(p.x, p.y), p.colour) << "at " << p.x << "," << p.y;
    EXPECT_GT(DarkPixelsIn(shot, kTextBox), 50u) << "the text is missing";

    // The whole window (no frame on a popup) is the client area here.
    const Capture whole = CaptureWindowWith(window.Get(), CaptureArea::Window, CaptureMethod::Screen);
    EXPECT_EQ(whole.pixels, shot.pixels);

    // Left in the test's folder for a person to look at.
    const std::wstring file = L"ScreenshotTest-painted.png";
    ASSERT_TRUE(SavePng(shot, file));
    const Capture back = LoadPicture(file);
    EXPECT_EQ(back.width, shot.width);
    EXPECT_EQ(back.height, shot.height);
    EXPECT_TRUE(back.pixels == shot.pixels) << "the PNG does not hold the captured pixels";
}

TEST(Screenshot, OneColourWindowIsReportedUniform) {
    RegisterClasses();
    kor::UniqueWindow window = OpenWindow(L"KorvelScreenshotPlain", 320, 40);
    ASSERT_TRUE(window);
    const Capture shot = ScreenOnceShowing(window.Get(), 10, 10, kPlain);
    ASSERT_FALSE(shot.Empty());
    EXPECT_TRUE(IsUniform(shot));
    EXPECT_EQ(DistinctColours(shot), 1u);
    EXPECT_EQ(shot.At(kClientWidth - 1, kClientHeight - 1), kPlain);
}

TEST(Screenshot, CoveredWindowIsAskedToDrawItself) {
    RegisterClasses();
    kor::UniqueWindow painted = OpenWindow(L"KorvelScreenshotBoxes", 40, 300);
    ASSERT_TRUE(painted);
    ScreenOnceShowing(painted.Get(), 50, 40, kRed);
    kor::UniqueWindow cover = OpenWindow(L"KorvelScreenshotPlain", 40, 300);
    ASSERT_TRUE(cover);
    // The screen now shows the cover where the painted window is.
    const Capture screen = ScreenOnceShowing(painted.Get(), 50, 40, kPlain);
    EXPECT_TRUE(IsUniform(screen));

    CaptureMethod used = CaptureMethod::None;
    const Capture shot = CaptureWindow(painted.Get(), CaptureArea::Client, &used);
    ASSERT_FALSE(shot.Empty());
    EXPECT_EQ(used, CaptureMethod::PrintWindow);
    EXPECT_EQ(shot.At(50, 40), kRed);
    EXPECT_EQ(shot.At(100, 120), kGreen);
    EXPECT_FALSE(IsUniform(shot));

    // Hidden, it can only be asked.
    ::ShowWindow(painted.Get(), SW_HIDE);
    const Capture hidden = CaptureWindow(painted.Get(), CaptureArea::Client, &used);
    EXPECT_EQ(used, CaptureMethod::PrintWindow);
    EXPECT_FALSE(hidden.Empty());
}

TEST(Screenshot, NothingToCaptureGivesAnEmptyResult) {
    CaptureMethod used = CaptureMethod::Screen;
    EXPECT_TRUE(CaptureWindow(nullptr, CaptureArea::Client, &used).Empty());
    EXPECT_EQ(used, CaptureMethod::None);
    EXPECT_FALSE(SavePng(Capture{}, L"ScreenshotTest-empty.png"));
    EXPECT_TRUE(LoadPicture(L"ScreenshotTest-no-such-file.png").Empty());
}

} // namespace
} // namespace kortest
