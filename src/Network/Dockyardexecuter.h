#pragma once
// The app-store launcher: makes sure the maker's app-store client is installed (installing it
// silently when it is not), starts it on its update page and ends once its process runs.
#include <string>

#include "Network/Corethread.h"

namespace kor {

// Starts one launcher on a thread of its own that frees itself; onDone runs on the main thread
// when it ends. False when the thread could not be started.
bool StartDockyardExecuter(const std::string& installerPath, CoreDone onDone, MainThreadQueue* completions);

} // namespace kor
