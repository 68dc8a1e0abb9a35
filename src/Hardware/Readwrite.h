#pragma once
// The hardware helper driver client. TLoadDriver installs and starts the driver for the running
// Windows and opens its device; TReadWrite packs every hardware request into the enciphered
// 104-byte envelope and sends it with IOCTL_SECURE_REQUEST.
//
// Port and PCI requests share scratch blocks: issue them from one thread at a time.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "Hardware/Cryptmodule.h"
#include "Hardware/HardwareSettings.h"
#include "Platform/HardwareTransport.h"

namespace kor {

inline constexpr const char* kDriverName = "KorSetupDrv103";
inline constexpr const char* kDriverLoadFailText =
    "Driver cannot be loaded, re-install the program may fix the issue, if it happens again, report "
    "the problem with your system configuration as detail as possible.";

// Operation codes of the request table.
enum HardwareCode : uint32_t {
    kCodeMapMemory = 0x22E800,   // legacy driver: map a 256-byte window
    kCodeUnmapMemory = 0x22E804, // legacy driver: unmap it
    kCodeReadMemory = 0x22E808,
    kCodeWriteMemory = 0x22E80C,
    kCodeReadPort8 = 0x22E810,
    kCodeWritePort8 = 0x22E814,
    kCodeReadPort16 = 0x22E818,
    kCodeWritePort16 = 0x22E81C,
    kCodeReadPort32 = 0x22E820,
    kCodeWritePort32 = 0x22E824,
    kCodeReadPci8 = 0x22E830,
    kCodeWritePci8 = 0x22E834,
    kCodeReadPci16 = 0x22E838,
    kCodeWritePci16 = 0x22E83C,
    kCodeReadPci32 = 0x22E840,
    kCodeWritePci32 = 0x22E844,
    kCodeReadMsr = 0x22E848,
    kCodeWriteMsr = 0x22E84C,
    kCodeReadTsc = 0x22E864,
    kCodeReadPmc = 0x22E868,
    kCodeReadCr = 0x22E86C,
    kCodeWriteCr = 0x22E870,
    kCodePhysicalBuffer = 0x22E880, // allocate (zero at 8) or free (physical address at 8)
    kCodeCallSmi = 0x22E888,
    kCodeTopOfLowMemory = 0x22E898,
};

// Width code of the memory requests.
enum class MemoryWidth : uint32_t { Byte = 0, Word = 1, Dword = 2, Block = 3 };

// The SMI register image, in block order.
struct SmiRegisters {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0, esi = 0, edi = 0;
};

struct CpuidResult {
    uint32_t eax = 0, ebx = 0, ecx = 0, edx = 0;
};

// Size the carried driver image of an OsKind has (0 legacy VxD, 1/4 x86, 2/5 Itanium, 3/6 x64);
// 0 for an OsKind above 6.
size_t DriverImageSize(int32_t osKind);
// Driver file and device paths of an OsKind (the Windows and system folders given without a
// trailing separator); empty for an OsKind above 6.
std::string DriverFilePath(int32_t osKind, const std::string& windowsFolder, const std::string& systemFolder);
std::string DriverDevicePath(int32_t osKind, const std::string& driverFile);

// Shows the driver load error (text, OK button). Installed by the window layer; without one the
// text goes to the diagnostic log.
void SetDriverMessageBox(std::function<void(const std::string&)> show);

class TLoadDriver {
public:
    // Installs and opens the driver through the transport (the machine's when null). The image
    // comes from settings.driverImagePath: the program carries no driver binary of its own.
    TLoadDriver(int32_t osKind, const HardwareSettings& settings, IHardwareTransport* transport = nullptr);
    virtual ~TLoadDriver();
    TLoadDriver(const TLoadDriver&) = delete;
    TLoadDriver& operator=(const TLoadDriver&) = delete;

    bool DeviceOpen() const { return m_hDevice != nullptr; }
    int32_t OsKind() const { return m_osKind; }
    const std::string& DriverFile() const { return m_driverFile; }
    // Whether the error message box was shown by the load.
    bool LoadFailShown() const { return m_loadFailShown; }

protected:
    IHardwareTransport* m_transport = nullptr;
    std::unique_ptr<IDeviceChannel> m_hDevice; // null: INVALID_HANDLE_VALUE
    std::vector<uint8_t> DriverImage;          // the chosen binary (empty when none is carried)
    int32_t m_osKind = -1;

private:
    void Load(const HardwareSettings& settings);

    std::string m_driverFile;
    bool m_serviceStarted = false;
    bool m_loadFailShown = false;
};

class TReadWrite : public TLoadDriver {
public:
    TReadWrite(int32_t osKind, const HardwareSettings& settings, IHardwareTransport* transport = nullptr,
               ICrypto* crypto = nullptr);
    ~TReadWrite() override;

    // Builds the envelope of a parameter block (at most 32 bytes) and calls the device.
    bool SendSecureRequest(uint32_t code, const void* block, uint32_t blockLength, void* out,
                           uint32_t outLength);
    // Requests that failed so far. Reads give no failure of their own, so a caller that must tell
    // a refused read from a read value compares this before and after.
    uint32_t FailedRequests() const { return m_failedRequests.load(); }

