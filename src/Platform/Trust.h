#pragma once
// Whether a downloaded program carries a valid code signature.
#include <string>

namespace kor {

enum class SignatureVerdict {
    Valid,    // signed, and the signature and its chain check out
    Unsigned, // no signature at all
    Invalid,  // signed, but the signature, the file or the chain does not check out
    Unknown,  // the check itself could not run
};

class ITrust {
public:
    virtual ~ITrust() = default;
    virtual SignatureVerdict VerifySignature(const std::string& path) = 0;
};

const char* VerdictName(SignatureVerdict verdict);

} // namespace kor
