#pragma once
// Authenticode checks through WinVerifyTrust.
#include <memory>

#include "Platform/Trust.h"

namespace kor {

std::unique_ptr<ITrust> MakeWin32Trust();

// What a WinVerifyTrust result (and the last error it left) means for a file.
SignatureVerdict VerdictFromTrustResult(long result, unsigned long lastError);

} // namespace kor
