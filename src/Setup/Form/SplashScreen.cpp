/*
 * Shows a small topmost popup in the middle of the screen carrying a single label. The window and
 * label are created on the first Show; later calls to Show and SetText only change the text. Hide
 * keeps the window, and the destructor destroys it.
 */
#include "Setup/Form/SplashScreen.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Form/FormIds.h"

namespace kor {

namespace {

constexpr int kWidth = 360;
constexpr int kHeight = 64;
constexpr COLORREF kFill = RGB(24, 40, 72);

// Both statics are set up once per process, so the class is registered only once. A failed
// registration is remembered and not attempted again.
bool RegisterSplashClass() {
    static const WNDCLASSEXW splashClass{.cbSize = sizeof(WNDCLASSEXW),
                                         .style = 0,
                                         .lpfnWndProc = &DefWindowProcW,
                                         .cbClsExtra = 0,
                                         .cbWndExtra = 0,
                                         .hInstance = GetModuleHandleW(nullptr),
                                         .hIcon = nullptr,
                                         .hCursor = LoadCursorW(nullptr, IDC_APPSTARTING),
                                         .hbrBackground = CreateSolidBrush(kFill), // lives with the class
                                         .lpszMenuName = nullptr,
                                         .lpszClassName = SplashScreen::kClassName,
                                         .hIconSm = nullptr};
    static const bool registered = RegisterClassExW(&splashClass) != 0;
    return registered;
}

} // namespace

SplashScreen::~SplashScreen() {
    if (m_hwnd) DestroyWindow(m_hwnd);
}

bool SplashScreen::Show(const std::string& text) {
    if (!m_hwnd) {
        if (!RegisterSplashClass()) return false;
        // Example: on a 1920-pixel-wide screen, x = (1920 − 360) / 2 = 780.
        const int x = (GetSystemMetrics(SM_CXSCREEN) - kWidth) / 2;
        const int y = (GetSystemMetrics(SM_CYSCREEN) - kHeight) / 2;
        // A tool window: no taskbar button of its own beside the program's.
        m_hwnd = CreateWindowExW(WS_EX_TOOLWINDOW | WS_EX_TOPMOST, kClassName, L"Korvel Internet Setup",
                                 WS_POPUP | WS_BORDER, x, y, kWidth, kHeight, nullptr, nullptr,
                                 GetModuleHandleW(nullptr), nullptr);
        if (!m_hwnd) {
            LogApiError("CreateWindowExW", "splash screen", GetLastError());
            return false;
        }
        // If the label fails, the window is destroyed and the handle cleared, so the next Show
        // starts over.
        if (!m_label.Create(m_hwnd, kIdSplash, text, RECT{16, 20, kWidth - 16, kHeight - 16}, WS_VISIBLE)) {
            DestroyWindow(m_hwnd);
            m_hwnd = nullptr;
            return false;
        }
        LOGFONTW look{};
        // A negative height asks for a character height of 15 pixels.
        look.lfHeight = -15;
        look.lfWeight = FW_BOLD;
        lstrcpyW(look.lfFaceName, L"Arial");
        m_font = UniqueFont(CreateFontIndirectW(&look));
        m_label.SetFont(m_font.Get());
        m_label.SetFill(kFill);
        m_label.SetColor(RGB(255, 255, 255));
    }
    m_label.SetText(text);
    // The window is shown without taking the focus and is painted at once rather than waiting for
    // a queued WM_PAINT.
    ShowWindow(m_hwnd, SW_SHOWNA);
    UpdateWindow(m_hwnd);
    return true;
}

void SplashScreen::SetText(const std::string& text) {
    if (!m_hwnd) return;
    m_label.SetText(text);
    // Only the label is repainted immediately.
    UpdateWindow(m_label.Hwnd());
}

void SplashScreen::Hide() {
    if (m_hwnd) ShowWindow(m_hwnd, SW_HIDE);
}

} // namespace kor
