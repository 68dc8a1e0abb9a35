/*
 * CreateSkinFont turns a FontSpec into a GDI font sized for the screen's vertical DPI, with 96
 * used when no screen DC is available. PrivateFonts registers font files for this process only and
 * remembers the ones that succeeded, so Remove unregisters exactly those.
 */
#include "Setup/Gdi/Fonts.h"

#include <algorithm>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Model/LayoutChecks.h"

namespace kor {

UniqueFont CreateSkinFont(const FontSpec& font) {
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 96;
    if (screen) ReleaseDC(nullptr, screen);
    LOGFONTW info{};
    // The layout has checked the size already; a stray one never makes a page-sized font.
    const int points = font.size >= kMinFontSize && font.size <= kMaxFontSize ? font.size : 8;
    // Example: 10 points at 96 DPI gives -MulDiv(10, 96, 72) = -13. At 120 DPI, 16.67 rounds to
    // give -17.
    info.lfHeight = -MulDiv(points, dpi, 72);
    info.lfWeight = (font.style & kFontBold) ? FW_BOLD : FW_NORMAL;
    info.lfItalic = (font.style & kFontItalic) ? TRUE : FALSE;
    info.lfUnderline = (font.style & kFontUnderline) ? TRUE : FALSE;
    info.lfStrikeOut = (font.style & kFontStrikeOut) ? TRUE : FALSE;
    info.lfCharSet = DEFAULT_CHARSET;
    info.lfQuality = CLEARTYPE_QUALITY;
    const std::wstring name = ToWide(font.name.empty() ? std::string("Arial") : font.name);
    // At most 31 characters are copied; the struct was zeroed, so the name stays terminated.
    wcsncpy(info.lfFaceName, name.c_str(), LF_FACESIZE - 1);
    return UniqueFont(CreateFontIndirectW(&info));
}

size_t PrivateFonts::Add(const std::vector<std::string>& files) {
    for (const std::string& file : files) {
        if (std::find(m_files.begin(), m_files.end(), file) != m_files.end()) continue;
        // Files that fail are not remembered, so a later Add tries them again.
        if (AddFontResourceExW(ToWide(file).c_str(), FR_PRIVATE, nullptr) > 0) {
            LogTagged("Private font", file);
            m_files.push_back(file);
        } else {
            LogTagged("Private font", file + ": not registered", kColourRed);
        }
    }
    // The count returned covers every file registered so far, not only those from this call.
    return m_files.size();
}

void PrivateFonts::Remove() {
    for (const std::string& file : m_files)
        RemoveFontResourceExW(ToWide(file).c_str(), FR_PRIVATE, nullptr);
    m_files.clear();
}

} // namespace kor
