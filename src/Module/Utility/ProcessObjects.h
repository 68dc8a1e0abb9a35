#pragma once
// The one owner of the process-wide objects. Each get-or-create accessor reports what it created,
// with the objects it holds on to; a release takes the object's dependants first, and releasing
// everything goes newest first. So no object is ever reached through one already released, and
// the apps need no list of their own.
#include <functional>
#include <initializer_list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace kor {

// The process-wide objects by name (the accessors' own names without Get/Release).
inline constexpr std::string_view kObjDebugConsole = "DebugConsole";
inline constexpr std::string_view kObjHardwareSettings = "HardwareSettings";
inline constexpr std::string_view kObjReadWrite = "ReadWrite";
inline constexpr std::string_view kObjAcpiBase = "AcpiBase";
inline constexpr std::string_view kObjE820Base = "E820Base";
inline constexpr std::string_view kObjFirmwareServices = "FirmwareServices"; // the E820 script command
inline constexpr std::string_view kObjVariableService = "VariableService";
inline constexpr std::string_view kObjConfigReader = "ConfigReader";
inline constexpr std::string_view kObjBoardIdentity = "BoardIdentity";
inline constexpr std::string_view kObjEnumEngine = "EnumEngine";
inline constexpr std::string_view kObjRetrieveVersion = "RetrieveVersion";
inline constexpr std::string_view kObjBrowserXML = "BrowserXML";
inline constexpr std::string_view kObjLiveUpdXml = "LiveUpdXml";

class TProcessObjects {
public:
    // Records a newly created object. `dependsOn` are the objects it keeps references to; `release`
    // destroys it (it is called without the owner's lock held and must not throw). Recording an id
    // that is still live replaces its release function.
    void Created(std::string_view id, std::initializer_list<std::string_view> dependsOn,
                 std::function<void()> release);
    // Releases every live object that depends on this one (directly or not, newest first), then
    // the object itself. Nothing happens for an object that is not live.
    void Release(std::string_view id);
    // Releases only the dependants (for an object going away by other means).
    void ReleaseDependants(std::string_view id);
    // Everything, newest first.
    void ReleaseAll();
    bool IsLive(std::string_view id) const;
    // Live objects in creation order.
    std::vector<std::string> Live() const;

private:
    struct Entry {
        std::string id;
        std::vector<std::string> dependsOn;
        std::function<void()> release;
    };
    // Takes the entries to release (dependants newest first, then the object when `withSelf`).
    std::vector<Entry> Detach(std::string_view id, bool withSelf);

    mutable std::mutex m_lock;
    std::vector<Entry> m_entries; // creation order
};

TProcessObjects& ProcessObjects();

// The slot of one get-or-create object: creation under the slot's lock, registration with the
// owner, and destruction outside the lock (a destructor may log or wait for a thread).
template <typename T> class TProcessObject {
public:
    explicit TProcessObject(std::string_view id) : m_id(id) {}
    TProcessObject(const TProcessObject&) = delete;
    TProcessObject& operator=(const TProcessObject&) = delete;

    // `make` returns std::unique_ptr<T>; a null result is not recorded.
    template <typename Make> T* GetOrCreate(std::initializer_list<std::string_view> dependsOn, Make&& make) {
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_object) {
            m_object = make();
            if (m_object) ProcessObjects().Created(m_id, dependsOn, [this] { Reset(); });
        }
        return m_object.get();
    }
    T* Current() {
        std::lock_guard<std::mutex> lock(m_lock);
        return m_object.get();
    }
    void Release() { ProcessObjects().Release(m_id); }

private:
    void Reset() {
        std::unique_ptr<T> old;
        {
            std::lock_guard<std::mutex> lock(m_lock);
            old = std::move(m_object);
        }
    }

    std::string_view m_id;
    std::mutex m_lock;
    std::unique_ptr<T> m_object;
};

} // namespace kor
