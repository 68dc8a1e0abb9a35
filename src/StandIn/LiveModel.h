#pragma once
// The live hardware model, for a Windows PC without the maker's driver: SMBIOS and ACPI tables
// as the system firmware-table interface gives them, placed where the program looks for them,
// and PCI functions built from the device manager's PCI hardware and compatible ids.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "StandIn/HardwareModel.h"
#include "StandIn/ProfileHardware.h"

namespace kor {

class IDevices;

// Where the live model puts what it did not find in memory itself.
inline constexpr uint64_t kLiveSmbiosTableAddress = 0xF1000;
inline constexpr uint64_t kLiveSmbiosHighAddress = 0x7FD00000;
inline constexpr uint32_t kLiveRsdpAddress = 0xE0000;
inline constexpr uint64_t kLiveAcpiTablesAddress = 0x7FE00000;

// "PCI\VEN_10DE&DEV_1C82&SUBSYS_3FCB1458&REV_A1" and "PCI\VEN_10DE&DEV_1C82&CC_030000" into a
// function; false when the ids name no PCI vendor and device.
bool PciFunctionFromIds(const std::vector<std::string>& hardwareIds,
                        const std::vector<std::string>& compatibleIds, ProfilePciFunction& out);
// Every present PCI device: location from the bus number and address properties when present,
// else the next free slot on its bus.
std::vector<ProfilePciFunction> PciFunctionsFromDevices(IDevices& devices);

// rawSmbios: the firmware-table answer for SMBIOS (8-byte header: calling method, major, minor,
// DMI revision, 32-bit length; then the structure table). acpiTables: whole tables except RSDT
// and XSDT, which are rebuilt to point at the placed copies.
ProfileHardware LiveHardware(std::vector<ProfilePciFunction> pci, const std::string& rawSmbios,
                             const std::vector<std::string>& acpiTables);

// The model over what a machine without the maker's driver tells: firmware tables and the device
// manager's PCI devices (null devices: none). Null when none of them has anything.
std::unique_ptr<IHardwareModel> MakeLiveModel(const std::string& rawSmbios,
                                              const std::vector<std::string>& acpiTables, IDevices* devices);

// Answers only what it was told: the identity fields of the known PCI functions (also through the
// MCFG window) and reads lying wholly inside the placed tables. Every other request fails, as it
// would without the driver, so no script decides on a register nobody read.
class LiveModel : public IHardwareModel {
public:
    explicit LiveModel(const ProfileHardware& hardware);

    bool ReadPort(uint16_t, int, uint32_t&) override { return false; }
    bool WritePort(uint16_t, int, uint32_t) override { return false; }
    bool ReadPci(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bytes,
                 uint32_t& value) override;
    bool WritePci(uint8_t, uint8_t, uint8_t, uint16_t, int, uint32_t) override { return false; }
    bool ReadPhysical(uint64_t address, uint8_t* out, size_t length) override;
    bool WritePhysical(uint64_t, const uint8_t*, size_t) override { return false; }
    bool ReadMsr(uint32_t, uint64_t&) override { return false; }
    bool WriteMsr(uint32_t, uint64_t) override { return false; }
    bool ReadCr(uint32_t, uint64_t&) override { return false; }
    bool WriteCr(uint32_t, uint64_t) override { return false; }
    bool ReadPmc(uint32_t, uint64_t&) override { return false; }
    bool ReadTsc(uint64_t&) override { return false; }
    bool AllocBuffer(uint32_t, uint32_t&, uint64_t&) override { return false; }
    bool FreeBuffer(uint64_t) override { return false; }
    bool CallSmi(SmiRegisters&) override { return false; }
    bool TopOfLowMemory(uint32_t&) override { return false; }

private:
    // False for a byte of configuration space the device manager does not tell.
    bool ConfigByte(uint32_t location, uint16_t offset, uint8_t& out) const;

    std::map<uint32_t, ProfilePciFunction> m_functions; // bus << 8 | device << 3 | function
    std::map<uint64_t, std::vector<uint8_t>> m_areas;   // by address; adjacent images merged
    uint64_t m_mcfgBase = 0;
};

} // namespace kor
