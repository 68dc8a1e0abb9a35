#pragma once
// The start-up splash: a small window of its own in the middle of the desktop that shows the core
// worker's progress while the main window is still hidden, gone once the main window shows.
#include <string>

#include <windows.h>

#include "Setup/Controls/Label.h"
#include "Setup/Gdi/GdiHandles.h"

namespace kor {

class SplashScreen {
public:
    static constexpr const wchar_t* kClassName = L"TAdvSmoothSplashScreen";

    SplashScreen() = default;
    ~SplashScreen();
    SplashScreen(const SplashScreen&) = delete;
    SplashScreen& operator=(const SplashScreen&) = delete;

    // Creates and shows it with text; false when the window cannot be made (the program goes on
    // without it).
    bool Show(const std::string& text);
    void SetText(const std::string& text);
    std::string Text() const { return m_label.Text(); }
    void Hide();
    HWND Hwnd() const { return m_hwnd; }

private:
    HWND m_hwnd = nullptr;
    Label m_label;
    UniqueFont m_font;
};

} // namespace kor
