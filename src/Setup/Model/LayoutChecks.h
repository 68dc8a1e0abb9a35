#pragma once
// Skin values a disc may get wrong: colours, places, font sizes, extents and overlong texts. The
// window keeps working on a sane value, and each problem is logged once per layout load (the
// readers run again on every tab change and hover, the log line should not).
#include <string>
#include <string_view>

#include "Config/IniFile.h"

namespace kor {

// The index's default of an integer key; 0 when it has none.
int IniIntegerDefault(std::string_view section, std::string_view key);

// Forgets what was reported, so the next layout load reports its problems again.
void ResetLayoutReports();
// Logs the line unless the same line was logged since the last reset.
void ReportLayoutProblem(const std::string& line);

// ReadColor's value (the low 8 bits of each number, 0 for text that is no number); a text that is
// not three numbers 0 to 255 is reported with the colour it gives.
ColorRef ReadCheckedColour(TmiFile& config, std::string_view section, std::string_view key,
                           std::string_view defText);

// ReadPoint; a point outside the client area is reported and counts as not given (def).
IniPoint ReadCheckedPoint(TmiFile& config, std::string_view section, std::string_view key, IniPoint def = {});

// Font sizes in points outside 1 to 200 fall back to def, reported.
inline constexpr int kMinFontSize = 1;
inline constexpr int kMaxFontSize = 200;
int ReadCheckedFontSize(TmiFile& config, std::string_view section, std::string_view key, int def);

// A width or height in pixels outside 1 to limit falls back to def, reported.
int ReadCheckedExtent(TmiFile& config, std::string_view section, std::string_view key, int def, int limit);

// Descriptions longer than this are cut (at a character start), reported; the panel shows a few
// hundred characters and every paint lays the whole text out again.
inline constexpr size_t kMaxDescriptionBytes = 8 * 1024;
std::string LimitDescription(std::string text, int item);

} // namespace kor
