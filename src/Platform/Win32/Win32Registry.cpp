// The registry through the wide calls. Text values (REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ) are
// UTF-16 in the registry and UTF-8 in RegValue; everything else is passed as raw bytes.
#include <cstring>

#include "Platform/Win32/Win32Machine.h"
#include "Platform/Win32/WinHandles.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Maps the seam's hive to its predefined root key; a value outside the enum falls back to
// HKEY_CURRENT_USER.
HKEY RootOf(Hive hive) {
    switch (hive) {
    case Hive::ClassesRoot:
        return HKEY_CLASSES_ROOT;
    case Hive::CurrentUser:
        return HKEY_CURRENT_USER;
    case Hive::LocalMachine:
        return HKEY_LOCAL_MACHINE;
    case Hive::Users:
        return HKEY_USERS;
    case Hive::CurrentConfig:
        return HKEY_CURRENT_CONFIG;
    }
    return HKEY_CURRENT_USER;
}

// Gives the WOW64 bit that Open, Create and DeleteKeyTree add to their access; Default adds
// nothing, so the calling process's own registry view applies.
REGSAM ViewFlag(RegView view) {
    switch (view) {
    case RegView::View32:
        return KEY_WOW64_32KEY;
    case RegView::View64:
        return KEY_WOW64_64KEY;
    case RegView::Default:
        break;
    }
    return 0;
}

// Only these three types are converted between UTF-16 and UTF-8 in ReadValue and WriteValue; every
// other type is passed as raw bytes.
bool IsText(uint32_t type) {
    return type == kRegSz || type == kRegExpandSz || type == kRegMultiSz;
}

// UTF-16 registry data to UTF-8: REG_SZ loses its terminating zeros; REG_MULTI_SZ keeps one zero
// after each string ("a\0b\0") and loses the empty string that ends the list.
std::vector<uint8_t> TextToUtf8(uint32_t type, const std::vector<uint8_t>& raw) {
    // An odd byte count loses its last byte: 5 bytes give 2 wide characters. The copy is skipped
    // when empty, since data() may then be null.
    std::wstring w(raw.size() / 2, L'\0');
    if (!w.empty()) std::memcpy(w.data(), raw.data(), w.size() * 2);
    // Every trailing zero goes, however many there are, so data with no terminator and data with
    // extra ones read the same.
    while (!w.empty() && w.back() == L'\0')
        w.pop_back();
    // Example: stored "a\0b\0\0" is stripped to "a\0b" and gets one zero back as "a\0b\0"; an
    // empty list stays empty.
    if (type == kRegMultiSz && !w.empty()) w += L'\0';
    std::string s = FromWide(w);
    return {s.begin(), s.end()};
}

// Restores the terminators that TextToUtf8 removed. Example: REG_MULTI_SZ "a\0b" becomes
// "a\0b\0\0" (10 bytes); REG_SZ "x" becomes "x\0" (4 bytes).
std::vector<uint8_t> Utf8ToText(uint32_t type, const std::vector<uint8_t>& utf8) {
    std::wstring w = ToWide(std::string_view(reinterpret_cast<const char*>(utf8.data()), utf8.size()));
    if (type == kRegMultiSz) {
        if (!w.empty() && w.back() != L'\0') w += L'\0';
        w += L'\0'; // the empty string that ends the list
        // An empty list must still be two zeros: the line above gives the first and this adds the
        // second.
        if (w.size() == 1) w += L'\0';
    } else {
        w += L'\0';
    }
    std::vector<uint8_t> out(w.size() * 2);
    std::memcpy(out.data(), w.data(), out.size());
    return out;
}

// Used only for log text. kNames is indexed by the hive's numeric value, so it relies on Hive
// listing its enumerators in this order.
std::string Describe(Hive hive, const std::string& key, const std::string& name = {}) {
    static const char* const kNames[] = {"HKCR", "HKCU", "HKLM", "HKU", "HKCC"};
    std::string s = std::string(kNames[static_cast<int>(hive)]) + "\\" + key;
    return name.empty() ? s : s + " [" + name + "]";
}

