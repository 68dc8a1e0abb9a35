/*
 * Places a driver file for the given osKind, opens its device through the hardware transport, and
 * reports a failed load through a replaceable callback. The constructor runs Load once. Load
 * derives the file and device paths from osKind, writes an image named in the settings when the
 * transport needs one, then opens the device and deletes the written file. For kinds 1 to 6 it
 * falls back to creating or opening and starting a service. The destructor closes the device
 * before stopping and deleting that service. g_messageBox is shared between threads under
 * g_boxLock.
 */
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/Readwrite.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

std::mutex g_boxLock;
std::function<void(const std::string&)> g_messageBox;

// Copies the callback under the lock and calls it after releasing it, so a callback that calls
// SetDriverMessageBox cannot deadlock. With no callback set, the text goes to the log.
void ShowDriverMessage(const std::string& text) {
    std::function<void(const std::string&)> show;
    {
        std::lock_guard<std::mutex> lock(g_boxLock);
        show = g_messageBox;
    }
    if (show) {
        show(text);
    } else {
        LogLine(text);
    }
}

bool IsNt(int32_t osKind) {
    return osKind >= 1 && osKind <= 6;
}

} // namespace

void SetDriverMessageBox(std::function<void(const std::string&)> show) {
    std::lock_guard<std::mutex> lock(g_boxLock);
    g_messageBox = std::move(show);
}

size_t DriverImageSize(int32_t osKind) {
    switch (osKind) {
    case 0:
        return 5173;
    case 1:
    case 4:
        return 27400;
    case 2:
    case 5:
        return 62216;
    case 3:
    case 6:
        return 34568;
    default:
        return 0;
    }
}

// Kind 0 gives a .vxd directly in the system folder, kinds 1 and 4 give a .sys in its Drivers
// folder, and the other NT kinds use SysWOW64\Drivers under the Windows folder. Unknown kinds give
// an empty path.
std::string DriverFilePath(int32_t osKind, const std::string& windowsFolder,
                           const std::string& systemFolder) {
    std::string name = kDriverName;
    switch (osKind) {
    case 0:
        return systemFolder + "\\" + name + ".vxd";
    case 1:
    case 4:
        return systemFolder + "\\Drivers\\" + name + ".sys";
    case 2:
    case 3:
    case 5:
    case 6:
        return windowsFolder + "\\SysWOW64" + "\\Drivers\\" + name + ".sys";
    default:
        return {};
    }
}

std::string DriverDevicePath(int32_t osKind, const std::string& driverFile) {
    if (osKind == 0) return "\\\\.\\" + driverFile;
    if (IsNt(osKind)) return std::string("\\\\.\\") + kDriverName;
    return {};
}

// A null transport means the current machine's transport. Any failure in Load shows up here only
// as an empty m_hDevice.
TLoadDriver::TLoadDriver(int32_t osKind, const HardwareSettings& settings, IHardwareTransport* transport)
    : m_transport(transport ? transport : CurrentMachine().Transport()), m_osKind(osKind) {
    Load(settings);
    if (!m_hDevice) {
        m_loadFailShown = true;
        ShowDriverMessage(kDriverLoadFailText);
    }
}

void TLoadDriver::Load(const HardwareSettings& settings) {
    // An out-of-range kind or a missing transport returns before any path is set, which leaves the
    // device closed.
    if (m_osKind < 0 || m_osKind > 6 || !m_transport) return;
    IShell& shell = CurrentMachine().Shell();
    m_driverFile = DriverFilePath(m_osKind, shell.GetSpecialFolder(SpecialFolder::Windows),
                                  shell.GetSpecialFolder(SpecialFolder::System));
    std::string device = DriverDevicePath(m_osKind, m_driverFile);

    // The program carries no driver binary; the settings may name the maker's image for this
    // Windows. A device that needs no image (the stand-in) skips the file.
    bool writeImage = m_transport->NeedsDriverImage();
    if (writeImage) {
        std::string bytes;
        // The image read is capped at 16 MiB. An unset or unreadable path leaves DriverImage empty
        // and ends the load.
        if (!settings.driverImagePath.empty() &&
            Files().ReadFile(settings.driverImagePath, bytes, 16u << 20)) {
            DriverImage.assign(bytes.begin(), bytes.end());
        }
        if (DriverImage.empty()) {
            TraceLine("Driver file invalid");
            return;
        }
        if (!Files().WriteFile(
                m_driverFile,
                std::string_view(reinterpret_cast<const char*>(DriverImage.data()), DriverImage.size()))) {
            TraceLine("Create driver fail");
            return;
        }
        // A file shorter than the image counts as a failed write and is removed.
        if (Files().FileSize(m_driverFile) < static_cast<int64_t>(DriverImage.size())) {
            TraceLine("Driver file invalid");
            Files().DeleteFile(m_driverFile);
            return;
        }
    }

    // Tries to open an already running device first; the service is only touched when that open
    // fails.
    if (IsNt(m_osKind)) {
        m_hDevice = m_transport->OpenDevice(device, false);
        if (!m_hDevice) {
            if (m_transport->CreateOrOpenService(kDriverName, m_driverFile) != ServiceOpen::Failed) {
                m_serviceStarted = m_transport->StartService(kDriverName);
                m_hDevice = m_transport->OpenDevice(device, false);
            }
        }
    } else {
        m_hDevice = m_transport->OpenDevice(device, true);
    }
    // The file is removed once the open has been tried, whether or not it worked.
    if (writeImage) Files().DeleteFile(m_driverFile);
}

TLoadDriver::~TLoadDriver() {
    m_hDevice.reset();
    // For NT kinds the service is stopped and deleted even when this object did not start it.
    if (m_transport && IsNt(m_osKind)) {
        m_transport->StopService(kDriverName);
        m_transport->DeleteService(kDriverName);
    }
}

} // namespace kor
