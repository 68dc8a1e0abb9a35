/*
 * Holds the linter's entry points: LintDisc reads a folder's Setup.ini under a size cap and
 * indexes the folder's files, then LintSetupIni parses the bytes and runs the checks in a fixed
 * order on one shared Context. The findings are sorted, and one summary of the findings that were
 * dropped is appended at the end.
 */
#include "Config/Lint/Lint.h"

#include <filesystem>

#include "Config/IniFile.h"
#include "Config/Lint/Document.h"
#include "Config/Lint/Items.h"
#include "Config/Lint/Strings.h"
#include "Config/Lint/Values.h"
#include "Module/Utility/HostFile.h"

namespace kor::lint {

namespace {

// The default also stands when the key is missing or its value is not an integer.
int IntegerOr(const Document& doc, const char* section, const char* key, int def) {
    int32_t v = def;
    const Entry* e = doc.Get(section, key);
    return e && ParseIniInteger(e->value, v) ? v : def;
}

} // namespace

Findings LintSetupIni(std::string_view bytes, const DiscIndex* disc) {
    Findings out;
    Document doc;
    size_t droppedErrors = 0, droppedWarnings = 0;
    // When parsing fails, only the parser's own findings are returned: no check runs and nothing
    // is counted as dropped.
    if (doc.Parse(bytes, out)) {
        Context ctx{doc, disc, out};
        // These are set before the checks run, because the checks warn of item sections numbered
        // past these counts.
        ctx.itemQuantity = IntegerOr(doc, "Config", "ItemQuantity", 100);
        ctx.preItemQuantity = IntegerOr(doc, "Config", "PreItemQuantity", 1);
        CheckSectionsAndValues(ctx);
        CheckItems(ctx);
        CheckMacros(ctx);
        CheckFiles(ctx);
        droppedErrors = doc.DroppedErrors() + ctx.droppedErrors;
        droppedWarnings = doc.DroppedWarnings() + ctx.droppedWarnings;
    }
    // The summary is appended after sorting so that it always comes last.
    SortFindings(out);
    if (droppedErrors || droppedWarnings) out.push_back(MoreFindings(droppedErrors, droppedWarnings));
    return out;
}

Findings LintDisc(const std::string& folder) {
    namespace fs = std::filesystem;
    const fs::path path = fs::path(folder) / "Setup.ini";
    std::error_code ec;
    const auto size = fs::file_size(path, ec);
    if (ec || !fs::is_regular_file(path, ec))
        return {{Severity::Error, {}, {}, 0, "no readable Setup.ini in " + folder}};
    // Not read at all: the size alone says enough.
    if (size > Document::kMaxBytes) return {Document::TooLarge(size)};
    // The size is not trusted (some files report 0 and fail when read): the reading decides.
    std::string bytes, reason;
    // The path is passed to ReadHostFile as its UTF-8 bytes.
    const std::u8string name = path.u8string();
    if (!ReadHostFile(std::string(name.begin(), name.end()), Document::kMaxBytes, bytes, reason))
        return {{Severity::Error, {}, {}, 0, "Setup.ini cannot be read: " + reason}};
    DiscIndex disc;
    disc.Load(folder);
    return LintSetupIni(bytes, &disc);
}

} // namespace kor::lint
