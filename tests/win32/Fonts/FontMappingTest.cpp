// The faces the skins name must reach a real outline font with the Windows metrics, not a bitmap
// face or whatever the system picks as nearest. Under Wine the prefix maps them to the Liberation
// fonts (scripts/wine-env.sh); on Windows the originals answer, with the same figures.
#include <gtest/gtest.h>

#include <string>

#include "GdiHandles.h"
#include "Platform/Win32/WinText.h"

namespace kortest {
namespace {

// One em is 2048 design units in all these fonts; asking for a 2048-pixel em makes every figure
// below a design-unit value, free of rounding.
constexpr int kEm = 2048;

struct FaceFacts {
    std::wstring face;     // GetTextFaceW
    std::wstring family;   // the family the font file names itself
    TEXTMETRICW metrics{}; // GetTextMetricsW
    bool outline = false;  // GetOutlineTextMetricsW answered
    int helloWidth = 0;    // advance of "Hello"
};

uint16_t Big16(const std::string& data, size_t at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(data[at]) << 8) | static_cast<uint8_t>(data[at + 1]));
}

// The family name (name id 1, Windows platform) from the selected font's own name table. Wine
// reports a replaced face under the name asked for everywhere else, so only the file tells which
// font answered.
std::wstring FamilyInFile(HDC dc) {
    constexpr DWORD kNameTable = 'n' | ('a' << 8) | ('m' << 16) | (DWORD{'e'} << 24);
    const DWORD size = ::GetFontData(dc, kNameTable, 0, nullptr, 0);
    if (size == GDI_ERROR || size < 6) return {};
    std::string data(size, '\0');
    if (::GetFontData(dc, kNameTable, 0, data.data(), size) != size) return {};
    const size_t count = Big16(data, 2), strings = Big16(data, 4);
    for (size_t i = 0; i < count && 6 + 12 * (i + 1) <= data.size(); ++i) {
        const size_t record = 6 + 12 * i;
        const uint16_t platform = Big16(data, record), nameId = Big16(data, record + 6);
        const size_t length = Big16(data, record + 8), offset = strings + Big16(data, record + 10);
        if (platform != 3 || nameId != 1 || offset + length > data.size()) continue;
        std::wstring name;
        for (size_t at = offset; at + 1 < offset + length; at += 2)
            name += static_cast<wchar_t>(Big16(data, at));
        return name;
    }
    return {};
}

bool Measure(const wchar_t* face, int weight, FaceFacts& facts) {
    UniqueMemoryDc dc(::CreateCompatibleDC(nullptr));
    if (!dc) return false;
    LOGFONTW request{};
    request.lfHeight = -kEm;
    request.lfWeight = weight;
    request.lfCharSet = DEFAULT_CHARSET;
    request.lfOutPrecision = OUT_DEFAULT_PRECIS;
    request.lfQuality = ANTIALIASED_QUALITY;
    wcsncpy_s(request.lfFaceName, LF_FACESIZE, face, _TRUNCATE);
    UniqueGdiObject font(::CreateFontIndirectW(&request));
    if (!font) return false;
    Selected selected(dc.Get(), font.Get());
    wchar_t name[LF_FACESIZE] = {};
    if (::GetTextFaceW(dc.Get(), LF_FACESIZE, name) == 0) return false;
    facts.face = name;
    if (!::GetTextMetricsW(dc.Get(), &facts.metrics)) return false;
    const UINT size = ::GetOutlineTextMetricsW(dc.Get(), 0, nullptr);
    if (size != 0) {
        std::string buffer(size, '\0');
        auto* otm = reinterpret_cast<OUTLINETEXTMETRICW*>(buffer.data());
        facts.outline = ::GetOutlineTextMetricsW(dc.Get(), size, otm) != 0;
    }
    facts.family = FamilyInFile(dc.Get());
    SIZE extent{};
    if (!::GetTextExtentPoint32W(dc.Get(), L"Hello", 5, &extent)) return false;
    facts.helloWidth = extent.cx;
    return true;
}

TEST(FontMapping, SkinFacesAreScalableWithTheirWindowsMetrics) {
    struct Case {
        const wchar_t* face;
        int weight;
        // Windows' own families, or the metric-compatible Liberation ones under Wine.
        const wchar_t* windowsFamily;
        const wchar_t* wineFamily;
        int ascent, descent, helloWidth;
    };
    // Arial and Times New Roman widths are the fonts' advance widths (H e l l o); Tahoma has no
    // metric twin, so under Wine it takes Liberation Sans's figures.
    const Case cases[] = {
        {L"Arial", FW_NORMAL, L"Arial", L"Liberation Sans", 1854, 434, 4667},
        {L"Arial", FW_BOLD, L"Arial", L"Liberation Sans", 1854, 434, 5007},
        {L"Times New Roman", FW_NORMAL, L"Times New Roman", L"Liberation Serif", 1825, 443, 4550},
        {L"Tahoma", FW_NORMAL, L"Tahoma", L"Liberation Sans", 1854, 434, 4667},
        {L"Tahoma Bold", FW_NORMAL, L"Tahoma", L"Liberation Sans", 1854, 434, 4667},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(kor::FromWide(c.face) + (c.weight == FW_BOLD ? " bold" : ""));
        FaceFacts facts;
        ASSERT_TRUE(Measure(c.face, c.weight, facts));
        const bool wine = facts.family == c.wineFamily;
        EXPECT_TRUE(wine || facts.family == c.windowsFamily) << "family " << kor::FromWide(facts.family);
        // A bitmap face has neither flag and no outline metrics.
        EXPECT_TRUE(facts.outline);
        EXPECT_TRUE(facts.metrics.tmPitchAndFamily & TMPF_TRUETYPE);
        EXPECT_TRUE(facts.metrics.tmPitchAndFamily & TMPF_VECTOR);
        EXPECT_EQ(facts.metrics.tmWeight, c.weight);
        if (wine || facts.family == L"Arial" || facts.family == L"Times New Roman") {
            EXPECT_EQ(facts.metrics.tmAscent, c.ascent);
            EXPECT_EQ(facts.metrics.tmDescent, c.descent);
            EXPECT_EQ(facts.helloWidth, c.helloWidth);
        }
        // The name the program asked for is what it reads back.
        EXPECT_EQ(kor::FromWide(facts.face), kor::FromWide(c.face));
    }
}

} // namespace
} // namespace kortest
