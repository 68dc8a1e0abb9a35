#pragma once
// KorSetup.exe running an install-all of five fake installers on a copy of the sample disc,
// online against the nginx mirror: the disc, its settings, the program's starts and what they
// leave (the installers' ledger, the install journal, the registry).
#include <map>
#include <string>
#include <vector>

#include <windows.h>

#include "FormProbe.h"

namespace kortest {

// The five items: title, the installer's id in the ledger. "LAN Driver" is not on the disc: it is
// downloaded from the mirror as a ZIP archive; "Audio Driver" restarts the machine; the chipset
// driver is the card reader driver's prerequisite and comes after it on the tab.
// The sample disc's Setup.ini up to its first item section, with the [Config] and [KORInfo] lines
// given as "Key=value" put in place of the sample's lines of those keys.
std::string SampleDiscHead(const std::string& sample, const std::vector<std::string>& lines);

struct InstallAllItem {
    int item;
    const char* title;
    const char* id;
};
extern const std::vector<InstallAllItem> kInstallAllItems;

class InstallAllRig : public FormProcessTest {
protected:
    // A fresh disc copy in <build>/<name> and a clean registry and work folder.
    // installerMs: how long each fake installer runs (0: it ends at once).
    void MakeDisc(const std::string& name, int installerMs = 0);
    // Removes what earlier runs left: the stored state, the logon registration, the work folder.
    void ForgetEarlierRuns();
    // The program's settings file; slowMirror: downloads through the throttled location.
    void WriteSettings(bool slowMirror, const std::string& test);
    // Starts the disc's program (as the user or the logon would) and waits for its window.
    bool StartProgram(const std::string& logName);
    // The person clicks the install-all item and takes the selection window's choice with OK.
    void ClickInstallAll(const std::string& shotPrefix);
    // The enabled item button with the caption; null when the page shows none.
    HWND ItemButton(const std::string& title);
    // A person's click on a button of the program: the pointer moves on, presses and lets go.
    static void PressButton(HWND button);
    // Photographs the window once its status line shows the text; true when it did.
    bool ShotWhenStatus(const std::string& text, const std::string& name, int limitMs);
    std::string StatusText();
    // Waits for the process to end; false after the limit.
    bool WaitForEnd(int limitMs);
    // Starts the program as the registration says: the logon task's program or the Run value,
    // or the folder Wine keeps under HKCU\Software\Korvel\SetupExe when it registers neither.
    bool PlayLogon(const std::string& logName);
    std::string RegisteredProgram();

    // "start <id>" lines of the ledger per id, and "end" lines.
    std::map<std::string, int> LedgerCount(const std::string& word);
    std::string Ledger();
    std::string Journal();
    bool PendingKeyExists();
    bool RunValueExists();
    std::string ProgramLogs(); // every start's /DEBUG log so far
    void Screenshot(const std::string& name);
    std::string ShotPath(const std::string& name);
    bool LaunchLogged(const std::string& commandLine, const std::string& folder, const std::string& logName);

    std::string m_dir, m_url, m_workFolder;
    std::string m_shotPrefix = "installall-"; // of the screenshots' file names
    std::vector<std::string> m_logs;
    int m_starts = 0;
};

} // namespace kortest
