// Downloads through WinINet from the nginx that the test run started on the host for the sample
// mirror (scripts/nginx-fixture.sh; under Wine the host's root folder is drive Z:).
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Network/Downloadfilethread.h"
#include "Network/Sha256.h"
#include "Platform/Win32/Win32Http.h"
#include "Platform/Win32/Win32Machine.h"
#include "TestSupport.h"
#include "servers/DownloadJob.h"

namespace {

// Reads a host file through the Z: drive; a missing file gives an empty string, which SetUp's
// assertion turns into a clear failure for the url file.
std::string HostFile(const std::string& unixPath) {
    std::ifstream in("Z:" + unixPath, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class NginxDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        std::string url = HostFile(std::string(KOR_BINARY_DIR) + "/nginx-wine/url");
        while (!url.empty() && (url.back() == '\n' || url.back() == '\r')) url.pop_back();
        ASSERT_FALSE(url.empty()) << "the nginx fixture has not written its address";
        base = url;
        // Real Win32 files and WinINet replace the simulated machine's, so downloads reach the
        // host's server and land on disk.
        sim.Get().files = kor::MakeWin32FileSystem();
        sim.Get().http = kor::MakeWin32Http();
        local = sim.Root().Path() + "\\file.bin";
    }
    std::string Local() const {
        std::ifstream in(local, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    static std::string Mirror(const std::string& relative) {
        return HostFile(std::string(KOR_SOURCE_DIR) + "/samples/mirror/" + relative);
    }

    kortest::ScopedSimMachine sim;
    std::string base, local;
};

TEST_F(NginxDownloadTest, WholeAndResumedTransfersMatchTheMirror) {
    const std::string body = Mirror("files/sample.bin");
    ASSERT_GT(body.size(), 1000u);
    EXPECT_EQ(kor::GetRemoteFileSize(base + "/files/sample.bin"), static_cast<int32_t>(body.size()));
    EXPECT_TRUE(kor::IsRangeSupported(base + "/files/sample.bin"));

    // Partial files of 0 bytes, 1%, half and all but one byte: each run must resume from what is
    // kept and still end with the whole body, checked by hash.
    for (size_t kept : {size_t{0}, body.size() / 100, body.size() / 2, body.size() - 1}) {
        SCOPED_TRACE(kept);
        ASSERT_TRUE(kor::Files().WriteFile(local, body.substr(0, kept)));
        auto out = kortest::RunDownload(base + "/files/sample.bin", local);
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.downloaded, static_cast<int32_t>(body.size()));
        EXPECT_EQ(kor::Sha256Hex(Local()), kor::Sha256Hex(body));
    }
}

TEST_F(NginxDownloadTest, PlusSignsAndMissingFiles) {
    // "+" travels as %2B, which the server decodes back to the file name.
    auto plus = kortest::RunDownload(base + "/files/audio+w10.zip", local);
    EXPECT_EQ(plus.result, 1);
    EXPECT_EQ(Local(), Mirror("files/audio+w10.zip"));

    // The earlier file goes first, so the next download cannot treat it as a partial file to
    // resume.
    kor::Files().DeleteFile(local);
    auto missing = kortest::RunDownload(base + "/files/none.bin", local);
    EXPECT_EQ(missing.result, 2);
    EXPECT_EQ(kor::GetRemoteFileSize(base + "/files/none.bin"), 0);
}

TEST_F(NginxDownloadTest, ChecksumFromTheCatalogueIsEnforced) {
    const std::string body = Mirror("files/sample.bin");
    auto good = kortest::RunDownload(base + "/files/sample.bin", local, kor::Sha256Hex(body));
    EXPECT_EQ(good.result, 1);
    kor::Files().DeleteFile(local);
    // A digest of 64 zeros does not match the body, so the download fails and its file must be
    // gone.
    auto bad = kortest::RunDownload(base + "/files/sample.bin", local, std::string(64, '0'));
    EXPECT_EQ(bad.result, 2);
    EXPECT_FALSE(std::ifstream(local).good());
}

}  // namespace
