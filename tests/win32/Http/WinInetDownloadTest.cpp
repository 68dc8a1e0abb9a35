// Downloads through WinINet against the fault-injecting server running in this process.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <sstream>

#include "Network/Downloadfilethread.h"
#include "Network/Sha256.h"
#include "Platform/Win32/Win32Http.h"
#include "Platform/Win32/Win32Machine.h"
#include "TestSupport.h"
#include "servers/DownloadJob.h"
#include "servers/FaultServer.h"
// Last: drops the DeleteFile macro that the socket headers bring in.
#include "Platform/Win32/WinApi.h"

namespace {

using kortest::Fault;
using kortest::FaultServer;
using kortest::RandomBytes;
using kortest::Resource;

// WinINet rebuilds the header lines it sends ("Range: bytes=5-"), so requests are compared in
// lower case with the blanks removed.
std::string Squeezed(const std::string& head) {
    std::string out;
    for (char c : head)
        if (c != ' ') out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}
bool HasLine(const std::string& head, const std::string& line) {
    return Squeezed(head).find(Squeezed(line) + "\r\n") != std::string::npos;
}

class WinInetDownloadTest : public ::testing::Test {
protected:
    void SetUp() override {
        sim.Get().files = kor::MakeWin32FileSystem();
        sim.Get().http = kor::MakeWin32Http();
        local = sim.Root().Path() + "\\file.bin";
    }

