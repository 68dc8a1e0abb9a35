/*
 * Reads the live-update catalogue into driver, utility and manual lists for one OS name and one
 * user language, and holds a single copy for the process in g_liveUpd. GetLiveUpdXml builds and
 * loads that copy through GetOrCreate, and FreeLiveUpdXml releases it. LiveUpdOsName turns the
 * machine facts into the name that a File element's OS attribute must equal exactly. LoadCatalogue
 * clears the old lists, loads the document, reads the download base, then fills the lists. Title
 * lookups ignore case and return an empty TSrvItem when nothing matches.
 */
#include "Network/Korliveupdatexml.h"

#include <cstdlib>
#include <mutex>

#include "Module/Utility/ProcessObjects.h"
#include "Module/Utility/Text.h"
#include "Module/XML/XmlDocument.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

TProcessObject<TKorLiveUpdXml> g_liveUpd(kObjLiveUpdXml);

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// Reads leading decimal digits only; empty or non-numeric text gives 0.
int32_t DecimalValue(const char* text) {
    return static_cast<int32_t>(std::strtol(text, nullptr, 10));
}

} // namespace

// Builds the name from substring tests. For example, "WNT_6.1A" on a 64-bit machine whose name
// lacks "Server" gives "Windows 7 64bit". Unknown facts give "".
std::string LiveUpdOsName(const LiveUpdOsFacts& os) {
    const std::string& v = os.versionString;
    bool server = Contains(os.osName, "Server");
    std::string name;
    if (Contains(v, "10.0") && !server)
        name = "Windows 10";
    else if (Contains(v, "6.3") && !server)
        name = "Windows 8.1";
    else if (Contains(v, "6.2") && !server)
        name = "Windows 8";
    else if (Contains(v, "6.1") && !server)
        name = "Windows 7";
    else if (Contains(v, "6.0") && !server)
        name = "Windows Vista";
    else if (os.osKind == 1)
        return "Windows XP";
    else if (os.osKind == 3)
        return "Windows XP 64bit";
    else if (Contains(v, "6.3") && server)
        name = "Windows 2012 R2";
    else if (Contains(v, "6.2") && server)
        name = "Windows 2012";
    else if (Contains(v, "6.1") && server)
        name = "Windows 2008 R2";
    else if (Contains(v, "6.0") && server)
        name = "Windows 2008";
    else
        return "";
    return os.is64Bit ? name + " 64bit" : name;
}

// Maps a Windows language id to the catalogue's Language value. For example, 2052 gives
// "S.Chinese", and any id not in the table gives "Multi-Language".
std::string LanguageName(uint32_t id) {
    struct Row {
        const char* name;
        std::initializer_list<uint32_t> ids;
    };
    static const Row kRows[] = {
        {"T.Chinese", {1028, 3076, 4100, 5124}},
        {"German", {1031, 2055, 3079, 4103, 5127}},
        {"English",
         {1033, 2057, 3081, 4105, 5129, 6153, 7177, 8201, 9225, 10249, 11273, 12297, 13321, 16393, 17417,
          18441}},
        {"French", {1036, 2060, 3084, 4108, 5132, 6156}},
        {"Italian", {1040, 2064}},
        {"Japanese", {1041}},
        {"Korean", {1042}},
        {"S.Chinese", {2052}},
        {"Spanish",
         {2058, 3082, 4106, 5130, 6154, 7178, 8202, 9226, 10250, 11274, 12298, 13322, 14346, 15370, 16394,
          17418, 18442, 19466, 20490}},
    };
    for (const Row& row : kRows)
        for (uint32_t candidate : row.ids)
            if (candidate == id) return row.name;
    return "Multi-Language";
}

