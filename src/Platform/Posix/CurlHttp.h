#pragma once
// HTTP for the simulated machine: libcurl on the host, answering like the Windows path does
// (direct connection, no cache, redirects followed, only the first answer's headers kept).
#include <memory>

#include "Platform/Http.h"

namespace kor {

std::unique_ptr<IHttp> MakeCurlHttp();

} // namespace kor
