#pragma once
// Seeded, repeatable damage to an INI text, line by line: lines deleted, doubled, swapped,
// characters flipped, values cut short, junk put in. The linter's robustness test and its
// benchmark draw the same copies from the same seed.
#include <cstdint>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace kortest {

class IniMutator {
public:
    IniMutator(uint64_t seed, std::string_view text) : m_random(seed) {
        size_t start = 0;
        while (start <= text.size()) {
            const size_t end = text.find('\n', start);
            m_lines.emplace_back(
                text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
            if (end == std::string_view::npos) break;
            start = end + 1;
        }
    }

    // The next copy: one to three mutations of the original text.
    std::string Next() {
        std::vector<std::string> lines = m_lines;
        const int count = 1 + static_cast<int>(Pick(3));
        for (int i = 0; i < count && !lines.empty(); ++i)
            Mutate(lines);
        std::string out;
        for (const std::string& line : lines)
            out += line + "\n";
        return out;
    }

private:
    size_t Pick(size_t n) { return n ? static_cast<size_t>(m_random() % n) : 0; }

    void Mutate(std::vector<std::string>& lines) {
        const size_t at = Pick(lines.size());
        switch (Pick(6)) {
        case 0: // delete a line
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(at));
            break;
        case 1: // duplicate a line
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), lines[at]);
            break;
        case 2: // swap two lines
            std::swap(lines[at], lines[Pick(lines.size())]);
            break;
        case 3: // flip a character to any byte
            if (!lines[at].empty()) lines[at][Pick(lines[at].size())] = static_cast<char>(Pick(256));
            break;
        case 4: { // cut a value short
            const size_t eq = lines[at].find('=');
            if (eq != std::string::npos) lines[at].resize(eq + 1 + Pick(lines[at].size() - eq));
            break;
        }
        default: { // junk: brackets, separators, macro and script pieces, random bytes
            static const char* const pieces[] = {"[", "]", "=", ",",  "\"", "$(",    ")",
                                                 "{", "}", ";", "%%", "\\", "Item_", " "};
            std::string junk;
            const size_t length = 1 + Pick(24);
            for (size_t i = 0; i < length; ++i)
                junk += Pick(3) ? std::string(pieces[Pick(std::size(pieces))])
                                : std::string(1, static_cast<char>(Pick(256)));
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), junk);
            break;
        }
        }
    }

    std::mt19937_64 m_random;
    std::vector<std::string> m_lines;
};

} // namespace kortest
