#pragma once
// Simulated device manager: devices and their compatible drivers as a machine profile lists them.
#include <cstdint>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "Platform/Devices.h"

namespace kor {

struct SimDriver {
    DriverInfo info;
    DriverDetail detail;
};

struct SimDevice {
    std::vector<std::string> hardwareIds;
    std::vector<std::string> compatibleIds;
    std::string classGuid; // empty: no driver, in no class
    bool hasBusNumber = false;
    uint32_t busNumber = 0;
    bool hasAddress = false;
    uint32_t address = 0;
    bool present = true;
    std::string instanceId;
    std::string description;
    std::string friendlyName;
    std::vector<SimDriver> drivers;
};

class SimDevices : public IDevices {
public:
    explicit SimDevices(std::vector<SimDevice> devices = {});

    std::unique_ptr<IDeviceList> OpenPresent(const std::string& classGuid) override;
    uint32_t LocateDevNode(const std::string& instanceId, uint32_t locateFlags, uint32_t& devNode) override;
    uint32_t ReenumerateDevNode(uint32_t devNode, uint32_t flags) override;

    // Re-enumerations asked for so far: (device node, flags); node 0 is the root.
    std::vector<std::pair<uint32_t, uint32_t>> Reenumerations();
    size_t DeviceCount() const { return m_devices.size(); }

    // A device's string properties in the Windows layout, encoded once: enumeration reads them
    // thousands of times per item pass.
    struct EncodedProperties {
        std::vector<uint8_t> hardwareIds, compatibleIds, classGuid, description, friendlyName;
    };

private:
    std::vector<SimDevice> m_devices;
    std::vector<EncodedProperties> m_encoded; // parallel to m_devices
    std::mutex m_lock;
    std::vector<std::pair<uint32_t, uint32_t>> m_reenumerations;
};

// The Windows layout of property values: UTF-16LE text with its zero, and lists closed by an
// extra zero.
std::vector<uint8_t> EncodeRegSz(const std::string& text);
std::vector<uint8_t> EncodeMultiSz(const std::vector<std::string>& items);

// Bytes the detail record needs for a hardware-id list (fixed part as in the 64-bit layout).
uint32_t DriverDetailSize(const std::vector<std::string>& hardwareIds);

} // namespace kor
