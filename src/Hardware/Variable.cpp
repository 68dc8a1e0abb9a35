/*
 * Reads and writes firmware variables by filling four blocks shared with the firmware (request,
 * variable, name and data) and then raising a software SMI through the TReadWrite client. The
 * constructor picks one of two modes. In lock mode, chosen from the registry cache or a probe of
 * the 0xD9 service, the blocks live in a region the firmware locks. Otherwise they are physical
 * buffers allocated once. Each GetVariable or SetVariable call runs Begin, ClearBlocks,
 * WriteRequest, CallService and then End. In lock mode, Begin takes the named semaphore and the
 * locked region and points the blocks into it, and End unlocks the region and releases the
 * semaphore.
 */
#include "Hardware/Variable.h"

#include <algorithm>
#include <cstring>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/HardwareSettings.h"
#include "Hardware/LittleEndian.h"
#include "Hardware/ProgramAddress.h"
#include "Module/Utility/Global.h"
#include "Module/Utility/ProcessObjects.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr uint32_t kLockFunction = 0xD9;
constexpr uint32_t kLockRequest = 0xC0000001, kUnlockRequest = 0xC0000002;
constexpr uint32_t kReadFunction = 0x1EF, kWriteFunction = 0x3EF;
constexpr uint32_t kBlockSize = 256, kDataBlockSize = 8192;
// The sum is 3 × 256 + 8192 = 8960 = 0x2300, which is exactly the span from the request block at
// base to the end of the data block at base + 768 + 8192.
constexpr uint32_t kRegionSize = 0x2300; // request, variable and name block, then the data block
constexpr uint8_t kStatusBufferTooSmall = 0x85, kStatusBusy = 0x87;

// Each call writes three lines, and Smi calls it once before and once after the SMI, giving six
// lines per call.
void TraceRegisters(const std::string& prefix, const char* direction, const SmiRegisters& r) {
    LogLine(prefix + direction + " EAX=" + HexText32(r.eax) + " EBX=" + HexText32(r.ebx));
    LogLine(prefix + direction + " ECX=" + HexText32(r.ecx) + " EDX=" + HexText32(r.edx));
    LogLine(prefix + direction + " EDI=" + HexText32(r.edi) + " ESI=" + HexText32(r.esi));
}

// Holds the single shared instance handed out by GetVariableService and dropped by
// ReleaseVariableService.
TProcessObject<TVariable> g_service(kObjVariableService);

} // namespace

// The semaphore and the locked region one operation holds.
struct TVariable::Session {
    // Opened again for each operation and reset by End.
    std::unique_ptr<INamedSemaphore> semaphore;
    // Set once the semaphore has been acquired, so End knows a Release is owed.
    bool held = false;
    // Set once an unlock SMI is owed for the locked region.
    bool locked = false;
};

TVariable::TVariable(TReadWrite& rw, uint16_t smiCommandPort) : m_rw(rw), m_port(smiCommandPort) {
    std::string cached;
    // CacheSupport writes "True" or "False", so a value starting with "T" means lock mode without
    // a probe and one starting with "F" means allocated buffers without a probe. A missing or
    // other value leaves ProbePending set.
    if (RegReadString(Registry(), Hive::CurrentUser, kSmiRuleKey, kSmiRuleValue, cached)) {
        if (cached.starts_with("T")) {
            LockMode = true;
            ProbePending = false;
            LogLine("Variable:0xD9 Support");
        } else if (cached.starts_with("F")) {
            ProbePending = false;
            LogLine("Variable:0xD9 UnSupport");
        }
    }
    if (ProbePending) Probe();
    // Without lock mode the buffers are allocated once here. If any of them fails, LastError
    // becomes 1 and every later Begin fails.
    if (!LockMode && !AllocateBlocks()) LastError = 1;
    // This is the size of the largest block, so ClearBlocks can zero any of the four blocks from
    // this one buffer.
    ZeroBuffer.assign(kDataBlockSize, 0);
}

