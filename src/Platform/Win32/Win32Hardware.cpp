/*
 * Gives the app two parts of the real machine. The first is an IHardwareTransport that installs,
 * starts, stops and deletes a kernel-driver service through the service control manager, opens the
 * driver's device and sends it control codes, and pins the process to one processor. The second
 * copies the raw SMBIOS table and each listed ACPI table from the firmware table API. Each service
 * call opens its own manager handle, which closes on return, and the transport keeps no fields. A
 * channel owns its device handle, which its destruction closes.
 */
#include "Platform/Win32/Win32Hardware.h"

#include <string>
#include <vector>

#include "Module/Utility/Log.h"
#include "Platform/Machine.h"
#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

// The transport's StartService member collides with the A/W macro of the service API.
#undef StartService

namespace kor {
namespace {

using UniqueService = UniqueServiceHandle;

// Holds one open device handle. Each Control call is one synchronous DeviceIoControl with no
// OVERLAPPED, and bytesReturned is written whether or not the call succeeds.
class DriverChannel : public IDeviceChannel {
public:
    explicit DriverChannel(UniqueHandle device) : m_device(std::move(device)) {}
    bool Control(uint32_t code, const void* in, uint32_t inLength, void* out, uint32_t outLength,
                 uint32_t& bytesReturned) override {
        DWORD returned = 0;
        // DeviceIoControl declares its input buffer as non-const, hence the cast.
        BOOL ok = DeviceIoControl(m_device.Get(), code, const_cast<void*>(in), inLength, out, outLength,
                                  &returned, nullptr);
        bytesReturned = returned;
        return ok != FALSE;
    }

private:
    UniqueHandle m_device;
};

class DriverTransport : public IHardwareTransport {
public:
    std::unique_ptr<IDeviceChannel> OpenDevice(const std::string& devicePath, bool deleteOnClose) override {
        // Share mode 0 asks for exclusive access. With deleteOnClose the path must not exist yet
        // (CREATE_NEW) and the file is removed when its last handle closes; otherwise only an
        // existing path opens.
        UniqueHandle h(CreateFileW(ToWide(devicePath).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                   deleteOnClose ? CREATE_NEW : OPEN_EXISTING,
                                   deleteOnClose ? FILE_FLAG_DELETE_ON_CLOSE : FILE_ATTRIBUTE_NORMAL,
                                   nullptr));
        if (!h) return nullptr;
        return std::make_unique<DriverChannel>(std::move(h));
    }
    ServiceOpen CreateOrOpenService(const std::string& name, const std::string& binaryPath) override {
        UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return ServiceOpen::Failed;
        std::wstring wide = ToWide(name);
        UniqueService service(CreateServiceW(manager.Get(), wide.c_str(), wide.c_str(), SERVICE_ALL_ACCESS,
                                             SERVICE_KERNEL_DRIVER, SERVICE_DEMAND_START,
                                             SERVICE_ERROR_NORMAL, ToWide(binaryPath).c_str(), nullptr,
                                             nullptr, nullptr, nullptr, nullptr));
        if (service) return ServiceOpen::Created;
        // GetLastError is read straight after CreateServiceW. Only ERROR_SERVICE_EXISTS falls back
        // to opening the registered service, which is then reported as Existing rather than
        // Created.
        if (GetLastError() != ERROR_SERVICE_EXISTS) return ServiceOpen::Failed;
        service.Reset(OpenServiceW(manager.Get(), wide.c_str(), SERVICE_ALL_ACCESS));
        return service ? ServiceOpen::Existing : ServiceOpen::Failed;
    }
    bool StartService(const std::string& name) override {
        UniqueService s = Open(name);
        // A service that is already running counts as started.
        return s && (::StartServiceW(s.Get(), 0, nullptr) || GetLastError() == ERROR_SERVICE_ALREADY_RUNNING);
    }
    bool StopService(const std::string& name) override {
        UniqueService s = Open(name);
        SERVICE_STATUS status{};
        return s && ControlService(s.Get(), SERVICE_CONTROL_STOP, &status);
    }
    bool DeleteService(const std::string& name) override {
        UniqueService s = Open(name);
        return s && ::DeleteService(s.Get()) != FALSE;
    }
    uint32_t ProcessorCount() override {
        DWORD_PTR process = 0, system = 0;
        // When the affinity masks cannot be read, one processor is assumed.
        if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return 1;
        uint32_t n = 0;
        // Each pass clears the lowest set bit, so n counts the bits of the system mask: 0b1011
        // takes three passes and gives 3.
        for (; system; system &= system - 1)
            ++n;
        return n;
    }
    bool RestrictToProcessor(uint32_t n) override {
        // n is 1-based: n = 3 gives mask 0b100, processor index 2. Zero, or more than the mask has
        // bits, is refused before any shift could overflow.
        if (n == 0 || n > sizeof(DWORD_PTR) * 8) return false;
        return SetProcessAffinityMask(GetCurrentProcess(), DWORD_PTR{1} << (n - 1)) != FALSE;
    }

private:
    static UniqueService Open(const std::string& name) {
        UniqueService manager(OpenSCManagerW(nullptr, nullptr, SC_MANAGER_ALL_ACCESS));
        if (!manager) return {};
        return UniqueService(OpenServiceW(manager.Get(), ToWide(name).c_str(), SERVICE_ALL_ACCESS));
    }
};

// Packs four characters with the first in the highest byte, the form in which the firmware table
// API takes provider signatures.
constexpr DWORD Signature(char a, char b, char c, char d) {
    return DWORD(uint8_t(a)) << 24 | DWORD(uint8_t(b)) << 16 | DWORD(uint8_t(c)) << 8 | DWORD(uint8_t(d));
}

std::string FirmwareTable(DWORD provider, DWORD id) {
    UINT size = GetSystemFirmwareTable(provider, id, nullptr, 0);
    // The first call, with no buffer, returns the size needed. A zero size or one over 16 MiB (16
    // << 20 bytes) yields an empty string.
    if (size == 0 || size > (16u << 20)) return {};
    std::string bytes(size, '\0');
    UINT got = GetSystemFirmwareTable(provider, id, bytes.data(), size);
    // A table that grew between the two calls reports more than the buffer holds and is dropped
    // rather than truncated.
    if (got == 0 || got > size) return {};
    bytes.resize(got);
    return bytes;
}

} // namespace

std::unique_ptr<IHardwareTransport> MakeWin32DriverTransport() {
    return std::make_unique<DriverTransport>();
}

FirmwareTables ReadWin32FirmwareTables() {
    const DWORD rsmb = Signature('R', 'S', 'M', 'B'), acpi = Signature('A', 'C', 'P', 'I');
    FirmwareTables out;
    out.smbios = FirmwareTable(rsmb, 0);
    UINT idsSize = EnumSystemFirmwareTables(acpi, nullptr, 0);
    // The list is a run of 4-byte table ids, so under 4096 bytes allows at most 1023 of them. For
    // example, 40 bytes gives 11 slots, of which 10 ids are read.
    if (idsSize > 0 && idsSize < 4096) {
        std::vector<DWORD> ids(idsSize / 4 + 1);
        UINT got = EnumSystemFirmwareTables(acpi, ids.data(), idsSize);
        for (UINT i = 0; i < got / 4; ++i) {
            std::string t = FirmwareTable(acpi, ids[i]);
            // Tables that come back empty are skipped, so acpi can hold fewer entries than ids
            // were listed.
            if (!t.empty()) out.acpi.push_back(std::move(t));
        }
    }
    return out;
}

} // namespace kor
