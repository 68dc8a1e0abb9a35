#include "Platform/Win32/Win32Crypto.h"

#include "Platform/Win32/WinApi.h"

#include <bcrypt.h>

#include <cstring>

namespace kor {
namespace {

using OpenAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE*, LPCWSTR, LPCWSTR, ULONG);
using GetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG*, ULONG);
using SetProperty = NTSTATUS(WINAPI*)(BCRYPT_HANDLE, LPCWSTR, PUCHAR, ULONG, ULONG);
using GenerateSymmetricKey = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, BCRYPT_KEY_HANDLE*, PUCHAR, ULONG, PUCHAR, ULONG,
                                               ULONG);
using Crypt = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE, PUCHAR, ULONG, VOID*, PUCHAR, ULONG, PUCHAR, ULONG, ULONG*, ULONG);
using DestroyKey = NTSTATUS(WINAPI*)(BCRYPT_KEY_HANDLE);
using GenRandom = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, PUCHAR, ULONG, ULONG);
using CloseAlgorithmProvider = NTSTATUS(WINAPI*)(BCRYPT_ALG_HANDLE, ULONG);

constexpr ULONG kUseSystemPreferredRng = 0x00000002;

class BCryptCrypto : public ICrypto {
public:
    BCryptCrypto() : m_module(LoadLibraryW(L"Bcrypt.dll")) {
        if (!m_module) return;
        bool all = Resolve(m_open, "BCryptOpenAlgorithmProvider") & Resolve(m_getProperty, "BCryptGetProperty") &
                   Resolve(m_setProperty, "BCryptSetProperty") &
                   Resolve(m_generateKey, "BCryptGenerateSymmetricKey") & Resolve(m_encrypt, "BCryptEncrypt") &
                   Resolve(m_decrypt, "BCryptDecrypt") & Resolve(m_destroyKey, "BCryptDestroyKey") &
                   Resolve(m_random, "BCryptGenRandom") & Resolve(m_close, "BCryptCloseAlgorithmProvider");
        m_ready = all;
    }
    ~BCryptCrypto() override {
        if (m_module) FreeLibrary(m_module);
    }
    BCryptCrypto(const BCryptCrypto&) = delete;
    BCryptCrypto& operator=(const BCryptCrypto&) = delete;

    bool Available() const override { return m_ready; }

    bool Random(uint8_t* out, size_t length) override {
        return m_ready && length <= 0xFFFFFFFF &&
               BCRYPT_SUCCESS(m_random(nullptr, out, static_cast<ULONG>(length), kUseSystemPreferredRng));
    }

    bool EncryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return Run(true, key, iv, in, length, out);
    }
    bool DecryptCbc(const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
                    std::vector<uint8_t>& out) override {
        return Run(false, key, iv, in, length, out);
    }

private:
    template <typename F> bool Resolve(F& f, const char* name) {
        f = reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(m_module, name)));
        return f != nullptr;
    }

    bool Run(bool encrypt, const uint8_t* key, const uint8_t* iv, const uint8_t* in, size_t length,
             std::vector<uint8_t>& out) {
        out.clear();
        if (!m_ready || length > 0x10000000) return false;
        BCRYPT_ALG_HANDLE alg = nullptr;
        if (!BCRYPT_SUCCESS(m_open(&alg, BCRYPT_AES_ALGORITHM, nullptr, 0))) return false;
        bool ok = false;
        BCRYPT_KEY_HANDLE keyHandle = nullptr;
        // CBC is the provider's default chaining; setting it keeps that explicit.
        m_setProperty(alg, BCRYPT_CHAINING_MODE, reinterpret_cast<PUCHAR>(const_cast<wchar_t*>(BCRYPT_CHAIN_MODE_CBC)),
                      sizeof(BCRYPT_CHAIN_MODE_CBC), 0);
        uint8_t keyCopy[32];
        std::memcpy(keyCopy, key, 32);
        if (BCRYPT_SUCCESS(m_generateKey(alg, &keyHandle, nullptr, 0, keyCopy, 32, 0))) {
            uint8_t ivCopy[16];
            std::memcpy(ivCopy, iv, 16);
            ULONG needed = 0;
            Crypt call = encrypt ? m_encrypt : m_decrypt;
            PUCHAR input = const_cast<PUCHAR>(in);
            if (BCRYPT_SUCCESS(call(keyHandle, input, static_cast<ULONG>(length), nullptr, ivCopy, 16, nullptr, 0,
                                    &needed, BCRYPT_BLOCK_PADDING))) {
                out.resize(needed);
                std::memcpy(ivCopy, iv, 16);
                ULONG written = 0;
                ok = BCRYPT_SUCCESS(call(keyHandle, input, static_cast<ULONG>(length), nullptr, ivCopy, 16,
                                         out.data(), needed, &written, BCRYPT_BLOCK_PADDING));
                out.resize(ok ? written : 0);
            }
            SecureZeroMemory(ivCopy, sizeof ivCopy);
            m_destroyKey(keyHandle);
        }
        SecureZeroMemory(keyCopy, sizeof keyCopy);
        m_close(alg, 0);
        return ok;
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
};

}  // namespace

std::unique_ptr<ICrypto> MakeBCryptCrypto() { return std::make_unique<BCryptCrypto>(); }

}  // namespace kor
