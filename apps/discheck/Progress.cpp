/*
 * Draws a one-line progress bar and erases it when the object is destroyed. The constructor picks
 * the stream once. Update decides whether to draw at all and how often, and the static Text builds
 * each line. The destructor uses m_shown, which only Update sets, to know whether a line is on
 * screen.
 */
#include "Progress.h"

#include <cstdio>
#ifdef _WIN32
#include <io.h>
#define KOR_ISATTY(f) _isatty(_fileno(f))
#else
#include <unistd.h>
#define KOR_ISATTY(f) isatty(fileno(f))
#endif

namespace kor {

ProgressLine::ProgressLine(std::FILE* to) : m_to(to), m_start(Clock::now()), m_drawn(m_start) {
    // When no stream is given and standard error is not a terminal, m_to stays null. Update then
    // returns at once, m_shown stays false, and the destructor writes nothing.
    if (!m_to && KOR_ISATTY(stderr)) m_to = stderr;
}

ProgressLine::~ProgressLine() {
    if (m_shown) {
        // The carriage return goes back to column 0 and ESC [K erases to the end of the line,
        // which removes the bar.
        std::fputs("\r\033[K", m_to);
        std::fflush(m_to);
    }
}

std::string ProgressLine::Text(size_t done, size_t total, double seconds, int width) {
    // A total of zero counts as complete, so the bar is full.
    const double part = total ? static_cast<double>(done) / static_cast<double>(total) : 1.0;
    // The count is truncated: done 5 of total 20 at width 30 gives part 0.25 and filled 7, then 23
    // dots.
    const int filled = static_cast<int>(part * width);
    std::string bar(static_cast<size_t>(filled), '#');
    bar.resize(static_cast<size_t>(width), '.');
    const double rate = seconds > 0 ? static_cast<double>(done) / seconds : 0;
    char line[160];
    // The rate and time left are printed only when the rate is positive, so a run with nothing
    // done, or no elapsed seconds, never divides by zero.
    if (rate > 0)
        std::snprintf(line, sizeof line, "[%s] %zu/%zu profiles, %.0f/s, %.0f s left", bar.c_str(), done,
                      total, rate, static_cast<double>(total - done) / rate);
    else
        std::snprintf(line, sizeof line, "[%s] %zu/%zu profiles", bar.c_str(), done, total);
    return line;
}

void ProgressLine::Update(size_t done, size_t total, Clock::time_point now) {
    if (!m_to) return;
    // Runs under a second draw nothing; after that a few times a second, and the last state.
    if (now - m_start < std::chrono::seconds(1)) return;
    // The throttle never holds back the final state: once done reaches total, the line is drawn
    // even within 200 ms.
    if (m_shown && done < total && now - m_drawn < std::chrono::milliseconds(200)) return;
    m_drawn = now;
    m_shown = true;
    const double seconds = std::chrono::duration<double>(now - m_start).count();
    std::fprintf(m_to, "\r%s\033[K", Text(done, total, seconds).c_str());
    std::fflush(m_to);
}

} // namespace kor
