#pragma once
// Firmware variables through the board firmware's variable service (software SMI 0x1EF read,
// 0x3EF write). Where the firmware offers the 0xD9 lock service, the blocks it reads live in a
// region it locks for each request and every request is serialised across processes by a named
// semaphore; otherwise the blocks are physical buffers allocated once.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Hardware/Readwrite.h"
#include "Platform/Processes.h"

namespace kor {

using VariableGuid = std::array<uint8_t, 16>; // standard binary layout

// The vendor GUID of this system's own variables, {EC87D643-EBA4-4BB5-A1E5-3F3E36B20DA9}.
inline constexpr VariableGuid kKorvelVariableGuid = {0x43, 0xD6, 0x87, 0xEC, 0xA4, 0xEB, 0xB5, 0x4B,
                                                     0xA1, 0xE5, 0x3F, 0x3E, 0x36, 0xB2, 0x0D, 0xA9};

inline constexpr const char* kVariableSemaphoreName = "Global\\KORVEL_VARIABLE_CONTROLLER";
inline constexpr const char* kSmiRuleKey = "SOFTWARE\\KORVEL\\SMIRULE";
inline constexpr const char* kSmiRuleValue = "SMID9";
inline constexpr uint32_t kVariableWaitMs = 10000;

// Where one block shared with the firmware sits: its physical address and, for an allocated
// buffer, the program address the program reaches it through (0 inside the locked region).
struct SharedBlock {
    uint32_t physical = 0;
    uint32_t program = 0;
    uint32_t size = 0;
};

class TVariable {
public:
    // Reads the support cache, probes the firmware when needed and, outside lock mode, allocates
    // the blocks. The client must outlive the instance.
    TVariable(TReadWrite& rw, uint16_t smiCommandPort);
    ~TVariable();
    TVariable(const TVariable&) = delete;
    TVariable& operator=(const TVariable&) = delete;

    // status and data may be null. size: in, the room in data; out, the variable's size (also
    // when the firmware answers that the room is too small). attributes: in/out.
    bool GetVariable(const std::string& name, const VariableGuid& guid, uint8_t* status, uint8_t* data,
                     uint64_t& size, uint32_t& attributes);
    // With size 0 and forceData clear the firmware gets no data block (address 0).
    bool SetVariable(const std::string& name, const VariableGuid& guid, const uint8_t* data, uint64_t size,
                     bool forceData, uint32_t attributes);

    int32_t LastError = 0;
    SharedBlock RequestBlock, VariableBlock, NameBlock, DataBlock;
    std::vector<uint8_t> ZeroBuffer;
    bool LockMode = false;
    bool ProbePending = true;

private:
    struct Session;
    void Probe();
    void CacheSupport(bool supported);
    bool AllocateBlocks();
    // Sends one SMI with its six trace lines; false (traced) when the driver call fails.
    bool Smi(const std::string& who, SmiRegisters& regs);
    SmiRegisters LockRegisters(uint32_t request, uint32_t size) const;
    bool ReadDescriptor(const SmiRegisters& regs, uint64_t& region);
    std::unique_ptr<INamedSemaphore> OpenSemaphore();
    // Takes the semaphore and the locked region (lock mode); false when the operation cannot go on.
    bool Begin(const std::string& who, Session& session, uint8_t* status);
    // Unlocks and returns the semaphore (lock mode).
    void End(const std::string& who, Session& session);
    bool WriteBlock(const SharedBlock& block, uint32_t offset, const void* bytes, uint32_t length);
    bool ReadBlock(const SharedBlock& block, uint32_t offset, void* bytes, uint32_t length);
    bool ClearBlocks();
    // Name, variable and request blocks of one call.
    bool WriteRequest(const std::u16string& name, const VariableGuid& guid, uint32_t attributes,
                      uint32_t size, uint32_t dataAddress, uint32_t function);
    bool CallService(const std::string& who, uint32_t function, uint32_t& word, uint32_t& eax);

    TReadWrite& m_rw;
    uint16_t m_port;
    bool m_blocksAllocated = false;
};

// The shared instance: created on first use over the given client with the SMI command port of
// the hardware-layer settings, kept until ReleaseVariableService (before the client goes).
TVariable* GetVariableService(TReadWrite& rw);
void ReleaseVariableService();

} // namespace kor
