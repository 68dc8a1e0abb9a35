#pragma once
// The size a picture file claims in its header, read before anything is decoded, so that a file
// claiming an enormous picture is refused without allocating for it.
#include <cstdint>
#include <string_view>

namespace kor {

enum class PictureFormat { Unknown, Png, Jpeg, Bmp, Icon, Metafile };

struct PictureHeader {
    PictureFormat format = PictureFormat::Unknown;
    int32_t width = 0; // 0 when the header does not tell (metafiles, icons)
    int32_t height = 0;
};

// bytes: the start of the file (a few kilobytes are enough for JPEG headers in practice).
PictureHeader ReadPictureHeader(std::string_view bytes);

// The largest picture side the window accepts; the window is 632 x 453.
inline constexpr int32_t kMaxPictureSide = 8192;
inline constexpr uint64_t kMaxPictureFileBytes = 64ull << 20;

} // namespace kor
