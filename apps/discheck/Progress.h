#pragma once
// A one-line progress bar on standard error (done/total, rate, time left), drawn only when
// standard error is a terminal and only once the run has taken a second.
#include <chrono>
#include <cstddef>
#include <cstdio>
#include <string>

namespace kor {

class ProgressLine {
public:
    using Clock = std::chrono::steady_clock;
    // `to` null: standard error when it is a terminal, else nowhere.
    explicit ProgressLine(std::FILE* to = nullptr);
    ~ProgressLine(); // clears the line it drew
    ProgressLine(const ProgressLine&) = delete;
    ProgressLine& operator=(const ProgressLine&) = delete;

    void Update(size_t done, size_t total) { Update(done, total, Clock::now()); }
    void Update(size_t done, size_t total, Clock::time_point now);
    // The line for that state (no carriage return), as drawn.
    static std::string Text(size_t done, size_t total, double seconds, int width = 30);

private:
    std::FILE* m_to;
    Clock::time_point m_start, m_drawn;
    bool m_shown = false;
};

} // namespace kor
