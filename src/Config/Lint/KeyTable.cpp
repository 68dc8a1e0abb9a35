/*
 * Tells the linter which section and key names exist: the layout table from SetupIniKeys and the
 * extra rows built here are indexed once, on the first lookup. SectionPattern maps a section name
 * to its table pattern, and FindKey and ChecksKeys work on that pattern. For a name with no row,
 * KeyCandidates and SectionCandidates turn the patterns into concrete names using the bad name's
 * digits, and NearestName picks the closest one by EditDistance.
 */
#include "Config/Lint/KeyTable.h"

#include <algorithm>
#include <deque>
#include <map>
#include <set>
#include <unordered_map>

#include "Module/Utility/Text.h"

namespace kor::lint {

namespace {

using S = IniSyntax;

// A deque's push_back never moves existing elements, so each returned view stays valid for the
// rest of the program; the font-key rows below hold such views.
std::string_view Keep(std::string name) {
    static std::deque<std::string> store;
    store.push_back(std::move(name));
    return store.back();
}

// The loop at the end adds four font keys for each of the seven prefixes, 28 rows in all, such as
// "TreeViewFontName".
std::vector<IniKeySpec> BuildExtraKeys() {
    std::vector<IniKeySpec> keys = {
        // The install-all selection window.
        {"SelectLayout", "SelectFormXY", S::Point, ""},
        {"SelectLayout", "SelectFormWidth", S::Integer, "630"},
        {"SelectLayout", "SelectFormHeight", S::Integer, "450"},
        {"SelectLayout", "BackgroundImage", S::FileName, ""},
        {"SelectLayout", "BKImageXY", S::Point, "0,0"},
        {"SelectLayout", "BKImageWidth", S::Integer, "625"},
        {"SelectLayout", "BKImageHeight", S::Integer, "423"},
        {"SelectLayout", "ItemsDisplayRegionXY", S::Point, ""},
        {"SelectLayout", "ItemsDisplayRegionW", S::Integer, "305"},
        {"SelectLayout", "ItemsDisplayRegionH", S::Integer, "255"},
        {"SelectLayout", "ScrollBarWidth", S::Integer, "17"},
        {"SelectLayout", "ItemsDist", S::Integer, "5"},
        {"SelectLayout", "ItemsRegionBorderStyle", S::Integer, "0"},
        {"SelectLayout", "ItemsActiveFontColor", S::Colour, "0,0,0"},
        {"SelectLayout", "ItemsInActiveFontColor", S::Colour, "127,127,127"},
        {"SelectLayout", "CheckImage", S::FileName, ""},
        {"SelectLayout", "UnCheckImage", S::FileName, ""},
        {"SelectLayout", "UnExpandImage", S::FileName, ""},
        {"SelectLayout", "ExpandImage", S::FileName, ""},
        {"SelectLayout", "HalfTone", S::Integer, "0"},
        {"SelectLayout", "IconMaskR", S::Integer, "0"},
        {"SelectLayout", "IconMaskG", S::Integer, "0"},
        {"SelectLayout", "IconMaskB", S::Integer, "0"},
        {"SelectLayout", "OKButtonXY", S::Point, "328,375"},
        {"SelectLayout", "CancelButtonXY", S::Point, "409,375"},
        {"SelectLayout", "OKButtonText", S::Text, "OK"},
        {"SelectLayout", "CancelButtonText", S::Text, "Cancel"},
        {"SelectLayout", "DescriptionPanelXY", S::Point, "336,85"},
        {"SelectLayout", "DescriptionPanelW", S::Integer, "280"},
        {"SelectLayout", "DescriptionPanelH", S::Integer, "260"},
        {"SelectLayout", "DescriptionPanelTranslucent", S::Integer, "80"},
        {"SelectLayout", "TypeLabelXY", S::Point, ""},
        {"SelectLayout", "RequiredLabelXY", S::Point, ""},
        {"SelectLayout", "NoteLabelXY", S::Point, ""},
        {"SelectLayout", "NoteLabelW", S::Integer, "0"},
        {"SelectLayout", "NoteLabelH", S::Integer, "0"},
        {"SelectLayout", "NoteLabelCaption", S::Text, ""},
        {"SelectLayout", "EZBTN%_XY", S::Point, ""},
        {"SelectLayout", "EZBTN%_Visible", S::Boolean, "1"},
        {"SelectLayout", "EZBTN%_Title", S::Text, ""},
        {"SelectLayout", "StyleScrollerTranslucent", S::Integer, "0"},
        {"SelectLayout", "StyleScrollerR", S::Integer, "255"},
        {"SelectLayout", "StyleScrollerG", S::Integer, "255"},
        {"SelectLayout", "StyleScrollerB", S::Integer, "255"},
        // Actions before an install-all run, numbered from 0.
        {"InstallAllPreActions", "Action_%", S::CommaList, ""},
        {"InstallAllPreActions", "ItemSelected_%", S::Integer, "-1"},
        {"InstallAllPreActions", "OSVersion_%", S::CommaList, ""},
        {"InstallAllPreActions", "HWID_%", S::CommaList, ""},
        {"InstallAllPreActions", "ConditionCmd0_%", S::HardwareScript, ""},
        {"InstallAllPreActions", "ConditionCmd1_%", S::HardwareScript, ""},
        {"InstallAllPreActions", "Model_%", S::CommaList, ""},
        {"InstallAllPreActions", "ExpectedResult_%", S::CommaList, ""},
        // A board model's own background.
        {kModelSection, "BackgroundImage", S::FileName, ""},
    };
    for (const char* prefix :
         {"TreeView", "Button", "Description", "TypeLabel", "RequiredLabel", "NoteLabel", "EZBtn"}) {
        const std::string p(prefix);
        keys.push_back({"SelectLayout", Keep(p + "FontName"), S::FontName, ""});
        keys.push_back({"SelectLayout", Keep(p + "FontStyle"), S::FontStyle, ""});
        keys.push_back({"SelectLayout", Keep(p + "FontSize"), S::Integer, ""});
        keys.push_back({"SelectLayout", Keep(p + "FontColor"), S::Colour, ""});
    }
    return keys;
}

const std::vector<IniKeySpec>& ExtraKeys() {
    static const std::vector<IniKeySpec> keys = BuildExtraKeys();
    return keys;
}

// Every row, the layout table's first.
template <class F> void ForEachRow(F&& f) {
    // Order matters: the index keeps the first row of a repeated key, and FindKey returns the
    // first numbered match, so a layout-table row wins over an extra row of the same name.
    for (const IniKeySpec& k : SetupIniKeys())
        f(k);
    for (const IniKeySpec& k : ExtraKeys())
        f(k);
}

// Takes every digit, wherever it sits: "Itme_1x2" gives "12", and a name without digits gives "".
std::string Digits(std::string_view name) {
    std::string digits;
    for (char c : name)
        if (c >= '0' && c <= '9') digits += c;
    return digits;
}

// "#" takes the digits, or "1" when there are none or they start with 0; "%" takes the digits, or
// "0" when there are none. For "Item_#", digits "07" give "Item_1" and digits "12" give "Item_12".
std::string Fill(std::string_view pattern, const std::string& digits) {
    std::string out;
    for (char c : pattern) {
        if (c == '#')
            out += digits.empty() || digits[0] == '0' ? "1" : digits;
        else if (c == '%')
            out += digits.empty() ? "0" : digits;
        else
            out += c;
    }
    return out;
}

} // namespace

// Only the first "%" is a wildcard, and it must stand for 1 to 9 digits, which keeps the number
// within a 32-bit int. "EZBTN%_XY" against "ezbtn3_xy" has head "EZBTN", tail "_XY" and digits
// "3", so it matches; "EZBTN_XY" fails the length test, since nothing is left for the digits.
bool KeyNameMatches(std::string_view pattern, std::string_view name) {
    const size_t any = pattern.find('%');
    if (any == std::string_view::npos) return IniNameMatches(pattern, name);
    const std::string_view head = pattern.substr(0, any), tail = pattern.substr(any + 1);
    if (name.size() <= head.size() + tail.size()) return false;
    if (!EqualsNoCase(name.substr(0, head.size()), head)) return false;
    if (!EqualsNoCase(name.substr(name.size() - tail.size()), tail)) return false;
    const std::string_view digits = name.substr(head.size(), name.size() - head.size() - tail.size());
    return digits.size() <= 9 &&
           std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// The first matching pattern wins, so the order of SetupIniSections settles any overlap; empty
// pattern names are skipped.
std::string_view SectionPattern(std::string_view name) {
    for (const IniSectionSpec& s : SetupIniSections())
        if (!s.name.empty() && IniNameMatches(s.name, name)) return s.name;
    return {};
}

namespace {

// Rows by section pattern and upper-case key; numbered keys ("#", "%") in a list per section.
struct RowIndex {
    // The key is the pattern, a newline, then the upper-case key; the newline keeps "A"+"BC" apart
    // from "AB"+"C", and upper case makes lookups ignore case.
    std::unordered_map<std::string, const IniKeySpec*> exact;
    // std::less<> allows lookups by string_view without building a std::string.
    std::map<std::string, std::vector<const IniKeySpec*>, std::less<>> numbered;
    std::set<std::string, std::less<>> sections;
};

const RowIndex& Index() {
    static const RowIndex index = [] {
        RowIndex built;
        ForEachRow([&](const IniKeySpec& k) {
            const std::string section(k.section);
            built.sections.insert(section);
            // A key with "#" or "%" can only be matched by pattern, so it goes into its section's
            // list, in row order.
            if (k.key.find_first_of("#%") != std::string_view::npos)
                built.numbered[section].push_back(&k);
            else
                built.exact.emplace(section + "\n" + UpperCase(k.key), &k); // the first row of a key wins
        });
        return built;
    }();
    return index;
}

} // namespace

bool ChecksKeys(std::string_view sectionPattern) {
    return Index().sections.count(sectionPattern) > 0;
}

// Exact keys are tried first, then the numbered rows in order, so a key like "Action_3" in
// "InstallAllPreActions" can match the row "Action_%".
const IniKeySpec* FindKey(std::string_view sectionPattern, std::string_view key) {
    const RowIndex& index = Index();
    auto exact = index.exact.find(std::string(sectionPattern) + "\n" + UpperCase(key));
    if (exact != index.exact.end()) return exact->second;
    auto numbered = index.numbered.find(sectionPattern);
    if (numbered != index.numbered.end())
        for (const IniKeySpec* k : numbered->second)
            if (KeyNameMatches(k->key, key)) return k;
    return nullptr;
}

// Optimal string alignment on upper-cased copies, using three rolling rows; prev2 serves the
// adjacent-swap step, so "TITLE" and "TILTE" are 1 apart. After the final swap prev holds the last
// row, so prev[m] is the answer, and it is m when a is empty.
size_t EditDistance(std::string_view a, std::string_view b) {
    const std::string x = UpperCase(a), y = UpperCase(b);
    const size_t n = x.size(), m = y.size();
    std::vector<size_t> prev2(m + 1), prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j)
        prev[j] = j;
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = i;
        for (size_t j = 1; j <= m; ++j) {
            const size_t cost = x[i - 1] == y[j - 1] ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
            if (i > 1 && j > 1 && x[i - 1] == y[j - 2] && x[i - 2] == y[j - 1])
                cur[j] = std::min(cur[j], prev2[j - 2] + 1);
        }
        prev2.swap(prev);
        prev.swap(cur);
    }
    return prev[m];
}

