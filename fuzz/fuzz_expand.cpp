// Text and path expansion on arbitrary text against a configuration whose macros name themselves
// and each other; the input may add string-table and item lines of its own (before a zero byte).
// Every call must end, and the result may outgrow the input only by the expansion bound.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "Config/TextExpansion.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"

namespace {

const char* const kBase = "[StringTable]\r\n"
                          "Self=x$(Self)\r\n"
                          "Loop=$(Loop)\r\n"
                          "A=$(B)\r\n"
                          "B=$(A)\r\n"
                          "Twice=$(Twice)$(Twice)\r\n"
                          "Open=$(\r\n"
                          "Close=)\r\n"
                          "Model=Model_Name\r\n"
                          "Title=$(Model) $(OS)\r\n"
                          "OS=OS_Name\r\n"
                          "[Item_1]\r\n"
                          "Title=$(Title)\r\n"
                          "Desc=$(Desc) $(Title)\r\n";

bool Install() {
    kor::SimOptions options;
    options.root = (std::filesystem::temp_directory_path() / "kor-fuzz-expand").string();
    kor::InstallMachine(kor::MakeSimMachine(options));
    kor::SetMachineNames({"Sys $(Self)", "Board", "Windows $(A)"});
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool installed = Install();
    (void)installed;
    std::string_view input(reinterpret_cast<const char*>(data), size);
    std::string_view extra, text = input;
    if (const size_t zero = input.find('\0'); zero != std::string_view::npos) {
        extra = input.substr(0, zero);
        text = input.substr(zero + 1);
    }
    std::string configText = kBase;
    configText += "[StringTable]\r\n"; // a repeated section is shadowed: extra lines go to the first
    configText.insert(configText.find("[Item_1]"), std::string(extra) + "\r\n");
    auto config = kor::TmiFile::FromText(configText);
    const kor::MachineNames names = kor::CurrentMachineNames();
    const size_t bound = text.size() + kor::kMaxExpansionGrowth + configText.size() + 256;
    for (int item : {0, 1, 7}) {
        if (kor::ExpandText(*config, names, item, text).size() > bound) std::abort();
    }
    if (kor::ExpandPath(text).size() > bound) std::abort();
    return 0;
}
