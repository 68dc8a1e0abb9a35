// The command table of the hardware scripts: each command's operand counts and handler, and the
// handlers with their range checks, driver requests and output lines.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <map>
#include <mutex>

#include "Config/DebugConsole.h"
#include "Hardware/Interpreter.h"
#include "Hardware/InterpreterRun.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/Global.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

using Result = CommandCall::Result;

// Guards g_memoryMap. MemoryMap copies the source under the lock and calls the copy after
// releasing it.
std::mutex g_mapLock;
std::function<bool(std::vector<std::string>&)> g_memoryMap;

// Upper bound on the operands a statement may give. RunCommand rejects more.
constexpr size_t kMostOperands = kMostScriptOperands;

// The order must match kArithNames, which Arithmetic indexes with the variant to name the
// operation in its output line.
enum Arith { kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kShl, kShr };
constexpr const char* kArithNames[] = {"Add", "Sub", "Mul", "Div", "Mod", "And", "Or", "Xor", "Shl", "Shr"};

std::string Hex(uint64_t value) {
    return HexTextMin(value);
}

// Any width other than 8, 16 or 32 is shown as 64 bits.
std::string HexWidth(uint64_t value, int bits) {
    switch (bits) {
    case 8:
        return HexText8(static_cast<uint8_t>(value));
    case 16:
        return HexText16(static_cast<uint16_t>(value));
    case 32:
        return HexText32(static_cast<uint32_t>(value));
    default:
        return HexText64(value);
    }
}

