// The carried 16-bit helper: a DOS executable whose load module starts with the parameter block
// that the memory-map reader fills in before it writes the image out and runs it.
#include <algorithm>
#include <cstring>

#include "Hardware/E820base.h"
#include "Hardware/LittleEndian.h"

namespace kor {
namespace {

constexpr size_t kModule = kHelperHeaderSize;
constexpr size_t kBiosFileOffset = 9;
constexpr size_t kBiosFileRoom = 14;

// Entry point (module offset 0x17, right after the parameter block). The firmware-calling code
// is not carried: this entry ends the program with exit code 1 (mov ax,4C01h / int 21h), so the
// run writes no map file and the memory map stays empty.
constexpr uint8_t kEntryCode[] = {0xB8, 0x01, 0x4C, 0xCD, 0x21};

} // namespace

std::vector<uint8_t> HelperImage() {
    std::vector<uint8_t> image(kHelperImageSize, 0);
    uint8_t* h = image.data();
    h[0] = 'M';
    h[1] = 'Z';
    le::Put16(h + 0x02, kHelperImageSize % 512);         // bytes in the last page
    le::Put16(h + 0x04, (kHelperImageSize + 511) / 512); // pages
    le::Put16(h + 0x08, kHelperHeaderSize / 16);         // header paragraphs
    le::Put16(h + 0x0A, 0x0100);                         // room for the map and stack
    le::Put16(h + 0x0C, 0xFFFF);
    le::Put16(h + 0x0E, (kHelperImageSize - kHelperHeaderSize + 15) / 16); // SS after the module
    le::Put16(h + 0x10, 0x0800);                                           // SP
    le::Put16(h + 0x14, kHelperParamsSize);                                // IP: the entry after the block
    le::Put16(h + 0x16, 0);                                                // CS
    le::Put16(h + 0x18, 0x1C);                                             // relocation table (empty)
    WriteHelperParameters(image, HelperParameters{});
    std::memcpy(h + kModule + kHelperParamsSize, kEntryCode, sizeof kEntryCode);
    return image;
}

void WriteHelperParameters(std::vector<uint8_t>& image, const HelperParameters& params) {
    if (image.size() < kModule + kHelperParamsSize) return;
    uint8_t* p = image.data() + kModule;
    le::Put16(p + 0, params.EntrySegment);
    le::Put16(p + 2, params.EntryOffset);
    le::Put16(p + 4, params.DataSegment);
    le::Put16(p + 6, params.BiosOption);
    p[8] = params.DebugFlag;
    std::memset(p + kBiosFileOffset, 0, kBiosFileRoom);
    size_t n = std::min(params.BiosFile.size(), kBiosFileRoom - 1); // keeps the terminating zero
    std::memcpy(p + kBiosFileOffset, params.BiosFile.data(), n);
}

HelperParameters ReadHelperParameters(const std::vector<uint8_t>& image) {
    HelperParameters params;
    if (image.size() < kModule + kHelperParamsSize) return params;
    const uint8_t* p = image.data() + kModule;
    params.EntrySegment = le::Get16(p + 0);
    params.EntryOffset = le::Get16(p + 2);
    params.DataSegment = le::Get16(p + 4);
    params.BiosOption = le::Get16(p + 6);
    params.DebugFlag = p[8];
    const uint8_t* name = p + kBiosFileOffset;
    params.BiosFile.assign(name, std::find(name, name + kBiosFileRoom, uint8_t{0}));
    return params;
}

} // namespace kor
