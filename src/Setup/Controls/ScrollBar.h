#pragma once
// The skin's vertical scroll bar: two arrow buttons and a thumb, each drawn in its own border
// and fill colour for the normal, pressed and hot states, over a track that shows the skin.
#include <array>

#include "Setup/Controls/Control.h"

namespace kor {

// Other programs read and move the bar through these (lParam 0).
inline constexpr UINT kScrollGetMax = WM_APP + 0x311;
inline constexpr UINT kScrollGetPosition = WM_APP + 0x312;
// wParam: the new position, reported as a user's move is.
inline constexpr UINT kScrollSetPosition = WM_APP + 0x313;
inline constexpr UINT kScrollGetThumbSize = WM_APP + 0x314;

class ScrollBar : public Control {
public:
    // Colour order: arrow, button, scroller; border then fill; cold, down, hot.
    void SetColours(const std::array<COLORREF, 18>& colours);
    // The track's picture (a copy of the skin under the bar); null: the skin itself.
    void SetTrack(UniqueBitmap track);
    // thumbSize per mille of the track.
    void SetRange(int max, int thumbSize, int position);
    // A bar lying on its side: arrows left and right, the thumb moving across.
    void SetHorizontal(bool horizontal) { m_horizontal = horizontal; }
    // Steps a click on the track moves.
    void SetPage(int page) { m_page = page; }
    int Max() const { return m_max; }
    int Position() const { return m_position; }

    std::function<void(int position)> onChange;

protected:
    LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC dc, const RECT& client) override;

private:
    enum Part { kNone, kUp, kDown, kThumb, kTrackAbove, kTrackBelow };
    enum State { kCold, kPressed, kHot };
    RECT PartRect(Part part) const;
    Part HitTest(POINT p) const;
    void UserMove(int position);
    void DrawArrowButton(HDC dc, Part part);
    COLORREF Colour(int group, bool fill, State state) const;
    State StateOf(Part part) const;

    std::array<COLORREF, 18> m_colours{};
    UniqueBitmap m_track;
    int m_max = 0;
    int m_thumbSize = 0;
    int m_position = 0;
    Part m_hot = kNone;
    Part m_pressed = kNone;
    int m_dragOffset = 0;
    bool m_horizontal = false;
    int m_page = 10; // one page of item slots
};

} // namespace kor
