// The INI parser and every value reader on arbitrary bytes. Saving and re-parsing the memory copy
// must give the same sections and lines.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "Config/IniFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    auto ini = kor::TmiFile::FromText(bytes);
    auto again = kor::TmiFile::FromText(ini->GetText());
    const auto sections = ini->ReadSections();
    if (sections != again->ReadSections()) std::abort();
    for (const auto& section : sections) {
        if (ini->ReadSectionValues(section) != again->ReadSectionValues(section)) std::abort();
        for (const auto& key : ini->ReadSection(section)) {
            if (!ini->ValueExists(section, key)) std::abort();
            (void)ini->ReadInteger(section, key, 0);
            (void)ini->ReadBool(section, key, true);
            (void)ini->ReadIntTriple(section, key, "1,2,3");
            (void)ini->ReadColor(section, key, "");
            (void)ini->ReadPoint(section, key, {1, 2});
            (void)ini->ReadFontStyle(section, key, "");
            (void)ini->ReadInt64(section, key, -1);
        }
    }
    // Writes over whatever was parsed.
    if (!sections.empty()) {
        ini->WriteString(sections.back(), "k", bytes.substr(0, 64));
        ini->DeleteKey(sections.front(), "k");
        ini->EraseSection(sections.front());
    }
    return 0;
}
