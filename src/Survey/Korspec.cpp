/*
 * Detects the board's model name, system product and BIOS version and date. One identity per
 * process lives in a process object, which GetBoardIdentity creates on first use. The constructor
 * reads ModelNameSource, so SelectModelNameSource must set it before that first use.
 * SelectModelNameSource chooses a source by building and releasing the identity once per
 * candidate.
 */
#include "Survey/Korspec.h"

#include <memory>
#include <mutex>
#include <vector>

#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/ProcessObjects.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Smbiosbase.h"
#include "Survey/Wmiinfo.h"

namespace kor {

std::atomic<int32_t> ModelNameSource{kModelFromBios};

namespace {

TProcessObject<TKorSpec> g_identity(kObjBoardIdentity);

bool ListHolds(const std::string& list, const std::string& name) {
    for (const std::string& item : SplitCommaText(list))
        if (EqualsNoCase(item, name)) return true;
    return false;
}

} // namespace

std::string ModelNameOf(const std::string& raw) {
    size_t end = raw.find_last_not_of('.');
    // Only trailing dots are removed: "ABC.." gives "ABC", and a name made only of dots, or an
    // empty one, gives empty text.
    return end == std::string::npos ? std::string() : raw.substr(0, end + 1);
}

std::string ModelFileNameOf(const std::string& modelName) {
    if (modelName == "0") return {};
    std::string out = modelName;
    for (char& c : out)
        if (std::string_view(" \\/:*?\"<>|").find(c) != std::string_view::npos) c = '_';
    return out;
}

int32_t ModelSourceOf(const std::string& word) {
    if (word == "SMBIOS_TYPE1") return kModelFromType1;
    if (word == "SMBIOS_TYPE2") return kModelFromType2;
    return kModelFromBios;
}

TKorSpec::TKorSpec() {
    const int32_t source = ModelNameSource.load();
    // The maker's record speaks first; with the record as the source its model name is final.
    if (const std::optional<BoardRecord>& record = CurrentMachine().boardRecord) {
        ModelNameRaw = record->model;
        BiosVersion = record->biosVersion;
        BiosDate = record->biosDate;
    }
    bool smbiosFailed = false;
    TSmbiosBase smbios;
    if (smbios.Found()) {
        LogTagged("smbios", "From memory");
        // A source that yields empty text or the placeholder marks SMBIOS as failed, so the model
        // falls back to WMI below.
        if (source == kModelFromType1 || source == kModelFromType2) {
            std::string text;
            if (source == kModelFromType2) {
                text = smbios.GetBaseBoardProduct();
                LogTagged("model(type2)", text);
            } else {
                text = smbios.StructureText(1, 5);
                LogTagged("model(type1)", text);
            }
            if (!text.empty() && text != kOemPlaceholder)
                ModelNameRaw = text;
            else
                smbiosFailed = true;
        }
        // Version and date from SMBIOS only fill what the board record left empty.
        if (BiosVersion.empty()) BiosVersion = smbios.StructureText(0, 5);
        if (BiosDate.empty()) BiosDate = smbios.StructureText(0, 8);
        std::string product = smbios.StructureText(1, 5);
        if (product != kOemPlaceholder) SystemProduct = product;
    }
    // WMI replaces the model when the chosen SMBIOS text was unusable, or when SMBIOS is missing
    // and an SMBIOS source was chosen.
    if (smbiosFailed || (!smbios.Found() && source != kModelFromBios)) {
        LogTagged("smbios", "From wmi");
        ModelNameRaw = TWmiInfo().GetBaseBoardProductWmi();
    }
    ModelName = ModelNameOf(ModelNameRaw);
    ModelFileName = ModelFileNameOf(ModelName);
    LogTagged("KOR BIOS Model(Raw)", ModelNameRaw);
    LogTagged("KOR BIOS Model", ModelName);
    LogTagged("KOR BIOS Version", BiosVersion);
    LogTagged("KOR BIOS Date", BiosDate);
}

TKorSpec* GetBoardIdentity() {
    return g_identity.GetOrCreate({}, [] { return std::make_unique<TKorSpec>(); });
}

std::string BoardModelName(ModelNameForm form) {
    TKorSpec* spec = GetBoardIdentity();
    if (!spec) return "";
    return form == ModelNameForm::Raw ? spec->ModelNameRaw : spec->ModelName;
}

void ReleaseBoardIdentity() {
    g_identity.Release();
}

void SelectModelNameSource(TCustomIniFile& config) {
    std::vector<std::string> entries = SplitCommaText(ReadIniText(config, "Config", "ModelNameChkSrc"));
    // A single entry sets the source directly, and no entry means the board record.
    if (entries.size() < 2) {
        ModelNameSource = entries.empty() ? kModelFromBios : ModelSourceOf(entries[0]);
        return;
    }
    // For "SMBIOS_TYPE2,ListA" the source becomes type 2 and the identity is built. Its model name
    // is checked case-insensitively against [Config] ListA, and the identity is released so the
    // next GetBoardIdentity detects again with the kept source. An unpaired last word is skipped,
    // and no match leaves the board record.
    for (size_t i = 0; i + 1 < entries.size(); i += 2) {
        ModelNameSource = ModelSourceOf(entries[i]);
        std::string list = config.ReadString("Config", entries[i + 1], "");
        std::string name = GetBoardIdentity()->ModelName;
        ReleaseBoardIdentity();
        if (ListHolds(list, name)) return;
    }
    ModelNameSource = kModelFromBios;
}

} // namespace kor
