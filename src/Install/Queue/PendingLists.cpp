/*
 * Keeps a run's pending lists as binary registry values under the current user's pending key, each
 * entry a 32-bit little-endian integer, with the install mode as a DWORD beside them. Reads accept
 * damaged values (not binary, a ragged length, too many entries), take what can be used and log
 * the rest; Mend writes such a value back in its usable form. Every write, removal and mode write
 * counts m_writes, flushes where shown, and passes the value name to the process-wide write
 * observer when one is set.
 */
#include "Install/Queue/PendingLists.h"

#include "Module/Utility/Log.h"

namespace kor {

namespace {

int32_t LittleEndianAt(const std::vector<uint8_t>& data, size_t index) {
    // Entry i takes bytes 4i to 4i+3, least significant first. For example, bytes 02 01 00 00 read
    // 258 and FF FF FF FF read -1. Callers pass only indexes of whole entries.
    const size_t at = index * 4;
    uint32_t v = uint32_t(data[at]) | uint32_t(data[at + 1]) << 8 | uint32_t(data[at + 2]) << 16 |
                 uint32_t(data[at + 3]) << 24;
    return static_cast<int32_t>(v);
}

PendingWriteObserver& WriteObserver() {
    // A function-local static exists from first use; while it holds no function, Written notifies
    // nobody.
    static PendingWriteObserver observer;
    return observer;
}

void Written(const char* name) {
    if (WriteObserver()) WriteObserver()(name);
}

} // namespace

void SetPendingWriteObserver(PendingWriteObserver observer) {
    WriteObserver() = std::move(observer);
}

bool PendingLists::Read(const char* name, StoredList& out, bool quiet) {
    // out is reset first, so a failed read leaves an empty list. quiet silences the logs, which
    // Mend uses after writing its own message.
    out = StoredList{};
    RegValue value;
    if (!m_registry.ReadValue(Hive::CurrentUser, kPendingKey, name, RegView::Default, value)) return false;
    if (value.type != kRegBinary) {
        if (!quiet)
            LogLine(std::string("Pending list ") + name + " is not binary (type " +
                    std::to_string(value.type) + "); read as absent");
        return false;
    }
    const size_t whole = value.data.size() / 4;
    if (value.data.size() % 4 != 0 && !quiet)
        LogLine(std::string("Pending list ") + name + " has " + std::to_string(value.data.size()) +
                " bytes; the broken last entry is dropped");
    // Examples: 10 bytes read 2 entries and drop the last 2 bytes; 3 bytes read as absent; 0 bytes
    // read as a present, empty list.
    if (whole == 0 && !value.data.empty()) return false;
    if (whole > kListRoom && !quiet)
        LogLine(std::string("Pending list ") + name + " holds " + std::to_string(whole) +
                " entries; only the first " + std::to_string(kListRoom) + " are read");
    out.count = std::min(whole, kListRoom);
    for (size_t i = 0; i < out.count; ++i)
        out.entries[i] = LittleEndianAt(value.data, i);
    return true;
}

bool PendingLists::Mend(const char* name) {
    RegValue value;
    if (!m_registry.ReadValue(Hive::CurrentUser, kPendingKey, name, RegView::Default, value)) return false;
    const std::string tag = std::string("Pending list ") + name;
    const size_t whole = value.type == kRegBinary ? value.data.size() / 4 : 0;
    // A value that is not binary, or holds no whole entry, is deleted. That includes a zero-length
    // value, which Read would accept as an empty list.
    if (value.type != kRegBinary || whole == 0) {
        LogLine(tag +
                (value.type != kRegBinary
                     ? " is not binary (type " + std::to_string(value.type) + ")"
                     : " holds no whole entry (" + std::to_string(value.data.size()) + " bytes)") +
                "; removed");
        DeleteValue(name);
        return false;
    }
    // A whole, fitting value is left untouched. Otherwise it is read quietly and written back,
    // e.g. 9 bytes become 8 bytes holding 2 entries.
    if (value.data.size() % 4 == 0 && whole <= kListRoom) return true;
    StoredList list;
    Read(name, list, true);
    LogLine(tag +
            (whole > kListRoom
                 ? " holds " + std::to_string(whole) + " entries; only the first " +
                       std::to_string(kListRoom) + " are read"
                 : " has " + std::to_string(value.data.size()) + " bytes; the broken last entry is dropped") +
            ", and the list is stored so");
    Write(name, list.ToVector());
    return true;
}

bool PendingLists::Write(const char* name, const std::vector<int32_t>& entries) {
    size_t count = entries.size();
    if (count > kListRoom) {
        LogLine(std::string("Pending list ") + name + ": " + std::to_string(count) + " entries cut to " +
                std::to_string(kListRoom));
        count = kListRoom;
    }
    RegValue value;
    value.type = kRegBinary;
    value.data.reserve(count * 4);
    for (size_t i = 0; i < count; ++i) {
        const uint32_t v = static_cast<uint32_t>(entries[i]);
        for (int shift = 0; shift < 32; shift += 8)
            value.data.push_back(static_cast<uint8_t>(v >> shift));
    }
    // The write is counted before it is tried. The key is flushed and the observer told even when
    // the write failed; true needs both the write and the flush.
    ++m_writes;
    const bool ok = m_registry.WriteValue(Hive::CurrentUser, kPendingKey, name, RegView::Default, value);
    if (!ok) LogLine(std::string("Pending list ") + name + " could not be stored");
    const bool flushed = Flush();
    Written(name);
    return flushed && ok;
}

bool PendingLists::RemoveHead(const char* name) {
    StoredList list;
    // An absent or unreadable list gives false with nothing written. An empty list is written back
    // still empty. For example, {12, 7, M} becomes {7, M}.
    if (!Read(name, list)) return false;
    std::vector<int32_t> rest = list.ToVector();
    if (!rest.empty()) rest.erase(rest.begin());
    return Write(name, rest);
}

bool PendingLists::DeleteValue(const char* name) {
    ++m_writes;
    const bool ok = m_registry.DeleteValue(Hive::CurrentUser, kPendingKey, name, RegView::Default);
    const bool flushed = Flush();
    Written(name);
    return flushed && ok;
}

bool PendingLists::DeleteKey() {
    ++m_writes;
    // The whole key goes, with every list and the mode in it. It is not flushed, and the observer
    // gets an empty name.
    const bool ok = m_registry.DeleteKeyTree(Hive::CurrentUser, kPendingKey, RegView::Default);
    Written("");
    return ok;
}

uint32_t PendingLists::ReadMode() {
    uint32_t mode = 0;
    // An absent or unreadable mode reads 0.
    if (!RegReadDword(m_registry, Hive::CurrentUser, kPendingKey, kInstallMode, mode)) return 0;
    return mode;
}

bool PendingLists::WriteMode(uint32_t mode) {
    ++m_writes;
    const bool ok = RegWriteDword(m_registry, Hive::CurrentUser, kPendingKey, kInstallMode, mode);
    const bool flushed = Flush();
    Written(kInstallMode);
    return flushed && ok;
}

bool PendingLists::Flush() {
    return m_registry.Flush(Hive::CurrentUser, kPendingKey, RegView::Default);
}

std::vector<int32_t> UpToMarker(const std::vector<int32_t>& entries) {
    // Copies up to and including the first end marker; a list without one is copied whole. For
    // example, {4, 9, M, 3} with M an end marker gives {4, 9, M}.
    std::vector<int32_t> out;
    for (int32_t e : entries) {
        out.push_back(e);
        if (IsEndMarker(e)) break;
    }
    return out;
}

} // namespace kor
