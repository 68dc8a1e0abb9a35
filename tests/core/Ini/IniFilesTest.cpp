// INI classes against the simulated machine: files on disk, bad files, the registry, ConfigReader.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <thread>

#include "Config/ConfigReader.h"
#include "Config/IniFile.h"
#include "Platform/Sim/SimFileSystem.h"
#include "TestSupport.h"

namespace {

using kor::TmiFile;

// Reads a simulated file back as raw bytes, to check exactly what the INI classes wrote.
std::string ReadHost(const std::string& windowsPath) {
    std::string out;
    EXPECT_TRUE(kor::Files().ReadFile(windowsPath, out));
    return out;
}

// Counts log lines that mention an INI file, so each failed load can be checked to log exactly
// once.
size_t CountIniLogLines(const kortest::LogCapture& log) {
    auto lines = log.Lines();
    return static_cast<size_t>(std::count_if(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("INI file") != std::string::npos;
    }));
}

// None of the test files contain these keys, so each reader must return its default; ReadColor
// packs "1,2,3" as 0x030201, with the first number in the low byte.
void ExpectDefaults(TmiFile& ini) {
    EXPECT_EQ(ini.ReadString("Config", "Model", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadInteger("Item_1", "Type", 3), 3);
    EXPECT_EQ(ini.ReadColor("Layout", "Color", "1,2,3"), 0x030201u);
    EXPECT_EQ(ini.ReadPoint("Layout", "Pos", {4, 5}), (kor::IniPoint{4, 5}));
}

TEST(IniFiles, FailedLoadsLogOnceAndGiveDefaults) {
    kortest::ScopedSimMachine sim;
    // Every part of this path becomes a folder, so Setup.ini is a folder, not a file.
    ASSERT_TRUE(kor::Files().CreateFolders("C:\\Disc\\Setup.ini"));
    ASSERT_TRUE(kor::Files().WriteFile("C:\\Disc\\Locked.ini", "[Config]\r\nModel=X\r\n"));
    struct Case {
        const char* path;
        const char* logFragment;
        bool unreadable;
    };
    const Case cases[] = {
        {"C:\\Disc\\Missing.ini", "not found", false},
        {"C:\\Disc\\Setup.ini", "is a folder", false},
        {"C:\\Disc\\Locked.ini", "cannot be read", true},
    };
    // Three cases: a missing file, a folder where the file should be, and a file whose next read
    // is made to fail. Each leaves an empty INI that gives defaults and logs one line naming the
    // reason.
    for (const Case& c : cases) {
        // Exists but cannot be read: locked by another program, or no access.
        if (c.unreadable) kor::SimFileSystemOf(sim.Get())->Faults().FailNext(kor::SimOp::FileRead);
        kortest::LogCapture log;
        TmiFile ini(c.path);
        ExpectDefaults(ini);
        EXPECT_TRUE(ini.ReadSections().empty()) << c.path;
        EXPECT_EQ(CountIniLogLines(log), 1u) << c.path;
        EXPECT_TRUE(log.Contains(c.logFragment)) << c.path;
    }
}

TEST(IniFiles, OddContentLoadsWithoutLogging) {
    kortest::ScopedSimMachine sim;
    // A fixed seed makes the 256 KB of arbitrary bytes the same on every run. Neither that content
    // nor an empty file counts as a failed load, so nothing is logged.
    std::mt19937 rng(1234);
    std::string noise(256 * 1024, '\0');
    for (char& c : noise)
        c = static_cast<char>(rng());
    ASSERT_TRUE(kor::Files().WriteFile("C:\\random.ini", noise));
    ASSERT_TRUE(kor::Files().WriteFile("C:\\empty.ini", ""));
    for (const char* path : {"C:\\random.ini", "C:\\empty.ini"}) {
        kortest::LogCapture log;
        TmiFile ini(path);
        ExpectDefaults(ini);
        EXPECT_EQ(CountIniLogLines(log), 0u) << path;
    }
}

TEST(IniFiles, MegabyteLines) {
    kortest::ScopedSimMachine sim;
    const std::string mb(1024 * 1024, 'x');
    // One 1 MB section name, a bare 1 MB line, a 1 MB value and a 1 MB key. Section s holds four
    // entries: the bare line, long, the long key and after.
    const std::string text =
        "[" + mb + "]\r\nk=1\r\n[s]\r\n" + mb + "\r\nlong=" + mb + "\r\n" + mb + "=v\r\nafter=2\r\n";
    ASSERT_TRUE(kor::Files().WriteFile("C:\\long.ini", text));
    TmiFile ini("C:\\long.ini");
    EXPECT_EQ(ini.ReadString(mb, "k", ""), "1");
    EXPECT_EQ(ini.ReadString("s", "long", "").size(), mb.size());
    EXPECT_EQ(ini.ReadString("s", mb, ""), "v");
    EXPECT_EQ(ini.ReadString("s", "after", ""), "2");
    EXPECT_EQ(ini.ReadSectionValues("s").size(), 4u);
}

TEST(IniFiles, FiftyMegabytes) {
    kortest::ScopedSimMachine sim;
    std::string text;
    const size_t target = 50u * 1024 * 1024;
    text.reserve(target + 4096);
    const std::string filler(1000, 'v');
    // Sections of 20 keys with 1000-byte values repeat until the text passes 50 MB. [Last] is
    // appended after them, so the lookup must reach the end; LAST and key show that lookups ignore
    // case.
    for (int n = 1; text.size() < target; ++n) {
        text += "[Item_" + std::to_string(n) + "]\r\n";
        for (int k = 0; k < 20; ++k)
            text += "Key" + std::to_string(k) + "=" + filler + "\r\n";
    }
    text += "[Last]\r\nKey=found\r\n";
    ASSERT_TRUE(kor::Files().WriteFile("C:\\big.ini", text));
    kortest::LogCapture log;
    TmiFile ini("C:\\big.ini");
    EXPECT_EQ(ini.ReadString("LAST", "key", ""), "found");
    EXPECT_EQ(ini.ReadString("Item_7", "Key19", "").size(), filler.size());
    ExpectDefaults(ini);
    EXPECT_EQ(CountIniLogLines(log), 0u);
}

TEST(IniFiles, UpdateFileSavesTheMemoryCopy) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(kor::Files().WriteFile("C:\\Setup.ini", "[Config]\r\nModel=A\r\n"));
    {
        // Edits change only the memory copy. UpdateFile writes it out behind the UTF-8 byte order
        // mark, and a fresh load reads both keys back.
        TmiFile ini("C:\\Setup.ini");
        ini.WriteString("Config", "Model", "B");
        EXPECT_EQ(ReadHost("C:\\Setup.ini"), "[Config]\r\nModel=A\r\n"); // memory only until saved
        ini.WriteString("Config", "Title", "Caf\xC3\xA9");
        EXPECT_TRUE(ini.UpdateFile());
    }
    EXPECT_EQ(ReadHost("C:\\Setup.ini").substr(0, 3), "\xEF\xBB\xBF");
    TmiFile again("C:\\Setup.ini");
    EXPECT_EQ(again.ReadString("config", "model", ""), "B");
    EXPECT_EQ(again.ReadString("config", "title", ""), "Caf\xC3\xA9");
    // A default-constructed TmiFile has no path, so there is nothing to save to.
    EXPECT_FALSE(TmiFile().UpdateFile()); // nothing to save to
}