TVariable::~TVariable() {
    // Only allocated buffers have a nonzero program address. The locked-region blocks that Begin
    // sets up have program 0 and are never freed here.
    for (SharedBlock* b : {&RequestBlock, &VariableBlock, &NameBlock, &DataBlock}) {
        if (b->program != 0) m_rw.FreePhysicalBuffer(b->size, b->physical);
    }
}

std::unique_ptr<INamedSemaphore> TVariable::OpenSemaphore() {
    auto semaphore = CurrentMachine().Processes().CreateNamedSemaphore(kVariableSemaphoreName, 1, 1);
    if (!semaphore) LogLine(std::string("Variable:CreateSemaphore fail ") + kVariableSemaphoreName);
    return semaphore;
}

// The lock request goes in ECX, the command port in EDX and the byte count in ESI. The answer
// comes back as a status in ECX and a descriptor address in EDI:ESI, which ReadDescriptor reads.
SmiRegisters TVariable::LockRegisters(uint32_t request, uint32_t size) const {
    SmiRegisters r;
    r.eax = kLockFunction;
    r.ecx = request;
    r.edx = m_port;
    r.esi = size;
    r.edi = 0;
    return r;
}

bool TVariable::Smi(const std::string& who, SmiRegisters& regs) {
    // For example, "Variable" gives "Variable:Try 0xD9 Send", and "SetVariable" gives
    // "SetVariable:0xD9 Send".
    const std::string prefix = who == "Variable" ? "Variable:Try 0xD9" : who + ":0xD9";
    TraceRegisters(prefix, " Send", regs);
    if (!m_rw.CallSmi(regs)) {
        LogLine(who + ":DeviceIoControl Error");
        return false;
    }
    TraceRegisters(prefix, " Receive", regs);
    return true;
}

bool TVariable::ReadDescriptor(const SmiRegisters& regs, uint64_t& region) {
    uint8_t descriptor[24] = {};
    // EDI supplies the high half and ESI the low half: EDI=0x1 and ESI=0x2000 give 0x100002000.
    // The region address is the little-endian 64-bit value at bytes 8 to 15.
    const uint64_t at = uint64_t{regs.edi} << 32 | regs.esi;
    if (!m_rw.ReadMemory(at, descriptor, sizeof descriptor)) return false;
    region = uint64_t{le::Get32(descriptor + 8)} | uint64_t{le::Get32(descriptor + 12)} << 32;
    return true;
}

void TVariable::CacheSupport(bool supported) {
    IRegistry& reg = Registry();
    reg.CreateKey(Hive::CurrentUser, kSmiRuleKey, RegView::Default, true);
    RegWriteString(reg, Hive::CurrentUser, kSmiRuleKey, kSmiRuleValue, supported ? "True" : "False");
}