// Opens an existing key only. On failure the handle comes back empty, and the optional status lets
// the caller tell a missing key from a denied one.
UniqueHKey Open(Hive hive, const std::string& key, RegView view, REGSAM access, LONG* status = nullptr) {
    UniqueHKey h;
    LONG rc = RegOpenKeyExW(RootOf(hive), ToWide(key).c_str(), 0, access | ViewFlag(view), h.Put());
    if (status) *status = rc;
    if (rc != ERROR_SUCCESS) h.Release();
    return h;
}

// Opens the key if it exists, else creates it along with any missing parents. A volatile key is
// not kept across a system restart. Unlike Open, a failure is logged here.
UniqueHKey Create(Hive hive, const std::string& key, RegView view, bool isVolatile, REGSAM access) {
    UniqueHKey h;
    DWORD options = isVolatile ? REG_OPTION_VOLATILE : REG_OPTION_NON_VOLATILE;
    LONG rc = RegCreateKeyExW(RootOf(hive), ToWide(key).c_str(), 0, nullptr, options, access | ViewFlag(view),
                              nullptr, h.Put(), nullptr);
    if (rc != ERROR_SUCCESS) {
        h.Release();
        LogApiError("RegCreateKeyExW", Describe(hive, key), static_cast<unsigned long>(rc));
    }
    return h;
}

class Win32Registry final : public IRegistry {
public:
    // The handle is dropped at once; only the status counts.
    bool KeyExists(Hive hive, const std::string& key, RegView view) override {
        LONG rc = ERROR_SUCCESS;
        Open(hive, key, view, KEY_QUERY_VALUE, &rc);
        // A key we may not read is still there.
        return rc == ERROR_SUCCESS || rc == ERROR_ACCESS_DENIED;
    }

    // The handle closes on return, so this only makes sure the key exists; a key that already
    // exists also gives true.
    bool CreateKey(Hive hive, const std::string& key, RegView view, bool isVolatile) override {
        return Create(hive, key, view, isVolatile, KEY_QUERY_VALUE).Valid();
    }

