/*
 * Derives a PCI function's identity from its id strings and gives each function a bus, device and
 * function slot. PciIdentityFromIds scans the hardware ids, then the compatible ids, reading
 * tagged hex fields through HexField. PlacePciFunctions first keeps every known, free slot, then
 * moves the rest to function 0 of free devices, then marks multifunction slots.
 */
#include "Survey/PciIds.h"

#include <cstring>
#include <set>

#include "Module/Utility/Text.h"

namespace kor {
namespace {

// The fixed number of hex digits after tag, e.g. "VEN_" 4, in an upper-cased id.
bool HexField(const std::string& id, const char* tag, size_t digits, uint32_t& out) {
    size_t at = id.find(tag);
    if (at == std::string::npos) return false;
    at += std::strlen(tag);
    // A field cut short by the end of the id fails: 'CC_0300' at the end fails for 6 digits and
    // passes for 4.
    if (at + digits > id.size()) return false;
    const std::string field = id.substr(at, digits);
    if (field.empty() || field.find_first_not_of("0123456789ABCDEF") != std::string::npos) return false;
    out = static_cast<uint32_t>(std::stoul(field, nullptr, 16)); // at most 8 checked digits
    return true;
}

uint32_t SlotKey(uint32_t bus, uint32_t device, uint32_t function) {
    // Bus 1, device 2, function 3 gives 256 + 16 + 3 = 275.
    return bus << 8 | device << 3 | function;
}

} // namespace

bool PciIdentityFromIds(const std::vector<std::string>& hardwareIds,
                        const std::vector<std::string>& compatibleIds, PciIdentity& out) {
    bool found = false;
    for (const auto* list : {&hardwareIds, &compatibleIds}) {
        for (const std::string& raw : *list) {
            const std::string id = UpperCase(raw);
            if (!StartsWith(id, "PCI\\")) continue;
            uint32_t v = 0;
            // Vendor and device come from the first id holding both. Subsystem, revision and class
            // are read from every PCI id, with a later id overwriting an earlier one.
            if (!found && HexField(id, "VEN_", 4, v)) {
                uint32_t d = 0;
                if (!HexField(id, "DEV_", 4, d)) continue;
                out.vendorId = static_cast<uint16_t>(v);
                out.deviceId = static_cast<uint16_t>(d);
                found = true;
            }
            if (HexField(id, "SUBSYS_", 8, v)) {
                // SUBSYS_3FCB1458 gives subsystem id 0x3FCB and subsystem vendor 0x1458.
                out.subsystemId = static_cast<uint16_t>(v >> 16);
                out.subsystemVendorId = static_cast<uint16_t>(v);
            }
            if (HexField(id, "REV_", 2, v)) out.revision = static_cast<uint8_t>(v);
            if (HexField(id, "CC_", 6, v)) {
                out.classCode = v;
            } else if (HexField(id, "CC_", 4, v) && out.classCode == 0) {
                out.classCode = v << 8;
            }
        }
    }
    return found;
}

std::vector<PciSlot> PlacePciFunctions(const std::vector<PciLocation>& locations) {
    std::vector<PciSlot> out;
    std::set<uint32_t> used;
    std::vector<size_t> unplaced;
    for (const PciLocation& l : locations) {
        PciSlot s;
        s.bus = l.hasBus ? static_cast<uint8_t>(l.bus) : 0;
        if (l.hasAddress) {
            s.device = static_cast<uint8_t>((l.address >> 16) & 31);
            s.function = static_cast<uint8_t>(l.address & 7);
        }
        // A location without an address, or whose slot an earlier location took, waits for the
        // second pass.
        if (!l.hasAddress || !used.insert(SlotKey(s.bus, s.device, s.function)).second)
            unplaced.push_back(out.size());
        out.push_back(s);
    }
    for (size_t index : unplaced) {
        PciSlot& s = out[index];
        // When all 32 devices on the bus are taken, the slot keeps the values it already had.
        for (uint8_t device = 0; device < 32; ++device) {
            if (used.insert(SlotKey(s.bus, device, 0)).second) {
                s.device = device;
                s.function = 0;
                break;
            }
        }
    }
    for (PciSlot& s : out) {
        if (s.function != 0) continue;
        for (const PciSlot& t : out)
            if (t.bus == s.bus && t.device == s.device && t.function != 0) s.multiFunction = true;
    }
    return out;
}

} // namespace kor
