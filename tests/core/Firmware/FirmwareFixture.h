/*
 * Builds byte images of ACPI tables, RSDP structures and E820 memory maps, and writes them into
 * the rig model's physical memory for firmware tests. Table lays out the 36-byte header and seals
 * its checksum through Seal, so Fadt and Mcfg only fill body fields, whose offsets count from byte
 * 36. The fixture opens the trace file in its constructor and closes it in its destructor, so
 * Trace, called mid-test, returns what the calls under test have logged so far.
 */
#pragma once
// A driver client over the stand-in device whose simulated memory the tests fill with small
// firmware images, plus builders for ACPI tables and E820 entries.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Hardware/LittleEndian.h"
#include "SimDriverRig.h"

namespace kortest {

inline constexpr const char* kFirmwareKey = kRigKey;
// No tables of its own: each test places what it needs.
inline constexpr const char* kBareProfile =
    "[ACPI]\nPresent=0\n[SMBIOS]\nPresent=0\n[Firmware]\nTopOfLowMemory=0\n";

using Bytes = std::vector<uint8_t>;

class FirmwareFixture : public SimDriverRig {
public:
    explicit FirmwareFixture(const std::string& profile = kBareProfile)
        : SimDriverRig(profile, 3, kFirmwareKey) {
        settings.acpiTomRange = 0x10000;
        tracePath = "C:\\Logs\\hardware.log";
        kor::Files().CreateFolders("C:\\Logs");
        // Any trace left by earlier code in this process is replaced by this fixture's own file.
        kor::OpenTraceFile(tracePath);
    }
    ~FirmwareFixture() { kor::CloseTraceFile(); }

    void Put(uint64_t address, const Bytes& bytes) {
        model->WritePhysical(address, bytes.data(), bytes.size());
    }
    // Returns an empty list when the file cannot be read.
    std::vector<std::string> Trace() const {
        std::string text;
        std::vector<std::string> lines;
        if (!kor::Files().ReadFile(tracePath, text)) return lines;
        // Splits on CRLF; a final CRLF moves past the end without adding an empty line, so
        // "a\r\nb" and "a\r\nb\r\n" both give {"a","b"}, and a last line without CRLF is still
        // kept.
        for (size_t at = 0; at < text.size();) {
            size_t end = text.find("\r\n", at);
            if (end == std::string::npos) end = text.size();
            lines.push_back(text.substr(at, end - at));
            at = end + 2;
        }
        return lines;
    }

    kor::HardwareSettings settings;
    std::string tracePath;
};

// The checksum byte is zeroed first so the sum covers only the other bytes; the new value then
// makes the first length bytes sum to zero modulo 256, e.g. other bytes summing to 0x37 get 0xC9,
// and a sum of 0 gives 0x100, which the uint8_t cast turns into 0.
inline void Seal(Bytes& table, size_t checksumAt, size_t length) {
    table[checksumAt] = 0;
    table[checksumAt] = static_cast<uint8_t>(0x100 - kor::le::ByteSum(table.data(), length));
}

// A table with a valid checksum: header, then body.
inline Bytes Table(const char* signature, const Bytes& body = {}, int lengthOverride = -1) {
    Bytes t(36 + body.size(), 0);
    std::memcpy(t.data(), signature, 4);
    std::copy(body.begin(), body.end(), t.begin() + 36);
    kor::le::Put32(t.data() + 4, lengthOverride >= 0 ? static_cast<uint32_t>(lengthOverride)
                                                     : static_cast<uint32_t>(t.size()));
    t[8] = 1;
    Seal(t, 9, t.size());
    return t;
}

inline Bytes Addresses32(const std::vector<uint32_t>& list) {
    Bytes b(list.size() * 4);
    for (size_t i = 0; i < list.size(); ++i)
        kor::le::Put32(b.data() + 4 * i, list[i]);
    return b;
}

inline Bytes Addresses64(const std::vector<uint64_t>& list) {
    Bytes b(list.size() * 8);
    for (size_t i = 0; i < list.size(); ++i)
        kor::le::Put64(b.data() + 8 * i, list[i]);
    return b;
}

// Revision 2 and later: 36 bytes with both checksums; revision 0: 20 bytes.
inline Bytes Rsdp(uint8_t revision, uint32_t rsdt, uint64_t xsdt = 0) {
    // Revision 1 also gets the 20-byte form, since only revision 2 and above take the longer
    // layout.
    Bytes r(revision >= 2 ? 36 : 20, 0);
    std::memcpy(r.data(), "RSD PTR ", 8);
    r[15] = revision;
    kor::le::Put32(r.data() + 16, rsdt);
    if (revision >= 2) {
        kor::le::Put32(r.data() + 20, 36);
        kor::le::Put64(r.data() + 24, xsdt);
    }
    // The 20-byte checksum must be sealed before the 36-byte one, because the extended sum at
    // offset 32 includes byte 8.
    Seal(r, 8, 20);
    if (revision >= 2) Seal(r, 32, 36);
    return r;
}

inline Bytes Fadt(uint32_t smiField, uint32_t facs = 0, uint32_t dsdt = 0) {
    // An 80-byte body makes a 116-byte table; facs lands at table offset 36, dsdt at 40 and
    // smiField at 48.
    Bytes body(116 - 36, 0);
    kor::le::Put32(body.data() + 0, facs);
    kor::le::Put32(body.data() + 4, dsdt);
    kor::le::Put32(body.data() + 12, smiField);
    return Table("FACP", body);
}

inline Bytes Mcfg(uint32_t length, uint64_t base) {
    // A length of 36 or less gives a header-only table, and the base at table offset 44 is written
    // only when length is at least 52.
    Bytes body(length > 36 ? length - 36 : 0, 0);
    if (body.size() >= 16) kor::le::Put64(body.data() + 8, base);
    return Table("MCFG", body);
}

// One 20-byte (or 24-byte) E820 record.
inline Bytes E820Entry(uint64_t base, uint64_t length, uint32_t type, size_t size = 20) {
    Bytes e(size, 0);
    kor::le::Put64(e.data(), base);
    kor::le::Put64(e.data() + 8, length);
    kor::le::Put32(e.data() + 16, type);
    return e;
}

inline void Append(Bytes& to, const Bytes& from) {
    to.insert(to.end(), from.begin(), from.end());
}

// A plausible table of n entries: low memory, then ranges that do not overlap it.
inline Bytes E820Table(int n, size_t size = 20) {
    Bytes t;
    Append(t, E820Entry(0, 0x9FC00, 1, size));
    for (int i = 1; i < n; ++i) {
        // Entry i starts at i MiB and spans 512 KiB, so none overlaps another or the first; types
        // cycle 2,3,4,5,1 for i = 1 to 5, and with size 24 the last four bytes of each record stay
        // zero.
        Append(t, E820Entry(0x100000ull * i, 0x80000, static_cast<uint32_t>(1 + i % 5), size));
    }
    return t;
}

} // namespace kortest
