// A machine profile from arbitrary text through every reader, and the value parsers against
// their own output: a number, hex value, byte string or version that reads must read the same
// again when written back in its plainest form.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "Config/IniFile.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Profile/ProfileValues.h"
#include "Profile/SimProfile.h"
#include "Profile/SimSurveyProfile.h"
#include "StandIn/ProfileHardware.h"

namespace {

void Check(bool holds) {
    if (!holds) std::abort();
}

void RoundTrips(const std::string& text) {
    uint64_t v = 0, again = 0;
    if (kor::ParseProfileNumber(text, v))
        Check(kor::ParseProfileNumber(std::to_string(v), again) && again == v);
    if (kor::ParseProfileHex(text, v)) {
        char hex[24];
        std::snprintf(hex, sizeof hex, "%llX", static_cast<unsigned long long>(v));
        Check(kor::ParseProfileHex(hex, again) && again == v);
    }
    std::vector<uint8_t> bytes, bytesAgain;
    if (kor::ParseProfileHexBytes(text, bytes)) {
        std::string plain;
        for (uint8_t b : bytes) {
            char pair[3];
            std::snprintf(pair, sizeof pair, "%02x", b);
            plain += pair;
        }
        Check(kor::ParseProfileHexBytes(plain, bytesAgain) && bytesAgain == bytes);
    }
    if (kor::ParseProfileVersion(text, v)) {
        const std::string dotted = std::to_string(v >> 48) + "." + std::to_string(v >> 32 & 0xFFFF) + "." +
                                   std::to_string(v >> 16 & 0xFFFF) + "." + std::to_string(v & 0xFFFF);
        Check(kor::ParseProfileVersion(dotted, again) && again == v);
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // [Memory.N] File= reads through the machine's file system.
    static const bool installed = [] {
        kor::SimOptions options;
        options.root = (std::filesystem::temp_directory_path() / "kor-fuzz-profile").string();
        kor::InstallMachine(kor::MakeSimMachine(options));
        return true;
    }();
    (void)installed;
    const std::string text(reinterpret_cast<const char*>(data), size);
    if (size <= 64) RoundTrips(text);
    auto ini = kor::TmiFile::FromText(text);
    kor::ParseSimProfile(*ini);
    kor::ParseSurveyProfile(*ini);
    kor::ParseProfileHardware(*ini, ".");
    return 0;
}
