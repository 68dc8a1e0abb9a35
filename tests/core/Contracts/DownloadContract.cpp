// The download algorithm over each HTTP implementation, against the fault-injecting server
// running in this process.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "ContractSides.h"
#include "MemoryCap.h"
#include "Network/Downloadfilethread.h"
#include "Network/Sha256.h"
#include "servers/DownloadJob.h"
#include "servers/FaultServer.h"
#ifdef _WIN32
// Last: drops the DeleteFile macro that the socket headers bring in.
#include "Platform/Win32/WinApi.h"
#endif

namespace kortest {
namespace {

// WinINet rebuilds the header lines it sends ("Range: bytes=5-"), so requests are compared in
// lower case with the blanks removed.
std::string Squeezed(const std::string& head) {
    // Lower-cases each byte and drops spaces, so "Range: bytes=5-" becomes "range:bytes=5-".
    std::string out;
    for (char c : head)
        if (c != ' ') out += static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return out;
}
bool HasLine(const std::string& head, const std::string& line) {
    // The appended "\r\n" makes the expected text end a line, so "range:bytes=5-" does not match a
    // line reading "range:bytes=5-10".
    return Squeezed(head).find(Squeezed(line) + "\r\n") != std::string::npos;
}
bool HasRange(const std::string& head) {
    // The leading "\r\n" anchors the name at a line start, so a header such as "content-range:"
    // does not count as a Range header.
    return Squeezed(head).find("\r\nrange:") != std::string::npos;
}

// Each test gets a fresh SideMachine, a target file in its scratch folder and its own in-process
// FaultServer. The members start in declaration order, so files and local depend on machine being
// declared before them.
class DownloadContract : public ::testing::TestWithParam<Side> {
protected:
    // An empty sha skips the digest check. pass is forwarded to RunDownload; the plus test shows
    // that pass 1 sends no request.
    DownloadOutcome Run(const std::string& url, const std::string& sha = "", int32_t pass = 0) {
        return RunDownload(url, local, sha, pass);
    }
    std::string Local() {
        std::string data;
        files.ReadFile(local, data);
        return data;
    }
    bool LocalExists() { return files.FileExists(local); }
    // A fatal assertion here returns only from this helper, so the calling test goes on after a
    // failed write.
    void WriteLocal(const std::string& data) { ASSERT_TRUE(files.WriteFile(local, data)); }

