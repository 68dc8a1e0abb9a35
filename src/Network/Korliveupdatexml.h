#pragma once
// The live-update catalogue: drivers, utilities and manuals the server offers for one board.
#include <cstdint>
#include <string>
#include <vector>

#include "Network/Korxmlbase.h"

namespace kor {

struct TSrvItem {
    int32_t nCriticalUpdate = 0;
    std::string sTitle;
    std::string sDriverId;
    std::string sVersion;
    std::string sDescription;
    std::string sURL;
    std::string sSize;
    std::string sDate;
    std::string sFileExecute;
    std::string sFileParameter;
    std::string sSha256; // SHA256 attribute of the matching File, hex; empty when absent
};

// The running Windows as the catalogue's File elements name it.
struct LiveUpdOsFacts {
    std::string versionString; // e.g. "WNT_6.1A"
    std::string osName;        // display name
    int osKind = 0;
    bool is64Bit = false;
};
std::string LiveUpdOsName(const LiveUpdOsFacts& os);
std::string LanguageName(uint32_t languageId);

class TKorLiveUpdXml : public TKorXmlBase {
public:
    // Loads the file and fills the lists for that OS name and user language.
    bool LoadCatalogue(const std::string& path, const std::string& osName, uint32_t languageId);

    TSrvItem FindDriver(const std::string& title) const { return FindIn(m_Drivers, title); }
    TSrvItem FindUtility(const std::string& title) const { return FindIn(m_Utilities, title); }
    TSrvItem FindManual(const std::string& title) const;
    const std::string& DownloadBase() const { return m_DownloadBase; }

    std::vector<TSrvItem> m_Drivers;
    std::vector<TSrvItem> m_Utilities;
    std::vector<TSrvItem> m_Manuals;

private:
    static TSrvItem FindIn(const std::vector<TSrvItem>& list, const std::string& title);
    void LoadItems(const char* expression, const std::string& osName, std::vector<TSrvItem>& out);
    std::string m_DownloadBase;
    uint32_t m_LanguageId = 0;
};

// The one live-update catalogue of the process, loaded on first use (".\korvelliveupdate.xml"
// without a path).
TKorLiveUpdXml& GetLiveUpdXml(const std::string& path, const LiveUpdOsFacts& os, uint32_t languageId);
void FreeLiveUpdXml();

} // namespace kor
