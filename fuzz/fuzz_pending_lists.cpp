// The stored install-run lists as a restart finds them: any value type, any byte count, for every
// list name and the mode. The input is a run of records: name selector, type selector, a length
// byte and that many data bytes. Reading never fails loudly, a list read back after it is stored
// is the same list, and removing the head shifts the rest by one.
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <vector>

#include "Install/Queue/PendingLists.h"
#include "Platform/Sim/SimRegistry.h"

using namespace kor;

namespace {

const char* const kNames[] = {kDriverList, kFileSrcList, kDLList, kExtractList, kDLErrorList, kInstallMode};
constexpr uint32_t kTypes[] = {kRegBinary, kRegBinary, kRegBinary,  kRegSz,       kRegDword,
                               kRegQword,  kRegNone,   kRegMultiSz, kRegExpandSz, 0x12345678};

void Check(bool holds) {
    if (!holds) std::abort();
}

bool SameList(const StoredList& a, const StoredList& b) {
    return a.count == b.count && a.entries == b.entries;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    SimRegistry registry;
    size_t at = 0;
    while (at + 3 <= size) {
        const char* name = kNames[data[at] % std::size(kNames)];
        RegValue value;
        value.type = kTypes[data[at + 1] % std::size(kTypes)];
        // Lengths past a full list (404 bytes) come from a scale bit, so long lists stay reachable.
        size_t length = data[at + 2];
        if (data[at + 1] & 0x80) length *= 4;
        at += 3;
        length = std::min(length, size - at);
        value.data.assign(data + at, data + at + length);
        at += length;
        registry.WriteValue(Hive::CurrentUser, kPendingKey, name, RegView::Default, value);
    }

    PendingLists lists(registry);
    (void)lists.ReadMode();
    for (const char* name : kNames) {
        StoredList list;
        const bool read = lists.Read(name, list);
        Check(list.count <= kListRoom);
        for (size_t i = list.count; i < kListRoom; ++i)
            Check(list.entries[i] == 0);
        if (!read) {
            Check(list.count == 0);
            continue;
        }
        Check(list.ToVector().size() == list.count);
        Check(list.Head() == (list.count ? list.entries[0] : 0));

        // What was read, stored again, reads back the same.
        Check(lists.Write(name, list.ToVector()));
        StoredList again;
        Check(lists.Read(name, again));
        Check(SameList(list, again));

        // Removing the head leaves the rest, moved up by one.
        if (list.count == 0) continue;
        Check(lists.RemoveHead(name));
        StoredList rest;
        Check(lists.Read(name, rest));
        Check(rest.count == list.count - 1);
        for (size_t i = 0; i < rest.count; ++i)
            Check(rest.entries[i] == list.entries[i + 1]);

        // Up to the marker: a prefix ending at the first end marker, when there is one.
        const std::vector<int32_t> whole = list.ToVector();
        const std::vector<int32_t> head = UpToMarker(whole);
        Check(head.size() <= whole.size());
        for (size_t i = 0; i < head.size(); ++i) {
            Check(head[i] == whole[i]);
            Check(!IsEndMarker(head[i]) || i + 1 == head.size());
        }
        if (head.size() < whole.size()) Check(!head.empty() && IsEndMarker(head.back()));
    }
    return 0;
}
