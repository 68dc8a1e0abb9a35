/*
 * Finds the first top-level window, in EnumWindows order, that has a given class name, is visible
 * and optionally belongs to a given process; FindOpaqueWindow also rejects see-through layered
 * windows. Find packs the criteria into a Search that Visit reads through the callback parameter.
 * Visit stores a match and returns FALSE to stop the enumeration, so found stays null when nothing
 * matches.
 */
#include "WindowFind.h"

#include <cwchar>

namespace kortest {

namespace {

struct Search {
    // 0 matches windows of any process.
    DWORD processId;
    const wchar_t* className;
    bool opaque;
    HWND found;
};

bool Opaque(HWND window) {
    // A window that is not layered is always opaque.
    if (!(::GetWindowLongW(window, GWL_EXSTYLE) & WS_EX_LAYERED)) return true;
    BYTE alpha = 255;
    DWORD flags = 0;
    // A layered window drawn through UpdateLayeredWindow has no attributes to read.
    if (!::GetLayeredWindowAttributes(window, nullptr, &alpha, &flags)) return true;
    // A colour key alone still counts as opaque; only an alpha below 255 does not.
    return !(flags & LWA_ALPHA) || alpha == 255;
}

BOOL CALLBACK Visit(HWND window, LPARAM param) {
    auto* search = reinterpret_cast<Search*>(param);
    DWORD pid = 0;
    ::GetWindowThreadProcessId(window, &pid);
    if (search->processId != 0 && pid != search->processId) return TRUE;
    // Class names are truncated to 127 characters before the exact comparison.
    wchar_t name[128] = {};
    ::GetClassNameW(window, name, 128);
    if (std::wcscmp(name, search->className) != 0 || !::IsWindowVisible(window) ||
        (search->opaque && !Opaque(window)))
        return TRUE;
    search->found = window;
    return FALSE;
}

HWND Find(DWORD processId, const wchar_t* className, bool opaque) {
    Search search{processId, className, opaque, nullptr};
    ::EnumWindows(&Visit, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

} // namespace

HWND FindOpaqueWindow(DWORD processId, const wchar_t* className) {
    return Find(processId, className, true);
}

HWND FindVisibleWindow(DWORD processId, const wchar_t* className) {
    return Find(processId, className, false);
}

} // namespace kortest
