// The condition language of OSFlag, WarningCondition and the version-detection entries.
//
//   list      = comma text of conditions (a condition holding blanks is quoted when the list has
//               more than one); empty entries are skipped when the list has written ones
//   condition = token { blank+ token }    after $(name) expansion and trimming; blanks are blank
//                                          or control characters; '"' ... '"' holds blanks
//   OSSP | OSMCE | OS64BIT | GPT op number          machine value on the left
//   OSVERSION op major[.minor[.build]]              machine value on the left
//   FILEVERSION path op version4                    false when the file has no version
//   DOTNET op version4                              machine value on the left
//   HOTFIX op id                                    1 op (installed ? 1 : 0)
//   PARTITION mask (TYPE op MBR|GPT | SIZE op gigabytes)
//   GOOGLECHROME | GOOGLETOOLBAR op number          written value on the left
//   EDITIONID op text                               written value on the left
//   NOITEM any n                                    replaces the result: item n not installed
//   op        = "=" | "==" | ">" | ">=" | "<" | "<=" | "!="   anything else never holds
//   number    = decimal | "$" hex | "0x" hex        anything else reads as 0
//   version4  = part { "." part }                   decimal parts; missing parts repeat the last
//
// Every condition is evaluated; the outcomes are ANDed; an unknown keyword changes nothing. Too
// few tokens for the keyword, or a version part that is not a number, is a configuration error:
// the condition counts as false and one log line names the item.
#include <algorithm>
#include <cstdio>

#include "Config/DebugConsole.h"
#include "Config/SetupIniLayout.h"
#include "Config/TextExpansion.h"
#include "Enumeration/ConditionCheck.h"
#include "Enumeration/Scdenumengine.h"
#include "Module/Utility/CommaText.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"
#include "Survey/Wmiinfo.h"

namespace kor {

namespace {

// NOITEM runs version detection, whose entries may hold conditions again.
constexpr int kMaxNesting = 8;
thread_local int t_nesting = 0;

bool IsBlank(char c) {
    return static_cast<unsigned char>(c) <= ' ';
}

template <typename T> bool Compare(const std::string& op, const T& left, const T& right) {
    if (op == "=" || op == "==") return left == right;
    if (op == ">") return left > right;
    if (op == ">=") return left >= right;
    if (op == "<") return left < right;
    if (op == "<=") return left <= right;
    if (op == "!=") return left != right;
    return false;
}

bool ParseHex64(std::string_view text, uint64_t& out) {
    if (text.empty() || text.size() > 16) return false;
    out = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        out = out << 4 | static_cast<uint64_t>(digit);
    }
    return true;
}

int64_t NumberToken(const std::string& text) {
    uint64_t hex = 0;
    if (StartsWith(text, "$"))
        return ParseHex64(std::string_view(text).substr(1), hex) ? static_cast<int64_t>(hex) : 0;
    if (StartsWith(text, "0x") || StartsWith(text, "0X"))
        return ParseHex64(std::string_view(text).substr(2), hex) ? static_cast<int64_t>(hex) : 0;
    int64_t value = 0;
    return ParseDecimal64(text, value) ? value : 0;
}

uint32_t DecimalPart(std::string_view text) {
    int64_t value = 0;
    return ParseDecimal64(text, value) ? static_cast<uint32_t>(value) : 0;
}

bool PartitionHolds(const std::vector<std::string>& tokens) {
    uint32_t mask = DecimalPart(tokens[1]);
    const std::string what = UpperCase(tokens[2]);
    const std::string& op = tokens[3];
    if (!CurrentMachine().disks) return true; // no drive can be tested
    uint32_t present = CurrentMachine().Disks().LogicalDrives();
    for (int bit = 2; bit <= 25; ++bit) {
        if (!(mask & present & (1u << bit))) continue;
        std::string path = std::string("\\\\?\\") + static_cast<char>('A' + bit) + ":";
        std::unique_ptr<IStorageDevice> volume = CurrentMachine().Disks().OpenStorage(path);
        PartitionInfoEx info;
        if (!volume || !volume->GetPartitionInfo(info)) continue;
        if (what == "TYPE") {
            if (info.style == PartitionStyle::Raw) continue;
            std::string style = info.style == PartitionStyle::Gpt ? "GPT" : "MBR";
            if (!Compare(op, style, UpperCase(tokens[4]))) return false;
        } else if (what == "SIZE") {
            int64_t gigabytes = static_cast<int64_t>(info.length >> 30);
            int64_t wanted = 0;
            ParseDecimal64(tokens[4], wanted);
            if (!Compare(op, gigabytes, wanted)) return false;
        }
    }
    return true;
}

void ConfigError(int item, const std::string& condition, const char* what) {
    LogLine(ItemSection(item) + ": condition \"" + condition + "\": " + what);
}

} // namespace

