// TiFile: an INI file on disk, read and rewritten on every call.
#include <string>
#include <vector>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Config/IniText.h"
#include "Config/SafeWrite.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr uint64_t kMaxBytes = 64ull * 1024 * 1024;

// The file as lines, for edits that keep every other line as it was: an untouched line is written
// back as the bytes it was read from, a new or changed one in the file's own encoding.
struct DiskLines {
    std::vector<std::string> lines; // decoded text
    struct Raw {
        std::string bytes; // the line as read, with its line end; empty once changed
        bool ended = true; // it had a line end (only the last line may not)
    };
    std::vector<Raw> raw;
    ini::IniEncoding encoding = ini::IniEncoding::Ascii;
    std::string lineEnd = "\r\n";

    // A missing file is an empty one. One that is there but cannot be read (locked, too large)
    // must not be rewritten from nothing: false.
    bool Load(const std::string& path) {
        std::string bytes;
        if (!Files().ReadFile(path, bytes, kMaxBytes)) {
            if (Files().FileExists(path)) {
                LogTagged("INI file cannot be read", path, kColourRed);
                return false;
            }
            bytes.clear();
        }
        encoding = ini::DetectEncoding(bytes);
        const size_t mark = ini::MarkOf(encoding).size();
        const std::string_view body = std::string_view(bytes).substr(mark);
        const std::string text = ini::DecodeAs(encoding, body);
        ini::ForEachLine(text, [&](std::string_view l) { lines.emplace_back(l); });
        const size_t firstEnd = text.find_first_of("\r\n");
        if (firstEnd != std::string::npos && text.compare(firstEnd, 2, "\r\n") != 0)
            lineEnd = text.substr(firstEnd, 1);
        const auto spans = ini::SplitRawLines(encoding, body, mark);
        if (spans.size() == lines.size())
            for (const ini::RawLine& r : spans)
                raw.push_back(Raw{bytes.substr(r.begin, r.textBytes + r.endBytes), r.endBytes > 0});
        else
            raw.assign(lines.size(), Raw{});
        return true;
    }

    void Set(size_t at, std::string line) {
        lines[at] = std::move(line);
        raw[at] = Raw{};
    }
    void Insert(size_t at, std::string line) {
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
        raw.insert(raw.begin() + static_cast<std::ptrdiff_t>(at), Raw{});
    }
    void Erase(size_t from, size_t to) {
        lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(from),
                    lines.begin() + static_cast<std::ptrdiff_t>(to));
        raw.erase(raw.begin() + static_cast<std::ptrdiff_t>(from),
                  raw.begin() + static_cast<std::ptrdiff_t>(to));
    }

    bool Save(const std::string& path) const {
        // A 7-bit file that gains other characters is marked as UTF-8, as TmiFile does.
        ini::IniEncoding target = encoding;
        for (size_t i = 0; i < lines.size() && target == ini::IniEncoding::Ascii; ++i)
            if (raw[i].bytes.empty())
                for (char c : lines[i])
                    if (static_cast<unsigned char>(c) >= 0x80) target = ini::IniEncoding::Utf8Bom;
        std::string text(ini::MarkOf(target));
        bool lossy = false;
        const std::string end = ini::EncodeAs(target, lineEnd, lossy);
        bool open = false; // the last line written has no end yet
        for (size_t i = 0; i < lines.size(); ++i) {
            if (open) text += end;
            if (!raw[i].bytes.empty()) {
                text += raw[i].bytes;
                open = !raw[i].ended;
            } else {
                text += ini::EncodeAs(target, lines[i], lossy) + end;
                open = false;
            }
        }
        if (lossy) LogTagged("INI text has characters its code page cannot hold", path, kColourRed);
        return WriteFileReplacing(path, text);
    }

    size_t FindSection(std::string_view section) const {
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string_view name;
            if (ini::IsSectionHeader(ini::TrimView(lines[i]), name) && EqualsNoCase(name, section)) return i;
        }
        return lines.size();
    }

    // One past the last line of the section whose header is at index header.
    size_t SectionEnd(size_t header) const {
        std::string_view name;
        for (size_t i = header + 1; i < lines.size(); ++i)
            if (ini::IsSectionHeader(ini::TrimView(lines[i]), name)) return i;
        return lines.size();
    }

    size_t FindKey(size_t header, size_t end, std::string_view key) const {
        for (size_t i = header + 1; i < end; ++i) {
            std::string_view l = ini::TrimView(lines[i]);
            if (l.empty() || l.front() == ';') continue;
            size_t eq = l.find('=');
            if (eq != std::string_view::npos && EqualsNoCase(ini::TrimView(l.substr(0, eq)), key)) return i;
        }
        return end;
    }
};

