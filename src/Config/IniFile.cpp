// TmiFile: the in-memory INI file behind Setup.ini.
#include "Config/IniFile.h"

#include <algorithm>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Config/IniText.h"
#include "Config/SafeWrite.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

// Large enough for any real configuration, small enough that a runaway file cannot exhaust memory.
constexpr uint64_t kMaxIniBytes = 256ull * 1024 * 1024;

// Reads at most kMaxIniBytes into bytes; on failure clears them and logs whether the path is a
// folder, is missing, or could not be read.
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
        // For example "é" (C3 A9) and "É" (C3 89) both hash only the 0xC3, so they land on one
        // hash.
        if (c == 0xC3) ++i;
    }
    return static_cast<size_t>(h);
}

// Must agree with NameHash: any two names equal here must hash alike, or the section index would
// miss them.
bool TmiFile::NameEq::operator()(std::string_view a, std::string_view b) const {
    return EqualsNoCase(a, b);
}

namespace {

// Mixes the key hash into the section hash with shifts, so the same key in two sections lands in
// different slots.
uint64_t KeyHash(std::string_view section, std::string_view key) {
    uint64_t h = TmiFile::NameHash()(section);
    h ^= TmiFile::NameHash()(key) + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2);
    return h;
}

} // namespace

// Linear probing in a power-of-two table; an empty slot ends the search, and the table is kept at
// most half full so one always exists. Only sections that were indexed (the first of each name)
// have slots. The pointer returned points into the section's lines and is invalid once those lines
// are inserted into or erased. Needs m_lock held.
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

// The first line with a section and key wins: a later duplicate is not indexed, so reads return
// the first. Before the count passes half the slots the table doubles (at least 64) and every slot
// is placed again by its stored hash; with 32 keys in 64 slots, the 33rd grows it to 128.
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
    // Slots hold section pointers and line positions, which a deletion shifts, so both indexes are
    // rebuilt in file order under the same first-wins rules as parsing.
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

// An empty file with no name; FromText fills it.
TmiFile::TmiFile() : TCustomIniFile({}) {}

TmiFile::TmiFile(const std::string& path) : TCustomIniFile(path) {
    std::string bytes;
    // A failed read leaves the bytes empty, so the file parses as empty.
    ReadIniBytes(path, bytes);
    ParseLocked(std::move(bytes));
}

TmiFile::~TmiFile() = default;

std::unique_ptr<TmiFile> TmiFile::FromText(std::string_view bytes, std::string fileName) {
    auto ini = std::make_unique<TmiFile>();
    ini->SetFileName(std::move(fileName));
    ini->LoadFromText(bytes);
    return ini;
}

// Replaces all content under the exclusive lock; the bytes are copied because m_raw must own the
// storage the raw lines point into.
void TmiFile::LoadFromText(std::string_view bytes) {
    std::unique_lock lock(m_lock);
    ParseLocked(std::string(bytes));
}

