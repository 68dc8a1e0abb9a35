#pragma once
// Helpers of the Win32 adapter tests: a scratch folder under the Windows temp folder, named
// events, and second processes of this same test program playing a role (see ChildRoles.cpp).
#include <string>
#include <vector>

#include "Platform/Win32/WinHandles.h"

namespace kortest {

// A fresh folder "<temp>\KorvelTest-<pid>-<n>", removed with its content at the end.
class WinScratch {
public:
    WinScratch();
    ~WinScratch();
    WinScratch(const WinScratch&) = delete;
    WinScratch& operator=(const WinScratch&) = delete;
    // Windows path without trailing separator.
    const std::string& Path() const { return m_path; }
    std::string operator/(const std::string& name) const { return m_path + "\\" + name; }

private:
    std::string m_path;
};

// A name no other test run uses: "<prefix>-<pid>-<n>".
std::string UniqueName(const std::string& prefix);

// A manual-reset named event created by the test.
kor::UniqueHandle MakeEvent(const std::string& name);
bool WaitFor(HANDLE h, unsigned ms);

struct Child {
    kor::UniqueHandle process;
    unsigned long pid = 0;
};

// Starts this program again as "--kor-child=<role> <args...>"; stdOut, when given, becomes the
// child's standard output and the child gets no console of its own.
Child StartChild(const std::string& role, const std::vector<std::string>& args, HANDLE stdOut = nullptr);
// Waits for the child to end; its exit code, or -1 on a timeout.
long WaitChild(Child& child, unsigned ms);

} // namespace kortest
