// Downloads from nginx serving the sample mirror, through each HTTP implementation.
#include <gtest/gtest.h>

#include <regex>

#include "ContractSides.h"
#include "Network/DownloadTrust.h"
#include "Network/Downloadfilethread.h"
#include "Network/Sha256.h"
#include "servers/DownloadJob.h"

namespace kortest {
namespace {

// Each test instance builds its own SideMachine from the parameter. The members are initialised in
// declaration order, so `machine` must stay first: `files` and `local` are both taken from it.
class MirrorContract : public ::testing::TestWithParam<Side> {
protected:
    // An ASSERT failing in SetUp stops the test body from running, so no download is tried against
    // an empty base URL.
    void SetUp() override {
        base = MirrorBaseUrl();
        ASSERT_FALSE(base.empty()) << "no nginx serves the sample mirror";
    }
    // The result of ReadFile is ignored, so a missing or unreadable file comes back as an empty
    // string rather than failing here.
    std::string Local() {
        std::string data;
        files.ReadFile(local, data);
        return data;
    }

    SideMachine machine{GetParam()};
    kor::IFileSystem& files = machine.Get().Files();
    std::string local = machine / "file.bin";
    std::string base;
};

// The file's size and range support are checked first, because resuming a transfer relies on the
// server honouring byte ranges.
TEST_P(MirrorContract, WholeAndResumedTransfersMatchTheMirror) {
    const std::string body = MirrorFile("files/sample.bin");
    ASSERT_EQ(body.size(), 300000u);
    EXPECT_EQ(kor::GetRemoteFileSize(base + "/files/sample.bin"), static_cast<int64_t>(body.size()));
    EXPECT_TRUE(kor::IsRangeSupported(base + "/files/sample.bin"));

    // Each pass leaves a prefix of the body on disk and expects the download to finish the file.
    // For the 300000-byte body the prefixes are 0 (a fresh transfer), 3000, the unaligned 123457,
    // 150000, and 299999 (one byte left). Result 1 is success, and the file's digest must equal
    // the mirror's.
    for (size_t kept : {size_t{0}, body.size() / 100, size_t{123457}, body.size() / 2, body.size() - 1}) {
        SCOPED_TRACE(kept);
        ASSERT_TRUE(files.WriteFile(local, body.substr(0, kept)));
        auto out = RunDownload(base + "/files/sample.bin", local);
        EXPECT_EQ(out.result, 1);
        EXPECT_EQ(out.downloaded, static_cast<int64_t>(body.size()));
        EXPECT_EQ(kor::Sha256Hex(Local()), kor::Sha256Hex(body));
    }
    // DownloadWholeFile takes a separate path that is not resumed, so it is checked on its own
    // target file.
    const std::string whole = machine / "w.bin";
    EXPECT_TRUE(kor::DownloadWholeFile(base + "/files/sample.bin", whole));
    std::string written;
    EXPECT_TRUE(files.ReadFile(whole, written));
    EXPECT_EQ(kor::Sha256Hex(written), kor::Sha256Hex(body));
}

TEST_P(MirrorContract, PlusSignsAndMissingFiles) {
    // "+" travels as %2B, which the server decodes back to the file name.
    auto plus = RunDownload(base + "/files/audio+w10.zip", local);
    EXPECT_EQ(plus.result, 1);
    EXPECT_EQ(Local(), MirrorFile("files/audio+w10.zip"));
    EXPECT_TRUE(kor::DownloadWholeFile(base + "/files/audio+w10.zip", machine / "plus.zip"));

    // The old file is removed first, so that nothing left over can pass as the missing file's
    // content. A 404 gives result 2, a remote size of 0, and no file written.
    files.DeleteFile(local);
    auto missing = RunDownload(base + "/files/none.bin", local);
    EXPECT_EQ(missing.result, 2);
    EXPECT_EQ(kor::GetRemoteFileSize(base + "/files/none.bin"), 0);
    EXPECT_FALSE(kor::DownloadWholeFile(base + "/files/none.bin", machine / "none.bin"));
    EXPECT_FALSE(files.FileExists(machine / "none.bin"));
}

TEST_P(MirrorContract, ChecksumFromTheCatalogueIsEnforced) {
    const std::string body = MirrorFile("files/sample.bin");
    auto good = RunDownload(base + "/files/sample.bin", local, kor::Sha256Hex(body));
    EXPECT_EQ(good.result, 1);
    files.DeleteFile(local);
    // A digest that does not match the body must fail with result 2 and must leave no file behind.
    auto bad = RunDownload(base + "/files/sample.bin", local, std::string(64, '0'));
    EXPECT_EQ(bad.result, 2);
    EXPECT_FALSE(files.FileExists(local));
}

// Every download the sample support site's catalogue offers is on the mirror, and each archive
// holds the program the catalogue says to run from it.
TEST_P(MirrorContract, TheCataloguesDownloadsAreServed) {
    // `item` is non-greedy and `[\s\S]` crosses newlines, so each match stops at the first closing
    // `</Item>`. `file` and `execute` capture the text between their tags.
    const std::string catalogue = MirrorFile("support/LiveUpdate.asp");
    const std::regex item(R"(<Item [\s\S]*?</Item>)"), file(R"(<File [^>]*>([^<]+)</File>)"),
        execute(R"(<FileExecute>([^<]+)</FileExecute>)");
    int checked = 0;
    for (std::sregex_iterator it(catalogue.begin(), catalogue.end(), item), end; it != end; ++it) {
        const std::string text = it->str();
        std::smatch program;
        ASSERT_TRUE(std::regex_search(text, program, execute)) << text;
        // `end` is the default-constructed end iterator from the outer loop; it compares equal to
        // any exhausted sregex_iterator.
        for (std::sregex_iterator f(text.begin(), text.end(), file); f != end; ++f) {
            const std::string path = (*f)[1];
            SCOPED_TRACE(path);
            // The same archive path is overwritten for every file.
            const std::string archive = machine / "download.zip";
            ASSERT_TRUE(kor::DownloadWholeFile(base + path, archive));
            // A non-empty digest list means the archive holds an entry for the program named in
            // FileExecute.
            EXPECT_FALSE(kor::ArchiveEntryDigests(archive, machine / program[1].str()).empty())
                << program[1] << " is not in the archive";
            ++checked;
        }
    }
    // This keeps a catalogue the regexes fail to match from passing with nothing checked.
    EXPECT_GT(checked, 0);
}

INSTANTIATE_TEST_SUITE_P(Http, MirrorContract, ::testing::ValuesIn(HttpSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
