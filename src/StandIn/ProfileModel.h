#pragma once
// The hardware model of a machine profile: PCI configuration space per function (also through
// the MCFG window and ports 0xCF8/0xCFC), physical memory with SMBIOS/ACPI tables and the
// [Memory.N] images, CMOS behind ports 0x70/0x71, fixed processor registers, physical buffers and
// an SMI firmware with the 0xD9 lock service and the 0x1EF/0x3EF variable service.
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "StandIn/HardwareModel.h"
#include "StandIn/PhysicalMemory.h"
#include "StandIn/ProfileHardware.h"

namespace kor {

// Where the SMI firmware keeps the locked variable region and its descriptor.
inline constexpr uint64_t kSmiLockRegionAddress = 0x7E000000;
inline constexpr uint64_t kSmiLockDescriptorAddress = 0x7E100000;
inline constexpr uint64_t kPhysicalBufferBase = 0x20000000;

// Status bytes of the variable service.
inline constexpr uint8_t kVarSuccess = 0x00;
inline constexpr uint8_t kVarInvalidParameter = 0x82;
inline constexpr uint8_t kVarBufferTooSmall = 0x85;
inline constexpr uint8_t kVarBusy = 0x87;
inline constexpr uint8_t kVarNotFound = 0x8E;

class ProfileModel : public IHardwareModel {
public:
    explicit ProfileModel(const ProfileHardware& hardware);
    ~ProfileModel() override;

    bool ReadPort(uint16_t port, int bytes, uint32_t& value) override;
    bool WritePort(uint16_t port, int bytes, uint32_t value) override;
    bool ReadPci(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bytes,
                 uint32_t& value) override;
    bool WritePci(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bytes,
                  uint32_t value) override;
    bool ReadPhysical(uint64_t address, uint8_t* out, size_t length) override;
    bool WritePhysical(uint64_t address, const uint8_t* in, size_t length) override;
    bool ReadMsr(uint32_t index, uint64_t& value) override;
    bool WriteMsr(uint32_t index, uint64_t value) override;
    bool ReadCr(uint32_t reg, uint64_t& value) override;
    bool WriteCr(uint32_t reg, uint64_t value) override;
    bool ReadPmc(uint32_t counter, uint64_t& value) override;
    bool ReadTsc(uint64_t& value) override;
    bool AllocBuffer(uint32_t size, uint32_t& programAddress, uint64_t& physicalAddress) override;
    bool FreeBuffer(uint64_t physicalAddress) override;
    bool CallSmi(SmiRegisters& regs) override;
    bool TopOfLowMemory(uint32_t& value) override;

    // The variable store as it stands (for tests).
    const std::vector<ProfileVariable>& Variables() const { return m_variables; }
    bool Locked() const { return m_locked; }
    // Software SMIs received on any port.
    uint32_t SmiCalls() const { return m_smiCalls.load(); }

private:
    using Space = std::array<uint8_t, 4096>;
    Space* FindSpace(uint8_t bus, uint8_t device, uint8_t function);
    void ReadMemoryLocked(uint64_t address, uint8_t* out, size_t length);
    // False when the simulated memory is full.
    bool WriteMemoryLocked(uint64_t address, const uint8_t* in, size_t length);
    uint32_t Read32Locked(uint64_t address);
    void Write32Locked(uint64_t address, uint32_t value);
    void VariableService(SmiRegisters& regs);
    void LockService(SmiRegisters& regs);

    struct Buffer {
        std::vector<uint8_t> bytes;
        uint32_t programAddress = 0;
    };

    std::mutex m_lock;
    std::unordered_map<uint32_t, std::unique_ptr<Space>> m_pci; // bus << 8 | device << 3 | function
    PhysicalMemory m_memory;
    uint64_t m_mcfgBase = 0;
    uint16_t m_smiPort = 0xB2;
    uint32_t m_cf8 = 0;
    uint8_t m_cmosIndex = 0;
    std::array<uint8_t, 128> m_cmos{};
    std::unordered_map<uint16_t, uint8_t> m_ports;
    std::map<uint32_t, uint64_t> m_msrs;
    std::map<uint32_t, uint64_t> m_crs;
    std::map<uint64_t, Buffer> m_buffers; // by physical address
    uint64_t m_nextBuffer = kPhysicalBufferBase;
    ProfileFirmware m_firmware;
    std::vector<ProfileVariable> m_variables;
    uint32_t m_busyLeft = 0;
    bool m_locked = false;
    std::atomic<uint32_t> m_smiCalls{0};
    std::atomic<bool> m_memoryFullLogged{false};
};

// Reads the profile file (host path) into a model; null with an error text when it cannot be read.
std::shared_ptr<ProfileModel> LoadProfileModel(const std::string& profilePath, std::string& error);
// The model of a profile already read; relative [Memory.N] files are found beside profilePath and
// read with read. Null with an error text when the profile needs more memory than a model may hold.
std::shared_ptr<ProfileModel> ProfileModelFromIni(TmiFile& ini, const std::string& profilePath,
                                                  const ProfileFileReader& read, std::string& error);

} // namespace kor
