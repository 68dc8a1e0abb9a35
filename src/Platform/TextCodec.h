#pragma once
// Text written in a Windows code page (archive entry names without the UTF-8 mark, for one)
// turned into the program's UTF-8.
#include <cstdint>
#include <string>
#include <string_view>

namespace kor {

class ITextCodec {
public:
    virtual ~ITextCodec() = default;
    // False when the code page is unknown here or the bytes are not text in it.
    virtual bool ToUtf8(uint32_t codePage, std::string_view bytes, std::string& out) = 0;
};

} // namespace kor
