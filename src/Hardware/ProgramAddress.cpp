/*
 * Maps 32-bit program addresses to buffers. A 32-bit build casts pointers both ways and keeps no
 * table. A 64-bit build stores each buffer in the first free slot of g_slots under g_lock and
 * returns kBase plus the slot shifted by 20 bits. ProgramPointer splits an address back into slot
 * and offset and checks the requested range against the stored length. Unregistering clears a slot
 * for reuse.
 */
#include "Hardware/ProgramAddress.h"

#include <mutex>
#include <vector>

namespace kor {
namespace {

// Handles are slot * 2^20 + 0x1000000 so that an offset into a buffer of up to 1 MiB stays inside
// its handle range; slot 0 is never handed out.
constexpr uint32_t kSlotShift = 20;
constexpr uint32_t kBase = 0x1000000;
// (0xFFFFFFFF - 0x1000000) >> 20 = 4079 slots; the last handle, 0xFFE00000, plus a 1 MiB offset
// still fits in 32 bits.
constexpr size_t kMaxSlots = (0xFFFFFFFFu - kBase) >> kSlotShift;

struct Slot {
    void* buffer = nullptr;
    size_t length = 0;
};

std::mutex g_lock;
std::vector<Slot> g_slots;

} // namespace

uint32_t RegisterProgramBuffer(void* buffer, size_t length) {
    if constexpr (sizeof(void*) == 4) {
        return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(buffer));
    } else {
        // Null buffers and buffers over 1 MiB get 0, which lies below kBase and so never resolves.
        if (!buffer || length > (size_t{1} << kSlotShift)) return 0;
        std::lock_guard<std::mutex> lock(g_lock);
        size_t slot = 0;
        while (slot < g_slots.size() && g_slots[slot].buffer)
            ++slot;
        if (slot >= kMaxSlots) return 0;
        if (slot == g_slots.size()) g_slots.push_back({});
        g_slots[slot] = {buffer, length};
        return kBase + static_cast<uint32_t>(slot << kSlotShift);
    }
}

void UnregisterProgramBuffer(uint32_t address) {
    if constexpr (sizeof(void*) != 4) {
        if (address < kBase) return;
        std::lock_guard<std::mutex> lock(g_lock);
        size_t slot = (address - kBase) >> kSlotShift;
        if (slot < g_slots.size()) g_slots[slot] = {};
    }
}

void* ProgramPointer(uint32_t address, size_t length) {
    if constexpr (sizeof(void*) == 4) {
        return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    } else {
        if (address < kBase) return nullptr;
        std::lock_guard<std::mutex> lock(g_lock);
        size_t slot = (address - kBase) >> kSlotShift;
        // For example, address 0x1200010 leaves 0x200010 after the base: slot 2, offset 0x10.
        size_t offset = (address - kBase) & ((1u << kSlotShift) - 1);
        if (slot >= g_slots.size() || !g_slots[slot].buffer) return nullptr;
        // Compares offset first so that length - offset cannot wrap.
        if (offset > g_slots[slot].length || length > g_slots[slot].length - offset) return nullptr;
        return static_cast<uint8_t*>(g_slots[slot].buffer) + offset;
    }
}

} // namespace kor
