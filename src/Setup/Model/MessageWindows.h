#pragma once
// The two message windows of the program's own: the skinned box (picture buttons, used for the
// install-all warnings) and the rich-text box (warnings with download links). Which buttons a
// style shows, where they sit and what each answers. The two use opposite answer codes.
#include <string>
#include <vector>

namespace kor {

enum class MsgButton { Ok, Yes, No, Cancel };

struct MsgButtonPlace {
    MsgButton button = MsgButton::Ok;
    std::string caption;
    int id = 0; // control id: the system's IDOK, IDYES, IDNO, IDCANCEL values
    int x = 0, y = 0, width = 0, height = 0;
    bool operator==(const MsgButtonPlace&) const = default;
};

// Message box style bits the windows look at (the system's MB_ values).
inline constexpr unsigned kStyleOkCancel = 1;
inline constexpr unsigned kStyleAbortRetryIgnore = 2;
inline constexpr unsigned kStyleYesNo = 4;
inline constexpr unsigned kStyleIconMask = 0xF0;

// Skinned box: client 450 x 175; background over all; icon at (15, 30) 40 x 40; white Tahoma
// 13-pixel label at (80, 15) 362 x 121, word-wrapped; buttons 86 x 25 in Tahoma 11 pixels.
struct SkinnedBoxLayout {
    static constexpr int kClientWidth = 450, kClientHeight = 175;
    static constexpr int kIconX = 15, kIconY = 30, kIconSize = 40;
    static constexpr int kLabelX = 80, kLabelY = 15, kLabelWidth = 362, kLabelHeight = 121;
    static constexpr int kLabelFontPixels = 13, kButtonFontPixels = 11;
    static constexpr int kButtonY = 145, kButtonWidth = 86, kButtonHeight = 25;
};
// Bit 4 (Yes/No): Yes at 264 and No at 356. Otherwise bit 1 or 2: Cancel at 172 too. OK is never
// shown, so a style without those bits shows no button.
std::vector<MsgButtonPlace> SkinnedBoxButtons(unsigned style);
// x of the picture holders behind the buttons: 356, 264 and 172, less 172 under bit 4.
std::vector<int> SkinnedBoxHolders(unsigned style);
// 0 Yes or OK, 1 No, 2 Cancel.
int SkinnedBoxAnswer(MsgButton button);
inline constexpr int kSkinnedBoxNoAnswer = 1; // until a button is pressed

// Rich-text box: client 489 x 209; warning icon at (15, 15) 40 x 40; rich-text label at (70, 15),
// 403 wide, Tahoma 12 pixels, as tall as its text; buttons 75 x 25.
struct HtmlBoxLayout {
    static constexpr int kClientWidth = 489, kClientHeight = 209;
    static constexpr int kIconX = 15, kIconY = 15, kIconSize = 40;
    static constexpr int kLabelX = 70, kLabelY = 15, kLabelWidth = 403;
    static constexpr int kLabelFontPixels = 12;
    static constexpr int kButtonY = 179, kButtonWidth = 75, kButtonHeight = 25;
};
// Style 4: Yes at 327 and No at 408; style 0: OK at 408; any other: no button.
std::vector<MsgButtonPlace> HtmlBoxButtons(int style);
// 1 Yes or OK, 0 No (and Cancel, which the box never shows).
int HtmlBoxAnswer(MsgButton button);
inline constexpr int kHtmlBoxNoAnswer = 0;

// The message's lines as the box keeps them: split at CR LF, LF or CR; no line after a final
// break, none for an empty text.
std::vector<std::string> SplitMessageLines(const std::string& text);

} // namespace kor
