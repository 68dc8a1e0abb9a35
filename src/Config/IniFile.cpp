// TmiFile: the in-memory INI file behind Setup.ini.
#include "Config/IniFile.h"

#include <algorithm>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Config/IniText.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Large enough for any real configuration, small enough that a runaway file cannot exhaust memory.
constexpr uint64_t kMaxIniBytes = 256ull * 1024 * 1024;

bool ReadIniBytes(const std::string& path, std::string& bytes) {
    IFileSystem& fs = Files();
    if (fs.ReadFile(path, bytes, kMaxIniBytes)) return true;
    bytes.clear();
    if (fs.FolderExists(path))
        LogTagged("INI file is a folder", path, kColourRed);
    else if (!fs.FileExists(path))
        LogTagged("INI file not found", path, kColourRed);
    else
        LogTagged("INI file cannot be read", path, kColourRed);
    return false;
}

} // namespace

// FNV-1a over the name with ASCII letters folded. The byte after a 0xC3 lead (where upper-casing
// folds Latin-1 letters) is left out, so names equal under UpperCase hash alike.
size_t TmiFile::NameHash::operator()(std::string_view name) const {
    uint64_t h = 1469598103934665603ull;
    const size_t n = name.size();
    for (size_t i = 0; i < n; ++i) {
        auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'a' && c <= 'z') c = static_cast<unsigned char>(c - 32);
        h = (h ^ c) * 1099511628211ull;
        if (c == 0xC3) ++i;
    }
    return static_cast<size_t>(h);
}

bool TmiFile::NameEq::operator()(std::string_view a, std::string_view b) const {
    return EqualsNoCase(a, b);
}

