/*
 * Backs the Debug Mode panel, which works on a window-owned WindowIdentity. FillDebugPanel reads
 * the controls' values from the configuration and from that identity. ChangeClick writes the
 * edited values back into the identity and into a freshly read memory copy of the configuration.
 * CancelClick returns to the detected state. Both clicks end by having the IDebugPanelWindow
 * rebuild its layout and toggle the panel and the debug status. ApplyWindowIdentity is how the
 * identity reaches the layout. SelectConfigFile swaps only the path and the reader, and the window
 * follows on the next Change or Cancel.
 */
#include "Setup/Model/DebugPanel.h"

#include <cstdint>

#include "Config/CommandLine.h"
#include "Config/ConfigReader.h"
#include "Config/SetupIniLayout.h"
#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

// The index of the line equal to key + "=" + the section's value for key; -1 when none is.
int SelectedLine(TCustomIniFile& config, const char* section, const std::vector<std::string>& lines,
                 const std::string& key) {
    // For example, key K with [section] K=V gives "K=V". A key that is absent gives "K=", which
    // matches only a line with nothing after "=".
    const std::string wanted = key + "=" + config.ReadString(section, key, "");
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i] == wanted) return static_cast<int>(i);
    return -1;
}

const std::string* SelectedText(const std::vector<std::string>& lines, int selected) {
    // -1 or any other out-of-range index gives null, and callers then leave the identity field as
    // it was.
    if (selected < 0 || selected >= static_cast<int>(lines.size())) return nullptr;
    return &lines[static_cast<size_t>(selected)];
}

} // namespace

std::string KeyOfLine(const std::string& line) {
    // When there is no "=", find returns npos and substr keeps the whole line. For example,
    // "6.1=x" gives "6.1" and "abc" gives "abc".
    return line.substr(0, line.find('='));
}

int32_t ServicePackNumber(const std::string& text) {
    // Leading spaces are skipped. Empty or all-space text gives 0.
    size_t at = text.find_first_not_of(' ');
    if (at == std::string::npos) return 0;
    bool negative = false;
    // One sign is allowed. A lone sign gives 0 on the next line.
    if (text[at] == '-' || text[at] == '+') negative = text[at++] == '-';
    if (at == text.size()) return 0;
    int64_t value = 0;
    for (; at < text.size(); ++at) {
        // Any non-digit gives 0, including a trailing space or a second sign.
        if (text[at] < '0' || text[at] > '9') return 0;
        value = value * 10 + (text[at] - '0');
        // Accumulation stops just past INT32_MAX+1. That leaves room for "-2147483648" and keeps
        // long digit strings from overflowing int64.
        if (value > INT32_MAX + int64_t{1}) return 0;
    }
    value = negative ? -value : value;
    // For example, "2147483648" is out of range and gives 0, while "-2147483648" fits.
    return value > INT32_MAX || value < INT32_MIN ? 0 : static_cast<int32_t>(value);
}

std::string WithoutTrailingDots(const std::string& text) {
    // For example, "Board..." gives "Board", and "..." or "" gives an empty string.
    const size_t end = text.find_last_not_of('.');
    return end == std::string::npos ? std::string() : text.substr(0, end + 1);
}

DebugPanelValues FillDebugPanel(TCustomIniFile& config, const std::string& mbRawProduct,
                                const std::string& boardModel, const WindowIdentity& identity) {
    DebugPanelValues panel;
    panel.modelName = mbRawProduct;
    panel.mbVendor = config.ReadString("StringTable", "MB_Vendor", "");
    panel.cpuVendor = config.ReadString("StringTable", "CPU_Vendor", "");
    panel.chipsetVendor = config.ReadString("StringTable", "Chipset_Vendor", "");
    panel.title = config.ReadString("StringTable", "SetupTitle", "");
    // The default is "Korvel". A non-empty BackgroundImage in the board's own section replaces it.
    panel.background = config.ReadString("Layout", "BackgroundImage", "Korvel");
    const std::string perModel = config.ReadString(boardModel, "BackgroundImage", "");
    if (!perModel.empty()) panel.background = perModel;
    panel.osLines = config.ReadSectionValues("OSVersion");
    panel.osSelected = SelectedLine(config, "OSVersion", panel.osLines, identity.os.VersionString);
    panel.languageLines = config.ReadSectionValues("OSLanguage");
    panel.languageSelected = SelectedLine(config, "OSLanguage", panel.languageLines, identity.userLanguageId);
    // The service pack goes to the panel as text, and ChangeClick parses it back with
    // ServicePackNumber.
    panel.servicePack = std::to_string(identity.os.ServicePackMajor);
    panel.mce = identity.os.IsMediaCenter != 0;
    return panel;
}

