/*
 * Keeps one shared TmiFile per thread that has its own process objects, else one per process
 * guarded by g_lock. GetConfigReader creates it and registers a release callback with the owner,
 * ConfigReader only looks it up, and ReleaseConfigReader asks the owner to run that callback.
 */
#include "Config/ConfigReader.h"

#include "Module/Utility/ProcessObjects.h"

#include <mutex>

namespace kor {
namespace {

std::mutex g_lock;
std::shared_ptr<TmiFile> g_reader;

} // namespace

std::shared_ptr<TmiFile> GetConfigReader(const std::string& path) {
    if (TThreadObjects* own = TThreadObjects::Current()) {
        if (std::shared_ptr<void> live = own->Slot(kObjConfigReader))
            return std::static_pointer_cast<TmiFile>(live);
        auto reader = std::make_shared<TmiFile>(path);
        own->Slot(kObjConfigReader) = reader;
        // Registering lets the owner's release clear the slot through Take.
        own->Owner().Created(kObjConfigReader, {}, [own] { own->Take(kObjConfigReader); });
        return reader;
    }
    std::lock_guard lock(g_lock);
    // Parsed under the lock: a second caller must not create a second instance meanwhile.
    if (!g_reader) {
        g_reader = std::make_shared<TmiFile>(path);
        ProcessObjects().Created(kObjConfigReader, {}, [] {
            // old is declared before hold, so the lock is freed first and the last reference to
            // the reader, if this was it, is dropped outside g_lock.
            std::shared_ptr<TmiFile> old;
            std::lock_guard hold(g_lock);
            old.swap(g_reader);
        });
    }
    return g_reader;
}

std::shared_ptr<TmiFile> ConfigReader() {
    if (TThreadObjects* own = TThreadObjects::Current())
        return std::static_pointer_cast<TmiFile>(own->Slot(kObjConfigReader));
    std::lock_guard lock(g_lock);
    return g_reader;
}

void ReleaseConfigReader() {
    // The reader is destroyed by whoever holds it last.
    ProcessObjects().Release(kObjConfigReader);
}

} // namespace kor