    SideMachine machine{GetParam()};
    kor::IFileSystem& files = machine.Get().Files();
    std::string local = machine / "file.bin";
    FaultServer server;
};

// Cuts a 1 MiB body at 1, 50 and 99 percent. At 50 percent the cut is at 524288 bytes: the first
// run ends with result 2 and exactly that many bytes kept, and the second run must ask for
// "bytes=524288-" and finish with the same digest as the body.
TEST_P(DownloadContract, CutTransferResumesToIdenticalFile) {
    const std::string body = RandomBytes(1 << 20, 1);
    for (int percent : {1, 50, 99}) {
        SCOPED_TRACE(percent);
        // Starts each percentage without a partial file from the previous one.
        files.DeleteFile(local);
        Resource res{body, Fault::CutAfter};
        res.cutAt = body.size() * percent / 100;
        res.cutCount = 3; // size probe, range probe, transfer
        server.Serve("/f.bin", res);

        DownloadOutcome first = Run(server.Url("/f.bin"));
        EXPECT_EQ(first.result, 2);
        EXPECT_EQ(first.total, static_cast<int64_t>(body.size()));
        EXPECT_EQ(Local().size(), res.cutAt);
        EXPECT_EQ(first.downloaded, static_cast<int64_t>(res.cutAt));

        DownloadOutcome second = Run(server.Url("/f.bin"));
        EXPECT_EQ(second.result, 1);
        EXPECT_EQ(second.completions, 1);
        EXPECT_EQ(second.downloaded, static_cast<int64_t>(body.size()));
        EXPECT_EQ(kor::Sha256Hex(Local()), kor::Sha256Hex(body)); // digests: no byte dumps
        // The last request is the resuming transfer.
        EXPECT_TRUE(HasLine(server.Requests().back(), "Range:bytes=" + std::to_string(res.cutAt) + "-"));
    }
}

// IgnoreRange answers a resume with the whole body and RangeIs416 refuses it. In both cases the
// stale partial file must be replaced, not extended.
TEST_P(DownloadContract, WholeBodyAnswerToResumeRestartsTheFile) {
    const std::string body = RandomBytes(200000, 2);
    for (Fault fault : {Fault::IgnoreRange, Fault::RangeIs416}) {
        SCOPED_TRACE(static_cast<int>(fault));
        server.Serve("/f.bin", Resource{body, fault});
        WriteLocal("stale partial content");
        DownloadOutcome out = Run(server.Url("/f.bin"));
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(Local() == body);
        EXPECT_EQ(out.downloaded, static_cast<int64_t>(body.size()));
    }
}

// An empty local file leads to exactly three requests: a size probe without Range, a range probe
// asking for "bytes=5-", and a transfer from the start. Every one of them must carry no-cache.
TEST_P(DownloadContract, RequestsCarryProbeAndNoCacheHeaders) {
    server.Serve("/f.bin", Resource{"0123456789"});
    WriteLocal("");
    EXPECT_EQ(Run(server.Url("/f.bin")).result, 1);
    EXPECT_EQ(Local(), "0123456789");
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_FALSE(HasRange(requests[0]));
    EXPECT_TRUE(HasLine(requests[1], "Range:bytes=5-"));
    EXPECT_FALSE(HasRange(requests[2])); // an empty partial file starts from the beginning
    for (const auto& head : requests)
        EXPECT_NE(Squeezed(head).find("no-cache"), std::string::npos) << head;
}

// Each case lists the size GetRemoteFileSize must report and whether IsRangeSupported holds. A
// body sent without a length reports size 0 yet still supports ranges; an unserved path reports 0
// and no range support.
TEST_P(DownloadContract, ProbesReadStatusAndLength) {
    const std::string body = RandomBytes(4321, 6);
    server.Serve("/ok.bin", Resource{body});
    server.Serve("/whole.bin", Resource{body, Fault::IgnoreRange});
    server.Serve("/416.bin", Resource{body, Fault::RangeIs416});
    server.Serve("/nolen.bin", Resource{body, Fault::NoLength});
    struct Case {
        const char* path;
        int64_t size;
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
        // Destroying the server at the end of the scope frees its port, so the probes below meet a
        // refused connection; an ftp address is never probed and also gives 0.
        FaultServer gone;
        port = gone.Port();
    }
    EXPECT_EQ(kor::GetRemoteFileSize("http://127.0.0.1:" + std::to_string(port) + "/x"), 0);
    EXPECT_FALSE(kor::IsRangeSupported("http://127.0.0.1:" + std::to_string(port) + "/x"));
    EXPECT_EQ(kor::GetRemoteFileSize("ftp://127.0.0.1/x"), 0);
}

// Lengths past 2 GiB are read whole; what a server announces only decides success, it never
// sizes memory: 2,000,000,000 announced and 5 bytes sent fail cleanly under a 256 MB cap.
TEST_P(DownloadContract, AnnouncedLengthsPastTwoGigabytesAreKeptButNeverTrusted) {
    struct Case {
        const char* path;
        int64_t announced;
    };
    // 2,000,000,000 fits a signed 32-bit value; 3,000,000,000 does not, so both sides of that
    // limit are checked.
    const Case cases[] = {{"/two-billion.bin", 2000000000}, {"/three-gb.bin", 3000000000}};
    const std::string whole = machine / "whole.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Resource liar{"12345", Fault::LyingLength};
        // The five real bytes plus lieExtra give the announced length, for example 2000000000 - 5
        // = 1999999995.
        liar.lieExtra = static_cast<size_t>(c.announced) - 5;
        server.Serve(c.path, liar);
        EXPECT_EQ(kor::GetRemoteFileSize(server.Url(c.path)), c.announced);

        files.DeleteFile(local);
        DownloadOutcome out = Run(server.Url(c.path));
        EXPECT_EQ(out.result, 2);
        EXPECT_EQ(out.total, c.announced);
        EXPECT_EQ(out.downloaded, 5);

        files.DeleteFile(whole);
        auto attempt = [&] { return kor::DownloadWholeFile(server.Url(c.path), whole) ? 1 : 0; };
        // The cap is 256u << 20 = 268435456 bytes; -1 means the cap could not be applied, so the
        // attempt is run again without it.
        int code = RunUnderAddressLimit(256u << 20, attempt);
        if (code == -1) code = attempt(); // no cap here: the outcome still counts
        EXPECT_EQ(code, 0) << "1: reported success, 125: an exception escaped";
        std::string written;
        EXPECT_TRUE(files.ReadFile(whole, written));
        EXPECT_EQ(written, "12345"); // what arrived stays, as the caller deletes before a retry
    }
}

// Asking for the bytes after the end of a local file at least as long as the remote one would be
// answered 416 and fail on every retry.
TEST_P(DownloadContract, LocalFileNotSmallerThanTheRemoteOneIsFetchedAfresh) {
    // The cases cover a local file that is identical to the remote one, of the same length with
    // other bytes, longer than it, and longer than a ten-byte resource. Each must end as the
    // remote content, with no Range in the final request.
    const std::string body = RandomBytes(5000, 9);
    server.Serve("/f.bin", Resource{body});
    server.Serve("/ten.bin", Resource{"0123456789"});
    struct Case {
        const char* path;
        std::string local, expected;
    };
    const Case cases[] = {
        {"/f.bin", body, body},
        {"/f.bin", std::string(5000, 'x'), body},
        {"/f.bin", std::string(7000, 'y'), body},
        {"/ten.bin", "much longer partial", "0123456789"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.local.size());
        WriteLocal(c.local);
        DownloadOutcome out = Run(server.Url(c.path));
        EXPECT_EQ(out.result, 1);
        EXPECT_TRUE(Local() == c.expected);
        EXPECT_FALSE(HasRange(server.Requests().back()));
    }
}

TEST_P(DownloadContract, FailuresLeaveNoFilePresentedComplete) {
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
    const std::string whole = machine / "whole.bin";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        files.DeleteFile(local);
        // The case index gives distinct paths such as /bad-0.bin, so no resource served for an
        // earlier case answers a later one.
        const std::string path = "/bad-" + std::to_string(&c - cases) + ".bin";
        // The "missing" case is never served.
        if (std::string(c.name) != "missing") server.Serve(path, c.res);
        DownloadOutcome out = Run(server.Url(path));
        EXPECT_EQ(out.result, 2);
        if (c.fileExpected)
            EXPECT_LT(Local().size(), body.size() + c.res.lieExtra);
        else
            EXPECT_FALSE(LocalExists());
        // DownloadWholeFile must fail on each faulty resource too; the good resource afterwards
        // shows that the same target can still succeed.
        EXPECT_FALSE(kor::DownloadWholeFile(server.Url(path), whole));
    }
    server.Serve("/good.bin", Resource{body});
    EXPECT_TRUE(kor::DownloadWholeFile(server.Url("/good.bin"), whole));
    std::string written;
    EXPECT_TRUE(files.ReadFile(whole, written));
    EXPECT_TRUE(written == body);
}

