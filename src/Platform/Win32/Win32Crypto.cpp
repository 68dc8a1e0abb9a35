/*
 * Implements AES-256-CBC and random bytes through BCrypt functions that the constructor looks up
 * in the loaded library. The object is available only when every function resolved. The AES
 * provider is opened once, on first use, and shared by later calls. Each encryption or decryption
 * creates a key from a 32-byte copy, runs once, destroys the key and zeroes every copy. PKCS#7
 * padding is added and checked in this code.
 */
#include "Platform/Win32/Win32Crypto.h"

#include "Platform/Win32/WinApi.h"

#include <bcrypt.h>

#include <cstring>
#include <mutex>

namespace kor {
namespace {

using OpenAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using GetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
using SetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG);
using GenerateSymmetricKey = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, PUCHAR,
                                               ULONG, ULONG);
using Crypt = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, PUCHAR, ULONG, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG*,
                                ULONG);
using DestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
using CloseAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);

// Passed with a null algorithm handle so BCryptGenRandom uses the system's preferred generator.
constexpr ULONG kUseSystemPreferredRng = 0x00000002;

class BCryptCrypto : public ICrypto {
public:
    BCryptCrypto() : m_module(LoadLibraryW(L"Bcrypt.dll")) {
        if (!m_module) return;
        // The bitwise & runs every Resolve without short-circuiting, and the object is ready only
        // if all of them succeed.
        bool all = Resolve(m_open, "BCryptOpenAlgorithmProvider") &
                   Resolve(m_getProperty, "BCryptGetProperty") & Resolve(m_setProperty, "BCryptSetProperty") &
                   Resolve(m_generateKey, "BCryptGenerateSymmetricKey") &
                   Resolve(m_encrypt, "BCryptEncrypt") & Resolve(m_decrypt, "BCryptDecrypt") &
                   Resolve(m_destroyKey, "BCryptDestroyKey") & Resolve(m_random, "BCryptGenRandom") &
                   Resolve(m_close, "BCryptCloseAlgorithmProvider");
        m_ready = all;
    }
    // m_alg is set only by Provider, which runs only when ready, so m_close is resolved whenever
    // it is called here.
    ~BCryptCrypto() override {
        if (m_alg) m_close(m_alg, 0);
        if (m_module) FreeLibrary(m_module);
    }
    BCryptCrypto(const BCryptCrypto&) = delete;
    BCryptCrypto& operator=(const BCryptCrypto&) = delete;

    bool Available() const override { return m_ready; }

    // The length must fit in a ULONG; the call fails without writing when the object is not ready.
    bool Random(uint8_t* out, size_t length) override {
        return m_ready && length <= 0xFFFFFFFF &&
               BCRYPT_SUCCESS(m_random(nullptr, out, static_cast<ULONG>(length), kUseSystemPreferredRng));
    }

    // key must point to 32 bytes and iv to 16. The output is always longer than the input: it is
    // rounded up to the next whole block, with a full block added when the length is already a
    // multiple of 16.
    bool EncryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return Run(true, key, iv, in, length, out);
    }
    bool DecryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return Run(false, key, iv, in, length, out);
    }

