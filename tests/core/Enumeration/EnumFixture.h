#pragma once
// A simulated machine described by a small profile, a Setup.ini in memory and a fresh engine.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "Config/IniFile.h"
#include "Enumeration/Scdenumengine.h"
#include "Profile/SimProfile.h"
#include "TestSupport.h"

namespace kortest {

class EnumFixture : public ::testing::Test {
protected:
    // Loads the profile (before the engine is built: the engine reads the OS at construction).
    void Profile(const std::string& text) {
        std::string path = sim.Root().Write("profile.ini", text);
        std::string error;
        ASSERT_TRUE(kor::LoadProfileInto(sim.Get(), path, error)) << error;
    }
    void Setup(const std::string& text) { config = kor::TmiFile::FromText(text); }
    // A file beside the program (C:\Disc).
    void DiscFile(const std::string& relative) { sim.Root().Write("c/Disc/" + relative, "x"); }
    kor::TSCDEnumEngine& Engine() {
        if (!engine) engine = std::make_unique<kor::TSCDEnumEngine>();
        return *engine;
    }
    bool Filter(int n, const std::string& title = "", const std::string& model = "KR7 PRO") {
        return Engine().FilterItem(n, *config, title, model);
    }
    uint32_t LastReasons() { return Engine().GetInvalidItems().back().Reasons; }
    bool Holds(const std::string& list, int item = 0) {
        return Engine().EvaluateConditions(list, *config, item);
    }

    ScopedSimMachine sim;
    std::unique_ptr<kor::TmiFile> config = kor::TmiFile::FromText("");
    std::unique_ptr<kor::TSCDEnumEngine> engine;
};

// Two devices: an Intel LAN adapter with a driver, and a Realtek audio function.
inline const char* const kTwoDevices = R"(
[Device.1]
HardwareIds=PCI\VEN_8086&DEV_1502&SUBSYS_00011462,PCI\VEN_8086&DEV_1502
CompatibleIds=PCI\VEN_8086&DEV_1502,PCI\VEN_8086
Class={4d36e972-e325-11ce-bfc1-08002be10318}
BusNumber=0
[Device.1.Driver.1]
Provider=Intel
Manufacturer=Intel
Version=12.15.22.6
Date=01/02/2020
HardwareIds=PCI\VEN_8086&DEV_1502
[Device.2]
HardwareIds=HDAUDIO\FUNC_01&VEN_10EC&DEV_0887
Class={4d36e96c-e325-11ce-bfc1-08002be10318}
BusNumber=0
)";

} // namespace kortest