// The semaphore is waited on twice for kVariableWaitMs each. If both waits time out, ProbePending
// stays set and nothing is cached, so LockMode stays false and the constructor goes on to allocate
// buffers.
void TVariable::Probe() {
    auto semaphore = OpenSemaphore();
    if (!semaphore) return;
    if (!semaphore->Wait(kVariableWaitMs)) {
        LogLine("Variable:WaitForSingleObject 0xD9 TimeOut Retry Again");
        if (!semaphore->Wait(kVariableWaitMs)) {
            LogLine("Variable:WaitForSingleObject 0xD9 TimeOut");
            return;
        }
    }
    ProbePending = false;
    LogLine("Variable:DeviceIoControl SmiPort=" + HexText16(m_port));
    SmiRegisters lock = LockRegisters(kLockRequest, 1);
    // Without an answer from the driver nothing is known about the firmware: nothing is cached
    // and the next run asks again.
    if (Smi("Variable", lock)) {
        uint64_t region = 0;
        ReadDescriptor(lock, region);
        LogLine("Variable:0xD9 PhysicalAddress=" + HexText64(region));
        // An ECX of 0 means locked. An ECX that echoes kLockRequest is taken as no service. Any
        // other value is an error code from a service that exists, so lock mode is still cached
        // and the low byte is kept in LastError.
        if (lock.ecx == 0) {
            CacheSupport(true);
            LockMode = true;
            LogLine("Variable:0xD9 lock momory success");
            LogLine("Variable:0xD9 Support");
        } else if (lock.ecx == kLockRequest) {
            CacheSupport(false);
            LogLine("Variable:0xD9 UnSupport");
        } else {
            CacheSupport(true);
            LockMode = true;
            LastError = static_cast<int32_t>(lock.ecx & 0xFF);
            LogLine("Variable:0xD9 lock momory fail ErrorCode=" + HexText8(static_cast<uint8_t>(lock.ecx)));
            LogLine("Variable:0xD9 Support");
        }
        // The unlock is sent in every case the driver answered, including the unsupported one, and
        // it uses the same size of 1 as the probe lock.
        SmiRegisters unlock = LockRegisters(kUnlockRequest, 1);
        if (Smi("Variable", unlock)) {
            if (unlock.ecx != 0) {
                LogLine("Variable:0xD9 Unlock momory fail ErrorCode=" +
                        HexText8(static_cast<uint8_t>(unlock.ecx)));
            } else {
                LogLine("Variable:0xD9 Unlock momory success");
            }
        }
    }
    // Reached whether or not the driver answered, so the semaphore is always given back once
    // taken.
    semaphore->Release();
}

bool TVariable::AllocateBlocks() {
    struct Item {
        SharedBlock* block;
        uint32_t size;
        const char* trace;
    };
    const Item items[] = {{&RequestBlock, kBlockSize, "Variable:RegBlockPhysical="},
                          {&VariableBlock, kBlockSize, "Variable:VariableBlockPhysical="},
                          {&NameBlock, kBlockSize, "Variable:VariableNamePhysical="},
                          {&DataBlock, kDataBlockSize, "Variable:VariableDataPhysical="}};
    // All four blocks are tried even after a failure, so the log traces each one. Blocks that
    // succeeded stay recorded and are freed by the destructor.
    bool all = true;
    for (const Item& item : items) {
        uint32_t program = 0;
        uint64_t physical = 0;
        // The firmware takes 32-bit block addresses.
        if (!m_rw.AllocPhysicalBuffer(item.size, program, physical) || program == 0 ||
            physical > 0xFFFFFFFFull) {
            // A buffer with no program address, or one above 4 GiB, is freed at once, and its
            // block keeps its zero values.
            if (physical != 0) m_rw.FreePhysicalBuffer(item.size, physical);
            LogLine(std::string(item.trace) + HexText32(0));
            all = false;
            continue;
        }
        *item.block = {static_cast<uint32_t>(physical), program, item.size};
        LogLine(item.trace + HexText32(item.block->physical));
    }
    m_blocksAllocated = all;
    return all;
}

// A zero length succeeds without touching anything. An allocated buffer is written through its
// program pointer when one can be obtained. Otherwise the write goes to physical memory, which is
// always the path for locked-region blocks because their program address is 0.
bool TVariable::WriteBlock(const SharedBlock& block, uint32_t offset, const void* bytes, uint32_t length) {
    if (length == 0) return true;
    if (offset + length > block.size) return false;
    if (block.program != 0) {
        void* to = ProgramPointer(block.program + offset, length);
        if (to) {
            std::memcpy(to, bytes, length);
            return true;
        }
    }
    if (m_rw.WriteMemory(uint64_t{block.physical} + offset, bytes, length)) return true;
    LogLine("Variable:block write failed at " + HexText32(block.physical + offset));
    return false;
}

