// The command table of the hardware scripts: operands, range checks, the driver request and the
// output line of every command.
#include <algorithm>
#include <cstring>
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

std::mutex g_mapLock;
std::function<bool(std::vector<std::string>&)> g_memoryMap;

enum class Op {
    In,
    Out,
    InIndexed,
    OutIndexed,
    ReadPci,
    ReadPcie,
    ReadPciPacked,
    ReadPciePacked,
    WritePci,
    WritePcie,
    WritePciPacked,
    WritePciePacked,
    FindDevice,
    FindClass,
    ReadMem,
    WriteMem,
    DumpMem,
    FindMem,
    Arith,
    Not,
    ByteSwap,
    ComplementZero,
    Cpu,
    RdMsr,
    WrMsr,
    RdPmc,
    RdCr,
    WrCr,
    RdTsc,
    Cpuid,
    Delay,
    E820,
    LogFile,
};

enum Arith { kAdd, kSub, kMul, kDiv, kMod, kAnd, kOr, kXor, kShl, kShr };
constexpr const char* kArithNames[] = {"Add", "Sub", "Mul", "Div", "Mod", "And", "Or", "Xor", "Shl", "Shr"};

struct Command {
    Op op;
    int bits; // access width, or the Arith operation
};

const std::map<std::string, Command>& CommandTable() {
    static const std::map<std::string, Command> table = {
        {"I", {Op::In, 8}},
        {"I16", {Op::In, 16}},
        {"I32", {Op::In, 32}},
        {"O", {Op::Out, 8}},
        {"O16", {Op::Out, 16}},
        {"O32", {Op::Out, 32}},
        {"IID", {Op::InIndexed, 8}},
        {"IID16", {Op::InIndexed, 16}},
        {"IID32", {Op::InIndexed, 32}},
        {"OID", {Op::OutIndexed, 8}},
        {"OID16", {Op::OutIndexed, 16}},
        {"OID32", {Op::OutIndexed, 32}},
        {"RPCI", {Op::ReadPci, 8}},
        {"RPCI16", {Op::ReadPci, 16}},
        {"RPCI32", {Op::ReadPci, 32}},
        {"RPCIE", {Op::ReadPcie, 8}},
        {"RPCIE16", {Op::ReadPcie, 16}},
        {"RPCIE32", {Op::ReadPcie, 32}},
        {"ERPCI", {Op::ReadPciPacked, 8}},
        {"ERPCI16", {Op::ReadPciPacked, 16}},
        {"ERPCI32", {Op::ReadPciPacked, 32}},
        {"ERPCIE", {Op::ReadPciePacked, 8}},
        {"ERPCIE16", {Op::ReadPciePacked, 16}},
        {"ERPCIE32", {Op::ReadPciePacked, 32}},
        {"WPCI", {Op::WritePci, 8}},
        {"WPCI16", {Op::WritePci, 16}},
        {"WPCI32", {Op::WritePci, 32}},
        {"WPCIE", {Op::WritePcie, 8}},
        {"WPCIE16", {Op::WritePcie, 16}},
        {"WPCIE32", {Op::WritePcie, 32}},
        {"EWPCI", {Op::WritePciPacked, 8}},
        {"EWPCI16", {Op::WritePciPacked, 16}},
        {"EWPCI32", {Op::WritePciPacked, 32}},
        {"EWPCIE", {Op::WritePciePacked, 8}},
        {"EWPCIE16", {Op::WritePciePacked, 16}},
        {"EWPCIE32", {Op::WritePciePacked, 32}},
        {"FPCI", {Op::FindDevice, 0}},
        {"FPCICLASS", {Op::FindClass, 0}},
        {"R", {Op::ReadMem, 8}},
        {"R16", {Op::ReadMem, 16}},
        {"R32", {Op::ReadMem, 32}},
        {"W", {Op::WriteMem, 8}},
        {"W16", {Op::WriteMem, 16}},
        {"W32", {Op::WriteMem, 32}},
        {"DMEM", {Op::DumpMem, 0}},
        {"FMEM", {Op::FindMem, 0}},
        {"ADD", {Op::Arith, kAdd}},
        {"SUB", {Op::Arith, kSub}},
        {"MUL", {Op::Arith, kMul}},
        {"DIV", {Op::Arith, kDiv}},
        {"MOD", {Op::Arith, kMod}},
        {"AND", {Op::Arith, kAnd}},
        {"OR", {Op::Arith, kOr}},
        {"XOR", {Op::Arith, kXor}},
        {"SHL", {Op::Arith, kShl}},
        {"SHR", {Op::Arith, kShr}},
        {"NOT", {Op::Not, 0}},
        {"BSWAP", {Op::ByteSwap, 0}},
        {"CMZ", {Op::ComplementZero, 0}},
        {"CPU", {Op::Cpu, 0}},
        {"RDMSR", {Op::RdMsr, 0}},
        {"WRMSR", {Op::WrMsr, 0}},
        {"RDPMC", {Op::RdPmc, 0}},
        {"RDCR", {Op::RdCr, 0}},
        {"WRCR", {Op::WrCr, 0}},
        {"RDTSC", {Op::RdTsc, 0}},
        {"CPUID", {Op::Cpuid, 0}},
        {"DELAY", {Op::Delay, 0}},
        {"E820", {Op::E820, 0}},
        {"LOGFILE", {Op::LogFile, 0}},
    };
    return table;
}

