/*
 * Gives a device information set an owning handle and reads one device registry property into the
 * seam's PropertyRead. UniqueDevInfo destroys the set when it leaves scope. ReadRegistryProperty
 * takes that set and a device entry from it, and returns either the type and bytes or an error
 * with the size needed, so a caller can repeat the read with a larger buffer.
 */
#pragma once
// SetupAPI pieces shared by the device and disk adapters: the owned device information set and
// registry-property reads in the seam's form.
#include <setupapi.h>

#include <cstdint>
#include <vector>

#include "Platform/Devices.h"
#include "Platform/Win32/WinHandles.h"

namespace kor {

// Null and INVALID_HANDLE_VALUE both count as no set.
struct DevInfoSetTraits {
    using Type = HDEVINFO;
    static Type Empty() { return INVALID_HANDLE_VALUE; }
    static bool IsValid(Type h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(Type h) { ::SetupDiDestroyDeviceInfoList(h); }
};
using UniqueDevInfo = UniqueResource<DevInfoSetTraits>;

// A bufferSize of 0 passes a null buffer, so the call only reports the needed size through
// requiredSize.
inline PropertyRead ReadRegistryProperty(HDEVINFO set, SP_DEVINFO_DATA& device, uint32_t code,
                                         uint32_t bufferSize) {
    PropertyRead r;
    std::vector<uint8_t> buffer(bufferSize);
    DWORD type = 0, required = 0;
    if (!::SetupDiGetDeviceRegistryPropertyW(set, &device, code, &type, bufferSize ? buffer.data() : nullptr,
                                             bufferSize, &required)) {
        r.error = ::GetLastError();
        r.requiredSize = required;
        // A failure that left no error code is still reported as a failure.
        if (r.error == 0) r.error = kErrorInvalidData;
        return r;
    }
    r.type = type;
    r.requiredSize = required;
    // The bytes are cut to what was written: a required size of 6 in a 256-byte buffer leaves 6
    // bytes.
    buffer.resize(required < bufferSize ? required : bufferSize);
    r.bytes = std::move(buffer);
    return r;
}

} // namespace kor
