/*
 * Converts text in a given Windows code page to UTF-8 by way of UTF-16, refusing input that holds
 * bytes invalid in that code page. A first MultiByteToWideChar call measures the wide length, a
 * second fills a buffer of exactly that length, and the wide text is then turned to UTF-8.
 */
#include "Platform/Win32/Win32TextCodec.h"

#include <climits>

#include "Platform/Win32/WinApi.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

class Win32TextCodec final : public ITextCodec {
public:
    // out is cleared first; empty input succeeds with empty output.
    bool ToUtf8(uint32_t codePage, std::string_view bytes, std::string& out) override {
        out.clear();
        if (bytes.empty()) return true;
        // The API takes an int length, so larger input is refused.
        if (bytes.size() > INT_MAX) return false;
        const int size = static_cast<int>(bytes.size());
        // With MB_ERR_INVALID_CHARS an invalid byte fails the whole call instead of being
        // replaced, and the length comes back as zero.
        int length = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, nullptr, 0);
        if (length <= 0) {
            LogApiError("MultiByteToWideChar", "code page " + std::to_string(codePage), GetLastError());
            return false;
        }
        std::wstring wide(static_cast<size_t>(length), L'\0');
        int written =
            MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes.data(), size, wide.data(), length);
        // A short write fails without a log entry.
        if (written != length) return false;
        out = FromWide(wide);
        return true;
    }
};

} // namespace

std::unique_ptr<ITextCodec> MakeWin32TextCodec() {
    return std::make_unique<Win32TextCodec>();
}

} // namespace kor