private:
    // FARPROC is cast through void* to the exact pointer type; the result is null when the name is
    // missing.
    template <typename F> bool Resolve(F& f, const char* name) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
        return f != nullptr;
    }

    // The AES provider is opened once: opening it costs more than a whole small request.
    BCRYPT_ALG_HANDLE Provider() {
        // If opening fails, m_alg stays null and call_once never retries, so every later Run
        // fails. The result of setting the property is ignored.
        std::call_once(m_openOnce, [this] {
            BCRYPT_ALG_HANDLE alg = nullptr;
            if (!BCRYPT_SUCCESS(m_open(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0))) return;
            // CBC is the provider's default chaining; setting it keeps that explicit.
            m_setProperty(alg, BCRYPT_CHAINING_MODE,
                          reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                          sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
            m_alg = alg;
        });
        return m_alg;
    }

    // Padding is added and checked here rather than by the provider: some providers (Wine's)
    // do not check PKCS#7 padding on decryption, and a bad envelope must fail everywhere.
    bool Run(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
             std::vector<uint8_t>& out) {
        out.clear();
        // A 0x10000000-byte (256 MiB) limit keeps the padded size well within ULONG.
        if (!m_ready || length > 0x10000000) return false;
        // Ciphertext must be a non-empty number of whole blocks.
        if (!encrypt && (length == 0 || length % 16 != 0)) return false;
        BCRYPT_ALG_HANDLE alg = Provider();
        if (!alg) return false;
        std::vector<uint8_t> data(in, in + length);
        // Adds 1 to 16 padding bytes. For example, a length of 20 gets twelve bytes of value 12,
        // giving 32; a length of 32 gets sixteen bytes of value 16, giving 48.
        if (encrypt) data.insert(data.end(), 16 - length % 16, static_cast<uint8_t>(16 - length % 16));
        bool ok = false;
        BCRYPT_KEY_HANDLE keyHandle = nullptr;
        uint8_t keyCopy[32];
        // Copies the key because the API takes a non-const buffer, and copies the IV because the
        // provider updates the IV buffer in place; the caller's iv stays unchanged.
        std::memcpy(keyCopy, key, 32);
        if (BCRYPT_SUCCESS(m_generateKey(alg, &keyHandle, nullptr, 0, keyCopy, 32, 0))) {
            uint8_t ivCopy[16];
            std::memcpy(ivCopy, iv, 16);
            Crypt call = encrypt ? m_encrypt : m_decrypt;
            out.resize(data.size());
            ULONG written = 0;
            // No provider padding flag is passed, so the output must be exactly the input size;
            // anything else counts as failure.
            ok = BCRYPT_SUCCESS(call(keyHandle, data.data(), static_cast<ULONG>(data.size()), nullptr, ivCopy,
                                     16, out.data(), static_cast<ULONG>(out.size()), &written, 0)) &&
                 written == data.size();
            // A failed decryption or bad padding wipes and empties out, so the caller never sees
            // partial plaintext.
            if (ok && !encrypt) ok = StripPadding(out);
            if (!ok) {
                SecureZeroMemory(out.data(), out.size());
                out.clear();
            }
            SecureZeroMemory(ivCopy, sizeof ivCopy);
            m_destroyKey(keyHandle);
        }
        SecureZeroMemory(keyCopy, sizeof keyCopy);
        SecureZeroMemory(data.data(), data.size());
        return ok;
    }

    // plain is never empty here, because decryption requires at least 16 bytes. For example, if
    // the last byte is 3 and the last three bytes are all 3, three bytes are removed; a last byte
    // of 0 or more than 16 fails.
    static bool StripPadding(std::vector<uint8_t>& plain) {
        uint8_t pad = plain.back();
        if (pad == 0 || pad > 16 || pad > plain.size()) return false;
        for (size_t i = plain.size() - pad; i < plain.size(); ++i) {
            if (plain[i] != pad) return false;
        }
        plain.resize(plain.size() - pad);
        return true;
    }

    HMODULE m_module = nullptr;
    bool m_ready = false;
    OpenAlgorithmProvider m_open = nullptr;
    GetProperty m_getProperty = nullptr;
    SetProperty m_setProperty = nullptr;
    GenerateSymmetricKey m_generateKey = nullptr;
    Crypt m_encrypt = nullptr;
    Crypt m_decrypt = nullptr;
    DestroyKey m_destroyKey = nullptr;
    GenRandom m_random = nullptr;
    CloseAlgorithmProvider m_close = nullptr;
    std::once_flag m_openOnce;
    BCRYPT_ALG_HANDLE m_alg = nullptr;
};

} // namespace

// Constructing the object never fails; callers check Available before use.
std::unique_ptr<ICrypto> MakeBCryptCrypto() {
    return std::make_unique<BCryptCrypto>();
}

} // namespace kor
