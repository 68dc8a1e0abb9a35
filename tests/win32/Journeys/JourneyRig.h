#pragma once
// KorSetup.exe on a disc written by the test that offers real installers (made at build time by
// makensis and wixl into <build>/tests/journeys): what a person clicks, hovers and reads in the
// window and its message boxes, and what the machine holds afterwards. The program's starts, the
// ledger, the journal and the logon come from the install-all rig of the window tests.
#include <string>

#include <windows.h>

#include "InstallAllRig.h"

namespace kortest {

// The disc's items, by the titles on their buttons.
inline constexpr const char* kToolTitle = "Journey Tool";              // NSIS, leaves its helper running
inline constexpr const char* kFailTitle = "Journey Failing Driver";    // NSIS, ends with 1603
inline constexpr const char* kRestartTitle = "Journey Restart Driver"; // NSIS, ends with 3010
inline constexpr const char* kMsiTitle = "Journey Msi Tool";           // msiexec with the package
inline constexpr const char* kManualTitle = "Journey Msi Manual";      // a package opened as a document

// Item numbers of those items on the disc.
inline constexpr int kToolItem = 3, kFailItem = 4, kRestartItem = 5, kMsiItem = 6, kManualItem = 7;

class JourneyRig : public InstallAllRig {
protected:
    void TearDown() override;

    // A fresh disc in <build>/journeys/<name>; configLines go into its [Config] section. Earlier
    // runs' state and the products the installers put on the machine are removed first.
    void MakeJourneyDisc(const std::string& name, const std::string& configLines = "");
    // Starts the program and waits for its window with the items enabled.
    void OpenWindow(const std::string& logName);
    // The person's click on the item's button (waits for the button to be enabled).
    void Click(const std::string& title);
    // The description the window shows while the pointer rests on the item.
    std::string Hover(const std::string& title);
    // The installed version the description names: the text after the CurVerDesc label.
    static std::string VersionLine(const std::string& description);
    // Waits for the status line's result after "<verb> <title>": the text once the busy dots
    // have stopped; empty after the limit.
    std::string FinalStatus(const std::string& verb, const std::string& title, int limitMs);
    // The process's message box once it shows; null after the limit.
    HWND WaitForBox(int limitMs);
    static std::string BoxText(HWND box);
    // The DisplayVersion of the uninstall entry whose DisplayName is name, in one registry view
    // (KEY_WOW64_64KEY or KEY_WOW64_32KEY); empty when there is none.
    static std::string UninstallVersion(const std::string& name, REGSAM view);
    static std::string ProgramFilesX86();

    std::string m_ledger;
    HWND m_hovered = nullptr;
};

} // namespace kortest
