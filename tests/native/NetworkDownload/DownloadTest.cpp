// Downloads against nginx on loopback and the fault-injecting server.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "Network/Downloadfilethread.h"
#include "Network/Sha256.h"
#include "Platform/Posix/CurlHttp.h"
#include "TestSupport.h"
#include "servers/DownloadJob.h"
#include "servers/FaultServer.h"
#include "servers/Nginx.h"

namespace {

using kortest::Fault;
using kortest::RandomBytes;
using kortest::FaultServer;
using kortest::Resource;

// Returns the bytes of a host file; an unreadable path gives an empty string.
std::string ReadHost(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

class DownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test starts with the curl HTTP backend and a C:\Downloads folder on the simulated
        // machine.
        sim.Get().http = kor::MakeCurlHttp();
        ASSERT_TRUE(sim.Get().Files().CreateFolders("C:\\Downloads"));
    }

    using Outcome = kortest::DownloadOutcome;
    // Result 1 is asserted for success and 2 for failure throughout; a nonzero pass makes the job
    // skip the network, as PlusIsEncoded... shows.
    Outcome Run(const std::string& url, const std::string& sha = "", int32_t pass = 0) {
        return kortest::RunDownload(url, kLocal, sha, pass);
    }
    // Reads the file through the host path that backs kLocal on the simulated machine.
    std::string Local() const { return ReadHost(sim.Host(kLocal)); }
    bool LocalExists() const { return std::ifstream(sim.Host(kLocal)).good(); }
    void WriteLocal(const std::string& data) { sim.Get().Files().WriteFile(kLocal, data); }

    const std::string kLocal = "C:\\Downloads\\file.bin";
    kortest::ScopedSimMachine sim;
    FaultServer server;
};

TEST_F(DownloadTest, CutTransferResumesToIdenticalFile) {
    const std::string body = RandomBytes(1 << 20, 1);
    for (int percent : {1, 50, 99}) {
        SCOPED_TRACE(percent);
        sim.Get().Files().DeleteFile(kLocal);
        Resource res{body, Fault::CutAfter};
        // The cut point is a fraction of the 1048576-byte body; at 50 percent it is 524288 bytes.
        res.cutAt = body.size() * percent / 100;
        res.cutCount = 3;  // size probe, range probe, transfer
        server.Serve("/f.bin", res);

        Outcome first = Run(server.Url("/f.bin"));
        EXPECT_EQ(first.result, 2);
        EXPECT_EQ(first.total, static_cast<int32_t>(body.size()));
        // The failed run keeps exactly the bytes received before the cut, and the second run
        // resumes from them.
        EXPECT_EQ(Local().size(), res.cutAt);
        EXPECT_EQ(first.downloaded, static_cast<int32_t>(res.cutAt));

        Outcome second = Run(server.Url("/f.bin"));
        EXPECT_EQ(second.result, 1);
        EXPECT_EQ(second.completions, 1);
        EXPECT_EQ(second.downloaded, static_cast<int32_t>(body.size()));
        EXPECT_EQ(kor::Sha256Hex(Local()), kor::Sha256Hex(body));  // digests: no byte dumps
        // The last request must ask for the range that starts at the cut, such as bytes=524288-,
        // which shows the file was resumed and not fetched again.
        EXPECT_NE(server.Requests().back().find("Range:bytes=" + std::to_string(res.cutAt) + "-\r\n"),
                  std::string::npos);
    }
}

TEST_F(DownloadTest, WholeBodyAnswerToResumeRestartsTheFile) {
    const std::string body = RandomBytes(200000, 2);
    // Whether the server ignores the range and sends the whole body or answers 416, the stale
    // partial is replaced by the full body.
    for (Fault fault : {Fault::IgnoreRange, Fault::RangeIs416}) {
        SCOPED_TRACE(static_cast<int>(fault));
        server.Serve("/f.bin", Resource{body, fault});
        WriteLocal("stale partial content");
        Outcome out = Run(server.Url("/f.bin"));
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(Local() == body);
        EXPECT_EQ(out.downloaded, static_cast<int32_t>(body.size()));
    }
}

