#include "Network/Kornetbrowserxml.h"

#include <mutex>

#include "Module/Utility/ProcessObjects.h"
#include "Module/XML/XmlDocument.h"

namespace kor {
namespace {
TProcessObject<TKorNetBrowserXML> g_browser(kObjBrowserXML);
} // namespace

std::string TKorNetBrowserXML::GetModelEntry(const std::string& model, const std::string& kind) const {
    if (!IsLoaded()) return "";
    for (pugi::xml_node item = FirstXPathNode(*m_Doc, "/Root/SupportModel/Item"); item;
         item = item.next_sibling()) {
        if (item.type() != pugi::node_element || model != item.attribute("Model").value()) continue;
        for (pugi::xml_node entry = item.first_child(); entry; entry = entry.next_sibling()) {
            if (entry.type() == pugi::node_element && kind == entry.attribute("Name").value()) {
                std::string text = entry.text().get();
                if (!text.empty()) return text;
                break;
            }
        }
    }
    return "";
}

TKorNetBrowserXML& GetBrowserXML(const std::string& path) {
    return *g_browser.GetOrCreate({}, [&] {
        auto browser = std::make_unique<TKorNetBrowserXML>();
        browser->Load(path.empty() ? "KorBrowser.xml" : path);
        return browser;
    });
}

void FreeBrowserXML() {
    g_browser.Release();
}

} // namespace kor