std::unique_ptr<TmiFile> Snapshot(const std::string& path) {
    std::string bytes;
    if (!Files().ReadFile(path, bytes, kMaxBytes)) bytes.clear();
    return TmiFile::FromText(bytes, path);
}

} // namespace

TiFile::TiFile(const std::string& path) : TCustomIniFile(path) {}

std::string TiFile::ReadString(std::string_view section, std::string_view key, std::string_view def) {
    auto ini = Snapshot(FileName());
    if (!ini->ValueExists(section, key)) return std::string(def);
    std::string v = ini->ReadString(section, key, def);
    // Profile reads drop one pair of enclosing quotes.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        v = v.substr(1, v.size() - 2);
    return v;
}

bool TiFile::WriteString(std::string_view section, std::string_view key, std::string_view value) {
    DiskLines d;
    if (!d.Load(FileName())) return false;
    std::string line = std::string(key) + "=" + std::string(value);
    size_t header = d.FindSection(section);
    if (header == d.lines.size()) {
        d.Insert(d.lines.size(), "[" + std::string(section) + "]");
        d.Insert(d.lines.size(), std::move(line));
        return d.Save(FileName());
    }
    size_t end = d.SectionEnd(header);
    size_t at = d.FindKey(header, end, key);
    if (at < end) {
        d.Set(at, std::move(line));
    } else {
        // After the last non-empty line, so a blank line before the next header stays there.
        size_t pos = end;
        while (pos > header + 1 && ini::TrimView(d.lines[pos - 1]).empty())
            --pos;
        d.Insert(pos, std::move(line));
    }
    return d.Save(FileName());
}

std::vector<std::string> TiFile::ReadSections() {
    return Snapshot(FileName())->ReadSections();
}

std::vector<std::string> TiFile::ReadSection(std::string_view section) {
    return Snapshot(FileName())->ReadSection(section);
}

std::vector<std::string> TiFile::ReadSectionValues(std::string_view section) {
    return Snapshot(FileName())->ReadSectionValues(section);
}

bool TiFile::ValueExists(std::string_view section, std::string_view key) {
    return Snapshot(FileName())->ValueExists(section, key);
}

bool TiFile::SectionExists(std::string_view section) {
    return Snapshot(FileName())->SectionExists(section);
}

bool TiFile::DeleteKey(std::string_view section, std::string_view key) {
    DiskLines d;
    if (!d.Load(FileName())) return false;
    size_t header = d.FindSection(section);
    if (header == d.lines.size()) return false;
    size_t end = d.SectionEnd(header);
    size_t at = d.FindKey(header, end, key);
    if (at == end) return false;
    d.Erase(at, at + 1);
    return d.Save(FileName());
}

bool TiFile::EraseSection(std::string_view section) {
    DiskLines d;
    if (!d.Load(FileName())) return false;
    size_t header = d.FindSection(section);
    if (header == d.lines.size()) return false;
    size_t end = d.SectionEnd(header);
    d.Erase(header, end);
    return d.Save(FileName());
}

bool TiFile::UpdateFile() {
    return true;
}

} // namespace kor
