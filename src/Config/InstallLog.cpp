/*
 * Keeps an install log in the registry under kInstallLogKey in the current user's hive. Mode 0
 * removes the key with its values, and mode 1 with item -1 creates it. Mode 1 with an item writes
 * one string value named by InstallLogValueName. That write only happens into a key that already
 * exists, and it is flushed only when it succeeds. Every registry result is ignored.
 */
#include "Config/InstallLog.h"

#include "Config/SetupIniLayout.h"

#include "Platform/Machine.h"

namespace kor {

// Item 3 with title "Setup" and result "OK" gives ItemSection(3) followed by ":Setup...OK". With
// an empty result the name ends at the title.
std::string InstallLogValueName(int32_t itemNumber, std::string_view rawTitle, std::string_view result) {
    std::string name = ItemSection(itemNumber) + ":";
    name += rawTitle;
    if (!result.empty()) {
        name += "...";
        name += result;
    }
    return name;
}

void WriteInstallLog(int mode, int32_t itemNumber, std::string_view result, std::string_view data,
                     const std::optional<std::string>& rawTitle) {
    IRegistry& reg = Registry();
    if (mode == 0) {
        reg.DeleteKeyTree(Hive::CurrentUser, kInstallLogKey, RegView::Default);
        return;
    }
    // Every mode other than 0 and 1 does nothing.
    if (mode != 1) return;
    if (itemNumber == -1) {
        reg.CreateKey(Hive::CurrentUser, kInstallLogKey, RegView::Default, false);
        return;
    }
    if (!rawTitle) return;
    // Writing would create the key; the log exists only while "/SETLOG" left it in place.
    if (!reg.KeyExists(Hive::CurrentUser, kInstallLogKey, RegView::Default)) return;
    RegValue value;
    value.type = kRegSz;
    value.data.assign(data.begin(), data.end());
    if (reg.WriteValue(Hive::CurrentUser, kInstallLogKey, InstallLogValueName(itemNumber, *rawTitle, result),
                       RegView::Default, value))
        reg.Flush(Hive::CurrentUser, kInstallLogKey, RegView::Default);
}

} // namespace kor
