#pragma once
// The copy of a program (or its folder) in the user's temporary folder that it is started from.
#include <string>

namespace kor {

struct TempCopy {
    std::string path;    // the program to start; empty when the copy was refused
    std::string tempDir; // the folder holding the copy; empty when nothing was copied
    std::string source;  // what is copied: a folder, or the one file
};

// Where the copy would go and what would start, without touching anything.
TempCopy PlanTempCopy(const std::string& path, const std::string& copyMode);

// Copies by the copy mode and gives the path to start. Mode "0" starts the program in place.
TempCopy PrepareTempCopy(const std::string& path, const std::string& copyMode,
                         const std::string& bootOptionFile);

// Forces every BOOTOPTION entry of a response file to 0. False when the file is unreadable, not
// text or too large, or cannot be written back.
bool PatchBootOption(const std::string& file);

// The name a manual gets in its temporary copy: "...\Manual\English\Board.pdf" -> "...\Board_English.pdf".
std::string ManualCopyName(const std::string& path);

} // namespace kor