// Mirrors WriteBlock, with the same range check and the same choice between program pointer and
// physical memory.
bool TVariable::ReadBlock(const SharedBlock& block, uint32_t offset, void* bytes, uint32_t length) {
    if (length == 0) return true;
    if (offset + length > block.size) return false;
    if (block.program != 0) {
        const void* from = ProgramPointer(block.program + offset, length);
        if (from) {
            std::memcpy(bytes, from, length);
            return true;
        }
    }
    if (m_rw.ReadMemory(uint64_t{block.physical} + offset, bytes, length)) return true;
    LogLine("Variable:block read failed at " + HexText32(block.physical + offset));
    return false;
}

bool TVariable::ClearBlocks() {
    bool ok = true;
    for (const SharedBlock* b : {&RequestBlock, &VariableBlock, &NameBlock, &DataBlock}) {
        // WriteBlock comes first in the expression, so a failure on one block does not stop the
        // later blocks from being cleared.
        ok = WriteBlock(*b, 0, ZeroBuffer.data(), b->size) && ok;
    }
    return ok;
}

bool TVariable::Begin(const std::string& who, Session& session, uint8_t* status) {
    // Outside lock mode nothing is taken or locked, and success only means the allocated blocks
    // exist.
    if (!LockMode) {
        if (!m_blocksAllocated) LogLine(who + ":no variable blocks");
        return m_blocksAllocated;
    }
    session.semaphore = OpenSemaphore();
    if (!session.semaphore) return false;
    if (!session.semaphore->Wait(kVariableWaitMs)) {
        LogLine(who + ":WaitForSingleObject 0xD9 TimeOut");
        session.semaphore.reset();
        return false;
    }
    session.held = true;
    session.locked = true; // a failed lock is unlocked all the same
    SmiRegisters lock = LockRegisters(kLockRequest, kRegionSize);
    if (!Smi(who, lock)) {
        End(who, session);
        return false;
    }
    if (lock.ecx != 0) {
        const uint8_t code = static_cast<uint8_t>(lock.ecx);
        // Only GetVariable reports a lock error through status. SetVariable keeps it in LastError
        // instead.
        if (who == "GetVariable") {
            if (status) *status = code;
            LogLine("GetVariable:0xD9 lock momory fail ErrorCode=" + HexText8(code));
        } else {
            LastError = code;
            LogLine("SetVariable:0xD9 lock memory fail ErrorCode=" + HexText8(code));
        }
        End(who, session);
        return false;
    }
    uint64_t region = 0;
    if (!ReadDescriptor(lock, region)) {
        LogLine(who + ":DeviceIoControl Error");
        End(who, session);
        return false;
    }
    LogLine(who + ":0xD9 PhysicalAddress=" + HexText64(region));
    // The region address is cut to 32 bits because block addresses are 32-bit. With a base of
    // 0x7F000000, the variable block is at 0x7F000100, the name block at 0x7F000200 and the data
    // block at 0x7F000300.
    const uint32_t base = static_cast<uint32_t>(region);
    RequestBlock = {base, 0, kBlockSize};
    VariableBlock = {base + 256, 0, kBlockSize};
    NameBlock = {base + 512, 0, kBlockSize};
    DataBlock = {base + 768, 0, kDataBlockSize};
    // The blocks keep pointing at this region after End, and the next Begin overwrites them.
    return true;
}

// Each flag is cleared before it is acted on, so a second call does nothing. This lets every
// failure path after the semaphore is taken call End.
void TVariable::End(const std::string& who, Session& session) {
    if (session.locked) {
        session.locked = false;
        SmiRegisters unlock = LockRegisters(kUnlockRequest, kRegionSize);
        if (Smi(who, unlock)) {
            if (unlock.ecx != 0) {
                LogLine(who +
                        ":0xD9 Unlock momory fail ErrorCode=" + HexText8(static_cast<uint8_t>(unlock.ecx)));
            } else {
                LogLine(who + ":0xD9 Unlock momory success!");
            }
        }
    }
    if (session.held) {
        session.held = false;
        session.semaphore->Release();
    }
    session.semaphore.reset();
}

