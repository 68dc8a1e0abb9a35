#include "Config/ConfigReader.h"

#include <mutex>

namespace kor {
namespace {

std::mutex g_lock;
std::shared_ptr<TmiFile> g_reader;

}  // namespace

std::shared_ptr<TmiFile> GetConfigReader(const std::string& path) {
    std::lock_guard lock(g_lock);
    // Parsed under the lock: a second caller must not create a second instance meanwhile.
    if (!g_reader) g_reader = std::make_shared<TmiFile>(path);
    return g_reader;
}

std::shared_ptr<TmiFile> ConfigReader() {
    std::lock_guard lock(g_lock);
    return g_reader;
}

void ReleaseConfigReader() {
    std::shared_ptr<TmiFile> old;
    {
        std::lock_guard lock(g_lock);
        old.swap(g_reader);
    }
    // Destroyed outside the lock (or later, by whoever still holds it).
}

}  // namespace kor
