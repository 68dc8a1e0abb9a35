#pragma once
// Device and driver questions to the device manager: is a device present, which driver version
// is installed for it, what is one of its properties, and please look for new hardware.
//
// Matching rule shared by all of them: only the first hardware id (or first compatible id) of a
// device takes part; both sides upper-cased; the wanted id matches when it occurs anywhere in the
// device's id. An empty wanted id never matches.
#include <cstdint>
#include <string>
#include <vector>

#include "Platform/Devices.h"

namespace kor {

bool HardwareIdMatches(const std::string& deviceId, const std::string& wantedId);

// Present device of the class (all classes for an empty text) with a readable bus number and a
// first hardware id holding the wanted id.
bool IsDevicePresent(const std::string& classGuid, const std::string& wantedId);
// A PCI network adapter with its driver installed.
bool CheckLANDriverReady();

// Driver version text ("a.b.c.d") of the first device whose first hardware id, or else first
// compatible id, holds the wanted id; empty when there is none or no driver is found for it.
std::string GetDeviceDriverVersion(const std::string& classGuid, const std::string& wantedId);
// The first non-empty GetDeviceDriverVersion over a comma-text list of wanted ids. The class
// GUID is written without braces, as in Setup.ini; empty means all classes.
std::string FindDriverVersion(const std::string& classGuidText, const std::string& wantedIds);

struct FoundDriver {
    DriverInfo info;
    DriverDetail detail;
};
// Chooses among the device's compatible drivers: the highest version of a non-Microsoft driver
// whose first hardware id holds the wanted id (the first of equal versions stays).
bool FindDriverInfo(IDeviceList& list, uint32_t device, const std::string& wantedId, FoundDriver& out);

// Reads a property with a buffer grown to the size asked for; appends "  - <SPDRP name>: <value>\n"
// to the text when one is given.
bool AppendDeviceProperty(IDevicePropertySource& set, uint32_t device, uint32_t code, std::string* text);
// Re-enumerates the device node (the root for an empty id).
bool RescanDevices(const std::string& instanceId, uint32_t locateFlags, uint32_t reenumFlags);

// "%d.%d.%d.%d" of the four 16-bit parts, most significant first.
std::string DriverVersionText(uint64_t version);
// Compares two version texts as four numbers; missing or unreadable parts count as 0.
int CompareVersionTexts(const std::string& a, const std::string& b);

// Property bytes in the Windows layout as text: the strings of a list, or one string up to its
// first zero.
std::vector<std::string> PropertyStrings(const std::vector<uint8_t>& bytes);
std::string PropertyText(const std::vector<uint8_t>& bytes);
// The SPDRP_ name of a property code; empty for codes without one.
const char* DevicePropertyName(uint32_t code);
// A property read with a growing buffer; false on any error but an insufficient buffer.
bool ReadDevicePropertyGrowing(IDevicePropertySource& set, uint32_t device, uint32_t code, PropertyRead& out);

} // namespace kor
