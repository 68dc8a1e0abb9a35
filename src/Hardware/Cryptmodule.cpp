/*
 * Wraps an ICrypto provider, the one passed in or else the current machine's. Every operation
 * returns false while there is no provider or it reports itself unavailable; the CBC calls pass
 * key, iv and buffers straight through.
 */
#include "Hardware/Cryptmodule.h"

#include "Platform/Machine.h"

namespace kor {

TCryptography::TCryptography(ICrypto* crypto) : m_crypto(crypto ? crypto : CurrentMachine().Crypto()) {}

bool TCryptography::Ready() const {
    return m_crypto && m_crypto->Available();
}

bool TCryptography::Random(uint8_t* out, size_t length) {
    return Ready() && m_crypto->Random(out, length);
}

bool TCryptography::Encrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                            std::vector<uint8_t>& out) {
    return Ready() && m_crypto->EncryptCbc(key, iv, in, length, out);
}

bool TCryptography::Decrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                            std::vector<uint8_t>& out) {
    return Ready() && m_crypto->DecryptCbc(key, iv, in, length, out);
}

// Writes through a volatile pointer so the compiler cannot drop the zeroing of a buffer that is
// never read again.
void SecureZero(void* data, size_t length) {
    volatile uint8_t* p = static_cast<volatile uint8_t*>(data);
    while (length--)
        *p++ = 0;
}

} // namespace kor