TEST_F(DownloadTest, EmptyPartialFileStartsWithoutRange) {
    server.Serve("/f.bin", Resource{"0123456789"});
    WriteLocal("");
    EXPECT_EQ(Run(server.Url("/f.bin")).result, 1);
    EXPECT_EQ(Local(), "0123456789");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_NE(requests[1].find("Range:bytes=5-\r\n"), std::string::npos);  // the probe, no blank
    // With an empty local file the transfer asks for no range and sends no-cache.
    EXPECT_EQ(requests[2].find("Range"), std::string::npos);
    EXPECT_NE(requests[2].find("no-cache"), std::string::npos);
}

TEST_F(DownloadTest, LocalFileNotSmallerThanTheRemoteOneIsFetchedAfresh) {
    const std::string body = kortest::RandomBytes(5000, 9);
    server.Serve("/f.bin", Resource{body});
    // A local file as long as the remote one, identical or not, or longer, is downloaded again
    // whole, without a Range header.
    for (const std::string& local : {body, std::string(5000, 'x'), std::string(7000, 'y')}) {
        WriteLocal(local);
        Outcome out = Run(server.Url("/f.bin"));
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(Local() == body);
        EXPECT_EQ(server.Requests().back().find("Range"), std::string::npos);
    }
}

TEST_F(DownloadTest, FailuresLeaveNoFilePresentedComplete) {
    const std::string body = RandomBytes(50000, 3);
    struct Case {
        const char* name;
        Resource res;
        bool fileExpected;
    };
    Resource lying{body, Fault::LyingLength};
    const Case cases[] = {
        {"no length", Resource{body, Fault::NoLength}, false},
        {"lying length", lying, true},
        {"missing", Resource{}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        sim.Get().Files().DeleteFile(kLocal);
        // The path comes from the case's index, such as /bad-1.bin for the lying length, so no
        // case reads another's resource.
        const std::string path = "/bad-" + std::to_string(&c - cases) + ".bin";
        // The missing case is left unserved.
        if (std::string(c.name) != "missing") server.Serve(path, c.res);
        Outcome out = Run(server.Url(path));
        EXPECT_EQ(out.result, 2);
        // A lying length may leave a file, but it must be shorter than the advertised size.
        if (c.fileExpected) EXPECT_LT(Local().size(), body.size() + c.res.lieExtra);
        else EXPECT_FALSE(LocalExists());
        // DownloadWholeFile must report failure for the same resource.
        EXPECT_FALSE(kor::DownloadWholeFile(server.Url(path), "C:\\Downloads\\whole.bin"));
    }
}

TEST_F(DownloadTest, LongerLocalFileIsReplacedNotResumed) {
    // Asking for the bytes after its end would be answered 416 and fail on every retry.
    server.Serve("/f.bin", Resource{"0123456789"});
    WriteLocal("much longer partial");
    EXPECT_EQ(Run(server.Url("/f.bin")).result, 1);
    EXPECT_EQ(Local(), "0123456789");
}

TEST_F(DownloadTest, PlusIsEncodedAndPassDownloadSkipsTheNetwork) {
    server.Serve("/a%2Bb.bin", Resource{"plus"});
    EXPECT_EQ(Run(server.Url("/a+b.bin")).result, 1);
    EXPECT_EQ(Local(), "plus");
    // Each '+' becomes %2B, and any other character is left as it is.
    EXPECT_EQ(kor::EncodePlus("/x++y+"), "/x%2B%2By%2B");

    // The request count taken before the pass run shows that run sent nothing and left the local
    // file as written.
    size_t before = server.Requests().size();
    WriteLocal("untouched");
    Outcome pass = Run(server.Url("/a+b.bin"), "", 1);
    EXPECT_EQ(pass.result, 1);
    EXPECT_EQ(server.Requests().size(), before);
    EXPECT_EQ(Local(), "untouched");
}

TEST_F(DownloadTest, NonHttpUrlFailsAtTheSizeProbe) {
    // A non-HTTP URL gives size 0, and the download fails without creating a file.
    EXPECT_EQ(kor::GetRemoteFileSize("ftp://127.0.0.1/x"), 0);
    EXPECT_EQ(Run("ftp://127.0.0.1/x").result, 2);
    EXPECT_FALSE(LocalExists());
}

TEST_F(DownloadTest, ChecksumIsCheckedWhenGiven) {
    const std::string body = RandomBytes(70000, 4);
    server.Serve("/f.bin", Resource{body});
    std::string good = kor::Sha256Hex(body);
    // The digest is given in upper case to check that either case is accepted.
    for (auto& c : good) c = static_cast<char>(toupper(c));  // hex in either case
    EXPECT_EQ(Run(server.Url("/f.bin"), good).result, 1);
    EXPECT_TRUE(Local() == body);

    sim.Get().Files().DeleteFile(kLocal);
    // An all-zero digest does not match the body, so the run fails and the downloaded file is
    // removed.
    Outcome bad = Run(server.Url("/f.bin"), std::string(64, '0'));
    EXPECT_EQ(bad.result, 2);
    EXPECT_FALSE(LocalExists());
}

TEST_F(DownloadTest, TrickleCompletesAndTerminateStopsIt) {
    const std::string body = RandomBytes(64 * 1024, 5);
    Resource slow{body, Fault::Trickle};
    // 1024 bytes every 2 ms sends the 64 KiB body in 64 steps of about 128 ms in total.
    slow.trickleBytes = 1024;
    slow.trickleMs = 2;
    server.Serve("/slow.bin", slow);
    EXPECT_EQ(Run(server.Url("/slow.bin")).result, 1);
    EXPECT_TRUE(Local() == body);

    sim.Get().Files().DeleteFile(kLocal);
    // At 50 ms per KiB the body would take about 3.2 s, so the Terminate at 400 ms stops it
    // mid-transfer.
    slow.trickleMs = 50;
    server.Serve("/slow.bin", slow);
    std::atomic<int32_t> result{0};
    kor::DownLoadStruct job;
    job.sURL = server.Url("/slow.bin");
    job.sLocalPath = kLocal;
    job.pnResult = &result;
    kor::TDownLoadFile thread(job, nullptr);
    auto started = std::chrono::steady_clock::now();
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(400));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(result, 2);
    // Finishing under 2 s shows Terminate ended the transfer instead of letting the trickle run to
    // its end.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(2));
}

