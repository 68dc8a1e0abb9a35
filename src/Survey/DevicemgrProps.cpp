// Property values: UTF-16LE bytes to text, property names, growing reads.
#include "Survey/Devicemgr.h"

namespace kor {
namespace {

// Writes one code point as UTF-8 in one to four bytes chosen by its range; for example 0xE9
// becomes the two bytes 0xC3 0xA9. DecodeString never passes more than 0x10FFFF, since it replaces
// lone surrogates before calling this.
void AppendUtf8(uint32_t cp, std::string& out) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | cp >> 6));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | cp >> 12));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | cp >> 18));
        out.push_back(static_cast<char>(0x80 | (cp >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

// Decodes one zero-terminated string from pos (or to the end); pos ends after the zero.
std::string DecodeString(const std::vector<uint8_t>& bytes, size_t& pos) {
    std::string out;
    // A trailing odd byte is never read, because only whole 16-bit units count.
    const size_t units = bytes.size() / 2;
    // Hardware ids are plain ASCII and are decoded by the ten thousand during item filtering:
    // copy the ASCII run in one go before taking the general path.
    size_t end = pos;
    // For "AB" followed by a zero unit, the run stops at the zero two units past pos, so "AB" is
    // copied here and the loop below only consumes the terminator.
    while (end < units && bytes[2 * end + 1] == 0 && bytes[2 * end] != 0 && bytes[2 * end] < 0x80)
        ++end;
    out.resize(end - pos);
    for (size_t i = 0; i < out.size(); ++i)
        out[i] = static_cast<char>(bytes[2 * (pos + i)]);
    pos = end;
    while (pos < units) {
        uint32_t u = bytes[2 * pos] | bytes[2 * pos + 1] << 8;
        ++pos;
        if (u == 0) break;
        // A high surrogate followed by a low one joins into one code point; for example 0xD83D
        // then 0xDE00 gives 0x1F600. A high surrogate followed by anything else becomes U+FFFD and
        // leaves that next unit to be decoded on its own.
        if (u >= 0xD800 && u < 0xDC00 && pos < units) {
            uint32_t low = bytes[2 * pos] | bytes[2 * pos + 1] << 8;
            if (low >= 0xDC00 && low < 0xE000) {
                ++pos;
                u = 0x10000 + ((u - 0xD800) << 10) + (low - 0xDC00);
            } else {
                u = 0xFFFD;
            }
        } else if (u >= 0xD800 && u < 0xE000) {
            u = 0xFFFD;
        }
        AppendUtf8(u, out);
    }
    return out;
}

// Indexed by property code; an empty entry is a code this table gives no name. The static_assert
// holds the count at 36, so DevicePropertyName's bound check covers codes 0 to 35.
const char* const kPropertyNames[] = {
    "SPDRP_DEVICEDESC",
    "SPDRP_HARDWAREID",
    "SPDRP_COMPATIBLEIDS",
    "",
    "SPDRP_SERVICE",
    "",
    "",
    "SPDRP_CLASS",
    "SPDRP_CLASSGUID",
    "SPDRP_DRIVER",
    "SPDRP_CONFIGFLAGS",
    "SPDRP_MFG",
    "SPDRP_FRIENDLYNAME",
    "SPDRP_LOCATION_INFORMATION",
    "SPDRP_PHYSICAL_DEVICE_OBJECT_NAME",
    "SPDRP_CAPABILITIES",
    "SPDRP_UI_NUMBER",
    "SPDRP_UPPERFILTERS",
    "SPDRP_LOWERFILTERS",
    "SPDRP_BUSTYPEGUID",
    "SPDRP_LEGACYBUSTYPE",
    "SPDRP_BUSNUMBER",
    "SPDRP_ENUMERATOR_NAME",
    "SPDRP_SECURITY",
    "SPDRP_SECURITY_SDS",
    "SPDRP_DEVTYPE",
    "SPDRP_EXCLUSIVE",
    "SPDRP_CHARACTERISTICS",
    "SPDRP_ADDRESS",
    "SPDRP_UI_NUMBER_DESC_FORMAT",
    "SPDRP_DEVICE_POWER_DATA",
    "SPDRP_REMOVAL_POLICY",
    "SPDRP_REMOVAL_POLICY_HW_DEFAULT",
    "SPDRP_REMOVAL_POLICY_OVERRIDE",
    "SPDRP_INSTALL_STATE",
    "SPDRP_LOCATION_PATHS",
};
static_assert(sizeof(kPropertyNames) / sizeof(kPropertyNames[0]) == 36);

} // namespace

std::vector<std::string> PropertyStrings(const std::vector<uint8_t>& bytes) {
    std::vector<std::string> out;
    size_t pos = 0;
    // Empty bytes give an empty list, and a single string without a list terminator gives one
    // entry.
    while (pos < bytes.size() / 2) {
        std::string s = DecodeString(bytes, pos);
        if (s.empty()) break; // the empty string closes a list
        out.push_back(std::move(s));
    }
    return out;
}

std::string PropertyText(const std::vector<uint8_t>& bytes) {
    size_t pos = 0;
    return DecodeString(bytes, pos);
}

const char* DevicePropertyName(uint32_t code) {
    return code < sizeof(kPropertyNames) / sizeof(kPropertyNames[0]) ? kPropertyNames[code] : "";
}

bool ReadDevicePropertyGrowing(IDevicePropertySource& set, uint32_t device, uint32_t code,
                               PropertyRead& out) {
    // Starting with no room makes the first call report the size it needs, which the loop then
    // asks for.
    uint32_t size = 0;
    out = set.Property(device, code, size);
    // A platform that keeps asking for no more room than it had would loop forever.
    while (out.error == kErrorInsufficientBuffer && out.requiredSize > size) {
        size = out.requiredSize;
        out = set.Property(device, code, size);
    }
    return out.Ok();
}

bool AppendDeviceProperty(IDevicePropertySource& set, uint32_t device, uint32_t code, std::string* text) {
    PropertyRead read;
    const bool ok = ReadDevicePropertyGrowing(set, device, code, read);
    // The line is written even when the read fails, then with no value; a code without a name gets
    // only its value and the newline.
    if (text) {
        const char* name = DevicePropertyName(code);
        if (*name) *text += std::string("  - ") + name + ": ";
        if (ok) *text += PropertyText(read.bytes);
        *text += "\n";
    }
    return ok;
}

} // namespace kor
