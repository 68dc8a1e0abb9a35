#pragma once
// What the install queue needs of the main window. The window implements it by forwarding to its
// controls; tests and the dry run implement it by recording what they are asked.
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

class IInstallHost {
public:
    virtual ~IInstallHost() = default;

    // Every component whose tag's low byte is an item slot (1 to 100).
    virtual void DisableItemButtons() = 0;
    virtual void EnableItemButtons() = 0;
    // LabelStatus: its text, and whether it shows.
    virtual void SetStatusText(const std::string& text) = 0;
    virtual void ShowStatus(bool visible) = 0;
    // The splash component's text while the busy animation runs.
    virtual void SetSplashText(const std::string& text) = 0;
    // InstallDriverTimer on or off.
    virtual void SetBusyTimer(bool on) = 0;
    // The install-all selection window, modal; candidatesWithMarker ends with the end marker, which
    // gets no row. True when accepted, with the chosen items and their sources.
    virtual bool SelectInstallItems(int32_t installAllItem, const std::vector<int32_t>& candidatesWithMarker,
                                    std::vector<int32_t>& items, std::vector<int32_t>& sources) = 0;
    // The rich-text message window.
    virtual void ShowRichMessage(const std::string& caption, const std::string& html) = 0;
    // The run-at-logon registration for the next start (item: -1 for none); false when it failed.
    virtual bool RegisterRunAtLogon(int32_t item) = 0;
    virtual bool UnregisterRunAtLogon() = 0;
    // A document, folder or address opened with the shell's "open" verb.
    virtual bool OpenWithShell(const std::string& target) = 0;
    // The end of an install-all run: before its last message the window is minimised and hidden;
    // after it the program releases its resources and terminates.
    virtual void HideForEnd() = 0;
    virtual void TerminateApplication() = 0;
    // The title of the current tab's header item (the browser offer refreshes after an install
    // when it is "Google Chrome" or "Google Toolbar").
    virtual std::string CurrentTabHeaderTitle() = 0;
    virtual void RefreshBrowserOffer() = 0;
};

} // namespace kor