TEST(IniFiles, DiskFileEditsKeepOtherLines) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(kor::Files().WriteFile("C:\\KorSetup.ini",
                                       "; settings\r\n[Driver]\r\nKey = old\r\n; note\r\nQ=\"quoted\"\r\n\r\n"
                                       "[Trace]\r\nFile=t.log\r\n"));
    // TiFile writes to disk on each call and leaves comments, blank lines and quotes alone. A
    // replaced key takes the spelling passed in, a new key goes after the section's last key and
    // before its blank line, and a new section is appended. A deleted key's line disappears, and
    // deleting it again returns false.
    kor::TiFile ini("C:\\KorSetup.ini");
    EXPECT_EQ(ini.ReadString("driver", "KEY", ""), "old");
    EXPECT_EQ(ini.ReadString("Driver", "Q", ""), "quoted");
    EXPECT_TRUE(ini.WriteString("DRIVER", "key", "new"));
    EXPECT_TRUE(ini.WriteString("Driver", "Added", "1"));
    EXPECT_TRUE(ini.WriteInt64("Extra", "Big", -9000000000LL));
    EXPECT_TRUE(ini.DeleteKey("trace", "file"));
    EXPECT_FALSE(ini.DeleteKey("trace", "file"));
    EXPECT_EQ(ReadHost("C:\\KorSetup.ini"),
              "; settings\r\n[Driver]\r\nkey=new\r\n; note\r\nQ=\"quoted\"\r\nAdded=1\r\n\r\n[Trace]\r\n"
              "[Extra]\r\nBig=-9000000000\r\n");
    EXPECT_TRUE(ini.EraseSection("trace"));
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"Driver", "Extra"}));
    // Big keeps its place and takes the new value, and a is appended, split at its first '='. The
    // line without '=' becomes an entry that reads back as "=".
    EXPECT_TRUE(ini.WriteSectionList("Extra", {"a=1=2", "Big=7", "noequals"}));
    EXPECT_EQ(ini.ReadSectionValues("extra"), (std::vector<std::string>{"Big=7", "a=1=2", "="}));
    EXPECT_TRUE(ini.ValueExists("extra", "A"));
    EXPECT_FALSE(ini.SectionExists("Trace"));
    EXPECT_EQ(ini.ReadInteger("Extra", "Big", 0), 7);
}

