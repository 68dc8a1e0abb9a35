#include "LintReport.h"

#include "Report.h"

namespace kor {

std::string LintText(const lint::Findings& findings) {
    std::string out;
    for (const lint::Finding& f : findings) {
        out += std::string(lint::SeverityName(f.severity)) + " Setup.ini:" + std::to_string(f.line);
        if (!f.section.empty()) out += " [" + f.section + "]";
        if (!f.key.empty()) out += " " + f.key;
        out += ": " + f.reason + "\n";
    }
    return out;
}

std::string LintJson(const lint::Findings& findings) {
    std::string out = "{\"findings\":[";
    size_t errors = 0;
    for (size_t i = 0; i < findings.size(); ++i) {
        const lint::Finding& f = findings[i];
        if (f.severity == lint::Severity::Error) ++errors;
        out += std::string(i ? "," : "") + "{\"severity\":" + JsonQuote(lint::SeverityName(f.severity)) +
               ",\"section\":" + JsonQuote(f.section) + ",\"key\":" + JsonQuote(f.key) +
               ",\"line\":" + std::to_string(f.line) + ",\"reason\":" + JsonQuote(f.reason) + "}";
    }
    return out + "],\"errors\":" + std::to_string(errors) +
           ",\"warnings\":" + std::to_string(findings.size() - errors) + "}\n";
}

} // namespace kor
