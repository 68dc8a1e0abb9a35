#pragma once
// The support-model catalogue: where on the configuration server each board's files lie.
#include <memory>
#include <string>

#include "Network/Korxmlbase.h"

namespace kor {

class TKorNetBrowserXML : public TKorXmlBase {
public:
    // Text of the first non-empty entry of that kind for the model; models and kinds compare
    // exactly.
    std::string GetModelEntry(const std::string& model, const std::string& kind) const;
    std::string GetConfigEntry(const std::string& model) const { return GetModelEntry(model, "Config"); }
};

// The one catalogue of the process, read from the path on first use ("KorBrowser.xml" in the
// current folder without one); later calls return it whatever path they pass. Every caller holds
// its own reference: FreeBrowserXML drops the process's, and a reader on another thread keeps the
// catalogue it was given until it lets go of it.
std::shared_ptr<const TKorNetBrowserXML> GetBrowserXML(const std::string& path = "");
void FreeBrowserXML();

} // namespace kor
