#include "Enumeration/Retrieveverthread.h"

#include <thread>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Config/SetupIniLayout.h"
#include "Enumeration/Scdenumengine.h"
#include "Survey/OsVersion.h"

namespace kor {

bool RetrieveVersions(TSCDEnumEngine& engine, const std::string& iniPath, const std::string& boardModel) {
    TmiFile file(iniPath);
    std::string alias, displayName;
    // Only the copy's own table names the alias here.
    SplitOsAliasValue(file.ReadString("OSVersion", engine.m_pOSVersion->VersionString, ""),
                      OsAliasCaller::VersionRetrieval, alias, displayName);
    std::vector<std::vector<int>> tabs;
    std::vector<int> untabbed;
    engine.EnumerateItems(&file, boardModel, tabs, untabbed);
    for (const std::vector<int>& list : tabs) {
        for (int n : list) {
            std::string version = engine.DetectInstalledVersion(n, file);
            if (version.empty()) continue;
            const std::string section = ItemSection(n);
            file.WriteString(section, alias + "_Version", version);
            file.WriteString(section, "Version", version);
        }
    }
    return file.UpdateFile();
}

void TRetrieveVersion::Start(const std::string& iniPath, const std::string& boardModel, std::atomic<int>* done) {
    std::thread([iniPath, boardModel, done] {
        try {
            if (!RetrieveVersions(*GetEnumEngine(), iniPath, boardModel)) LogLine("Retrieve version: cannot save " + iniPath);
        } catch (...) {
            LogLine("Retrieve version: failed");
        }
        if (done) done->store(1);
    }).detach();
}

}  // namespace kor
