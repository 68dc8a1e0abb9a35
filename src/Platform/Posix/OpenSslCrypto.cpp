/*
 * Implements ICrypto over OpenSSL's EVP API. The AES-256-CBC cipher is fetched once when the
 * object is built, and RunCipher runs a whole encryption or decryption in one call on a context
 * kept per thread. Random bytes come from RAND_bytes, with small requests served from a 4 KiB pool
 * guarded by a mutex.
 */
#include "Platform/Posix/OpenSslCrypto.h"

#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include <climits>
#include <cstring>
#include <mutex>

namespace kor {
namespace {

struct CipherContext {
    EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
    ~CipherContext() { EVP_CIPHER_CTX_free(ctx); }
    CipherContext() = default;
    CipherContext(const CipherContext&) = delete;
    CipherContext& operator=(const CipherContext&) = delete;
};

bool RunCipher(const EVP_CIPHER* cipher, bool encrypt, const uint8_t* key, const uint8_t* iv,
               const uint8_t* in, size_t length, std::vector<uint8_t>& out) {
    out.clear();
    // EVP takes int lengths, and the buffer adds 32 bytes, so longer input is refused before it
    // could overflow.
    if (length > INT_MAX - 32) return false;
    // One context per thread, reset by each initialisation: creating one per call costs more than
    // the cipher itself on these 48-byte requests.
    thread_local CipherContext c;
    if (!c.ctx || !cipher) return false;
    if (EVP_CipherInit_ex2(c.ctx, cipher, key, iv, encrypt ? 1 : 0, nullptr) != 1) return false;
    // Padding on encryption adds at most one 16-byte block, so 32 spare bytes cover Update plus
    // Final.
    std::vector<uint8_t> buffer(length + 32);
    int written = 0;
    int tail = 0;
    // Final fails when decrypted padding is invalid, and the call then returns false with out left
    // empty.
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
    OpenSslCrypto() : m_cipher(EVP_CIPHER_fetch(nullptr, "AES-256-CBC", nullptr)) {}
    ~OpenSslCrypto() override {
        EVP_CIPHER_free(m_cipher);
        OPENSSL_cleanse(m_pool, sizeof m_pool);
    }
    OpenSslCrypto(const OpenSslCrypto&) = delete;
    OpenSslCrypto& operator=(const OpenSslCrypto&) = delete;

    bool Available() const override { return m_cipher != nullptr; }
    // Small requests come from a pool refilled 4 KiB at a time; handed-out bytes are wiped from it.
    bool Random(uint8_t* out, size_t length) override {
        // Requests over 1024 bytes skip the pool and go straight to RAND_bytes.
        if (length > sizeof m_pool / 4)
            return length <= INT_MAX && RAND_bytes(out, static_cast<int>(length)) == 1;
        std::lock_guard<std::mutex> lock(m_poolLock);
        // Example: with 4090 bytes used, a 16-byte request refills the whole pool and the 6
        // leftover bytes are never handed out.
        if (sizeof m_pool - m_poolUsed < length) {
            if (RAND_bytes(m_pool, sizeof m_pool) != 1) return false;
            m_poolUsed = 0;
        }
        std::memcpy(out, m_pool + m_poolUsed, length);
        OPENSSL_cleanse(m_pool + m_poolUsed, length);
        m_poolUsed += length;
        return true;
    }
    bool EncryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return RunCipher(m_cipher, true, key, iv, in, length, out);
    }
    bool DecryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return RunCipher(m_cipher, false, key, iv, in, length, out);
    }

private:
    EVP_CIPHER* m_cipher;
    std::mutex m_poolLock;
    uint8_t m_pool[4096];
    // Starts as fully used, so the first small request fills the pool.
    size_t m_poolUsed = sizeof m_pool;
};

} // namespace

std::unique_ptr<ICrypto> MakeOpenSslCrypto() {
    return std::make_unique<OpenSslCrypto>();
}

} // namespace kor
