/*
 * Checks skin values read from the configuration and reports each problem once, through a set
 * shared by the whole process and guarded by a mutex. ResetLayoutReports empties the set at each
 * layout load, so the readers can run again on hover and tab changes without repeating log lines.
 * Each checked reader first takes the value the ordinary reader gives, then tests the raw text
 * against a stricter form and a range. Out-of-range points, font sizes and extents fall back to
 * the caller's default, while colours keep the parsed value.
 */
#include "Setup/Model/LayoutChecks.h"

#include <mutex>
#include <set>

#include "Config/SetupIniLayout.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Setup/Model/WindowLook.h"

namespace kor {

namespace {

// The set holds each exact line logged since the last reset, and the mutex guards it for every
// caller of ReportLayoutProblem.
std::mutex g_reportLock;
std::set<std::string> g_reported;

std::string Where(std::string_view section, std::string_view key) {
    return "[" + std::string(section) + "] " + std::string(key);
}

// Three comma-separated integers of 0 to 255, blanks allowed around each.
bool IsPlainColour(std::string_view text) {
    for (int part = 0; part < 3; ++part) {
        const size_t comma = text.find(',');
        // A comma must follow parts 0 and 1 and must be absent after part 2, so "1,2" and
        // "1,2,3,4" both fail. "10, 20 ,30" passes once each part is trimmed.
        if ((comma == std::string_view::npos) != (part == 2)) return false;
        int32_t value = -1;
        if (!ParseIniInteger(Trim(text.substr(0, comma)), value) || value < 0 || value > 255) return false;
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return true;
}

// Prints the bytes from low to high, so 0x00302010 gives "16,32,48".
std::string ColourText(ColorRef c) {
    return std::to_string(c & 0xFF) + "," + std::to_string((c >> 8) & 0xFF) + "," +
           std::to_string((c >> 16) & 0xFF);
}

// A present value that is no integer: reported, so that a typo is not silently the default.
bool ReportedMalformedInteger(TmiFile& config, std::string_view section, std::string_view key, int def) {
    if (!config.ValueExists(section, key)) return false;
    const std::string text = config.ReadString(section, key, "");
    int32_t value = 0;
    // An empty value asks for the default, as an absent one does.
    if (Trim(text).empty() || ParseIniInteger(Trim(text), value)) return false;
    ReportLayoutProblem(Where(section, key) + "=\"" + text + "\" is not a number; " + std::to_string(def) +
                        " used");
    return true;
}

// "x,y" with a decimal integer on each side (as the point reader takes them), blanks allowed.
bool IsPlainPoint(std::string_view text) {
    // Only the first comma splits the text, so "1,2,3" leaves "2,3" on the right, and that fails
    // to parse.
    const size_t comma = text.find(',');
    if (comma == std::string_view::npos) return false;
    int32_t value = 0;
    return ParseDecimal32(Trim(text.substr(0, comma)), value) &&
           ParseDecimal32(Trim(text.substr(comma + 1)), value);
}

} // namespace

int IniIntegerDefault(std::string_view section, std::string_view key) {
    int32_t def = 0;
    // When the index default is missing or not an integer, def stays 0.
    ParseIniInteger(IniDefaultOf(section, key), def);
    return def;
}

void ResetLayoutReports() {
    std::lock_guard<std::mutex> lock(g_reportLock);
    g_reported.clear();
}

void ReportLayoutProblem(const std::string& line) {
    {
        std::lock_guard<std::mutex> lock(g_reportLock);
        // insert reports false for a line already in the set, so a duplicate returns before
        // logging. The log call itself runs after the lock is released.
        if (!g_reported.insert(line).second) return;
    }
    LogTagged("Skin", line, kColourYellow);
}

ColorRef ReadCheckedColour(TmiFile& config, std::string_view section, std::string_view key,
                           std::string_view defText) {
    // The colour is read before the check, so the report states what will actually be drawn.
    const ColorRef colour = config.ReadColor(section, key, defText);
    if (config.ValueExists(section, key)) {
        const std::string text = config.ReadString(section, key, "");
        if (!IsPlainColour(text))
            ReportLayoutProblem(Where(section, key) + "=\"" + text +
                                "\" is not three numbers 0 to 255; drawn as " + ColourText(colour));
    }
    return colour;
}

IniPoint ReadCheckedPoint(TmiFile& config, std::string_view section, std::string_view key, IniPoint def) {
    const IniPoint point = config.ReadPoint(section, key, def);
    const std::string text = config.ReadString(section, key, "");
    // A malformed text gets this one report and skips the range report below. Its parsed point is
    // kept only if it lies inside the window.
    if (!text.empty() && !IsPlainPoint(text)) {
        ReportLayoutProblem(Where(section, key) + "=\"" + text + "\" is not two numbers x,y; read as " +
                            std::to_string(point.x) + "," + std::to_string(point.y));
        const bool inside =
            point.x >= 0 && point.y >= 0 && point.x < kMainClientWidth && point.y < kMainClientHeight;
        return inside ? point : def;
    }
    // Coordinates equal to the client width or height count as outside. An absent key yields def,
    // which passes when it is (0, 0).
    if (point.x >= 0 && point.y >= 0 && point.x < kMainClientWidth && point.y < kMainClientHeight)
        return point;
    ReportLayoutProblem(Where(section, key) + "=" + std::to_string(point.x) + "," + std::to_string(point.y) +
                        " lies outside the " + std::to_string(kMainClientWidth) + " x " +
                        std::to_string(kMainClientHeight) + " window; not placed");
    return def;
}

int ReadCheckedFontSize(TmiFile& config, std::string_view section, std::string_view key, int def) {
    // A malformed value returns def at once, so the range check and its second report are skipped.
    if (ReportedMalformedInteger(config, section, key, def)) return def;
    const int size = config.ReadInteger(section, key, def);
    if (size >= kMinFontSize && size <= kMaxFontSize) return size;
    ReportLayoutProblem(Where(section, key) + "=" + std::to_string(size) + " is not a font size of " +
                        std::to_string(kMinFontSize) + " to " + std::to_string(kMaxFontSize) + " points; " +
                        std::to_string(def) + " used");
    return def;
}

int ReadCheckedExtent(TmiFile& config, std::string_view section, std::string_view key, int def, int limit) {
    if (ReportedMalformedInteger(config, section, key, def)) return def;
    const int value = config.ReadInteger(section, key, def);
    if (value >= 1 && value <= limit) return value;
    ReportLayoutProblem(Where(section, key) + "=" + std::to_string(value) + " is not a size of 1 to " +
                        std::to_string(limit) + " pixels; " + std::to_string(def) + " used");
    return def;
}

std::string LimitDescription(std::string text, int item) {
    if (text.size() <= kMaxDescriptionBytes) return text;
    const size_t full = text.size();
    size_t cut = kMaxDescriptionBytes;
    // Not inside a UTF-8 sequence.
    while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80)
        --cut;
    text.resize(cut);
    ReportLayoutProblem("[Item_" + std::to_string(item) + "] Description has " + std::to_string(full) +
                        " bytes; the first " + std::to_string(cut) + " are shown");
    return text;
}

} // namespace kor