// Required and accepted operand counts of each kind of command.
void OperandCounts(Op op, size_t& need, size_t& most) {
    switch (op) {
    case Op::In:
    case Op::ReadMem:
    case Op::Not:
    case Op::ByteSwap:
    case Op::ComplementZero:
    case Op::Cpu:
    case Op::RdMsr:
    case Op::RdPmc:
    case Op::RdCr:
    case Op::Delay:
        need = most = 1;
        return;
    case Op::Out:
    case Op::WriteMem:
    case Op::ReadPciPacked:
    case Op::ReadPciePacked:
    case Op::FindDevice:
    case Op::FindClass:
    case Op::Arith:
        need = most = 2;
        return;
    case Op::InIndexed:
    case Op::WrMsr:
    case Op::WrCr:
    case Op::WritePciPacked:
    case Op::WritePciePacked:
        need = most = 3;
        return;
    case Op::OutIndexed:
    case Op::ReadPci:
    case Op::ReadPcie:
        need = most = 4;
        return;
    case Op::WritePci:
    case Op::WritePcie:
        need = most = 5;
        return;
    case Op::DumpMem:
        need = 1, most = 2;
        return;
    case Op::Cpuid:
        need = 1, most = 4;
        return;
    default:
        need = most = 0;
        return;
    }
}

std::string Hex(uint64_t value) {
    return HexTextMin(value);
}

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

uint64_t WidthMask(int bits) {
    return bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << bits) - 1;
}

std::string PciText(uint64_t bus, uint64_t device, uint64_t function, uint64_t offset) {
    return HexText8(static_cast<uint8_t>(bus)) + "/" + HexText8(static_cast<uint8_t>(device)) + "/" +
           HexText8(static_cast<uint8_t>(function)) + "/0x" +
           HexText16(static_cast<uint16_t>(offset)).substr(3);
}

std::string Bits(uint64_t value, int groups) {
    std::string out;
    for (int g = groups - 1; g >= 0; --g) {
        for (int b = 7; b >= 0; --b)
            out += ((value >> (g * 8 + b)) & 1) ? '1' : '0';
        if (g > 0) out += '-';
    }
    return out;
}

void AddRuler(TInterpreter::Run& run, uint64_t value) {
    run.Add("63    56 55    48 47    40 39    32 31    24 23    16 15     8 7      0");
    run.Add(Bits(value, 8));
}

MemoryWidth MemoryWidthOf(int bits) {
    return bits == 8 ? MemoryWidth::Byte : bits == 16 ? MemoryWidth::Word : MemoryWidth::Dword;
}

