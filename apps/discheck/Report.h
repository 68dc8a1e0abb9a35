#pragma once
// The text, JSON and matrix forms of discheck's output.
#include "DiscRun.h"
#include <string>
#include <vector>

namespace kor {

std::string JsonQuote(const std::string& text);
std::string TextReport(const DiscRun& run);
std::string JsonReport(const DiscRun& run);
// How many scripts a time limit cut off, and whether the checker's script time is gone (after
// `last`, the run that ended last).
std::string ScriptStoppedLine(uint32_t stopped, const DiscRun& last);
// One line of the JSON lines of a profile folder: {"profile":name, ...the report} for a profile
// that ran, {"profile":name,"error":reason} for one that could not be run.
std::string ProfileJsonLine(const std::string& name, const std::string& error, const DiscRun& run);

} // namespace kor
