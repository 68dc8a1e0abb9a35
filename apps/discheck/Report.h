#pragma once
// The text, JSON and matrix forms of discheck's output.
#include "DiscRun.h"
#include <string>
#include <vector>

namespace kor {

std::string JsonQuote(const std::string& text);
std::string TextReport(const DiscRun& run);
std::string JsonReport(const DiscRun& run);
// Items as rows, profiles as columns: "+" where the item is offered, the flag names where not.
std::string MatrixReport(const std::vector<std::string>& profileNames, const std::vector<DiscRun>& runs);

} // namespace kor
