// What only WinINet does: the transfer runs on its asynchronous handle. Everything a download
// must do through any HTTP implementation is checked by the download contract.
#include <gtest/gtest.h>

#include "Network/Downloadfilethread.h"
#include "Platform/Win32/Win32Http.h"
#include "Platform/Win32/Win32Machine.h"
#include "TestSupport.h"
#include "servers/DownloadJob.h"
#include "servers/FaultServer.h"
// Last: drops the DeleteFile macro that the socket headers bring in.
#include "Platform/Win32/WinApi.h"

namespace {

TEST(WinInetDownloadTest, TransferRunsOnTheAsynchronousHandle) {
    kortest::ScopedSimMachine sim;
    sim.Get().files = kor::MakeWin32FileSystem();
    sim.Get().http = kor::MakeWin32Http();
    const std::string local = sim.Root().Path() + "\\file.bin";
    kortest::FaultServer server;
    server.Serve("/f.bin", kortest::Resource{"0123456789"});
    kortest::LogCapture log;
    EXPECT_EQ(kortest::RunDownload(server.Url("/f.bin"), local).result, 1);
    std::string written;
    EXPECT_TRUE(kor::Files().ReadFile(local, written));
    EXPECT_EQ(written, "0123456789");
    // The callback saw the handle made and the request through.
    EXPECT_TRUE(log.Contains("HANDLE_CREATED"));
    EXPECT_TRUE(log.Contains("REQUEST_COMPLETE"));
}

} // namespace