// Keeps the whole file in m_raw, records the byte span of every line, then parses the decoded text
// into sections and lines. Each parsed line is matched with a raw line by its position, so
// SavedBytes can copy untouched lines byte for byte.
void TmiFile::ParseLocked(std::string bytes) {
    m_sections.clear();
    m_sectionIndex.clear();
    m_preamble.clear();
    m_raw = std::move(bytes);
    m_encoding = ini::DetectEncoding(m_raw);
    const std::string_view body = std::string_view(m_raw).substr(ini::MarkOf(m_encoding).size());
    m_rawLines = ini::SplitRawLines(m_encoding, body, m_raw.size() - body.size());
    // Valid UTF-8 is parsed in place; everything else is converted first.
    std::string converted;
    std::string_view text = body;
    // Ascii and Utf8 are already valid UTF-8; a marked file is decoded only when its body is not.
    if (m_encoding != ini::IniEncoding::Ascii && m_encoding != ini::IniEncoding::Utf8 &&
        (m_encoding != ini::IniEncoding::Utf8Bom || !ini::IsValidUtf8(body))) {
        converted = ini::DecodeAs(m_encoding, body);
        text = converted;
    }
    // The first line break in the text sets the line end for new lines; without one it stays CR
    // LF. For example "a\nb\r\n" gives "\n".
    const size_t firstEnd = text.find_first_of("\r\n");
    m_lineEnd = "\r\n";
    if (firstEnd != std::string_view::npos && text.substr(firstEnd, 2) != "\r\n")
        m_lineEnd = text.substr(firstEnd, 1);
    m_keySlots.clear();
    m_keyCount = 0;
    Section* current = nullptr;
    bool findable = false; // a repeated section name is never found
    uint32_t index = 0;
    ini::ForEachLine(text, [&](std::string_view raw) {
        // Parsed lines beyond the raw lines get no raw index.
        const uint32_t at = index < m_rawLines.size() ? index : kNoRaw;
        ++index;
        std::string_view line = ini::TrimView(raw);
        // The blank flag left false by SplitRawLines is filled in here.
        if (at != kNoRaw) m_rawLines[at].blank = line.empty();
        std::string_view name;
        // A line starting with ';' is never a header.
        if (!line.empty() && line.front() != ';' && ini::IsSectionHeader(line, name)) {
            m_sections.push_back(std::make_unique<Section>());
            current = m_sections.back().get();
            current->name.assign(name);
            current->raw = at;
            findable = m_sectionIndex.emplace(current->name, m_sections.size() - 1).second;
            return;
        }
        // Lines above the first header are kept only by raw index, for writing back.
        if (!current) {
            if (at != kNoRaw) m_preamble.push_back(at);
            return;
        }
        Line& entry = current->lines.emplace_back();
        entry.raw = at;
        // Blank and comment lines are kept for saving but hidden from listings; a blank line has
        // an empty key, which EraseSection relies on.
        if (line.empty() || line.front() == ';') {
            entry.key.assign(line);
            entry.hidden = true;
            return;
        }
        size_t eq = line.find('=');
        // A line without '=' keeps its text as key; ReadSectionValues lists it, but it is never
        // indexed or read as a value.
        if (eq == std::string_view::npos) {
            entry.key.assign(line);
            return;
        }
        // Splits at the first '=', so "a = b=c" gives key "a" and value "b=c".
        entry.key.assign(ini::TrimView(line.substr(0, eq)));
        entry.value.assign(ini::TrimView(line.substr(eq + 1)));
        entry.hasEquals = true;
        if (findable) IndexLineLocked(current, static_cast<uint32_t>(current->lines.size() - 1));
    });
    if (index != m_rawLines.size()) {
        // The decoded text does not line up with the bytes: every line is written anew.
        LogTagged("INI file lines do not match its bytes", FileName(), kColourRed);
        // With no raw indexes left, SavedBytes writes every line from its key and value, and lines
        // above the first header are not written.
        m_rawLines.clear();
        m_preamble.clear();
        for (auto& section : m_sections) {
            section->raw = kNoRaw;
            for (Line& l : section->lines)
                l.raw = kNoRaw;
        }
    }
}

// Case-insensitive lookup giving the first section of that name.
TmiFile::Section* TmiFile::FindLocked(std::string_view section) {
    auto it = m_sectionIndex.find(section);
    return it == m_sectionIndex.end() ? nullptr : m_sections[it->second].get();
}

// Only lines with '=' in the first section of a name can be found; anything else gives def.
std::string TmiFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
    std::shared_lock lock(m_lock);
    const Line* line = FindLineLocked(section, key);
    return line ? line->value : std::string(def);
}

// Adds the section at the end when no section has that name. An existing line is marked dirty only
// when its value changes, so an unchanged line keeps its original bytes.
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
        if (line->value != value) {
            line->value.assign(value);
            line->dirty = true;
        }
        return true;
    }
    // After the last line that is not a comment or blank, so that the blank lines and the comments
    // above the next header stay there. Only hidden lines move, and those are in no index.
    size_t at = s->lines.size();
    while (at > 0 && s->lines[at - 1].hidden)
        --at;
    Line added;
    added.key.assign(key);
    added.value.assign(value);
    added.hasEquals = true;
    s->lines.insert(s->lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(added));
    // The new line has no raw index, so SavedBytes writes it from its key and value. For example
    // with [a=1, b=2, blank, ;note], at is 2 and the line goes in before the blank.
    IndexLineLocked(s, static_cast<uint32_t>(at));
    return true;
}

// Lists every section in file order, repeated names included.
std::vector<std::string> TmiFile::ReadSections() {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    out.reserve(m_sections.size());
    for (const auto& s : m_sections)
        out.push_back(s->name);
    return out;
}

// Uses the first section of the name and lists each key with '=', duplicates included.
std::vector<std::string> TmiFile::ReadSection(std::string_view section) {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    if (Section* s = FindLocked(section))
        for (const Line& l : s->lines)
            if (l.hasEquals) out.push_back(l.key);
    return out;
}

