/*
 * Decides whether a program lying in the download folders may be started, trying in turn a match
 * of its SHA-256 with the catalogue's, a valid code signature, an entry of a downloaded archive
 * whose own hash matches the catalogue, an entry of a disc archive, and finally the setting that
 * allows unverified downloads. DownloadOriginOf gathers the item's catalogue hash, the candidate
 * archive paths and the disc archive that MayRunProgram then consults. ArchiveEntryDigests walks a
 * zip and hashes each file entry whose extracted name the program's path ends with. No state is
 * kept between calls, so every check reads the files again.
 */
#include "Network/DownloadTrust.h"

#include <memory>

#include "Config/ConfigReader.h"
#include "Config/DebugConsole.h"
#include "Install/FileCopy.h"
#include "Module/Utility/Text.h"
#include "Network/Corethread.h"
#include "Network/Korzipfileprocthread.h"
#include "Network/Sha256.h"
#include "Network/ZipStream.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr const char* kDiscLanArchive = "LANDRIVER.ZIP";

// An empty actual digest never matches, so an unreadable file cannot pass. The expected side is
// trimmed and compared in any case, so "ABC " matches "abc".
bool SameDigest(const std::string& actual, const std::string& expected) {
    return !actual.empty() && EqualsNoCase(actual, Trim(expected));
}

// Hex SHA-256 of the current entry's inflated content; empty when it cannot be read to its end.
std::string CurrentEntryDigest(unzFile zip) {
    // A negative read marks failure and zero marks the entry's end.
    if (unzOpenCurrentFile(zip) != UNZ_OK) return "";
    Sha256 hash;
    std::vector<char> chunk(kSha256FileChunk);
    bool ok = true;
    for (;;) {
        int n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        hash.Update(chunk.data(), static_cast<size_t>(n));
    }
    // Closing checks the entry's CRC.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    // An empty result tells the caller the entry could not be hashed, and the entry is then
    // skipped.
    return ok ? hash.FinishHex() : "";
}

bool AnyDigestIs(const std::vector<std::string>& digests, const std::string& wanted) {
    for (const std::string& d : digests)
        if (SameDigest(d, wanted)) return true;
    return false;
}

} // namespace

std::vector<std::string> ArchiveEntryDigests(const std::string& archive, const std::string& path) {
    std::vector<std::string> digests;
    ZipReader reader(archive);
    unzFile zip = reader.Handle();
    if (!zip) return digests;
    // The path is resolved and upper-cased once, so each entry name is compared case-insensitively
    // as a suffix.
    const std::string upperPath = UpperCase(FullPathOf(path));
    // Names without the UTF-8 flag are decoded with the OEM code page, or with code page 437 when
    // no OS information is available.
    const uint32_t oemCodePage = CurrentMachine().osInfo ? CurrentMachine().OsInfo().OemCodePage() : 437;
    // Bit 11 of a zip entry's general-purpose flag marks a UTF-8 name.
    constexpr unsigned long kUtf8NameFlag = 1u << 11;
    for (int status = unzGoToFirstFile(zip); status == UNZ_OK; status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        // The call gets one byte less than the buffer, so the zeroed last byte keeps the name
        // terminated.
        char rawName[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK)
            continue;
        std::string name;
        if (!DecodeEntryName(rawName, (info.flag & kUtf8NameFlag) != 0, oemCodePage, name)) continue;
        std::string safe = SafeEntryName(name);
        // Directory entries and names that SafeEntryName turns into nothing are skipped.
        if (safe.empty() || name.back() == '/' || name.back() == '\\') continue;
        // A backslash must precede the name, so a path ending "\SETUP.EXE" matches the entry
        // "setup.exe" but "\MYSETUP.EXE" does not.
        if (!EndsWith(upperPath, "\\" + UpperCase(safe))) continue;
        // Several entries may match, so every readable digest is collected.
        std::string digest = CurrentEntryDigest(zip);
        if (!digest.empty()) digests.push_back(digest);
    }
    return digests;
}

