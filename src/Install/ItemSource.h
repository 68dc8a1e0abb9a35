#pragma once
// Where an item's files come from: the disc or the download server. 0 in a stored source list
// means not chosen and reads as the disc.
#include <cstdint>

namespace kor {

enum ItemSourceMode : int32_t { kSourceDisc = 1, kSourceServer = 2 };

} // namespace kor
