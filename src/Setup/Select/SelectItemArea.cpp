/*
 * Draws the selection model's shown rows as a scrolled grid, each with an optional expand picture,
 * Local and Internet check boxes and a title, and maps mouse points back to a row and part. Setup
 * supplies the model, grid geometry, fonts, colours and pictures, and SetScroll moves the view;
 * each change repaints. Clicks and hover changes on rows that are not required go out through
 * onRowClick and onRowHover, and kSelectAreaPartCentre reports where a part is drawn. Every
 * position comes from RowGrid::Place, given the row's index among shown rows, its level, the first
 * row and the horizontal scroll.
 */
#include "Setup/Select/SelectItemArea.h"

#include "Platform/Win32/WinText.h"
#include "Setup/Select/SelectPaint.h"

namespace kor {

void SelectItemArea::Setup(SelectModel* model, const RowGrid& grid, HFONT font, HFONT hoverFont,
                           COLORREF active, COLORREF inactive, const RowPictures& pictures) {
    m_model = model;
    m_grid = grid;
    m_font = font;
    m_hoverFont = hoverFont;
    m_active = active;
    m_inactive = inactive;
    m_pictures = pictures;
    Invalidate();
}

void SelectItemArea::SetScroll(int firstRow, int scrollX) {
    m_firstRow = firstRow;
    m_scrollX = scrollX;
    Invalidate();
}

// Measures the title with the normal font, not the hover font, on the control's DC; gives 0 before
// Setup or before the window exists.
int SelectItemArea::TitleWidth(int row) const {
    if (!m_model || !Hwnd()) return 0;
    HDC dc = GetDC(Hwnd());
    SelectScope font(dc, m_font);
    const std::wstring title = ToWide(m_model->Rows()[static_cast<size_t>(row)].node->Title);
    SIZE size{};
    GetTextExtentPoint32W(dc, title.c_str(), static_cast<int>(title.size()), &size);
    ReleaseDC(Hwnd(), dc);
    return size.cx;
}

// Places each shown row unscrolled and keeps the farthest title end plus 2 pixels; e.g. a title
// starting at 40 and 100 wide gives 142.
int SelectItemArea::ContentWidth() const {
    if (!m_model) return 0;
    int widest = 0;
    const std::vector<int> shown = m_model->ShownRows();
    for (size_t i = 0; i < shown.size(); ++i) {
        const int row = shown[i];
        const RowPlaces p =
            m_grid.Place(static_cast<int>(i), m_model->Rows()[static_cast<size_t>(row)].level, 0, 0);
        widest = std::max(widest, p.titleX + TitleWidth(row) + 2);
    }
    return widest;
}

// The boxes are imageSize squares at the row's image top; the title spans its measured width and
// the label height; any other part gives an empty rect.
RECT SelectItemArea::PartRect(const RowPlaces& p, RowPart part, int row) const {
    const int image = m_grid.metrics.imageSize;
    switch (part) {
    case RowPart::Expand:
        return RECT{p.expandX, p.imageTop, p.expandX + image, p.imageTop + image};
    case RowPart::Local:
        return RECT{p.localX, p.imageTop, p.localX + image, p.imageTop + image};
    case RowPart::Internet:
        return RECT{p.internetX, p.imageTop, p.internetX + image, p.imageTop + image};
    case RowPart::Title:
        return RECT{p.titleX, p.top, p.titleX + TitleWidth(row), p.top + m_grid.metrics.labelHeight};
    default:
        return RECT{};
    }
}

// Finds the shown row whose label band holds pt.y, then tests its parts in order. A point in that
// band but outside every part gives None with row still set. Expand counts only for groups when
// the expand column is on, and Internet only when that column is shown.
RowPart SelectItemArea::HitTest(POINT pt, int& row) const {
    row = -1;
    if (!m_model) return RowPart::None;
    const std::vector<int> shown = m_model->ShownRows();
    for (size_t i = 0; i < shown.size(); ++i) {
        const SelectRow& r = m_model->Rows()[static_cast<size_t>(shown[i])];
        const RowPlaces p = m_grid.Place(static_cast<int>(i), r.level, m_firstRow, m_scrollX);
        if (pt.y < p.top || pt.y >= p.top + m_grid.metrics.labelHeight) continue;
        row = shown[i];
        for (RowPart part : {RowPart::Expand, RowPart::Local, RowPart::Internet, RowPart::Title}) {
            if (part == RowPart::Expand && !(m_grid.expandColumn && r.node->IsGroup())) continue;
            if (part == RowPart::Internet && !m_grid.internetShown) continue;
            const RECT rect = PartRect(p, part, row);
            if (PtInRect(&rect, pt)) return part;
        }
        return RowPart::None;
    }
    return RowPart::None;
}

// Uses the row's index among shown rows so the place matches Paint. Returns false when the row is
// hidden, when the part's rect is empty (such as a zero-width title), or when its centre lies
// outside the client area.
bool SelectItemArea::PartCentre(int row, RowPart part, POINT& centre) const {
    if (!m_model || !m_model->RowShown(row)) return false;
    const std::vector<int> shown = m_model->ShownRows();
    const auto at = std::find(shown.begin(), shown.end(), row);
    const int index = static_cast<int>(at - shown.begin());
    const RowPlaces p =
        m_grid.Place(index, m_model->Rows()[static_cast<size_t>(row)].level, m_firstRow, m_scrollX);
    const RECT r = PartRect(p, part, row);
    centre = POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    RECT client{};
    GetClientRect(Hwnd(), &client);
    return r.right > r.left && PtInRect(&client, centre);
}

LRESULT SelectItemArea::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT pt{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    switch (message) {
    case kSelectAreaPartCentre: {
        POINT centre{};
        // Returns -1 when there is no visible centre; otherwise x goes in the low word and y in
        // the high word.
        if (!PartCentre(static_cast<int>(wParam), static_cast<RowPart>(lParam), centre)) return -1;
        return MAKELONG(centre.x, centre.y);
    }
    case WM_LBUTTONUP: {
        int row = -1;
        const RowPart part = HitTest(pt, row);
        // Required rows take no clicks at all.
        if (part != RowPart::None && !m_model->Rows()[static_cast<size_t>(row)].required && onRowClick)
            onRowClick(row, part);
        return 0;
    }
    case WM_MOUSEMOVE: {
        int row = -1;
        const RowPart part = HitTest(pt, row);
        // Required rows never get the hover font, matching the clicks they ignore.
        const int hover =
            part != RowPart::None && !m_model->Rows()[static_cast<size_t>(row)].required ? row : -1;
        // Only a change of row repaints and notifies, so moving within one row costs nothing.
        if (hover != m_hoverRow) {
            m_hoverRow = hover;
            Invalidate();
            if (onRowHover) onRowHover(hover);
        }
        break;
    }
    case WM_MOUSELEAVE:
        if (m_hoverRow != -1) {
            m_hoverRow = -1;
            Invalidate();
            if (onRowHover) onRowHover(-1);
        }
        break;
    default:
        break;
    }
    // Mouse moves, mouse leaves and all unhandled messages also reach the base control; button-up
    // returns before it.
    return Control::Handle(message, wParam, lParam);
}

void SelectItemArea::Paint(HDC dc, const RECT& client) {
    if (!m_model) return;
    SetBkMode(dc, TRANSPARENT);
    const std::vector<int> shown = m_model->ShownRows();
    for (size_t i = 0; i < shown.size(); ++i) {
        const int row = shown[i];
        const SelectRow& r = m_model->Rows()[static_cast<size_t>(row)];
        const RowPlaces p = m_grid.Place(static_cast<int>(i), r.level, m_firstRow, m_scrollX);
        // Rows wholly above the top are skipped, and the first row starting below the bottom ends
        // the loop, relying on later shown rows lying lower still.
        if (p.top + m_grid.metrics.labelHeight < 0) continue;
        if (p.top > client.bottom) break;
        const RowPictures& pic = m_pictures;
        if (m_grid.expandColumn && r.node->IsGroup())
            DrawMaskedBitmap(dc, PartRect(p, RowPart::Expand, row), r.expanded ? pic.expand : pic.unexpand,
                             pic.mask, pic.halftone);
        DrawCheckBox(dc, PartRect(p, RowPart::Local, row), pic.check, pic.uncheck, r.node->CheckLocal,
                     pic.mask, pic.halftone);
        if (m_grid.internetShown) {
            const RECT box = PartRect(p, RowPart::Internet, row);
            DrawCheckBox(dc, box, pic.check, pic.uncheck, r.node->CheckInternet, pic.mask, pic.halftone);
            // A box that takes no click is veiled in grey.
            if (r.internetDisabled) FillTranslucent(dc, box, RGB(160, 160, 160), 150);
        }
        // The hovered row is drawn in the hover font, and required rows in the inactive colour.
        SelectScope font(dc, row == m_hoverRow ? m_hoverFont : m_font);
        SetTextColor(dc, r.required ? m_inactive : m_active);
        const std::wstring title = ToWide(r.node->Title);
        // The right edge reaches far past the client so DrawText does not cut a long title short;
        // the band's height gives the vertical centring.
        RECT text{p.titleX, p.top, client.right + 4096, p.top + m_grid.metrics.labelHeight};
        DrawTextW(dc, title.c_str(), static_cast<int>(title.size()), &text,
                  DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    }
}

} // namespace kor
