#pragma once
// Writes small ZIP archives for tests.
#include <gtest/gtest.h>
#include <minizip/zip.h>

#include <string>
#include <utility>
#include <vector>

namespace kortest {

// utf8Names: the entries carry the archive's UTF-8 mark; otherwise their bytes are as given.
inline void MakeZip(const std::string& hostPath,
                    const std::vector<std::pair<std::string, std::string>>& entries, bool utf8Names = false) {
    zipFile zip = zipOpen64(hostPath.c_str(), APPEND_STATUS_CREATE);
    ASSERT_NE(zip, nullptr);
    for (const auto& [name, data] : entries) {
        zip_fileinfo info{};
        info.tmz_date = {0, 30, 12, 15, 5, 2021}; // 2021-06-15 12:30:00
        const uLong flags = utf8Names ? 1u << 11 : 0u;
        ASSERT_EQ(zipOpenNewFileInZip4(zip, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, Z_DEFLATED,
                                       Z_DEFAULT_COMPRESSION, 0, -MAX_WBITS, DEF_MEM_LEVEL,
                                       Z_DEFAULT_STRATEGY, nullptr, 0, 0, flags),
                  ZIP_OK);
        zipWriteInFileInZip(zip, data.data(), static_cast<unsigned>(data.size()));
        zipCloseFileInZip(zip);
    }
    zipClose(zip, nullptr);
}

} // namespace kortest
