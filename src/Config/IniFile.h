#pragma once
// INI-style settings: the in-memory file every Setup.ini read goes through (TmiFile), an INI file
// written through to disk (TiFile) and a registry key read like an INI file (TrFile).
//
// Text format (TmiFile and TiFile):
//   file    = { line ( CR | LF | CR LF ) }
//   line    = blank* ( comment | header | entry | other ) blank*
//   comment = ";" any*
//   header  = "[" name "]"            name trimmed; a repeated name is shadowed by the first
//   entry   = key "=" value           split at the first "="; both trimmed; value kept verbatim
//   other   = any*                    kept in the section, found by no key
// Lines before the first header are ignored. Names compare without regard to case; the first
// occurrence of a key in a section wins. A byte-order mark selects UTF-8 or UTF-16 (LE/BE);
// without one, valid UTF-8 is taken as is and anything else as Windows-1252.
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "Config/IniText.h"
#include "Platform/Registry.h"

namespace kor {

struct IntTriple {
    int32_t first = 0;
    int32_t second = 0;
    int32_t third = 0;
    bool operator==(const IntTriple&) const = default;
};

struct IniPoint {
    int32_t x = 0;
    int32_t y = 0;
    bool operator==(const IniPoint&) const = default;
};

// Colour as the system stores it: red in the low byte, then green, then blue; high byte 0.
using ColorRef = uint32_t;

enum FontStyle : uint8_t {
    kFontBold = 1,
    kFontItalic = 2,
    kFontUnderline = 4,
    kFontStrikeOut = 8,
};
using FontStyles = uint8_t; // a set of FontStyle bits

// Value parsers shared by the readers (exposed for the tests and other INI-like sources).
// Integer value: optional sign and decimal digits; "0x"/"0X" + hex digits (at least 3 characters)
// or "$" + hex digits. Hex up to 8 digits wraps into the 32-bit range (0xFFFFFFFF is -1).
bool ParseIniInteger(std::string_view text, int32_t& out);
// Optional sign and decimal digits only; false on anything else or overflow.
bool ParseDecimal32(std::string_view text, int32_t& out);
bool ParseDecimal64(std::string_view text, int64_t& out);
// The raw bytes of a file, decoded by its byte-order mark (see above) into UTF-8.
std::string DecodeIniBytes(std::string_view bytes);

// The operations every INI-like source offers.
class TCustomIniFile {
public:
    explicit TCustomIniFile(std::string fileName) : m_fileName(std::move(fileName)) {}
    virtual ~TCustomIniFile() = default;
    TCustomIniFile(const TCustomIniFile&) = delete;
    TCustomIniFile& operator=(const TCustomIniFile&) = delete;

    const std::string& FileName() const { return m_fileName; }

    // The default only when the section or key is absent; a present empty value gives "".
    virtual std::string ReadString(std::string_view section, std::string_view key, std::string_view def) = 0;
    virtual bool WriteString(std::string_view section, std::string_view key, std::string_view value) = 0;
    // Section names in file order.
    virtual std::vector<std::string> ReadSections() = 0;
    // Key names of one section in order.
    virtual std::vector<std::string> ReadSection(std::string_view section) = 0;
    // Lines of one section as "key=value" (lines without "=" as they are), in order.
    virtual std::vector<std::string> ReadSectionValues(std::string_view section) = 0;
    virtual bool ValueExists(std::string_view section, std::string_view key) = 0;
    virtual bool SectionExists(std::string_view section) = 0;
    virtual bool DeleteKey(std::string_view section, std::string_view key) = 0;
    virtual bool EraseSection(std::string_view section) = 0;
    // Makes the content permanent (save, flush); true on success.
    virtual bool UpdateFile() = 0;

    // The integer rule of ParseIniInteger; any other text (or absence) gives def.
    virtual int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def);
    virtual bool WriteInteger(std::string_view section, std::string_view key, int32_t value);
    // ReadInteger with default 0/1; true when not 0 ("TRUE" gives the default).
    bool ReadBool(std::string_view section, std::string_view key, bool def);
    bool WriteBool(std::string_view section, std::string_view key, bool value);
    // Each "name=value" line written in order (split at the first "="); a line without "="
    // writes an empty value under an empty name.
    bool WriteSectionList(std::string_view section, const std::vector<std::string>& lines);
    // Decimal text.
    bool WriteInt64(std::string_view section, std::string_view key, int64_t value);

protected:
    void SetFileName(std::string fileName) { m_fileName = std::move(fileName); }

private:
    std::string m_fileName;
};

// The whole file parsed into memory at construction; writes change only the memory copy until
// UpdateFile. Saving keeps the file as it was wherever nothing changed: its encoding and mark, its
// line ends, comments, blank lines and every untouched line byte for byte. Safe to share between
// threads: reads take a shared lock, writes an exclusive one.
class TmiFile : public TCustomIniFile {
public:
    // Empty configuration with no file behind it.
    TmiFile();
    // Reads the file through the platform file system. A missing, unreadable or folder path gives
    // an empty configuration and one log line.
    explicit TmiFile(const std::string& path);
    // Parses raw file bytes (byte-order mark rules apply); fileName is used by UpdateFile.
    static std::unique_ptr<TmiFile> FromText(std::string_view bytes, std::string fileName = {});
    ~TmiFile() override;

