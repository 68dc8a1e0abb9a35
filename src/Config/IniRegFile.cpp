// TrFile: a registry key read and written like an INI file.
#include <cstring>

#include "Config/IniFile.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Text of a string or number value; false for other types.
bool ValueText(const RegValue& v, std::string& out) {
    // A string value's bytes are copied as they are. A DWORD or QWORD has its first 4 or 8 bytes
    // copied in host byte order and printed as a signed number, so a DWORD 0xFFFFFFFF reads as
    // "-1".
    switch (v.type) {
    case kRegSz:
    case kRegExpandSz: {
        out.assign(v.data.begin(), v.data.end());
        // Only the text before the first NUL is kept, so an embedded NUL also ends the text.
        size_t nul = out.find('\0'); // a stored terminator is not part of the text
        if (nul != std::string::npos) out.resize(nul);
        return true;
    }
    case kRegDword:
        // Data too short for its type counts as unreadable, and callers then fall back to their
        // default.
        if (v.data.size() < 4) return false;
        {
            uint32_t d;
            std::memcpy(&d, v.data.data(), 4);
            out = std::to_string(static_cast<int32_t>(d));
        }
        return true;
    case kRegQword:
        if (v.data.size() < 8) return false;
        {
            uint64_t q;
            std::memcpy(&q, v.data.data(), 8);
            out = std::to_string(static_cast<int64_t>(q));
        }
        return true;
    default:
        return false;
    }
}

} // namespace

// The key path doubles as the FileName of the base class.
TrFile::TrFile(Hive hive, const std::string& key, RegView view)
    : TCustomIniFile(key), m_hive(hive), m_key(key), m_view(view) {}

// An empty section names the key itself. Otherwise the section is a sub-key path, so m_key
// "Software\A" with section "B" gives "Software\A\B".
std::string TrFile::SubKey(std::string_view section) const {
    if (section.empty()) return m_key;
    if (m_key.empty()) return std::string(section);
    return m_key + "\\" + std::string(section);
}

std::string TrFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
    RegValue v;
    std::string text;
    // The default comes back both for a missing value and for a value ValueText cannot show as
    // text, such as a binary one.
    if (Registry().ReadValue(m_hive, SubKey(section), std::string(key), m_view, v) && ValueText(v, text))
        return text;
    return std::string(def);
}

bool TrFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    return RegWriteString(Registry(), m_hive, SubKey(section), std::string(key), std::string(value), m_view);
}

// A DWORD is taken directly and a string type by the integer rule. A QWORD or any other type gives
// def, even though ReadString would show a QWORD as decimal text.
int32_t TrFile::ReadInteger(std::string_view section, std::string_view key, int32_t def) {
    RegValue v;
    if (!Registry().ReadValue(m_hive, SubKey(section), std::string(key), m_view, v)) return def;
    if (v.type == kRegDword && v.data.size() >= 4) {
        uint32_t d;
        std::memcpy(&d, v.data.data(), 4);
        return static_cast<int32_t>(d);
    }
    std::string text;
    int32_t n;
    // "$1F" and "0x1F" both give 31 here.
    if ((v.type == kRegSz || v.type == kRegExpandSz) && ValueText(v, text) && ParseIniInteger(text, n))
        return n;
    return def;
}

// Negative numbers are stored as their 32-bit pattern: -1 becomes 0xFFFFFFFF, which ReadInteger
// turns back into -1.
bool TrFile::WriteInteger(std::string_view section, std::string_view key, int32_t value) {
    return RegWriteDword(Registry(), m_hive, SubKey(section), std::string(key), static_cast<uint32_t>(value),
                         m_view);
}

// The sub-keys of m_key are listed directly. The empty section, the key itself, is therefore not
// among them.
std::vector<std::string> TrFile::ReadSections() {
    return Registry().SubKeys(m_hive, m_key, m_view);
}

std::vector<std::string> TrFile::ReadSection(std::string_view section) {
    return Registry().ValueNames(m_hive, SubKey(section), m_view);
}

// Each name costs a separate registry read. A value ValueText cannot show appears as "name=".
std::vector<std::string> TrFile::ReadSectionValues(std::string_view section) {
    std::vector<std::string> out;
    for (const std::string& name : ReadSection(section))
        out.push_back(name + "=" + ReadString(section, name, ""));
    return out;
}

bool TrFile::ValueExists(std::string_view section, std::string_view key) {
    RegValue v;
    return Registry().ReadValue(m_hive, SubKey(section), std::string(key), m_view, v);
}

bool TrFile::SectionExists(std::string_view section) {
    return Registry().KeyExists(m_hive, SubKey(section), m_view);
}

bool TrFile::DeleteKey(std::string_view section, std::string_view key) {
    return Registry().DeleteValue(m_hive, SubKey(section), std::string(key), m_view);
}

bool TrFile::EraseSection(std::string_view section) {
    // The empty section is the key itself; erasing it would take every section along.
    if (section.empty()) return false;
    // The sub-key goes together with everything below it.
    return Registry().DeleteKeyTree(m_hive, SubKey(section), m_view);
}

// Only the root key m_key is flushed, whatever sections were written.
bool TrFile::UpdateFile() {
    return Registry().Flush(m_hive, m_key, m_view);
}

int64_t TrFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) {
    int64_t v;
    // Going through ReadString lets DWORD and QWORD values parse as well as strings. An absent
    // value reads as "", which fails to parse and so gives def.
    return ParseDecimal64(ReadString(section, key, ""), v) ? v : def;
}

} // namespace kor
