/*
 * Typed reads and writes over IRegistry: each helper packs or checks a RegValue and passes it to
 * ReadValue or WriteValue. Each returns false when that call fails, and a read also returns false
 * when the stored type or size does not match.
 */
#include "Platform/Registry.h"

#include <cstring>

namespace kor {

bool RegReadString(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                   std::string& out, RegView view) {
    RegValue v;
    if (!reg.ReadValue(hive, key, name, view, v)) return false;
    // Expandable strings are returned as stored; their variables are not expanded here.
    if (v.type != kRegSz && v.type != kRegExpandSz) return false;
    out.assign(v.data.begin(), v.data.end());
    // Stored strings may carry their terminating zero; the text ends at the first one.
    auto zero = out.find('\0');
    if (zero != std::string::npos) out.resize(zero);
    return true;
}

bool RegReadDword(IRegistry& reg, Hive hive, const std::string& key, const std::string& name, uint32_t& out,
                  RegView view) {
    RegValue v;
    if (!reg.ReadValue(hive, key, name, view, v)) return false;
    // Only DWORD data of exactly four bytes is accepted. The bytes are copied in the machine's
    // byte order, which is the same order RegWriteDword stores them in.
    if (v.type != kRegDword || v.data.size() != 4) return false;
    std::memcpy(&out, v.data.data(), 4);
    return true;
}

bool RegWriteString(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                    const std::string& value, RegView view) {
    RegValue v;
    v.type = kRegSz;
    // No terminating zero is added, matching the RegValue convention.
    v.data.assign(value.begin(), value.end());
    return reg.WriteValue(hive, key, name, view, v);
}

bool RegWriteDword(IRegistry& reg, Hive hive, const std::string& key, const std::string& name, uint32_t value,
                   RegView view) {
    RegValue v;
    v.type = kRegDword;
    v.data.resize(4);
    std::memcpy(v.data.data(), &value, 4);
    return reg.WriteValue(hive, key, name, view, v);
}

bool RegWriteBinary(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                    const std::vector<uint8_t>& value, RegView view) {
    RegValue v;
    v.type = kRegBinary;
    v.data = value;
    return reg.WriteValue(hive, key, name, view, v);
}

} // namespace kor
