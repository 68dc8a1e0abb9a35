#pragma once
// TEMPORARY (not committed): replaced by the selection window branch.
#include <cstdint>
#include <string>
#include <vector>
#include <windows.h>
namespace kor {
class TKorNetCore;
class TCustomIniFile;
bool ShowSelectInstallForm(HWND owner, TKorNetCore* core, TCustomIniFile& config, const std::string& caption,
                           const std::vector<int32_t>& candidatesWithMarker, std::vector<int32_t>& items,
                           std::vector<int32_t>& sources);
}
