/*
 * Implements the rich-text label window class. CreateRichTextLabel passes the font, link colour
 * and flags through CreateParams to WM_NCCREATE. That handler allocates a LabelState, kept in
 * GWLP_USERDATA until WM_NCDESTROY deletes it. Each text change parses the markup and forces a new
 * layout, while a resize lays out again only when the width changed. Painting goes through a back
 * buffer over the parent's background. A link opens only when the button goes down and up on the
 * same link, through a process-wide opener guarded by a mutex.
 */
#include "Setup/RichText/RichTextLabel.h"

#include <memory>
#include <mutex>

#include <shellapi.h>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinShellTarget.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Model/LinkPolicy.h"
#include "Setup/RichText/GdiRichText.h"

namespace kor {

namespace {

// layoutWidth starts at -1 so it never matches a real width; pressedLink is -1 while no link is
// held down.
struct LabelState {
    LabelState(const FontSpec& font, COLORREF link, unsigned f) : fonts(font), linkColor(link), flags(f) {}
    GdiRichFonts fonts;
    COLORREF linkColor;
    unsigned flags;
    RichDocument doc;
    RichLayout layout;
    int layoutWidth = -1;
    int pressedLink = -1;
};

// Lives on CreateRichTextLabel's stack and is read only during WM_NCCREATE, where its values are
// copied into the LabelState.
struct CreateParams {
    FontSpec font;
    COLORREF linkColor;
    unsigned flags;
};

std::mutex g_openerLock;
RichTextLinkOpener g_opener;

LabelState* StateOf(HWND hwnd) {
    return reinterpret_cast<LabelState*>(::GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

void OpenLink(const std::string& href) {
    // OpenableLink returns an empty string for a link that may not be opened; such links are
    // logged and dropped.
    const std::string url = OpenableLink(href);
    if (url.empty()) {
        LogTagged("Rich text link refused", href, kColourYellow);
        return;
    }
    const std::wstring wide = ToWide(url);
    if (!ShellTargetFits(wide, "Rich text link")) return;
    LogTagged("Rich text link opened", url);
    RichTextLinkOpener opener;
    {
        std::lock_guard lock(g_openerLock);
        opener = g_opener;
    }
    if (opener) {
        opener(url);
        return;
    }
    const auto rc = reinterpret_cast<INT_PTR>(
        ::ShellExecuteW(nullptr, L"open", wide.c_str(), nullptr, nullptr, SW_SHOWNORMAL));
    // ShellExecuteW returns a value above 32 on success.
    if (rc <= 32) LogApiError("ShellExecuteW", url, static_cast<unsigned long>(rc));
}

void Relayout(HWND hwnd, LabelState& st, bool force) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    const int width = rc.right - rc.left;
    // Only the width is checked, so a height change alone, including the auto-height resize below,
    // does not lay out again.
    if (!force && width == st.layoutWidth) return;
    st.layoutWidth = width;
    st.layout = LayoutRichText(st.doc, width, st.fonts);
    // The new window height is the text height plus the non-client height (window height minus
    // client bottom). With layout 120, window 130 and client 126, that gives 120 + 130 - 126 =
    // 124. The WM_SIZE this resize sends keeps the same width and returns early.
    if ((st.flags & kRichTextAutoHeight) && st.layout.height != rc.bottom - rc.top) {
        RECT wr{};
        ::GetWindowRect(hwnd, &wr);
        ::SetWindowPos(hwnd, nullptr, 0, 0, wr.right - wr.left,
                       st.layout.height + (wr.bottom - wr.top) - rc.bottom,
                       SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    }
    ::InvalidateRect(hwnd, nullptr, FALSE);
}

void SetTextFromWindow(HWND hwnd, LabelState& st, const wchar_t* text) {
    st.doc = ParseRichText(text ? FromWide(text) : std::string());
    // New text renumbers the links, so a pending press is dropped.
    st.pressedLink = -1;
    Relayout(hwnd, st, true);
}

void Paint(HWND hwnd, LabelState& st, HDC target) {
    RECT rc{};
    ::GetClientRect(hwnd, &rc);
    BackBuffer buffer(target, rc.right, rc.bottom);
    // If the buffer cannot be made, nothing is drawn for this paint.
    if (!buffer.Valid()) return;
    PaintParentBackground(hwnd, buffer.Dc());
    DrawRichText(buffer.Dc(), st.layout, st.fonts, static_cast<COLORREF>(st.fonts.Base().color),
                 st.linkColor);
    buffer.CopyTo(target, 0, 0);
}

int LinkUnderCursor(HWND hwnd, LabelState& st) {
    POINT pt{};
    ::GetCursorPos(&pt);
    ::ScreenToClient(hwnd, &pt);
    return LinkAt(st.layout, pt.x, pt.y);
}

LRESULT HandleMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    // WM_NCCREATE arrives before WM_CREATE. Returning FALSE when there are no CreateParams makes
    // CreateWindowExW fail.
    if (msg == WM_NCCREATE) {
        const auto* cs = reinterpret_cast<const CREATESTRUCTW*>(lp);
        const auto* params = static_cast<const CreateParams*>(cs->lpCreateParams);
        if (!params) return FALSE;
        auto* st = new LabelState(params->font, params->linkColor, params->flags);
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(st));
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    }
    LabelState* st = StateOf(hwnd);
    // Messages that arrive before the state exists, or after it is deleted, get default handling.
    if (!st) return ::DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
    case WM_NCDESTROY:
        ::SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        delete st;
        return ::DefWindowProcW(hwnd, msg, wp, lp);
    case WM_CREATE:
        SetTextFromWindow(hwnd, *st, reinterpret_cast<const CREATESTRUCTW*>(lp)->lpszName);
        return 0;
    case WM_SETTEXT: {
        // Default handling stores the window text first, so GetWindowText returns the markup that
        // was just laid out.
        const LRESULT r = ::DefWindowProcW(hwnd, msg, wp, lp);
        SetTextFromWindow(hwnd, *st, reinterpret_cast<const wchar_t*>(lp));
        return r;
    }
    case WM_SIZE:
        Relayout(hwnd, *st, false);
        return 0;
    case WM_ERASEBKGND:
        return 1; // all painting happens in the back buffer
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = ::BeginPaint(hwnd, &ps);
        Paint(hwnd, *st, dc);
        ::EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_PRINTCLIENT:
        Paint(hwnd, *st, reinterpret_cast<HDC>(wp));
        return 0;
    case WM_SETCURSOR:
        if (LOWORD(lp) == HTCLIENT) {
            ::SetCursor(::LoadCursorW(nullptr, LinkUnderCursor(hwnd, *st) >= 0 ? IDC_HAND : IDC_ARROW));
            return TRUE;
        }
        break;
    case WM_LBUTTONDOWN:
        // lParam holds signed 16-bit client coordinates; casting through short keeps negative
        // values.
        st->pressedLink = LinkAt(st->layout, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        // The mouse is captured only over a link, so the button-up still arrives when it is
        // released outside the label.
        if (st->pressedLink >= 0) ::SetCapture(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        const int pressed = st->pressedLink;
        st->pressedLink = -1;
        if (::GetCapture() == hwnd) ::ReleaseCapture();
        const int link = LinkAt(st->layout, static_cast<short>(LOWORD(lp)), static_cast<short>(HIWORD(lp)));
        // The link opens only if the press and the release hit the same link and that index exists
        // in the document's link list.
        if (pressed >= 0 && link == pressed && link < static_cast<int>(st->doc.links.size()))
            OpenLink(st->doc.links[link]);
        return 0;
    }
    default:
        break;
    }
    return ::DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK LabelProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    try {
        return HandleMessage(hwnd, msg, wp, lp);
    } catch (...) {
        LogLine("Rich text label: failure while handling a message");
        return msg == WM_NCCREATE ? FALSE : ::DefWindowProcW(hwnd, msg, wp, lp);
    }
}

bool RegisterLabelClass() {
    // Registration runs once per process, and a class that is already registered counts as
    // success.
    static const bool registered = [] {
        WNDCLASSEXW wc{};
        wc.cbSize = sizeof(wc);
        wc.style = CS_HREDRAW | CS_VREDRAW;
        wc.lpfnWndProc = LabelProc;
        wc.hInstance = ::GetModuleHandleW(nullptr);
        wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
        wc.lpszClassName = kRichTextLabelClass;
        if (::RegisterClassExW(&wc) || ::GetLastError() == ERROR_CLASS_ALREADY_EXISTS) return true;
        LogApiError("RegisterClassExW", "KorRichTextLabel", ::GetLastError());
        return false;
    }();
    return registered;
}

} // namespace

HWND CreateRichTextLabel(HWND parent, int id, const RECT& bounds, const FontSpec& font, COLORREF linkColor,
                         unsigned flags) {
    if (!RegisterLabelClass()) return nullptr;
    CreateParams params{font, linkColor, flags};
    HWND hwnd = ::CreateWindowExW(0, kRichTextLabelClass, L"", WS_CHILD | WS_VISIBLE, bounds.left, bounds.top,
                                  bounds.right - bounds.left, bounds.bottom - bounds.top, parent,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                                  ::GetModuleHandleW(nullptr), &params);
    if (!hwnd) LogApiError("CreateWindowExW", "KorRichTextLabel", ::GetLastError());
    return hwnd;
}

bool SetRichText(HWND label, const std::string& utf8) {
    return ::SetWindowTextW(label, ToWide(utf8).c_str()) != FALSE;
}

int RichTextHeight(HWND label) {
    wchar_t name[64] = {};
    // The class check stops the GWLP_USERDATA of other windows from being read as a LabelState.
    if (!::GetClassNameW(label, name, 64) || std::wstring_view(name) != kRichTextLabelClass) return 0;
    const LabelState* st = StateOf(label);
    return st ? st->layout.height : 0;
}

std::string RichTextLinkAt(HWND label, POINT pt) {
    // A height of 0 also covers a label with no text, which has no links anyway.
    if (!RichTextHeight(label)) return {};
    const LabelState* st = StateOf(label);
    const int link = LinkAt(st->layout, pt.x, pt.y);
    return link >= 0 && link < static_cast<int>(st->doc.links.size()) ? st->doc.links[link] : std::string();
}

void SetRichTextLinkOpener(RichTextLinkOpener opener) {
    std::lock_guard lock(g_openerLock);
    g_opener = std::move(opener);
}

} // namespace kor
