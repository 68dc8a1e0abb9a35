#pragma once
// Case and blank handling shared by every module. Upper-casing goes through here only.
#include <string>
#include <string_view>

namespace kor {

std::string UpperCase(std::string_view text);
// The same upper-casing without a copy, for hot loops.
void UpperCaseInPlace(std::string& text);
std::string LowerCase(std::string_view text);
bool EqualsNoCase(std::string_view a, std::string_view b);
// Blanks and control characters at both ends, as the INI and command-line rules trim.
std::string Trim(std::string_view text);
bool StartsWith(std::string_view text, std::string_view prefix);
bool EndsWith(std::string_view text, std::string_view suffix);
bool StartsWithNoCase(std::string_view text, std::string_view prefix);
// The value of one hexadecimal digit (either case), or -1.
int HexDigit(char c);

} // namespace kor
