/*
 * Wraps the Win32 disk and volume calls behind the IDisks interfaces. Win32Disks is the factory:
 * it hands out a Win32DiskInterfaces over a SetupAPI set of present disk interfaces, a
 * Win32StorageDevice over a handle opened on a device path, and a Win32VolumeWalk over a volume
 * search. A caller enumerates interfaces by index with DevicePath, which also records that index's
 * device so that Property can read its registry properties afterwards. The path then goes to
 * OpenStorage, whose device answers number, geometry, layout, partition and bus queries through
 * DeviceIoControl. Volumes are walked separately, each name can be turned into its mount paths,
 * and drive letters, types and labels come from root paths.
 */
#include "Platform/Win32/WinApi.h"
// after WinApi.h
#include <objbase.h>
#include <winioctl.h>

#include <map>

#include "Platform/Win32/Win32SetupApi.h"
#include "Platform/Win32/Win32Survey.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Room for 128 partition entries as the survey asks for.
constexpr DWORD kLayoutBytes = 128 * 192 + 192;
constexpr DWORD kDescriptorBytes = 551;
// GUID_DEVINTERFACE_DISK, without instantiating the SDK's GUIDs in this file.
const GUID kDiskInterface = {0x53F56307, 0xB6BF, 0x11D0, {0x94, 0xF2, 0x00, 0xA0, 0xC9, 0x1E, 0xFB, 0x8B}};

// Traits for UniqueResource over a volume search handle. Both null and INVALID_HANDLE_VALUE count
// as no handle, so a failed FindFirstVolumeW tests false and is never passed to FindVolumeClose.
struct FindVolumeTraits {
    using Type = HANDLE;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::FindVolumeClose(h); }
};
using UniqueFindVolume = UniqueResource<FindVolumeTraits>;

// Formats the GUID in the braced form that StringFromGUID2 produces, then upper-cases ASCII
// letters by subtracting 32. Two texts of the same GUID therefore compare equal whatever case the
// formatter used. An empty string comes back when the 40-character buffer is refused.
std::string GuidText(const GUID& guid) {
    wchar_t text[40] = {};
    if (!::StringFromGUID2(guid, text, 40)) return {};
    std::string out = FromWide(text);
    for (char& c : out)
        c = static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
    return out;
}

// Copies one partition entry into the portable form. Any style other than MBR or GPT maps to Raw.
// Only the fields of the matching style are filled, so a Raw entry keeps the defaults of
// bootIndicator, mbrType and gptType.
PartitionInfoEx ToInfo(const PARTITION_INFORMATION_EX& p) {
    PartitionInfoEx info;
    info.style = p.PartitionStyle == PARTITION_STYLE_MBR   ? PartitionStyle::Mbr
                 : p.PartitionStyle == PARTITION_STYLE_GPT ? PartitionStyle::Gpt
                                                           : PartitionStyle::Raw;
    info.startingOffset = static_cast<uint64_t>(p.StartingOffset.QuadPart);
    info.length = static_cast<uint64_t>(p.PartitionLength.QuadPart);
    info.number = p.PartitionNumber;
    if (info.style == PartitionStyle::Mbr) {
        info.bootIndicator = p.Mbr.BootIndicator != FALSE;
        info.mbrType = p.Mbr.PartitionType;
    } else if (info.style == PartitionStyle::Gpt) {
        info.gptType = GuidText(p.Gpt.PartitionType);
    }
    return info;
}

// Owns a device handle and answers each query with one DeviceIoControl into a fixed or sized
// buffer. Every method returns false and leaves out untouched when the control call fails.
class Win32StorageDevice : public IStorageDevice {
public:
    explicit Win32StorageDevice(UniqueHandle h) : m_h(std::move(h)) {}

