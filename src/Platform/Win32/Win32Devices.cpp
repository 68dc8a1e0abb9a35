/*
 * Wraps SetupAPI and Configuration Manager. Win32Devices opens a set of present devices, either of
 * all classes or of one class GUID. Win32DeviceList finds devices by index, caching what it found,
 * reads their registry properties and builds their compatible driver lists. Win32DriverList
 * enumerates those drivers and their details. The driver list keeps the set's raw handle without
 * owning it, so the device list must outlive it, and the driver list destroys its compatible
 * driver list when it is destroyed.
 */
#include "Platform/Win32/WinApi.h"
// after WinApi.h
#include <cfgmgr32.h>
#include <objbase.h>

#include <map>

#include "Platform/Win32/Win32SetupApi.h"
#include "Platform/Win32/Win32Survey.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Stops at the first NUL or after max units, so a fixed-size field that fills its array is not
// read past its end.
std::string FromWideField(const wchar_t* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n])
        ++n;
    return FromWide(std::wstring_view(text, n));
}

class Win32DriverList : public IDriverList {
public:
    // The set handle is borrowed from the device list; the device data is copied.
    Win32DriverList(HDEVINFO set, SP_DEVINFO_DATA device) : m_set(set), m_device(device) {}
    ~Win32DriverList() override { ::SetupDiDestroyDriverInfoList(m_set, &m_device, SPDIT_COMPATDRIVER); }
    Win32DriverList(const Win32DriverList&) = delete;
    Win32DriverList& operator=(const Win32DriverList&) = delete;

    // Returns 0 or a Win32 error code. When GetLastError reports 0, kErrorInvalidData is returned
    // instead, so a failure never reads as success. The record is cached for Detail.
    uint32_t Enum(uint32_t index, DriverInfo& out) override {
        SP_DRVINFO_DATA_W d{};
        d.cbSize = sizeof d;
        if (!::SetupDiEnumDriverInfoW(m_set, &m_device, SPDIT_COMPATDRIVER, index, &d)) {
            DWORD e = ::GetLastError();
            return e ? e : kErrorInvalidData;
        }
        m_records[index] = d;
        out.description = FromWideField(d.Description, LINE_LEN);
        out.manufacturer = FromWideField(d.MfgName, LINE_LEN);
        out.provider = FromWideField(d.ProviderName, LINE_LEN);
        SYSTEMTIME st{};
        // The date is left untouched when the file time cannot be converted.
        if (::FileTimeToSystemTime(&d.DriverDate, &st)) out.date = {st.wYear, st.wMonth, st.wDay};
        out.version = d.DriverVersion;
        return 0;
    }

    // Works only for an index that Enum already returned, and needs a buffer at least the size of
    // the fixed structure. A buffer too small for the strings makes the API call fail; required is
    // not used to retry.
    bool Detail(uint32_t index, uint32_t bufferSize, DriverDetail& out) override {
        auto it = m_records.find(index);
        if (it == m_records.end() || bufferSize < sizeof(SP_DRVINFO_DETAIL_DATA_W)) return false;
        std::vector<uint8_t> buffer(bufferSize);
        auto* detail = reinterpret_cast<SP_DRVINFO_DETAIL_DATA_W*>(buffer.data());
        detail->cbSize = sizeof(SP_DRVINFO_DETAIL_DATA_W);
        DWORD required = 0;
        if (!::SetupDiGetDriverInfoDetailW(m_set, &m_device, &it->second, detail, bufferSize, &required))
            return false;
        out.sectionName = FromWideField(detail->SectionName, LINE_LEN);
        out.infFileName = FromWideField(detail->InfFileName, MAX_PATH);
        out.hardwareIds.clear();
        // HardwareID is a list of NUL-terminated strings ending with an empty one, bounded here by
        // the buffer's size in wide units. For example, L"A\0B\0\0" gives "A" and "B".
        const size_t offset = offsetof(SP_DRVINFO_DETAIL_DATA_W, HardwareID);
        const size_t units = (bufferSize - offset) / sizeof(wchar_t);
        const wchar_t* p = detail->HardwareID;
        size_t pos = 0;
        while (pos < units && p[pos]) {
            size_t start = pos;
            while (pos < units && p[pos])
                ++pos;
            out.hardwareIds.push_back(FromWide(std::wstring_view(p + start, pos - start)));
            ++pos;
        }
        return true;
    }

private:
    HDEVINFO m_set;
    SP_DEVINFO_DATA m_device;
    std::map<uint32_t, SP_DRVINFO_DATA_W> m_records;
};