// The 64 case is separate because shifting a 64-bit value by 64 is undefined in C++. For example,
// 16 gives 0xFFFF.
uint64_t WidthMask(int bits) {
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

// Bus, device and function are each cut to 8 bits. The offset is cut to 16 bits and follows a
// literal "/0x", with the first three characters of HexText16's text dropped.
std::string PciText(uint64_t bus, uint64_t device, uint64_t function, uint64_t offset) {
    return HexText8(static_cast<uint8_t>(bus)) + "/" + HexText8(static_cast<uint8_t>(device)) + "/" +
           HexText8(static_cast<uint8_t>(function)) + "/0x" +
           HexText16(static_cast<uint16_t>(offset)).substr(3);
}

// Prints the low groups bytes, most significant first, each as eight bits from high to low, with a
// dash between bytes. For example, Bits(0x0102, 2) gives 00000001-00000010.
std::string Bits(uint64_t value, int groups) {
    std::string out;
    for (int g = groups - 1; g >= 0; --g) {
        for (int b = 7; b >= 0; --b)
            out += ((value >> (g * 8 + b)) & 1) ? '1' : '0';
        if (g > 0) out += '-';
    }
    return out;
}

// The header's columns line up with the 8 groups of Bits: nine characters per byte, counting the
// dash.
void AddRuler(TInterpreter::Run& run, uint64_t value) {
    run.Add("63    56 55    48 47    40 39    32 31    24 23    16 15     8 7      0");
    run.Add(Bits(value, 8));
}

// Every width other than 8 and 16 maps to Dword.
MemoryWidth MemoryWidthOf(int bits) {
    return bits == 8 ? MemoryWidth::Byte : bits == 16 ? MemoryWidth::Word : MemoryWidth::Dword;
}

// Without a transport the machine counts as having one processor, so CPU fails with the single-CPU
// line.
uint32_t ProcessorCount() {
    IHardwareTransport* transport = CurrentMachine().Transport();
    return transport ? transport->ProcessorCount() : 1;
}

// Operands 0, 1, ... each within its limit; the first one beyond adds the range line.
bool InRanges(CommandCall& c, std::initializer_list<uint64_t> limits) {
    size_t i = 0;
    for (uint64_t limit : limits) {
        if (c.v[i++] <= limit) continue;
        c.run.Add("Operand range is 0 to " + Hex(limit) + "!");
        return false;
    }
    return true;
}

// A read the hardware refused gives what a read without the driver gives, 0, so a condition comes
// out the same whether the driver is missing or does not know the register.
template <typename Read> uint64_t ReadOrZero(TReadWrite* hw, Read&& read) {
    // The driver's failure counter is compared before and after the read. Any new failure discards
    // the value, even if the read returned one.
    if (!hw) return 0;
    const uint32_t failedBefore = hw->FailedRequests();
    const uint64_t value = read(*hw);
    return hw->FailedRequests() == failedBefore ? value : 0;
}

Result PortIn(CommandCall& c) {
    if (!InRanges(c, {0xFFFF})) return Result::Fail;
    const int bits = c.variant;
    auto port = static_cast<uint16_t>(c.v[0]);
    uint64_t value = ReadOrZero(c.hw, [&](TReadWrite& hw) -> uint64_t {
        return bits == 8 ? hw.ReadPort8(port) : bits == 16 ? hw.ReadPort16(port) : hw.ReadPort32(port);
    });
    c.Produce(value);
    c.run.Add("In Port " + Hex(c.v[0]) + " = " + HexWidth(value, bits));
    return Result::Next;
}

Result PortOut(CommandCall& c) {
    if (!InRanges(c, {0xFFFF})) return Result::Fail;
    const int bits = c.variant;
    auto port = static_cast<uint16_t>(c.v[0]);
    // The value is masked before both the write and the output line. With width 8, 0x1FF writes
    // and shows 0xFF. Without hardware only the line is added, and the result is unchanged because
    // nothing is produced.
    uint64_t value = c.v[1] & WidthMask(bits);
    if (c.hw) {
        if (bits == 8) c.hw->WritePort8(port, static_cast<uint8_t>(value));
        if (bits == 16) c.hw->WritePort16(port, static_cast<uint16_t>(value));
        if (bits == 32) c.hw->WritePort32(port, static_cast<uint32_t>(value));
    }
    c.run.Add("Out port " + Hex(c.v[0]) + " = " + HexWidth(value, bits));
    return Result::Next;
}

// Index port, data port and offset as the output shows them, up to " = ".
std::string IndexedWhere(const CommandCall& c) {
    return Hex(c.v[0]) + "/" + Hex(c.v[1]) + "/" + Hex(c.v[2]) + " = ";
}

Result IndexedIn(CommandCall& c) {
    // Index and data ports are 16-bit and the offset 8-bit. The width goes to the driver as the
    // variant.
    if (!InRanges(c, {0xFFFF, 0xFFFF, 0xFF})) return Result::Fail;
    uint64_t value = ReadOrZero(c.hw, [&](TReadWrite& hw) {
        return hw.ReadIndexed(static_cast<uint16_t>(c.v[0]), static_cast<uint16_t>(c.v[1]),
                              static_cast<uint8_t>(c.v[2]), c.variant);
    });
    c.Produce(value);
    c.run.Add("In Index/Data/Offset " + IndexedWhere(c) + HexWidth(value, c.variant));
    return Result::Next;
}

Result IndexedOut(CommandCall& c) {
    if (!InRanges(c, {0xFFFF, 0xFFFF, 0xFF})) return Result::Fail;
    // Masked to the width, then passed as 32 bits. The variant tells the driver how much of that
    // to use.
    uint64_t value = c.v[3] & WidthMask(c.variant);
    if (c.hw) {
        c.hw->WriteIndexed(static_cast<uint16_t>(c.v[0]), static_cast<uint16_t>(c.v[1]),
                           static_cast<uint8_t>(c.v[2]), static_cast<uint32_t>(value), c.variant);
    }
    c.run.Add("Out Index/Data/Offset " + IndexedWhere(c) + HexWidth(value, c.variant));
    return Result::Next;
}

// PCI (offsets to 0xFF) or PCI Express (to 0xFFF) configuration space; the function either as bus,
// device and function operands or packed into one (bus << 8 | device << 3 | function).
template <bool kExpress, bool kPacked, bool kWrite> Result PciAccess(CommandCall& c) {
    const int bits = c.variant;
    const uint64_t offsetLimit = kExpress ? 0xFFF : 0xFF;
    uint64_t bus, device, function, offset, value;
    if (kPacked) {
        if (!InRanges(c, {0xFFFF, offsetLimit})) return Result::Fail;
        // bus is at most 8 bits here, because v[0] was checked against 0xFFFF. For example, 0x0118
        // gives bus 1, device 3, function 0.
        bus = c.v[0] >> 8, device = (c.v[0] >> 3) & 0x1F, function = c.v[0] & 7, offset = c.v[1];
        value = c.v[2];
    } else {
        if (!InRanges(c, {0xFF, 0x1F, 7, offsetLimit})) return Result::Fail;
        bus = c.v[0], device = c.v[1], function = c.v[2], offset = c.v[3], value = c.v[4];
    }
    auto b = static_cast<uint8_t>(bus), d = static_cast<uint8_t>(device), f = static_cast<uint8_t>(function);
    auto o = static_cast<uint16_t>(offset);
    const std::string name = std::string(kWrite ? "Write" : "Read") + (kExpress ? " PCIE" : " PCI") +
                             " Bus/Dev/Fun/Offset " + PciText(bus, device, function, offset) + " = ";
    TReadWrite* hw = c.hw;
    if (kWrite) {
        // Writes mask the value and do not Produce, so the last result stays as it was. Only reads
        // set it.
        value &= WidthMask(bits);
        auto w = static_cast<uint32_t>(value);
        if (hw && kExpress) hw->WritePcieConfig(b, d, f, o, w, bits);
        if (hw && !kExpress && bits == 8) hw->WritePciConfig8(b, d, f, o, static_cast<uint8_t>(w));
        if (hw && !kExpress && bits == 16) hw->WritePciConfig16(b, d, f, o, static_cast<uint16_t>(w));
        if (hw && !kExpress && bits == 32) hw->WritePciConfig32(b, d, f, o, w);
    } else {
        // PCI Express takes the width as an argument. Plain PCI picks the call by width, and any
        // width other than 8 or 16 reads 32 bits.
        value = ReadOrZero(hw, [&](TReadWrite& rw) -> uint64_t {
            return kExpress     ? rw.ReadPcieConfig(b, d, f, o, bits)
                   : bits == 8  ? rw.ReadPciConfig8(b, d, f, o)
                   : bits == 16 ? rw.ReadPciConfig16(b, d, f, o)
                                : rw.ReadPciConfig32(b, d, f, o);
        });
        // The mask drops any bits above the width that a driver returns, before the value becomes
        // the result.
        value &= WidthMask(bits);
        c.Produce(value);
    }
    c.run.Add(name + HexWidth(value, bits));
    return Result::Next;
}

template <bool kByClass> Result FindPci(CommandCall& c) {
    // By class, the first operand is limited to 24 bits. Otherwise it may use all 32. The last
    // argument selects class search (1) or device search (0).
    if (!InRanges(c, {kByClass ? 0xFFFFFFu : 0xFFFFFFFFu, 0xFFFFFFFFu})) return Result::Fail;
    // Without hardware the result is 0xFFFF. The output shows the value cut to 16 bits, though the
    // full value is produced.
    uint64_t value = c.hw ? c.hw->FindPciDevice(static_cast<uint32_t>(c.v[0]), static_cast<uint32_t>(c.v[1]),
                                                kByClass ? 1 : 0)
                          : 0xFFFF;
    c.Produce(value);
    c.run.Add(std::string(kByClass ? "Find PCI Class: " : "Find PCI Device: ") + Hex(c.v[0]) + " Index " +
              Hex(c.v[1]) + " = " + HexText16(static_cast<uint16_t>(value)));
    return Result::Next;
}

Result MemoryRead(CommandCall& c) {
    const int bits = c.variant;
    uint8_t bytes[4] = {};
    // A failed read clears the buffer, so the result is 0, as it also is without hardware.
    if (c.hw && !c.hw->ReadMemory(c.v[0], bytes, static_cast<uint32_t>(bits / 8), MemoryWidthOf(bits)))
        std::memset(bytes, 0, sizeof bytes);
    uint64_t value = 0;
    // Bytes are assembled little-endian: for a 16-bit read of 34 12, the value is 0x1234.
    for (int i = bits / 8 - 1; i >= 0; --i)
        value = (value << 8) | bytes[i];
    c.Produce(value);
    c.run.Add("Read Memory Address " + Hex(c.v[0]) + " = " + HexWidth(value, bits));
    return Result::Next;
}

Result MemoryWrite(CommandCall& c) {
    const int bits = c.variant;
    uint64_t value = c.v[1] & WidthMask(bits);
    uint8_t bytes[4] = {};
    // Splits the masked value little-endian, the reverse of MemoryRead.
    for (int i = 0; i < bits / 8; ++i)
        bytes[i] = static_cast<uint8_t>(value >> (8 * i));
    if (c.hw) c.hw->WriteMemory(c.v[0], bytes, static_cast<uint32_t>(bits / 8), MemoryWidthOf(bits));
    c.run.Add("Write Memory Address " + Hex(c.v[0]) + " = " + HexWidth(value, bits));
    return Result::Next;
}

Result MemoryDump(CommandCall& c) {
    // DMEM with one operand dumps 256 bytes.
    uint64_t size = c.given >= 2 ? c.v[1] : 256;
    // The size is checked before the buffer is allocated, so an oversized request fails without
    // allocating.
    if (size > c.run.limits->maxDumpBytes) {
        c.run.Add("Allocate buffer error!");
        return Result::Fail;
    }
    c.run.Add("Dump Memory: Address=" + Hex(c.v[0]) + ", Size=" + Hex(size));
    std::vector<uint8_t> buffer(size);
    // A size of 0, missing hardware or a failed read leaves only the header line. The command
    // still succeeds.
    if (size > 0 && c.hw && c.hw->ReadMemory(c.v[0], buffer.data(), static_cast<uint32_t>(size))) {
        std::vector<std::string> lines;
        HexDump(buffer.data(), buffer.size(), true, lines);
        for (std::string& line : lines)
            c.run.Add(std::move(line));
    }
    return Result::Next;
}

// All operations wrap modulo 2^64. For example, SUB 1 2 gives all ones.
Result Arithmetic(CommandCall& c) {
    const uint64_t a = c.v[0], b = c.v[1];
    uint64_t value = 0;
    switch (c.variant) {
    case kAdd:
        value = a + b;
        break;
    case kSub:
        value = a - b;
        break;
    case kMul:
        value = a * b;
        break;
    case kDiv:
    case kMod:
        // Division or modulo by zero fails the statement without an output line.
        if (b == 0) return Result::Fail;
        value = c.variant == kDiv ? a / b : a % b;
        break;
    case kAnd:
        value = a & b;
        break;
    case kOr:
        value = a | b;
        break;
    case kXor:
        value = a ^ b;
        break;
    case kShl:
        // A shift count of 64 or more gives 0, avoiding an undefined shift.
        value = b >= 64 ? 0 : a << b;
        break;
    case kShr:
        value = b >= 64 ? 0 : a >> b;
        break;
    }
    c.Produce(value);
    c.run.Add(std::string(kArithNames[c.variant]) + " (" + Hex(a) + ", " + Hex(b) +
              ") = " + HexText64(value));
    return Result::Next;
}

// One-operand arithmetic: the value, then name + operand + ") = " + value.
Result Unary(CommandCall& c, const char* name, uint64_t value) {
    c.Produce(value);
    c.run.Add(name + Hex(c.v[0]) + ") = " + HexText64(value));
    return Result::Next;
}

Result Not(CommandCall& c) {
    return Unary(c, "Not (", ~c.v[0]);
}

// Reverses all eight bytes. For example, 0x0102 gives 0x0201000000000000.
Result ByteSwap(CommandCall& c) {
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i)
        value = (value << 8) | ((c.v[0] >> (8 * i)) & 0xFF);
    return Unary(c, "Byte Swap (", value);
}

