// FMEM: the memory pattern search of the hardware scripts.
#include "Hardware/Interpreter.h"
#include "Hardware/InterpreterRun.h"
#include "Hardware/Readwrite.h"
#include "Module/Utility/Global.h"

namespace kor {

// Needs at least five operand words after the optional "/S": the start address, the byte count,
// two values passed on as 32-bit arguments, and then the pattern. The byte count is capped by the
// run's maxScanBytes. With "/S" the pattern is the case-kept text of the fifth word only; without
// it, every later word is one byte up to 0xFF. Patterns longer than 256 bytes fail.
CommandCall::Result FindMemoryCommand(CommandCall& c) {
    using Result = CommandCall::Result;
    const std::vector<std::string>& words = c.words;
    TInterpreter::Run& run = c.run;
    bool asText = false;
    std::vector<std::string> params, rawParams;
    for (size_t i = 1; i < words.size(); ++i) {
        if (words[i] == "/S") {
            asText = true;
            continue;
        }
        params.push_back(words[i]);
        // Falls back to the upper-cased word when rawWords is shorter than words.
        rawParams.push_back(i < c.rawWords.size() ? c.rawWords[i] : words[i]);
    }
    if (params.size() < 5) {
        run.Add("parameter error!");
        return Result::Fail;
    }
    uint64_t v[4] = {};
    for (size_t i = 0; i < 4; ++i) {
        if (!run.Operand(params[i], v[i])) return Result::Fail;
    }
    const uint64_t limits[3] = {run.limits->maxScanBytes, 0xFFFFFFFFu, 0xFFFFFFFFu};
    for (size_t i = 1; i < 4; ++i) {
        if (v[i] > limits[i - 1]) {
            run.Add("Operand range is 0 to " + HexTextMin(limits[i - 1]) + "!");
            return Result::Fail;
        }
    }
    std::vector<uint8_t> pattern;
    if (asText) {
        pattern.assign(rawParams[4].begin(), rawParams[4].end());
    } else {
        for (size_t i = 4; i < params.size(); ++i) {
            uint64_t byte = 0;
            if (!run.Operand(params[i], byte)) return Result::Fail;
            if (byte > 0xFF) {
                run.Add("Operand range is 0 to 0xFF!");
                return Result::Fail;
            }
            pattern.push_back(static_cast<uint8_t>(byte));
        }
    }
    if (pattern.size() > 256) {
        run.Add("parameter error!");
        return Result::Fail;
    }
    run.Add("Find Memory: " + HexTextMin(v[0]) + ", " + HexTextMin(v[1]) + ", " + HexTextMin(v[2]) + ", " +
            HexTextMin(v[3]));
    // Saturates instead of wrapping: for example, start 0xFFFFFFFFFFFFFF00 with count 0x200 sums
    // to 0x100, which is below the start, so the end becomes all ones.
    const uint64_t end = v[0] + v[1] < v[0] ? ~uint64_t{0} : v[0] + v[1];
    int64_t at = c.hw ? c.hw->FindMemory(v[0], end, pattern.data(), pattern.size(),
                                         static_cast<uint32_t>(v[2]), static_cast<uint32_t>(v[3]))
                      : -1;
    // Without a driver, or without a match, the produced value is -1 cast to all ones.
    c.Produce(static_cast<uint64_t>(at));
    if (at < 0) {
        run.Add("Not found!");
        return Result::Next;
    }
    run.Add("Found at " + HexTextMin(static_cast<uint64_t>(at)));
    uint8_t block[256] = {};
    // Dumps the 256 bytes from the match; a failed read only drops the dump and still counts as
    // success.
    if (c.hw->ReadMemory(static_cast<uint64_t>(at), block, sizeof block)) {
        std::vector<std::string> lines;
        HexDump(block, sizeof block, true, lines);
        for (std::string& line : lines)
            run.Add(std::move(line));
    }
    return Result::Next;
}

} // namespace kor