    bool GetDeviceNumber(StorageDeviceNumber& out) override {
        STORAGE_DEVICE_NUMBER n{};
        if (!Control(IOCTL_STORAGE_GET_DEVICE_NUMBER, nullptr, 0, &n, sizeof n)) return false;
        out = {n.DeviceType, n.DeviceNumber, n.PartitionNumber};
        return true;
    }
    bool GetGeometry(DiskGeometry& out) override {
        DISK_GEOMETRY g{};
        if (!Control(IOCTL_DISK_GET_DRIVE_GEOMETRY, nullptr, 0, &g, sizeof g)) return false;
        out = {g.Cylinders.QuadPart, g.TracksPerCylinder, g.SectorsPerTrack, g.BytesPerSector};
        return true;
    }
    // With 128 entries the buffer is the fixed kLayoutBytes. For any other count it is the header
    // struct plus maxEntries entries.
    bool GetLayout(uint32_t maxEntries, DriveLayoutEx& out) override {
        const DWORD bytes = maxEntries == 128
                                ? kLayoutBytes
                                : static_cast<DWORD>(sizeof(DRIVE_LAYOUT_INFORMATION_EX) +
                                                     maxEntries * sizeof(PARTITION_INFORMATION_EX));
        std::vector<uint8_t> buffer(bytes);
        if (!Control(IOCTL_DISK_GET_DRIVE_LAYOUT_EX, nullptr, 0, buffer.data(), bytes)) return false;
        auto* layout = reinterpret_cast<DRIVE_LAYOUT_INFORMATION_EX*>(buffer.data());
        out.style = layout->PartitionStyle == PARTITION_STYLE_MBR   ? PartitionStyle::Mbr
                    : layout->PartitionStyle == PARTITION_STYLE_GPT ? PartitionStyle::Gpt
                                                                    : PartitionStyle::Raw;
        out.entries.clear();
        // Bounds the copy by what the buffer holds as well as by PartitionCount, so a reported
        // count larger than the buffer never reads past its end. Because
        // sizeof(DRIVE_LAYOUT_INFORMATION_EX) already includes one entry, fit can come out one
        // more than maxEntries.
        const size_t fit = (bytes - offsetof(DRIVE_LAYOUT_INFORMATION_EX, PartitionEntry)) /
                           sizeof(PARTITION_INFORMATION_EX);
        for (DWORD i = 0; i < layout->PartitionCount && i < fit; ++i)
            out.entries.push_back(ToInfo(layout->PartitionEntry[i]));
        return true;
    }
    bool GetPartitionInfo(PartitionInfoEx& out) override {
        PARTITION_INFORMATION_EX p{};
        if (!Control(IOCTL_DISK_GET_PARTITION_INFO_EX, nullptr, 0, &p, sizeof p)) return false;
        out = ToInfo(p);
        return true;
    }
    // Issues a standard query for the device property. Only BusType is read from the returned
    // descriptor, and any text the descriptor carries after it is ignored.
    bool GetBusType(uint32_t& out) override {
        STORAGE_PROPERTY_QUERY query{};
        query.PropertyId = StorageDeviceProperty;
        query.QueryType = PropertyStandardQuery;
        std::vector<uint8_t> buffer(kDescriptorBytes);
        if (!Control(IOCTL_STORAGE_QUERY_PROPERTY, &query, sizeof query, buffer.data(), kDescriptorBytes))
            return false;
        out = reinterpret_cast<STORAGE_DEVICE_DESCRIPTOR*>(buffer.data())->BusType;
        return true;
    }

private:
    // Sends one control code on the owned handle without an OVERLAPPED. The returned byte count is
    // discarded, so success says nothing about how much of out was written.
    bool Control(DWORD code, void* in, DWORD inSize, void* out, DWORD outSize) {
        DWORD returned = 0;
        return ::DeviceIoControl(m_h.Get(), code, in, inSize, out, outSize, &returned, nullptr) != FALSE;
    }
    UniqueHandle m_h;
};

// Holds a device information set built for the disk interface class. Property answers only for
// indexes that DevicePath has already resolved, because only DevicePath fills m_devices.
class Win32DiskInterfaces : public IDiskInterfaces {
public:
    explicit Win32DiskInterfaces(UniqueDevInfo set) : m_set(std::move(set)) {}

    // Returns 0 with path filled, or the Win32 error of the step that failed. Past the last
    // interface the enumeration fails with ERROR_NO_MORE_ITEMS, which ends a caller's loop.
    uint32_t DevicePath(uint32_t index, std::string& path) override {
        SP_DEVICE_INTERFACE_DATA ifc{};
        ifc.cbSize = sizeof ifc;
        if (!::SetupDiEnumDeviceInterfaces(m_set.Get(), nullptr, &kDiskInterface, index, &ifc))
            return ::GetLastError();
        // The first detail call only measures: it is expected to fail while reporting the size
        // needed. A size below the fixed structure means the measuring failed for another reason,
        // and that error is returned.
        DWORD required = 0;
        ::SetupDiGetDeviceInterfaceDetailW(m_set.Get(), &ifc, nullptr, 0, &required, nullptr);
        if (required < sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W)) return ::GetLastError();
        std::vector<uint8_t> buffer(required);
        auto* detail = reinterpret_cast<SP_DEVICE_INTERFACE_DETAIL_DATA_W*>(buffer.data());
        // cbSize must be the size of the fixed structure, not of the whole buffer.
        detail->cbSize = sizeof(SP_DEVICE_INTERFACE_DETAIL_DATA_W);
        SP_DEVINFO_DATA device{};
        device.cbSize = sizeof device;
        if (!::SetupDiGetDeviceInterfaceDetailW(m_set.Get(), &ifc, detail, required, nullptr, &device))
            return ::GetLastError();
        // Remembers this index's device so that Property can address it; a repeated index
        // overwrites the entry.
        m_devices[index] = device;
        path = FromWide(detail->DevicePath);
        return 0;
    }

    // An index that DevicePath never resolved reports kErrorNoMoreItems instead of reading
    // anything.
    PropertyRead Property(uint32_t device, uint32_t code, uint32_t bufferSize) override {
        auto it = m_devices.find(device);
        if (it == m_devices.end()) {
            PropertyRead r;
            r.error = kErrorNoMoreItems;
            return r;
        }
        return ReadRegistryProperty(m_set.Get(), it->second, code, bufferSize);
    }

