// Hardware scripts of arbitrary text run against the stand-in device over a small profile model.
// Every run must end within the limits it is given, and the output must stay within its bound.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "DriverRig.h"
#include "Hardware/Interpreter.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Platform/Posix/OpenSslCrypto.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimParts.h"

namespace {

constexpr const char* kProfile = R"([PCI.1]
Address=00:00.0
VendorId=0x8086
DeviceId=0x3E30
ClassCode=060000
[PCI.2]
Address=00:1F.0
VendorId=0x8086
DeviceId=0xA305
ClassCode=060100
HeaderType=0x80
[PCI.3]
Address=01:00.0
VendorId=0x10DE
DeviceId=0x1C82
ClassCode=030000
PciExpress=1
[ACPI]
McfgBase=0xE0000000
[Memory.1]
Address=0x1000
Hex=4B 4F 52 56 45 4C
)";

struct Rig {
    kortest::DriverRig driver{kProfile, kor::MakeOpenSslCrypto()};
    std::unique_ptr<kor::TInterpreter> interpreter;
};

Rig* Install() {
    kor::SimOptions options;
    options.root = (std::filesystem::temp_directory_path() / "kor-fuzz-interpreter").string();
    kor::InstallMachine(kor::MakeSimMachine(options));
    kor::SimClockOf(kor::CurrentMachine())->manual = true;
    kor::SetScriptExitAction([] {});
    auto* rig = new Rig;
    rig->driver.rw->m_PcieBase = 0xE0000000;
    rig->interpreter = std::make_unique<kor::TInterpreter>(rig->driver.rw.get());
    kor::ScriptLimits limits;
    // Only time ends an endless loop; keep it short so such inputs do not slow the fuzzer.
    limits.maxRunMs = 100;
    limits.maxOutputBytes = 1 << 20;
    limits.maxScanBytes = 0x20000;
    limits.maxDumpBytes = 0x2000;
    rig->interpreter->SetLimits(limits);
    return rig;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Rig* rig = Install();
    std::string script(reinterpret_cast<const char*>(data), size);
    // A log file path would let the fuzzer write host files.
    if (kor::UpperCase(script).find("LOGFILE") != std::string::npos) return 0;
    uint64_t result = 0;
    rig->interpreter->RunScript(script, result);
    size_t bytes = 0;
    for (const std::string& line : rig->interpreter->Output())
        bytes += line.size() + 2;
    if (bytes > (1u << 20) + 4096) std::abort();
    return 0;
}
