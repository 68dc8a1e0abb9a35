/*
 * Writes a setup disc whose skin files and Setup.ini are broken in many ways at once. It returns
 * the ini path, a list of problem texts and the rich item's title and markup size in a
 * BadSkinDisc. The helpers in the unnamed namespace build the raw bytes: broken PNG, JPEG and BMP
 * files, little-endian words and ini item sections.
 */
#include "BadSkinDisc.h"

#include <filesystem>
#include <fstream>

#include <windows.h>

#include "Platform/Win32/WinText.h"

namespace kortest {

namespace {

void WriteBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(std::filesystem::path(kor::ToWide(path)), std::ios::binary) << bytes;
}

// Puts the low byte first: Le32(54) gives the bytes 0x36, 0, 0, 0.
std::string Le32(uint32_t v) {
    return {static_cast<char>(v), static_cast<char>(v >> 8), static_cast<char>(v >> 16),
            static_cast<char>(v >> 24)};
}

// A PNG signature and header claiming 600 x 400, cut off inside the first data chunk.
std::string TruncatedPng() {
    std::string png("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR\0\0\x02\x58\0\0\x01\x90\x08\x02\0\0\0\x12\x34\x56\x78",
                    33);
    return png + std::string("\0\0\x10\0IDATx\x9c", 10);
}

// Start of image, a frame header of 600 x 400, and nothing after it.
std::string TruncatedJpeg() {
    return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0\x01\x01\0\0\x01\0\x01\0\0"
                       "\xFF\xC0\0\x11\x08\x01\x90\x02\x58\x03\x01\x22\0\x02\x11\x01\x03\x11\x01",
                       39);
}

// A bitmap header claiming 20000 x 20000 at 24 bits, with a few pixels behind it.
std::string HugeBmp() {
    // 20000 x 20000 x 3 = 1,200,000,000, which fits in uint32_t. The size field then says
    // 1,200,000,054, because the 54 header bytes come in front of the pixels, yet only 1024 pixel
    // bytes follow.
    const uint32_t pixels = 20000u * 20000u * 3u;
    std::string bmp = "BM" + Le32(54 + pixels) + Le32(0) + Le32(54);
    bmp += Le32(40) + Le32(20000) + Le32(20000) + std::string("\x01\0\x18\0", 4) + Le32(0) + Le32(pixels) +
           Le32(2835) + Le32(2835) + Le32(0) + Le32(0);
    return bmp + std::string(1024, '\x7f');
}

// Builds one [Item_n] section with CRLF line ends. more goes in as ready-made lines, and a blank
// line closes the section. For example, Item(6, "Tab 6", "Contact", 0) gives
// "[Item_6]\r\nTitle=Tab 6\r\nType=Contact\r\nTab=0\r\n\r\n".
std::string Item(int n, const std::string& title, const std::string& type, int tab,
                 const std::string& more = {}) {
    return "[Item_" + std::to_string(n) + "]\r\nTitle=" + title + "\r\nType=" + type +
           "\r\nTab=" + std::to_string(tab) + "\r\n" + more + "\r\n";
}

} // namespace

