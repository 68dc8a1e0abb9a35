#pragma once
// A simulated machine whose devices, disks and WMI come from a profile written in the test.
#include <memory>
#include <string>

#include "Config/IniFile.h"
#include "Profile/SimSurveyProfile.h"
#include "TestSupport.h"

struct SurveyMachine {
    kortest::ScopedSimMachine sim;
    explicit SurveyMachine(const std::string& profile) {
        auto ini = kor::TmiFile::FromText(profile);
        kor::LoadSurveyProfile(sim.Get(), *ini);
    }
};