// 0 gives all ones, and any other value gives 0.
Result ComplementZero(CommandCall& c) {
    return Unary(c, "Complement Zero (", c.v[0] == 0 ? ~uint64_t{0} : 0);
}

// Checks run in a fixed order: range, remote mode, processor count, then the switch. Each failure
// adds its own line. The CPU number is shown in decimal.
Result SelectProcessor(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu})) return Result::Fail;
    if (c.remote) {
        c.run.Add("Not support in remote access mode!");
        return Result::Fail;
    }
    if (ProcessorCount() <= 1) {
        c.run.Add("Error: single CPU system!");
        return Result::Fail;
    }
    if (!c.hw || !c.hw->SelectCpu(static_cast<uint32_t>(c.v[0]))) {
        c.run.Add("Error to switch CPU!");
        return Result::Fail;
    }
    c.run.Add("Current CPU = CPU" + std::to_string(c.v[0]));
    return Result::Next;
}

// Shared by the register commands whose driver call was refused or had no hardware.
Result CommandFail(CommandCall& c) {
    c.run.Add("Command fail!");
    return Result::Fail;
}

Result MsrRead(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu})) return Result::Fail;
    uint32_t low = 0, high = 0;
    if (!c.hw || !c.hw->ReadMsr(static_cast<uint32_t>(c.v[0]), low, high)) return CommandFail(c);
    auto& vars = c.run.vars;
    // After RDMSR, Local0A holds the low half and Local0B is 0. Local0C holds the MSR index and
    // Local0D the high half.
    vars[0x0A] = low, vars[0x0B] = 0, vars[0x0C] = c.v[0], vars[0x0D] = high;
    uint64_t value = uint64_t{high} << 32 | low;
    c.Produce(value);
    c.run.Add("Read MSR " + Hex(c.v[0]) + " : High 32bit(EDX) = " + HexText32(high) +
              ", Low 32bit(EAX) = " + HexText32(low));
    AddRuler(c.run, value);
    return Result::Next;
}

