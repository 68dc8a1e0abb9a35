#include "Config/Lint/Finding.h"

#include <algorithm>

namespace kor::lint {

const char* SeverityName(Severity severity) {
    return severity == Severity::Error ? "error" : "warning";
}

void SortFindings(Findings& findings) {
    std::stable_sort(findings.begin(), findings.end(), [](const Finding& a, const Finding& b) {
        if (a.line != b.line) return a.line < b.line;
        if (a.section != b.section) return a.section < b.section;
        return a.key < b.key;
    });
}

int FindingsStatus(const Findings& findings) {
    int status = 0;
    for (const Finding& f : findings)
        status = std::max(status, f.severity == Severity::Error ? 2 : 1);
    return status;
}

} // namespace kor::lint
