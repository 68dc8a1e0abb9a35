#pragma once
// A core worker on a simulated machine: a test-owned main-thread queue, the notices the window
// would get, and a small profile with a board model, so the catalogue lookups have a name.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "Config/ConfigReader.h"
#include "Network/Corethread.h"
#include "Platform/Machine.h"
#include "Platform/Sim/SimMachine.h"
#include "Platform/Sim/SimSession.h"
#include "Profile/SimProfile.h"
#include "TestSupport.h"
#ifdef _WIN32
#include "Platform/Win32/Win32Http.h"
#endif

namespace kortest {

inline constexpr const char* kModel = "KV-Z690";
inline constexpr const char* kLanClass = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

// The support-model catalogue naming the board's configuration and resources.
inline constexpr const char* kBrowserXml = R"(<?xml version="1.0"?>
<Root><SupportModel>
<Item Model="KV-Z690"><Cfg Name="Config">/KV-Z690/Setup.ini</Cfg><Res Name="CD_Res">/KV-Z690/CDRes.zip</Res></Item>
</SupportModel></Root>)";

// A profile of a board named KV-Z690; extra is appended (devices, OS facts).
inline std::string BoardProfile(const std::string& extra = "") {
    return "[OS]\nMajor=10\nMinor=0\nBuild=19045\nProductType=1\nArchitecture=9\nLanguageId=0409\n\n"
           "[Board]\nFirmwareRecord=1\nFirmwareModel=" +
           std::string(kModel) + "\n\n" + extra;
}

// A PCI network adapter with its driver (class set) or without one.
inline std::string LanDevice(bool withDriver) {
    return std::string("[Device.1]\nHardwareIds=PCI\\VEN_8086&DEV_15B8&SUBSYS_86721043\nBusNumber=0\n") +
           (withDriver ? std::string("Class=") + kLanClass + "\n" : "") + "Description=Ethernet\n\n";
}

// A zip archive's bytes with the given entries.
inline std::string ZipBytes(const TempDir& scratch,
                            const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string host = scratch.Path() + "/made.zip";
    zipFile zip = zipOpen64(host.c_str(), APPEND_STATUS_CREATE);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        zipOpenNewFileInZip(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED, 6);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
    std::ifstream in(host, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

class CoreRig {
public:
    // restarted: the core of a start with "/SECOND".
    explicit CoreRig(const std::string& profile = BoardProfile(), kor::CoreServers servers = {},
                     bool restarted = false) {
        std::string path = m_sim.Root().Path() + "/machine.ini";
        std::ofstream(path) << profile;
        std::string error;
        EXPECT_TRUE(kor::LoadProfileInto(m_sim.Get(), path, error)) << error;
#ifdef _WIN32
        m_sim.Get().http = kor::MakeWin32Http(); // the simulated machine brings none on Windows
#endif
        kor::CoreOptions options;
        options.servers = std::move(servers);
        options.completions = &m_queue;
        options.restartedStart = restarted;
        m_options = options;
    }
    ~CoreRig() {
        m_core.reset();
        kor::ReleaseConfigReader();
    }

    // Starts the worker (after the test has put its files in place).
    kor::TKorNetCore& Start() {
        m_core = std::make_unique<kor::TKorNetCore>(m_options);
        m_core->SetNoticeHandler([this](const kor::CoreNotice& n) { m_notices.push_back(n); });
        return *m_core;
    }
    kor::TKorNetCore& Core() {
        return *m_core;
    }
    kor::MainThreadQueue& Queue() {
        return m_queue;
    }
    ScopedSimMachine& Sim() {
        return m_sim;
    }
    kor::SimNetworkState& Network() {
        return *kor::SimNetworkOf(m_sim.Get());
    }
    kor::SimPrompts& Prompts() {
        return *kor::SimPromptsOf(m_sim.Get());
    }
    const std::vector<kor::CoreNotice>& Notices() const {
        return m_notices;
    }

    // Runs posted completions and notices until done() holds; false after the time-out.
    bool PumpUntil(const std::function<bool()>& done, int timeoutMs = 10000) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        while (std::chrono::steady_clock::now() < end) {
            m_queue.RunPending();
            if (done()) return true;
            m_queue.WaitForWork(std::chrono::milliseconds(10));
        }
        m_queue.RunPending();
        return done();
    }
    // Pumps until a notice with that message and code arrived; it is returned, or a zero notice.
    kor::CoreNotice WaitNotice(uint32_t message, uint32_t code, int timeoutMs = 10000) {
        kor::CoreNotice found;
        PumpUntil(
            [&] {
                for (const auto& n : m_notices)
                    if (n.message == message && n.code == code) {
                        found = n;
                        return true;
                    }
                return false;
            },
            timeoutMs);
        return found;
    }
    // The codes of the notices of one message, in order.
    std::vector<uint32_t> Codes(uint32_t message) const {
        std::vector<uint32_t> out;
        for (const auto& n : m_notices)
            if (n.message == message) out.push_back(n.code);
        return out;
    }

private:
    ScopedSimMachine m_sim;
    kor::MainThreadQueue m_queue;
    kor::CoreOptions m_options;
    std::unique_ptr<kor::TKorNetCore> m_core;
    std::vector<kor::CoreNotice> m_notices;
};

} // namespace kortest