DownloadOrigin DownloadOriginOf(const TKorNetCore& core, int32_t item) {
    DownloadOrigin origin;
    origin.item = item;
    origin.allowUnverified = core.Servers().allowUnverified;
    const _SetupItem entry = core.ServerItem(item, true);
    origin.expectedSha256 = entry.m_szSha256;
    const std::string url = entry.m_szURL;
    // The configured URL counts only when it already lies in a download location, that is, once it
    // has become the download's destination.
    if (std::shared_ptr<TmiFile> config = ConfigReader()) {
        std::string downloaded = config->ReadString("Item_" + std::to_string(item), "URL", "");
        // Before the download the configuration's URL is still the server's.
        if (!downloaded.empty() && IsDownloadLocation(downloaded)) origin.archives.push_back(downloaded);
    }
    // After a restart the configuration no longer names the download; it stays where it was put.
    if (!url.empty()) {
        size_t slash = url.find_last_of('/');
        origin.archives.push_back(WorkFolder() + "_\\" +
                                  url.substr(slash == std::string::npos ? 0 : slash + 1));
    }
    // The disc archive is always listed. Its existence is checked only when it is used.
    origin.discArchives.push_back(GetProgramFolder() + "\\" + kDiscLanArchive);
    return origin;
}

bool IsDownloadLocation(const std::string& path) {
    if (path.empty()) return false;
    const std::string work = WorkFolder();
    // For example, with a work folder "C:\W", both "C:\W\a.exe" and "C:\W_\a.exe" count.
    return IsInsideFolder(path, work) || IsInsideFolder(path, work + "_");
}

bool StaysInside(const std::string& path, const std::string& folder, const std::string& what) {
    const std::string full = FullPathOf(path);
    // An empty resolution fails. The folder itself is refused even though it lies "inside" itself.
    if (!full.empty() && IsInsideFolder(full, folder) && !EqualsNoCase(full, FullPathOf(folder))) return true;
    LogTagged(what + " refused", path + ": it resolves to " + full + ", which is not inside " + folder,
              kColourRed);
    return false;
}

bool MayRunProgram(const std::string& path, const DownloadOrigin& origin) {
    // A path outside the download locations, or a file that does not exist, is allowed without any
    // check.
    if (!IsDownloadLocation(path) || !Files().FileExists(path)) return true;
    const std::string item = "Item_" + std::to_string(origin.item);
    // The program is hashed once, and that digest serves both the catalogue comparison and the
    // archive entry lookups.
    const std::string actual = Sha256FileHex(path);
    if (!origin.expectedSha256.empty() && SameDigest(actual, origin.expectedSha256)) {
        LogTagged("Download verified", path + " (SHA-256 of " + item + " matches the catalogue)");
        return true;
    }
    ITrust* trust = CurrentMachine().Trust();
    // Without a trust service the verdict is Unknown. This fails the signature step, and its name
    // still goes into the log.
    SignatureVerdict verdict = trust ? trust->VerifySignature(path) : SignatureVerdict::Unknown;
    if (verdict == SignatureVerdict::Valid) {
        LogTagged("Download verified", path + " (valid signature)");
        return true;
    }
    if (!actual.empty()) {
        if (!origin.expectedSha256.empty()) {
            // A downloaded archive vouches for the program only when the archive's own hash
            // matches the catalogue and one of its matching entries hashes to the program's
            // digest.
            for (const std::string& archive : origin.archives) {
                if (!Files().FileExists(archive) ||
                    !SameDigest(Sha256FileHex(archive), origin.expectedSha256))
                    continue;
                if (AnyDigestIs(ArchiveEntryDigests(archive, path), actual)) {
                    LogTagged("Download verified",
                              path + " (unpacked from " + archive + ", whose SHA-256 matches the catalogue)");
                    return true;
                }
            }
        }
        // Disc archives are not hashed themselves. A matching entry is enough.
        for (const std::string& archive : origin.discArchives) {
            if (!Files().FileExists(archive)) continue;
            if (AnyDigestIs(ArchiveEntryDigests(archive, path), actual)) {
                LogTagged("Download verified", path + " (unpacked from the disc's " + archive + ")");
                return true;
            }
        }
    }
    std::string reason;
    if (actual.empty())
        reason = "the file cannot be read";
    else if (origin.expectedSha256.empty())
        reason = "the catalogue gives no SHA-256 for " + item;
    else
        reason = "SHA-256 " + actual + " is neither the catalogue's " + Trim(origin.expectedSha256) +
                 " for " + item + " nor an entry of its verified archive";
    reason += std::string("; ") + VerdictName(verdict);
    // The setting is the last resort, and the run is still logged with the reason it failed.
    if (origin.allowUnverified) {
        LogTagged("Unverified download run (AllowUnverifiedDownloads)", path + ": " + reason, kColourYellow);
        return true;
    }
    LogTagged("Unverified download not run", path + ": " + reason, kColourRed);
    return false;
}

} // namespace kor
