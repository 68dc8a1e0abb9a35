#pragma once
// Setup.ini read as the program reads it (encoding, trimming, comments, first section and first
// key win), with the line of every section and entry kept for the findings.
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Config/Lint/Finding.h"

namespace kor::lint {

struct Entry {
    std::string key; // the whole line when hasEquals is false
    std::string value;
    int line = 0;
    bool hasEquals = false;
    bool repeated = false; // an earlier line of the section has the same key
};

struct Section {
    std::string name;
    int line = 0;
    bool shadowed = false; // an earlier section has the same name; no read reaches this one
    std::vector<Entry> entries;
    std::unordered_map<std::string, size_t> keys; // upper-case key -> first entry
};

class Document {
public:
    // Larger files and longer lines are reported and not read: no real configuration comes near.
    static constexpr size_t kMaxBytes = 16u << 20;
    static constexpr size_t kMaxLineBytes = 64u << 10;

    // The finding for a file of more than kMaxBytes.
    static Finding TooLarge(uint64_t size);

    // Raw file bytes; what is wrong with the text as a whole (size, binary content, long lines,
    // repeated sections and keys, stray lines) goes to out. False when the text is not read at all.
    bool Parse(std::string_view bytes, Findings& out);

    const std::vector<Section>& Sections() const { return m_sections; }
    // Findings of Parse past kMaxFindings, not listed.
    size_t DroppedErrors() const { return m_droppedErrors; }
    size_t DroppedWarnings() const { return m_droppedWarnings; }
    // The section reads find (the first of its name); null when absent.
    const Section* Find(std::string_view name) const;
    // The entry reads find; null when absent.
    const Entry* Get(std::string_view section, std::string_view key) const;
    const Entry* Get(const Section& section, std::string_view key) const;
    // The value reads give: def only when the section or key is absent.
    std::string Value(std::string_view section, std::string_view key, std::string_view def = {}) const;

private:
    std::vector<Section> m_sections;
    std::unordered_map<std::string, size_t> m_index; // upper-case name -> first section
    size_t m_droppedErrors = 0, m_droppedWarnings = 0;
};

} // namespace kor::lint
