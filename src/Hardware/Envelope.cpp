#include "Hardware/Envelope.h"

#include <cstring>
#include <vector>

#include "Hardware/Cryptmodule.h"

namespace kor {
namespace {

constexpr size_t kIvLengthAt = 2, kIvAt = 6, kKeyBlockAt = 27, kCipherAt = 50, kCipherLengthAt = 98;
constexpr size_t kKeyBlockSize = 16, kIvSize = 16, kKeyBlockInKey = 13;

void PutLe32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetLe32(const uint8_t* p) {
    return p[0] | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}

}  // namespace

void MakeRequestKey(std::string_view sharedKey, const uint8_t* keyBlock, uint8_t* key) {
    std::memcpy(key, sharedKey.data(), kSharedKeyLength);
    std::memcpy(key + kKeyBlockInKey, keyBlock, kKeyBlockSize);
}

bool SealEnvelope(TCryptography& crypt, std::string_view sharedKey, uint32_t code, const void* block,
                  size_t blockLength, Envelope& out) {
    if (blockLength > kMaxParameterBlock || sharedKey.size() != kSharedKeyLength) return false;
    if (!crypt.Random(out.data(), out.size())) return false;
    uint8_t plain[kPlainRequestSize] = {};
    PutLe32(plain, code);
    if (blockLength) std::memcpy(plain + 8, block, blockLength);
    uint8_t key[kSharedKeyLength];
    MakeRequestKey(sharedKey, out.data() + kKeyBlockAt, key);
    std::vector<uint8_t> cipher;
    bool ok = crypt.Encrypt(key, out.data() + kIvAt, plain, sizeof plain, cipher) && cipher.size() == kCipherSize;
    SecureZero(key, sizeof key);
    SecureZero(plain, sizeof plain);
    if (!ok) return false;
    PutLe32(out.data() + kIvLengthAt, kIvSize);
    std::memcpy(out.data() + kCipherAt, cipher.data(), kCipherSize);
    PutLe32(out.data() + kCipherLengthAt, kCipherSize);
    return true;
}

EnvelopeError OpenEnvelope(TCryptography& crypt, std::string_view sharedKey, const uint8_t* data, size_t length,
                           OpenedRequest& out) {
    if (length != kEnvelopeSize || !data) return EnvelopeError::Size;
    if (GetLe32(data + kIvLengthAt) != kIvSize) return EnvelopeError::IvLength;
    if (GetLe32(data + kCipherLengthAt) != kCipherSize) return EnvelopeError::CipherLength;
    if (sharedKey.size() != kSharedKeyLength) return EnvelopeError::Decipher;
    uint8_t key[kSharedKeyLength];
    MakeRequestKey(sharedKey, data + kKeyBlockAt, key);
    std::vector<uint8_t> plain;
    bool ok = crypt.Decrypt(key, data + kIvAt, data + kCipherAt, kCipherSize, plain);
    SecureZero(key, sizeof key);
    EnvelopeError result = EnvelopeError::None;
    if (!ok) {
        result = EnvelopeError::Decipher;
    } else if (plain.size() != kPlainRequestSize) {
        result = EnvelopeError::PlainLength;
    } else if (GetLe32(plain.data() + 4) != 0) {
        result = EnvelopeError::Reserved;
    } else {
        out.code = GetLe32(plain.data());
        std::memcpy(out.block.data(), plain.data() + 8, kMaxParameterBlock);
    }
    if (!plain.empty()) SecureZero(plain.data(), plain.size());
    return result;
}

}  // namespace kor
