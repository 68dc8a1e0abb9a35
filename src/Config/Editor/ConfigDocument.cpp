#include "Config/Editor/ConfigDocument.h"

#include <algorithm>
#include <map>

#include "Config/Editor/CellRules.h"
#include "Config/Editor/EditorTables.h"
#include "Config/IniText.h"
#include "Module/Utility/Log.h"
#include "Module/Utility/Text.h"
#include "Platform/Machine.h"

namespace kor {
namespace {

constexpr uint64_t kMaxFileBytes = 256ull * 1024 * 1024;

// A positive item number, as typed into column 0; 0 for anything else.
int ItemNumber(std::string_view cell) {
    int32_t n = 0;
    return ParseDecimal32(ini::TrimView(cell), n) && n > 0 ? n : 0;
}

// A cell is one line of the file: line breaks typed or pasted into it become blanks.
std::string OneLine(std::string text) {
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == '\r' || c == '\n'; }, ' ');
    return text;
}

// Writes the cell, or removes the key when the cell was emptied. A key that is there with an
// empty value already stays, so that a file saved without edits keeps every line.
void Store(TmiFile& ini, const std::string& section, const std::string& key, const std::string& cell) {
    if (!cell.empty())
        ini.WriteString(section, key, OneLine(cell));
    else if (!ini.ReadString(section, key, "").empty())
        ini.DeleteKey(section, key);
}

} // namespace

ConfigDocument::DiskStamp ConfigDocument::StampOf(const std::string& path, std::string* bytes) {
    std::string local;
    std::string& content = bytes ? *bytes : local;
    DiskStamp stamp;
    if (!Files().ReadFile(path, content, kMaxFileBytes)) {
        content.clear();
        return stamp;
    }
    stamp.exists = true;
    stamp.size = content.size();
    stamp.hash = 1469598103934665603ull;
    for (unsigned char c : content)
        stamp.hash = (stamp.hash ^ c) * 1099511628211ull;
    return stamp;
}

void ConfigDocument::Load(const std::string& path) {
    m_path = path;
    std::string bytes;
    m_stamp = StampOf(path, &bytes);
    // A file that cannot be read is parsed by the reader itself, which says why in the log.
    m_reader = m_stamp.exists ? TmiFile::FromText(bytes, path) : std::make_unique<TmiFile>(path);
    bytes = std::string();
    m_loadedItemQuantity = m_reader->ReadInteger("Config", "ItemQuantity", 100);

    const auto& columns = ItemColumns();
    const std::vector<int> numbers = ItemSectionNumbers();
    size_t rows = static_cast<size_t>(std::clamp(m_loadedItemQuantity, 0, kMaxItemRows));
    if (static_cast<int64_t>(m_loadedItemQuantity) > kMaxItemRows)
        LogTagged("Editor shows item rows up to", std::to_string(kMaxItemRows));
    rows = std::max(rows, numbers.size());
    m_items.assign(rows, std::vector<std::string>(columns.size()));
    for (size_t r = 0; r < numbers.size(); ++r) {
        const std::string section = "Item_" + std::to_string(numbers[r]);
        m_items[r][0] = std::to_string(numbers[r]);
        for (size_t k = 1; k < columns.size(); ++k)
            m_items[r][k] = m_reader->ReadString(section, columns[k].name, "");
    }
    m_settings.clear();
    for (const ConfigRow& row : ConfigRows())
        m_settings.push_back(m_reader->ReadString(row.section, row.key, ""));
}

std::vector<int> ConfigDocument::ItemSectionNumbers() {
    std::vector<int> numbers;
    for (const std::string& name : m_reader->ReadSections()) {
        if (name.size() < 6 || !StartsWithNoCase(name, "Item_")) continue;
        const int n = ItemNumber(name.substr(5));
        // Reads look for "Item_" + the number in decimal, so "Item_05" is no item 5.
        if (n > 0 && n <= m_loadedItemQuantity && name.substr(5) == std::to_string(n)) numbers.push_back(n);
    }
    std::sort(numbers.begin(), numbers.end());
    numbers.erase(std::unique(numbers.begin(), numbers.end()), numbers.end());
    return numbers;
}

// 1. Two rows with one number: nothing is written. 2. Items whose number no row carries any more are
// erased. 3. Each numbered row is written into its section, cell by cell. 4. The settings are
// written, the item count first raised to the highest item number. 5. The file is saved.
ConfigDocument::SaveOutcome ConfigDocument::Save() {
    std::map<int, int> count;
    for (const auto& row : m_items)
        if (int n = ItemNumber(row[0])) ++count[n];
    for (const auto& row : m_items)
        if (int n = ItemNumber(row[0]); n && count[n] > 1) return {SaveResult::DuplicateItem, n};

    for (int n : ItemSectionNumbers())
        if (!count.contains(n)) m_reader->EraseSection("Item_" + std::to_string(n));

    const auto& columns = ItemColumns();
    int highest = m_loadedItemQuantity;
    for (const auto& row : m_items) {
        const int n = ItemNumber(row[0]);
        if (!n) continue;
        highest = std::max(highest, n);
        const std::string section = "Item_" + std::to_string(n);
        for (size_t k = 1; k < columns.size(); ++k)
            Store(*m_reader, section, columns[k].name, row[k]);
    }
    const auto& rows = ConfigRows();
    for (size_t i = 0; i < rows.size(); ++i) {
        if (EqualsNoCase(rows[i].section, "Config") && EqualsNoCase(rows[i].key, "ItemQuantity")) {
            // Left empty, the program counts 100 items, so an empty cell needs a number only above
            // that; otherwise a text that is no number counts 0.
            int32_t v = 100;
            if (!m_settings[i].empty() && !ParseDecimal32(ini::TrimView(m_settings[i]), v)) v = 0;
            if (v < highest) m_settings[i] = std::to_string(highest);
        }
        Store(*m_reader, rows[i].section, rows[i].key, m_settings[i]);
    }
    if (!m_reader->UpdateFile()) return {SaveResult::WriteFailed, 0};
    m_stamp = StampOf(m_path, nullptr);
    return {};
}

ConfigDocument::SaveOutcome ConfigDocument::SaveAs(const std::string& name) {
    const std::string target = SaveAsFileName(name);
    const std::string backup = target + ".BAK";
    if (Files().FileExists(target) && !Files().FileExists(backup) && !Files().ReplaceFile(target, backup))
        LogTagged("Editor could not back up", target);
    m_reader->SetPath(target);
    m_path = target;
    return Save();
}

bool ConfigDocument::ChangedOnDisk() const {
    return !(StampOf(m_path, nullptr) == m_stamp);
}

} // namespace kor
