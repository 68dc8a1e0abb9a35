#pragma once
// Facts about the Windows this program runs on that no version query tells.

namespace kor {

// True when ntdll exports wine_get_version: the "Windows" is Wine on another system.
bool RunningUnderWine();

} // namespace kor