Result MsrWrite(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return Result::Fail;
    // The operand order is index, high, then low. The driver call takes low before high.
    auto high = static_cast<uint32_t>(c.v[1]), low = static_cast<uint32_t>(c.v[2]);
    if (!c.hw || !c.hw->WriteMsr(static_cast<uint32_t>(c.v[0]), low, high)) return CommandFail(c);
    c.run.Add("Write MSR " + Hex(c.v[0]) + " : High 32bit(EDX) = " + HexText32(high) +
              ", Low 32bit(EAX) = " + HexText32(low));
    return Result::Next;
}

// A 64-bit register value: its halves into Local0A and Local0B, the line and the ruler.
Result RegisterValue(CommandCall& c, const std::string& name, uint64_t value) {
    c.run.vars[0x0A] = value & 0xFFFFFFFF, c.run.vars[0x0B] = value >> 32;
    c.Produce(value);
    c.run.Add(name + " : High 32bit = " + HexText32(static_cast<uint32_t>(value >> 32)) +
              ", Low 32bit = " + HexText32(static_cast<uint32_t>(value)));
    AddRuler(c.run, value);
    return Result::Next;
}

Result CounterRead(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu})) return Result::Fail;
    auto index = static_cast<uint32_t>(c.v[0]);
    // Without hardware the value is 0, and no refusal is detected.
    return RegisterValue(c, "Read PMC " + Hex(index), c.hw ? c.hw->ReadPmc(index) : 0);
}