    bool ReadValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                   RegValue& out) override {
        // Reset first so that every failed read leaves an empty value.
        out = RegValue{};
        UniqueHKey h = Open(hive, key, view, KEY_QUERY_VALUE);
        if (!h) return false;
        std::wstring wname = ToWide(name);
        std::vector<uint8_t> raw;
        DWORD type = 0;
        LONG rc = ERROR_MORE_DATA;
        // The value may grow between the size query and the read.
        for (int attempt = 0; attempt < 4 && rc == ERROR_MORE_DATA; ++attempt) {
            // Each pass sizes with a null buffer, then reads. If the value grew in between, the
            // read gives ERROR_MORE_DATA and the pass repeats; after four such passes the read
            // fails.
            DWORD size = 0;
            rc = RegQueryValueExW(h.Get(), wname.c_str(), nullptr, &type, nullptr, &size);
            if (rc != ERROR_SUCCESS) break;
            raw.resize(size);
            rc = RegQueryValueExW(h.Get(), wname.c_str(), nullptr, &type, raw.empty() ? nullptr : raw.data(),
                                  &size);
            // The value may also have shrunk, so the bytes are cut to the size actually returned.
            if (rc == ERROR_SUCCESS) raw.resize(size);
        }
        if (rc != ERROR_SUCCESS) return false;
        out.type = type;
        out.data = IsText(type) ? TextToUtf8(type, raw) : std::move(raw);
        return true;
    }

    bool WriteValue(Hive hive, const std::string& key, const std::string& name, RegView view,
                    const RegValue& value) override {
        // Create rather than Open, so writing to a missing key makes the key first.
        UniqueHKey h = Create(hive, key, view, false, KEY_SET_VALUE);
        if (!h) return false;
        std::vector<uint8_t> bytes = IsText(value.type) ? Utf8ToText(value.type, value.data) : value.data;
        // The size goes to the API as a DWORD; larger data is refused rather than cut.
        if (bytes.size() > UINT32_MAX) return false;
        LONG rc = RegSetValueExW(h.Get(), ToWide(name).c_str(), 0, value.type, bytes.data(),
                                 static_cast<DWORD>(bytes.size()));
        if (rc == ERROR_SUCCESS) return true;
        LogApiError("RegSetValueExW", Describe(hive, key, name), static_cast<unsigned long>(rc));
        return false;
    }

    bool DeleteValue(Hive hive, const std::string& key, const std::string& name, RegView view) override {
        // A missing key and a missing value both give false.
        UniqueHKey h = Open(hive, key, view, KEY_SET_VALUE);
        return h && RegDeleteValueW(h.Get(), ToWide(name).c_str()) == ERROR_SUCCESS;
    }

    // A key made only of backslashes, or empty, is refused.
    bool DeleteKeyTree(Hive hive, const std::string& key, RegView view) override {
        // An empty name would mean the whole hive.
        if (key.find_first_not_of('\\') == std::string::npos) return false;
        {
            // RegDeleteTreeW opens subkeys without the view flag, so the tree is emptied through a
            // handle opened in the wanted view and the key itself removed with RegDeleteKeyExW.
            UniqueHKey h =
                Open(hive, key, view, DELETE | KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE | KEY_SET_VALUE);
            // The handle is opened first so the tree is emptied in the wanted view.
            if (!h) return false;
            // A null subkey name empties the key under h, subkeys and values both, but leaves the
            // key itself.
            LONG rc = RegDeleteTreeW(h.Get(), nullptr);
            if (rc != ERROR_SUCCESS) {
                LogApiError("RegDeleteTreeW", Describe(hive, key), static_cast<unsigned long>(rc));
                return false;
            }
        }
        // The handle above is closed by now; this removes the emptied key in the same view.
        LONG rc = RegDeleteKeyExW(RootOf(hive), ToWide(key).c_str(), ViewFlag(view), 0);
        if (rc == ERROR_SUCCESS) return true;
        LogApiError("RegDeleteKeyExW", Describe(hive, key), static_cast<unsigned long>(rc));
        return false;
    }

    std::vector<std::string> SubKeys(Hive hive, const std::string& key, RegView view) override {
        std::vector<std::string> out;
        UniqueHKey h = Open(hive, key, view, KEY_ENUMERATE_SUB_KEYS | KEY_QUERY_VALUE);
        if (!h) return out;
        // 256 holds the longest name plus its terminator; len is reset on every pass because the
        // call overwrites it with the length written.
        wchar_t name[256]; // key names are at most 255 characters
        for (DWORD i = 0;; ++i) {
            DWORD len = 256;
            // Ends at the last index, but also at any other error, returning the names found so
            // far.
            if (RegEnumKeyExW(h.Get(), i, name, &len, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS)
                break;
            out.push_back(FromWide(std::wstring_view(name, len)));
        }
        return out;
    }

    std::vector<std::string> ValueNames(Hive hive, const std::string& key, RegView view) override {
        std::vector<std::string> out;
        UniqueHKey h = Open(hive, key, view, KEY_QUERY_VALUE);
        if (!h) return out;
        DWORD maxLen = 0;
        // maxLen counts characters without the terminator, hence the extra one below.
        if (RegQueryInfoKeyW(h.Get(), nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &maxLen,
                             nullptr, nullptr, nullptr) != ERROR_SUCCESS) {
            return out;
        }
        std::wstring name(maxLen + 1, L'\0');
        for (DWORD i = 0;; ++i) {
            DWORD len = static_cast<DWORD>(name.size());
            LONG rc = RegEnumValueW(h.Get(), i, name.data(), &len, nullptr, nullptr, nullptr, nullptr);
            // The buffer grows and the same index is tried again: --i cancels the loop's ++i.
            if (rc == ERROR_MORE_DATA) { // a longer name was added meanwhile
                name.resize(name.size() * 2 + 256);
                --i;
                continue;
            }
            if (rc != ERROR_SUCCESS) break;
            out.push_back(FromWide(std::wstring_view(name.data(), len)));
        }
        return out;
    }

    // RegFlushKey does not return until the key's changes are written to disk.
    bool Flush(Hive hive, const std::string& key, RegView view) override {
        UniqueHKey h = Open(hive, key, view, KEY_QUERY_VALUE);
        return h && RegFlushKey(h.Get()) == ERROR_SUCCESS;
    }
};

} // namespace

std::unique_ptr<IRegistry> MakeWin32Registry() {
    return std::make_unique<Win32Registry>();
}

} // namespace kor
