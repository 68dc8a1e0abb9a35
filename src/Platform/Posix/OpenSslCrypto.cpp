#include "Platform/Posix/OpenSslCrypto.h"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>

namespace kor {
namespace {

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

bool RunCipher(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
               std::vector<uint8_t>& out) {
    out.clear();
    if (length > INT_MAX - 32) return false;
    CipherContext c;
    if (!c.ctx) return false;
    if (EVP_CipherInit_ex(c.ctx, EVP_aes_256_cbc(), nullptr, key, iv, encrypt ? 1 : 0) != 1) return false;
    std::vector<uint8_t> buffer(length + 32);
    int written = 0;
    int tail = 0;
    if (EVP_CipherUpdate(c.ctx, buffer.data(), &written, in, static_cast<int>(length)) != 1 ||
        EVP_CipherFinal_ex(c.ctx, buffer.data() + written, &tail) != 1) {
        return false;
    }
    buffer.resize(static_cast<size_t>(written + tail));
    out = std::move(buffer);
    return true;
}

class OpenSslCrypto : public ICrypto {
public:
    bool Available() const override { return true; }
    bool Random(uint8_t* out, size_t length) override {
        return length <= INT_MAX && RAND_bytes(out, static_cast<int>(length)) == 1;
    }
    bool EncryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return RunCipher(true, key, iv, in, length, out);
    }
    bool DecryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return RunCipher(false, key, iv, in, length, out);
    }
};

}  // namespace

std::unique_ptr<ICrypto> MakeOpenSslCrypto() { return std::make_unique<OpenSslCrypto>(); }

}  // namespace kor