Result ControlRead(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu})) return Result::Fail;
    auto index = static_cast<uint32_t>(c.v[0]);
    // An all-ones value is taken as failure, which is also what missing hardware gives.
    uint64_t value = c.hw ? c.hw->ReadCr(index) : ~uint64_t{0};
    if (value == ~uint64_t{0}) return CommandFail(c);
    return RegisterValue(c, "Read CR" + std::to_string(index), value);
}

Result ControlWrite(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return Result::Fail;
    // Both halves were checked to 32 bits, so shifting v[1] up by 32 cannot overlap v[2].
    if (!c.hw || !c.hw->WriteCr(static_cast<uint32_t>(c.v[0]), c.v[1] << 32 | c.v[2])) return CommandFail(c);
    c.run.Add("Write CR" + std::to_string(c.v[0]) +
              " : High 32bit = " + HexText32(static_cast<uint32_t>(c.v[1])) +
              ", Low 32bit = " + HexText32(static_cast<uint32_t>(c.v[2])));
    return Result::Next;
}

// Splits the counter into Local0A (low) and Local0B (high), like RegisterValue, without its line
// and ruler.
Result TimeStamp(CommandCall& c) {
    uint64_t value = c.hw ? c.hw->ReadTsc() : 0;
    c.run.vars[0x0A] = value & 0xFFFFFFFF, c.run.vars[0x0B] = value >> 32;
    c.Produce(value);
    c.run.Add("Read TSC = " + HexText64(value));
    return Result::Next;
}

