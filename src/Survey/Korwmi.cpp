/*
 * Runs one WQL query through the machine's WMI. The first result's properties are turned into text
 * by WmiValueText and merged into the object's map.
 */
#include "Survey/Korwmi.h"

#include <cstdio>

#include "Config/DebugConsole.h"
#include "Platform/Machine.h"

namespace kor {

std::string WmiValueText(const WmiValue& value) {
    switch (value.kind) {
    case WmiValue::Kind::Null:
        return "NULL";
    case WmiValue::Kind::Text:
        return value.text;
    case WmiValue::Kind::Boolean:
        return value.boolean ? "TRUE" : "FALSE";
    case WmiValue::Kind::Array: {
        std::string out;
        char item[16];
        for (size_t i = 0; i < value.array.size(); ++i) {
            // Each element prints as eight hex digits, for example 255 as 0x000000FF.
            std::snprintf(item, sizeof item, "0x%08X", value.array[i]);
            if (i) out += ",";
            out += item;
        }
        return out;
    }
    default:
        return {};
    }
}

std::string WqlStringLiteral(const std::string& text) {
    std::string out = "'";
    for (char c : text) {
        // For O'Neil the literal is 'O\'Neil'.
        if (c == '\\' || c == '\'' || c == '"') out += '\\';
        out += c;
    }
    out += "'";
    return out;
}

bool TWmiData::RunWmiQuery(const std::string& wql) {
    Machine& m = CurrentMachine();
    if (!m.wmi) return false;
    WmiProperties props;
    if (!m.Wmi().QueryFirst(wql, props)) {
        LogTagged("WMI query failed", wql, kColourRed);
        return false;
    }
    for (const auto& [name, value] : props)
        m_values[name] = WmiValueText(value);
    // Stored values overwrite earlier ones of the same name; an empty result returns false without
    // touching the map.
    return !props.empty();
}

} // namespace kor