TEST(NginxDownload, WholeAndResumedTransfersFromTheMirror) {
    kortest::ScopedSimMachine sim;
    sim.Get().http = kor::MakeCurlHttp();
    kortest::NginxServer nginx;
    ASSERT_TRUE(nginx.Running());
    const std::string original = ReadHost(std::string(KOR_SOURCE_DIR) + "/samples/mirror/files/sample.bin");
    ASSERT_EQ(original.size(), 300000u);

    EXPECT_EQ(kor::GetRemoteFileSize(nginx.Url("/files/sample.bin")), 300000);
    EXPECT_TRUE(kor::IsRangeSupported(nginx.Url("/files/sample.bin")));
    EXPECT_TRUE(kor::DownloadWholeFile(nginx.Url("/files/sample.bin"), "C:\\w.bin"));
    EXPECT_TRUE(ReadHost(sim.Host("C:\\w.bin")) == original);
    EXPECT_FALSE(kor::DownloadWholeFile(nginx.Url("/files/none.bin"), "C:\\none.bin"));
    // A name with '+' must also download from nginx.
    EXPECT_TRUE(kor::DownloadWholeFile(nginx.Url("/files/audio+w10.zip"), "C:\\plus.zip"));

    // The first 123457 bytes act as a partial file; the thread resumes it to 300000 bytes and must
    // match the original's digest.
    sim.Get().Files().WriteFile("C:\\r.bin", original.substr(0, 123457));
    std::atomic<int32_t> result{0}, downloaded{0};
    kor::DownLoadStruct job;
    job.sURL = nginx.Url("/files/sample.bin");
    job.sLocalPath = "C:\\r.bin";
    job.pnResult = &result;
    job.pnDownloaded = &downloaded;
    kor::TDownLoadFile thread(job, nullptr);
    thread.Start();
    thread.WaitFor();
    EXPECT_EQ(result, 1);
    EXPECT_EQ(downloaded, 300000);
    EXPECT_EQ(kor::Sha256Hex(ReadHost(sim.Host("C:\\r.bin"))), kor::Sha256Hex(original));
}

}  // namespace
