/*
 * Appends one tab-separated line per install step to a journal file, stamped with UTC wall-clock
 * time. Each Append creates the folder, opens the file for appending, writes and closes; without a
 * writer it appends the text directly.
 */
#include "Install/Queue/InstallJournal.h"

#include <chrono>
#include <ctime>

#include "Module/Utility/Log.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"

namespace kor {

namespace {

std::string WallClockText() {
    const std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm parts{};
#ifdef _WIN32
    gmtime_s(&parts, &now);
#else
    gmtime_r(&now, &parts);
#endif
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%SZ", &parts);
    return text;
}

} // namespace

// Example: item 5, action "install", source 2, result "ok", exit -1, restart true gives
// "T\tItem_5\tinstall\tsource=2\tok\texit=-\trestart=1"; any negative exit prints "-".
std::string JournalLine(const std::string& time, const JournalEntry& entry) {
    return time + "\tItem_" + std::to_string(entry.item) + "\t" + entry.action +
           "\tsource=" + std::to_string(entry.source) + "\t" + entry.result +
           "\texit=" + (entry.exitCode < 0 ? std::string("-") : std::to_string(entry.exitCode)) +
           "\trestart=" + (entry.restart ? "1" : "0");
}

InstallJournal::InstallJournal(std::string path) : m_path(std::move(path)) {
    if (m_path.empty()) m_path = WorkFolder() + "\\" + kJournalFileName;
}

void InstallJournal::Append(const JournalEntry& entry) {
    const size_t slash = m_path.find_last_of('\\');
    if (slash != std::string::npos) Files().CreateFolders(m_path.substr(0, slash));
    // One line per call through a writer of its own: closed (and so flushed) before the next step.
    std::unique_ptr<IFileWriter> writer = Files().OpenWrite(m_path, true);
    const std::string line = JournalLine(WallClockText(), entry) + "\r\n";
    bool ok = false;
    if (writer) {
        ok = writer->Write(line.data(), line.size());
        ok = writer->Close() && ok;
    } else {
        ok = Files().AppendFile(m_path, line);
    }
    // m_failed limits a run of failures to one log line until a write succeeds again.
    if (!ok && !m_failed) LogLine("Install journal cannot be written: " + m_path);
    m_failed = !ok;
}

} // namespace kor
