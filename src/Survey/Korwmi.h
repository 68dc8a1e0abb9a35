#pragma once
// One WQL query against root\cimv2, keeping the first object's properties as texts.
#include <map>
#include <string>

#include "Platform/Wmi.h"

namespace kor {

// A property value as text: null "NULL", text as it is, a boolean the conversion left alone
// "TRUE"/"FALSE", an array its 32-bit elements as "0x%08X" joined by ",", anything else empty.
std::string WmiValueText(const WmiValue& value);

// A WQL string literal holding the text: quotes and backslashes escaped, so no text can change
// the shape of the query around it.
std::string WqlStringLiteral(const std::string& text);

class TWmiData {
public:
    virtual ~TWmiData() = default;
    // True when at least one property was stored; on failure the map is left as it was.
    bool RunWmiQuery(const std::string& wql);
    // The stored text; a name not in the map yields empty text (and is added with it).
    std::string& operator[](const std::string& name) { return m_values[name]; }
    const std::map<std::string, std::string>& Values() const { return m_values; }

private:
    std::map<std::string, std::string> m_values;
};

} // namespace kor
