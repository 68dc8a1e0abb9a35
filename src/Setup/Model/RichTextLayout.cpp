/*
 * Places the pieces of a parsed rich-text document on lines of a given width. A single Layouter
 * walks the pieces in order and gathers the fragments of the current line. At each line end it
 * sets the fragments' y so they share one baseline, then moves them and their link boxes into the
 * result. The line's ascent and descent grow with every style placed on it and reset for each new
 * line. Text breaks at spaces, and a word that fits no fresh line is cut between UTF-8 code points
 * by a binary search on measured widths.
 */
#include "Setup/Model/RichTextLayout.h"

#include <algorithm>
#include <climits>

namespace kor {

namespace {

constexpr int kTabSpaces = 8;

// UTF-8 continuation bytes have the bit pattern 10xxxxxx, so a code point ends just before the
// next byte that is not one.
bool IsContinuation(char c) {
    return (static_cast<unsigned char>(c) & 0xC0) == 0x80;
}

// Byte offsets of the first code points of text, at most limit + 1 of them (the last one may be
// text.size()).
std::vector<size_t> CodePointEnds(std::string_view text, size_t limit) {
    std::vector<size_t> ends;
    size_t i = 0;
    // The loop stops once limit + 1 ends are found, so a long word is scanned only as far as could
    // fit. For "aé", where é takes two bytes, the ends are 1 and 3.
    while (i < text.size() && ends.size() <= limit) {
        ++i;
        while (i < text.size() && IsContinuation(text[i]))
            ++i;
        ends.push_back(i);
    }
    return ends;
}

class Layouter {
public:
    // A width of zero or less becomes INT_MAX, which Text treats as no wrapping.
    Layouter(int width, IRichTextMeasure& measure)
        : m_width(width <= 0 ? INT_MAX : width), m_measure(measure) {}

    RichLayout Run(const RichDocument& doc) {
        const RichFontMetrics base = m_measure.Metrics(RichStyle{});
        // One list indent is one and a half times the default style's line height, and at least 1
        // pixel. A height of 12 gives 18 per level.
        m_indentStep = std::max(base.height * 3 / 2, 1);
        bool any = false;
        for (const RichPiece& piece : doc.pieces) {
            any = true;
            m_depth = piece.indent;
            // Each piece carries its own list depth, so a line that has not started yet takes the
            // indent of its first piece.
            if (m_lineEmpty) m_x = LineStart();
            switch (piece.kind) {
            case RichPieceKind::Break:
                // The break's own style counts toward the line height, so an empty line still has
                // the height of its font.
                NoteMetrics(piece.style);
                FinishLine();
                break;
            case RichPieceKind::Tab:
                Tab(piece.style);
                break;
            case RichPieceKind::Bullet:
                Bullet(piece);
                break;
            case RichPieceKind::Text:
                Text(piece);
                break;
            }
        }
        // A trailing partial line is closed here. A document that ends in a break adds no extra
        // empty line.
        if (any && !m_lineEmpty) FinishLine();
        return std::move(m_out);
    }

private:
    int LineStart() const { return m_depth * m_indentStep; }

    void NoteMetrics(const RichStyle& style) {
        const RichFontMetrics m = m_measure.Metrics(style);
        m_ascent = std::max(m_ascent, m.ascent);
        m_descent = std::max(m_descent, m.height - m.ascent);
    }

    void Emit(const RichStyle& style, std::string_view text, int width, bool bullet = false) {
        // Text of the same style that touches the end of the previous fragment joins it, so a run
        // of words becomes one fragment. Bullets, and text after a gap left by a tab, start new
        // fragments.
        if (!m_line.empty() && !bullet && !m_line.back().bullet && m_line.back().style == style &&
            m_line.back().x + m_line.back().width == m_x) {
            m_line.back().text += text;
            m_line.back().width += width;
        } else {
            RichFragment f;
            f.x = m_x;
            f.width = width;
            f.text = std::string(text);
            f.style = style;
            f.bullet = bullet;
            m_line.push_back(std::move(f));
        }
        NoteMetrics(style);
        m_x += width;
        m_lineEmpty = false;
    }

    void FinishLine() {
        const int lineTop = m_out.height;
        const int lineHeight = m_ascent + m_descent;
        for (RichFragment& f : m_line) {
            const RichFontMetrics m = m_measure.Metrics(f.style);
            // Each fragment is moved down by the difference between the line's largest ascent and
            // its own, putting every baseline at lineTop + m_ascent. For example, with ascents of
            // 10 and 14, the smaller font sits 4 pixels lower.
            f.y = lineTop + m_ascent - m.ascent;
            f.height = m.height;
            m_out.width = std::max(m_out.width, f.x + f.width);
            // Link boxes span the whole line height, not the fragment's own height. Bullet markers
            // inside a link get no box.
            if (f.style.link >= 0 && !f.bullet)
                m_out.linkBoxes.push_back({f.style.link, f.x, lineTop, f.x + f.width, lineTop + lineHeight});
            m_out.fragments.push_back(std::move(f));
        }
        m_line.clear();
        m_out.height += lineHeight;
        m_ascent = m_descent = 0;
        m_lineEmpty = true;
        m_x = LineStart();
    }