uint32_t ProcessorCount() {
    IHardwareTransport* transport = CurrentMachine().Transport();
    return transport ? transport->ProcessorCount() : 1;
}

} // namespace

void SetScriptMemoryMapSource(std::function<bool(std::vector<std::string>&)> source) {
    std::lock_guard<std::mutex> lock(g_mapLock);
    g_memoryMap = std::move(source);
}

int TInterpreter::RunCommand(Run& run, const std::vector<std::string>& words,
                             const std::vector<std::string>& rawWords, int target) {
    auto found = CommandTable().find(words[0]);
    if (found == CommandTable().end()) {
        run.Add("Unknown command!");
        return 2;
    }
    const Op op = found->second.op;
    const int bits = found->second.bits;
    if (op == Op::FindMem) return RunFindMemory(run, words, rawWords, target);
    if (op == Op::LogFile) { // LOGFILE with a path is handled with the statement's own text
        run.Add("parameter error!");
        return 2;
    }

    size_t need = 0, most = 0;
    OperandCounts(op, need, most);
    const size_t given = words.size() - 1;
    if (given < need || given > 5) {
        run.Add("parameter error!");
        return 2;
    }
    uint64_t v[5] = {};
    for (size_t i = 0; i < std::min(given, most); ++i) {
        if (ParseOperand(run, words[i + 1], v[i]) != 0) return 2;
    }
    auto inRange = [&run](uint64_t value, uint64_t limit) {
        if (value <= limit) return true;
        run.Add("Operand range is 0 to " + Hex(limit) + "!");
        return false;
    };
    // Operands 0..count-1 each within its limit.
    auto ranges = [&](std::initializer_list<uint64_t> limits) {
        size_t i = 0;
        for (uint64_t limit : limits) {
            if (!inRange(v[i++], limit)) return false;
        }
        return true;
    };
    TReadWrite* hw = m_hardware;
    const uint64_t mask = WidthMask(bits);

    switch (op) {
    case Op::In: {
        if (!ranges({0xFFFF})) return 2;
        uint16_t port = static_cast<uint16_t>(v[0]);
        uint64_t value = !hw          ? 0
                         : bits == 8  ? hw->ReadPort8(port)
                         : bits == 16 ? hw->ReadPort16(port)
                                      : hw->ReadPort32(port);
        run.Produce(target, value);
        run.Add("In Port " + Hex(v[0]) + " = " + HexWidth(value, bits));
        return 0;
    }
    case Op::Out: {
        if (!ranges({0xFFFF})) return 2;
        uint16_t port = static_cast<uint16_t>(v[0]);
        uint64_t value = v[1] & mask;
        if (hw) {
            if (bits == 8) hw->WritePort8(port, static_cast<uint8_t>(value));
            if (bits == 16) hw->WritePort16(port, static_cast<uint16_t>(value));
            if (bits == 32) hw->WritePort32(port, static_cast<uint32_t>(value));
        }
        run.Add("Out port " + Hex(v[0]) + " = " + HexWidth(value, bits));
        return 0;
    }
    case Op::InIndexed:
    case Op::OutIndexed: {
        if (!ranges({0xFFFF, 0xFFFF, 0xFF})) return 2;
        auto index = static_cast<uint16_t>(v[0]), data = static_cast<uint16_t>(v[1]);
        auto offset = static_cast<uint8_t>(v[2]);
        std::string where = Hex(v[0]) + "/" + Hex(v[1]) + "/" + Hex(v[2]) + " = ";
        if (op == Op::InIndexed) {
            uint64_t value = hw ? hw->ReadIndexed(index, data, offset, bits) : 0;
            run.Produce(target, value);
            run.Add("In Index/Data/Offset " + where + HexWidth(value, bits));
        } else {
            uint64_t value = v[3] & mask;
            if (hw) hw->WriteIndexed(index, data, offset, static_cast<uint32_t>(value), bits);
            run.Add("Out Index/Data/Offset " + where + HexWidth(value, bits));
        }
        return 0;
    }
    case Op::ReadPci:
    case Op::ReadPcie:
    case Op::ReadPciPacked:
    case Op::ReadPciePacked:
    case Op::WritePci:
    case Op::WritePcie:
    case Op::WritePciPacked:
    case Op::WritePciePacked: {
        const bool express = op == Op::ReadPcie || op == Op::ReadPciePacked || op == Op::WritePcie ||
                             op == Op::WritePciePacked;
        const bool packed = op == Op::ReadPciPacked || op == Op::ReadPciePacked || op == Op::WritePciPacked ||
                            op == Op::WritePciePacked;
        const bool write = op == Op::WritePci || op == Op::WritePcie || op == Op::WritePciPacked ||
                           op == Op::WritePciePacked;
        const uint64_t offsetLimit = express ? 0xFFF : 0xFF;
        uint64_t bus, device, function, offset, value;
        if (packed) {
            if (!ranges({0xFFFF, offsetLimit})) return 2;
            bus = v[0] >> 8, device = (v[0] >> 3) & 0x1F, function = v[0] & 7, offset = v[1], value = v[2];
        } else {
            if (!ranges({0xFF, 0x1F, 7, offsetLimit})) return 2;
            bus = v[0], device = v[1], function = v[2], offset = v[3], value = v[4];
        }
        auto b = static_cast<uint8_t>(bus), d = static_cast<uint8_t>(device),
             f = static_cast<uint8_t>(function);
        auto o = static_cast<uint16_t>(offset);
        const std::string name = std::string(write ? "Write" : "Read") + (express ? " PCIE" : " PCI") +
                                 " Bus/Dev/Fun/Offset " + PciText(bus, device, function, offset) + " = ";
        if (write) {
            value &= mask;
            auto w = static_cast<uint32_t>(value);
            if (hw && express) hw->WritePcieConfig(b, d, f, o, w, bits);
            if (hw && !express && bits == 8) hw->WritePciConfig8(b, d, f, o, static_cast<uint8_t>(w));
            if (hw && !express && bits == 16) hw->WritePciConfig16(b, d, f, o, static_cast<uint16_t>(w));
            if (hw && !express && bits == 32) hw->WritePciConfig32(b, d, f, o, w);
        } else {
            value = !hw          ? 0
                    : express    ? hw->ReadPcieConfig(b, d, f, o, bits)
                    : bits == 8  ? hw->ReadPciConfig8(b, d, f, o)
                    : bits == 16 ? hw->ReadPciConfig16(b, d, f, o)
                                 : hw->ReadPciConfig32(b, d, f, o);
            value &= mask;
            run.Produce(target, value);
        }
        run.Add(name + HexWidth(value, bits));
        return 0;
    }
    case Op::FindDevice:
    case Op::FindClass: {
        const bool byClass = op == Op::FindClass;
        if (!ranges({byClass ? 0xFFFFFFu : 0xFFFFFFFFu, 0xFFFFFFFFu})) return 2;
        uint64_t value =
            hw ? hw->FindPciDevice(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]), byClass ? 1 : 0)
               : 0xFFFF;
        run.Produce(target, value);
        run.Add(std::string(byClass ? "Find PCI Class: " : "Find PCI Device: ") + Hex(v[0]) + " Index " +
                Hex(v[1]) + " = " + HexText16(static_cast<uint16_t>(value)));
        return 0;
    }
    case Op::ReadMem: {
        uint8_t bytes[4] = {};
        if (hw) hw->ReadMemory(v[0], bytes, static_cast<uint32_t>(bits / 8), MemoryWidthOf(bits));
        uint64_t value = 0;
        for (int i = bits / 8 - 1; i >= 0; --i)
            value = (value << 8) | bytes[i];
        run.Produce(target, value);
        run.Add("Read Memory Address " + Hex(v[0]) + " = " + HexWidth(value, bits));
        return 0;
    }
    case Op::WriteMem: {
        uint64_t value = v[1] & mask;
        uint8_t bytes[4] = {};
        for (int i = 0; i < bits / 8; ++i)
            bytes[i] = static_cast<uint8_t>(value >> (8 * i));
        if (hw) hw->WriteMemory(v[0], bytes, static_cast<uint32_t>(bits / 8), MemoryWidthOf(bits));
        run.Add("Write Memory Address " + Hex(v[0]) + " = " + HexWidth(value, bits));
        return 0;
    }
    case Op::DumpMem: {
        uint64_t size = given >= 2 ? v[1] : 256;
        if (size > m_limits.maxDumpBytes) {
            run.Add("Allocate buffer error!");
            return 2;
        }
        run.Add("Dump Memory: Address=" + Hex(v[0]) + ", Size=" + Hex(size));
        std::vector<uint8_t> buffer(size);
        if (size > 0 && hw && hw->ReadMemory(v[0], buffer.data(), static_cast<uint32_t>(size))) {
            std::vector<std::string> lines;
            HexDump(buffer.data(), buffer.size(), true, lines);
            for (std::string& line : lines)
                run.Add(std::move(line));
        }
        return 0;
    }
    case Op::Arith: {
        const uint64_t a = v[0], b = v[1];
        uint64_t value = 0;
        switch (bits) {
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
            if (b == 0) return 2;
            value = bits == kDiv ? a / b : a % b;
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
            value = b >= 64 ? 0 : a << b;
            break;
        case kShr:
            value = b >= 64 ? 0 : a >> b;
            break;
        }
        run.Produce(target, value);
        run.Add(std::string(kArithNames[bits]) + " (" + Hex(a) + ", " + Hex(b) + ") = " + HexText64(value));
        return 0;
    }
    case Op::Not:
    case Op::ByteSwap:
    case Op::ComplementZero: {
        uint64_t value = 0;
        if (op == Op::Not) value = ~v[0];
        if (op == Op::ComplementZero) value = v[0] == 0 ? ~uint64_t{0} : 0;
        if (op == Op::ByteSwap) {
            for (int i = 0; i < 8; ++i)
                value = (value << 8) | ((v[0] >> (8 * i)) & 0xFF);
        }
        run.Produce(target, value);
        const char* name = op == Op::Not ? "Not (" : op == Op::ByteSwap ? "Byte Swap (" : "Complement Zero (";
        run.Add(name + Hex(v[0]) + ") = " + HexText64(value));
        return 0;
    }
    case Op::Cpu: {
        if (!ranges({0xFFFFFFFFu})) return 2;
        if (m_remote) {
            run.Add("Not support in remote access mode!");
            return 2;
        }
        if (ProcessorCount() <= 1) {
            run.Add("Error: single CPU system!");
            return 2;
        }
        if (!hw || !hw->SelectCpu(static_cast<uint32_t>(v[0]))) {
            run.Add("Error to switch CPU!");
            return 2;
        }
        run.Add("Current CPU = CPU" + std::to_string(v[0]));
        return 0;
    }
    case Op::RdMsr: {
        if (!ranges({0xFFFFFFFFu})) return 2;
        uint32_t low = 0, high = 0;
        if (!hw || !hw->ReadMsr(static_cast<uint32_t>(v[0]), low, high)) {
            run.Add("Command fail!");
            return 2;
        }
        run.vars[0x0A] = low, run.vars[0x0B] = 0, run.vars[0x0C] = v[0], run.vars[0x0D] = high;
        uint64_t value = uint64_t{high} << 32 | low;
        run.Produce(target, value);
        run.Add("Read MSR " + Hex(v[0]) + " : High 32bit(EDX) = " + HexText32(high) +
                ", Low 32bit(EAX) = " + HexText32(low));
        AddRuler(run, value);
        return 0;
    }
    case Op::WrMsr: {
        if (!ranges({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return 2;
        auto high = static_cast<uint32_t>(v[1]), low = static_cast<uint32_t>(v[2]);
        if (!hw || !hw->WriteMsr(static_cast<uint32_t>(v[0]), low, high)) {
            run.Add("Command fail!");
            return 2;
        }
        run.Add("Write MSR " + Hex(v[0]) + " : High 32bit(EDX) = " + HexText32(high) +
                ", Low 32bit(EAX) = " + HexText32(low));
        return 0;
    }
    case Op::RdPmc:
    case Op::RdCr: {
        if (!ranges({0xFFFFFFFFu})) return 2;
        auto index = static_cast<uint32_t>(v[0]);
        uint64_t value = 0;
        std::string name;
        if (op == Op::RdPmc) {
            value = hw ? hw->ReadPmc(index) : 0;
            name = "Read PMC " + Hex(index);
        } else {
            value = hw ? hw->ReadCr(index) : ~uint64_t{0};
            if (value == ~uint64_t{0}) {
                run.Add("Command fail!");
                return 2;
            }
            name = "Read CR" + std::to_string(index);
        }
        run.vars[0x0A] = value & 0xFFFFFFFF, run.vars[0x0B] = value >> 32;
        run.Produce(target, value);
        run.Add(name + " : High 32bit = " + HexText32(static_cast<uint32_t>(value >> 32)) +
                ", Low 32bit = " + HexText32(static_cast<uint32_t>(value)));
        AddRuler(run, value);
        return 0;
    }
    case Op::WrCr: {
        if (!ranges({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return 2;
        if (!hw || !hw->WriteCr(static_cast<uint32_t>(v[0]), v[1] << 32 | v[2])) {
            run.Add("Command fail!");
            return 2;
        }
        run.Add("Write CR" + std::to_string(v[0]) +
                " : High 32bit = " + HexText32(static_cast<uint32_t>(v[1])) +
                ", Low 32bit = " + HexText32(static_cast<uint32_t>(v[2])));
        return 0;
    }
    case Op::RdTsc: {
        uint64_t value = hw ? hw->ReadTsc() : 0;
        run.vars[0x0A] = value & 0xFFFFFFFF, run.vars[0x0B] = value >> 32;
        run.Produce(target, value);
        run.Add("Read TSC = " + HexText64(value));
        return 0;
    }
    case Op::Cpuid: {
        if (!ranges({0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu})) return 2;
        CpuidResult r = TReadWrite::ReadCpuid(static_cast<uint32_t>(v[0]), static_cast<uint32_t>(v[1]));
        run.vars[0x0A] = r.eax, run.vars[0x0B] = r.ebx, run.vars[0x0C] = r.ecx, run.vars[0x0D] = r.edx;
        run.Add("CPUID " + Hex(v[0]) + "," + Hex(v[1]) + "," + Hex(v[2]) + "," + Hex(v[3]));
        run.Add("                 31    24 23    16 15     8 7      0");
        const std::pair<const char*, uint32_t> regs[] = {
            {"EAX = ", r.eax}, {"EBX = ", r.ebx}, {"ECX = ", r.ecx}, {"EDX = ", r.edx}};
        for (const auto& [name, value] : regs)
            run.Add(name + HexText32(value) + " " + Bits(value, 4));
        return 0;
    }
    case Op::Delay: {
        const uint64_t budget = m_limits.maxRunMs;
        if (v[0] > budget || run.delayMs + v[0] > budget) {
            run.limitHit = true;
            return Step(run) ? 0 : 2;
        }
        if (v[0] > 0) CurrentMachine().Clock().SleepMs(static_cast<uint32_t>(v[0]));
        run.delayMs += v[0];
        run.Add("Delay " + Hex(v[0]) + " ms");
        return 0;
    }
    case Op::E820: {
        run.Add("E820 Table");
        std::function<bool(std::vector<std::string>&)> source;
        {
            std::lock_guard<std::mutex> lock(g_mapLock);
            source = g_memoryMap;
        }
        std::vector<std::string> lines;
        if (source && source(lines)) {
            for (std::string& line : lines)
                run.Add(std::move(line));
        }
        return 0;
    }
    default:
        run.Add("Unknown command!");
        return 2;
    }
}

} // namespace kor
