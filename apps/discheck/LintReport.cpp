/*
 * Formats lint findings two ways: as text, one finding per line, and as a single JSON object. Both
 * walk the findings in order, and every JSON string field goes through JsonQuote.
 */
#include "LintReport.h"

#include "Report.h"

namespace kor {

std::string LintText(const lint::Findings& findings) {
    std::string out;
    for (const lint::Finding& f : findings) {
        // The line number is always printed; the section and key only when they are not empty.
        out += std::string(lint::SeverityName(f.severity)) + " Setup.ini:" + std::to_string(f.line);
        if (!f.section.empty()) out += " [" + f.section + "]";
        if (!f.key.empty()) out += " " + f.key;
        out += ": " + f.reason + "\n";
    }
    return out;
}

std::string LintJson(const lint::Findings& findings) {
    std::string out = "{\"findings\":[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const lint::Finding& f = findings[i];
        // A comma goes before every object but the first, so the array stays valid JSON when
        // empty.
        out += std::string(i ? "," : "") + "{\"severity\":" + JsonQuote(lint::SeverityName(f.severity)) +
               ",\"section\":" + JsonQuote(f.section) + ",\"key\":" + JsonQuote(f.key) +
               ",\"line\":" + std::to_string(f.line) + ",\"reason\":" + JsonQuote(f.reason) + "}";
    }
    // The counts include the findings past the listing's cap.
    const lint::FindingCounts counts = lint::CountFindings(findings);
    // The totals come from CountFindings, not from the number of objects listed.
    return out + "],\"errors\":" + std::to_string(counts.errors) +
           ",\"warnings\":" + std::to_string(counts.warnings) + "}\n";
}

} // namespace kor