private:
    UniqueDevInfo m_set;
    // Device data keyed by the interface index given to DevicePath.
    std::map<uint32_t, SP_DEVINFO_DATA> m_devices;
};

// FindFirstVolumeW already yields the first name, so the walk holds it and hands it out on the
// first Next before calling FindNextVolumeW. Each later Next returns 0 with a name, or the Win32
// error, which is ERROR_NO_MORE_FILES once the volumes run out.
class Win32VolumeWalk : public IVolumeWalk {
public:
    Win32VolumeWalk(UniqueFindVolume h, std::wstring first) : m_h(std::move(h)), m_first(std::move(first)) {}
    uint32_t Next(std::string& volumeName) override {
        if (m_haveFirst) {
            m_haveFirst = false;
            volumeName = FromWide(m_first);
            return 0;
        }
        wchar_t name[MAX_PATH + 1] = {};
        if (!::FindNextVolumeW(m_h.Get(), name, MAX_PATH + 1)) return ::GetLastError();
        volumeName = FromWide(name);
        return 0;
    }

private:
    UniqueFindVolume m_h;
    std::wstring m_first;
    bool m_haveFirst = true;
};

class Win32Disks : public IDisks {
public:
    // Builds the set of present devices that expose the disk interface. A failure is logged and
    // gives nullptr.
    std::unique_ptr<IDiskInterfaces> OpenDiskInterfaces() override {
        UniqueDevInfo set(
            ::SetupDiGetClassDevsW(&kDiskInterface, nullptr, nullptr, DIGCF_PRESENT | DIGCF_DEVICEINTERFACE));
        if (!set) {
            LogApiError("SetupDiGetClassDevsW", "disk interfaces", ::GetLastError());
            return nullptr;
        }
        return std::make_unique<Win32DiskInterfaces>(std::move(set));
    }

    // Opens the device read-only, sharing read and write so the open does not conflict with
    // handles others already hold. A failed open gives nullptr without logging.
    std::unique_ptr<IStorageDevice> OpenStorage(const std::string& devicePath) override {
        UniqueHandle h(::CreateFileW(ToWide(devicePath).c_str(), GENERIC_READ,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr));
        if (!h) return nullptr;
        return std::make_unique<Win32StorageDevice>(std::move(h));
    }

    // error is set on both paths: 0 together with a walk, or the failure code together with
    // nullptr.
    std::unique_ptr<IVolumeWalk> WalkVolumes(uint32_t& error) override {
        wchar_t name[MAX_PATH + 1] = {};
        UniqueFindVolume h(::FindFirstVolumeW(name, MAX_PATH + 1));
        if (!h) {
            error = ::GetLastError();
            return nullptr;
        }
        error = 0;
        return std::make_unique<Win32VolumeWalk>(std::move(h), name);
    }

    // Grows the buffer to the reported length as long as the call asks for more data with a larger
    // size. Any other failure, or a reported length no larger than the buffer, returns false with
    // error set.
    bool MountPaths(const std::string& volumeName, std::vector<std::string>& out, uint32_t& error) override {
        const std::wstring volume = ToWide(volumeName);
        std::vector<wchar_t> buffer(MAX_PATH + 1);
        DWORD length = 0;
        while (!::GetVolumePathNamesForVolumeNameW(volume.c_str(), buffer.data(),
                                                   static_cast<DWORD>(buffer.size()), &length)) {
            error = ::GetLastError();
            if (error != ERROR_MORE_DATA || length <= buffer.size()) return false;
            buffer.resize(length);
        }
        out.clear();
        for (size_t pos = 0; pos < buffer.size() && buffer[pos];) {
            std::wstring path(buffer.data() + pos);
            pos += path.size() + 1;
            out.push_back(FromWide(path));
        }
        error = 0;
        return true;
    }

    // Bit mask of the present drive letters, with bit 0 for A.
    uint32_t LogicalDrives() override { return ::GetLogicalDrives(); }
    // The raw DRIVE_* code for the root, cast to int.
    int DriveType(const std::string& root) override {
        return static_cast<int>(::GetDriveTypeW(ToWide(root).c_str()));
    }
    // Only the label is requested. The result is false when the root cannot be queried, and label
    // is then left unchanged.
    bool VolumeLabel(const std::string& root, std::string& label) override {
        wchar_t name[MAX_PATH + 1] = {};
        if (!::GetVolumeInformationW(ToWide(root).c_str(), name, MAX_PATH + 1, nullptr, nullptr, nullptr,
                                     nullptr, 0))
            return false;
        label = FromWide(name);
        return true;
    }
};

} // namespace

std::unique_ptr<IDisks> MakeWin32Disks() {
    return std::make_unique<Win32Disks>();
}

} // namespace kor
