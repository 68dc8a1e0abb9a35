// TiFile: an INI file on disk, read and rewritten on every call.
#include <string>
#include <vector>

#include "Config/DebugConsole.h"
#include "Config/IniFile.h"
#include "Config/IniText.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr uint64_t kMaxBytes = 64ull * 1024 * 1024;

// The file as lines, for edits that keep every other line as it was.
struct DiskLines {
    std::vector<std::string> lines;
    bool bom = false;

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
        bom = bytes.size() >= 2 &&
              (bytes.compare(0, 2, "\xFF\xFE") == 0 || bytes.compare(0, 2, "\xFE\xFF") == 0 ||
               bytes.compare(0, 3, "\xEF\xBB\xBF") == 0);
        ini::ForEachLine(DecodeIniBytes(bytes), [&](std::string_view l) { lines.emplace_back(l); });
        return true;
    }

    bool Save(const std::string& path) const {
        std::string text = bom ? "\xEF\xBB\xBF" : "";
        for (const auto& l : lines)
            text += l + "\r\n";
        if (Files().WriteFile(path, text)) return true;
        LogTagged("INI file cannot be written", path, kColourRed);
        return false;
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
        d.lines.push_back("[" + std::string(section) + "]");
        d.lines.push_back(std::move(line));
        return d.Save(FileName());
    }
    size_t end = d.SectionEnd(header);
    size_t at = d.FindKey(header, end, key);
    if (at < end) {
        d.lines[at] = std::move(line);
    } else {
        // After the last non-empty line, so a blank line before the next header stays there.
        size_t pos = end;
        while (pos > header + 1 && ini::TrimView(d.lines[pos - 1]).empty())
            --pos;
        d.lines.insert(d.lines.begin() + static_cast<std::ptrdiff_t>(pos), std::move(line));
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
    d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(at));
    return d.Save(FileName());
}

bool TiFile::EraseSection(std::string_view section) {
    DiskLines d;
    if (!d.Load(FileName())) return false;
    size_t header = d.FindSection(section);
    if (header == d.lines.size()) return false;
    size_t end = d.SectionEnd(header);
    d.lines.erase(d.lines.begin() + static_cast<std::ptrdiff_t>(header),
                  d.lines.begin() + static_cast<std::ptrdiff_t>(end));
    return d.Save(FileName());
}

bool TiFile::UpdateFile() {
    return true;
}

} // namespace kor
