#pragma once
// AES-256-CBC and random bytes for the driver request envelope, over the platform crypto
// (BCrypt loaded by name on Windows, OpenSSL on the POSIX host).
#include <cstddef>
#include <cstdint>
#include <vector>

namespace kor {

class ICrypto;

class TCryptography {
public:
    // crypto null: the current machine's crypto (none installed: nothing works).
    explicit TCryptography(ICrypto* crypto = nullptr);

    // False when the crypto library or one of its functions is missing.
    bool Ready() const;
    bool Random(uint8_t* out, size_t length);
    // key 32 bytes, iv 16 bytes; PKCS#7 padding.
    bool Encrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                 std::vector<uint8_t>& out);
    bool Decrypt(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                 std::vector<uint8_t>& out);

private:
    ICrypto* m_crypto = nullptr;
};

// Overwrites key material in a way the optimiser keeps.
void SecureZero(void* data, size_t length);

} // namespace kor