TEST_P(DownloadContract, PlusIsEncodedPassDownloadAndFtpSkipTheTransfer) {
    // Each '+' becomes %2B, and the other characters stay as they are.
    EXPECT_EQ(kor::EncodePlus("/x++y+"), "/x%2B%2By%2B");
    // Served only under the encoded path, so success proves the download encoded the plus.
    server.Serve("/a%2Bb.bin", Resource{"plus"});
    EXPECT_EQ(Run(server.Url("/a+b.bin")).result, 1);
    EXPECT_EQ(Local(), "plus");

    size_t before = server.Requests().size();
    WriteLocal("untouched");
    // Passing 1 must send no request and leave the existing local file as it is.
    EXPECT_EQ(Run(server.Url("/a+b.bin"), "", 1).result, 1);
    EXPECT_EQ(server.Requests().size(), before);
    EXPECT_EQ(Local(), "untouched");

    files.DeleteFile(local);
    // An ftp address fails with result 2 without creating the file.
    EXPECT_EQ(Run("ftp://127.0.0.1/x").result, 2);
    EXPECT_FALSE(LocalExists());
}

TEST_P(DownloadContract, ChecksumIsCheckedWhenGiven) {
    const std::string body = RandomBytes(70000, 4);
    server.Serve("/f.bin", Resource{body});
    // Upper-case hex must be accepted as well as the lower-case form Sha256Hex returns.
    std::string upper = kor::Sha256Hex(body);
    for (auto& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    for (const std::string& good : {kor::Sha256Hex(body), upper}) { // hex in either case
        files.DeleteFile(local);
        EXPECT_EQ(Run(server.Url("/f.bin"), good).result, 1);
        EXPECT_TRUE(Local() == body);
    }
    files.DeleteFile(local);
    // A 64-character digest that does not match must fail with result 2, and no file may remain.
    EXPECT_EQ(Run(server.Url("/f.bin"), std::string(64, '0')).result, 2);
    EXPECT_FALSE(LocalExists());
}

// At 2 ms per 1024-byte piece, the 64 KiB body arrives in 64 pieces, about 128 ms. At 50 ms per
// piece it would take about 3.2 s, so stopping after 600 ms and finishing within 3 s shows that
// Terminate cuts a pending read short.
TEST_P(DownloadContract, TrickleCompletesAndTerminateStopsAPendingRead) {
    const std::string body = RandomBytes(64 * 1024, 5);
    Resource slow{body, Fault::Trickle};
    slow.trickleBytes = 1024;
    slow.trickleMs = 2;
    server.Serve("/slow.bin", slow);
    EXPECT_EQ(Run(server.Url("/slow.bin")).result, 1);
    EXPECT_TRUE(Local() == body);

    files.DeleteFile(local);
    slow.trickleMs = 50;
    server.Serve("/slow.bin", slow);
    std::atomic<int32_t> result{0};
    std::atomic<int64_t> downloaded{0};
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
    std::string kept = Local();
    // The kept file must match the downloaded count the thread reported and must be a prefix of
    // the body.
    EXPECT_EQ(kept.size(), static_cast<size_t>(downloaded.load()));
    EXPECT_TRUE(body.compare(0, kept.size(), kept) == 0);
}

// SideName supplies the parameter suffix of each test name, for example Curl or WinInet.
INSTANTIATE_TEST_SUITE_P(Http, DownloadContract, ::testing::ValuesIn(HttpSides()),
                         [](const auto& info) { return SideName(info.param); });

} // namespace
} // namespace kortest
