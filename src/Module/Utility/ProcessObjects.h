#pragma once
// The one owner of the process-wide objects. Each get-or-create accessor reports what it created,
// with the objects it holds on to; a release takes the object's dependants first, and releasing
// everything goes newest first. So no object is ever reached through one already released, and
// the apps need no list of their own.
#include <deque>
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

// A thread's own set of the process-wide objects: while one is open on a thread, every accessor
// called on that thread creates, finds and releases its objects here, apart from other threads and
// from the process's own set, so several simulated machines can be checked at once. Closing it
// releases what is left, newest first, and gives the thread back the set it had before. Objects
// made in it must not be handed to other threads.
class TThreadObjects {
public:
    TThreadObjects();
    ~TThreadObjects();
    TThreadObjects(const TThreadObjects&) = delete;
    TThreadObjects& operator=(const TThreadObjects&) = delete;

    // The set open on this thread, or null.
    static TThreadObjects* Current();
    TProcessObjects& Owner() { return m_owner; }
    // The slot of one object in this set (null when it is not live).
    std::shared_ptr<void>& Slot(std::string_view id);
    // Takes the object out of its slot; the caller destroys it.
    std::shared_ptr<void> Take(std::string_view id);

private:
    TProcessObjects m_owner;
    std::deque<std::pair<std::string_view, std::shared_ptr<void>>> m_slots; // stable references
    TThreadObjects* m_previous;
};

// The owner of this thread's set when one is open, else the process's.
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
        if (TThreadObjects* own = TThreadObjects::Current()) {
            if (void* live = own->Slot(m_id).get()) return static_cast<T*>(live);
            std::shared_ptr<T> made(make());
            if (!made) return nullptr;
            own->Slot(m_id) = made;
            own->Owner().Created(m_id, dependsOn, [own, id = m_id] { own->Take(id); });
            return made.get();
        }
        std::lock_guard<std::mutex> lock(m_lock);
        if (!m_object) {
            m_object = make();
            if (m_object) ProcessObjects().Created(m_id, dependsOn, [this] { Reset(); });
        }
        return m_object.get();
    }
    T* Current() {
        if (TThreadObjects* own = TThreadObjects::Current()) return static_cast<T*>(own->Slot(m_id).get());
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
