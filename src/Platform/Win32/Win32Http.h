#pragma once
// HTTP over WinINet: a direct connection (no proxy) that bypasses every cache. Probes and
// whole-file loads use a blocking handle; a streaming transfer uses an asynchronous handle
// whose status callback reports each completed request.
#include <memory>

#include "Platform/Http.h"

namespace kor {

std::unique_ptr<IHttp> MakeWin32Http();

} // namespace kor