BadSkinDisc WriteBadSkinDisc(const std::string& folder, const std::string& goodBackground) {
    BadSkinDisc disc;
    const std::string skin = folder + "\\Skin";
    // Directory results are not checked, so an existing folder is reused, and the files below
    // replace any of the same name.
    CreateDirectoryW(kor::ToWide(folder).c_str(), nullptr);
    CreateDirectoryW(kor::ToWide(skin).c_str(), nullptr);
    CopyFileW(kor::ToWide(goodBackground).c_str(), kor::ToWide(skin + "\\Good.png").c_str(), FALSE);
    WriteBytes(skin + "\\Empty.png", "");
    WriteBytes(skin + "\\Truncated.png", TruncatedPng());
    WriteBytes(skin + "\\Truncated.jpg", TruncatedJpeg());
    WriteBytes(skin + "\\Huge.bmp", HugeBmp());
    WriteBytes(skin + "\\Text.png", "This is a text file, not a picture.\r\n");
    WriteBytes(skin + "\\NotAFont.ttf", "This is no font either.\r\n");

    // ItemQuantity says 400 while 164 items are written, and Font1 points at the text file posing
    // as a font.
    std::string ini =
        "[Config]\r\nItemQuantity=400\r\n\r\n[StringTable]\r\nSetupTitle=Broken Skin Disc\r\n\r\n"
        "[Resource]\r\nFont1=Skin\\NotAFont.ttf\r\n\r\n"
        "[Contact]\r\nEmailAddress=support@korvel.example\r\nWebAddress=www.korvel.example\r\n\r\n";
    // Missing.png is never written. Values such as TabFontSize=0, the colour 300,-1,x and
    // ItemXY2=-10,-10 appear under [Layout] in problems; others, such as TabNameFontSize=26, have
    // no entry there.
    ini += "[Layout]\r\nBackgroundImage=Skin\\Missing.png\r\n"
           "TabFontSize=0\r\nTabFontColor=300,-1,x\r\n"
           "TabNameXY=-50,20\r\nTabNameFontSize=26\r\n"
           "DescriptionXY=28,116\r\nDescriptionFontSize=5000\r\nDescriptionFontColor=white\r\n"
           "OSNameXY=5000,5000\r\nStatusXY=24,424\r\nStatusStrWidth=-3\r\n"
           "ContactAddressXY=40,130\r\nContactEmailXY=40,230\r\nContactWebXY=40,256\r\n"
           "ItemXY1=314,112\r\nItemXY2=-10,-10\r\nItemXY3=9999,9999\r\nItemXY4=314,190\r\n"
           "ItemFontSize=10\r\nColorNormal=300,-1,x\r\nScrollBarXY=600,112\r\nScrollBarHeight=100000\r\n\r\n";
    disc.problems = {
        "Missing.png does not exist",
        "[Layout] TabFontSize=0",
        "[Layout] TabFontColor",
        "[Layout] TabNameXY",
        "[Layout] DescriptionFontSize",
        "[Layout] DescriptionFontColor",
        "[Layout] OSNameXY",
        "[Layout] StatusStrWidth",
        "[Layout] ItemXY2",
        "[Layout] ItemXY3",
        "[Layout] ColorNormal",
        "[Layout] ScrollBarHeight",
        "NotAFont.ttf: not registered",
        "Empty.png: empty file",
        "Truncated.png: cannot be decoded",
        "Truncated.jpg: cannot be decoded",
        "Huge.bmp: picture too large",
        "Text.png: not the picture format",
        "more than 10 tab headers",
        "holds more than 100 items",
        "[Item_31] Description has",
    };

    // Twelve tabs: the first with the good picture, then one broken picture each.
    const char* backgrounds[] = {"Good.png", "Empty.png", "Truncated.png", "Truncated.jpg", "Huge.bmp"};
    // Items 1 to 12 all sit on tab 0 as tab headers, two more than the 10 named in problems. Items
    // 1 to 5 take the five backgrounds in order, 2 also gets Text.png as title image, 1 is the
    // default tab and 6 is of type Contact.
    for (int h = 1; h <= 12; ++h) {
        std::string more;
        if (h <= 5) more += std::string("BKImg=Skin\\") + backgrounds[h - 1] + "\r\n";
        if (h == 2) more += "TitleImg=Skin\\Text.png\r\n";
        if (h == 1) more += "DefaultTab=1\r\n";
        ini += Item(h, "Tab " + std::to_string(h), h == 6 ? "Contact" : "Application", 0, more);
    }
    disc.richTitle = "Rich text";
    const std::string markup =
        "<b>Bold <i>never closed <font color=\"#ff0000\">red <a href=\"javascript:alert(1)\">"
        "script</a> and <a href=\"file:///C:/Windows/win.ini\">a file</a><br>after <u>";
    // The markup opens tags it never closes and links to javascript: and file: targets.
    disc.richMarkupBytes = static_cast<int>(markup.size());
    ini += Item(30, disc.richTitle, "Application", 1, "HTMLabel=1\r\nDescription=" + markup + "\r\n");
    // 100 * 1024 = 102400 'w' characters make one oversized description line, matching the
    // [Item_31] entry of problems.
    ini += Item(31, "Long description", "Application", 1,
                "Description=" + std::string(100 * 1024, 'w') + "\r\n");
    // 150 items on the first tab: 50 are dropped.
    for (int n = 32; n < 32 + 148; ++n)
        ini += Item(n, "Item " + std::to_string(n), "Application", 1);
    // Items 30 and 31 plus the 148 numbered 32 to 179 give tab 1 its 150 items. This item and the
    // next put one item each on tabs 2 and 11.
    ini += Item(200, "Second tab item", "Application", 2);
    ini += Item(201, "Tab 11 item", "Application", 11);
    disc.iniPath = folder + "\\Setup.ini";
    WriteBytes(disc.iniPath, ini);
    return disc;
}

} // namespace kortest
