#include "Platform/Posix/IconvCodec.h"

#include <iconv.h>

#include <cerrno>
#include <string>

namespace kor {
namespace {

// Windows names a code page by number; iconv knows most of them as "CP<number>".
std::string IconvName(uint32_t codePage) {
    switch (codePage) {
    case 65001:
        return "UTF-8";
    case 20127:
        return "ASCII";
    case 28591:
        return "ISO-8859-1";
    default:
        return "CP" + std::to_string(codePage);
    }
}

class IconvCodec final : public ITextCodec {
public:
    bool ToUtf8(uint32_t codePage, std::string_view bytes, std::string& out) override {
        out.clear();
        // A descriptor keeps shift state, so each call gets its own and threads never share one.
        iconv_t cd = iconv_open("UTF-8", IconvName(codePage).c_str());
        if (cd == reinterpret_cast<iconv_t>(-1)) return false;
        std::string input(bytes);
        char* in = input.data();
        size_t inLeft = input.size();
        std::string result(input.size() * 4 + 4, '\0');
        char* to = result.data();
        size_t outLeft = result.size();
        size_t done = iconv(cd, &in, &inLeft, &to, &outLeft);
        iconv_close(cd);
        if (done == static_cast<size_t>(-1) || inLeft != 0) return false;
        result.resize(result.size() - outLeft);
        out = std::move(result);
        return true;
    }
};

} // namespace

std::unique_ptr<ITextCodec> MakeIconvCodec() {
    return std::make_unique<IconvCodec>();
}

} // namespace kor
