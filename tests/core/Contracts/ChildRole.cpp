// Started again by the process contract, this program plays a small child before GoogleTest runs:
//   --kor-touch=<name>   writes an empty file of that name into its working folder
//   --kor-exit=<code>    ends with that exit code (0 when not given)
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Arguments() {
    std::vector<std::string> args;
#ifdef _WIN32
    for (int i = 0; i < __argc; ++i)
        args.emplace_back(__argv[i]);
#else
    std::ifstream in("/proc/self/cmdline", std::ios::binary);
    for (std::string arg; std::getline(in, arg, '\0');)
        args.push_back(arg);
#endif
    return args;
}

struct ChildRole {
    ChildRole() {
        bool child = false;
        int code = 0;
        for (const auto& arg : Arguments()) {
            if (arg.rfind("--kor-touch=", 0) == 0) {
                std::ofstream(arg.substr(12));
                child = true;
            } else if (arg.rfind("--kor-exit=", 0) == 0) {
                code = std::atoi(arg.c_str() + 11);
                child = true;
            }
        }
        if (child) std::_Exit(code);
    }
} g_childRole;

} // namespace