namespace {

uint64_t KeyHash(std::string_view section, std::string_view key) {
    uint64_t h = TmiFile::NameHash()(section);
    h ^= TmiFile::NameHash()(key) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

TmiFile::Line* TmiFile::FindLineLocked(std::string_view section, std::string_view key) {
    if (m_keySlots.empty()) return nullptr;
    const uint64_t h = KeyHash(section, key);
    const size_t mask = m_keySlots.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
        const KeySlot& slot = m_keySlots[i];
        if (!slot.section) return nullptr;
        if (slot.hash != h) continue;
        Line& line = slot.section->lines[slot.line];
        if (EqualsNoCase(line.key, key) && EqualsNoCase(slot.section->name, section)) return &line;
    }
}

void TmiFile::IndexLineLocked(Section* section, uint32_t line) {
    const Line& entry = section->lines[line];
    if (FindLineLocked(section->name, entry.key)) return;
    if ((m_keyCount + 1) * 2 > m_keySlots.size()) {
        std::vector<KeySlot> old(std::max<size_t>(64, m_keySlots.size() * 2));
        old.swap(m_keySlots);
        const size_t mask = m_keySlots.size() - 1;
        for (const KeySlot& slot : old) {
            if (!slot.section) continue;
            size_t i = slot.hash & mask;
            while (m_keySlots[i].section)
                i = (i + 1) & mask;
            m_keySlots[i] = slot;
        }
    }
    const uint64_t h = KeyHash(section->name, entry.key);
    const size_t mask = m_keySlots.size() - 1;
    size_t i = h & mask;
    while (m_keySlots[i].section)
        i = (i + 1) & mask;
    m_keySlots[i] = KeySlot{h, section, line};
    ++m_keyCount;
}

// After a deletion: sections and keys found first are found again from scratch.
void TmiFile::ReindexLocked() {
    m_sectionIndex.clear();
    m_keySlots.clear();
    m_keyCount = 0;
    for (size_t i = 0; i < m_sections.size(); ++i) {
        Section* s = m_sections[i].get();
        if (!m_sectionIndex.emplace(s->name, i).second) continue; // shadowed by an earlier one
        for (size_t k = 0; k < s->lines.size(); ++k)
            if (s->lines[k].hasEquals) IndexLineLocked(s, static_cast<uint32_t>(k));
    }
}

TmiFile::TmiFile() : TCustomIniFile({}) {}

TmiFile::TmiFile(const std::string& path) : TCustomIniFile(path) {
    std::string bytes;
    ReadIniBytes(path, bytes);
    ParseLocked(bytes);
}

TmiFile::~TmiFile() = default;

std::unique_ptr<TmiFile> TmiFile::FromText(std::string_view bytes, std::string fileName) {
    auto ini = std::make_unique<TmiFile>();
    ini->SetFileName(std::move(fileName));
    ini->LoadFromText(bytes);
    return ini;
}

void TmiFile::LoadFromText(std::string_view bytes) {
    std::unique_lock lock(m_lock);
    ParseLocked(bytes);
}

void TmiFile::ParseLocked(std::string_view bytes) {
    m_sections.clear();
    m_sectionIndex.clear();
    // Valid UTF-8 without a mark is parsed in place; everything else is converted first.
    std::string converted;
    std::string_view text = bytes;
    const bool hasMark =
        StartsWith(bytes, "\xEF\xBB\xBF") || StartsWith(bytes, "\xFF\xFE") || StartsWith(bytes, "\xFE\xFF");
    if (hasMark || !ini::IsValidUtf8(bytes)) {
        converted = DecodeIniBytes(bytes);
        text = converted;
    }
    m_keySlots.clear();
    m_keyCount = 0;
    Section* current = nullptr;
    bool findable = false; // a repeated section name is never found
    ini::ForEachLine(text, [&](std::string_view raw) {
        std::string_view line = ini::TrimView(raw);
        if (line.empty() || line.front() == ';') return;
        std::string_view name;
        if (ini::IsSectionHeader(line, name)) {
            m_sections.push_back(std::make_unique<Section>());
            current = m_sections.back().get();
            current->name.assign(name);
            findable = m_sectionIndex.emplace(current->name, m_sections.size() - 1).second;
            return;
        }
        if (!current) return;
        Line& entry = current->lines.emplace_back();
        size_t eq = line.find('=');
        if (eq == std::string_view::npos) {
            entry.key.assign(line);
            return;
        }
        entry.key.assign(ini::TrimView(line.substr(0, eq)));
        entry.value.assign(ini::TrimView(line.substr(eq + 1)));
        entry.hasEquals = true;
        if (findable) IndexLineLocked(current, static_cast<uint32_t>(current->lines.size() - 1));
    });
}

TmiFile::Section* TmiFile::FindLocked(std::string_view section) {
    auto it = m_sectionIndex.find(section);
    return it == m_sectionIndex.end() ? nullptr : m_sections[it->second].get();
}

std::string TmiFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
    std::shared_lock lock(m_lock);
    const Line* line = FindLineLocked(section, key);
    return line ? line->value : std::string(def);
}

bool TmiFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    std::unique_lock lock(m_lock);
    Section* s = FindLocked(section);
    if (!s) {
        m_sections.push_back(std::make_unique<Section>());
        s = m_sections.back().get();
        s->name.assign(section);
        m_sectionIndex.emplace(s->name, m_sections.size() - 1);
    }
    if (Line* line = FindLineLocked(s->name, key)) {
        line->value.assign(value);
        return true;
    }
    s->lines.push_back(Line{std::string(key), std::string(value), true});
    IndexLineLocked(s, static_cast<uint32_t>(s->lines.size() - 1));
    return true;
}

std::vector<std::string> TmiFile::ReadSections() {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    out.reserve(m_sections.size());
    for (const auto& s : m_sections)
        out.push_back(s->name);
    return out;
}

std::vector<std::string> TmiFile::ReadSection(std::string_view section) {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    if (Section* s = FindLocked(section))
        for (const Line& l : s->lines)
            if (l.hasEquals) out.push_back(l.key);
    return out;
}

std::vector<std::string> TmiFile::ReadSectionValues(std::string_view section) {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    if (Section* s = FindLocked(section))
        for (const Line& l : s->lines)
            out.push_back(l.hasEquals ? l.key + "=" + l.value : l.key);
    return out;
}

bool TmiFile::ValueExists(std::string_view section, std::string_view key) {
    std::shared_lock lock(m_lock);
    return FindLineLocked(section, key) != nullptr;
}

bool TmiFile::SectionExists(std::string_view section) {
    std::shared_lock lock(m_lock);
    return FindLocked(section) != nullptr;
}

