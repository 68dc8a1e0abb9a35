#pragma once
// The Setup.ini editor's model: the item table and the settings table loaded from one file, and
// saving them back into that file without touching what the tables do not show.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

class ConfigDocument {
public:
    // More rows than this are never made for an item count the file asks for: the rows hold the
    // items found, then empty rows up to the count or this many.
    static constexpr int kMaxItemRows = 10000;

    // Loads path into both tables; a missing or unreadable file gives empty tables.
    void Load(const std::string& path);

    enum class SaveResult { Saved, DuplicateItem, WriteFailed };
    struct SaveOutcome {
        SaveResult result = SaveResult::Saved;
        int duplicate = 0; // the item number found in two rows
    };
    // Writes both tables into the file (see the source for the order of the steps).
    SaveOutcome Save();
    // Saves under another name: ".ini" appended where missing, an existing file of that name
    // first moved to name + ".BAK" (overwritten without backup when that exists already).
    SaveOutcome SaveAs(const std::string& name);

    // Whether the file on disk differs from what was loaded or last saved here.
    bool ChangedOnDisk() const;

    const std::string& Path() const { return m_path; }
    int LoadedItemQuantity() const { return m_loadedItemQuantity; }
    // Rows of the item table below its header, each one cell per item column; column 0 is the item
    // number (empty for an empty row).
    std::vector<std::vector<std::string>>& Items() { return m_items; }
    // The value of each settings row.
    std::vector<std::string>& Settings() { return m_settings; }
    TmiFile& Reader() { return *m_reader; }

private:
    struct DiskStamp {
        bool exists = false;
        uint64_t size = 0;
        uint64_t hash = 0;
        bool operator==(const DiskStamp&) const = default;
    };
    static DiskStamp StampOf(const std::string& path, std::string* bytes);
    // The numbers N of the sections Item_N (spelled so) with 1 <= N <= the loaded item count.
    std::vector<int> ItemSectionNumbers();

    std::string m_path;
    std::unique_ptr<TmiFile> m_reader = std::make_unique<TmiFile>();
    int m_loadedItemQuantity = 100;
    std::vector<std::vector<std::string>> m_items;
    std::vector<std::string> m_settings;
    DiskStamp m_stamp;
};

} // namespace kor