bool TVariable::WriteRequest(const std::u16string& name, const VariableGuid& guid, uint32_t attributes,
                             uint32_t size, uint32_t dataAddress, uint32_t function) {
    std::vector<uint8_t> nameBytes;
    // The name is written as UTF-16 with the low byte first, then two zero bytes: "AB" becomes 41
    // 00 42 00 00 00.
    for (char16_t c : name) {
        nameBytes.push_back(static_cast<uint8_t>(c));
        nameBytes.push_back(static_cast<uint8_t>(c >> 8));
    }
    nameBytes.insert(nameBytes.end(), {0, 0});
    // The variable block holds the GUID at bytes 0 to 15, then the name block address at 16, the
    // attributes at 20, the size at 24 and the data address at 28.
    uint8_t variable[32] = {};
    std::memcpy(variable, guid.data(), 16);
    le::Put32(variable + 16, NameBlock.physical);
    le::Put32(variable + 20, attributes);
    le::Put32(variable + 24, size);
    le::Put32(variable + 28, dataAddress);
    // The request block holds the function at byte 0 and the variable block address at byte 4,
    // with the rest zero. The three blocks are written in order and the chain stops at the first
    // failure.
    uint8_t request[48] = {};
    le::Put32(request, function);
    le::Put32(request + 4, VariableBlock.physical);
    return WriteBlock(NameBlock, 0, nameBytes.data(), static_cast<uint32_t>(nameBytes.size())) &&
           WriteBlock(VariableBlock, 0, variable, sizeof variable) &&
           WriteBlock(RequestBlock, 0, request, sizeof request);
}

// The SMI carries the function in EAX, the variable block address in EBX, the port in EDX and the
// request block address in ESI. The firmware's status word is then read back from the first four
// bytes of the request block. Callers take bits 8 to 15 as the code, so a word of 0x8500 gives
// 0x85.
bool TVariable::CallService(const std::string& who, uint32_t function, uint32_t& word, uint32_t& eax) {
    SmiRegisters r;
    r.eax = function;
    r.ebx = VariableBlock.physical;
    r.edx = m_port;
    r.esi = RequestBlock.physical;
    if (!Smi(who, r)) return false;
    uint8_t answer[4];
    if (!ReadBlock(RequestBlock, 0, answer, sizeof answer)) {
        LogLine(who + ":DeviceIoControl Error");
        return false;
    }
    word = le::Get32(answer);
    eax = r.eax;
    return true;
}

namespace {
// The name as the firmware takes it: UTF-16 with its terminating zero within one 256-byte block.
bool BlockName(const std::string& who, const std::string& name, std::u16string& out) {
    WideText wide = Utf8ToWide(name);
    // A 256-byte block holds 128 UTF-16 units, so names of up to 127 units fit alongside the
    // terminator. A name of 128 units is rejected, as is text that fails to convert.
    if (!wide.ok || wide.text.size() + 1 > kBlockSize / 2) {
        LogLine(who + ":VariableName invalid " + name);
        return false;
    }
    out = std::move(wide.text);
    return true;
}
} // namespace