std::string NearestName(std::string_view name, const std::vector<std::string>& candidates) {
    // Long names would make the table walk slow and never are slips of a known name.
    if (name.empty() || name.size() > 64) return {};
    // The limit is a third of the length, kept between 1 and 3: "Titel" (5) allows 1 edit, and
    // "Descriptoin" (11) allows 3.
    const size_t limit = std::max<size_t>(1, std::min<size_t>(3, name.size() / 3));
    std::string best;
    // Only distances within the limit are taken, and a tie keeps the earlier candidate.
    size_t bestDistance = limit + 1;
    for (const std::string& c : candidates) {
        const size_t longer = std::max(c.size(), name.size()), shorter = std::min(c.size(), name.size());
        // The distance is at least the difference in length, so these candidates need no table
        // walk.
        if (longer - shorter > limit) continue;
        const size_t d = EditDistance(name, c);
        if (d < bestDistance) {
            bestDistance = d;
            best = c;
        }
    }
    return best;
}

// For "SelectLayout" and "EZBTN2_Titel", the row "EZBTN%_Title" becomes "EZBTN2_Title", one swap
// away, which NearestName then picks.
std::vector<std::string> KeyCandidates(std::string_view sectionPattern, std::string_view name) {
    const std::string digits = Digits(name);
    std::vector<std::string> out;
    ForEachRow([&](const IniKeySpec& k) {
        if (k.section == sectionPattern) out.push_back(Fill(k.key, digits));
    });
    return out;
}

std::vector<std::string> SectionCandidates(std::string_view name) {
    const std::string digits = Digits(name);
    std::vector<std::string> out;
    for (const IniSectionSpec& s : SetupIniSections())
        if (!s.name.empty()) out.push_back(Fill(s.name, digits));
    return out;
}

} // namespace kor::lint
