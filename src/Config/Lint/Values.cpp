/*
 * Checks every section name and every key value of a parsed Setup.ini against the key table.
 * CheckSectionsAndValues first gathers what depends on the whole document: the model names, the
 * [Substitution] targets, the model-list keys of [Config] and every $(name) in use. Each section
 * then gets a table pattern, taken from its own name, from the section a substitution copies it
 * into, or from the model section; unknown sections and keys get a warning with a near miss. Known
 * keys go to CheckValue, which picks a checker by key name first and by the row's syntax
 * otherwise.
 */
#include "Config/Lint/Values.h"

#include <algorithm>
#include <set>

#include "Config/IniFile.h"
#include "Config/Lint/KeyTable.h"
#include "Enumeration/ConditionCheck.h"
#include "Enumeration/Scdenumengine.h"
#include "Hardware/ScriptCheck.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"
#include "Survey/OsVersion.h"

namespace kor::lint {

namespace {

using S = IniSyntax;

std::string DidYouMean(const std::string& nearest) {
    return nearest.empty() ? std::string() : " (did you mean " + nearest + "?)";
}

// Only a non-empty literal default is quoted; any other default is just said to be used.
std::string DefaultNote(const IniKeySpec& row) {
    if (row.defaultKind != IniDefault::Literal || row.def.empty()) return "the default is used";
    return "the default " + std::string(row.def) + " is used";
}

// Surrounding spaces are allowed, so " 10" passes.
bool Decimal(std::string_view text, int32_t& out) {
    return ParseDecimal32(Trim(text), out);
}

// Board models the disc names: a section of that name holds the model's own background.
std::set<std::string> ModelNames(const Document& doc) {
    std::set<std::string> models;
    // All three sources are folded to upper case, because CheckSectionsAndValues looks up section
    // names in upper case.
    for (const std::string& m : SplitCommaText(doc.Value("KORInfo", "Model")))
        models.insert(UpperCase(m));
    if (const Section* sub = doc.Find("Substitution"))
        for (const Entry& e : sub->entries)
            if (e.hasEquals) models.insert(UpperCase(e.key));
    for (const Section& s : doc.Sections())
        if (ItemNumberOf(s.name) > 0)
            if (const Entry* e = doc.Get(s, "Model"))
                for (const std::string& m : SplitCommaText(e->value))
                    models.insert(UpperCase(m));
    return models;
}

// Sections named by [Substitution] groups, each with the section its values are copied into.
std::vector<std::pair<std::string, std::string>> SubstitutionSections(const Document& doc) {
    std::vector<std::pair<std::string, std::string>> out;
    if (const Section* sub = doc.Find("Substitution"))
        for (const Entry& e : sub->entries) {
            if (!e.hasEquals || e.value.empty()) continue;
            // The target is the text before the first "_", in its original case, and is empty when
            // there is no "_": "Config_A" pairs "CONFIG_A" with "Config".
            const size_t bar = e.value.find('_');
            out.emplace_back(UpperCase(e.value),
                             bar == std::string::npos ? std::string() : e.value.substr(0, bar));
        }
    return out;
}

// Keys [Config] ModelNameChkSrc names as model lists (the words that are not a source word).
std::set<std::string> ModelListKeys(const Document& doc) {
    std::set<std::string> keys;
    for (const std::string& word : SplitCommaText(doc.Value("Config", "ModelNameChkSrc"))) {
        const std::string upper = UpperCase(word);
        if (upper != "BIOS" && upper != "SMBIOS_TYPE1" && upper != "SMBIOS_TYPE2") keys.insert(upper);
    }
    return keys;
}

// Takes the text before the first "=" when that text is not empty: "A=B" adds "A", while "=B" and
// "AB" add nothing.
void AddAlias(std::set<std::string>& names, std::string_view value) {
    const size_t eq = value.find('=');
    if (eq != std::string_view::npos && eq > 0) names.insert(UpperCase(value.substr(0, eq)));
}

// Codes and aliases an OSVersion list can name: the built-in table and [OSVersion].
std::vector<std::string> OsNames(const Document& doc) {
    // The built-in names are gathered once; each call copies them and adds the document's own
    // [OSVersion] keys and aliases.
    static const std::set<std::string> builtIn = [] {
        std::set<std::string> names;
        for (const OsAliasRow& row : BuiltInOsTable) {
            names.insert(UpperCase(row.code));
            AddAlias(names, row.value);
        }
        return names;
    }();
    std::set<std::string> names = builtIn;
    if (const Section* os = doc.Find("OSVersion"))
        for (const Entry& e : os->entries)
            if (e.hasEquals) {
                names.insert(UpperCase(e.key));
                AddAlias(names, e.value);
            }
    // Because it comes from a std::set, the list is sorted and free of duplicates, as the
    // binary_search in CheckOsList needs.
    return {names.begin(), names.end()};
}

void CheckInteger(const Context& ctx, const Section& s, const Entry& e, const IniKeySpec& row) {
    int32_t v = 0;
    if (!ParseIniInteger(e.value, v))
        ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not an integer; " + DefaultNote(row));
}

// Any integer passes here, not just 0 and 1; only text that is no integer is reported.
void CheckBoolean(const Context& ctx, const Section& s, const Entry& e, const IniKeySpec& row) {
    int32_t v = 0;
    if (!ParseIniInteger(e.value, v))
        ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not a boolean (0 or 1); " + DefaultNote(row));
}

// A point needs exactly one comma, with a decimal number on each side, spaces allowed: "10, 20"
// passes, "10,20,30" is not a point, and "10,x" is not two numbers.
void CheckPoint(const Context& ctx, const Section& s, const Entry& e) {
    const size_t comma = e.value.find(',');
    int32_t x = 0, y = 0;
    if (comma == std::string::npos || e.value.find(',', comma + 1) != std::string::npos)
        ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not a point x,y");
    else if (!Decimal(e.value.substr(0, comma), x) || !Decimal(e.value.substr(comma + 1), y))
        ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not a point of two numbers x,y");
}

// The value is split at every comma, so "1,2" gives two parts and "1,2,3," gives four. Only the
// first bad part is reported: "255,128,300" has three numbers, but 300 is out of range, which is a
// warning.
void CheckColour(const Context& ctx, const Section& s, const Entry& e) {
    std::vector<std::string> parts;
    size_t start = 0;
    for (;;) {
        const size_t comma = e.value.find(',', start);
        parts.push_back(
            e.value.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    if (parts.size() != 3) {
        ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not a colour r,g,b");
        return;
    }
    for (const std::string& p : parts) {
        int32_t c = 0;
        if (!Decimal(p, c)) {
            ctx.Add(Severity::Error, s, &e, "\"" + e.value + "\" is not a colour of three numbers r,g,b");
            return;
        }
        if (c < 0 || c > 255) {
            ctx.Add(Severity::Warning, s, &e,
                    "colour part " + Trim(p) + " is outside 0 to 255; only its low 8 bits count");
            return;
        }
    }
}

void CheckFontStyle(const Context& ctx, const Section& s, const Entry& e) {
    static const std::vector<std::string> words = {"BOLD",     "ITALIC",  "UNDERLINE", "STRIKEOUT",
                                                   "STANDARD", "REGULAR", "NORMAL"};
    const std::string upper = UpperCase(e.value);
    std::string word;
    // The loop runs one step past the end with a space so that the last word is checked too; any
    // non-letter ends a word. "Bold, Italc" yields "ITALC", one edit from "ITALIC".
    for (size_t i = 0; i <= upper.size(); ++i) {
        const char c = i < upper.size() ? upper[i] : ' ';
        if (c >= 'A' && c <= 'Z') {
            word += c;
            continue;
        }
        if (!word.empty() && std::find(words.begin(), words.end(), word) == words.end()) {
            ctx.Add(Severity::Warning, s, &e,
                    "font style word \"" + word + "\" sets no style" + DidYouMean(NearestName(word, words)));
            return;
        }
        word.clear();
    }
}

void CheckTypeWord(const Context& ctx, const Section& s, const Entry& e) {
    static const std::vector<std::string> words = {
        "Driver",        "Application",  "Contact",       "Document",   "System",
        "PDFReader",     "UAABusDriver", "HDAudioDriver", "InstallAll", "GoogleChrome",
        "GoogleToolbar", "Hotfix",       "OptaneDriver",  "RstDriver"};
    // The word list only feeds the suggestion; whether the value is a type is decided by
    // GetItemType, and a result of 0 counts as none.
    if (TSCDEnumEngine::GetItemType(0, e.value) == 0)
        ctx.Add(Severity::Error, s, &e,
                "\"" + e.value + "\" is not an item type" + DidYouMean(NearestName(e.value, words)));
}

void CheckCopyMode(const Context& ctx, const Section& s, const Entry& e) {
    int32_t n = 0;
    // These four spellings pass as they are. CopyOneFileOnly in another case, or near enough for
    // NearestName, is reported as being taken as a folder; any other integer is reported as a bad
    // mode; any other text passes as a folder.
    if (e.value == "0" || e.value == "1" || e.value == "2" || e.value == "CopyOneFileOnly") return;
    if (EqualsNoCase(e.value, "CopyOneFileOnly") ||
        NearestName(e.value, {"CopyOneFileOnly"}) == "CopyOneFileOnly")
        ctx.Add(Severity::Error, s, &e,
                "\"" + e.value + "\" is taken as a folder to copy (did you mean CopyOneFileOnly?)");
    else if (ParseIniInteger(e.value, n))
        ctx.Add(Severity::Error, s, &e,
                "copy mode " + e.value + " is not 0, 1, 2 or CopyOneFileOnly; it is taken as a folder");
}

// A non-integer gets CheckInteger's message. An integer outside the list is reported with the
// list, so INSTALLSRC "3" gives "install source 3 is not one of 1, 2".
void CheckChoice(const Context& ctx, const Section& s, const Entry& e, const IniKeySpec& row,
                 std::initializer_list<int> allowed, const char* what) {
    int32_t n = 0;
    if (!ParseIniInteger(e.value, n)) {
        CheckInteger(ctx, s, e, row);
        return;
    }
    if (std::find(allowed.begin(), allowed.end(), n) == allowed.end())
        ctx.Add(
            Severity::Error, s, &e, std::string(what) + " " + e.value + " is not one of " + [&] {
                std::string list;
                for (int a : allowed)
                    list += (list.empty() ? "" : ", ") + std::to_string(a);
                return list;
            }());
}

// Exactly four: a fifth digit makes an id no device reports.
bool IsHex4(std::string_view text) {
    // "10DE&..." passes, while "10D" and "10DE5" fail.
    return text.size() >= 4 &&
           std::all_of(text.begin(), text.begin() + 4, [](char c) { return HexDigit(c) >= 0; }) &&
           (text.size() == 4 || HexDigit(text[4]) < 0);
}

void CheckHardwareIds(const Context& ctx, const Section& s, const Entry& e) {
    // Ids are compared in upper case; an empty id from a stray comma is only a warning, and the
    // next id is still checked.
    const std::vector<std::string> ids = SplitCommaText(UpperCase(e.value));
    for (const std::string& id : ids) {
        if (id.empty()) {
            ctx.Add(Severity::Warning, s, &e, "empty hardware id (stray comma) matches nothing");
            continue;
        }
        const size_t slash = id.find('\\');
        const std::string bus = id.substr(0, slash);
        // The bus is the text before the first backslash; it must be non-empty and made only of A
        // to Z, digits and "_".
        const bool busOk =
            slash != std::string::npos && !bus.empty() && std::all_of(bus.begin(), bus.end(), [](char c) {
                return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
            });
        if (!busOk) {
            ctx.Add(Severity::Error, s, &e,
                    "\"" + id + "\" is not a hardware id (BUS\\ID, e.g. PCI\\VEN_8086&DEV_1234)");
            continue;
        }
        // Each field is searched from the backslash on, so only its first occurrence is checked,
        // and only the first bad field of an id is reported: "PCI\VEN_8086&DEV_12" fails at DEV_.
        for (const char* field : {"VEN_", "DEV_", "VID_", "PID_"}) {
            const size_t at = id.find(field, slash);
            if (at != std::string::npos && !IsHex4(std::string_view(id).substr(at + 4))) {
                ctx.Add(Severity::Error, s, &e,
                        "\"" + id + "\": " + field + " needs four hexadecimal digits");
                break;
            }
        }
    }
}

void CheckPciVendorId(const Context& ctx, const Section& s, const Entry& e) {
    int32_t raw = 0;
    if (!ParseIniInteger(e.value, raw)) {
        ctx.Add(Severity::Error, s, &e,
                "\"" + e.value + "\" is not an integer (device x 65536 + vendor, e.g. 0xFFFF10DE)");
        return;
    }
    // The signed value is read as 32 unsigned bits, with the device in the high half and the
    // vendor in the low half: 0xFFFF10DE has device 0xFFFF and vendor 0x10DE.
    const auto v = static_cast<uint32_t>(raw);
    // The cases are tested in this order, so 0xFFFF, whose device half is also 0, gets its own
    // message.
    if (v == 0xFFFF)
        ctx.Add(Severity::Warning, s, &e, "0xFFFF reads as absent: no PCI test is made");
    else if (v == 0xFFFFFFFF)
        ctx.Add(Severity::Warning, s, &e, "0xFFFFFFFF matches any PCI function");
    else if ((v >> 16) == 0)
        ctx.Add(Severity::Warning, s, &e,
                "device half is 0 and matches no device; 0xFFFF in a half matches any");
}

// known must be sorted for binary_search. Only the first unknown name is reported, with its
// suggestion; it is an error when every name is unknown and a warning otherwise.
void CheckOsList(const Context& ctx, const Section& s, const Entry& e,
                 const std::vector<std::string>& known) {
    const std::vector<std::string> names = SplitCommaText(UpperCase(e.value));
    size_t unknown = 0;
    std::string first, nearest;
    for (const std::string& n : names) {
        if (std::binary_search(known.begin(), known.end(), n)) continue;
        if (!unknown++) {
            first = n;
            nearest = NearestName(n, known);
        }
    }
    if (!unknown) return;
    if (unknown == names.size())
        ctx.Add(Severity::Error, s, &e,
                "names no known OS code or alias (\"" + first + "\"" + DidYouMean(nearest) +
                    "); never offered");
    else
        ctx.Add(Severity::Warning, s, &e,
                "\"" + first + "\" is no known OS code or alias" + DidYouMean(nearest));
}

void CheckConditions(const Context& ctx, const Section& s, const Entry& e, bool osFlag) {
    // OSFlag is matched in upper case and rewritten by RewriteOsFlagText before the check, while
    // other condition lists are checked as written. Only the first problem is shown, with a count
    // of the rest.
    std::string list = osFlag ? UpperCase(e.value) : e.value;
    // A value without a comma is one condition, as the readers take it.
    if (list.find(',') == std::string::npos) list = "\"" + list + "\"";
    if (osFlag) list = RewriteOsFlagText(list);
    const std::vector<std::string> problems = CheckConditionList(list);
    if (!problems.empty())
        ctx.Add(Severity::Error, s, &e,
                problems.front() +
                    (problems.size() > 1 ? " (and " + std::to_string(problems.size() - 1) + " more)" : ""));
}

// One instance is shared by every value check of a run; the mutable cache lets OsNamesOf fill it
// through the const reference that CheckValue gets.
struct ValueContext {
    const Document& doc;
    mutable std::vector<std::string> osNames; // filled when the first OS list is checked
    const std::vector<std::string>& OsNamesOf() const {
        if (osNames.empty()) osNames = OsNames(doc);
        return osNames;
    }
};

void CheckValue(const Context& ctx, const ValueContext& vc, const Section& s, const Entry& e,
                const IniKeySpec& row) {
    if (e.value.empty()) return; // an empty value reads as the default or as nothing
    // The key compared is the row's pattern, not the entry's key, so numbered rows are matched by
    // their pattern text, such as "HWID_%". These names are tested before the syntax switch and
    // take precedence over it.
    const std::string key = UpperCase(row.key);
    if (key == "INSTALLMETHOD") return CheckChoice(ctx, s, e, row, {0, 1, 2, 4, 5}, "install method");
    if (key == "INSTALLSRC") return CheckChoice(ctx, s, e, row, {1, 2}, "install source");
    if (key == "PCIVENDORID") return CheckPciVendorId(ctx, s, e);
    if (key == "HWID" || key == "NOTHWID" || key == "DETECTHWID" || key == "HWID_%")
        return CheckHardwareIds(ctx, s, e);
    if (key == "OSVERSION" || key == "OSVERSION_%") return CheckOsList(ctx, s, e, vc.OsNamesOf());
    if (key == "OSFLAG") return CheckConditions(ctx, s, e, true);
    switch (row.syntax) {
    case S::Integer:
        return CheckInteger(ctx, s, e, row);
    case S::Boolean:
        return CheckBoolean(ctx, s, e, row);
    case S::Point:
        return CheckPoint(ctx, s, e);
    case S::Colour:
        return CheckColour(ctx, s, e);
    case S::FontStyle:
        return CheckFontStyle(ctx, s, e);
    case S::TypeWord:
        return CheckTypeWord(ctx, s, e);
    case S::CopyMode:
        return CheckCopyMode(ctx, s, e);
    case S::ConditionList:
        return CheckConditions(ctx, s, e, false);
    case S::HardwareScript:
        // A script that does not parse gets only that error; the endless-loop test runs only on a
        // script that parses.
        if (std::string problem = CheckScript(e.value); !problem.empty())
            ctx.Add(Severity::Error, s, &e, "script does not run: " + problem);
        else if (std::string endless = EndlessLoop(e.value); !endless.empty())
            ctx.Add(Severity::Warning, s, &e, endless);
        return;
    default:
        return;
    }
}

// Names that some value refers to as $(name), upper case.
std::set<std::string> MacroNames(const Document& doc) {
    std::set<std::string> names;
    // Every section and entry counts here, shadowed and repeated ones too; an unclosed "$(" ends
    // the search in that value.
    for (const Section& s : doc.Sections())
        for (const Entry& e : s.entries)
            for (size_t at = e.value.find("$("); at != std::string::npos; at = e.value.find("$(", at + 2)) {
                const size_t close = e.value.find(')', at + 2);
                if (close == std::string::npos) break;
                names.insert(UpperCase(std::string_view(e.value).substr(at + 2, close - at - 2)));
            }
    return names;
}

void CheckUnknownSection(const Context& ctx, const Section& s) {
    // When ctx.Full(), the finding is added without a reason, and the suggestion search over all
    // section names is skipped.
    if (ctx.Full()) return ctx.Add(Severity::Warning, s, nullptr, {});
    std::string reason = "unknown section, read by nothing";
    const int n = ItemNumberOf(s.name);
    // "Item_0" or "Item_x" gets this reason instead.
    if (StartsWithNoCase(s.name, "Item_") && n <= 0)
        reason = "not an item section (items are numbered from 1)";
    ctx.Add(Severity::Warning, s, nullptr,
            reason + DidYouMean(NearestName(s.name, SectionCandidates(s.name))));
}

} // namespace

int ItemNumberOf(const std::string& sectionName) {
    // Returns the number after the five characters of "Item_" when the name matches "Item_#":
    // "Item_12" gives 12, while a non-item name or a number past 0x7FFFFFFF gives 0.
    if (!IniNameMatches("Item_#", sectionName)) return 0;
    int64_t n = 0;
    return ParseDecimal64(sectionName.substr(5), n) && n <= 0x7FFFFFFF ? static_cast<int>(n) : 0;
}

void CheckSectionsAndValues(Context& ctx) {
    const Document& doc = ctx.doc;
    // These are gathered once, before the loop, because every section's check needs them.
    const std::set<std::string> models = ModelNames(doc);
    const auto substitutions = SubstitutionSections(doc);
    const std::set<std::string> modelListKeys = ModelListKeys(doc);
    const std::set<std::string> macroNames = MacroNames(doc);
    const ValueContext vc{doc, {}};
    for (const Section& s : doc.Sections()) {
        if (s.shadowed || s.name.empty()) continue;
        const std::string upper = UpperCase(s.name);
        std::string_view pattern = SectionPattern(s.name);
        if (pattern.empty()) {
            // A section unknown by name may be a [Substitution] group, which is checked against
            // the keys of the section it is copied into, or a board model's section, which is
            // checked as kModelSection.
            auto sub = std::find_if(substitutions.begin(), substitutions.end(),
                                    [&](const auto& p) { return p.first == upper; });
            if (sub != substitutions.end())
                pattern = SectionPattern(sub->second);
            else if (models.count(upper))
                pattern = kModelSection;
            else if (pattern.empty()) {
                CheckUnknownSection(ctx, s);
                continue;
            }
            if (pattern.empty()) continue; // copied into a section of free keys
        }
        if (pattern == "Item_#" && ItemNumberOf(s.name) > ctx.itemQuantity)
            ctx.Add(Severity::Warning, s, nullptr,
                    "never read: [Config] ItemQuantity is " + std::to_string(ctx.itemQuantity));
        // "PreItem_" is eight characters long, so "PreItem_2" is numbered as "Item_2"; with
        // PreItemQuantity 1 it is never read.
        if (pattern == "PreItem_#" && ItemNumberOf("Item_" + s.name.substr(8)) > ctx.preItemQuantity)
            ctx.Add(Severity::Warning, s, nullptr,
                    "never read: [Config] PreItemQuantity is " + std::to_string(ctx.preItemQuantity));
        // Patterns without rows take any key, so their entries are not checked.
        if (!ChecksKeys(pattern)) continue;
        for (const Entry& e : s.entries) {
            // Entries without "=", repeated keys and empty keys are not checked here.
            if (!e.hasEquals || e.repeated || e.key.empty()) continue;
            const IniKeySpec* row = FindKey(pattern, e.key);
            if (!row) {
                // Keys that ModelNameChkSrc names as model lists are read as such, so they are not
                // unknown.
                if (pattern == "Config" && modelListKeys.count(UpperCase(e.key))) continue;
                // Under ctx.Full() no suggestion is searched, and the warning carries none.
                const std::string nearest =
                    ctx.Full() ? std::string() : NearestName(e.key, KeyCandidates(pattern, e.key));
                // The string table holds texts of the disc's own too; only a near miss of a text
                // the program reads, which nothing names, is a slip.
                if (pattern == "StringTable" && (nearest.empty() || macroNames.count(UpperCase(e.key))))
                    continue;
                ctx.Add(Severity::Warning, s, &e, "unknown key, read by nothing" + DidYouMean(nearest));
                continue;
            }
            CheckValue(ctx, vc, s, e, *row);
        }
    }
}

} // namespace kor::lint
