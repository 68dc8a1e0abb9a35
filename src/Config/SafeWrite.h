#pragma once
// Writing a file so that a failure part-way never leaves it half written.
#include <string>
#include <string_view>

namespace kor {

// Writes bytes to a temporary file beside path and then moves it over path. On any failure the
// file at path is left as it was, the temporary file is removed, and one log line tells why.
bool WriteFileReplacing(const std::string& path, std::string_view bytes);

} // namespace kor