std::vector<std::string> SplitConditionTokens(const std::string& condition) {
    std::vector<std::string> tokens;
    size_t i = 0;
    while (i < condition.size()) {
        if (IsBlank(condition[i])) {
            ++i;
            continue;
        }
        std::string token;
        if (condition[i] == '"') {
            for (++i; i < condition.size(); ++i) {
                if (condition[i] == '"') {
                    if (i + 1 < condition.size() && condition[i + 1] == '"') {
                        token += '"';
                        ++i;
                        continue;
                    }
                    ++i;
                    break;
                }
                token += condition[i];
            }
        } else {
            while (i < condition.size() && !IsBlank(condition[i]))
                token += condition[i++];
        }
        tokens.push_back(std::move(token));
    }
    return tokens;
}

bool ParseFourPartVersion(const std::string& text, uint64_t& out) {
    uint64_t parts[4] = {};
    std::string_view rest = text;
    for (int k = 0; k < 4; ++k) {
        size_t dot = rest.find('.');
        std::string_view part = dot == std::string_view::npos ? rest : rest.substr(0, dot);
        int64_t value = 0;
        if (!ParseDecimal64(part, value) || value < 0 || value > 0xFFFF) return false;
        parts[k] = static_cast<uint64_t>(value);
        if (dot != std::string_view::npos) rest = rest.substr(dot + 1);
    }
    out = (parts[0] << 48) | (parts[1] << 32) | (parts[2] << 16) | parts[3];
    return true;
}

uint64_t ParseOsVersionForm(const std::string& text) {
    std::string_view view = text;
    size_t dot = view.find('.');
    std::string_view major = view.substr(0, dot);
    std::string_view rest = dot == std::string_view::npos ? std::string_view() : view.substr(dot + 1);
    dot = rest.find('.');
    std::string_view minor = rest.substr(0, dot);
    std::string_view build = dot == std::string_view::npos ? std::string_view() : rest.substr(dot + 1);
    return (static_cast<uint64_t>(DecimalPart(major)) << 32) +
           (static_cast<uint64_t>(DecimalPart(minor)) << 16) + DecimalPart(build);
}

uint64_t TSCDEnumEngine::GetDotNetVersion() {
    const std::string root = "Software\\Microsoft\\NET Framework Setup\\NDP";
    IRegistry& reg = Registry();
    if (!reg.KeyExists(Hive::LocalMachine, root, RegView::Default)) return 0;
    uint64_t best = 0;
    for (const std::string& name : reg.SubKeys(Hive::LocalMachine, root, RegView::Default)) {
        if (name.size() < 2 || name[0] != 'v') continue;
        std::string version = name.substr(1);
        int major = version[0] >= '0' && version[0] <= '9' ? version[0] - '0' : 0;
        std::string key = root + "\\" + name + (major >= 4 ? "\\Full" : "");
        uint32_t install = 0;
        if (!RegReadDword(reg, Hive::LocalMachine, key, "Install", install) || install != 1) continue;
        if (major >= 4) {
            uint32_t release = 0;
            if (RegReadDword(reg, Hive::LocalMachine, key, "Release", release)) {
                if (release == 378389)
                    version = "4.5";
                else if (release == 378675 || release == 378758)
                    version = "4.5.1";
                else if (release == 379893)
                    version = "4.5.2";
                else if (release == 393295 || release == 393297)
                    version = "4.6";
            }
        }
        uint64_t value = 0;
        if (ParseFourPartVersion(version, value) && value > best) best = value;
        if (major >= 4) break;
    }
    return best;
}

std::string TSCDEnumEngine::GetEditionId() {
    const std::string key = "SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion";
    std::string edition;
    if (RegReadString(Registry(), Hive::LocalMachine, key, "EditionID", edition, RegView::View32))
        return edition;
    if (RegReadString(Registry(), Hive::LocalMachine, key, "EditionID", edition, RegView::View64))
        return edition;
    return {};
}

