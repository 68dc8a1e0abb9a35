// Skin pictures under GDI+: what loads, what is refused with one log line, and the rich text
// shown as plain text until the rich-text panel exists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/Win32/WinText.h"
#include "Screenshot.h"
#include "Setup/Gdi/Fonts.h"
#include "Setup/Gdi/Picture.h"
#include "Setup/Gdi/PictureHeader.h"
#include "TestSupport.h"

namespace {

using kor::PictureKind;

// Builds only the start of a PNG that claims w by h: 16 fixed bytes, then width and height as four
// bytes each with the most significant byte first, then 9 more bytes, 33 in all, with no image
// data after them. For 640 the shifts 24, 16, 8 and 0 give the bytes 0, 0, 2 and 128.
std::string PngSignatureWithSize(uint32_t w, uint32_t h) {
    std::string b("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
    for (uint32_t v : {w, h})
        for (int shift = 24; shift >= 0; shift -= 8)
            b += static_cast<char>((v >> shift) & 0xFF);
    b += std::string("\x08\x06\0\0\0\0\0\0\0", 9);
    return b;
}

// A 2 x 2 24-bit bitmap file, or only its header claiming the given size.
std::string BmpFile(int32_t w, int32_t h, bool withPixels) {
    // le32 appends the low byte first, so 54 becomes 54, 0, 0, 0; le16 does the same with two
    // bytes.
    auto le32 = [](std::string& s, uint32_t v) {
        for (int i = 0; i < 4; ++i)
            s += static_cast<char>((v >> (8 * i)) & 0xFF);
    };
    auto le16 = [](std::string& s, uint16_t v) {
        s += static_cast<char>(v & 0xFF);
        s += static_cast<char>(v >> 8);
    };
    // A row of two 24-bit pixels is 6 bytes, padded to 8 because bitmap rows take a multiple of
    // four bytes; two rows give 16. Without pixels the header still claims w by h, but the file
    // ends at byte 54.
    const uint32_t rowBytes = 8, pixelBytes = withPixels ? rowBytes * 2 : 0;
    std::string s = "BM";
    le32(s, 54 + pixelBytes);
    le32(s, 0);
    le32(s, 54);
    le32(s, 40);
    // A negative height goes out as its two's-complement bits, so -7 is written as 0xFFFFFFF9, and
    // ReadsTheClaimedSize expects height 7 back.
    le32(s, static_cast<uint32_t>(w));
    le32(s, static_cast<uint32_t>(h));
    le16(s, 1);
    le16(s, 24);
    le32(s, 0);
    le32(s, pixelBytes);
    le32(s, 2835);
    le32(s, 2835);
    le32(s, 0);
    le32(s, 0);
    if (withPixels) s += std::string("\x00\x00\xff\x00\xff\x00\x00\x00\xff\x00\x00\xff\xff\xff\x00\x00", 16);
    return s;
}

class PictureTest : public ::testing::Test {
protected:
    // One GDI+ session serves every test of the suite; it is created before the first test and
    // deleted after the last.
    static void SetUpTestSuite() { s_gdiplus = new kor::GdiplusSession(); }
    static void TearDownTestSuite() { delete s_gdiplus; }
    void SetUp() override {
        // Each log line written during a test lands in m_log; TearDown removes the observer so the
        // lambda, which holds this, is not called after the fixture is gone.
        kor::SetLogObserver([this](const std::string& line) { m_log.push_back(line); });
    }
    void TearDown() override { kor::SetLogObserver(nullptr); }

    // A 4 x 4 picture with two colours, written through GDI+ as PNG or JPEG.
    std::string ValidPicture(bool jpeg = false) {
        kortest::Capture shot;
        shot.width = shot.height = 4;
        // Sixteen pixels of one colour, with index 5 (row 1, column 1 of the 4-wide picture) set
        // to white, giving the two colours.
        shot.pixels.assign(16, 0x00336699);
        shot.pixels[5] = 0x00FFFFFF;
        const std::string path = m_dir.Path() + (jpeg ? "\\good.jpg" : "\\good.png");
        // A failed save only records an expectation failure; the path is returned either way.
        EXPECT_TRUE(jpeg ? kortest::SaveJpeg(shot, kor::ToWide(path))
                         : kortest::SavePng(shot, kor::ToWide(path)));
        return path;
    }
    std::string ReadAll(const std::string& path) {
        std::string bytes;
        // Empty when the file cannot be opened; otherwise the file is read in 4096-byte blocks
        // until fread returns 0.
        FILE* f = _wfopen(kor::ToWide(path).c_str(), L"rb");
        if (!f) return bytes;
        char buf[4096];
        size_t n;
        while ((n = fread(buf, 1, sizeof buf, f)) > 0)
            bytes.append(buf, n);
        fclose(f);
        return bytes;
    }
    int RefusalLines() const {
        int n = 0;
        for (const std::string& line : m_log)
            n += line.find("Picture refused") != std::string::npos;
        return n;
    }

    static kor::GdiplusSession* s_gdiplus;
    kortest::TempDir m_dir;
    std::vector<std::string> m_log;
};
kor::GdiplusSession* PictureTest::s_gdiplus = nullptr;

TEST_F(PictureTest, LoadsPngAndBitmapAtTheirSize) {
    const std::string png = ValidPicture();
    kor::UniqueBitmap picture = kor::LoadPicture(png, PictureKind::Png);
    ASSERT_TRUE(picture);
    SIZE size = kor::BitmapSize(picture.Get());
    EXPECT_EQ(size.cx, 4);
    EXPECT_EQ(size.cy, 4);

    kor::UniqueBitmap jpeg = kor::LoadPicture(ValidPicture(true), PictureKind::Jpeg);
    ASSERT_TRUE(jpeg);
    EXPECT_EQ(kor::BitmapSize(jpeg.Get()).cx, 4);

    const std::string bmp = m_dir.Write("two.bmp", BmpFile(2, 2, true));
    // The same bitmap file must load both when the kind is General and when it is Bitmap.
    for (PictureKind kind : {PictureKind::General, PictureKind::Bitmap}) {
        kor::UniqueBitmap b = kor::LoadPicture(bmp, kind);
        ASSERT_TRUE(b);
        EXPECT_EQ(kor::BitmapSize(b.Get()).cx, 2);
    }
    // 0 means none of the loads above wrote a refusal line.
    EXPECT_EQ(RefusalLines(), 0);
}

TEST_F(PictureTest, RefusesBadFilesWithOneLogLineEach) {
    const std::string good = ReadAll(ValidPicture());
    // The truncated case keeps only the first half of this PNG's bytes.
    ASSERT_GT(good.size(), 40u);
    struct Case {
        const char* name;
        std::string bytes; // empty name below: the file is not written
        PictureKind kind;
        const char* reason;
    };
    const Case cases[] = {
        {"missing.png", "", PictureKind::Png, "missing"},
        {"empty.png", "", PictureKind::Png, "empty file"},
        {"truncated.png", good.substr(0, good.size() / 2), PictureKind::Png, "cannot be decoded"},
        {"huge.png", PngSignatureWithSize(20000, 20000), PictureKind::Png, "too large"},
        {"huge.bmp", BmpFile(20000, 20000, false), PictureKind::General, "too large"},
        {"png-named.jpg", good, PictureKind::Jpeg, "not the picture format"},
        {"png-as-bitmap.bmp", good, PictureKind::Bitmap, "not the picture format"},
        {"text.bmp", "not a picture at all", PictureKind::General, "not the picture format"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each case, so the count of 1 and the last line belong to this load alone.
        m_log.clear();
        std::string path = m_dir.Path() + "\\" + c.name;
        // Every case but missing.png is written, the ones with empty bytes as zero-byte files;
        // missing.png keeps the path of a file that does not exist.
        if (std::string(c.name) != "missing.png") path = m_dir.Write(c.name, c.bytes);
        EXPECT_FALSE(kor::LoadPicture(path, c.kind));
        EXPECT_EQ(RefusalLines(), 1);
        ASSERT_FALSE(m_log.empty());
        // The reason phrase must appear in the newest log line, which the assert above ensures
        // exists.
        EXPECT_NE(m_log.back().find(c.reason), std::string::npos) << m_log.back();
    }
}

// The disc's fonts are registered for the process once each and removed again; a file that is
// no font is left out with a log line.
TEST_F(PictureTest, PrivateFontsRegisterOnceAndGoAway) {
    // The host's DejaVu Sans reached through the Z: drive, the same way WinPath builds paths; it
    // is copied into the temp folder as Disc.ttf.
    const std::string host = "Z:\\usr\\share\\fonts\\truetype\\dejavu\\DejaVuSans.ttf";
    const std::string font = m_dir.Path() + "\\Disc.ttf";
    const std::string notFont = m_dir.Write("NotAFont.ttf", "plain text");
    kor::PrivateFonts fonts;
    // Add returns 0 for a list whose only file is not a font, and the last log line says that file
    // was not registered.
    EXPECT_EQ(fonts.Add({notFont}), 0u);
    ASSERT_FALSE(m_log.empty());
    EXPECT_NE(m_log.back().find("not registered"), std::string::npos);
    // FALSE lets the copy replace an existing Disc.ttf; when the host has no such font, the test
    // is skipped after the non-font check.
    if (!CopyFileW(kor::ToWide(host).c_str(), kor::ToWide(font).c_str(), FALSE))
        GTEST_SKIP() << "no TrueType font on this host to register";
    // Listing the same file twice yields 1, and adding it again in a later call also yields 1.
    EXPECT_EQ(fonts.Add({font, font}), 1u);
    EXPECT_EQ(fonts.Add({font}), 1u);
    fonts.Remove();
    EXPECT_TRUE(fonts.Files().empty());
    // Removed means Windows no longer holds it: a second removal fails.
    EXPECT_FALSE(RemoveFontResourceExW(kor::ToWide(font).c_str(), FR_PRIVATE, nullptr));
}

TEST(PictureHeaderTest, ReadsTheClaimedSize) {
    const kor::PictureHeader png = kor::ReadPictureHeader(PngSignatureWithSize(640, 480));
    EXPECT_EQ(png.format, kor::PictureFormat::Png);
    EXPECT_EQ(png.width, 640);
    EXPECT_EQ(png.height, 480);
    const kor::PictureHeader bmp = kor::ReadPictureHeader(BmpFile(3, -7, false));
    EXPECT_EQ(bmp.format, kor::PictureFormat::Bmp);
    EXPECT_EQ(bmp.height, 7); // top-down bitmaps store a negative height
    // A JPEG with an application segment before its frame header.
    const std::string jpeg("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x11\x08\x01\x2C\x02\x58", 17);
    const kor::PictureHeader j = kor::ReadPictureHeader(jpeg);
    EXPECT_EQ(j.format, kor::PictureFormat::Jpeg);
    EXPECT_EQ(j.width, 600);
    EXPECT_EQ(j.height, 300);
    // A GIF signature is reported as Unknown.
    EXPECT_EQ(kor::ReadPictureHeader("GIF89a").format, kor::PictureFormat::Unknown);
}

} // namespace
