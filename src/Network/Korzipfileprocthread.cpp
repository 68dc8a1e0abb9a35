#include "Network/Korzipfileprocthread.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "Config/DebugConsole.h"
#include "Module/Utility/Text.h"
#include "Network/ZipStream.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

bool IsSeparator(char c) {
    return c == '\\' || c == '/';
}

// Windows opens these as devices whatever folder or extension they carry.
bool IsDeviceName(const std::string& segment) {
    std::string base = UpperCase(segment.substr(0, segment.find('.')));
    while (!base.empty() && base.back() == ' ')
        base.pop_back();
    static const char* const kNames[] = {"CON", "PRN", "AUX", "NUL", "CONIN$", "CONOUT$"};
    for (const char* name : kNames)
        if (base == name) return true;
    return base.size() == 4 && (StartsWith(base, "COM") || StartsWith(base, "LPT")) && base[3] >= '0' &&
           base[3] <= '9';
}

// MS-DOS attribute bits kept in the low byte of the external attributes.
constexpr uint32_t kDosAttributeMask = 0x27; // read-only, hidden, system, archive

// Streams the current entry into the file in pieces of the chunk's size; the entry's stated size
// is never trusted for anything.
bool WriteEntry(unzFile zip, const std::string& target, std::vector<char>& chunk) {
    // An earlier extraction may have left the file read-only or hidden, which refuses the write.
    if (!Files().ClearBlockingAttributes(target)) LogTagged("Attributes not cleared", target, kColourYellow);
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    std::unique_ptr<IFileWriter> out = Files().OpenWrite(target, false);
    bool ok = out != nullptr;
    while (ok) {
        int n = unzReadCurrentFile(zip, chunk.data(), static_cast<unsigned>(chunk.size()));
        if (n < 0) ok = false;
        if (n <= 0) break;
        ok = out->Write(chunk.data(), static_cast<size_t>(n));
    }
    if (out && !out->Close()) ok = false;
    // Closing checks the CRC of what was read.
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;
    // A cut or corrupt entry must not stay behind looking complete.
    if (!ok && out) Files().DeleteFile(target);
    return ok;
}

} // namespace

namespace {

std::string CleanOnce(const std::string& raw) {
    std::string name = raw;
    static const char* const kParents[] = {"\\..\\", "\\../", "/../", "/..\\"};
    for (bool changed = true; changed;) {
        changed = false;
        if (name.size() >= 2 && name[1] == ':') {
            name.erase(0, 2);
            changed = true;
        } else if (!name.empty() && IsSeparator(name[0])) {
            name.erase(0, 1);
            changed = true;
        } else {
            size_t first = std::string::npos;
            for (const char* seq : kParents)
                first = std::min(first, name.find(seq));
            if (first != std::string::npos) {
                name.erase(0, first + 4);
                changed = true;
            }
        }
    }
    // Whatever parent segments are left, and segments of dots and blanks that Windows would
    // fold into one, go; device names make the whole entry unsafe.
    std::string out;
    size_t start = 0;
    while (start <= name.size()) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end]))
            ++end;
        std::string segment = name.substr(start, end - start);
        bool dotsOnly = !segment.empty() && segment.find_first_not_of(". ") == std::string::npos &&
                        segment.find('.') != std::string::npos;
        if (!segment.empty() && !dotsOnly) {
            if (IsDeviceName(segment)) return "";
            if (!out.empty()) out += '\\';
            out += segment;
        }
        start = end + 1;
    }
    return out;
}

} // namespace

// Dropping a parent segment can bring a drive prefix to the front ("..\C:\x"), so clean
// until nothing changes.
std::string SafeEntryName(const std::string& raw) {
    std::string name = CleanOnce(raw);
    for (std::string again = name.empty() ? name : CleanOnce(name); again != name; again = CleanOnce(name))
        name = again;
    return name;
}

