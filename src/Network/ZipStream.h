#pragma once
// A ZIP archive opened through the machine's file system for minizip: the archive is read in
// place, so only the reader's position and the library's own buffers are held whatever its size.
#include <minizip/unzip.h>

#include <cstdint>
#include <memory>
#include <string>

#include "Platform/Files.h"

namespace kor {

class ZipReader {
public:
    // Opens the archive; Handle() is null when the file cannot be read or is no ZIP archive.
    explicit ZipReader(const std::string& path);
    ~ZipReader();
    ZipReader(const ZipReader&) = delete;
    ZipReader& operator=(const ZipReader&) = delete;

    unzFile Handle() const { return m_zip; }
    // The archive file could be read (whether or not it is a ZIP archive).
    bool Readable() const { return m_readable; }

    // minizip's view of the file; public for the hooks only.
    struct Stream {
        std::unique_ptr<IFileReader> reader;
        uint64_t pos = 0;
        uint64_t size = 0;
    };

private:
    Stream m_stream;
    bool m_readable = false;
    unzFile m_zip = nullptr;
};

} // namespace kor
