#pragma once
// The install journal: one line per step of a run (download, extraction, install, restart, end)
// appended to a text file in the work folder and flushed with each line, so that a support person
// can read what happened across restarts. Best effort: a journal that cannot be written is logged
// once and the run goes on.
#include <cstdint>
#include <string>

namespace kor {

inline constexpr const char* kJournalFileName = "InstallJournal.txt";

struct JournalEntry {
    int32_t item = 0;
    std::string action; // "download", "extract", "install", "restart", "end", ...
    int32_t source = 0; // 1 disc, 2 download server, 0 not known
    std::string result; // "Done", "Error", "Started", ...
    int64_t exitCode = -1;
    bool restart = false;
};

// "<time>\tItem_<n>\t<action>\tsource=<s>\t<result>\texit=<code or ->\trestart=<0|1>"
std::string JournalLine(const std::string& time, const JournalEntry& entry);

class InstallJournal {
public:
    // path: the journal file; empty: the work folder's.
    explicit InstallJournal(std::string path = {});
    void Append(const JournalEntry& entry);
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
    bool m_failed = false;
};

} // namespace kor
