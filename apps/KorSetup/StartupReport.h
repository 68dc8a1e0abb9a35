#pragma once

namespace kor {

// The main window's construction and first showing, as far as they reach without a window:
// console, start-up header, configuration search and reading. False when start-up failed.
bool RunStartup();

} // namespace kor
