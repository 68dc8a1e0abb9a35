#include "Network/ZipStream.h"

#include "Platform/Machine.h"

namespace kor {
namespace {

using Stream = ZipReader::Stream;

voidpf StreamOpen(voidpf opaque, const void*, int) {
    return opaque;
}
uLong StreamRead(voidpf, voidpf stream, void* buf, uLong size) {
    auto* archive = static_cast<Stream*>(stream);
    uLong done = 0;
    while (done < size) {
        int64_t n = archive->reader->Read(static_cast<char*>(buf) + done, size - done);
        if (n <= 0) break;
        done += static_cast<uLong>(n);
    }
    archive->pos += done;
    return done;
}
uLong StreamWrite(voidpf, voidpf, const void*, uLong) {
    return 0;
}
ZPOS64_T StreamTell(voidpf, voidpf stream) {
    return static_cast<Stream*>(stream)->pos;
}
long StreamSeek(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
    auto* archive = static_cast<Stream*>(stream);
    uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET   ? 0
                    : origin == ZLIB_FILEFUNC_SEEK_CUR ? archive->pos
                                                       : archive->size;
    if (offset > archive->size || base + offset > archive->size) return -1;
    if (!archive->reader->Seek(base + offset)) return -1;
    archive->pos = base + offset;
    return 0;
}
int StreamClose(voidpf, voidpf) {
    return 0;
}
int StreamError(voidpf, voidpf) {
    return 0;
}

} // namespace

ZipReader::ZipReader(const std::string& path) {
    m_stream.reader = Files().OpenRead(path);
    int64_t size = m_stream.reader ? m_stream.reader->Size() : -1;
    if (size < 0) return;
    m_readable = true;
    m_stream.size = static_cast<uint64_t>(size);
    zlib_filefunc64_def hooks{};
    hooks.zopen64_file = StreamOpen;
    hooks.zread_file = StreamRead;
    hooks.zwrite_file = StreamWrite;
    hooks.ztell64_file = StreamTell;
    hooks.zseek64_file = StreamSeek;
    hooks.zclose_file = StreamClose;
    hooks.zerror_file = StreamError;
    hooks.opaque = &m_stream;
    m_zip = unzOpen2_64("", &hooks);
}

ZipReader::~ZipReader() {
    if (m_zip) unzClose(m_zip);
}

} // namespace kor
