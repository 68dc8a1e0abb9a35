#pragma once
// The "Debug Mode" panel: what it shows of the running window, how Change applies it (board
// name, OS, service pack, Media Center, language, texts, background) and how Cancel goes back to
// the detected state. Overrides live in memory only and never reach the item filter, which keeps
// its own OS and board identity.
#include <memory>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Setup/Model/MainLayout.h"
#include "Survey/OsVersion.h"

namespace kor {

// The board names the panel put in place of the detected system information values.
struct BoardOverride {
    bool active = false;
    std::string rawProduct; // MBRawProduct
    std::string product;    // MBProduct: the raw name without trailing "."
};

// What the window shows of the machine and the panel may change; the window owns it.
struct WindowIdentity {
    TOsVersion os; // the window's own record: VersionString, ServicePackMajor, IsMediaCenter
    BoardOverride board;
    std::string userLanguageId;
    std::string configPath;
};

// The controls' contents.
struct DebugPanelValues {
    std::string modelName;
    std::string mbVendor;
    std::string cpuVendor;
    std::string chipsetVendor;
    std::string background;
    std::string title;
    std::vector<std::string> osLines;
    int osSelected = -1; // -1: no line selected
    std::vector<std::string> languageLines;
    int languageSelected = -1;
    std::string servicePack;
    bool mce = false;
};

// F9. mbRawProduct: the system information's raw product name as the window has it;
// boardModel: the board's raw model name (its background section).
DebugPanelValues FillDebugPanel(TCustomIniFile& config, const std::string& mbRawProduct,
                                const std::string& boardModel, const WindowIdentity& identity);

// The window's side of Change and Cancel.
class IDebugPanelWindow {
public:
    virtual ~IDebugPanelWindow() = default;
    virtual void LoadLayout() = 0;
    // Hides the panel; enabled: whether Esc still reaches Cancel.
    virtual void HideChangeBox(bool enabled) = 0;
    virtual void ShowDebugStatus(bool visible) = 0;
};

// ChangeClick: the overrides, the configuration read again from configPath with the panel's
// texts written into the memory copy, the layout rebuilt.
void ChangeClick(const DebugPanelValues& panel, WindowIdentity& identity, IDebugPanelWindow& window);
// CancelClick: back to the detected state, each step logged.
void CancelClick(WindowIdentity& identity, IDebugPanelWindow& window);
// InIFileButtonClick once a file was picked: the new path, the memory copy read from it. The
// window is rebuilt by the next Change or Cancel. A file that cannot be read gives an empty copy.
std::shared_ptr<TmiFile> SelectConfigFile(const std::string& path, WindowIdentity& identity);

// Puts the window's identity into the layout's inputs: its OS record, language and, while
// overridden, its board names.
void ApplyWindowIdentity(LayoutInputs& in, const WindowIdentity& identity);

// The part of a list line before its first "=", the whole line without one.
std::string KeyOfLine(const std::string& line);
// A decimal integer; 0 for any other text.
int32_t ServicePackNumber(const std::string& text);
// The text without its trailing "." characters.
std::string WithoutTrailingDots(const std::string& text);

} // namespace kor