class Win32DeviceList : public IDeviceList {
public:
    explicit Win32DeviceList(UniqueDevInfo set) : m_set(std::move(set)) {}

    // Looking a device up also caches it for later calls.
    bool Exists(uint32_t device) override { return Data(device) != nullptr; }

    PropertyRead Property(uint32_t device, uint32_t code, uint32_t bufferSize) override {
        SP_DEVINFO_DATA* data = Data(device);
        if (!data) {
            PropertyRead r;
            // An index past the last device reports kErrorNoMoreItems.
            r.error = kErrorNoMoreItems;
            return r;
        }
        return ReadRegistryProperty(m_set.Get(), *data, code, bufferSize);
    }

    std::unique_ptr<IDriverList> BuildDriverList(uint32_t device, uint32_t& error) override {
        SP_DEVINFO_DATA* data = Data(device);
        if (!data) {
            error = kErrorNoMoreItems;
            return nullptr;
        }
        // The list is built before it is wrapped; the wrapper's destructor destroys it again.
        if (!::SetupDiBuildDriverInfoList(m_set.Get(), data, SPDIT_COMPATDRIVER)) {
            error = ::GetLastError();
            return nullptr;
        }
        error = 0;
        return std::make_unique<Win32DriverList>(m_set.Get(), *data);
    }

private:
    // Devices are cached by index; the returned pointer stays valid because std::map nodes do not
    // move.
    SP_DEVINFO_DATA* Data(uint32_t device) {
        auto it = m_devices.find(device);
        if (it != m_devices.end()) return &it->second;
        SP_DEVINFO_DATA d{};
        d.cbSize = sizeof d;
        if (!::SetupDiEnumDeviceInfo(m_set.Get(), device, &d)) return nullptr;
        return &(m_devices[device] = d);
    }

    UniqueDevInfo m_set;
    std::map<uint32_t, SP_DEVINFO_DATA> m_devices;
};

class Win32Devices : public IDevices {
public:
    std::unique_ptr<IDeviceList> OpenPresent(const std::string& classGuid) override {
        HDEVINFO set;
        // An empty GUID selects present devices of every class.
        if (classGuid.empty()) {
            set = ::SetupDiGetClassDevsW(nullptr, nullptr, nullptr, DIGCF_PRESENT | DIGCF_ALLCLASSES);
        } else {
            GUID guid;
            std::wstring text = ToWide(classGuid);
            if (FAILED(::CLSIDFromString(text.c_str(), &guid))) {
                LogApiError("CLSIDFromString", classGuid, 0);
                return nullptr;
            }
            set = ::SetupDiGetClassDevsW(&guid, nullptr, nullptr, DIGCF_PRESENT);
        }
        // Ownership is taken before the check, so the handle is released on every path.
        UniqueDevInfo owned(set);
        if (!owned) {
            LogApiError("SetupDiGetClassDevsW", classGuid, ::GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32DeviceList>(std::move(owned));
    }

    uint32_t LocateDevNode(const std::string& instanceId, uint32_t locateFlags, uint32_t& devNode) override {
        DEVINST node = 0;
        std::wstring id = ToWide(instanceId);
        // An empty id passes null, which locates the root of the device tree.
        CONFIGRET cr = ::CM_Locate_DevNodeW(&node, instanceId.empty() ? nullptr : id.data(), locateFlags);
        devNode = node;
        return cr;
    }

    uint32_t ReenumerateDevNode(uint32_t devNode, uint32_t flags) override {
        return ::CM_Reenumerate_DevNode(devNode, flags);
    }
};

} // namespace

// Creating the object touches no device API; sets are opened per call.
std::unique_ptr<IDevices> MakeWin32Devices() {
    return std::make_unique<Win32Devices>();
}

} // namespace kor
