#pragma once
// Many machine profiles against one disc: the runs share out over a pool of worker threads, each
// run on a machine of its own, and come back one at a time in the profiles' order.
#include "DiscRun.h"
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kor {

struct ProfileOutcome {
    std::string name;  // the profile file's name without its extension
    std::string error; // why the profile could not be run; empty when it ran
    DiscRun run;
};

// Called in the profiles' order on the calling thread; the outcome is dropped after the call.
using OutcomeSink = std::function<void(ProfileOutcome& outcome)>;
// Called on the calling thread after each outcome with the number handed over so far.
using ProgressSink = std::function<void(size_t done, size_t total)>;

// The number of workers for 0 (as many as the host has cores) or an asked number.
unsigned WorkerCount(unsigned asked);

// Runs every profile of `paths` (in that order) against the disc on `jobs` workers. At most a few
// outcomes per worker are held at any time, so memory does not grow with the number of profiles.
// All runs share one script budget.
void RunProfiles(const std::string& discFolder, const std::vector<std::string>& paths, unsigned jobs,
                 const OutcomeSink& take, const ProgressSink& progress = {});

} // namespace kor