// Reading a missing file gives defaults. The first write creates the file but not missing folders,
// so the last write fails.
TEST(IniFiles, DiskFileCreatedOnFirstWrite) {
    kortest::ScopedSimMachine sim;
    kor::TiFile ini("C:\\new.ini");
    EXPECT_EQ(ini.ReadString("s", "k", "d"), "d");
    EXPECT_TRUE(ini.WriteString("s", "k", "v"));
    EXPECT_EQ(ReadHost("C:\\new.ini"), "[s]\r\nk=v\r\n");
    kor::TiFile nowhere("C:\\no\\such\\folder\\x.ini");
    EXPECT_FALSE(nowhere.WriteString("s", "k", "v"));
}

TEST(IniFiles, RegistryKeyAsIni) {
    kortest::ScopedSimMachine sim;
    // Sections map to subkeys of the given key, and keys map to values. Integers are stored as
    // DWORDs, so -2 reads raw as 0xFFFFFFFE and as the string "-2".
    kor::TrFile reg(kor::Hive::CurrentUser, "Software\\Korvel\\Test");
    EXPECT_TRUE(reg.WriteString("Paths", "Disc", "D:\\"));
    EXPECT_TRUE(reg.WriteInteger("Flags", "Debug", -2));
    EXPECT_TRUE(reg.WriteInt64("Flags", "Big", 1LL << 40));
    EXPECT_TRUE(reg.WriteString("Flags", "Hex", "0x10"));
    EXPECT_TRUE(reg.WriteSectionList("List", {"a=1", "b=x=y", "bare"}));

    uint32_t dword = 0;
    EXPECT_TRUE(kor::RegReadDword(kor::Registry(), kor::Hive::CurrentUser, "Software\\Korvel\\Test\\Flags",
                                  "Debug", dword));
    EXPECT_EQ(dword, 0xFFFFFFFEu);
    EXPECT_EQ(reg.ReadString("paths", "disc", ""), "D:\\");
    EXPECT_EQ(reg.ReadString("Flags", "Debug", ""), "-2");
    EXPECT_EQ(reg.ReadInteger("Flags", "Debug", 0), -2);
    // ReadInteger accepts the string "0x10", while ReadInt64 rejects it and falls back to 5.
    EXPECT_EQ(reg.ReadInteger("Flags", "Hex", 0), 16);
    EXPECT_EQ(reg.ReadInt64("Flags", "Big", 0), 1LL << 40);
    EXPECT_EQ(reg.ReadInt64("Flags", "Hex", 5), 5);
    EXPECT_EQ(reg.ReadInt64("Flags", "Absent", 5), 5);
    EXPECT_EQ(reg.ReadString("List", "b", ""), "x=y");
    EXPECT_TRUE(reg.ValueExists("List", "")); // the line without "=" wrote the unnamed value
    EXPECT_EQ(reg.ReadString("List", "", "d"), "");
    auto sections = reg.ReadSections();
    // Subkey order is not fixed, so the names are sorted before comparing.
    std::sort(sections.begin(), sections.end());
    EXPECT_EQ(sections, (std::vector<std::string>{"Flags", "List", "Paths"}));
    EXPECT_TRUE(reg.DeleteKey("List", "a"));
    EXPECT_FALSE(reg.ValueExists("List", "a"));
    EXPECT_TRUE(reg.EraseSection("Paths"));
    EXPECT_FALSE(reg.SectionExists("Paths"));
    EXPECT_TRUE(reg.SectionExists("Flags"));
    // An empty section name is refused.
    EXPECT_FALSE(reg.EraseSection(""));
}

