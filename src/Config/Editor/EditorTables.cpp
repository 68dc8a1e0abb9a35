/*
 * Builds the editor's two fixed tables, each once on first use, in function-local statics, and
 * hands out references to them. The columns pair a name with a pixel width; each settings row
 * pairs the label the user sees with the section and key it reads and writes. The order of the
 * rows is their display order, and the helpers below build each group's rows in one fixed
 * sequence.
 */
#include "Config/Editor/EditorTables.h"

namespace kor {
namespace {

std::vector<ItemColumn> MakeColumns() {
    // Column 0 holds the item number; each other name is read and written by ConfigDocument as a
    // key of the [Item_N] section.
    return {{"Item", 32},           {"Title", 120},         {"Description", 120},   {"Tab", 32},
            {"InstallCmd", 120},    {"SilentCmd", 120},     {"Model", 64},          {"OSVersion", 64},
            {"OSFlag", 48},         {"Language", 96},       {"HWID", 120},          {"ConditionCmd0", 48},
            {"ConditionCmd1", 48},  {"Type", 48},           {"Visible", 48},        {"Select", 48},
            {"Silent", 48},         {"Reboot", 48},         {"Copy", 48},           {"ItemXY", 48},
            {"ItemFontName", 92},   {"ItemFontStyle", 92},  {"ItemFontSize", 92},   {"ColorNormal", 92},
            {"ColorMouseMove", 92}, {"ColorMouseDown", 92}, {"WarningMessage", 92}, {"WarningCondition", 92}};
}

std::vector<ConfigRow> MakeRows() {
    std::vector<ConfigRow> rows = {
        {"CD Version", "KORInfo", "CDLBL"},
        {"MB_Vendor", "StringTable", "MB_Vendor"},
        {"CPU_Vendor", "StringTable", "CPU_Vendor"},
        {"Chipset_Vendor", "StringTable", "Chipset_Vendor"},
        {"CD Title", "StringTable", "SetupTitle"},
        {"NoItemTitle", "StringTable", "NoItemTitle"},
        {"Background Image", "Layout", "BackgroundImage"},
    };
    // Adds a row in [Layout] whose label is the key itself.
    auto layout = [&](const std::string& key) { rows.push_back({key, "Layout", key}); };
    // Adds four rows per prefix, in the order name, style, size, colour: TabName gives
    // TabNameFontName through TabNameFontColor.
    auto fontKeys = [&](const std::string& prefix) {
        for (const char* part : {"FontName", "FontStyle", "FontSize", "FontColor"})
            layout(prefix + part);
    };
    // Only the label of the tab font rows carries a space: the row labelled Tab FontName reads the
    // key TabFontName.
    for (const char* part : {"FontName", "FontStyle", "FontSize", "FontColor"})
        rows.push_back({std::string("Tab ") + part, "Layout", std::string("Tab") + part});
    // Each group's XY row comes before its four font rows.
    for (const char* prefix : {"TabName", "Description", "OSName"}) {
        layout(std::string(prefix) + "XY");
        fontKeys(prefix);
    }
    for (const char* key : {"StatusString", "StatusDoneMsg", "StatusErrorMsg"})
        rows.push_back({key, "StringTable", key});
    for (const char* prefix : {"Status", "ContactAddress", "ContactEmail", "ContactWeb"}) {
        layout(std::string(prefix) + "XY");
        fontKeys(prefix);
    }
    // The label Item1 XY maps to the key ItemXY1, and so on up to 10.
    for (int n = 1; n <= 10; ++n)
        rows.push_back({"Item" + std::to_string(n) + " XY", "Layout", "ItemXY" + std::to_string(n)});
    for (const char* key : {"ItemFontName", "ItemFontStyle", "ItemFontSize", "ColorNormal", "ColorMouseMove",
                            "ColorMouseDown", "ScrollBarXY", "ScrollBarWidth", "ScrollBarHeight"})
        layout(key);
    // Three parts, two fills and three states give 18 keys, such as ScrollBarArrowBorderColorCold.
    for (const char* part : {"Arrow", "Button", "Scroller"})
        for (const char* fill : {"Border", "Fill"})
            for (const char* state : {"Cold", "Down", "Hot"})
                layout(std::string("ScrollBar") + part + fill + "Color" + state);
    const char* contact[][2] = {{"Company Address1", "CompanyAddress1"},
                                {"Company Address2", "CompanyAddress2"},
                                {"Company Address3", "CompanyAddress3"},
                                {"Email Address", "EmailAddress"},
                                {"Web Address", "WebAddress"}};
    for (const auto& c : contact)
        rows.push_back({c[0], "Contact", c[1]});
    // ConfigDocument::Save finds the ItemQuantity row by its section and key, not by its place, so
    // it may sit anywhere in this list.
    for (const char* key : {"ItemQuantity", "DisplayMCE", "DisplaySP", "RemoveTempDir"})
        rows.push_back({key, "Config", key});
    return rows;
}

} // namespace

const std::vector<ItemColumn>& ItemColumns() {
    // Built on the first call only; the static keeps every reference handed out valid.
    static const std::vector<ItemColumn> columns = MakeColumns();
    return columns;
}

const std::vector<ConfigRow>& ConfigRows() {
    static const std::vector<ConfigRow> rows = MakeRows();
    return rows;
}

} // namespace kor
