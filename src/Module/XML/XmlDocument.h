#pragma once
// Glue between the catalogues and pugixml: documents are read through the machine's file
// system so that simulated drives and Windows paths work the same way.
#include <pugixml.hpp>

#include <string>

namespace kor {

// Parses the file into doc; false when it cannot be read or is not well-formed XML.
bool LoadXmlFile(pugi::xml_document& doc, const std::string& path);

// First node of an XPath expression; an empty node when nothing matches.
pugi::xml_node FirstXPathNode(const pugi::xml_node& from, const char* expression);

} // namespace kor
