#pragma once
// The rows of the selection window in one child window: per row the expand image of a group, the
// "Local" and "Internet" box images and the title, scrolled by whole rows down and by pixels
// across. Clicks and hovering are reported by row; the model decides what they do.
#include <functional>
#include <string>
#include <vector>

#include "Setup/Controls/Control.h"
#include "Setup/Model/SelectModel.h"

namespace kor {

enum class RowPart { None, Expand, Local, Internet, Title };

// Other programs (the window test) find a row part through this: wParam the row, lParam the
// RowPart as a number; the answer is MAKELONG(x, y) of its centre in the area, or -1 when the
// part is not on screen.
inline constexpr UINT kSelectAreaPartCentre = WM_APP + 0x330;

struct RowPictures {
    HBITMAP check = nullptr, uncheck = nullptr, unexpand = nullptr, expand = nullptr; // borrowed
    COLORREF mask = 0;
    bool halftone = false;
};

class SelectItemArea : public Control {
public:
    // The model outlives the area; fonts and pictures are borrowed.
    void Setup(SelectModel* model, const RowGrid& grid, HFONT font, HFONT hoverFont, COLORREF active,
               COLORREF inactive, const RowPictures& pictures);
    void SetScroll(int firstRow, int scrollX);
    // Right edge of the widest shown row, unscrolled.
    int ContentWidth() const;

    std::function<void(int row, RowPart part)> onRowClick;
    std::function<void(int row)> onRowHover; // -1 when the mouse left the rows

protected:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client) override;

private:
    RECT PartRect(const RowPlaces& places, RowPart part, int row) const;
    int TitleWidth(int row) const;
    // The shown row and its part under a point.
    RowPart HitTest(POINT p, int& row) const;
    bool PartCentre(int row, RowPart part, POINT& centre) const;

    SelectModel* m_model = nullptr;
    RowGrid m_grid;
    HFONT m_font = nullptr, m_hoverFont = nullptr;
    COLORREF m_active = 0, m_inactive = 0;
    RowPictures m_pictures;
    int m_firstRow = 0, m_scrollX = 0;
    int m_hoverRow = -1;
};

} // namespace kor
