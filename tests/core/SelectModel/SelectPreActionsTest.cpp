/*
 * Checks RunPreActions, which walks the numbered Action_n entries of [InstallAllPreActions]. Each
 * entry is filtered by item selection, OS alias, board model, hardware id and script conditions. A
 * MSG entry then shows its text; an EXEC entry runs a program and compares its exit code or a
 * registry value with ExpectedResult_n. A failed check drops the selected item from items together
 * with the source at the same index. The host callbacks here record every message, run and
 * registry read instead of acting on the machine.
 */
#include "Setup/Model/SelectPreActions.h"
#include "SelectFixture.h"

namespace kortest {
namespace {

// Returns a fixed exit code and keeps every command line, so tests can count runs and see how
// paths were resolved.
class RecordingExecutor : public kor::TExecutor {
public:
    int32_t exitCode = 0;
    std::vector<std::string> runs;
    int32_t Run(const std::string& commandLine) override {
        runs.push_back(commandLine);
        return exitCode;
    }
};

// Bundles the fakes. Get builds a PreActionHost whose lambdas capture this, so a Host must outlive
// every call that uses the result. fileExists is false only for paths containing "missing".
struct Host {
    RecordingExecutor executor;
    std::vector<std::string> messages;
    std::vector<std::string> registryReads;
    std::string registryValue = "1.0";
    bool hardware = true;
    uint64_t scriptResult = 0;
    kor::PreActionHost Get() {
        kor::PreActionHost h;
        h.osAlias = "WIN10";
        h.boardModel = "B650 Test";
        h.programFolder = "D:\\";
        h.hardwarePresent = [this](const std::string&) { return hardware; };
        h.runScript = [this](const std::string&, uint64_t& result) {
            result = scriptResult;
            return true;
        };
        h.fileExists = [](const std::string& path) { return path.find("missing") == std::string::npos; };
        h.showMessage = [this](const std::string& text) { messages.push_back(text); };
        h.readRegistry = [this](const std::string& key, const std::string& value, const std::string& type) {
            registryReads.push_back(key + "|" + value + "|" + type);
            return registryValue;
        };
        h.executor = &executor;
        return h;
    }
};

struct PreCase {
    const char* name;
    std::vector<std::string> lines; // of [InstallAllPreActions]
    // Each source is item*10, so the check in Runs proves that items and sources were dropped in
    // step.
    std::vector<int32_t> items;     // after; sources follow them (item * 10)
    size_t runs;
    size_t messages;
};

class PreActionTest : public SelectTest, public ::testing::WithParamInterface<PreCase> {};

TEST_P(PreActionTest, Runs) {
    const PreCase& c = GetParam();
    std::string ini = "[InstallAllPreActions]\r\n";
    for (const std::string& line : c.lines)
        ini += line + "\r\n";
    auto config = Ini(ini);
    Host host;
    std::vector<int32_t> items{1, 3, 5}, sources{10, 30, 50};
    kor::RunPreActions(*config, host.Get(), items, sources);
    EXPECT_EQ(items, c.items);
    ASSERT_EQ(sources.size(), items.size());
    for (size_t i = 0; i < items.size(); ++i)
        EXPECT_EQ(sources[i], items[i] * 10);
    EXPECT_EQ(host.executor.runs.size(), c.runs);
    EXPECT_EQ(host.messages.size(), c.messages);
}

// The keywords MSG and EXEC match only in upper case, while the OS and model lists compare without
// case and may quote entries with spaces. Numbering stops at the first gap. With the script
// returning 0, ConditionCmd0 lets its action run and ConditionCmd1 does not.
const PreCase kPreCases[] = {
    {"ItemNotSelectedDoesNothing", {"Action_0=MSG,hello", "ItemSelected_0=4"}, {1, 3, 5}, 0, 0},
    {"MessageForASelectedItem", {"Action_0=MSG,hello", "ItemSelected_0=3"}, {1, 3, 5}, 0, 1},
    {"StopsAtTheFirstMissingAction", {"Action_0=MSG,a", "Action_2=MSG,b"}, {1, 3, 5}, 0, 1},
    {"RegistryMismatchDropsTheItem",
     {"Action_0=EXEC,Tools\\check.exe", "ItemSelected_0=3",
      "ExpectedResult_0=REGISTRY,SOFTWARE\\Korvel,Ver,REG_SZ,2.0"},
     {1, 5},
     1,
     0},
    {"RegistryMatchKeepsIt",
     {"Action_0=EXEC,Tools\\check.exe", "ItemSelected_0=3",
      "ExpectedResult_0=REGISTRY,SOFTWARE\\Korvel,Ver,REG_SZ,1.0"},
     {1, 3, 5},
     1,
     0},
    {"RegistryComparesCase",
     {"Action_0=EXEC,Tools\\check.exe", "ItemSelected_0=3",
      "ExpectedResult_0=REGISTRY,SOFTWARE\\Korvel,Ver,REG_SZ,1.0A"},
     {1, 5},
     1,
     0},
    {"NoItemMeansNothingDropped",
     {"Action_0=EXEC,Tools\\check.exe", "ExpectedResult_0=REGISTRY,SOFTWARE\\Korvel,Ver,REG_SZ,2.0"},
     {1, 3, 5},
     1,
     0},
    {"MissingProgramSkipsItsCheck",
     {"Action_0=EXEC,Tools\\missing.exe", "ItemSelected_0=3", "ExpectedResult_0=EXITCODE,7"},
     {1, 3, 5},
     0,
     0},
    {"ExitCodeMismatchDrops",
     {"Action_0=EXEC,C:\\x.exe", "ItemSelected_0=5", "ExpectedResult_0=EXITCODE,1,2"},
     {1, 3},
     1,
     0},
    {"ExitCodeMatch",
     {"Action_0=EXEC,C:\\x.exe", "ItemSelected_0=5", "ExpectedResult_0=EXITCODE,0"},
     {1, 3, 5},
     1,
     0},
    {"KeywordsAreCaseSensitive", {"Action_0=exec,C:\\x.exe", "Action_1=msg,hi"}, {1, 3, 5}, 0, 0},
    {"OsListMustHoldTheAlias",
     {"Action_0=MSG,a", "OSVersion_0=WIN7,WIN8", "Action_1=MSG,b", "OSVersion_1=win10"},
     {1, 3, 5},
     0,
     1},
    {"ModelListMustHoldTheBoard",
     {"Action_0=MSG,a", "Model_0=X570", "Action_1=MSG,b", "Model_1=x570,\"b650 test\""},
     {1, 3, 5},
     0,
     1},
    {"ScriptConditions",
     {"Action_0=MSG,a", "ConditionCmd1_0=x", "Action_1=MSG,b", "ConditionCmd0_1=x"},
     {1, 3, 5},
     0,
     1},
};

INSTANTIATE_TEST_SUITE_P(Select, PreActionTest, ::testing::ValuesIn(kPreCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A quoted MSG text keeps its comma and markup but loses the quotes. A relative EXEC path is
// joined to programFolder, while an absolute one is kept as it is. A registry key with no hive
// gets HKEY_LOCAL_MACHINE. HWID_3 with no such hardware skips action 3.
TEST_F(SelectTest, PreActionPathsAndTexts) {
    auto config =
        Ini("[InstallAllPreActions]\r\nAction_0=MSG,\"Reboot, then <b>wait</b>\"\r\n"
            "Action_1=EXEC,Tools\\check.exe\r\nItemSelected_1=1\r\n"
            "ExpectedResult_1=REGISTRY,HKEY_CURRENT_USER\\Software\\K,V,REG_DWORD,1.0\r\n"
            "Action_2=EXEC,C:\\Tools\\abs.exe\r\nItemSelected_2=1\r\n"
            "ExpectedResult_2=REGISTRY,SOFTWARE\\K,V,REG_SZ,1.0\r\nAction_3=MSG,x\r\nHWID_3=PCI\\VEN_1\r\n");
    Host host;
    host.hardware = false;
    std::vector<int32_t> items{1}, sources{1};
    kor::RunPreActions(*config, host.Get(), items, sources);
    EXPECT_EQ(host.messages, (std::vector<std::string>{"Reboot, then <b>wait</b>"}));
    EXPECT_EQ(host.executor.runs, (std::vector<std::string>{"D:\\Tools\\check.exe", "C:\\Tools\\abs.exe"}));
    EXPECT_EQ(host.registryReads, (std::vector<std::string>{"HKEY_CURRENT_USER\\Software\\K|V|REG_DWORD",
                                                            "HKEY_LOCAL_MACHINE\\SOFTWARE\\K|V|REG_SZ"}));
}

// Each expected entry is a code, a range a-b or a hex value, and negative ends work, as -5--1
// covers -1. Unreadable entries are ignored, so a list holding only such entries matches any code,
// like an empty list does, while adding 5 makes 4 fail.
TEST(SelectExitCode, Expectations) {
    struct Case {
        int32_t code;
        std::vector<std::string> expected;
        bool matches;
    } cases[] = {
        {0, {"0"}, true},
        {3010, {"0", "3010"}, true},
        {1, {"0", "3010"}, false},
        {5, {"1-9"}, true},
        {10, {"1-9"}, false},
        {255, {"0xFF"}, true},
        {-1, {"-1"}, true},
        {-1, {"-5--1"}, true},
        {4, {"abc"}, true},
        {4, {"abc", "5"}, false},
        {0, {}, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(kor::ExitCodeMatches(c.code, c.expected), c.matches) << c.code;
}

} // namespace
} // namespace kortest
