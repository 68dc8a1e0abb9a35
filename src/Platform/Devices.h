#pragma once
// The device manager: present devices with their registry properties, the compatible drivers
// Windows holds for a device, and device-tree rescans. Property data keeps the Windows layout
// (UTF-16LE strings, zero-terminated lists, little-endian numbers) so buffer sizes mean the same
// bytes here as on Windows.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace kor {

// Windows error codes the callers tell apart.
inline constexpr uint32_t kErrorInvalidData = 13;
inline constexpr uint32_t kErrorInsufficientBuffer = 122;
inline constexpr uint32_t kErrorNoMoreItems = 259;

// Device registry property codes (SPDRP_*) used by the core.
inline constexpr uint32_t kSpdrpDeviceDesc = 0x00;
inline constexpr uint32_t kSpdrpHardwareId = 0x01;
inline constexpr uint32_t kSpdrpCompatibleIds = 0x02;
inline constexpr uint32_t kSpdrpClassGuid = 0x08;
inline constexpr uint32_t kSpdrpFriendlyName = 0x0C;
inline constexpr uint32_t kSpdrpBusNumber = 0x15;
inline constexpr uint32_t kSpdrpAddress = 0x1C; // PCI: device << 16 | function

inline constexpr char kNetClassGuid[] = "{4D36E972-E325-11CE-BFC1-08002BE10318}";

struct PropertyRead {
    uint32_t error = 0;         // 0 when read; kErrorInsufficientBuffer when bufferSize was too small
    uint32_t type = 0;          // registry type of the value (RegType)
    uint32_t requiredSize = 0;  // bytes the whole value needs
    std::vector<uint8_t> bytes; // the value when read; empty otherwise
    bool Ok() const { return error == 0; }
};

// Anything whose members have device registry properties: a device list, a disk-interface list.
class IDevicePropertySource {
public:
    virtual ~IDevicePropertySource() = default;
    virtual PropertyRead Property(uint32_t device, uint32_t code, uint32_t bufferSize) = 0;
};

struct DriverDate {
    uint16_t year = 0;
    uint16_t month = 0;
    uint16_t day = 0;
};

// The driver information record.
struct DriverInfo {
    std::string description;
    std::string manufacturer;
    std::string provider;
    DriverDate date;
    uint64_t version = 0; // four 16-bit parts, most significant first
};

// The driver information detail record.
struct DriverDetail {
    std::string sectionName;
    std::string infFileName;
    std::vector<std::string> hardwareIds;
};

// A built compatible-driver list of one device; destroyed with the object.
class IDriverList {
public:
    virtual ~IDriverList() = default;
    // 0 and the record; kErrorNoMoreItems past the end; any other code for a broken entry.
    virtual uint32_t Enum(uint32_t index, DriverInfo& out) = 0;
    // False when the detail record does not fit bufferSize bytes or cannot be read.
    virtual bool Detail(uint32_t index, uint32_t bufferSize, DriverDetail& out) = 0;
};

// An open list of present devices, in enumeration order.
class IDeviceList : public IDevicePropertySource {
public:
    // False past the last device.
    virtual bool Exists(uint32_t device) = 0;
    // Null with the error code when the driver search fails.
    virtual std::unique_ptr<IDriverList> BuildDriverList(uint32_t device, uint32_t& error) = 0;
};

class IDevices {
public:
    virtual ~IDevices() = default;
    // Present devices of the setup class (GUID with braces), or of all classes for an empty text;
    // null when the list cannot be opened.
    virtual std::unique_ptr<IDeviceList> OpenPresent(const std::string& classGuid) = 0;
    // Locates the device node (the root for an empty id) and asks for re-enumeration. Each step
    // returns a configuration-manager code, 0 on success.
    virtual uint32_t LocateDevNode(const std::string& instanceId, uint32_t locateFlags,
                                   uint32_t& devNode) = 0;
    virtual uint32_t ReenumerateDevNode(uint32_t devNode, uint32_t flags) = 0;
};

} // namespace kor
