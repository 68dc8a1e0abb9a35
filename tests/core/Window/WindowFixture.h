#pragma once
// A simulated machine and a Setup.ini built from text, for the main window's models.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "Config/IniFile.h"
#include "Survey/SystemInfo.h"
#include "TestSupport.h"

namespace kortest {

// "[Item_<n>]\r\nTitle=<title>\r\nType=<type>\r\n" and any further lines.
inline std::string ItemSection(int n, const std::string& title, const std::string& type,
                               const std::vector<std::string>& more = {}) {
    std::string text = "[Item_" + std::to_string(n) + "]\r\nTitle=" + title + "\r\nType=" + type + "\r\n";
    for (const std::string& line : more)
        text += line + "\r\n";
    return text;
}

// System information values of a board with these product names, whatever the configuration.
inline std::function<kor::SystemInfoValues(kor::TCustomIniFile&)>
FixedSystemInfo(const std::string& raw, const std::string& product) {
    return [raw, product](kor::TCustomIniFile&) {
        kor::SystemInfoValues values;
        values.MBRawProduct = raw;
        values.MBProduct = product;
        return values;
    };
}

class WindowModelTest : public ::testing::Test {
protected:
    std::unique_ptr<kor::TmiFile> Config(const std::string& text) { return kor::TmiFile::FromText(text); }
    ScopedSimMachine sim;
};

} // namespace kortest
