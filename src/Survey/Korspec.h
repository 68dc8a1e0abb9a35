#pragma once
// The board identity: model name in three forms, system product, BIOS version and date. Which
// source gives the model name is chosen from Setup.ini before the identity is first asked for.
#include <atomic>
#include <cstdint>
#include <string>

#include "Config/IniFile.h"

namespace kor {

enum ModelSource : int32_t {
    kModelFromBios = 0,  // the firmware board record ("BIOS")
    kModelFromType1 = 1, // SMBIOS system product ("SMBIOS_TYPE1")
    kModelFromType2 = 2, // SMBIOS baseboard product ("SMBIOS_TYPE2")
};

// Process-wide; set before the first GetBoardIdentity.
extern std::atomic<int32_t> ModelNameSource;

inline constexpr const char* kOemPlaceholder = "To Be Filled By O.E.M.";

class TKorSpec {
public:
    // Detects with the current ModelNameSource.
    TKorSpec();

    std::string ModelNameRaw;
    std::string ModelName;
    std::string ModelFileName;
    std::string SystemProduct;
    std::string BiosVersion;
    std::string BiosDate;
};

// The model name without its trailing dots.
std::string ModelNameOf(const std::string& raw);
// The name with the ten characters a file name cannot hold replaced by "_"; empty for "0".
std::string ModelFileNameOf(const std::string& modelName);
// "BIOS", "SMBIOS_TYPE1", "SMBIOS_TYPE2" (exactly); anything else is the firmware record.
int32_t ModelSourceOf(const std::string& word);

// Get-or-create; detects on creation. ReleaseBoardIdentity destroys it, so the next call detects
// again.
TKorSpec* GetBoardIdentity();
void ReleaseBoardIdentity();
// The board identity's model name (without trailing dots, or raw as detected); empty when the
// identity cannot be made.
enum class ModelNameForm { Plain, Raw };
std::string BoardModelName(ModelNameForm form = ModelNameForm::Plain);

// Sets ModelNameSource from [Config] ModelNameChkSrc: one source word, or pairs of source word
// and [Config] list key tried in order until the list holds the model name the source gives.
void SelectModelNameSource(TCustomIniFile& config);

} // namespace kor
