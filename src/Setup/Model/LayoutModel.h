#pragma once
// What the main window's layout reads from Setup.ini: label places and fonts, the scroll bar's
// place and colours, the background, private fonts, the operating system text and the caption.
#include <array>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Platform/Registry.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

// A label placed by a [Layout] point; (0, 0) leaves it unplaced (hidden, or its shown-flag clear).
struct LabelLayout {
    IniPoint pos;
    bool placed = false;
    FontSpec font;
    bool operator==(const LabelLayout&) const = default;
};
// [Layout] <prefix>XY and the four font keys of the prefix.
LabelLayout ReadLabelLayout(TmiFile& config, std::string_view prefix);

// Order of the scroll bar colours: arrow, button, scroller (thumb); border then fill; each as
// cold (normal), down (pressed), hot.
inline constexpr int kScrollBarColourCount = 18;
// The [Layout] key of colour i in that order.
std::string ScrollBarColourKey(int i);

struct ScrollBarLayout {
    IniPoint pos;
    int width = 0;
    int height = 0;
    std::array<ColorRef, kScrollBarColourCount> colours{};
};
ScrollBarLayout ReadScrollBarLayout(TmiFile& config);

// [Resource] Font1, Font2, ... up to the first missing or empty value.
std::vector<std::string> ReadPrivateFonts(TCustomIniFile& config);

// The layout's background: [Layout] BackgroundImage, overridden by the board model's section when
// that is not empty; nothing to load for the built-in "Korvel" or a file that does not exist.
PictureChoice ChooseLayoutBackground(TmiFile& config, const std::string& boardModel);
// A tab's background: the header item's BKImg, else [Layout] BackgroundImage with the model
// section's value winning unless it is "Korvel"; nothing to load for "Korvel" or a missing file,
// so the picture shown stays.
PictureChoice ChooseTabBackground(TmiFile& config, int headerItem, const std::string& boardModel);

// The operating system text: the display name, " MCE" and " SP<n>" as [Config] DisplayMCE and
// DisplaySP allow.
struct OsTextFacts {
    std::string versionString;
    std::string displayName; // from LookUpOsAlias
    bool mediaCenter = false;
    int servicePack = 0;
};
std::string BuildOsText(TCustomIniFile& config, const OsTextFacts& facts);
// Looks the alias up for the main window, logs it and builds the text.
std::string OsLabelText(TCustomIniFile& config, const std::string& versionString, bool mediaCenter,
                        int servicePack);
// Left edge of the OS label: moved left so that it ends 20 pixels before the window's outer
// right edge when it would come closer; otherwise where OSNameXY put it.
inline constexpr int kOsLabelRightMargin = 20;
int OsLabelLeft(int x, int labelWidth, int windowWidth);

// The caption source: [StringTable] SetupTitle when [KORInfo] Model is empty or lists the board's
// raw product name, else NoItemTitle; expanded with no item against the process-wide machine names.
std::string MainFormCaption(TCustomIniFile& config, const std::string& rawProductName);
inline constexpr const char* kSetupRegKey = "Software\\Korvel\\Setup";
inline constexpr const char* kMainFormTitleValue = "MainFormTitle";
// HKCU Software\Korvel\Setup "MainFormTitle", flushed; the core worker finds the window by it.
bool StoreMainFormTitle(IRegistry& registry, const std::string& caption);
bool DeleteMainFormTitle(IRegistry& registry);

} // namespace kor