    uint8_t ReadPort8(uint16_t port);
    uint16_t ReadPort16(uint16_t port);
    uint32_t ReadPort32(uint16_t port);
    bool WritePort8(uint16_t port, uint8_t value);
    bool WritePort16(uint16_t port, uint16_t value);
    bool WritePort32(uint16_t port, uint32_t value);

    uint8_t ReadPciConfig8(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset);
    uint16_t ReadPciConfig16(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset);
    uint32_t ReadPciConfig32(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset);
    bool WritePciConfig8(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, uint8_t value);
    bool WritePciConfig16(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, uint16_t value);
    bool WritePciConfig32(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, uint32_t value);

    // count bytes (Block) or one item of the width.
    bool ReadMemory(uint64_t address, void* buffer, uint32_t count, MemoryWidth width = MemoryWidth::Block);
    bool WriteMemory(uint64_t address, const void* buffer, uint32_t count,
                     MemoryWidth width = MemoryWidth::Block);

    bool ReadMsr(uint32_t index, uint32_t& low, uint32_t& high);
    bool WriteMsr(uint32_t index, uint32_t low, uint32_t high);
    uint64_t ReadTsc();                 // 0 on failure
    uint64_t ReadPmc(uint32_t counter); // 0 on failure
    uint64_t ReadCr(uint32_t reg);      // -1 on failure
    bool WriteCr(uint32_t reg, uint64_t value);
    // programAddress: where the program reaches the buffer (see ProgramPointer).
    bool AllocPhysicalBuffer(uint32_t size, uint32_t& programAddress, uint64_t& physicalAddress);
    bool FreePhysicalBuffer(uint32_t size, uint64_t physicalAddress);
    bool CallSmi(SmiRegisters& regs);
    uint32_t GetTopOfLowMemory(); // 0 on failure

    // bits 8, 16 or 32. Reads go from the highest byte down; a failed index write gives 0xFFFF
    // (16 bits) or 0x0000FFFF (32 bits).
    uint32_t ReadIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t offset, int bits);
    bool WriteIndexed(uint16_t indexPort, uint16_t dataPort, uint8_t offset, uint32_t value, int bits);

    // Through the memory-mapped window when m_PcieBase is known; else offsets below 256 through
    // the PCI requests and larger ones read as all ones.
    uint32_t ReadPcieConfig(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, int bits);
    bool WritePcieConfig(uint8_t bus, uint8_t device, uint8_t function, uint16_t offset, uint32_t value,
                         int bits);

    // Mode 0: device id << 16 | vendor id, either half may be 0xFFFF; mode 1: 24-bit class code
    // with the 0xFF wildcard rules. The packed address (bus << 8 | device << 3 | function) of the
    // (index+1)-th match, or 0xFFFF.
    uint32_t FindPciDevice(uint32_t value, uint32_t index, int mode);
    // Address of the (index+1)-th hit of pattern at an address in [start, end) that is a multiple
    // of alignment, or -1.
    int64_t FindMemory(uint64_t start, uint64_t end, const uint8_t* pattern, size_t length,
                       uint32_t alignment, uint32_t index);
    // Sets m_PcieBase by the settings' mode (2: PCIEBaseAddress, 1: memory scan, else
    // PCIEBaseAddress unless 0), and only when some function has the PCI Express capability.
    int64_t DetectPcieBase(const HardwareSettings& settings);
    // True when some present function lists capability 0x10.
    bool HasPciExpressFunction();

    static CpuidResult ReadCpuid(uint32_t leaf, uint32_t subLeaf = 0);
    // Restricts the process to processor n (1-based); false on a single-processor machine.
    bool SelectCpu(uint32_t n);

    int64_t m_PcieBase = -1;

private:
    uint32_t PortRead(uint32_t code, uint16_t port);
    bool PortWrite(uint32_t code, uint16_t port, uint32_t value);
    uint32_t PciRead(uint32_t code, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset);
    bool PciWrite(uint32_t code, uint8_t bus, uint8_t device, uint8_t function, uint16_t offset,
                  uint32_t value);
    bool MemoryRequest(uint32_t code, uint64_t address, void* buffer, uint32_t count, MemoryWidth width);
    // Functions to visit in a slot: 0 when function 0 is absent, else 8 or 1 by the header type.
    uint32_t SlotFunctions(uint8_t bus, uint8_t device);
    // Offers each present function (id neither all zeros nor all ones), bus by bus, device by
    // device, until visit accepts one; true when it did.
    using PciVisit = std::function<bool(uint8_t bus, uint8_t device, uint8_t function, uint32_t id)>;
    bool FindPciFunction(const PciVisit& visit);
    bool FunctionHasPcieCap(uint8_t bus, uint8_t device, uint8_t function);

    TCryptography m_crypt;
    std::string m_keyText; // the 32 shared key characters; zeroed at destruction
    uint8_t m_portBlock[8] = {};
    uint8_t m_pciBlock[12] = {};
    std::atomic<uint32_t> m_failedRequests{0};
    uint64_t m_lastPcieAddress = 0;
    uint32_t m_lastPcieLane = 0;
};

// The process-wide client: created on first use with the hardware-layer settings and the given
// OsKind, released explicitly.
TReadWrite* GetReadWrite(int32_t osKind);
void ReleaseReadWrite();

} // namespace kor