    // From now on UpdateFile writes to path; the content stays.
    void SetPath(std::string path) { SetFileName(std::move(path)); }
    // Replaces the whole content with the given raw bytes.
    void LoadFromText(std::string_view bytes);
    // The memory copy as plain UTF-8 text with CR LF line ends and no comments, for copies.
    std::string GetText();
    // The bytes UpdateFile writes: the file as read with the changes made since.
    std::string SavedBytes();

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
    std::vector<std::string> ReadSections() override;
    std::vector<std::string> ReadSection(std::string_view section) override;
    std::vector<std::string> ReadSectionValues(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view key) override;
    bool SectionExists(std::string_view section) override;
    bool DeleteKey(std::string_view section, std::string_view key) override;
    bool EraseSection(std::string_view section) override;
    bool UpdateFile() override;

    // Three comma-separated decimal numbers, filled from the end: "7" is (0,0,7), "1,2" is (1,0,2).
    // defText is parsed like a value when the key is absent; malformed numbers are 0.
    IntTriple ReadIntTriple(std::string_view section, std::string_view key, std::string_view defText);
    // ReadIntTriple as red, green, blue; each component keeps its low 8 bits.
    ColorRef ReadColor(std::string_view section, std::string_view key, std::string_view defText);
    // "x,y"; def when the value is absent or empty; "5" is (0,5), "1,2,3" is (1,0).
    IniPoint ReadPoint(std::string_view section, std::string_view key, IniPoint def = {});
    // BOLD / ITALIC / UNDERLINE / STRIKEOUT anywhere in the upper-cased text.
    FontStyles ReadFontStyle(std::string_view section, std::string_view key, std::string_view defText);
    // Decimal 64-bit integer; def for absence or any other text.
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t def);

    // Case-insensitive hashing of names, consistent with EqualsNoCase.
    struct NameHash {
        size_t operator()(std::string_view name) const;
    };
    struct NameEq {
        bool operator()(std::string_view a, std::string_view b) const;
    };
    using NameIndex = std::unordered_map<std::string_view, size_t, NameHash, NameEq>;

    static constexpr uint32_t kNoRaw = UINT32_MAX;
    struct Line {
        std::string key;   // trimmed text before the first "="; the whole line when hasEquals is false
        std::string value; // trimmed text after the first "="
        bool hasEquals = false;
        bool hidden = false;   // a comment or blank line: kept for saving, seen by no read
        bool dirty = false;    // the value changed since the file was read
        uint32_t raw = kNoRaw; // the line of the file it came from
    };
    struct Section {
        std::string name;
        std::vector<Line> lines;
        uint32_t raw = kNoRaw; // the header line of the file
    };

private:
    // One open-addressing table over (section, key) of every findable key, so a read touches few
    // cache lines: the slot, the section, the line and its value.
    struct KeySlot {
        uint64_t hash = 0;
        Section* section = nullptr; // null: empty slot
        uint32_t line = 0;
    };

    void ParseLocked(std::string bytes);
    // The line as the file would hold it now, in UTF-8 without its line end.
    std::string LineTextLocked(const Line& line) const;
    Section* FindLocked(std::string_view section);
    Line* FindLineLocked(std::string_view section, std::string_view key);
    // Adds the key of line unless the key is already findable in that section.
    void IndexLineLocked(Section* section, uint32_t line);
    void ReindexLocked();

    std::shared_mutex m_lock;
    std::vector<std::unique_ptr<Section>> m_sections; // file order
    NameIndex m_sectionIndex;                         // name -> first section with it
    std::vector<KeySlot> m_keySlots;                  // size a power of two, at most half full
    size_t m_keyCount = 0;
    // The file as read, for writing untouched lines back unchanged.
    std::string m_raw;
    ini::IniEncoding m_encoding = ini::IniEncoding::Ascii;
    std::vector<ini::RawLine> m_rawLines;
    std::vector<uint32_t> m_preamble; // raw lines before the first header
    std::string m_lineEnd = "\r\n";   // the file's first line end, for lines written anew
};

// An INI file on disk: every read parses the file afresh and every write rewrites it, keeping
// all other lines (comments included) as they were.
class TiFile : public TCustomIniFile {
public:
    explicit TiFile(const std::string& path);

    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
    std::vector<std::string> ReadSections() override;
    std::vector<std::string> ReadSection(std::string_view section) override;
    std::vector<std::string> ReadSectionValues(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view key) override;
    bool SectionExists(std::string_view section) override;
    bool DeleteKey(std::string_view section, std::string_view key) override;
    bool EraseSection(std::string_view section) override;
    bool UpdateFile() override; // nothing is buffered: always true
};

// A registry key as an INI file: sections are sub-keys, keys are values.
class TrFile : public TCustomIniFile {
public:
    TrFile(Hive hive, const std::string& key, RegView view = RegView::Default);

    // String values as they are, DWORD and QWORD values as decimal text, other types the default.
    std::string ReadString(std::string_view section, std::string_view key, std::string_view def) override;
    bool WriteString(std::string_view section, std::string_view key, std::string_view value) override;
    std::vector<std::string> ReadSections() override;
    std::vector<std::string> ReadSection(std::string_view section) override;
    std::vector<std::string> ReadSectionValues(std::string_view section) override;
    bool ValueExists(std::string_view section, std::string_view key) override;
    bool SectionExists(std::string_view section) override;
    bool DeleteKey(std::string_view section, std::string_view key) override;
    bool EraseSection(std::string_view section) override;
    bool UpdateFile() override; // flushes the key

    // DWORD values directly; string values by the integer rule.
    int32_t ReadInteger(std::string_view section, std::string_view key, int32_t def) override;
    // Written as REG_DWORD.
    bool WriteInteger(std::string_view section, std::string_view key, int32_t value) override;

    // The text (default empty) parsed as a decimal 64-bit integer; def for anything else.
    int64_t ReadInt64(std::string_view section, std::string_view key, int64_t def);

private:
    std::string SubKey(std::string_view section) const;

    Hive m_hive;
    std::string m_key;
    RegView m_view;
};

} // namespace kor
