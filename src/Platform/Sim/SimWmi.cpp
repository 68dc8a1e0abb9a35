/*
 * Parses a small subset of WQL and answers SELECT queries for two WMI classes from the facts given
 * at construction. QueryFirst and QueryAll both go through Run, which records the query text under
 * the lock before parsing it, so Queries also lists queries that were rejected. Run turns the
 * facts into instances of property and text pairs, keeps those that pass the WHERE test, and
 * copies either every property or the named ones into the result.
 */
#include "Platform/Sim/SimWmi.h"

#include <cctype>
#include <cstdint>

#include "Module/Utility/Text.h"

namespace kor {
namespace {

// Cursor over the query text that only moves forward; every reading method skips blanks first, so
// whitespace is allowed between any two tokens.
class WqlReader {
public:
    explicit WqlReader(const std::string& text) : m_text(text) {}

    void SkipBlanks() {
        while (m_pos < m_text.size() && std::isspace(static_cast<unsigned char>(m_text[m_pos])))
            ++m_pos;
    }
    bool AtEnd() {
        SkipBlanks();
        return m_pos >= m_text.size();
    }
    // Reads a run of letters, digits and underscores. It returns false when none follows, and the
    // cursor is left past the blanks it skipped.
    bool Name(std::string& out) {
        SkipBlanks();
        size_t start = m_pos;
        while (m_pos < m_text.size() &&
               (std::isalnum(static_cast<unsigned char>(m_text[m_pos])) || m_text[m_pos] == '_'))
            ++m_pos;
        out = m_text.substr(start, m_pos - start);
        return !out.empty();
    }
    // Compares a whole name through EqualsNoCase and restores the cursor on a mismatch, so
    // "SELECTED" does not match "SELECT" and leaves nothing consumed.
    bool Keyword(const char* word) {
        size_t save = m_pos;
        std::string name;
        if (Name(name) && EqualsNoCase(name, word)) return true;
        m_pos = save;
        return false;
    }
    bool Char(char c) {
        SkipBlanks();
        if (m_pos < m_text.size() && m_text[m_pos] == c) {
            ++m_pos;
            return true;
        }
        return false;
    }
    // Accepts either quote character. A backslash copies the next character as it is, so 'a\'b'
    // gives a'b; a trailing backslash or a missing closing quote fails.
    bool Literal(std::string& out) {
        SkipBlanks();
        if (m_pos >= m_text.size() || (m_text[m_pos] != '\'' && m_text[m_pos] != '"')) return false;
        char quote = m_text[m_pos++];
        out.clear();
        while (m_pos < m_text.size()) {
            char c = m_text[m_pos++];
            if (c == quote) return true;
            if (c == '\\') {
                if (m_pos >= m_text.size()) return false;
                c = m_text[m_pos++];
            }
            out.push_back(c);
        }
        return false; // unclosed
    }

private:
    // Only a reference is kept, so the string must outlive the reader; in ParseWql that string is
    // the caller's text.
    const std::string& m_text;
    size_t m_pos = 0;
};

WmiValue TextValue(const std::string& text) {
    WmiValue v;
    v.kind = WmiValue::Kind::Text;
    v.text = text;
    return v;
}

} // namespace

// The result is reset first, so nothing from an earlier query remains; on failure it may hold a
// partly filled query. AtEnd rejects trailing text such as "SELECT * FROM X Y".
bool ParseWql(const std::string& text, WqlQuery& out) {
    out = WqlQuery{};
    WqlReader r(text);
    if (!r.Keyword("SELECT")) return false;
    // "*" leaves properties empty. Named properties are kept in order, and repeated names are kept
    // as well.
    if (!r.Char('*')) {
        do {
            std::string name;
            if (!r.Name(name)) return false;
            out.properties.push_back(name);
        } while (r.Char(','));
    }
    if (!r.Keyword("FROM") || !r.Name(out.className)) return false;
    // WHERE supports only a single name = literal test.
    if (r.Keyword("WHERE")) {
        out.hasWhere = true;
        if (!r.Name(out.whereProperty) || !r.Char('=') || !r.Literal(out.whereValue)) return false;
    }
    return r.AtEnd();
}

// Returns a copy taken under the lock, so the caller can read it while queries continue.
std::vector<std::string> SimWmi::Queries() {
    std::lock_guard<std::mutex> lock(m_lock);
    return m_queries;
}

bool SimWmi::QueryFirst(const std::string& wql, WmiProperties& out) {
    std::vector<WmiProperties> found;
    // A limit of 1 makes Run stop after the first matching instance.
    if (!Run(wql, 1, found) || found.empty()) return false;
    out = std::move(found.front());
    return true;
}

bool SimWmi::QueryAll(const std::string& wql, std::vector<WmiProperties>& out) {
    std::vector<WmiProperties> found;
    if (!Run(wql, SIZE_MAX, found)) return false;
    out = std::move(found);
    return true;
}

// The query is recorded before parsing, so a query that fails to parse is still listed.
bool SimWmi::Run(const std::string& wql, size_t limit, std::vector<WmiProperties>& out) {
    {
        std::lock_guard<std::mutex> lock(m_lock);
        m_queries.push_back(wql);
    }
    WqlQuery q;
    if (!ParseWql(wql, q)) return false;

    // Instances of the class, each a list of (property, text).
    std::vector<std::vector<std::pair<std::string, std::string>>> instances;
    // Class names match in any case. Win32_BaseBoard has an instance only when a product is set;
    // each hotfix id becomes one Win32_QuickFixEngineering instance whose Description is always
    // "Update".
    if (EqualsNoCase(q.className, "Win32_BaseBoard")) {
        if (m_facts.baseBoardProduct) instances.push_back({{"Product", *m_facts.baseBoardProduct}});
    } else if (EqualsNoCase(q.className, "Win32_QuickFixEngineering")) {
        for (const std::string& id : m_facts.hotfixes)
            instances.push_back({{"Description", "Update"}, {"HotFixID", id}});
    } else {
        // Any other class fails the whole query instead of returning no instances.
        return false; // invalid class
    }

    // Returns the first pair whose name matches in any case, or null.
    auto find = [](const std::vector<std::pair<std::string, std::string>>& inst,
                   const std::string& name) -> const std::string* {
        for (const auto& p : inst)
            if (EqualsNoCase(p.first, name)) return &p.second;
        return nullptr;
    };
    for (const auto& inst : instances) {
        // The limit is checked before each instance, so no more than limit results are ever
        // appended.
        if (out.size() >= limit) break;
        if (q.hasWhere) {
            const std::string* v = find(inst, q.whereProperty);
            // An unknown WHERE property fails the query only when at least one instance exists.
            // With no hotfixes, the query succeeds with an empty result.
            if (!v) return false;                          // invalid query
            if (!EqualsNoCase(*v, q.whereValue)) continue; // WQL compares texts without case
        }
        WmiProperties props;
        // With "*", every pair is copied under the instance's own name; named properties keep the
        // spelling used in the query, and any unknown name fails the query.
        if (q.properties.empty()) {
            for (const auto& p : inst)
                props.push_back({p.first, TextValue(p.second)});
        } else {
            for (const std::string& name : q.properties) {
                const std::string* v = find(inst, name);
                if (!v) return false;
                props.push_back({name, TextValue(*v)});
            }
        }
        out.push_back(std::move(props));
    }
    return true;
}

} // namespace kor
