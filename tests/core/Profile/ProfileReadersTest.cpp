// Every reader of a machine profile takes numbers, hex bytes and versions the same way, reads PCI
// ids as hex, and warns (naming section, key and value) instead of taking a value it cannot hold.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "Config/IniFile.h"
#include "Profile/SimProfile.h"
#include "Profile/SimSurveyProfile.h"
#include "StandIn/ProfileHardware.h"

using namespace kor;

namespace {

// Reads INI text held in memory into hardware facts, passing "." as the folder
// ParseProfileHardware takes; none of the texts the callers pass name an image file.
ProfileHardware Hardware(const std::string& text) {
    auto ini = TmiFile::FromText(text);
    return ParseProfileHardware(*ini, ".");
}

// Each case writes one value to all four id keys of a single PCI section. A refused value leaves
// vendor and device at 0xFFFF and both subsystem ids at 0, and gives one warning per key. For
// example, "18086" read as hex is 0x18086, which is above the 16-bit limit.
TEST(ProfileReaders, PciIdsAreHexWithOrWithoutPrefix) {
    const struct {
        const char* value;
        uint16_t id; // what every id key reads; the defaults when the value is refused
        const char* warning;
    } cases[] = {
        {"8086", 0x8086, ""},
        {"0x8086", 0x8086, ""},
        {"10de", 0x10DE, ""},
        {"0X10DE", 0x10DE, ""},
        {"0", 0x0000, ""},
        {"18086", 0, "above 0xFFFF: 18086"},
        {"0x10000", 0, "above 0xFFFF: 0x10000"},
        {"Intel", 0, "not hex: Intel"},
        {"", 0, "not hex: "},
    };
    // The warnings are expected in this key order, the same order in which the keys are written
    // into the section.
    const char* const keys[] = {"VendorId", "DeviceId", "SubsystemVendorId", "SubsystemId"};
    for (const auto& c : cases) {
        // A valid Address keeps the section readable, so any warning can only come from the four
        // id keys.
        std::string text = "[PCI.1]\nAddress=00:1F.3\n";
        for (const char* key : keys)
            text += std::string(key) + "=" + c.value + "\n";
        const ProfileHardware hw = Hardware(text);
        ASSERT_EQ(hw.pci.size(), 1u) << c.value;
        const ProfilePciFunction& f = hw.pci[0];
        // A case counts as refused exactly when it carries warning text. The empty value therefore
        // still counts as refused, because its warning text "not hex: " is not empty.
        const bool refused = *c.warning != 0;
        // Refused vendor and device ids fall back to 0xFFFF, while the subsystem ids below fall
        // back to 0.
        EXPECT_EQ(f.vendorId, refused ? 0xFFFF : c.id) << c.value;
        EXPECT_EQ(f.deviceId, refused ? 0xFFFF : c.id) << c.value;
        EXPECT_EQ(f.subsystemVendorId, refused ? 0 : c.id) << c.value;
        EXPECT_EQ(f.subsystemId, refused ? 0 : c.id) << c.value;
        std::vector<std::string> expected;
        // Every refused key adds "[PCI.1] key: reason", so a refused value yields four warnings.
        if (refused)
            for (const char* key : keys)
                expected.push_back(std::string("[PCI.1] ") + key + ": " + c.warning);
        EXPECT_EQ(hw.warnings, expected) << c.value;
    }
}

// PCI.1 is valid throughout and even writes each address part with a 0x prefix. PCI.2 has a bad
// value for every key. PCI.3 names device 0x20, which does not fit the device field because the
// highest valid device is 0x1F.
TEST(ProfileReaders, PciFieldsWarnInsteadOfTruncating) {
    const ProfileHardware hw = Hardware("[PCI.1]\nAddress=0x01:0x1f.7\nClassCode=0x0C0330\nRevision=0xA1\n"
                                        "HeaderType=0x80\nPciExpress=1\n"
                                        "[PCI.2]\nAddress=02:00.0\nClassCode=1000000\nRevision=256\n"
                                        "HeaderType=-1\nPciExpress=2\nConfig=86 8\n"
                                        "[PCI.3]\nAddress=00:20.0\n");
    // PCI.2 is kept with its bad keys left at their defaults, while PCI.3 is dropped entirely
    // because its address cannot be read, which leaves two functions.
    ASSERT_EQ(hw.pci.size(), 2u);
    const ProfilePciFunction& good = hw.pci[0];
    // The address parts are read as hex: "0x01:0x1f.7" gives bus 1, device 0x1F and function 7.
    EXPECT_EQ(good.bus, 1);
    EXPECT_EQ(good.device, 0x1F);
    EXPECT_EQ(good.function, 7);
    EXPECT_EQ(good.classCode, 0x0C0330u);
    EXPECT_EQ(good.revision, 0xA1);
    EXPECT_EQ(good.headerType, 0x80);
    EXPECT_TRUE(good.pciExpress);
    const ProfilePciFunction& bad = hw.pci[1];
    // Each refused field keeps its default instead of a truncated value; for instance, 256 is not
    // stored as the byte 0.
    EXPECT_EQ(bad.classCode, 0u);
    EXPECT_EQ(bad.revision, 0);
    EXPECT_EQ(bad.headerType, 0);
    EXPECT_FALSE(bad.pciExpress);
    EXPECT_TRUE(bad.config.empty());
    // ClassCode is read as hex, so "1000000" is 0x1000000 and its limit prints as 0xFFFFFF.
    // Revision, HeaderType and PciExpress are read as decimal numbers, so their limits print in
    // decimal.
    EXPECT_EQ(hw.warnings, (std::vector<std::string>{
                               "[PCI.2] ClassCode: above 0xFFFFFF: 1000000",
                               "[PCI.2] Revision: above 255: 256",
                               "[PCI.2] HeaderType: not a number: -1",
                               "[PCI.2] PciExpress: above 1: 2",
                               "[PCI.2] Config: not up to 4096 hex bytes: 86 8",
                               "[PCI.3] Address: not bus:device.function: 00:20.0",
                           }));
}

// The hardware, survey and simulation readers each take values wider than 32 bits where the field
// can hold them, and refuse them where the field is narrower.
TEST(ProfileReaders, SixtyFourBitNumbersEverywhere) {
    const ProfileHardware hw = Hardware("[ACPI]\nMcfgBase=0x1F0000000\n"
                                        "[Memory.1]\nAddress=0x100000000\nHex=AA\n"
                                        "[Firmware]\nTopOfLowMemory=0x100000000\n");
    // 0x1F0000000 needs 33 bits, so the read only succeeds if the value is not cut to 32 bits.
    EXPECT_EQ(hw.acpi.mcfgBase, 0x1F0000000ull);
    ASSERT_EQ(hw.memory.size(), 1u);
    EXPECT_EQ(hw.memory[0].address, 0x100000000ull);
    // The limit appears in decimal because TopOfLowMemory is read as a number, and 4294967295 is
    // 2^32 − 1.
    EXPECT_EQ(hw.firmware.topOfLowMemory, 0xC0000000u); // a 32-bit register keeps its default
    EXPECT_EQ(hw.warnings,
              std::vector<std::string>{"[Firmware] TopOfLowMemory: above 4294967295: 0x100000000"});

    // The disk size needs more than 32 bits, and the partition size is the largest decimal that 64
    // bits hold. Type=0x100 is 256, one more than a byte allows.
    auto ini =
        TmiFile::FromText("[Disk.0]\nSize=0x3A386030000\n[Disk.0.Partition.1]\nSize=18446744073709551615\n"
                          "Type=0x100\n");
    const SimSurvey survey = ParseSurveyProfile(*ini);
    ASSERT_EQ(survey.storage.disks.size(), 1u);
    EXPECT_EQ(survey.storage.disks[0].size, 0x3A386030000ull);
    ASSERT_EQ(survey.storage.disks[0].partitions.size(), 1u);
    EXPECT_EQ(survey.storage.disks[0].partitions[0].size, UINT64_MAX);
    // The refused Type leaves the partition type at 0x07, the value the reader gives it when the
    // key is refused.
    EXPECT_EQ(survey.storage.disks[0].partitions[0].mbrType, 0x07);
    EXPECT_EQ(survey.warnings, std::vector<std::string>{"[Disk.0.Partition.1] Type: above 255: 0x100"});

    // Build and LanguageId are given in 0x hex. Major is 2^32, one more than 32 bits hold. Is64Bit
    // is given a word rather than a number. The first registry line holds a REG_DWORD wider than
    // 32 bits.
    auto os = TmiFile::FromText(
        "[OS]\nBuild=0x4A65\nMajor=4294967296\nLanguageId=0x0411\nIs64Bit=yes\n"
        "[Registry]\nHKLM\\A|Big=REG_DWORD:0x100000000\nHKLM\\A|Max=REG_DWORD:4294967295\n");
    const SimProfile p = ParseSimProfile(*os);
    EXPECT_EQ(p.os.facts.version.build, 0x4A65u);
    // Major keeps 10, the value it has when its key is refused.
    EXPECT_EQ(p.os.facts.version.major, 10u);
    EXPECT_EQ(p.os.languageId, 0x0411);
    EXPECT_TRUE(p.os.facts.is64Bit); // from the architecture, as if the key were absent
    // The registry line holding 0x100000000 is dropped whole, while the one at exactly 4294967295
    // is kept, so only Max remains.
    ASSERT_EQ(p.registry.size(), 1u);
    EXPECT_EQ(p.registry[0].name, "Max");
    // Warnings for the OS keys come first, in key order; a refused registry line is quoted in full
    // rather than by key.
    EXPECT_EQ(p.warnings, (std::vector<std::string>{
                              "[OS] Major: above 4294967295: 4294967296", "[OS] Is64Bit: not a number: yes",
                              "[Registry] unreadable line HKLM\\A|Big=REG_DWORD:0x100000000"}));
}

// The same byte text in a registry value, a PCI configuration override and a memory image.
TEST(ProfileReaders, OneHexByteRule) {
    const struct {
        const char* text;
        bool ok;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {"86 80 37 12", true, {0x86, 0x80, 0x37, 0x12}},
        {"86803712", true, {0x86, 0x80, 0x37, 0x12}},
        {"86,80, 37,12", true, {0x86, 0x80, 0x37, 0x12}},
        {"8 6 80", false, {}},
        {"868", false, {}},
        {"86 8g", false, {}},
    };
    // The same text goes into a REG_BINARY registry value, a PCI Config key and a memory Hex key.
    // Pairs may be written with no separators, or with blanks and commas between them. A blank
    // inside a pair, an odd digit count, or a non-hex digit such as 'g' each refuses the text.
    for (const auto& c : cases) {
        auto sim = TmiFile::FromText(std::string("[Registry]\nHKLM\\A|V=REG_BINARY:") + c.text + "\n");
        const SimProfile p = ParseSimProfile(*sim);
        const ProfileHardware hw = Hardware(std::string("[PCI.1]\nAddress=00:00.0\nConfig=") + c.text +
                                            "\n[Memory.1]\nAddress=0\nHex=" + c.text + "\n");
        // A bad Config does not drop the PCI function, unlike the registry line and the memory
        // section, which both vanish when their bytes are refused.
        ASSERT_EQ(hw.pci.size(), 1u);
        EXPECT_EQ(p.registry.size(), c.ok ? 1u : 0u) << c.text;
        EXPECT_EQ(hw.memory.size(), c.ok ? 1u : 0u) << c.text;
        // In the failing cases c.bytes is empty, so the function's configuration must also be left
        // empty.
        EXPECT_EQ(hw.pci[0].config, c.bytes) << c.text;
        if (!c.ok) {
            EXPECT_EQ(p.warnings.size(), 1u) << c.text;
            // Two hardware warnings are expected, one for Config and one for Hex.
            EXPECT_EQ(hw.warnings.size(), 2u) << c.text;
            continue;
        }
        EXPECT_EQ(p.registry[0].value.data, c.bytes) << c.text;
        EXPECT_EQ(hw.memory[0].bytes, c.bytes) << c.text;
    }
}

// A file version and a driver version read from the same text are the same number.
TEST(ProfileReaders, OneVersionRule) {
    // Each version is up to four dot-separated parts of 16 bits each, with the first part at the
    // top. For example, 5.10.1.5013 becomes 0x0005, 0x000A, 0x0001, 0x1395.
    const struct {
        const char* text;
        bool ok;
        uint64_t version;
    } cases[] = {
        {"5.10.1.5013", true, 0x0005000A00011395ull},
        {"1.2", true, 0x0001000200000000ull},
        {"65536.1", false, 0},
        {"1.2.3.4.5", false, 0},
        {"1..2", false, 0},
    };
    for (const auto& c : cases) {
        // One text serves both as a file's version in [Files] and as a driver's version in the
        // survey. The device is given the hardware id X, and the test expects it to be listed with
        // exactly one driver.
        auto ini =
            TmiFile::FromText(std::string("[Files]\nC:\\a.sys=") + c.text +
                              "\n[Device.1]\nHardwareIds=X\n[Device.1.Driver.1]\nVersion=" + c.text + "\n");
        const SimProfile p = ParseSimProfile(*ini);
        const SimSurvey s = ParseSurveyProfile(*ini);
        ASSERT_EQ(p.files.size(), 1u);
        ASSERT_EQ(s.devices.size(), 1u);
        ASSERT_EQ(s.devices[0].drivers.size(), 1u);
        // A file whose version is refused is still listed, with hasVersion set to false.
        EXPECT_EQ(p.files[0].hasVersion, c.ok) << c.text;
        EXPECT_EQ(p.warnings.size(), c.ok ? 0u : 1u) << c.text;
        EXPECT_EQ(s.warnings.size(), c.ok ? 0u : 1u) << c.text;
        if (!c.ok) continue;
        const FileVersion& v = p.files[0].version;
        // The ms half becomes the high 32 bits and ls the low 32 bits, so joining them must give
        // the same 64-bit number the driver holds.
        EXPECT_EQ(uint64_t{v.ms} << 32 | v.ls, c.version) << c.text;
        EXPECT_EQ(s.devices[0].drivers[0].info.version, c.version) << c.text;
    }
}

// The shipped profiles read without a single warning from any reader, every PCI section is read,
// and each PCI function keeps the ids its device's hardware ids name.
TEST(ProfileReaders, SampleProfilesReadCleanly) {
    // Every .ini file in the samples profile folder of the source tree is read by all three
    // readers.
    const std::filesystem::path folder = std::filesystem::path(KOR_SOURCE_DIR) / "samples" / "profiles";
    size_t profiles = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.path().extension() != ".ini") continue;
        ++profiles;
        const std::string path = entry.path().string();
        std::string error;
        // On failure OpenSimProfile leaves its reason in error, which the assertion prints.
        auto ini = OpenSimProfile(path, error);
        ASSERT_TRUE(ini) << error;
        const SimProfile p = ParseSimProfile(*ini);
        const SimSurvey s = ParseSurveyProfile(*ini);
        const ProfileHardware hw = ParseProfileHardware(*ini, folder.string());
        EXPECT_EQ(p.warnings, std::vector<std::string>{}) << path;
        EXPECT_EQ(s.warnings, std::vector<std::string>{}) << path;
        EXPECT_EQ(hw.warnings, std::vector<std::string>{}) << path;
        // The test counts the sections whose names start with "PCI." and expects one function for
        // each of them, so no such section may be dropped.
        const auto sections = ini->ReadSections();
        EXPECT_EQ(hw.pci.size(),
                  static_cast<size_t>(std::count_if(sections.begin(), sections.end(),
                                                    [](auto& name) { return name.rfind("PCI.", 0) == 0; })))
            << path;
        for (const ProfilePciFunction& f : hw.pci) {
            char id[32];
            // The function's ids are formatted as four uppercase hex digits each; for example,
            // vendor 0x8086 and device 0x15B8 give "PCI\VEN_8086&DEV_15B8". A device counts as
            // naming the function if any of its hardware ids starts with that text.
            std::snprintf(id, sizeof id, "PCI\\VEN_%04X&DEV_%04X", f.vendorId, f.deviceId);
            const bool named = std::any_of(s.devices.begin(), s.devices.end(), [&](const SimDevice& d) {
                return std::any_of(d.hardwareIds.begin(), d.hardwareIds.end(),
                                   [&](const std::string& h) { return h.rfind(id, 0) == 0; });
            });
            EXPECT_TRUE(named) << path << ": " << id;
        }
    }
    // The count is exact, so adding or removing a sample profile changes what this line expects.
    EXPECT_EQ(profiles, 4u);
}

} // namespace

