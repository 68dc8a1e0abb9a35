#pragma once
// A support disc whose skin and layout are wrong in every way a disc maker has got them wrong:
// missing, empty, truncated and oversized pictures, a font file that is no font, places outside
// the window, absurd font sizes, colours that are no colours, too many tabs and items, an
// enormous description and rich text with unclosed tags and unsafe links. Written at test time.
#include <string>
#include <vector>

namespace kortest {

struct BadSkinDisc {
    std::string iniPath; // Windows path of the written Setup.ini
    // One fragment per problem the program must log exactly once.
    std::vector<std::string> problems;
    std::string richTitle; // the rich-text item's caption
    int richMarkupBytes = 0;
};

// folder: a Windows path; goodBackground: a picture file copied in as the first tab's background.
BadSkinDisc WriteBadSkinDisc(const std::string& folder, const std::string& goodBackground);

} // namespace kortest
