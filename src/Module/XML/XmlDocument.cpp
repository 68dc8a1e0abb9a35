/*
 * Reads XML files through the machine's file layer and runs XPath lookups on them. A parse failure
 * is logged in red with the path, and any exception from an XPath expression becomes an empty
 * node.
 */
#include "Module/XML/XmlDocument.h"

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"

namespace kor {

bool LoadXmlFile(pugi::xml_document& doc, const std::string& path) {
    std::string text;
    if (!Files().ReadFile(path, text)) return false;
    pugi::xml_parse_result result = doc.load_buffer(text.data(), text.size());
    if (!result) LogTagged("XML error " + std::string(result.description()), path, kColourRed);
    return static_cast<bool>(result);
}

pugi::xml_node FirstXPathNode(const pugi::xml_node& from, const char* expression) {
    try {
        return from.select_node(expression).node();
    } catch (...) {
        return {};
    }
}

} // namespace kor
