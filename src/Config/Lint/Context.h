#pragma once
// What every check of one lint run shares: the parsed file, the disc's files, the findings.
#include <string>
#include <vector>

#include "Config/Lint/Document.h"
#include "Config/Lint/Finding.h"

namespace kor::lint {

class DiscIndex;

struct Context {
    const Document& doc;
    const DiscIndex* disc; // null: files are not looked for
    Findings& out;
    int itemQuantity = 100;
    int preItemQuantity = 1;
    mutable size_t droppedErrors = 0, droppedWarnings = 0; // findings past kMaxFindings

    bool Full() const { return out.size() >= kMaxFindings; }
    void Add(Severity severity, const Section& section, const Entry* entry, std::string reason) const {
        if (Full()) {
            ++(severity == Severity::Error ? droppedErrors : droppedWarnings);
            return;
        }
        out.push_back({severity, section.name, entry ? entry->key : std::string(),
                       entry ? entry->line : section.line, std::move(reason)});
    }
};

// The item number of an "Item_<n>" section name; 0 when it is not one.
int ItemNumberOf(const std::string& sectionName);

} // namespace kor::lint