// Image files are read only up to what the simulated memory has left: the one that does not fit is
// refused unread, so a refused profile never holds more than the cap (it used to read every image
// whole first and reach far past it).
TEST(ProfileReaders, ImageFilesAreReadOnlyUpToTheMemoryLeft) {
    // The declared image sizes are 64, 64, 64, 60 and 60 MiB.
    constexpr uint64_t kMiB = 1 << 20;
    // Declared sizes: 64 + 64 + 64 + 60 MiB fit (252 MiB), the fifth (60 MiB) does not.
    const std::vector<uint64_t> sizes = {64 * kMiB, 64 * kMiB, 64 * kMiB, 60 * kMiB, 60 * kMiB};
    std::string text = "[OS]\nMajor=10\n";
    // Each Memory.n section is placed n × 0x10000000 apart and names the file imagen.bin, so n is
    // the single digit just before ".bin".
    for (size_t n = 0; n < sizes.size(); ++n)
        text += "[Memory." + std::to_string(n) + "]\nAddress=" + std::to_string(n * 0x10000000) +
                "\nFile=image" + std::to_string(n) + ".bin\n";
    auto ini = TmiFile::FromText(text);
    // handedOver totals the bytes the callback delivers, and asked records the maxBytes offered on
    // each call.
    uint64_t handedOver = 0;
    std::vector<uint64_t> asked;
    const ProfileHardware hw = ParseProfileHardware(
        *ini, "/profiles",
        [&](const std::string& path, uint64_t maxBytes, std::string& bytes, std::string& error) {
            // The digit sits five characters from the end of "imageN.bin". This works only for n
            // below 10.
            const size_t n = static_cast<size_t>(path[path.size() - 5] - '0');
            asked.push_back(maxBytes);
            // An image larger than the bytes offered is refused without filling bytes, as if it
            // had been read only up to the limit.
            if (sizes[n] > maxBytes) {
                error = "larger than " + std::to_string(maxBytes) + " bytes";
                return false;
            }
            // Only the length matters here, so every byte is set to the same value.
            bytes.assign(static_cast<size_t>(sizes[n]), '\x5A');
            handedOver += sizes[n];
            return true;
        });
    // The refusal names the section of the first image that does not fit.
    EXPECT_EQ(hw.refusal, "[Memory.4] the memory images hold more than 256 MiB of simulated memory");
    EXPECT_LE(handedOver, kMaxProfileMemoryBytes);
    ASSERT_EQ(asked.size(), sizes.size());
    // All five images were asked for, including the one refused. The first four took 252 MiB
    // between them, so the fifth is offered only the 4 MiB left of the 256 MiB named in the
    // refusal.
    EXPECT_EQ(asked.back(), 4 * kMiB);
}
