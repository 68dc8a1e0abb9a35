#include "Config/Lint/Lint.h"

#include <filesystem>
#include <fstream>

#include "Config/IniFile.h"
#include "Config/Lint/Document.h"
#include "Config/Lint/Items.h"
#include "Config/Lint/Strings.h"
#include "Config/Lint/Values.h"

namespace kor::lint {

namespace {

int IntegerOr(const Document& doc, const char* section, const char* key, int def) {
    int32_t v = def;
    const Entry* e = doc.Get(section, key);
    return e && ParseIniInteger(e->value, v) ? v : def;
}

} // namespace

Findings LintSetupIni(std::string_view bytes, const DiscIndex* disc) {
    Findings out;
    Document doc;
    size_t dropped = 0;
    if (doc.Parse(bytes, out)) {
        Context ctx{doc, disc, out};
        ctx.itemQuantity = IntegerOr(doc, "Config", "ItemQuantity", 100);
        ctx.preItemQuantity = IntegerOr(doc, "Config", "PreItemQuantity", 1);
        CheckSectionsAndValues(ctx);
        CheckItems(ctx);
        CheckMacros(ctx);
        CheckFiles(ctx);
        dropped = doc.Dropped() + ctx.dropped;
    }
    SortFindings(out);
    if (dropped)
        out.push_back(
            {Severity::Warning, {}, {}, 0, std::to_string(dropped) + " more findings are not listed"});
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
    std::ifstream in(path, std::ios::binary);
    std::string bytes(static_cast<size_t>(size), '\0');
    if (!in.read(bytes.data(), static_cast<std::streamsize>(bytes.size())))
        return {{Severity::Error, {}, {}, 0, "Setup.ini cannot be read"}};
    DiscIndex disc;
    disc.Load(folder);
    return LintSetupIni(bytes, &disc);
}

} // namespace kor::lint