    void Tab(const RichStyle& style) {
        const int step = std::max(m_measure.Width(style, " ") * kTabSpaces, 1);
        // Tab stops fall at multiples of eight space widths from the left edge, not from the
        // indent. With a space 4 wide, the step is 32, so x 35 moves to 64.
        const int next = (m_x / step + 1) * step;
        // A tab that would pass the line width ends the line instead of moving. This does not
        // happen while only indent precedes it on the line.
        if (next > m_width && m_x > LineStart()) {
            FinishLine();
            return;
        }
        NoteMetrics(style);
        m_x = next;
        m_lineEmpty = false;
    }

    void Bullet(const RichPiece& piece) {
        const int w = m_measure.Width(piece.style, piece.text);
        // The marker hangs a quarter indent into the previous level: at depth 1 with a step of 18
        // it starts at 4. Text then resumes at the indent or just past the marker plus a space,
        // whichever is further right.
        const int start = std::max(0, (m_depth - 1) * m_indentStep + m_indentStep / 4);
        m_x = start;
        Emit(piece.style, piece.text, w, true);
        m_x = std::max(LineStart(), start + w + m_measure.Width(piece.style, " "));
    }

    // The longest prefix (at least one code point) of word no wider than avail.
    size_t FitPrefix(const RichStyle& style, std::string_view word, int avail) {
        // Glyphs are at least a pixel wide, so more code points than pixels never fit.
        const std::vector<size_t> ends = CodePointEnds(word, static_cast<size_t>(std::max(avail, 1)));
        // This is a binary search over counts of code points. It ends with lo at the largest count
        // whose prefix measures within avail.
        size_t lo = 0, hi = ends.size(); // ends[lo-1] fits; ends[hi-1] may not
        while (lo < hi) {
            const size_t mid = (lo + hi + 1) / 2;
            if (m_measure.Width(style, word.substr(0, ends[mid - 1])) <= avail)
                lo = mid;
            else
                hi = mid - 1;
        }
        // When not even one code point fits, one is still taken, so the word-cutting loop in Text
        // always advances.
        return ends[std::max<size_t>(lo, 1) - 1];
    }

    // A word longer than this is wider than any line; measuring all of it at every line of a
    // long run would make breaking it quadratic.
    static constexpr size_t kLongWord = 4096;
    long long Measure(const RichStyle& style, std::string_view word) {
        // A word over kLongWord bytes is reported as one pixel wider than the line. That forces
        // cutting without measuring the whole word.
        if (word.size() > kLongWord) return static_cast<long long>(m_width) + 1;
        return m_measure.Width(style, word);
    }

    void Text(const RichPiece& piece) {
        std::string_view rest = piece.text;
        while (!rest.empty()) {
            size_t wordEnd = rest.find(' ');
            if (wordEnd == std::string_view::npos) wordEnd = rest.size();
            size_t chunkEnd = wordEnd;
            while (chunkEnd < rest.size() && rest[chunkEnd] == ' ')
                ++chunkEnd;
            std::string_view word = rest.substr(0, wordEnd);
            const std::string_view spaces = rest.substr(wordEnd, chunkEnd - wordEnd);
            rest.remove_prefix(chunkEnd);

            // Spaces after a word become their own pieces of text. At a line start they are
            // dropped.
            if (word.empty()) { // spaces only: dropped at a line start
                if (m_x > LineStart()) Emit(piece.style, spaces, m_measure.Width(piece.style, spaces));
                continue;
            }
            // Without wrapping, each word and its spaces are emitted as they come.
            if (m_width == INT_MAX) {
                Emit(piece.style, word, m_measure.Width(piece.style, word));
                if (!spaces.empty()) Emit(piece.style, spaces, m_measure.Width(piece.style, spaces));
                continue;
            }
            long long wordWidth = Measure(piece.style, word);
            // A word that does not fit first moves to a new line. It is cut only if it still does
            // not fit there.
            if (m_x + wordWidth > m_width && m_x > LineStart()) FinishLine();
            while (m_x + wordWidth > m_width && word.size() > 1) {
                const size_t cut = FitPrefix(piece.style, word, m_width - m_x);
                // A cut covering the whole word means the rest now fits, so cutting stops.
                if (cut >= word.size()) break;
                const std::string_view head = word.substr(0, cut);
                Emit(piece.style, head, m_measure.Width(piece.style, head));
                FinishLine();
                word.remove_prefix(cut);
                wordWidth = Measure(piece.style, word);
            }
            // For a word over kLongWord bytes, wordWidth came from Measure's line-width shortcut.
            // The real width is measured once here, before the word is placed.
            if (word.size() > kLongWord) wordWidth = m_measure.Width(piece.style, word);
            Emit(piece.style, word, static_cast<int>(wordWidth));
            if (!spaces.empty()) Emit(piece.style, spaces, m_measure.Width(piece.style, spaces));
        }
    }

    const int m_width;
    IRichTextMeasure& m_measure;
    RichLayout m_out;
    std::vector<RichFragment> m_line;
    int m_indentStep = 1;
    int m_depth = 0;
    int m_x = 0;
    int m_ascent = 0, m_descent = 0;
    bool m_lineEmpty = true;
};

} // namespace

RichLayout LayoutRichText(const RichDocument& doc, int width, IRichTextMeasure& measure) {
    return Layouter(width, measure).Run(doc);
}

// Boxes are half-open, so a point on a box's right or bottom edge is outside it. When boxes
// overlap, the first in layout order wins.
int LinkAt(const RichLayout& layout, int x, int y) {
    for (const RichLinkBox& box : layout.linkBoxes)
        if (x >= box.left && x < box.right && y >= box.top && y < box.bottom) return box.link;
    return -1;
}

} // namespace kor
