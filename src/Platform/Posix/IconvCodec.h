#pragma once
// Windows code pages through the C library's iconv, for the simulated machine on the POSIX host.
#include <memory>

#include "Platform/TextCodec.h"

namespace kor {

std::unique_ptr<ITextCodec> MakeIconvCodec();

} // namespace kor
