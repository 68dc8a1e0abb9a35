#pragma once
// Base of the server catalogues: one parsed XML document and where it came from.
#include <pugixml.hpp>

#include <memory>
#include <string>

namespace kor {

class TKorXmlBase {
public:
    TKorXmlBase() = default;
    virtual ~TKorXmlBase() = default;
    TKorXmlBase(const TKorXmlBase&) = delete;
    TKorXmlBase& operator=(const TKorXmlBase&) = delete;

    bool Load(const std::string& path);
    bool IsLoaded() const { return m_bLoaded && m_Root; }

protected:
    std::unique_ptr<pugi::xml_document> m_Doc;
    pugi::xml_node m_Root;
    bool m_bLoaded = false;
    std::string m_FileName;
};

} // namespace kor
