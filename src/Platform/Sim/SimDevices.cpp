/*
 * Simulates the device manager from a list of device profiles. SimDevices encodes each device's
 * string properties once into a vector parallel to the devices, and OpenPresent builds a
 * SimDeviceList of pointers into both. Each Property call answers through ReadDeviceProperty,
 * which reports the required size and fails with an insufficient-buffer error when the caller's
 * buffer is too small. Device nodes are 1-based indices into the full device vector, and
 * re-enumeration requests are recorded under a lock for tests to inspect.
 */
#include "Platform/Sim/SimDevices.h"

#include <memory>

#include "Module/Utility/Global.h"
#include "Module/Utility/Text.h"
#include "Platform/Registry.h"

namespace kor {
namespace {

constexpr uint32_t kCrSuccess = 0;
constexpr uint32_t kCrNoSuchDevNode = 0x0D;
constexpr uint32_t kCrInvalidDevNode = 0x05;
constexpr uint32_t kDetailFixedPart = 1576; // offset of HardwareID in the 64-bit detail record

// UTF-16 code units are written low byte first and followed by a two-byte zero, so "AB" gives 41
// 00 42 00 00 00.
void AppendUtf16(const std::string& text, std::vector<uint8_t>& out) {
    WideText wide = Utf8ToWide(text);
    for (char16_t c : wide.text) {
        out.push_back(static_cast<uint8_t>(c & 0xFF));
        out.push_back(static_cast<uint8_t>(c >> 8));
    }
    out.push_back(0);
    out.push_back(0);
}

PropertyRead Deliver(uint32_t type, const std::vector<uint8_t>& bytes, uint32_t bufferSize) {
    PropertyRead r;
    r.type = type;
    // The required size is reported even on failure, so a caller can probe with a zero-size buffer
    // and retry with that size. The bytes are delivered only when they fit.
    r.requiredSize = static_cast<uint32_t>(bytes.size());
    if (bytes.size() > bufferSize) {
        r.error = kErrorInsufficientBuffer;
        return r;
    }
    r.bytes = bytes;
    return r;
}

// A missing property carries kErrorInvalidData, no type and a required size of zero.
PropertyRead Missing() {
    PropertyRead r;
    r.error = kErrorInvalidData;
    return r;
}

// An empty encoding stands for a property the device does not have.
PropertyRead DeliverText(uint32_t type, const std::vector<uint8_t>& bytes, uint32_t bufferSize) {
    return bytes.empty() ? Missing() : Deliver(type, bytes, bufferSize);
}

PropertyRead DeliverDword(uint32_t value, uint32_t bufferSize) {
    std::vector<uint8_t> b(4);
    // Bytes are laid out least significant first, regardless of the host.
    for (int i = 0; i < 4; ++i)
        b[i] = static_cast<uint8_t>(value >> (8 * i));
    return Deliver(kRegDword, b, bufferSize);
}

using Encoded = SimDevices::EncodedProperties;

PropertyRead ReadDeviceProperty(const SimDevice& d, const Encoded& e, uint32_t code, uint32_t bufferSize) {
    switch (code) {
    case kSpdrpHardwareId:
        return DeliverText(kRegMultiSz, e.hardwareIds, bufferSize);
    case kSpdrpCompatibleIds:
        return DeliverText(kRegMultiSz, e.compatibleIds, bufferSize);
    case kSpdrpClassGuid:
        return DeliverText(kRegSz, e.classGuid, bufferSize);
    case kSpdrpDeviceDesc:
        return DeliverText(kRegSz, e.description, bufferSize);
    case kSpdrpFriendlyName:
        return DeliverText(kRegSz, e.friendlyName, bufferSize);
    case kSpdrpBusNumber:
        return d.hasBusNumber ? DeliverDword(d.busNumber, bufferSize) : Missing();
    case kSpdrpAddress:
        return d.hasAddress ? DeliverDword(d.address, bufferSize) : Missing();
    default:
        return Missing();
    }
}

Encoded EncodeProperties(const SimDevice& d) {
    Encoded e;
    // Empty fields stay unencoded so that DeliverText reports them as missing. Otherwise an empty
    // hardware-id list would encode to two zero bytes and read as present.
    if (!d.hardwareIds.empty()) e.hardwareIds = EncodeMultiSz(d.hardwareIds);
    if (!d.compatibleIds.empty()) e.compatibleIds = EncodeMultiSz(d.compatibleIds);
    if (!d.classGuid.empty()) e.classGuid = EncodeRegSz(d.classGuid);
    if (!d.description.empty()) e.description = EncodeRegSz(d.description);
    if (!d.friendlyName.empty()) e.friendlyName = EncodeRegSz(d.friendlyName);
    return e;
}

class SimDriverList : public IDriverList {
public:
    explicit SimDriverList(std::vector<SimDriver> drivers) : m_drivers(std::move(drivers)) {}
    uint32_t Enum(uint32_t index, DriverInfo& out) override {
        if (index >= m_drivers.size()) return kErrorNoMoreItems;
        out = m_drivers[index].info;
        return 0;
    }
    bool Detail(uint32_t index, uint32_t bufferSize, DriverDetail& out) override {
        if (index >= m_drivers.size()) return false;
        const DriverDetail& d = m_drivers[index].detail;
        if (DriverDetailSize(d.hardwareIds) > bufferSize) return false;
        out = d;
        return true;
    }

private:
    std::vector<SimDriver> m_drivers;
};

struct ListedDevice {
    const SimDevice* device;
    const Encoded* encoded;
};

class SimDeviceList : public IDeviceList {
public:
    explicit SimDeviceList(std::vector<ListedDevice> devices) : m_devices(std::move(devices)) {}
    bool Exists(uint32_t device) override { return device < m_devices.size(); }
    // The device number is the position in this filtered list, not in the machine's device vector.
    PropertyRead Property(uint32_t device, uint32_t code, uint32_t bufferSize) override {
        if (device >= m_devices.size()) return Missing();
        return ReadDeviceProperty(*m_devices[device].device, *m_devices[device].encoded, code, bufferSize);
    }
    std::unique_ptr<IDriverList> BuildDriverList(uint32_t device, uint32_t& error) override {
        if (device >= m_devices.size()) {
            error = kErrorInvalidData;
            return nullptr;
        }
        error = 0;
        // The drivers are copied, so the driver list no longer depends on the machine afterwards.
        return std::make_unique<SimDriverList>(m_devices[device].device->drivers);
    }

private:
    std::vector<ListedDevice> m_devices; // the machine outlives its lists
};

} // namespace

std::vector<uint8_t> EncodeRegSz(const std::string& text) {
    std::vector<uint8_t> out;
    AppendUtf16(text, out);
    return out;
}

// Each item keeps its own zero and one more zero closes the list, so {"A", "B"} gives ten bytes:
// 41 00 00 00 42 00 00 00 00 00.
std::vector<uint8_t> EncodeMultiSz(const std::vector<std::string>& items) {
    std::vector<uint8_t> out;
    for (const std::string& item : items)
        AppendUtf16(item, out);
    out.push_back(0);
    out.push_back(0);
    return out;
}

uint32_t DriverDetailSize(const std::vector<std::string>& hardwareIds) {
    // For hardware ids {"A"} this is 1576 plus six bytes of list, which is 1582.
    return kDetailFixedPart + static_cast<uint32_t>(EncodeMultiSz(hardwareIds).size());
}

SimDevices::SimDevices(std::vector<SimDevice> devices) : m_devices(std::move(devices)) {
    m_encoded.reserve(m_devices.size());
    for (const SimDevice& d : m_devices)
        m_encoded.push_back(EncodeProperties(d));
}

std::unique_ptr<IDeviceList> SimDevices::OpenPresent(const std::string& classGuid) {
    std::vector<ListedDevice> list;
    for (size_t i = 0; i < m_devices.size(); ++i) {
        const SimDevice& d = m_devices[i];
        if (!d.present) continue;
        // An empty filter lists every present device. Otherwise the class is compared without
        // regard to case, so a device with no class never matches a non-empty filter.
        if (!classGuid.empty() && !EqualsNoCase(d.classGuid, classGuid)) continue;
        list.push_back({&d, &m_encoded[i]});
    }
    return std::make_unique<SimDeviceList>(std::move(list));
}

uint32_t SimDevices::LocateDevNode(const std::string& instanceId, uint32_t, uint32_t& devNode) {
    // An empty instance id locates the root, node 0; the locate flags are ignored.
    if (instanceId.empty()) {
        devNode = 0;
        return kCrSuccess;
    }
    for (size_t i = 0; i < m_devices.size(); ++i) {
        // Only present devices are found, and the first match wins. The node is the index plus
        // one, so the third device is node 3.
        if (m_devices[i].present && EqualsNoCase(m_devices[i].instanceId, instanceId)) {
            devNode = static_cast<uint32_t>(i + 1);
            return kCrSuccess;
        }
    }
    return kCrNoSuchDevNode;
}

uint32_t SimDevices::ReenumerateDevNode(uint32_t devNode, uint32_t flags) {
    // Node 0 and every node up to the device count pass; the request is only recorded, and nothing
    // is re-enumerated.
    if (devNode > m_devices.size()) return kCrInvalidDevNode;
    std::lock_guard<std::mutex> lock(m_lock);
    m_reenumerations.emplace_back(devNode, flags);
    return kCrSuccess;
}

std::vector<std::pair<uint32_t, uint32_t>> SimDevices::Reenumerations() {
    std::lock_guard<std::mutex> lock(m_lock);
    // A copy is returned under the lock, so callers can read it while other threads keep
    // recording.
    return m_reenumerations;
}

} // namespace kor
