#pragma once
// Detects the installed version of every tabbed item of a Setup.ini copy and writes the results
// into that copy, on a thread of its own.
#include <atomic>
#include <string>

namespace kor {

class TSCDEnumEngine;

// The body of one run: writes <alias>_Version and Version into each tabbed item with a detected
// version and saves the file. False when the file cannot be saved.
bool RetrieveVersions(TSCDEnumEngine& engine, const std::string& iniPath, const std::string& boardModel);

class TRetrieveVersion {
public:
    // Starts the thread with the shared engine; done becomes 1 when the run has ended. The
    // thread owns everything it uses and frees it at the end.
    static void Start(const std::string& iniPath, const std::string& boardModel, std::atomic<int>* done);
};

}  // namespace kor
