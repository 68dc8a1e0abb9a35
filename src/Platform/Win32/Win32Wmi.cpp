/*
 * Runs WQL queries against root\cimv2 and turns each result object into a list of named, converted
 * property values. Run does the whole sequence on every call: COM for the thread, process
 * security, a locator, a connection, the query and then the enumerator, pulling one object at a
 * time up to a limit. QueryFirst asks for one object and QueryAll for all of them.
 * ObjectProperties reads each object's property names and values, and Convert reduces each value
 * to text first, falling back to null, boolean or a 32-bit array form. Failures before the results
 * are logged with the failing call's name and the HRESULT.
 */
#include "Platform/Win32/WinApi.h"
// after WinApi.h
#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

#include <cstdint>
#include <cstring>

#include "Platform/Win32/Win32Survey.h"
#include "Platform/Win32/WinCom.h"
#include "Platform/Win32/WinText.h"

namespace kor {
namespace {

// Destroys the names array that GetNames hands back, on every return path of ObjectProperties.
struct SafeArrayOwner {
    SAFEARRAY* p = nullptr;
    ~SafeArrayOwner() {
        if (p) ::SafeArrayDestroy(p);
    }
};

// Text wins: any value the locale conversion can turn into a BSTR comes back as Text, so the later
// branches only see values that conversion refuses.
WmiValue Convert(VARIANT& value) {
    WmiValue out;
    Variant text;
    if (SUCCEEDED(::VariantChangeTypeEx(&text.v, &value, ::GetThreadLocale(), 0, VT_BSTR))) {
        out.kind = WmiValue::Kind::Text;
        // A null BSTR from a successful conversion is taken as empty text; the length comes from
        // SysStringLen, so embedded zeros reach FromWide.
        out.text =
            text.v.bstrVal ? FromWide(std::wstring_view(text.v.bstrVal, ::SysStringLen(text.v.bstrVal))) : "";
        return out;
    }
    if (value.vt == VT_NULL) {
        out.kind = WmiValue::Kind::Null;
    } else if (value.vt == VT_BOOL) {
        out.kind = WmiValue::Kind::Boolean;
        out.boolean = value.boolVal != VARIANT_FALSE;
    } else if ((value.vt & VT_ARRAY) && value.parray) {
        out.kind = WmiValue::Kind::Array;
        // Only one-dimensional arrays whose data can be locked are read; any other array still has
        // Kind::Array, with an empty list.
        SAFEARRAY* a = value.parray;
        LONG lo = 0, hi = -1;
        const UINT size = ::SafeArrayGetElemsize(a);
        void* data = nullptr;
        if (::SafeArrayGetDim(a) == 1 && SUCCEEDED(::SafeArrayGetLBound(a, 1, &lo)) &&
            SUCCEEDED(::SafeArrayGetUBound(a, 1, &hi)) && SUCCEEDED(::SafeArrayAccessData(a, &data))) {
            // The index counts from zero whatever the lower bound is, so bounds 1..3 give offsets
            // 0, 1 and 2: three elements.
            for (LONG i = 0; i <= hi - lo; ++i) {
                uint32_t element = 0;
                // At most 4 bytes are copied from the start of each element into a zeroed value,
                // so on little-endian Windows a 2-byte 0x1234 becomes 0x00001234, and wider
                // elements keep only their first 4 bytes.
                std::memcpy(&element, static_cast<uint8_t*>(data) + static_cast<size_t>(i) * size,
                            size < 4 ? size : 4);
                out.array.push_back(element);
            }
            ::SafeArrayUnaccessData(a);
        }
    }
    return out;
}

// The properties of one result object in property order; empty when none can be read.
WmiProperties ObjectProperties(IWbemClassObject* object) {
    WmiProperties props;
    SafeArrayOwner names;
    // WBEM_FLAG_ALWAYS asks for every property name; a failed call or no array gives an empty
    // list, which QueryFirst treats as no result.
    if (FAILED(object->GetNames(nullptr, WBEM_FLAG_ALWAYS, nullptr, &names.p)) || !names.p) return props;
    LONG lo = 0, hi = -1;
    ::SafeArrayGetLBound(names.p, 1, &lo);
    ::SafeArrayGetUBound(names.p, 1, &hi);
    for (LONG i = lo; i <= hi; ++i) {
        BSTR name = nullptr;
        // SafeArrayGetElement hands back its own copy of the BSTR, which is freed after the
        // property is stored; an unreadable name is skipped.
        if (FAILED(::SafeArrayGetElement(names.p, &i, &name)) || !name) continue;
        Variant value;
        // A property whose value cannot be read is left out, not stored as null.
        if (SUCCEEDED(object->Get(name, 0, &value.v, nullptr, nullptr)))
            props.push_back({FromWide(std::wstring_view(name, ::SysStringLen(name))), Convert(value.v)});
        ::SysFreeString(name);
    }
    return props;
}

class Win32Wmi : public IWmi {
public:
    bool QueryFirst(const std::string& wql, WmiProperties& out) override {
        std::vector<WmiProperties> found;
        // Limit 1 stops the enumerator after the first object; an object with no readable
        // properties counts as no result.
        if (!Run(wql, 1, found) || found.empty() || found.front().empty()) return false;
        out = std::move(found.front());
        return true;
    }

