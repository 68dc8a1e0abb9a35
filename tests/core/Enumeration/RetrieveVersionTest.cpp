// The version retrieval run writes the detected versions of tabbed items into the file.
#include <chrono>
#include <thread>

#include "EnumFixture.h"
#include "Enumeration/Retrieveverthread.h"

namespace kortest {
namespace {

class RetrieveVersionTest : public EnumFixture {};

TEST_F(RetrieveVersionTest, WritesAliasAndPlainKeysForTabbedItemsOnly) {
    Profile(std::string(kTwoDevices) + "[OS]\nMajor=10\nArchitecture=9\n");
    std::string path = sim.Root().Write("c/Desktop/Setup.ini",
                                        "[OSVersion]\nWNT_10.0A=Win10_64=Windows 10\n[Config]\nItemQuantity=3\n"
                                        "[Item_1]\nTab=1\nHWID=DEV_1502\n[Item_2]\nTab=0\nHWID=DEV_1502\n"
                                        "[Item_3]\nTab=2\nHWID=VEN_10EC\n");
    ASSERT_TRUE(kor::RetrieveVersions(Engine(), "C:\\Desktop\\Setup.ini", "KR7"));
    kor::TmiFile saved("C:\\Desktop\\Setup.ini");
    EXPECT_EQ(saved.ReadString("Item_1", "Win10_64_Version", ""), "12.15.22.6");
    EXPECT_EQ(saved.ReadString("Item_1", "Version", ""), "12.15.22.6");
    EXPECT_FALSE(saved.ValueExists("Item_2", "Version"));  // untabbed items are not visited
    EXPECT_FALSE(saved.ValueExists("Item_3", "Version"));  // nothing detected
    (void)path;
}

TEST_F(RetrieveVersionTest, ThreadSetsTheDoneFlag) {
    Profile(kTwoDevices);
    sim.Root().Write("c/Setup.ini", "[Config]\nItemQuantity=1\n[Item_1]\nTab=1\nHWID=DEV_1502\n");
    std::atomic<int> done{0};
    kor::TRetrieveVersion::Start("C:\\Setup.ini", "KR7", &done);
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(done.load(), 1);
    kor::ReleaseEnumEngine();
    EXPECT_EQ(kor::TmiFile("C:\\Setup.ini").ReadString("Item_1", "Version", ""), "12.15.22.6");
}

}  // namespace
}  // namespace kortest
