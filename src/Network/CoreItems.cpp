// The server-side item tables of the tabs, and finding an item by its title.
#include <cstdlib>
#include <memory>

#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Network/Corethread.h"
#include "Network/Korliveupdatexml.h"
#include "Platform/Machine.h"
#include "Survey/Korspec.h"
#include "Survey/OsVersion.h"

namespace kor {

namespace {

// Copies the running system's version string, name, kind and bitness into the facts record that
// GetLiveUpdXml takes along with the user's language.
LiveUpdOsFacts CurrentOsFacts() {
    OsIdentity os = IdentifyOs(GatherOsFacts(CurrentMachine().OsInfo()));
    LiveUpdOsFacts facts;
    facts.versionString = os.VersionString;
    facts.osName = os.OsName;
    facts.osKind = os.OsKind;
    facts.is64Bit = os.Is64Bit;
    return facts;
}

// "3.6MB" -> 3.6; a size without "MB" reads 0.
float SizeInMegabytes(const std::string& size) {
    // Only the text before the first "MB" is parsed: " 3.6 MB" trims to "3.6" and reads 3.6, while
    // text strtof cannot read yields 0.
    size_t mb = size.find("MB");
    if (mb == std::string::npos) return 0.0f;
    return std::strtof(Trim(size.substr(0, mb)).c_str(), nullptr);
}

// Builds one record from Setup.ini section "Item_<n>". The catalogue is searched as a driver, then
// a utility, then a manual, and the search stops at the first result with a title. With a null
// catalogue or no match, the record's title stays empty; it is not taken from the INI.
_SetupItem ServerRecord(TSCDEnumEngine& engine, TCustomIniFile& config, const TKorLiveUpdXml* catalogue,
                        int n) {
    std::string section = "Item_" + std::to_string(n);
    std::string title = config.ReadString(section, "Title", "");
    TSCDEnumEngine::GetItemType(n, config.ReadString(section, "Type", ""));
    TSrvItem found;
    if (catalogue) {
        found = catalogue->FindDriver(title);
        if (found.sTitle.empty()) found = catalogue->FindUtility(title);
        if (found.sTitle.empty()) found = catalogue->FindManual(title);
    }
    _SetupItem record;
    record.m_nItem = n;
    record.m_szTitle = found.sTitle;
    record.m_szInstalledVersion = engine.DetectInstalledVersion(n, config);
    std::string driverId = config.ReadString(section, "DriverId", "");
    // Server fields are copied only when the found title equals the INI title exactly, and the
    // INI's DriverId is absent or equals the catalogue's; otherwise the record keeps just the
    // number, title and installed version.
    if (!found.sTitle.empty() && found.sTitle == title && (driverId.empty() || driverId == found.sDriverId)) {
        record.m_szServerVersion = found.sVersion;
        record.m_szURL = found.sURL;
        record.m_fSize = SizeInMegabytes(found.sSize);
        record.m_szFileExecute = found.sFileExecute;
        record.m_szFileParameter = found.sFileParameter;
        record.m_szSha256 = found.sSha256;
        LogTagged("CollectMBInfomation::Item_Num", std::to_string(n));
        LogTagged("CollectMBInfomation::m_sTitle", record.m_szTitle);
        LogTagged("CollectMBInfomation::m_sURL", record.m_szURL);
    }
    LogLine("CollectMBInfomation::item.m_szTitle=" + found.sTitle + ", szINITitle=" + title +
            ", strDriverID=" + driverId);
    return record;
}

} // namespace

// Reads Setup.ini from the program folder, not the path behind ConfigReader. Returns -1 when the
// reader or the engine is unavailable, otherwise the engine's answer for the raw board model; the
// lines vector is a scratch output that is discarded.
int32_t TKorNetCore::FindItemByTitle(const std::string& title) {
    std::shared_ptr<TmiFile> config = GetConfigReader(GetProgramFolder() + "\\Setup.ini");
    TSCDEnumEngine* engine = GetEnumEngine();
    if (!config || !engine) return -1;
    std::vector<std::string> lines;
    return engine->FindItemByTitle(config.get(), title, BoardModelName(ModelNameForm::Raw), &lines);
}

void TKorNetCore::CollectMBInfomation() {
    std::shared_ptr<TmiFile> config = ConfigReader();
    TSCDEnumEngine* engine = GetEnumEngine();
    if (!config || !engine) {
        LogLine("CollectMBInfomation: no configuration");
        return;
    }
    std::string model = BoardModelName(ModelNameForm::Raw);
    std::string catalogue = LiveUpdXmlPath();
    // When no catalogue path is known, it is fetched for the model and stored under m_dataLock so
    // later calls reuse it; an empty result is stored as empty, so the next call fetches again.
    if (catalogue.empty()) {
        catalogue = GetLiveUpdXMLFromInternet(model);
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_LiveUpdXmlPath = catalogue;
    }
    bool exists = !catalogue.empty() && Files().FileExists(catalogue);
    LogTagged(catalogue, exists ? "Exist" : "Not Exist");
    TKorLiveUpdXml* live = nullptr;
    if (exists) {
        // A catalogue that fails to load leaves live null, so ServerRecord then fills only the
        // INI-side fields.
        live = &GetLiveUpdXml(catalogue, CurrentOsFacts(), Shell().UserDefaultLanguageId());
        if (!live->IsLoaded()) live = nullptr;
    }
    TTabsItems tabs;
    TSetupTabs headers;
    engine->EnumerateItems(config.get(), model, tabs, headers);
    // The default of 2 makes a missing key count as off; only 1 turns the server lookup on.
    bool supportLive = config->ReadInteger("KORInfo", "SupportLive", 2) == 1;
    TTabsItemsData tables;
    for (const std::vector<int>& tab : tabs) {
        TTabItemsData table;
        for (int n : tab) {
            LogTagged("CollectMBInfomation", std::to_string(n));
            if (supportLive) {
                table.push_back(ServerRecord(*engine, *config, live, n));
                continue;
            }
            _SetupItem record;
            record.m_nItem = n;
            record.m_szTitle = config->ReadString("Item_" + std::to_string(n), "Title", "");
            record.m_szInstalledVersion = engine->DetectInstalledVersion(n, *config);
            table.push_back(std::move(record));
        }
        tables.push_back(std::move(table));
    }
    {
        // The three tables are replaced together under one lock, so a reader never sees the tabs
        // of one pass with the data of another.
        std::lock_guard<std::mutex> lock(m_dataLock);
        m_TabsItems = std::move(tabs);
        m_SetupTabs = std::move(headers);
        m_TabsItemsData = std::move(tables);
    }
    // Pairs with the GetLiveUpdXml call above, which ran whenever the file existed, loaded or not.
    if (exists) FreeLiveUpdXml();
}

} // namespace kor