bool TVariable::GetVariable(const std::string& name, const VariableGuid& guid, uint8_t* status, uint8_t* data,
                            uint64_t& size, uint32_t& attributes) {
    const std::string who = "GetVariable";
    std::u16string wide;
    if (!BlockName(who, name, wide)) return false;
    Session session;
    if (!Begin(who, session, status)) return false;
    bool result = false;
    uint32_t word = 0, eax = 0;
    // The firmware never gets more room than the data block has.
    const uint32_t room = static_cast<uint32_t>(std::min<uint64_t>(size, kDataBlockSize));
    if (ClearBlocks()) {
        LogLine("GetVariable:VariableName=" + name);
        if (WriteRequest(wide, guid, attributes, room, DataBlock.physical, kReadFunction) &&
            CallService(who, kReadFunction, word, eax)) {
            const uint8_t code = static_cast<uint8_t>(word >> 8);
            if (status) *status = code;
            uint8_t variable[32] = {};
            if (code == 0) {
                if (ReadBlock(VariableBlock, 0, variable, sizeof variable)) {
                    const uint32_t given = le::Get32(variable + 24);
                    attributes = le::Get32(variable + 20);
                    size = given;
                    // If the firmware reports 200 bytes with a room of 100, only 100 bytes are
                    // copied and size becomes 200. With data null, the call succeeds without
                    // copying.
                    const uint32_t copy = std::min(given, room);
                    result = !data || ReadBlock(DataBlock, 0, data, copy);
                }
            } else {
                // The asked size is kept for the log line, because size may be overwritten just
                // below.
                const uint64_t asked = size;
                // Too small: the firmware tells the size the variable needs.
                if (code == kStatusBufferTooSmall && ReadBlock(VariableBlock, 0, variable, sizeof variable)) {
                    size = le::Get32(variable + 24);
                }
                LogLine("GetVariable:Error code EAX=" + HexText32(eax));
                LogTagged("GetVariable ",
                          "Error " + name + " Size (" + std::to_string(asked) + ") => " + HexText32(word),
                          kColourRed);
            }
        }
    }
    // Runs on every path after a successful Begin, whether or not clearing or the service call
    // worked.
    End(who, session);
    return result;
}

bool TVariable::SetVariable(const std::string& name, const VariableGuid& guid, const uint8_t* data,
                            uint64_t size, bool forceData, uint32_t attributes) {
    const std::string who = "SetVariable";
    std::u16string wide;
    if (!BlockName(who, name, wide)) return false;
    // These checks run before any semaphore or lock is taken, and they guarantee that the 32-bit
    // cast below keeps every bit.
    if (size > kDataBlockSize || (size != 0 && !data)) {
        LogLine("SetVariable:data does not fit " + name + " Size = " + std::to_string(size));
        return false;
    }
    Session session;
    if (!Begin(who, session, nullptr)) return false;
    bool result = false;
    const uint32_t length = static_cast<uint32_t>(size);
    uint32_t dataAddress = 0;
    bool written = ClearBlocks();
    // With forceData and length 0, WriteBlock returns at once, so a null data pointer is never
    // read, but the firmware still gets the data block address.
    if (written && (length != 0 || forceData)) {
        written = WriteBlock(DataBlock, 0, data, length);
        dataAddress = DataBlock.physical;
    }
    uint32_t word = 0, eax = 0;
    if (written && WriteRequest(wide, guid, attributes, length, dataAddress, kWriteFunction) &&
        CallService(who, kWriteFunction, word, eax)) {
        uint8_t code = static_cast<uint8_t>(word >> 8);
        if (code == 0) {
            result = true;
        } else {
            LogLine("SetVariable:Error code EAX = " + HexText32(word));
            LogTagged("SetVariable ", name + " Size = " + std::to_string(size), kColourRed);
            // Busy: the same blocks once more. The firmware wrote its status into the function
            // word, so the request block is set up again.
            if (code == kStatusBusy &&
                WriteRequest(wide, guid, attributes, length, dataAddress, kWriteFunction) &&
                CallService(who, kWriteFunction, word, eax)) {
                // Only one retry is made. A second busy answer or any other nonzero code leaves
                // the result false.
                result = (word >> 8 & 0xFF) == 0;
            }
        }
    }
    End(who, session);
    return result;
}

TVariable* GetVariableService(TReadWrite& rw) {
    return g_service.GetOrCreate({kObjReadWrite, kObjHardwareSettings}, [&] {
        // The instance is built over rw with the SMI command port taken from the shared hardware
        // settings. The listed process objects are passed to GetOrCreate together with this
        // factory.
        return std::make_unique<TVariable>(rw, SharedHardwareSettings().smiCommandPort);
    });
}

void ReleaseVariableService() {
    // Drops the shared instance, and with it the buffers it allocated.
    g_service.Release();
}

} // namespace kor
