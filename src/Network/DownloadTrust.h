#pragma once
// The check a program from the maker's servers passes before it runs: a downloaded item, the
// app-store client or an installer unpacked from a downloaded archive runs only when its content
// is what the catalogue's SHA-256 vouches for, or when it carries a valid code signature, or when
// the settings allow unverified downloads (a maker's test servers). Programs elsewhere (the disc,
// installed programs) are not checked. Nothing is remembered between runs: the check reads the
// files again each time, so it holds after a restart too.
#include <cstdint>
#include <string>
#include <vector>

namespace kor {

class TKorNetCore;

// Where a downloaded item's files may have come from.
struct DownloadOrigin {
    int32_t item = 0;
    std::string expectedSha256;            // the catalogue's hash of the item's download; empty: none
    std::vector<std::string> archives;     // the item's downloaded file, as far as it is known
    std::vector<std::string> discArchives; // archives of the disc, whose entries count as disc files
    bool allowUnverified = false;
};

// The origin of item's downloads from the core's tables, the configuration's URL of the item
// (the download's destination once it was fetched) and the core's settings.
DownloadOrigin DownloadOriginOf(const TKorNetCore& core, int32_t item);

// True when the path lies where downloads land: the work folder or the folder of downloaded files.
bool IsDownloadLocation(const std::string& path);

// True when the path, resolved ("." and ".." included), lies inside the folder and is not the
// folder itself: names from the servers must not lead a download, an extraction or a program
// start out of the folders downloads own. A refusal is logged with the file and the reason, what
// telling what the path was for.
bool StaysInside(const std::string& path, const std::string& folder, const std::string& what);

// Whether the program may run. A program outside the download locations always may. A refusal,
// and a run the settings allow unchecked, are logged with the file and the reason.
bool MayRunProgram(const std::string& path, const DownloadOrigin& origin);

// Hex SHA-256 digests of the archive's file entries that the path ends with ("\" + the entry's
// name as the extraction writes it, any case); empty when none does or the archive is unreadable.
std::vector<std::string> ArchiveEntryDigests(const std::string& archive, const std::string& path);

} // namespace kor
