#pragma once
// The markup of the rich-text labels (item descriptions, the HTML message window): a small tag
// reader, no HTML engine. Nothing is ever loaded from outside.
//
// Grammar (case-insensitive names; what it does not match is shown as text):
//   text    := { comment | tag | entity | newline | tab | char }
//   comment := "<!--" any "-->"                     unclosed: runs to the end of the text
//   tag     := "<" ["/"] name { space+ attr } [space] ["/"] ">"
//   name    := letter { letter | digit }
//   attr    := name [ "=" ( '"' any '"' | "'" any "'" | bare ) ]    bare: up to space or ">"
//   entity  := "&" ( "amp" | "lt" | "gt" | "quot" | "apos" | "nbsp" | "#" digits | "#x" hex ) ";"
//   newline := "\r\n" | "\n" | "\r"                 a line break, as the description texts use
//   tab     := "\t"                                 the next tab stop
// Tags: b strong, i em, u, s strike del, br, p, font (color face size), a (href), ul ol li.
// Every other tag is dropped with its brackets, its content kept.
// A closing tag closes the nearest open tag of its name and whatever was opened after it; a
// closing tag with nothing open of its name is dropped; tags still open at the end simply end.
// Runs of spaces collapse to one; spaces at the start of a line are dropped.
#include <string>
#include <string_view>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

struct RichStyle {
    FontStyles style = 0; // added to the base font's styles
    bool hasColor = false;
    ColorRef color = 0;
    std::string face; // empty: the base font's
    int size = 0;     // points; 0: the base font's size
    int link = -1;    // index into RichDocument::links; -1: not a link
    bool operator==(const RichStyle&) const = default;
};

enum class RichPieceKind {
    Text,   // text in one style, no line breaks or tabs
    Tab,    // move to the next tab stop
    Break,  // line break
    Bullet, // the marker of a list item ("•" or "3."); its text starts at the list's indent
};

struct RichPiece {
    RichPieceKind kind = RichPieceKind::Text;
    std::string text; // UTF-8
    RichStyle style;
    int indent = 0; // list depth of the line the piece is on
    bool operator==(const RichPiece&) const = default;
};

struct RichDocument {
    std::vector<RichPiece> pieces;
    std::vector<std::string> links; // the href of each anchor, as written (entities decoded)
};

RichDocument ParseRichText(std::string_view markup);

// "#RRGGBB", "#RGB", a colour name ("red", "navy", ...) or the same with a "cl" prefix ("clRed").
bool ParseRichColor(std::string_view text, ColorRef& color);

} // namespace kor
