#pragma once
// The Setup.ini editor: a modal window over the item table and the settings of one configuration
// file, opened by the disc maker from the main window.
#include <windows.h>

#include <string>

namespace kor {

// Shows the editor on configPath, owned by owner (disabled meanwhile), and returns whether the
// file was saved at least once before the window closed.
bool ShowConfigForm(HWND owner, const std::string& configPath);

} // namespace kor
