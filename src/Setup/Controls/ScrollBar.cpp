/*
 * Draws and drives a custom scroll bar. PartRect derives the arrow, thumb and track rectangles
 * from the client size, the range and the position, and painting and hit testing both use it, so
 * they agree. A press on an arrow or on the track steps once, then repeats on a timer while the
 * button stays down over that part; dragging the thumb maps the cursor back to a position. Mouse,
 * wheel and kScrollSetPosition changes all go through UserMove, which clamps and calls onChange
 * only when the position actually moves.
 */
#include "Setup/Controls/ScrollBar.h"

#include <algorithm>

#include "Setup/Gdi/Picture.h"

namespace kor {

namespace {

constexpr UINT_PTR kRepeatTimer = 1;
// The thumb never gets shorter than 8 pixels unless the track itself is shorter.
constexpr int kMinThumb = 8;

void FillFramed(HDC dc, const RECT& r, COLORREF border, COLORREF fill) {
    UniqueBrush fillBrush(CreateSolidBrush(fill));
    UniqueBrush borderBrush(CreateSolidBrush(border));
    FillRect(dc, &r, fillBrush.Get());
    FrameRect(dc, &r, borderBrush.Get());
}

} // namespace

void ScrollBar::SetColours(const std::array<COLORREF, 18>& colours) {
    m_colours = colours;
    Invalidate();
}

void ScrollBar::SetTrack(UniqueBitmap track) {
    m_track = std::move(track);
    Invalidate();
}

void ScrollBar::SetRange(int max, int thumbSize, int position) {
    m_max = std::max(0, max);
    // The thumb size is per mille of the track, so it is kept within 0..1000; the position is kept
    // within 0..max.
    m_thumbSize = std::clamp(thumbSize, 0, 1000);
    m_position = std::clamp(position, 0, m_max);
    Invalidate();
}

COLORREF ScrollBar::Colour(int group, bool fill, State state) const {
    // Index = group * 6, plus 3 for a fill, plus 0 cold, 1 pressed or 2 hot; e.g. the scroller's
    // hot fill is 2*6 + 3 + 2 = 17, the last entry.
    const int stateIndex = state == kCold ? 0 : state == kPressed ? 1 : 2;
    return m_colours[static_cast<size_t>(group * 6 + (fill ? 3 : 0) + stateIndex)];
}

ScrollBar::State ScrollBar::StateOf(Part part) const {
    if (m_pressed == part) return kPressed;
    // A part shows hot only while nothing is pressed, so dragging the thumb does not light up the
    // parts the cursor crosses.
    if (m_hot == part && m_pressed == kNone) return kHot;
    return kCold;
}

RECT ScrollBar::PartRect(Part part) const {
    RECT client;
    GetClientRect(Hwnd(), &client);
    // Worked out along the bar's length; a horizontal bar swaps the axes at the end.
    const int across = static_cast<int>(m_horizontal ? client.bottom : client.right);
    const int length = static_cast<int>(m_horizontal ? client.right : client.bottom);
    // Each arrow is as long as the bar is wide, unless the bar is shorter than two widths; then
    // each arrow takes half the length.
    const int arrow = std::min(across, length / 2);
    const int trackTop = arrow, trackBottom = length - arrow;
    const int track = std::max(0, trackBottom - trackTop);
    // E.g. a 20 by 200 bar has arrows 20 long and a track from 20 to 180 (160 long); thumbSize 250
    // gives a thumb of 40 and a travel of 120, and position 5 of max 10 puts the thumb's top at 20
    // + 60 = 80.
    const int thumb = std::min(track, std::max(kMinThumb, track * m_thumbSize / 1000));
    const int travel = track - thumb;
    const int thumbTop = trackTop + (m_max > 0 ? travel * m_position / m_max : 0);
    RECT r{};
    switch (part) {
    case kUp:
        r = RECT{0, 0, across, arrow};
        break;
    case kDown:
        r = RECT{0, trackBottom, across, length};
        break;
    case kThumb:
        r = RECT{0, thumbTop, across, thumbTop + thumb};
        break;
    case kTrackAbove:
        r = RECT{0, trackTop, across, thumbTop};
        break;
    case kTrackBelow:
        r = RECT{0, thumbTop + thumb, across, trackBottom};
        break;
    default:
        return RECT{};
    }
    // Swapping x and y in each rectangle turns the vertical layout into a horizontal one: the
    // length runs along x and the width along y.
    return m_horizontal ? RECT{r.top, r.left, r.bottom, r.right} : r;
}

ScrollBar::Part ScrollBar::HitTest(POINT p) const {
    for (Part part : {kUp, kDown, kThumb, kTrackAbove, kTrackBelow}) {
        RECT r = PartRect(part);
        if (PtInRect(&r, p)) return part;
    }
    return kNone;
}

void ScrollBar::UserMove(int position) {
    position = std::clamp(position, 0, m_max);
    // Nothing is repainted or reported when clamping leaves the position unchanged, so repeated
    // clicks at either end are silent.
    if (position == m_position) return;
    m_position = position;
    Invalidate();
    if (onChange) onChange(m_position);
}

LRESULT ScrollBar::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    const POINT p{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
    const int page = m_page;
    auto step = [this, page](Part part) {
        if (part == kUp) UserMove(m_position - 1);
        if (part == kDown) UserMove(m_position + 1);
        if (part == kTrackAbove) UserMove(m_position - page);
        if (part == kTrackBelow) UserMove(m_position + page);
    };
    switch (message) {
    case kScrollGetMax:
        return m_max;
    case kScrollGetPosition:
        return m_position;
    case kScrollGetThumbSize:
        return m_thumbSize;
    case kScrollSetPosition:
        // Goes through UserMove, so onChange fires as it does for a user's move; the reply is the
        // position after clamping.
        UserMove(static_cast<int>(wParam));
        return m_position;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
        m_pressed = HitTest(p);
        if (m_pressed == kNone) return 0;
        SetCapture(Hwnd());
        if (m_pressed == kThumb) {
            // Remembers where on the thumb the press landed, so the thumb keeps that offset from
            // the cursor and does not jump during the drag.
            m_dragOffset = m_horizontal ? p.x - PartRect(kThumb).left : p.y - PartRect(kThumb).top;
        } else {
            step(m_pressed);
            // The first repeat comes after 300 ms; the timer handler then rearms it at 60 ms for
            // steady repeating.
            SetTimer(Hwnd(), kRepeatTimer, 300, nullptr);
        }
        Invalidate();
        return 0;
    case WM_TIMER:
        if (wParam == kRepeatTimer && m_pressed != kNone && m_pressed != kThumb) {
            SetTimer(Hwnd(), kRepeatTimer, 60, nullptr);
            POINT cursor;
            GetCursorPos(&cursor);
            ScreenToClient(Hwnd(), &cursor);
            // A step repeats only while the cursor is still over the pressed part; on the track,
            // the thumb moving under the cursor ends the repeating.
            if (HitTest(cursor) == m_pressed) step(m_pressed);
        }
        return 0;
    case WM_MOUSEMOVE:
        if (m_pressed == kThumb) {
            const RECT above = PartRect(kTrackAbove), below = PartRect(kTrackBelow), thumb = PartRect(kThumb);
            // travel is how far the thumb can move: the track length minus the thumb length.
            const int travel = m_horizontal ? (below.right - above.left) - (thumb.right - thumb.left)
                                            : (below.bottom - above.top) - (thumb.bottom - thumb.top);
            const int along = m_horizontal ? p.x - m_dragOffset - above.left : p.y - m_dragOffset - above.top;
            // Rounds to the nearest position: with travel 120 and max 10, an offset of 66 gives
            // (660 + 60) / 120 = 6. Offsets outside the track are clamped by UserMove.
            if (travel > 0) UserMove((along * m_max + travel / 2) / travel);
        } else if (HitTest(p) != m_hot) {
            m_hot = HitTest(p);
            Invalidate();
        }
        // break, not return, so the base class still arms leave tracking and calls onMouseMove.
        break;
    case WM_LBUTTONUP:
        KillTimer(Hwnd(), kRepeatTimer);
        if (GetCapture() == Hwnd()) ReleaseCapture();
        m_pressed = kNone;
        Invalidate();
        return 0;
    case WM_MOUSELEAVE:
        m_hot = kNone;
        Invalidate();
        break;
    case WM_MOUSEWHEEL:
        // One notch (WHEEL_DELTA) moves one step; turning the wheel away from the user (a positive
        // delta) moves toward 0.
        UserMove(m_position - GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
    default:
        break;
    }
    return Control::Handle(message, wParam, lParam);
}

void ScrollBar::DrawArrowButton(HDC dc, Part part) {
    const RECT r = PartRect(part);
    const State state = StateOf(part);
    FillFramed(dc, r, Colour(1, false, state), Colour(1, true, state));
    // A triangle pointing up or down in the middle of the button.
    const int cx = (r.left + r.right) / 2, cy = (r.top + r.bottom) / 2;
    // The triangle's half-width is a quarter of the bar's width, but never less than 2 pixels.
    const int half = std::max(2, static_cast<int>(m_horizontal ? r.bottom - r.top : r.right - r.left) / 4);
    const int dir = part == kUp ? -1 : 1;
    POINT tri[3] = {
        {cx - half, cy - dir * half / 2}, {cx + half, cy - dir * half / 2}, {cx, cy + dir * half / 2 + dir}};
    if (m_horizontal)
        for (POINT& q : tri)
            q = POINT{cx + (q.y - cy), cy + (q.x - cx)};
    UniqueBrush fill(CreateSolidBrush(Colour(0, true, state)));
    HPEN pen = CreatePen(PS_SOLID, 1, Colour(0, false, state));
    {
        SelectScope b(dc, fill.Get());
        SelectScope pn(dc, pen);
        Polygon(dc, tri, 3);
    }
    // The pen is deleted only after SelectScope has put the old pen back, because an object still
    // selected into a DC must not be deleted.
    DeleteObject(pen);
}

void ScrollBar::Paint(HDC dc, const RECT& client) {
    // The track picture is scaled over the whole client; without one, the skin painted by the base
    // shows instead.
    if (m_track) DrawBitmapScaled(dc, client, m_track.Get());
    DrawArrowButton(dc, kUp);
    DrawArrowButton(dc, kDown);
    const State thumbState = StateOf(kThumb);
    FillFramed(dc, PartRect(kThumb), Colour(2, false, thumbState), Colour(2, true, thumbState));
}

} // namespace kor
