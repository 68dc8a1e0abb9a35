/*
 * Parse turns raw Setup.ini bytes into sections and entries. It checks the size first, then
 * decodes the bytes and rejects binary text, then reads the text line by line. Sections and keys
 * are indexed by upper-cased name, and only the first of each name is indexed, so Find, Get and
 * Value answer as the first section and first key do. Later copies are still stored, marked
 * shadowed or repeated. Each Parse clears what the previous one left, and findings past
 * kMaxFindings only raise the dropped counters.
 */
#include "Config/Lint/Document.h"

#include "Config/IniFile.h"
#include "Config/IniText.h"
#include "Module/Utility/Text.h"

namespace kor::lint {

namespace {

// An error with no section or key; with a line number it points at that line, otherwise at the
// file as a whole.
Finding FileFinding(std::string reason, int line = 0) {
    return {Severity::Error, {}, {}, line, std::move(reason)};
}

// What makes a text not a text file: a NUL byte, or a high share of control characters.
std::string BinaryReason(std::string_view text) {
    size_t controls = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        // The offset counts into the decoded text, not into the raw bytes, and the first NUL ends
        // the scan.
        if (c == 0) return "binary content (NUL byte at offset " + std::to_string(i) + "); not a text file";
        // Tab, CR, LF and 0x1A pass as text; every other byte below 0x20 counts as a control.
        if (c < 0x20 && c != '\t' && c != '\r' && c != '\n' && c != 0x1A) ++controls;
    }
    // Both limits must hold: more than 16 controls, and more than one in twenty of all characters.
    // For 1000 characters that takes 51 controls, so a file with a few stray controls still reads
    // as text.
    if (controls > 16 && controls * 20 > text.size())
        return "binary content (control characters); not a text file";
    return {};
}

} // namespace

Finding Document::TooLarge(uint64_t size) {
    return FileFinding("file is " + std::to_string(size) + " bytes, more than a configuration (" +
                       std::to_string(kMaxBytes) + "); not checked");
}

bool Document::Parse(std::string_view bytes, Findings& out) {
    m_sections.clear();
    m_index.clear();
    m_droppedErrors = m_droppedWarnings = 0;
    // The size is checked on the raw bytes, so an oversized file is never decoded.
    if (bytes.size() > kMaxBytes) {
        out.push_back(TooLarge(bytes.size()));
        return false;
    }
    const std::string text = DecodeIniBytes(bytes);
    if (std::string binary = BinaryReason(text); !binary.empty()) {
        out.push_back(FileFinding(std::move(binary)));
        return false;
    }
    // The limit counts whatever out already held before Parse, not just this file's findings; past
    // it a finding only raises the dropped counter of its severity.
    auto add = [&](Finding f) {
        if (out.size() < kMaxFindings)
            out.push_back(std::move(f));
        else
            ++(f.severity == Severity::Error ? m_droppedErrors : m_droppedWarnings);
    };
    int number = 0;
    bool strayReported = false;
    ini::ForEachLine(text, [&](std::string_view raw) {
        // Every line is counted, including comments, blank lines and skipped long ones, so the
        // numbers match the file.
        ++number;
        // An overlong line is not parsed at all; even a section header on it opens no section.
        if (raw.size() > kMaxLineBytes) {
            add(FileFinding("line of " + std::to_string(raw.size()) + " characters; lines over " +
                                std::to_string(kMaxLineBytes) + " are not checked",
                            number));
            return;
        }
        const std::string_view line = ini::TrimView(raw);
        if (line.empty() || line.front() == ';') return;
        std::string_view name;
        if (ini::IsSectionHeader(line, name)) {
            Section s;
            s.name = std::string(name);
            s.line = number;
            const std::string upper = UpperCase(name);
            // emplace keeps the first index for a name, and it gives back that index on a repeat
            // so the first line can be quoted. The repeat is still appended, so its entries are
            // stored, but Find never reaches it.
            auto [it, fresh] = m_index.emplace(upper, m_sections.size());
            if (!fresh) {
                s.shadowed = true;
                add({Severity::Warning,
                     s.name,
                     {},
                     number,
                     "section repeated (first at line " + std::to_string(m_sections[it->second].line) +
                         "); only the first is read"});
            } else if (name.empty()) {
                // Only the first empty-named section gets this warning; a later one is reported as
                // repeated instead.
                add({Severity::Warning, {}, {}, number, "section with an empty name"});
            }
            m_sections.push_back(std::move(s));
            return;
        }
        if (m_sections.empty()) {
            // Only the first stray line is reported, so a file with no headers gives one warning,
            // not one per line.
            if (!strayReported)
                add({Severity::Warning, {}, {}, number, "text before the first section is ignored"});
            strayReported = true;
            return;
        }
        Section& s = m_sections.back();
        Entry e;
        e.line = number;
        const size_t eq = line.find('=');
        // A line that reached here starting with "[" failed as a header, so it is reported as an
        // unclosed one. A shadowed section stays quiet, because its header already has a warning.
        if (eq == std::string_view::npos) {
            e.key = std::string(line);
            if (!s.shadowed)
                add({Severity::Warning,
                     s.name,
                     {},
                     number,
                     line.front() == '[' ? "section header without closing \"]\""
                                         : "line without \"=\" is read by no key"});
        } else {
            e.hasEquals = true;
            e.key = std::string(ini::TrimView(line.substr(0, eq)));
            e.value = std::string(ini::TrimView(line.substr(eq + 1)));
            // An empty key is indexed too, so a second "=value" line is reported as a repeated
            // key, not as a value without a key name.
            auto [it, fresh] = s.keys.emplace(UpperCase(e.key), s.entries.size());
            if (!fresh) {
                e.repeated = true;
                if (!s.shadowed)
                    add({Severity::Warning, s.name, e.key, number,
                         "key repeated (first at line " + std::to_string(s.entries[it->second].line) +
                             "); only the first value counts"});
            } else if (e.key.empty() && !s.shadowed) {
                add({Severity::Warning, s.name, {}, number, "value without a key name"});
            }
        }
        // Every line is stored, even keyless and repeated ones, so Sections shows each entry with
        // its line.
        s.entries.push_back(std::move(e));
    });
    return true;
}

// The pointer points into m_sections and holds only until the next Parse.
const Section* Document::Find(std::string_view name) const {
    auto it = m_index.find(UpperCase(name));
    return it == m_index.end() ? nullptr : &m_sections[it->second];
}

const Entry* Document::Get(const Section& section, std::string_view key) const {
    auto it = section.keys.find(UpperCase(key));
    return it == section.keys.end() ? nullptr : &section.entries[it->second];
}

const Entry* Document::Get(std::string_view section, std::string_view key) const {
    const Section* s = Find(section);
    return s ? Get(*s, key) : nullptr;
}

std::string Document::Value(std::string_view section, std::string_view key, std::string_view def) const {
    const Entry* e = Get(section, key);
    // A key that is present but has an empty value gives an empty string, not def.
    return e ? e->value : std::string(def);
}

} // namespace kor::lint
