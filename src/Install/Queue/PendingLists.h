#pragma once
// The pending state of an install run under HKCU\Software\Korvel\Setup: item lists as REG_BINARY
// arrays of little-endian int32 ending with an end marker, and the mode of the last start. Every
// write is flushed at once, so a restart right after it keeps it.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "Platform/Registry.h"

namespace kor {

inline constexpr const char* kPendingKey = "Software\\Korvel\\Setup";
inline constexpr const char* kDriverList = "DriverList";
inline constexpr const char* kFileSrcList = "FileSrcList";
inline constexpr const char* kDLList = "DLList";
inline constexpr const char* kExtractList = "ExtractList";
inline constexpr const char* kDLErrorList = "DLErrorList";
inline constexpr const char* kInstallMode = "InstallMode";

// End markers: the run ends (-1) or the machine restarts after the last item (-2).
inline constexpr int32_t kEndDone = -1;
inline constexpr int32_t kEndReboot = -2;
inline constexpr bool IsEndMarker(int32_t entry) {
    return entry == kEndDone || entry == kEndReboot;
}
// A list holds at most 100 items and its end marker.
inline constexpr size_t kListRoom = 101;
inline constexpr size_t kMaxListItems = kListRoom - 1;

struct StoredList {
    std::array<int32_t, kListRoom> entries{};
    size_t count = 0; // entries read, the end marker included when it was stored
    int32_t Head() const { return count ? entries[0] : 0; }
    // The entry after the head; 0 when there is none.
    int32_t Second() const { return count > 1 ? entries[1] : 0; }
    std::vector<int32_t> ToVector() const { return {entries.begin(), entries.begin() + count}; }
};

class PendingLists {
public:
    explicit PendingLists(IRegistry& registry) : m_registry(registry) {}

    // Reads a list into 101 zero-filled entries. A missing value, one of another type and one
    // shorter than an entry count as absent (false). An odd byte length drops the broken tail and
    // a longer list its excess, each with one log line unless quiet.
    bool Read(const char* name, StoredList& out, bool quiet = false);
    // Once per load, before a stored run is used: a value that cannot be read as a list (another
    // type, no whole entry) is removed; a broken tail or entries past 101 are cut and the list is
    // stored again. One log line for each; false when the value is absent or was removed.
    bool Mend(const char* name);
    // Stores the entries (at most 101 are kept, with a log line) and flushes the key.
    bool Write(const char* name, const std::vector<int32_t>& entries);
    // Stores the list without its first entry; false when it cannot be read.
    bool RemoveHead(const char* name);
    bool DeleteValue(const char* name);
    // The whole key with every value, "MainFormTitle" included.
    bool DeleteKey();
    // "InstallMode"; 0 when absent.
    uint32_t ReadMode();
    bool WriteMode(uint32_t mode);

    // Registry writes (values and deletions) since construction.
    uint64_t Writes() const { return m_writes; }

private:
    bool Flush();

    IRegistry& m_registry;
    uint64_t m_writes = 0;
};

// Told after every change of the stored state (a list or the mode stored, a value or the whole
// key deleted), with the value's name ("" for the key), in the order the changes happen. It is
// process-wide and meant for crash tests: they end a run right after each write in turn. Set it
// only while no run is in progress; an empty function removes it.
using PendingWriteObserver = std::function<void(const char* name)>;
void SetPendingWriteObserver(PendingWriteObserver observer);

// The entries up to and including the first end marker (all of them when there is none).
std::vector<int32_t> UpToMarker(const std::vector<int32_t>& entries);

} // namespace kor
