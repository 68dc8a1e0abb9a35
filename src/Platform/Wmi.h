#pragma once
// Windows Management Instrumentation: one WQL query in root\cimv2, the first object's properties.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kor {

// A property value after the locale text conversion: what remains tells how it is shown.
struct WmiValue {
    enum class Kind { Null, Text, Boolean, Array, Other };
    Kind kind = Kind::Other;
    std::string text;            // Kind::Text
    bool boolean = false;        // Kind::Boolean
    std::vector<uint32_t> array; // Kind::Array, elements as 32-bit values
};

using WmiProperties = std::vector<std::pair<std::string, WmiValue>>;

class IWmi {
public:
    virtual ~IWmi() = default;
    // Runs the query and fills the properties of its first object in property order. False when
    // any step fails or no object comes back.
    virtual bool QueryFirst(const std::string& wql, WmiProperties& out) = 0;
    // Every object's properties in result order; true with an empty list when nothing matches.
    // False when any step fails.
    virtual bool QueryAll(const std::string& wql, std::vector<WmiProperties>& out) = 0;
};

} // namespace kor
