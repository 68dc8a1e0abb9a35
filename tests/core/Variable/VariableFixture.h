#pragma once
// A variable service over the stand-in device and a small profile firmware.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "../Hardware/HardwareFixture.h"
#include "Hardware/Variable.h"
#include "Platform/Registry.h"
#include "Platform/Sim/SimParts.h"

namespace kortest {

inline constexpr uint16_t kSmiPort = 0xB2;

// The firmware section is appended: lock service on or off, busy answers, memory limits.
inline std::string VariableProfile(const std::string& firmware) {
    return "[ACPI]\nSmiCommandPort=0xB2\n[Firmware]\n" + firmware +
           "Variable.KorRestart={EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}|7|01\n"
           "Variable.BootOrder={EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}|3|00010203\n";
}

class VariableFixture : public HardwareFixture {
public:
    explicit VariableFixture(const std::string& firmware) : HardwareFixture(VariableProfile(firmware)) {
        // Waits on a held semaphore end at once in real time; the asked time-out is recorded.
        Objects().waitCapMs = 20;
    }

    kor::SimNamedObjects& Objects() { return *kor::SimProcessesOf(sim.Get())->Objects(); }

    // Another program locks the firmware's region.
    void LockRegionElsewhere() {
        kor::SmiRegisters held;
        held.eax = 0xD9;
        held.ecx = 0xC0000001;
        held.edx = kSmiPort;
        held.esi = 1;
        ASSERT_TRUE(rw->CallSmi(held));
        ASSERT_EQ(held.ecx, 0u);
    }

    std::string Cache() {
        std::string value;
        kor::RegReadString(sim.Get().Registry(), kor::Hive::CurrentUser, kor::kSmiRuleKey, kor::kSmiRuleValue,
                           value);
        return value;
    }
    void SetCache(const std::string& value) {
        kor::RegWriteString(sim.Get().Registry(), kor::Hive::CurrentUser, kor::kSmiRuleKey,
                            kor::kSmiRuleValue, value);
    }

    // The semaphore as another process holds it.
    std::unique_ptr<kor::INamedSemaphore> HoldSemaphore() {
        auto s = sim.Get().Processes().CreateNamedSemaphore(kor::kVariableSemaphoreName, 1, 1);
        EXPECT_TRUE(s && s->Wait(0));
        return s;
    }

    // True when nobody holds the semaphore (taken and given back again).
    bool SemaphoreFree() {
        auto s = sim.Get().Processes().CreateNamedSemaphore(kor::kVariableSemaphoreName, 1, 1);
        if (!s || !s->Wait(0)) return false;
        return s->Release();
    }
};

inline bool HasLine(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

// Position of a line, or -1.
inline long LineAt(const std::vector<std::string>& lines, const std::string& line) {
    auto it = std::find(lines.begin(), lines.end(), line);
    return it == lines.end() ? -1 : static_cast<long>(it - lines.begin());
}

// Each expected line is there, after the one before it.
inline void ExpectInOrder(const std::vector<std::string>& lines, const std::vector<std::string>& expected) {
    long last = -1;
    for (const std::string& line : expected) {
        long at = LineAt(lines, line);
        EXPECT_GT(at, last) << line;
        last = std::max(last, at);
    }
}

} // namespace kortest