bool TKorLiveUpdXml::LoadCatalogue(const std::string& path, const std::string& osName, uint32_t languageId) {
    m_Drivers.clear();
    m_Utilities.clear();
    m_Manuals.clear();
    m_DownloadBase.clear();
    m_LanguageId = languageId;
    // The lists are cleared first, so a failed load leaves them empty.
    if (!Load(path)) return false;

    // The URL attribute names a child of Download, and that child's text is the base.
    pugi::xml_node download = m_Root.child("Download");
    std::string child = download.attribute("URL").value();
    if (!child.empty()) m_DownloadBase = download.child(child.c_str()).text().get();
    // Runs only when the machine has an HTTP layer, so later requests to the base are not served
    // from its cache.
    if (!m_DownloadBase.empty() && CurrentMachine().http)
        CurrentMachine().Http().DeleteCacheEntry(m_DownloadBase);

    LoadItems("/LiveUpdate/Drivers", osName, m_Drivers);
    LoadItems("/LiveUpdate/Utility", osName, m_Utilities);
    std::string language = LanguageName(languageId);
    pugi::xml_node manuals = FirstXPathNode(*m_Doc, "/LiveUpdate/Manual");
    for (pugi::xml_node manual : manuals.children("Manual")) {
        std::string lang = manual.attribute("Language").value();
        // Keeps manuals in the user's language, English or Multi-Language. sVersion records which
        // one, and FindManual relies on it.
        if (lang != language && lang != "English" && lang != "Multi-Language") continue;
        TSrvItem item;
        item.sTitle = manual.attribute("Title").value();
        item.sVersion = lang;
        item.sURL = manual.text().get();
        m_Manuals.push_back(item);
    }
    return true;
}

void TKorLiveUpdXml::LoadItems(const char* expression, const std::string& osName,
                               std::vector<TSrvItem>& out) {
    pugi::xml_node list = FirstXPathNode(*m_Doc, expression);
    // Child elements may come in any order. A missing OS attribute reads as "", so an empty osName
    // matches File elements that have none. If several File children match, the last one wins.
    for (pugi::xml_node element : list.children()) {
        if (element.type() != pugi::node_element) continue;
        TSrvItem item;
        bool matching = false;
        for (pugi::xml_node child : element.children()) {
            std::string tag = child.name();
            if (tag == "Description") {
                item.sDescription = child.text().get();
            } else if (tag == "File" && osName == child.attribute("OS").value()) {
                item.sTitle = element.attribute("Title").value();
                item.sDate = element.attribute("Date").value();
                item.sDriverId = element.attribute("DriverId").value();
                item.sVersion = child.attribute("Version").value();
                // Falls back to the element's own Version when the File has none.
                if (item.sVersion.empty()) item.sVersion = element.attribute("Version").value();
                item.sSize = child.attribute("Size").value();
                item.sURL = child.text().get();
                item.sSha256 = child.attribute("SHA256").value();
                matching = true;
            } else if (tag == "CriticalUpdate") {
                item.nCriticalUpdate = DecimalValue(child.text().get());
            } else if (tag == "FileExecute") {
                item.sFileExecute = child.text().get();
            } else if (tag == "FileParameter") {
                item.sFileParameter = child.text().get();
            }
        }
        if (matching) out.push_back(item);
    }
}

// The first item whose title matches ignoring case, or an empty item.
TSrvItem TKorLiveUpdXml::FindIn(const std::vector<TSrvItem>& list, const std::string& title) {
    std::string wanted = UpperCase(title);
    for (const TSrvItem& item : list)
        if (UpperCase(item.sTitle) == wanted) return item;
    return {};
}

TSrvItem TKorLiveUpdXml::FindManual(const std::string& title) const {
    std::string wanted = UpperCase(title);
    std::string language = UpperCase(LanguageName(m_LanguageId));
    const TSrvItem* first = nullptr;
    for (const TSrvItem& item : m_Manuals) {
        if (UpperCase(item.sTitle) != wanted) continue;
        // Prefers the user's language. Otherwise it returns the first matching title in catalogue
        // order, for example an English manual when no German one is listed.
        if (UpperCase(item.sVersion) == language) return item;
        if (!first) first = &item;
    }
    return first ? *first : TSrvItem{};
}

TKorLiveUpdXml& GetLiveUpdXml(const std::string& path, const LiveUpdOsFacts& os, uint32_t languageId) {
    return *g_liveUpd.GetOrCreate({}, [&] {
        auto catalogue = std::make_unique<TKorLiveUpdXml>();
        catalogue->LoadCatalogue(path.empty() ? ".\\korvelliveupdate.xml" : path, LiveUpdOsName(os),
                                 languageId);
        return catalogue;
    });
}

void FreeLiveUpdXml() {
    g_liveUpd.Release();
}

} // namespace kor
