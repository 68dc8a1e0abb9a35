#pragma once
// A log sink that drops every line, so a benchmark measures the work and not the console.
#include <string_view>

#include "Module/Utility/Log.h"

namespace kor {

class QuietLog : public ILogSink {
public:
    void WriteLine(std::string_view) override {}
    void WriteTagged(std::string_view, std::string_view, int) override {}
    void Trace(std::string_view) override {}
};

} // namespace kor