    bool QueryAll(const std::string& wql, std::vector<WmiProperties>& out) override {
        std::vector<WmiProperties> found;
        // SIZE_MAX lets the loop run until the enumerator reports no more objects; an empty list
        // is still success.
        if (!Run(wql, SIZE_MAX, found)) return false;
        out = std::move(found);
        return true;
    }

private:
    // Up to limit result objects; false when any step before the results fails.
    bool Run(const std::string& wql, size_t limit, std::vector<WmiProperties>& out) {
        // COM is set up per call and undone when Run returns, if this call initialised it. The COM
        // pointers below are declared after it, so they are released before it.
        ComScope com;
        if (!com.Usable()) return false;
        // Process-wide security can be set only once; RPC_E_TOO_LATE means it already has been,
        // and the query goes on with that setting.
        HRESULT hr = ::CoInitializeSecurity(nullptr, -1, nullptr, nullptr, RPC_C_AUTHN_LEVEL_DEFAULT,
                                            RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE, nullptr);
        if (FAILED(hr) && hr != RPC_E_TOO_LATE) return Fail("CoInitializeSecurity", hr);

        ComPtr<IWbemLocator> locator;
        hr = ::CoCreateInstance(kWbemAdministrativeLocator, nullptr,
                                CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(locator.Put()));
        if (FAILED(hr)) // systems without the administrative locator still have the plain one
            hr = ::CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER | CLSCTX_LOCAL_SERVER,
                                    IID_IWbemLocator, reinterpret_cast<void**>(locator.Put()));
        if (FAILED(hr)) return Fail("CoCreateInstance(WbemLocator)", hr);

        ComPtr<IWbemServices> services;
        Bstr ns(L"root\\cimv2");
        // Null user and password connect with the identity of the calling process.
        hr = locator->ConnectServer(ns.Get(), nullptr, nullptr, nullptr, 0, nullptr, nullptr, services.Put());
        if (FAILED(hr)) return Fail("ConnectServer", hr);

        ComPtr<IEnumWbemClassObject> results;
        Bstr language(L"WQL");
        Bstr query(ToWide(wql).c_str());
        hr = services->ExecQuery(language.Get(), query.Get(), WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                 results.Put());
        if (FAILED(hr)) return Fail("ExecQuery", hr);

        results->Reset();
        while (out.size() < limit) {
            ComPtr<IWbemClassObject> object;
            ULONG returned = 0;
            // Each call asks for one object and may wait without limit; returned 0 marks the end
            // of the results.
            hr = results->Next(WBEM_INFINITE, 1, object.Put(), &returned);
            if (FAILED(hr)) return Fail("Next", hr); // a bad query shows here with the immediate flag
            if (returned == 0) break;
            // Each object is appended even when its list is empty, so QueryAll keeps one entry per
            // object, in result order.
            out.push_back(ObjectProperties(object.Get()));
        }
        return true;
    }

    // Logs "<call> failed for WMI: error <code>" with the HRESULT as an unsigned number, and
    // returns false so callers can return its result directly.
    static bool Fail(const char* call, HRESULT hr) {
        LogApiError(call, "WMI", static_cast<unsigned long>(hr));
        return false;
    }
};

} // namespace

std::unique_ptr<IWmi> MakeWin32Wmi() {
    return std::make_unique<Win32Wmi>();
}

} // namespace kor
