/*
 * Maps a signature verdict to message text; any value outside the three named cases, including
 * Unknown, reads as not checked.
 */
#include "Platform/Trust.h"

namespace kor {

const char* VerdictName(SignatureVerdict verdict) {
    switch (verdict) {
    case SignatureVerdict::Valid:
        return "valid signature";
    case SignatureVerdict::Unsigned:
        return "no signature";
    case SignatureVerdict::Invalid:
        return "invalid signature";
    default:
        return "signature not checked";
    }
}

} // namespace kor
