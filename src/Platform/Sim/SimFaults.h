#pragma once
// Per-call failure switches of the simulated parts, so that tests reach the error paths of the
// code above them: a refused registry write, a locked file, a program that cannot start.
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace kor {

enum class SimOp {
    RegistryRead,
    RegistryWrite,  // values written and keys created
    RegistryDelete, // values and key trees
    FileRead,       // also the source of a copy
    FileWrite,      // writes, appends, the target of a copy, folders made, stamps
    FileDelete,     // files and folder trees
    ProcessStart,
    NamedObjectCreate, // mutexes and semaphores
};

class SimFaults {
public:
    // The next `count` calls of the operation fail, whatever they touch.
    void FailNext(SimOp op, int count = 1);
    // Every call of the operation on a subject (a path, or "<key>\<value name>" for the registry,
    // matched without regard to case) for which the predicate holds fails until Clear().
    void FailWhen(SimOp op, std::function<bool(const std::string& subject)> predicate);
    // Fails calls whose subject contains the fragment, without regard to case.
    void FailWhenContains(SimOp op, const std::string& fragment);
    void Clear();

    // Asked by the simulated part before it does the work; true when the call is to fail.
    bool ShouldFail(SimOp op, const std::string& subject);
    // How many calls were refused so far.
    int Refused() const;

private:
    mutable std::mutex m_lock;
    std::map<SimOp, int> m_next;
    std::vector<std::pair<SimOp, std::function<bool(const std::string&)>>> m_predicates;
    int m_refused = 0;
};

} // namespace kor
