/*
 * Warns of $(name) macros that nothing defines, with at most one warning per entry. In an item's
 * keys other than its shown texts, a name must be a key of the same item section; everywhere else
 * it must be a key of [StringTable], and inside the table itself a key of any item section also
 * counts. Folder macros and the reserved names always pass.
 */
#include "Config/Lint/Strings.h"

#include <set>

#include "Module/Utility/Text.h"

namespace kor::lint {

namespace {

const std::set<std::string>& FolderMacros() {
    static const std::set<std::string> names = {"CURRENTDIR",       "WINDIR",     "TEMPDIR",   "SYSDIR",
                                                "COMMONDESKTOPDIR", "INIFILEDIR", "PROGRAMDIR"};
    return names;
}

// These names are compared with exact case, whereas the folder macros are matched upper-case.
bool IsReserved(const std::string& name) {
    return name == "Model_Name" || name == "OS_Name" || name == "System_Name";
}

// Item keys whose text is shown as it is configured, expanded against the string table.
bool IsShownText(const std::string& key) {
    const std::string upper = UpperCase(key);
    return upper == "TITLE" || upper == "DESCRIPTION" || upper == "WARNINGMESSAGE";
}

} // namespace

void CheckMacros(Context& ctx) {
    const Document& doc = ctx.doc;
    const Section* table = doc.Find("StringTable");
    // Status texts of the string table are expanded for one item: any item key may be named there.
    auto isItemKey = [&](const std::string& upper) {
        // True when any numbered item section has the key, whichever item that is.
        for (const Section& s : doc.Sections())
            if (s.keys.count(upper) && ItemNumberOf(s.name) > 0) return true;
        return false;
    };
    for (const Section& s : doc.Sections()) {
        if (s.shadowed) continue;
        const bool isItem = ItemNumberOf(s.name) > 0;
        const bool isTable = table == &s;
        for (const Entry& e : s.entries) {
            if (!e.hasEquals || e.repeated) continue;
            size_t at = e.value.find("$(");
            if (at == std::string::npos) continue;
            // An item's Title, Description and WarningMessage resolve against the string table,
            // just like texts outside items.
            const bool itemContext = isItem && !IsShownText(e.key);
            int reported = 0;
            // The cap stops the loop after the first warning for an entry, and each search resumes
            // two characters past the last "$(". In "$(WINDIR)\$(Foo)", WINDIR passes and Foo is
            // checked.
            for (; at != std::string::npos && reported < 1; at = e.value.find("$(", at + 2)) {
                const size_t close = e.value.find(')', at + 2);
                if (close == std::string::npos) {
                    ctx.Add(Severity::Warning, s, &e, "\"$(\" without a closing \")\"");
                    ++reported;
                    break;
                }
                const std::string name = e.value.substr(at + 2, close - at - 2);
                const std::string upper = UpperCase(name);
                if (FolderMacros().count(upper) || IsReserved(name)) continue;
                bool defined;
                if (itemContext)
                    defined = s.keys.count(upper) > 0;
                else
                    defined = (table && table->keys.count(upper)) || (isTable && isItemKey(upper));
                if (defined) continue;
                ctx.Add(Severity::Warning, s, &e,
                        itemContext
                            ? "$(" + name + ") names no key of [" + s.name + "]; it expands to nothing"
                            : "$(" + name + ") is not defined in [StringTable]; it shows as \"" + name +
                                  "\"");
                ++reported;
            }
        }
    }
}

} // namespace kor::lint