bool DecodeEntryName(const std::string& raw, bool markedUtf8, uint32_t oemCodePage, std::string& out) {
    bool ascii =
        std::all_of(raw.begin(), raw.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    if (markedUtf8 || ascii) {
        out = raw;
        return true;
    }
    ITextCodec* codec = CurrentMachine().Codec();
    return codec && codec->ToUtf8(oemCodePage, raw, out);
}

ZipFileProc::ZipFileProc(const CompressFileStruct& job, Completion onDone, MainThreadQueue* completions)
    : m_job(job), m_onDone(std::move(onDone)), m_thread(completions) {}

bool ZipFileProc::Start() {
    return m_thread.Start([this] { Execute(); }, m_onDone, m_nState);
}

void ZipFileProc::SetSlot(ExtractSlot value) {
    if (m_job.pnResult) *m_job.pnResult = static_cast<int32_t>(value);
}

void ZipFileProc::Execute() {
    try {
        if (m_job.nMode == kExtractMode) {
            m_nState = ExtractState::Pending;
            SetSlot(ExtractSlot::Started);
            if (!Files().FileExists(m_job.sSrcFile)) {
                LogTagged("Archive missing", m_job.sSrcFile, kColourRed);
            } else {
                bool ok = Extract();
                m_nState = ok ? ExtractState::Done : ExtractState::Failed;
                SetSlot(ExtractSlot::Finished);
            }
        }
    } catch (...) {
        LogLine("Extraction thread stopped by an exception");
        m_nState = ExtractState::Failed;
    }
}

// Every path is built from the destination folder, so the process's current folder is never
// touched while the main thread may be resolving relative paths.
bool ZipFileProc::Extract() {
    ZipReader archive(m_job.sSrcFile);
    if (!archive.Readable()) {
        LogTagged("Cannot read archive", m_job.sSrcFile, kColourRed);
        return false;
    }
    unzFile zip = archive.Handle();
    if (!zip) {
        LogTagged("Not a ZIP archive", m_job.sSrcFile, kColourRed);
        return false;
    }
    std::string base = m_job.sDstFolder;
    while (!base.empty() && IsSeparator(base.back()))
        base.pop_back();
    Files().CreateFolders(base);

    bool ok = true;
    const uint32_t oemCodePage = CurrentMachine().osInfo ? CurrentMachine().OsInfo().OemCodePage() : 437;
    constexpr unsigned long kUtf8NameFlag = 1u << 11;
    // Paths already written by this archive, upper-cased as Windows compares them.
    std::set<std::string> written;
    std::vector<char> chunk(1024 * 1024);
    // Entries come folder by folder: making a folder once per run of entries saves a walk over
    // every component for each file (costly where each check is a system call).
    std::string lastFolder;
    int status = unzGoToFirstFile(zip);
    for (; status == UNZ_OK && !m_thread.StopRequested(); status = unzGoToNextFile(zip)) {
        unz_file_info64 info{};
        char rawName[1024] = {};
        if (unzGetCurrentFileInfo64(zip, &info, rawName, sizeof rawName - 1, nullptr, 0, nullptr, 0) !=
            UNZ_OK) {
            ok = false;
            continue;
        }
        std::string entryName;
        // Decoded before the name is cut at separators: a DBCS trail byte may equal "\".
        if (!DecodeEntryName(rawName, (info.flag & kUtf8NameFlag) != 0, oemCodePage, entryName)) {
            LogTagged("Entry name not readable in code page " + std::to_string(oemCodePage), rawName,
                      kColourRed);
            ok = false;
            continue;
        }
        std::string safe = SafeEntryName(entryName);
        if (safe.empty()) {
            if (!entryName.empty() && !IsSeparator(entryName.back())) {
                LogTagged("Entry skipped", entryName, kColourYellow);
                ok = false;
            }
            continue;
        }
        std::string target = base + "\\" + safe;
        bool isFolder = IsSeparator(entryName.back());
        if (isFolder) {
            if (!Files().CreateFolders(target)) ok = false;
            continue;
        }
        if (!written.insert(UpperCase(safe)).second) {
            LogTagged("Entry lands on an earlier entry, not written", entryName, kColourRed);
            ok = false;
            continue;
        }
        std::string folder = target.substr(0, target.rfind('\\'));
        bool folderReady = folder == lastFolder || Files().CreateFolders(folder);
        lastFolder = folderReady ? folder : std::string();
        if (!folderReady || !WriteEntry(zip, target, chunk)) {
            LogTagged("Entry failed", entryName, kColourRed);
            ok = false;
            continue;
        }
        FileStamp stamp;
        stamp.year = static_cast<int>(info.tmu_date.tm_year);
        stamp.month = static_cast<int>(info.tmu_date.tm_mon) + 1;
        stamp.day = static_cast<int>(info.tmu_date.tm_mday);
        stamp.hour = static_cast<int>(info.tmu_date.tm_hour);
        stamp.minute = static_cast<int>(info.tmu_date.tm_min);
        stamp.second = static_cast<int>(info.tmu_date.tm_sec);
        stamp.attributes = static_cast<uint32_t>(info.external_fa) & kDosAttributeMask;
        Files().SetFileStamp(target, stamp);
    }
    if (status != UNZ_END_OF_LIST_OF_FILE && !m_thread.StopRequested()) ok = false;
    return ok && !m_thread.StopRequested();
}

} // namespace kor
