#pragma once
// Windows code pages through MultiByteToWideChar.
#include <memory>

#include "Platform/TextCodec.h"

namespace kor {

std::unique_ptr<ITextCodec> MakeWin32TextCodec();

} // namespace kor
