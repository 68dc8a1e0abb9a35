/*
 * Reads the main window's layout parts from the configuration through the checked readers, so bad
 * values fall back to defaults and are logged. It also builds the operating-system label text and
 * the window caption, and writes the caption to the registry for the core worker. Both background
 * choosers end in LoadableBackground, which turns the built-in name, an empty name or a missing
 * file into an empty choice.
 */
#include "Setup/Model/LayoutModel.h"

#include "Config/SetupIniLayout.h"
#include "Config/TextExpansion.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Setup/Model/LayoutChecks.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace {

constexpr const char* kBuiltInBackground = "Korvel";

PictureChoice LoadableBackground(const std::string& file) {
    // An empty PictureChoice means there is nothing to load, so the picture currently shown stays.
    if (file.empty() || file == kBuiltInBackground) return {};
    if (!Files().FileExists(file)) {
        ReportLayoutProblem("background " + file + " does not exist; the picture shown stays");
        return {};
    }
    return {file, PictureKindOf(file, true)};
}

} // namespace

LabelLayout ReadLabelLayout(TmiFile& config, std::string_view prefix) {
    const std::string p(prefix);
    LabelLayout label;
    label.pos = ReadCheckedPoint(config, "Layout", p + "XY");
    // A point outside the window also comes back as (0, 0) from ReadCheckedPoint, so such a label
    // stays unplaced.
    label.placed = label.pos != IniPoint{};
    label.font = ReadLayoutFont(config, p);
    return label;
}

std::string ScrollBarColourKey(int i) {
    static const char* const kParts[] = {"Arrow", "Button", "Scroller"};
    static const char* const kLayers[] = {"Border", "Fill"};
    static const char* const kStates[] = {"Cold", "Down", "Hot"};
    // Part changes every 6 indices, layer every 3, state every one. For i = 10: 10/6 = 1 gives
    // Button, (10/3)%2 = 1 gives Fill, 10%3 = 1 gives Down, so the key is
    // "ScrollBarButtonFillColorDown".
    return std::string("ScrollBar") + kParts[i / 6] + kLayers[(i / 3) % 2] + "Color" + kStates[i % 3];
}

ScrollBarLayout ReadScrollBarLayout(TmiFile& config) {
    ScrollBarLayout bar;
    bar.pos = ReadCheckedPoint(config, "Layout", "ScrollBarXY");
    bar.width = ReadCheckedExtent(config, "Layout", "ScrollBarWidth",
                                  IniIntegerDefault("Layout", "ScrollBarWidth"), kMainClientWidth);
    bar.height = ReadCheckedExtent(config, "Layout", "ScrollBarHeight",
                                   IniIntegerDefault("Layout", "ScrollBarHeight"), kMainClientHeight);
    for (int i = 0; i < kScrollBarColourCount; ++i) {
        const std::string key = ScrollBarColourKey(i);
        bar.colours[i] = ReadCheckedColour(config, "Layout", key, IniDefaultOf("Layout", key));
    }
    return bar;
}

std::vector<std::string> ReadPrivateFonts(TCustomIniFile& config) {
    return ReadNumberedValues(config, "Resource", "Font");
}

PictureChoice ChooseLayoutBackground(TmiFile& config, const std::string& boardModel) {
    std::string file = config.ReadString("Layout", "BackgroundImage", kBuiltInBackground);
    // A [Layout] value of "Korvel" returns before the model section is read, so here a per-model
    // image cannot replace the built-in background, unlike ChooseTabBackground.
    if (file == kBuiltInBackground) return {};
    std::string perModel = config.ReadString(boardModel, "BackgroundImage", "");
    if (!perModel.empty()) file = std::move(perModel);
    return LoadableBackground(file);
}

PictureChoice ChooseTabBackground(TmiFile& config, int headerItem, const std::string& boardModel) {
    std::string file = config.ReadString(ItemSection(headerItem), "BKImg", "");
    if (file.empty()) {
        file = config.ReadString("Layout", "BackgroundImage", kBuiltInBackground);
        // The model default is "Korvel", so a model section without the key leaves the [Layout]
        // value. A non-empty BKImg skips both lookups.
        std::string perModel = config.ReadString(boardModel, "BackgroundImage", kBuiltInBackground);
        if (perModel != kBuiltInBackground) file = std::move(perModel);
    }
    return LoadableBackground(file);
}

std::string BuildOsText(TCustomIniFile& config, const OsTextFacts& facts) {
    std::string text = facts.displayName;
    // " MCE" is appended before " SP", so "Windows XP" with both flags set and service pack 3
    // gives "Windows XP MCE SP3". Service pack 0 adds nothing.
    if (ReadIniBool(config, "Config", "DisplayMCE") && facts.mediaCenter) text += " MCE";
    if (ReadIniBool(config, "Config", "DisplaySP") && facts.servicePack != 0)
        text += " SP" + std::to_string(facts.servicePack);
    return text;
}

std::string OsLabelText(TCustomIniFile& config, const std::string& versionString, bool mediaCenter,
                        int servicePack) {
    OsTextFacts facts{versionString, {}, mediaCenter, servicePack};
    std::string alias;
    // The alias is used only in the log line; the label uses displayName.
    LookUpOsAlias(versionString, OsAliasCaller::MainWindow, alias, facts.displayName);
    std::string text = BuildOsText(config, facts);
    LogLine("OS: " + versionString + ", " + alias + ", " + text);
    return text;
}

int OsLabelLeft(int x, int labelWidth, int windowWidth) {
    const int limit = windowWidth - kOsLabelRightMargin;
    // limit = windowWidth - 20. With window 800, x 700 and width 120, 820 > 780, so the label
    // starts at 660.
    return x + labelWidth > limit ? limit - labelWidth : x;
}

std::string MainFormCaption(TCustomIniFile& config, const std::string& rawProductName) {
    const std::string models = UpperCase(ReadIniText(config, "KORInfo", "Model"));
    // An empty Model list counts as a match, so SetupTitle is used.
    const bool ours = models.empty() || TSCDEnumEngine::ListContains(models, rawProductName);
    const std::string source = ReadIniText(config, "StringTable", ours ? "SetupTitle" : "NoItemTitle");
    return ExpandText(config, CurrentMachineNames(), 0, source);
}

bool StoreMainFormTitle(IRegistry& registry, const std::string& caption) {
    // A refused write returns false without flushing; otherwise the result is whether the flush
    // succeeded.
    if (!RegWriteString(registry, Hive::CurrentUser, kSetupRegKey, kMainFormTitleValue, caption)) {
        LogLine("MainFormTitle: the registry refused the caption");
        return false;
    }
    return registry.Flush(Hive::CurrentUser, kSetupRegKey, RegView::Default);
}

bool DeleteMainFormTitle(IRegistry& registry) {
    return registry.DeleteValue(Hive::CurrentUser, kSetupRegKey, kMainFormTitleValue, RegView::Default);
}

} // namespace kor
