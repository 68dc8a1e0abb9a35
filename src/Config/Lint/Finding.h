#pragma once
// One thing the disc linter found in a Setup.ini: where (section, key, line) and why, one line.
#include <string>
#include <vector>

namespace kor::lint {

enum class Severity { Warning, Error };

struct Finding {
    Severity severity = Severity::Warning;
    std::string section; // empty: the file as a whole
    std::string key;     // empty: the section or line as a whole
    int line = 0;        // 1-based; 0 when no line applies
    std::string reason;
    // Only on a report's closing "more findings" line: the findings it stands for.
    size_t moreErrors = 0, moreWarnings = 0;
};

using Findings = std::vector<Finding>;

// A report stops listing here (and says how many more there were): a file that is wrong on every
// line needs no million lines to say so, nor the time to find near misses for each.
inline constexpr size_t kMaxFindings = 1000;

const char* SeverityName(Severity severity);
// Sorted by line, then by section and key, so reports read top to bottom.
void SortFindings(Findings& findings);
struct FindingCounts {
    size_t errors = 0, warnings = 0;
};
// Listed findings and those the closing line stands for; that line itself is not counted.
FindingCounts CountFindings(const Findings& findings);
// 0 none, 1 warnings only, 2 any error, listed or not.
int FindingsStatus(const Findings& findings);
// The closing line for findings past kMaxFindings: an error when any of them is one.
Finding MoreFindings(size_t errors, size_t warnings);

} // namespace kor::lint
