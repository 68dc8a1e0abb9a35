#pragma once
// 32-bit program addresses for the memory requests. The request blocks carry the program's
// buffer address in 32 bits; a 32-bit build passes the pointer itself, a 64-bit build hands out
// handles from this table so the in-process stand-in device can reach the buffer (with its
// length checked). A real driver only works with a 32-bit build.
#include <cstddef>
#include <cstdint>

namespace kor {

// 0 when the table is full.
uint32_t RegisterProgramBuffer(void* buffer, size_t length);
void UnregisterProgramBuffer(uint32_t address);
// The buffer behind a program address when [address, address + length) lies within one
// registered buffer (a 32-bit build: the pointer itself); null otherwise.
void* ProgramPointer(uint32_t address, size_t length);

// Registers a buffer for the duration of one request.
class ScopedProgramBuffer {
public:
    ScopedProgramBuffer(void* buffer, size_t length) : m_address(RegisterProgramBuffer(buffer, length)) {}
    ~ScopedProgramBuffer() { UnregisterProgramBuffer(m_address); }
    ScopedProgramBuffer(const ScopedProgramBuffer&) = delete;
    ScopedProgramBuffer& operator=(const ScopedProgramBuffer&) = delete;
    uint32_t Address() const { return m_address; }

private:
    uint32_t m_address;
};

} // namespace kor
