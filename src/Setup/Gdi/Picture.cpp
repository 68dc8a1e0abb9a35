/*
 * Loads skin pictures in stages, and each stage can refuse the file with a log line. First the
 * file's size and first 64 KiB are read. The header sniffed by ReadPictureHeader must match the
 * kind asked for and claim a size within the limits. Only then does GDI+ decode the file, and the
 * decoded image is drawn once into a new top-down 32-bit DIB through a temporary memory DC.
 * Callers therefore get a plain GDI bitmap, and no GDI+ object outlives the call. DrawBitmapScaled
 * stretches such a bitmap into a rectangle.
 */
#include "Setup/Gdi/Picture.h"

#include <memory>

#include "Setup/Gdi/GdiplusApi.h"

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"
#include "Setup/Gdi/PictureHeader.h"

namespace kor {

namespace {

namespace gp = Gdiplus::DllExports;

UniqueBitmap Refuse(const std::string& path, const char* why) {
    LogTagged("Picture refused", path + ": " + why, kColourRed);
    return UniqueBitmap();
}

// The first bytes of the file and its size; false when it cannot be opened.
bool ReadStart(const std::wstring& path, std::string& bytes, uint64_t& size) {
    UniqueHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file) return false;
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(file.Get(), &length)) return false;
    size = static_cast<uint64_t>(length.QuadPart);
    // A single read of at most 64 KiB; a shorter file gives fewer bytes, and the size is kept
    // apart for the file-size limit.
    bytes.resize(64 * 1024);
    DWORD got = 0;
    if (!ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr)) return false;
    bytes.resize(got);
    return true;
}

bool FormatFits(PictureFormat format, PictureKind kind) {
    switch (kind) {
    case PictureKind::Jpeg:
        return format == PictureFormat::Jpeg;
    case PictureKind::Png:
        return format == PictureFormat::Png;
    case PictureKind::Bitmap:
        return format == PictureFormat::Bmp;
    // PNG and JPEG are accepted only for their own kinds, never by the general loader.
    case PictureKind::General:
        return format == PictureFormat::Bmp || format == PictureFormat::Icon ||
               format == PictureFormat::Metafile;
    }
    return false;
}

struct ImageDeleter {
    void operator()(Gdiplus::GpImage* image) const { gp::GdipDisposeImage(image); }
};

} // namespace

UniqueBitmap LoadPicture(const std::string& path, PictureKind kind) {
    const std::wstring wide = ToWide(path);
    std::string start;
    uint64_t size = 0;
    if (path.empty() || !ReadStart(wide, start, size)) return Refuse(path, "missing");
    if (size == 0) return Refuse(path, "empty file");
    if (size > kMaxPictureFileBytes) return Refuse(path, "file too large");
    const PictureHeader header = ReadPictureHeader(start);
    // An Unknown format fits no kind, so a file whose first bytes match no known header is refused
    // here.
    if (!FormatFits(header.format, kind)) return Refuse(path, "not the picture format its name says");
    // Header sizes of 0, as given for icons and metafiles, pass this test; the decoded size is
    // checked again below.
    if (header.width > kMaxPictureSide || header.height > kMaxPictureSide)
        return Refuse(path, "picture too large");

    Gdiplus::GpImage* raw = nullptr;
    if (gp::GdipLoadImageFromFile(wide.c_str(), &raw) != Gdiplus::Ok || !raw)
        return Refuse(path, "cannot be decoded");
    std::unique_ptr<Gdiplus::GpImage, ImageDeleter> image(raw);
    UINT width = 0, height = 0;
    gp::GdipGetImageWidth(raw, &width);
    gp::GdipGetImageHeight(raw, &height);
    if (width == 0 || height == 0) return Refuse(path, "no picture size");
    // Repeated after decoding because icons and metafiles give no size in their header.
    if (width > static_cast<UINT>(kMaxPictureSide) || height > static_cast<UINT>(kMaxPictureSide))
        return Refuse(path, "picture too large");

    UniqueBitmap bitmap = CreateDib32(static_cast<int>(width), static_cast<int>(height));
    UniqueMemoryDc dc(CreateCompatibleDC(nullptr));
    if (!bitmap || !dc) return Refuse(path, "no memory for the picture");
    // Declared after bitmap and dc, so it is destroyed first and deselects the bitmap before the
    // DC is deleted and the bitmap handed back.
    SelectScope select(dc.Get(), bitmap.Get());
    Gdiplus::GpGraphics* graphics = nullptr;
    if (gp::GdipCreateFromHDC(dc.Get(), &graphics) != Gdiplus::Ok)
        return Refuse(path, "cannot draw the picture");
    const Gdiplus::GpStatus drawn =
        gp::GdipDrawImageRectI(graphics, raw, 0, 0, static_cast<INT>(width), static_cast<INT>(height));
    // The graphics object is deleted while the bitmap is still selected, so the drawing has
    // reached the DIB before it is returned. On every early return the decoded image is freed by
    // the unique_ptr.
    gp::GdipDeleteGraphics(graphics);
    if (drawn != Gdiplus::Ok) return Refuse(path, "cannot be decoded");
    return bitmap;
}

void DrawBitmapScaled(HDC dc, const RECT& into, HBITMAP source) {
    const SIZE size = BitmapSize(source);
    if (!source || size.cx <= 0 || size.cy <= 0) return;
    UniqueMemoryDc from(CreateCompatibleDC(dc));
    SelectScope select(from.Get(), source);
    // HALFTONE averages source pixels when shrinking, and after switching to it the brush origin
    // has to be set again.
    SetStretchBltMode(dc, HALFTONE);
    SetBrushOrgEx(dc, 0, 0, nullptr);
    // The whole source is mapped onto into; for example, a 640-wide picture drawn into a 320-wide
    // rectangle is halved horizontally.
    StretchBlt(dc, into.left, into.top, into.right - into.left, into.bottom - into.top, from.Get(), 0, 0,
               size.cx, size.cy, SRCCOPY);
}

} // namespace kor
