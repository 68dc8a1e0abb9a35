#pragma once
// Folder copies and removals of the execution engine, and its COPYFILE command. Windows paths.
#include <string>

namespace kor {

// Copies a file, or every entry of a folder (sub-folders with "/E" in options), leaving out the
// paths named in exclusions (comma text, full paths, any case). Refuses a copy into itself; a
// link inside the tree is left out, never followed.
bool CopyFiles(const std::string& source, const std::string& destination, const std::string& options,
               const std::string& exclusions);
// Copies one file over an existing one; an excluded file counts as copied.
bool CopyOneFile(const std::string& source, const std::string& destination, const std::string& exclusions);
// The folder and its missing parents; an empty path or a root counts as made.
bool ForceFolders(const std::string& folder);
// Deletes what the folder holds. A link inside is removed, never followed; drive roots, the
// Windows folder and the user's profile (and their parents) are refused.
bool ClearFolder(const std::string& folder);
// ClearFolder, then the folder itself.
bool RemoveFolder(const std::string& folder);

// True when the file-name part of the path is COPYFILE, any case.
bool IsCopyFileCommand(const std::string& installPath);
// The COPYFILE command: "source,destination[,options[,exclusions]]" as comma text.
bool RunCopyFileCommand(const std::string& arguments);

// The path made absolute against the current folder, "." and ".." resolved, "/" read as "\",
// without a trailing separator except after a bare drive ("C:\").
std::string FullPathOf(const std::string& path);
// True when inner is the folder outer or lies inside it (full paths, any case).
bool IsInsideFolder(const std::string& inner, const std::string& outer);

} // namespace kor
