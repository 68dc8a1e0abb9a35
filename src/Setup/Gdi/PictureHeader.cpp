/*
 * Sniffs a picture's format and claimed size from its first bytes. It tries PNG, JPEG, BMP, icon
 * and three metafile layouts in turn, and gives Unknown with a zero size when none matches. The
 * byte readers take unsigned bytes so that values above 0x7F do not sign-extend. Every reader call
 * follows a length test that covers the bytes it reads.
 */
#include "Setup/Gdi/PictureHeader.h"

namespace kor {

namespace {

uint32_t Be16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
}
uint32_t Be32(std::string_view b, size_t at) {
    return Be16(b, at) << 16 | Be16(b, at + 2);
}
uint32_t Le16(std::string_view b, size_t at) {
    return static_cast<uint8_t>(b[at]) | static_cast<uint8_t>(b[at + 1]) << 8;
}
int32_t Le32(std::string_view b, size_t at) {
    return static_cast<int32_t>(Le16(b, at) | Le16(b, at + 2) << 16);
}

// Walks the JPEG markers up to the first start-of-frame.
PictureHeader Jpeg(std::string_view b) {
    PictureHeader h{PictureFormat::Jpeg, 0, 0};
    // Offset 2 skips the start marker the caller checked. Each segment is 0xFF, a marker byte and
    // a big-endian length that counts itself but not the two marker bytes.
    size_t at = 2;
    while (at + 4 <= b.size()) {
        if (static_cast<uint8_t>(b[at]) != 0xFF) return h;
        const uint8_t marker = static_cast<uint8_t>(b[at + 1]);
        if (marker == 0xFF) {
            // A run of 0xFF bytes is fill before a marker, so the walk moves on by one byte.
            ++at;
            continue;
        }
        const uint32_t length = Be16(b, at + 2);
        // Markers 0xC0 to 0xCF, less the three excluded codes, count as start-of-frame. Within
        // that segment the height lies 5 bytes and the width 7 bytes after the 0xFF.
        const bool frame =
            marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > b.size()) return h;
            h.height = static_cast<int32_t>(Be16(b, at + 5));
            h.width = static_cast<int32_t>(Be16(b, at + 7));
            return h;
        }
        if (length < 2) return h;
        // For example, a segment at offset 2 with length 16 puts the next marker at 20. A length
        // below 2 would not step past its own length bytes, so the walk stops there.
        at += 2 + length;
    }
    // Running off the bytes read leaves width and height at 0, which the loader lets through to
    // its check after decoding.
    return h;
}

} // namespace

PictureHeader ReadPictureHeader(std::string_view b) {
    if (b.size() >= 24 && b.substr(0, 8) == std::string_view("\x89PNG\r\n\x1a\n", 8) &&
        b.substr(12, 4) == "IHDR") {
        const uint32_t w = Be32(b, 16), h = Be32(b, 20);
        // Sides above INT32_MAX are clamped rather than turned negative, so they still compare as
        // larger than kMaxPictureSide.
        return {PictureFormat::Png, w > 0x7FFFFFFF ? INT32_MAX : static_cast<int32_t>(w),
                h > 0x7FFFFFFF ? INT32_MAX : static_cast<int32_t>(h)};
    }
    if (b.size() >= 3 && static_cast<uint8_t>(b[0]) == 0xFF && static_cast<uint8_t>(b[1]) == 0xD8 &&
        static_cast<uint8_t>(b[2]) == 0xFF)
        return Jpeg(b);
    if (b.size() >= 26 && b.substr(0, 2) == "BM") {
        const int32_t w = Le32(b, 18), h = Le32(b, 22);
        // A negative width counts as enormous. A negative height marks a top-down bitmap and is
        // taken as its magnitude, except INT32_MIN, whose negation does not fit and which becomes
        // INT32_MAX.
        return {PictureFormat::Bmp, w < 0 ? INT32_MAX : w, h == INT32_MIN ? INT32_MAX : (h < 0 ? -h : h)};
    }
    if (b.size() >= 6 && Le16(b, 0) == 0 && (Le16(b, 2) == 1 || Le16(b, 2) == 2))
        return {PictureFormat::Icon, 0, 0};
    // Placeable WMF, EMF (record type 1 with " EMF" at 40) or a plain WMF header.
    if (b.size() >= 4 && static_cast<uint32_t>(Le32(b, 0)) == 0x9AC6CDD7u)
        return {PictureFormat::Metafile, 0, 0};
    if (b.size() >= 44 && Le32(b, 0) == 1 && b.substr(40, 4) == " EMF")
        return {PictureFormat::Metafile, 0, 0};
    if (b.size() >= 4 && (Le16(b, 0) == 1 || Le16(b, 0) == 2) && Le16(b, 2) == 9)
        return {PictureFormat::Metafile, 0, 0};
    return {};
}

} // namespace kor
