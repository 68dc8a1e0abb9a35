#pragma once
#include <memory>

#include "Platform/OsInfo.h"

namespace kor {

// The version record from ntdll's RtlGetVersion (the true version whatever the manifest says),
// else GetVersionExW; the native architecture, WOW64 state, product type and the two metrics.
// Functions missing on old systems are looked up by name.
std::unique_ptr<IOsInfo> MakeWin32OsInfo();

} // namespace kor