bool TSCDEnumEngine::EvaluateConditions(const std::string& list, TCustomIniFile& config, int item) {
    bool result = true;
    MachineNames names = CurrentMachineNames();
    std::vector<std::string> entries = SplitCommaText(list);
    // A stray comma leaves an empty entry: skipped, unless the list holds nothing else.
    bool anyWritten = std::any_of(entries.begin(), entries.end(),
                                  [](const std::string& entry) { return !Trim(entry).empty(); });
    for (const std::string& raw : entries) {
        if (anyWritten && Trim(raw).empty()) continue;
        std::string condition = Trim(ExpandText(config, names, item, raw));
        std::vector<std::string> t = SplitConditionTokens(condition);
        std::string keyword = t.empty() ? std::string() : UpperCase(t[0]);
        // An empty condition counts as one with too few tokens; an unknown keyword changes nothing.
        size_t needed = t.empty() ? 3 : ConditionTokensNeeded(keyword);
        if (needed == 0) continue;
        if (t.size() < needed) {
            ConfigError(item, condition, "too few tokens");
            result = false;
            continue;
        }
        const std::string& op = t[1];
        bool outcome = false;
        if (keyword == "OSSP") {
            outcome = Compare<int64_t>(op, m_pOSVersion->ServicePackMajor, NumberToken(t[2]));
        } else if (keyword == "OSMCE") {
            outcome = Compare<int64_t>(op, m_pOSVersion->IsMediaCenter ? 1 : 0, NumberToken(t[2]));
        } else if (keyword == "OS64BIT") {
            TOsVersion fresh;
            outcome = Compare<int64_t>(op, fresh.Is64Bit ? 1 : 0, NumberToken(t[2]));
        } else if (keyword == "GPT") {
            outcome = Compare<int64_t>(op, SystemDiskIsGpt ? 1 : 0, NumberToken(t[2]));
        } else if (keyword == "OSVERSION") {
            const OsVersionRecord& v = m_pOSVersion->VersionInfo;
            uint64_t running =
                (static_cast<uint64_t>(v.major) << 32) + (static_cast<uint64_t>(v.minor) << 16) + v.build;
            outcome = Compare(op, running, ParseOsVersionForm(t[2]));
        } else if (keyword == "FILEVERSION") {
            uint64_t wanted = 0;
            FileVersion version;
            if (!ParseFourPartVersion(t[3], wanted)) {
                ConfigError(item, condition, "version part is not a number");
            } else if (Shell().GetFileVersion(t[1], version)) {
                outcome = Compare(t[2], static_cast<uint64_t>(version.ms) << 32 | version.ls, wanted);
            }
        } else if (keyword == "DOTNET") {
            uint64_t wanted = 0;
            if (!ParseFourPartVersion(t[2], wanted))
                ConfigError(item, condition, "version part is not a number");
            else
                outcome = Compare(op, GetDotNetVersion(), wanted);
        } else if (keyword == "HOTFIX") {
            int64_t found = TWmiInfo().FindHotfix(t[2]) == t[2] ? 1 : 0;
            outcome = Compare<int64_t>(op, 1, found);
        } else if (keyword == "PARTITION") {
            outcome = PartitionHolds(t);
        } else if (keyword == "GOOGLECHROME") {
            outcome = Compare<int64_t>(op, NumberToken(t[2]), m_chrome ? 1 : 0);
        } else if (keyword == "GOOGLETOOLBAR") {
            outcome = Compare<int64_t>(op, NumberToken(t[2]), m_toolbar ? 1 : 0);
        } else if (keyword == "EDITIONID") {
            outcome = Compare(op, UpperCase(t[2]), UpperCase(GetEditionId()));
        } else if (keyword == "NOITEM") {
            int64_t n = 0;
            if (!ParseDecimal64(t[2], n)) n = 0;
            if (t_nesting >= kMaxNesting) {
                ConfigError(item, condition, "NOITEM nested too deeply");
                result = false;
                continue;
            }
            ++t_nesting;
            bool empty = DetectInstalledVersion(static_cast<int>(n), config).empty();
            --t_nesting;
            result = empty;
            continue;
        }
        result = result && outcome;
    }
    return result;
}

bool TSCDEnumEngine::RewriteOsFlags(const std::string& osFlag, TCustomIniFile& config, int item) {
    return EvaluateConditions(RewriteOsFlagText(osFlag), config, item);
}

} // namespace kor