// Lists lines that are not blank or comments, as key=value or as the bare text of a line without
// '='.
std::vector<std::string> TmiFile::ReadSectionValues(std::string_view section) {
    std::shared_lock lock(m_lock);
    std::vector<std::string> out;
    if (Section* s = FindLocked(section))
        for (const Line& l : s->lines)
            if (!l.hidden) out.push_back(l.hasEquals ? l.key + "=" + l.value : l.key);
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

// The line found is in the first section of the name, since only that section is indexed, so its
// offset in s->lines is valid.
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

// Removes the first section of the name; after reindexing, a later section with the same name
// becomes the one found.
bool TmiFile::EraseSection(std::string_view section) {
    std::unique_lock lock(m_lock);
    auto it = m_sectionIndex.find(section);
    if (it == m_sectionIndex.end()) return false;
    const size_t at = it->second;
    // Comments at the end of the section usually introduce the next one: they stay, with the
    // previous section (or above the first header). Blank lines before them go.
    std::vector<Line>& lines = m_sections[at]->lines;
    size_t tail = lines.size();
    while (tail > 0 && lines[tail - 1].hidden)
        --tail;
    // For example [a=1, blank, ;note, blank]: the walk back stops at 1, this skips the blank to 2,
    // and ";note" and its blank move.
    while (tail < lines.size() && lines[tail].key.empty())
        ++tail;
    for (size_t k = tail; k < lines.size(); ++k) {
        // Moved lines go after the previous section's lines; in the first section only lines with
        // a raw index can join the preamble.
        if (at > 0)
            m_sections[at - 1]->lines.push_back(std::move(lines[k]));
        else if (lines[k].raw != kNoRaw)
            m_preamble.push_back(lines[k].raw);
    }
    m_sections.erase(m_sections.begin() + static_cast<std::ptrdiff_t>(at));
    ReindexLocked();
    return true;
}

// Normalized text from the parsed data alone: CR LF endings, no preamble, no blank or comment
// lines, and a blank line after each section.
std::string TmiFile::GetText() {
    std::shared_lock lock(m_lock);
    std::string out;
    for (const auto& s : m_sections) {
        out += "[" + s->name + "]\r\n";
        for (const Line& l : s->lines) {
            if (l.hidden) continue;
            out += l.key;
            if (l.hasEquals) out += "=" + l.value;
            out += "\r\n";
        }
        out += "\r\n";
    }
    return out;
}

// A line without raw bytes is built from its key and value; otherwise its original text is decoded
// from m_raw and returned as it is unless dirty.
std::string TmiFile::LineTextLocked(const Line& line) const {
    if (line.raw == kNoRaw) return line.hasEquals ? line.key + "=" + line.value : line.key;
    const ini::RawLine& r = m_rawLines[line.raw];
    const std::string was = ini::DecodeAs(m_encoding, std::string_view(m_raw).substr(r.begin, r.textBytes));
    if (!line.dirty) return was;
    // The new value in place of the old one; blanks and the key keep their spelling.
    const size_t eq = was.find('=');
    if (eq == std::string::npos) return line.key + "=" + line.value;
    size_t from = eq + 1;
    while (from < was.size() && static_cast<unsigned char>(was[from]) <= ' ')
        ++from;
    size_t to = was.size();
    while (to > from && static_cast<unsigned char>(was[to - 1]) <= ' ')
        --to;
    // For example "  Size =  10  " with value 12 becomes "  Size =  12  ": the space around the
    // value is kept.
    return was.substr(0, from) + line.value + was.substr(to);
}

// Builds the bytes to save: the mark, the preamble, then each header and line, copying raw bytes
// where there are some and encoding new or changed text. Copied lines keep their own line ends;
// new lines use m_lineEnd.
std::string TmiFile::SavedBytes() {
    std::shared_lock lock(m_lock);
    // A 7-bit file that gains other characters is marked as UTF-8, so that every reader agrees.
    ini::IniEncoding encoding = m_encoding;
    auto wide = [](std::string_view t) {
        return std::any_of(t.begin(), t.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
    };
    if (encoding == ini::IniEncoding::Ascii)
        for (const auto& section : m_sections) {
            if (section->raw == kNoRaw && wide(section->name)) encoding = ini::IniEncoding::Utf8Bom;
            for (const Line& l : section->lines)
                if ((l.raw == kNoRaw || l.dirty) && (wide(l.key) || wide(l.value)))
                    encoding = ini::IniEncoding::Utf8Bom;
        }
    const std::string_view raw = m_raw;
    std::string out(ini::MarkOf(encoding));
    bool lossy = false;
    bool open = false;      // the last line written has no line end yet
    bool afterBlank = true; // nothing written, or a blank line last
    // Gives the last copied line its missing line end before anything else follows, so two lines
    // never join.
    auto finishLine = [&] {
        if (open) out += ini::EncodeAs(encoding, m_lineEnd, lossy);
        open = false;
    };
    auto copyRaw = [&](uint32_t index) {
        finishLine();
        const ini::RawLine& r = m_rawLines[index];
        // Text and its own line-end bytes are copied verbatim, so mixed line ends survive.
        out.append(raw.substr(r.begin, r.textBytes + r.endBytes));
        open = r.endBytes == 0;
        afterBlank = r.blank;
    };
    auto writeText = [&](const std::string& text) {
        finishLine();
        out += ini::EncodeAs(encoding, text, lossy);
        out += ini::EncodeAs(encoding, m_lineEnd, lossy);
        afterBlank = ini::TrimView(text).empty();
    };
    for (uint32_t index : m_preamble)
        copyRaw(index);
    for (const auto& section : m_sections) {
        if (section->raw != kNoRaw) {
            copyRaw(section->raw);
        } else {
            // A new section gets a blank line before it unless the last line written was blank or
            // nothing was written.
            if (!afterBlank) writeText({});
            writeText("[" + section->name + "]");
        }
        for (const Line& l : section->lines) {
            if (l.raw == kNoRaw) {
                writeText(LineTextLocked(l));
            } else if (!l.dirty) {
                copyRaw(l.raw);
            } else {
                // A changed line keeps its own line end (or none, as the last line).
                finishLine();
                const ini::RawLine& r = m_rawLines[l.raw];
                out += ini::EncodeAs(encoding, LineTextLocked(l), lossy);
                out.append(raw.substr(r.begin + r.textBytes, r.endBytes));
                open = r.endBytes == 0;
                afterBlank = false;
            }
        }
    }
    // Only the ANSI path can set lossy.
    if (lossy) LogTagged("INI text has characters its code page cannot hold", FileName(), kColourRed);
    return out;
}

// Without a file name nothing is written; SavedBytes takes the shared lock itself.
bool TmiFile::UpdateFile() {
    if (FileName().empty()) return false;
    return WriteFileReplacing(FileName(), SavedBytes());
}

// Reads three comma-separated integers; a part that does not parse counts as 0. "10, 20, 30" gives
// 10, 20, 30, while "5" gives 0, 0, 5, because missing parts come first.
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

// Packs the low byte of each part, the first in bits 0..7; "255,128,0" gives 0x0080FF.
ColorRef TmiFile::ReadColor(std::string_view section, std::string_view key, std::string_view defText) {
    IntTriple t = ReadIntTriple(section, key, defText);
    return (static_cast<uint32_t>(t.first) & 0xFF) | (static_cast<uint32_t>(t.second) & 0xFF) << 8 |
           (static_cast<uint32_t>(t.third) & 0xFF) << 16;
}

// An empty or missing value gives def; "3, 4" gives {3, 4}, and a lone number is taken as the
// second coordinate with the first 0.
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

// Searches the upper-cased text for each style word, so order and separators do not matter; "bold,
// italic" gives bold and italic.
FontStyles TmiFile::ReadFontStyle(std::string_view section, std::string_view key, std::string_view defText) {
    const std::string text = UpperCase(ReadString(section, key, defText));
    FontStyles styles = 0;
    if (text.find("BOLD") != std::string::npos) styles |= kFontBold;
    if (text.find("ITALIC") != std::string::npos) styles |= kFontItalic;
    if (text.find("UNDERLINE") != std::string::npos) styles |= kFontUnderline;
    if (text.find("STRIKEOUT") != std::string::npos) styles |= kFontStrikeOut;
    return styles;
}

// Returns def when the text, empty for a missing key, does not parse as a 64-bit integer.
int64_t TmiFile::ReadInt64(std::string_view section, std::string_view key, int64_t def) {
    int64_t v;
    return ParseDecimal64(ReadString(section, key, ""), v) ? v : def;
}

} // namespace kor