void ChangeClick(const DebugPanelValues& panel, WindowIdentity& identity, IDebugPanelWindow& window) {
    // active makes ApplyWindowIdentity put these names in place of the detected system
    // information.
    identity.board.active = true;
    identity.board.rawProduct = panel.modelName;
    identity.board.product = WithoutTrailingDots(panel.modelName);
    // With no line selected, the previous VersionString stays.
    if (const std::string* line = SelectedText(panel.osLines, panel.osSelected))
        identity.os.VersionString = KeyOfLine(*line);
    if (const std::string* line = SelectedText(panel.languageLines, panel.languageSelected))
        identity.userLanguageId = KeyOfLine(*line);
    // Text that does not parse stores service pack 0.
    identity.os.ServicePackMajor = ServicePackNumber(panel.servicePack);
    identity.os.IsMediaCenter = panel.mce ? 1 : 0;

    // A fresh memory copy: earlier overrides go, a file picked with InIFile takes effect.
    ReleaseConfigReader();
    std::shared_ptr<TmiFile> config = GetConfigReader(identity.configPath);
    // The panel's texts reach only this memory copy. When it is null they are lost, but the layout
    // is still rebuilt with the identity overrides.
    if (config) {
        config->WriteString("StringTable", "MB_Vendor", panel.mbVendor);
        config->WriteString("StringTable", "CPU_Vendor", panel.cpuVendor);
        config->WriteString("StringTable", "Chipset_Vendor", panel.chipsetVendor);
        config->WriteString("StringTable", "SetupTitle", panel.title);
        config->WriteString("Layout", "BackgroundImage", panel.background);
    } else {
        LogTagged("ChangeClick: configuration not readable", identity.configPath);
    }
    window.LoadLayout();
    // true keeps Esc reaching Cancel after a Change. Cancel passes false.
    window.HideChangeBox(true);
    window.ShowDebugStatus(true);
}

void CancelClick(WindowIdentity& identity, IDebugPanelWindow& window) {
    LogLine("===========Enter CancelClick Function===========");
    LogLine("delete SetupIni");
    ReleaseConfigReader();
    LogLine("Detect OsVersion");
    // Detecting again drops the panel's VersionString, service pack and Media Center changes.
    identity.os.Detect();
    LogLine("Retrieve Information");
    // The layout builds the system information values again from the machine.
    identity.board = BoardOverride{};
    LogLine("Get User DefaultLangID");
    identity.userLanguageId = UserLanguageId();
    LogLine("LanguageId = " + identity.userLanguageId);
    LogLine("DefaultIniFile = " + identity.configPath);
    // configPath is kept, so a file picked with SelectConfigFile stays in use after Cancel.
    std::shared_ptr<TmiFile> config = GetConfigReader(identity.configPath);
    // Only the pointer value is logged, so a failed read shows as 0.
    LogLine("Setup Handle = " + std::to_string(reinterpret_cast<uintptr_t>(config.get())));
    window.LoadLayout();
    LogLine("After UpdateForm");
    window.HideChangeBox(false);
    window.ShowDebugStatus(false);
    LogLine("===========Leave CancelClick Function===========");
}

std::shared_ptr<TmiFile> SelectConfigFile(const std::string& path, WindowIdentity& identity) {
    // The path is stored first, so the next Change or Cancel reads the same file again.
    identity.configPath = path;
    ReleaseConfigReader();
    std::shared_ptr<TmiFile> config = GetConfigReader(path);
    // The missing file is only noted in the log, and the reader is returned either way.
    LogTagged("Debug panel: configuration", path + (Files().FileExists(path) ? "" : " (not found)"));
    return config;
}

void ApplyWindowIdentity(LayoutInputs& in, const WindowIdentity& identity) {
    in.languageId = identity.userLanguageId;
    in.osVersionString = identity.os.VersionString;
    in.mediaCenter = identity.os.IsMediaCenter != 0;
    in.servicePack = identity.os.ServicePackMajor;
    // Without an override, the layout's own systemInfo callback stays as it is.
    if (!identity.board.active) return;
    // The previous callback is captured by value, so the wrapper calls it rather than itself. When
    // it is empty, default values are used with only the two board names filled in.
    auto detected = in.systemInfo;
    in.systemInfo = [detected, board = identity.board](TCustomIniFile& config) {
        SystemInfoValues values = detected ? detected(config) : SystemInfoValues{};
        values.MBRawProduct = board.rawProduct;
        values.MBProduct = board.product;
        return values;
    };
}

} // namespace kor
