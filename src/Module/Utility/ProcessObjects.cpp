/*
 * Keeps the release order of the get-or-create objects: Created records each with what it depends
 * on, Detach collects a dependency closure under the lock, and release functions run after the
 * lock is dropped. TThreadObjects stacks per-thread owners through t_objects and m_previous, which
 * ProcessObjects consults first.
 */
#include "Module/Utility/ProcessObjects.h"

#include <algorithm>

namespace kor {

void TProcessObjects::Created(std::string_view id, std::initializer_list<std::string_view> dependsOn,
                              std::function<void()> release) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Recording a live id again swaps in the new release function but keeps its old dependencies
    // and its place in creation order.
    for (auto& e : m_entries) {
        if (e.id == id) {
            e.release = std::move(release);
            return;
        }
    }
    Entry entry{std::string(id), {}, std::move(release)};
    for (auto d : dependsOn)
        entry.dependsOn.emplace_back(d);
    m_entries.push_back(std::move(entry));
}

std::vector<TProcessObjects::Entry> TProcessObjects::Detach(std::string_view id, bool withSelf) {
    std::lock_guard<std::mutex> lock(m_lock);
    // Seeded with the id even when it is not live, so ReleaseDependants still finds dependants of
    // an object already gone.
    std::vector<std::string> doomed{std::string(id)};
    // Dependants always come after what they depend on, so one pass in creation order finds the
    // whole closure.
    for (const auto& e : m_entries) {
        for (const auto& d : e.dependsOn) {
            if (std::find(doomed.begin(), doomed.end(), d) != doomed.end() &&
                std::find(doomed.begin(), doomed.end(), e.id) == doomed.end()) {
                doomed.push_back(e.id);
                break;
            }
        }
    }
    std::vector<Entry> keep, out;
    for (auto& e : m_entries) {
        bool hit = std::find(doomed.begin(), doomed.end(), e.id) != doomed.end();
        (hit && (withSelf || e.id != id) ? out : keep).push_back(std::move(e));
    }
    m_entries.swap(keep);
    std::reverse(out.begin(), out.end());
    return out;
}

void TProcessObjects::Release(std::string_view id) {
    // Detach has returned and dropped the lock before any release runs, so a release may log or
    // call back into this owner.
    for (auto& e : Detach(id, true))
        e.release();
}

void TProcessObjects::ReleaseDependants(std::string_view id) {
    for (auto& e : Detach(id, false))
        e.release();
}

void TProcessObjects::ReleaseAll() {
    std::vector<Entry> all;
    {
        std::lock_guard<std::mutex> lock(m_lock);
        all.swap(m_entries);
    }
    // Objects created while these run land in the emptied list and are not released by this call.
    for (auto it = all.rbegin(); it != all.rend(); ++it)
        it->release();
}

bool TProcessObjects::IsLive(std::string_view id) const {
    std::lock_guard<std::mutex> lock(m_lock);
    return std::any_of(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.id == id; });
}

std::vector<std::string> TProcessObjects::Live() const {
    std::lock_guard<std::mutex> lock(m_lock);
    std::vector<std::string> ids;
    for (const auto& e : m_entries)
        ids.push_back(e.id);
    return ids;
}

namespace {
thread_local TThreadObjects* t_objects = nullptr;
}

TThreadObjects::TThreadObjects() : m_previous(t_objects) {
    t_objects = this;
}

TThreadObjects::~TThreadObjects() {
    // Released while still current: a release that reaches another accessor finds this set.
    m_owner.ReleaseAll();
    // The slots go only after the releases, because each thread release function calls Take on
    // this set.
    m_slots.clear();
    t_objects = m_previous;
}

TThreadObjects* TThreadObjects::Current() {
    return t_objects;
}

// Linear search; an unknown id gets a null slot, and the deque keeps earlier references valid as
// slots are added.
std::shared_ptr<void>& TThreadObjects::Slot(std::string_view id) {
    for (auto& [name, object] : m_slots)
        if (name == id) return object;
    return m_slots.emplace_back(id, nullptr).second;
}

std::shared_ptr<void> TThreadObjects::Take(std::string_view id) {
    std::shared_ptr<void> old;
    old.swap(Slot(id));
    return old;
}

TProcessObjects& ProcessObjects() {
    if (t_objects) return t_objects->Owner();
    // Never destroyed: objects left at exit may still report to it from their own destructors.
    static TProcessObjects* owner = new TProcessObjects;
    return *owner;
}

} // namespace kor