TEST(IniFiles, ConfigReaderLifecycle) {
    kortest::ScopedSimMachine sim;
    ASSERT_TRUE(kor::Files().WriteFile("C:\\one.ini", "[s]\r\nk=one\r\n"));
    ASSERT_TRUE(kor::Files().WriteFile("C:\\two.ini", "[s]\r\nk=two\r\n"));
    // The process shares one TmiFile. Eight threads race with two paths and must all get the same
    // instance; which path wins is not fixed, so later checks compare against got[0].
    kor::ReleaseConfigReader();
    EXPECT_EQ(kor::ConfigReader(), nullptr);

    std::vector<std::shared_ptr<TmiFile>> got(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < got.size(); ++i)
        threads.emplace_back(
            [&got, i] { got[i] = kor::GetConfigReader(i % 2 ? "C:\\two.ini" : "C:\\one.ini"); });
    for (auto& t : threads)
        t.join();
    for (const auto& p : got)
        EXPECT_EQ(p, got[0]);
    EXPECT_EQ(kor::ConfigReader(), got[0]);

    // Readers and writers on the shared copy at the same time.
    std::vector<std::thread> users;
    // Two threads write while two read. The writers cycle through 50 key names, so [calc] ends
    // with exactly 50 keys.
    for (int t = 0; t < 4; ++t)
        users.emplace_back([t] {
            auto ini = kor::ConfigReader();
            for (int i = 0; i < 2000; ++i) {
                if (t % 2)
                    ini->WriteString("calc", "n" + std::to_string(i % 50), std::to_string(i));
                else
                    (void)ini->ReadString("s", "k", "");
            }
        });
    for (auto& t : users)
        t.join();
    EXPECT_EQ(kor::ConfigReader()->ReadSection("calc").size(), 50u);

    auto held = kor::ConfigReader();
    // Releasing only drops the shared pointer, so a held copy stays usable. The next
    // GetConfigReader loads its path, and a later call with another path returns that same
    // instance.
    kor::ReleaseConfigReader();
    EXPECT_EQ(kor::ConfigReader(), nullptr);
    EXPECT_EQ(held->ReadString("s", "k", ""), got[0]->ReadString("s", "k", "")); // still usable
    EXPECT_EQ(kor::GetConfigReader("C:\\two.ini")->ReadString("s", "k", ""), "two");
    EXPECT_EQ(kor::GetConfigReader("C:\\one.ini")->ReadString("s", "k", ""), "two");
    kor::ReleaseConfigReader();
}

} // namespace
