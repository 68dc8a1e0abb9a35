#pragma once
// The support-model catalogue: where on the configuration server each board's files lie.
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
// current folder without one); later calls return it whatever path they pass.
TKorNetBrowserXML& GetBrowserXML(const std::string& path = "");
void FreeBrowserXML();

} // namespace kor
