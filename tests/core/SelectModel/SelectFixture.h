#pragma once
// Setup.ini text for the selection window's models: items with a few keys each.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Config/IniFile.h"
#include "TestSupport.h"

namespace kortest {

// "[Item_<n>]" with Title=Item <n> and the given lines.
inline std::string Item(int n, const std::vector<std::string>& lines = {}) {
    std::string text = "[Item_" + std::to_string(n) + "]\r\nTitle=Item " + std::to_string(n) + "\r\n";
    for (const std::string& line : lines)
        text += line + "\r\n";
    return text;
}

inline std::unique_ptr<kor::TmiFile> Ini(const std::string& text) {
    return kor::TmiFile::FromText(text);
}

class SelectTest : public ::testing::Test {
protected:
    ScopedSimMachine sim;
};

} // namespace kortest
