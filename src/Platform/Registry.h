#pragma once
// The Windows registry: hives, 32- and 64-bit views, volatile keys.
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

enum class Hive { ClassesRoot, CurrentUser, LocalMachine, Users, CurrentConfig };

// Default: the view native to the process. On 32-bit Windows both views are one.
enum class RegView { Default, View32, View64 };

enum RegType : uint32_t {
    kRegNone = 0,
    kRegSz = 1,
    kRegExpandSz = 2,
    kRegBinary = 3,
    kRegDword = 4,
    kRegMultiSz = 7,
    kRegQword = 11,
};

struct RegValue {
    uint32_t type = kRegNone;
    std::vector<uint8_t> data; // REG_SZ data is UTF-8 here, without the terminating zero
    // REG_EXPAND_SZ likewise; REG_MULTI_SZ is UTF-8 with one zero after each string ("a\0b\0") and
    // without the empty string that ends the list in the registry. Other types are raw bytes.
};

class IRegistry {
public:
    virtual ~IRegistry() = default;
    virtual bool KeyExists(Hive hive, const std::string& key, RegView view) = 0;
    virtual bool CreateKey(Hive hive, const std::string& key, RegView view, bool isVolatile) = 0;
    virtual bool ReadValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                           RegValue& out) = 0;
    // The key is created when it is missing.
    virtual bool WriteValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                            const RegValue& value) = 0;
    virtual bool DeleteValue(Hive hive, const std::string& key, const std::string& name, RegView view) = 0;
    virtual bool DeleteKeyTree(Hive hive, const std::string& key, RegView view) = 0;
    virtual std::vector<std::string> SubKeys(Hive hive, const std::string& key, RegView view) = 0;
    virtual std::vector<std::string> ValueNames(Hive hive, const std::string& key, RegView view) = 0;
    virtual bool Flush(Hive hive, const std::string& key, RegView view) = 0;
};

// Typed helpers over IRegistry.
bool RegReadString(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                   std::string& out, RegView view = RegView::Default);
bool RegReadDword(IRegistry& reg, Hive hive, const std::string& key, const std::string& name, uint32_t& out,
                  RegView view = RegView::Default);
bool RegWriteString(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                    const std::string& value, RegView view = RegView::Default);
bool RegWriteDword(IRegistry& reg, Hive hive, const std::string& key, const std::string& name, uint32_t value,
                   RegView view = RegView::Default);
bool RegWriteBinary(IRegistry& reg, Hive hive, const std::string& key, const std::string& name,
                    const std::vector<uint8_t>& value, RegView view = RegView::Default);

} // namespace kor
