// A disc run writes nothing on the host outside its own temporary folder, whatever paths the disc's
// scripts and the machine profile name, and leaves no temporary folder behind.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "DiscRun.h"
#include "TestSupport.h"

namespace kortest {
namespace {

namespace fs = std::filesystem;
using kor::DiscRun;
using kor::RunDisc;

// Holds the process's current folder and its temporary folder (TMPDIR) on watched folders.
class HostFolders {
public:
    HostFolders(const std::string& current, const std::string& temp) : m_current(fs::current_path()) {
        if (const char* t = std::getenv("TMPDIR")) m_temp = t;
        fs::current_path(current);
        setenv("TMPDIR", temp.c_str(), 1);
    }
    ~HostFolders() {
        fs::current_path(m_current);
        if (m_temp)
            setenv("TMPDIR", m_temp->c_str(), 1);
        else
            unsetenv("TMPDIR");
    }

private:
    fs::path m_current;
    std::optional<std::string> m_temp;
};

// A host folder as a path rooted without a drive letter: "/tmp/k" -> "\tmp\k".
std::string Rooted(const std::string& host) {
    std::string path = host;
    for (char& c : path)
        if (c == '/') c = '\\';
    return path;
}

TEST(DiscSandbox, ScriptsAndProfilesLeaveTheHostAlone) {
    TempDir temp, disc, current, profiles;
    temp.Write("victim.txt", "keep me");
    const std::string tmp = Rooted(temp.Path()); // the watched temporary folder, as a disc names /tmp
    // The run starts on the disc, so a path rooted without a drive is on the read-only disc too.
    struct Form {
        std::string path;
        bool profileLoads; // a machine profile naming it still loads
    } forms[] = {
        {tmp + "\\victim.txt", false},
        {tmp + "\\made\\f.txt", false},
        {temp.Path() + "/made/slash.txt", false}, // a host path as written on the host
        {"D:\\created.log", false},
        {"\\\\srv\\share\\a.log", true},
        {"\\\\?\\C:\\x", true},
        {"\\\\?\\UNC\\srv\\share\\b.log", true},
        {"\\\\.\\NUL", false},
        {"..\\..\\..\\..\\..\\..\\escape.log", false}, // from D:\, so on the disc
    };
    std::string setup = "[Config]\nItemQuantity=" + std::to_string(std::size(forms)) + "\n";
    std::string goodProfile = "[OS]\nMajor=10\n[Files]\n";
    int n = 0;
    for (const Form& f : forms) {
        setup += "[Item_" + std::to_string(++n) + "]\nTitle=T\nTab=1\nConditionCmd0=LOGFILE " + f.path + "\n";
        if (f.profileLoads) goodProfile += f.path + "=\n";
    }
    disc.Write("Setup.ini", setup);

    auto watched = [&] {
        return std::vector<std::map<std::string, std::string>>{
            FolderSnapshot(temp.Path()), FolderSnapshot(disc.Path()), FolderSnapshot(current.Path())};
    };
    HostFolders host(current.Path(), temp.Path());
    const auto before = watched();
    {
        DiscRun run;
        std::string error;
        EXPECT_TRUE(RunDisc(disc.Path(), profiles.Write("good.ini", goodProfile), "", run, error)) << error;
        ASSERT_EQ(run.tabItems.size(), 1u);
        EXPECT_EQ(run.tabItems[0].size(), std::size(forms)); // every item's script ran
        EXPECT_EQ(watched(), before);
    }
    // A profile that cannot be applied ends the run, and its temporary folder still goes.
    for (const Form& f : forms) {
        if (f.profileLoads) continue;
        DiscRun run;
        std::string error;
        EXPECT_FALSE(
            RunDisc(disc.Path(), profiles.Write("bad.ini", "[Files]\n" + f.path + "=\n"), "", run, error))
            << f.path;
        EXPECT_EQ(watched(), before) << f.path;
    }
}

} // namespace
} // namespace kortest
