/*
 * Turns a message-box style into the buttons that each of the program's two message windows shows,
 * with their captions, control ids and positions. It also maps a pressed button to each window's
 * answer code. Skinned and Html stamp a button with its window's fixed row, width and height, so
 * callers choose only the button, caption, id and x. SplitMessageLines breaks the message text
 * into the lines the boxes keep.
 */
#include "Setup/Model/MessageWindows.h"

namespace kor {

namespace {

// The system's dialog answer ids, so that tests and callers can find the buttons by id.
constexpr int kIdOk = 1, kIdCancel = 2, kIdYes = 6, kIdNo = 7;

// Every skinned button sits on row y 145 and is 86 x 25; only x differs between buttons.
MsgButtonPlace Skinned(MsgButton button, const char* caption, int id, int x) {
    return {button,
            caption,
            id,
            x,
            SkinnedBoxLayout::kButtonY,
            SkinnedBoxLayout::kButtonWidth,
            SkinnedBoxLayout::kButtonHeight};
}

// Every rich-text box button sits on row y 179 and is 75 x 25; only x differs.
MsgButtonPlace Html(MsgButton button, const char* caption, int id, int x) {
    return {button,
            caption,
            id,
            x,
            HtmlBoxLayout::kButtonY,
            HtmlBoxLayout::kButtonWidth,
            HtmlBoxLayout::kButtonHeight};
}

} // namespace

std::vector<MsgButtonPlace> SkinnedBoxButtons(unsigned style) {
    std::vector<MsgButtonPlace> out;
    // Bit 4 is tested first, so a style carrying both Yes/No and OK/Cancel bits, such as 5, shows
    // only Yes and No.
    if (style & kStyleYesNo) {
        out.push_back(Skinned(MsgButton::Yes, "Yes (&Y)", kIdYes, 264));
        out.push_back(Skinned(MsgButton::No, "No (&N)", kIdNo, 356));
    } else if (style & (kStyleOkCancel | kStyleAbortRetryIgnore)) {
        out.push_back(Skinned(MsgButton::Cancel, "Cancel (&C)", kIdCancel, 172));
        out.push_back(Skinned(MsgButton::Yes, "Yes (&Y)", kIdYes, 264));
        out.push_back(Skinned(MsgButton::No, "No (&N)", kIdNo, 356));
    }
    return out;
}

std::vector<int> SkinnedBoxHolders(unsigned style) {
    // This uses the same bit test as SkinnedBoxButtons, so the holders line up with those buttons.
    // Any style without bit 4, including 0, gets all three holders.
    if (style & kStyleYesNo) return {264, 356};
    return {172, 264, 356};
}

int SkinnedBoxAnswer(MsgButton button) {
    switch (button) {
    case MsgButton::Ok:
    case MsgButton::Yes:
        return 0;
    case MsgButton::No:
        return 1;
    case MsgButton::Cancel:
        break;
    }
    return 2;
}

std::vector<MsgButtonPlace> HtmlBoxButtons(int style) {
    // The style is compared as a whole value, not as bits. For example, 4 with an icon bit such as
    // 0x30 gives 0x34, which matches neither case and yields no button.
    if (style == 4)
        return {Html(MsgButton::Yes, "Yes (&Y)", kIdYes, 327), Html(MsgButton::No, "No (&N)", kIdNo, 408)};
    if (style == 0) return {Html(MsgButton::Ok, "OK (&O)", kIdOk, 408)};
    return {};
}

int HtmlBoxAnswer(MsgButton button) {
    return button == MsgButton::Ok || button == MsgButton::Yes ? 1 : 0;
}

std::vector<std::string> SplitMessageLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        // A CR followed by LF counts as one break, so "a\r\n\r\nb" gives "a", "" and "b".
        if (c == '\r' || c == '\n') {
            lines.push_back(std::move(line));
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            line += c;
        }
    }
    // Only a non-empty tail is kept, so "a\n" gives one line and "" gives none.
    if (!line.empty()) lines.push_back(std::move(line));
    return lines;
}

} // namespace kor