bool TmiFile::DeleteKey(std::string_view section, std::string_view key) {
    std::unique_lock lock(m_lock);
    Section* s = FindLocked(section);
    Line* line = s ? FindLineLocked(section, key) : nullptr;
    if (!line) return false;
    s->lines.erase(s->lines.begin() + (line - s->lines.data()));
    // A later duplicate of the key becomes visible, as on a fresh parse.
    ReindexLocked();
    return true;
}

bool TmiFile::EraseSection(std::string_view section) {
    std::unique_lock lock(m_lock);
    auto it = m_sectionIndex.find(section);
    if (it == m_sectionIndex.end()) return false;
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(it->second));
    ReindexLocked();
    return true;
}

std::string TmiFile::GetText() {
    std::shared_lock lock(m_lock);
    std::string out;
    for (const auto& s : m_sections) {
        out += "[" + s->name + "]\r\n";
        for (const Line& l : s->lines) {
            out += l.key;
            if (l.hasEquals) out += "=" + l.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

bool TmiFile::UpdateFile() {
    if (FileName().empty()) return false;
    std::string text = GetText();
    // Without a mark, plain ASCII reads the same in any code page; anything else says UTF-8.
    bool ascii = true;
    for (char c : text)
        if (static_cast<unsigned char>(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (!ascii) text.insert(0, "\xEF\xBB\xBF");
    if (Files().WriteFile(FileName(), text)) return true;
    LogTagged("INI file cannot be written", FileName(), kColourRed);
    return false;
}

IntTriple TmiFile::ReadIntTriple(std::string_view section, std::string_view key, std::string_view defText) {
    const std::string text = ReadString(section, key, defText);
    auto number = [](std::string_view part) {
        int32_t v = 0;
        return ParseDecimal32(ini::TrimView(part), v) ? v : 0;
    };
    // Text before the next comma (empty without one), and the trimmed rest after it (all without one).
    auto take = [&](std::string_view& rest) {
        size_t comma = rest.find(',');
        int32_t v = number(comma == std::string_view::npos ? std::string_view() : rest.substr(0, comma));
        if (comma != std::string_view::npos) rest = rest.substr(comma + 1);
        rest = ini::TrimView(rest);
        return v;
    };
    std::string_view rest = text;
    IntTriple t;
    t.first = take(rest);
    t.second = take(rest);
    t.third = number(rest);
    return t;
}

ColorRef TmiFile::ReadColor(std::string_view section, std::string_view key, std::string_view defText) {
    IntTriple t = ReadIntTriple(section, key, defText);
    return (static_cast<uint32_t>(t.first) & 0xFF) | (static_cast<uint32_t>(t.second) & 0xFF) << 8 |
           (static_cast<uint32_t>(t.third) & 0xFF) << 16;
}

IniPoint TmiFile::ReadPoint(std::string_view section, std::string_view key, IniPoint def) {
    const std::string text = ReadString(section, key, "");
    if (text.empty()) return def;
    auto number = [](std::string_view part) {
        int32_t v = 0;
        return ParseDecimal32(ini::TrimView(part), v) ? v : 0;
    };
    std::string_view view = text;
    size_t comma = view.find(',');
    if (comma == std::string_view::npos) return IniPoint{0, number(view)};
    return IniPoint{number(view.substr(0, comma)), number(view.substr(comma + 1))};
}

FontStyles TmiFile::ReadFontStyle(std::string_view section, std::string_view key, std::string_view defText) {
    const std::string text = UpperCase(ReadString(section, key, defText));
    FontStyles styles = 0;
    if (text.find("BOLD") != std::string::npos) styles |= kFontBold;
    if (text.find("ITALIC") != std::string::npos) styles |= kFontItalic;
    if (text.find("UNDERLINE") != std::string::npos) styles |= kFontUnderline;
    if (text.find("STRIKEOUT") != std::string::npos) styles |= kFontStrikeOut;
    return styles;
}

int64_t TmiFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) {
    int64_t v;
    return ParseDecimal64(ReadString(section, key, ""), v) ? v : def;
}

} // namespace kor