Result Cpuid(CommandCall& c) {
    if (!InRanges(c, {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return Result::Fail;
    // Only the first two operands reach the query. v[2] and v[3] are only printed. The static call
    // uses no driver, so CPUID works without hardware.
    CpuidResult r = TReadWrite::ReadCpuid(static_cast<uint32_t>(c.v[0]), static_cast<uint32_t>(c.v[1]));
    auto& vars = c.run.vars;
    vars[0x0A] = r.eax, vars[0x0B] = r.ebx, vars[0x0C] = r.ecx, vars[0x0D] = r.edx;
    c.run.Add("CPUID " + Hex(c.v[0]) + "," + Hex(c.v[1]) + "," + Hex(c.v[2]) + "," + Hex(c.v[3]));
    c.run.Add("                 31    24 23    16 15     8 7      0");
    const std::pair<const char*, uint32_t> regs[] = {
        {"EAX = ", r.eax}, {"EBX = ", r.ebx}, {"ECX = ", r.ecx}, {"EDX = ", r.edx}};
    for (const auto& [name, value] : regs)
        c.run.Add(name + HexText32(value) + " " + Bits(value, 4));
    return Result::Next;
}

Result Delay(CommandCall& c) {
    const uint64_t ms = c.v[0];
    const uint64_t elapsed = c.run.ElapsedMs();
    // A delay that would end past the limit is not waited for at all.
    if (ms > c.run.limitMs || elapsed + ms > c.run.limitMs) {
        // Marking the limit makes Step return false, so the statement fails and the limit line is
        // added.
        c.run.limitHit = true;
        return c.run.Step() ? Result::Next : Result::Fail;
    }
    // ms is at most limitMs here, so the cast is only reached for a delay within the run's limit.
    if (ms > 0) c.run.clock->SleepMs(static_cast<uint32_t>(ms));
    c.run.Add("Delay " + Hex(ms) + " ms");
    return Result::Next;
}

Result MemoryMap(CommandCall& c) {
    // The header is always added. A missing source, or one returning false, leaves it alone.
    c.run.Add("E820 Table");
    std::function<bool(std::vector<std::string>&)> source;
    {
        std::lock_guard<std::mutex> lock(g_mapLock);
        source = g_memoryMap;
    }
    std::vector<std::string> lines;
    if (source && source(lines)) {
        for (std::string& line : lines)
            c.run.Add(std::move(line));
    }
    return Result::Next;
}

// LOGFILE with a path is handled with the statement's own text; as the command of an
// assignment it has no place.
Result LogFileAsCommand(CommandCall& c) {
    c.run.Add("parameter error!");
    return Result::Fail;
}

struct Command {
    // The handler receives the parsed operands in CommandCall::v, or the raw words when ownWords
    // is set.
    CommandHandler handler;
    int variant;           // access width, or the arithmetic operation
    size_t need;           // operands that must be written
    size_t most;           // operands read; further ones, up to five in all, are ignored
    bool ownWords = false; // the handler reads the words itself; no count is checked
};

// Built once, on the first lookup. C++ makes that first initialization thread-safe. Keys are
// uppercase because lookups use normalized words. A name without a suffix is 8-bit. The E prefix
// on the PCI names marks a packed bus/device/function operand.
const std::map<std::string, Command>& CommandTable() {
    static const std::map<std::string, Command> table = {
        {"I", {PortIn, 8, 1, 1}},
        {"I16", {PortIn, 16, 1, 1}},
        {"I32", {PortIn, 32, 1, 1}},
        {"O", {PortOut, 8, 2, 2}},
        {"O16", {PortOut, 16, 2, 2}},
        {"O32", {PortOut, 32, 2, 2}},
        {"IID", {IndexedIn, 8, 3, 3}},
        {"IID16", {IndexedIn, 16, 3, 3}},
        {"IID32", {IndexedIn, 32, 3, 3}},
        {"OID", {IndexedOut, 8, 4, 4}},
        {"OID16", {IndexedOut, 16, 4, 4}},
        {"OID32", {IndexedOut, 32, 4, 4}},
        {"RPCI", {PciAccess<false, false, false>, 8, 4, 4}},
        {"RPCI16", {PciAccess<false, false, false>, 16, 4, 4}},
        {"RPCI32", {PciAccess<false, false, false>, 32, 4, 4}},
        {"RPCIE", {PciAccess<true, false, false>, 8, 4, 4}},
        {"RPCIE16", {PciAccess<true, false, false>, 16, 4, 4}},
        {"RPCIE32", {PciAccess<true, false, false>, 32, 4, 4}},
        {"ERPCI", {PciAccess<false, true, false>, 8, 2, 2}},
        {"ERPCI16", {PciAccess<false, true, false>, 16, 2, 2}},
        {"ERPCI32", {PciAccess<false, true, false>, 32, 2, 2}},
        {"ERPCIE", {PciAccess<true, true, false>, 8, 2, 2}},
        {"ERPCIE16", {PciAccess<true, true, false>, 16, 2, 2}},
        {"ERPCIE32", {PciAccess<true, true, false>, 32, 2, 2}},
        {"WPCI", {PciAccess<false, false, true>, 8, 5, 5}},
        {"WPCI16", {PciAccess<false, false, true>, 16, 5, 5}},
        {"WPCI32", {PciAccess<false, false, true>, 32, 5, 5}},
        {"WPCIE", {PciAccess<true, false, true>, 8, 5, 5}},
        {"WPCIE16", {PciAccess<true, false, true>, 16, 5, 5}},
        {"WPCIE32", {PciAccess<true, false, true>, 32, 5, 5}},
        {"EWPCI", {PciAccess<false, true, true>, 8, 3, 3}},
        {"EWPCI16", {PciAccess<false, true, true>, 16, 3, 3}},
        {"EWPCI32", {PciAccess<false, true, true>, 32, 3, 3}},
        {"EWPCIE", {PciAccess<true, true, true>, 8, 3, 3}},
        {"EWPCIE16", {PciAccess<true, true, true>, 16, 3, 3}},
        {"EWPCIE32", {PciAccess<true, true, true>, 32, 3, 3}},
        {"FPCI", {FindPci<false>, 0, 2, 2}},
        {"FPCICLASS", {FindPci<true>, 0, 2, 2}},
        {"R", {MemoryRead, 8, 1, 1}},
        {"R16", {MemoryRead, 16, 1, 1}},
        {"R32", {MemoryRead, 32, 1, 1}},
        {"W", {MemoryWrite, 8, 2, 2}},
        {"W16", {MemoryWrite, 16, 2, 2}},
        {"W32", {MemoryWrite, 32, 2, 2}},
        {"DMEM", {MemoryDump, 0, 1, 2}},
        {"FMEM", {FindMemoryCommand, 0, 0, 0, true}},
        {"ADD", {Arithmetic, kAdd, 2, 2}},
        {"SUB", {Arithmetic, kSub, 2, 2}},
        {"MUL", {Arithmetic, kMul, 2, 2}},
        {"DIV", {Arithmetic, kDiv, 2, 2}},
        {"MOD", {Arithmetic, kMod, 2, 2}},
        {"AND", {Arithmetic, kAnd, 2, 2}},
        {"OR", {Arithmetic, kOr, 2, 2}},
        {"XOR", {Arithmetic, kXor, 2, 2}},
        {"SHL", {Arithmetic, kShl, 2, 2}},
        {"SHR", {Arithmetic, kShr, 2, 2}},
        {"NOT", {Not, 0, 1, 1}},
        {"BSWAP", {ByteSwap, 0, 1, 1}},
        {"CMZ", {ComplementZero, 0, 1, 1}},
        {"CPU", {SelectProcessor, 0, 1, 1}},
        {"RDMSR", {MsrRead, 0, 1, 1}},
        {"WRMSR", {MsrWrite, 0, 3, 3}},
        {"RDPMC", {CounterRead, 0, 1, 1}},
        {"RDCR", {ControlRead, 0, 1, 1}},
        {"WRCR", {ControlWrite, 0, 3, 3}},
        {"RDTSC", {TimeStamp, 0, 0, 0}},
        {"CPUID", {Cpuid, 0, 1, 4}},
        {"DELAY", {Delay, 0, 1, 1}},
        {"E820", {MemoryMap, 0, 0, 0}},
        {"LOGFILE", {LogFileAsCommand, 0, 0, 0, true}},
    };
    return table;
}

} // namespace

void SetScriptMemoryMapSource(std::function<bool(std::vector<std::string>&)> source) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_memoryMap = std::move(source);
}

// Gives the operand counts and ownWords of a command, for callers outside this file.
bool FindScriptCommand(const std::string& name, ScriptCommandShape& shape) {
    auto found = CommandTable().find(name);
    if (found == CommandTable().end()) return false;
    shape = {found->second.need, found->second.most, found->second.ownWords};
    return true;
}

TInterpreter::StatementResult TInterpreter::RunCommand(Run& run, const std::vector<std::string>& words,
                                                       const std::vector<std::string>& rawWords, int target) {
    // words[0] is the command name. Both callers pass at least one word.
    auto found = CommandTable().find(words[0]);
    if (found == CommandTable().end()) {
        run.Add("Unknown command!");
        return StatementResult::Fail;
    }
    const Command& command = found->second;
    // target is the local's index from RunLocal, or kLastResult for a plain statement.
    CommandCall call{run, m_hardware, m_remote, command.variant, target, words, rawWords};
    if (!command.ownWords) {
        // For example, ADD with three operands passes this check when the third is within the cap.
        // Only two are read and the third is ignored. CPUID reads between one and four.
        call.given = words.size() - 1;
        if (call.given < command.need || call.given > kMostOperands) {
            run.Add("parameter error!");
            return StatementResult::Fail;
        }
        // Operands are parsed before the handler runs, so a bad operand fails the statement before
        // any hardware access.
        for (size_t i = 0; i < std::min(call.given, command.most); ++i) {
            if (!run.Operand(words[i + 1], call.v[i])) return StatementResult::Fail;
        }
    }
    return command.handler(call);
}

} // namespace kor