    using Outcome = kortest::DownloadOutcome;
    Outcome Run(const std::string& url, const std::string& sha = "", int32_t pass = 0) {
        return kortest::RunDownload(url, local, sha, pass);
    }
    std::string Local() const {
        std::ifstream in(local, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool LocalExists() const { return std::ifstream(local).good(); }
    void WriteLocal(const std::string& data) { ASSERT_TRUE(kor::Files().WriteFile(local, data)); }

    kortest::ScopedSimMachine sim;
    std::string local;
    FaultServer server;
};

TEST_F(WinInetDownloadTest, CutTransferResumesToIdenticalFile) {
    const std::string body = RandomBytes(1 << 20, 1);
    for (int percent : {1, 50, 99}) {
        SCOPED_TRACE(percent);
        kor::Files().DeleteFile(local);
        Resource res{body, Fault::CutAfter};
        res.cutAt = body.size() * percent / 100;
        res.cutCount = 3; // size probe, range probe, transfer
        server.Serve("/f.bin", res);

        Outcome first = Run(server.Url("/f.bin"));
        EXPECT_EQ(first.result, 2);
        EXPECT_EQ(first.total, static_cast<int32_t>(body.size()));
        EXPECT_EQ(Local().size(), res.cutAt);
        EXPECT_EQ(first.downloaded, static_cast<int32_t>(res.cutAt));

        Outcome second = Run(server.Url("/f.bin"));
        EXPECT_EQ(second.result, 1);
        EXPECT_EQ(second.completions, 1);
        EXPECT_EQ(second.downloaded, static_cast<int32_t>(body.size()));
        EXPECT_EQ(kor::Sha256Hex(Local()), kor::Sha256Hex(body));
        EXPECT_TRUE(HasLine(server.Requests().back(), "Range:bytes=" + std::to_string(res.cutAt) + "-"));
    }
}

TEST_F(WinInetDownloadTest, WholeBodyAnswerToResumeRestartsTheFile) {
    const std::string body = RandomBytes(200000, 2);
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

TEST_F(WinInetDownloadTest, RequestsCarryProbeAndNoCacheHeaders) {
    server.Serve("/f.bin", Resource{"0123456789"});
    WriteLocal("");
    kortest::LogCapture log;
    EXPECT_EQ(Run(server.Url("/f.bin")).result, 1);
    EXPECT_EQ(Local(), "0123456789");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_TRUE(HasLine(requests[1], "Range:bytes=5-"));
    EXPECT_EQ(Squeezed(requests[0]).find("range:"), std::string::npos);
    EXPECT_EQ(Squeezed(requests[2]).find("range:"), std::string::npos); // empty partial file
    for (const auto& head : requests)
        EXPECT_NE(Squeezed(head).find("no-cache"), std::string::npos) << head;
    // The transfer ran on the asynchronous handle and its callback saw it through.
    EXPECT_TRUE(log.Contains("HANDLE_CREATED"));
    EXPECT_TRUE(log.Contains("REQUEST_COMPLETE"));
}

TEST_F(WinInetDownloadTest, ProbesReadStatusAndLength) {
    const std::string body = RandomBytes(4321, 6);
    server.Serve("/ok.bin", Resource{body});
    server.Serve("/whole.bin", Resource{body, Fault::IgnoreRange});
    server.Serve("/416.bin", Resource{body, Fault::RangeIs416});
    server.Serve("/nolen.bin", Resource{body, Fault::NoLength});
    struct Case {
        const char* path;
        int32_t size;
        bool ranges;
    };
    const Case cases[] = {
        {"/ok.bin", 4321, true}, {"/whole.bin", 4321, true}, {"/416.bin", 4321, false},
        {"/nolen.bin", 0, true}, {"/missing.bin", 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(kor::GetRemoteFileSize(server.Url(c.path)), c.size);
        EXPECT_EQ(kor::IsRangeSupported(server.Url(c.path)), c.ranges);
    }
    // Nothing listens on the fault server's port once it is gone: no answer at all.
    int port;
    {
        FaultServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(kor::GetRemoteFileSize("http://127.0.0.1:" + std::to_string(port) + "/x"), 0);
    EXPECT_FALSE(kor::IsRangeSupported("http://127.0.0.1:" + std::to_string(port) + "/x"));
}

TEST_F(WinInetDownloadTest, FailuresLeaveNoFilePresentedComplete) {
    const std::string body = RandomBytes(50000, 3);
    struct Case {
        const char* name;
        Resource res;
        bool fileExpected;
    };
    const Case cases[] = {
        {"no length", Resource{body, Fault::NoLength}, false},
        {"lying length", Resource{body, Fault::LyingLength}, true},
        {"missing", Resource{}, false},
    };
    const std::string whole = sim.Root().Path() + "\\whole.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        kor::Files().DeleteFile(local);
        const std::string path = "/bad-" + std::to_string(&c - cases) + ".bin";
        if (std::string(c.name) != "missing") server.Serve(path, c.res);
        Outcome out = Run(server.Url(path));
        EXPECT_EQ(out.result, 2);
        if (c.fileExpected)
            EXPECT_LT(Local().size(), body.size() + c.res.lieExtra);
        else
            EXPECT_FALSE(LocalExists());
        EXPECT_FALSE(kor::DownloadWholeFile(server.Url(path), whole));
    }
    server.Serve("/good.bin", Resource{body});
    EXPECT_TRUE(kor::DownloadWholeFile(server.Url("/good.bin"), whole));
    std::string written;
    EXPECT_TRUE(kor::Files().ReadFile(whole, written));
    EXPECT_TRUE(written == body);
}

TEST_F(WinInetDownloadTest, LongerLocalFileIsReplacedNotResumed) {
    server.Serve("/f.bin", Resource{"0123456789"});
    WriteLocal("much longer partial");
    EXPECT_EQ(Run(server.Url("/f.bin")).result, 1);
    EXPECT_EQ(Local(), "0123456789");
}

TEST_F(WinInetDownloadTest, PlusIsEncodedPassDownloadAndFtpSkipTheTransfer) {
    server.Serve("/a%2Bb.bin", Resource{"plus"});
    EXPECT_EQ(Run(server.Url("/a+b.bin")).result, 1);
    EXPECT_EQ(Local(), "plus");

    size_t before = server.Requests().size();
    WriteLocal("untouched");
    EXPECT_EQ(Run(server.Url("/a+b.bin"), "", 1).result, 1);
    EXPECT_EQ(server.Requests().size(), before);
    EXPECT_EQ(Local(), "untouched");

    kor::Files().DeleteFile(local);
    EXPECT_EQ(Run("ftp://127.0.0.1/x").result, 2);
    EXPECT_FALSE(LocalExists());
}

TEST_F(WinInetDownloadTest, ChecksumIsCheckedWhenGiven) {
    const std::string body = RandomBytes(70000, 4);
    server.Serve("/f.bin", Resource{body});
    EXPECT_EQ(Run(server.Url("/f.bin"), kor::Sha256Hex(body)).result, 1);
    EXPECT_TRUE(Local() == body);

    kor::Files().DeleteFile(local);
    EXPECT_EQ(Run(server.Url("/f.bin"), std::string(64, '0')).result, 2);
    EXPECT_FALSE(LocalExists());
}

TEST_F(WinInetDownloadTest, TrickleCompletesAndTerminateStopsAPendingRead) {
    const std::string body = RandomBytes(64 * 1024, 5);
    Resource slow{body, Fault::Trickle};
    slow.trickleBytes = 1024;
    slow.trickleMs = 2;
    server.Serve("/slow.bin", slow);
    EXPECT_EQ(Run(server.Url("/slow.bin")).result, 1);
    EXPECT_TRUE(Local() == body);

    kor::Files().DeleteFile(local);
    slow.trickleMs = 50;
    server.Serve("/slow.bin", slow);
    std::atomic<int32_t> result{0}, downloaded{0};
    kor::DownLoadStruct job;
    job.sURL = server.Url("/slow.bin");
    job.sLocalPath = local;
    job.pnResult = &result;
    job.pnDownloaded = &downloaded;
    kor::TDownLoadFile thread(job, nullptr);
    auto started = std::chrono::steady_clock::now();
    thread.Start();
    std::this_thread::sleep_for(std::chrono::milliseconds(600));
    thread.Terminate();
    thread.WaitFor();
    EXPECT_EQ(result, 2);
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(3));
    // What arrived before the stop stays for the next attempt.
    EXPECT_EQ(Local().size(), static_cast<size_t>(downloaded.load()));
    EXPECT_TRUE(body.compare(0, Local().size(), Local()) == 0);
}

} // namespace
