#pragma once
// The 104-byte request envelope (little-endian):
//   0 +2 random | 2 +4 IV length (16) | 6 +16 IV | 22 +5 random | 27 +16 key block |
//   43 +7 random | 50 +48 ciphertext | 98 +4 ciphertext length (48) | 102 +2 random
// The ciphertext is the 40-byte plain request (code, zero, 32-byte parameter block) under
// AES-256-CBC/PKCS#7 with a per-request key: the 32 shared key characters with bytes 13..28
// replaced by the key block.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace kor {

class TCryptography;

inline constexpr size_t kEnvelopeSize = 104;
inline constexpr size_t kPlainRequestSize = 40;
inline constexpr size_t kCipherSize = 48;
inline constexpr size_t kMaxParameterBlock = 32;
inline constexpr size_t kSharedKeyLength = 32;

using Envelope = std::array<uint8_t, kEnvelopeSize>;

// Builds the per-request key into key (32 bytes).
void MakeRequestKey(std::string_view sharedKey, const uint8_t* keyBlock, uint8_t* key);

// False when the block is longer than 32 bytes, the key is not 32 characters or crypto fails.
bool SealEnvelope(TCryptography& crypt, std::string_view sharedKey, uint32_t code, const void* block,
                  size_t blockLength, Envelope& out);

enum class EnvelopeError {
    None,
    Size,         // the envelope is not 104 bytes
    IvLength,     // field at 2 is not 16
    CipherLength, // field at 98 is not 48
    Decipher,     // bad key or padding
    PlainLength,  // the deciphered request is not 40 bytes
    Reserved,     // the word at 4 is not zero
};

struct OpenedRequest {
    uint32_t code = 0;
    std::array<uint8_t, kMaxParameterBlock> block{};
};

EnvelopeError OpenEnvelope(TCryptography& crypt, std::string_view sharedKey, const uint8_t* data,
                           size_t length, OpenedRequest& out);

} // namespace kor
