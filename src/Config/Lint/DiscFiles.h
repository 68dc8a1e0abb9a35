#pragma once
// The files of a disc, and the names Setup.ini gives them: commands, archives, pictures, fonts,
// language files. A name resolves as the program resolves it - relative to the disc folder (the
// folder of Setup.ini and of the program), with the disc folder macros; one that exists only with
// other letter case is reported with the case on the disc, which matters where the disc is
// case-sensitive.
#include <string>
#include <unordered_map>
#include <vector>

#include "Config/Lint/Context.h"

namespace kor::lint {

class DiscIndex {
public:
    // Walks the folder (at most kMaxEntries names). False when it cannot be read.
    static constexpr size_t kMaxEntries = 200000;
    bool Load(const std::string& folder);
    // Relative paths with "/" separators; folders are implied by their files and listed too.
    void Add(const std::string& relativePath, bool isFolder);

    // A symbolic link on the disc leading off it (or nowhere): the program cannot follow it.
    void AddOutsideLink(const std::string& relativePath);

    enum class Match { Missing, Exact, OtherCase, OutsideLink };
    // A relative path ("\" or "/" separators); actual gets the path as the disc spells it.
    Match Look(const std::string& relativePath, bool folder, std::string& actual) const;

private:
    struct Name {
        std::string actual;
        bool isFolder = false;
    };
    std::unordered_map<std::string, Name> m_exact;              // as spelled
    std::unordered_map<std::string, std::vector<Name>> m_lower; // lower-cased
    std::unordered_map<std::string, std::string> m_outside;     // lower-cased -> as spelled
};

enum class NamePlace {
    OffDisc,   // other folder macros, drives, web addresses, other macros: not looked for
    OnDisc,    // relative gets the path below the disc folder
    LeavesDisc // ".." steps climb above the disc folder: nothing there is on the disc
};
// A configured name as a path relative to the disc folder: the disc folder macros removed, ".\"
// and "." steps dropped.
NamePlace DiscRelativePath(const std::string& name, std::string& relative);

void CheckFiles(Context& ctx);

} // namespace kor::lint
