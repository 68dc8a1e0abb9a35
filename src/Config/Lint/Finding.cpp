/*
 * Helpers over a list of findings: a stable sort into reading order, counts, an exit status, and
 * the closing line for findings past the limit. CountFindings, and FindingsStatus through it,
 * count a closing line by the moreErrors and moreWarnings it carries, not by its own severity.
 */
#include "Config/Lint/Finding.h"

#include <algorithm>

namespace kor::lint {

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

void SortFindings(Findings& findings) {
    // The sort is stable, so findings that tie on line, section and key keep the order they were
    // added in.
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        if (a.section != b.section) return a.section < b.section;
        return a.key < b.key;
    });
}

FindingCounts CountFindings(const Findings& findings) {
    FindingCounts counts;
    for (const Finding& f : findings) {
        // MoreFindings(0, 0) carries no counts, so it falls to the else branch and counts as one
        // warning.
        if (f.moreErrors || f.moreWarnings) {
            counts.errors += f.moreErrors;
            counts.warnings += f.moreWarnings;
        } else {
            ++(f.severity == Severity::Error ? counts.errors : counts.warnings);
        }
    }
    return counts;
}

int FindingsStatus(const Findings& findings) {
    const FindingCounts counts = CountFindings(findings);
    return counts.errors ? 2 : counts.warnings ? 1 : 0;
}

Finding MoreFindings(size_t errors, size_t warnings) {
    std::string reason = std::to_string(errors + warnings) + " more findings are not listed";
    if (errors) reason += ", " + std::to_string(errors) + " of them errors";
    // The closing line is an error when any dropped finding is one, so its severity matches
    // FindingsStatus.
    Finding f{errors ? Severity::Error : Severity::Warning, {}, {}, 0, std::move(reason)};
    f.moreErrors = errors;
    f.moreWarnings = warnings;
    return f;
}

} // namespace kor::lint
