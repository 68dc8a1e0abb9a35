/*
 * Looks up board entries in the support-model XML and keeps one shared catalogue for the process.
 * GetBrowserXML loads it under g_browserLock on first use and registers a release with
 * ProcessObjects.
 */
#include "Network/Kornetbrowserxml.h"

#include <mutex>

#include "Module/Utility/ProcessObjects.h"
#include "Module/XML/XmlDocument.h"

namespace kor {
namespace {
std::mutex g_browserLock;
std::shared_ptr<const TKorNetBrowserXML> g_browser; // the process's reference
} // namespace

std::string TKorNetBrowserXML::GetModelEntry(const std::string& model, const std::string& kind) const {
    if (!IsLoaded()) return "";
    for (pugi::xml_node item = FirstXPathNode(*m_Doc, "/Root/SupportModel/Item"); item;
         item = item.next_sibling()) {
        // If a matching entry has empty text, the search moves on to later Items with the same
        // model.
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

std::shared_ptr<const TKorNetBrowserXML> GetBrowserXML(const std::string& path) {
    std::lock_guard<std::mutex> lock(g_browserLock);
    if (!g_browser) {
        auto browser = std::make_shared<TKorNetBrowserXML>();
        browser->Load(path.empty() ? "KorBrowser.xml" : path);
        g_browser = std::move(browser);
        ProcessObjects().Created(kObjBrowserXML, {}, [] {
            // Declared before the lock, so the catalogue is destroyed after the lock is released.
            std::shared_ptr<const TKorNetBrowserXML> old;
            std::lock_guard<std::mutex> inner(g_browserLock);
            old.swap(g_browser);
        });
    }
    return g_browser;
}

void FreeBrowserXML() {
    ProcessObjects().Release(kObjBrowserXML);
}

} // namespace kor
