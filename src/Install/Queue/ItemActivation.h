#pragma once
// The decisions of an item click that need no window: an item's prerequisites from the
// [PreItem_m] sections and from its PreItemList, and whether it can come from the server.
#include <cstdint>
#include <string>
#include <vector>

#include "Config/IniFile.h"

namespace kor {

class TSCDEnumEngine;

// What the prerequisite searches read: the configuration as stored on disk (without overlays),
// the enumeration engine and the board model.
struct PrerequisiteSource {
    TCustomIniFile& stored;
    TSCDEnumEngine& engine;
    std::string model;
};

// The first item below [Config] ItemQuantity that the filter accepts with the title, when it is
// not installed yet; 0 otherwise.
int32_t FindUninstalledByTitle(const PrerequisiteSource& in, const std::string& title);
// Items named by [PreItem_m] sections whose Target is the item's title, in section order.
std::vector<int32_t> FindPrerequisites(const PrerequisiteSource& in, int32_t item);
// Puts the PreItemList entries of each item (those that exist, fit and are not installed) before
// it. An entry already in the new list is not added again, so an item naming itself or a cycle
// ends; an inserted entry takes the source of the item that needs it. End markers pass through.
void ExpandPreItemLists(const PrerequisiteSource& in, std::vector<int32_t>& items,
                        std::vector<int32_t>* sources = nullptr);
// False for the three titles the server never offers, for documents, and for SupportUpd=0.
bool SupportsLiveUpdate(TCustomIniFile& config, const std::string& title, int32_t item, int32_t type);

} // namespace kor
