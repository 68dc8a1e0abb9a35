#pragma once
// Comma text: the list syntax of list-valued settings.
//
//   list  = sep* [ item { sep+ item } ] [ "," ]      a "," as the very last character adds ""
//   sep   = "," | blank | control character          one "," with blanks around separates once
//   item  = quoted | bare
//   bare  = { character other than sep }              may be empty between two commas
//   quoted= '"' { character | '""' } '"'              '""' stands for one '"'; an unclosed
//                                                      quote runs to the end of the text
#include <string>
#include <string_view>
#include <vector>

namespace kor {

std::vector<std::string> SplitCommaText(std::string_view text);
// Items joined by ","; an item holding a blank, control character, quote or comma is quoted
// (quotes doubled). A single empty item gives "\"\"". SplitCommaText reads the result back.
std::string JoinCommaText(const std::vector<std::string>& items);

} // namespace kor
