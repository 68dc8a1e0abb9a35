#pragma once
// Restarting the machine. Only the installer's own restart paths call it; a test machine records
// the request instead, and nothing here may restart a development host.
#include <string>

namespace kor {

class IPower {
public:
    virtual ~IPower() = default;
    // Enables a privilege of the process token ("SeShutdownPrivilege"); false when refused.
    virtual bool EnablePrivilege(const std::string& name) = 0;
    // Restarts at once: no message, no warning time, applications closed without asking.
    // False when the system refused (logged).
    virtual bool RestartNow() = 0;
};

} // namespace kor
