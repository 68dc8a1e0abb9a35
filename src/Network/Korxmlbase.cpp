#include "Network/Korxmlbase.h"

#include "Module/XML/XmlDocument.h"

namespace kor {

// Reuses one document, and sets the root only when parsing succeeds, so IsLoaded fails for
// unreadable files.
bool TKorXmlBase::Load(const std::string& path) {
    m_FileName = path;
    if (!m_Doc) m_Doc = std::make_unique<pugi::xml_document>();
    m_bLoaded = LoadXmlFile(*m_Doc, path);
    m_Root = m_bLoaded ? m_Doc->document_element() : pugi::xml_node();
    return IsLoaded();
}

} // namespace kor
