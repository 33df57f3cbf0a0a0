#pragma once

#include <string>

namespace vistrel {

// The destination folder as typed, with a leading "~" or "~/" taken as `home`, as a shell and
// the file dialogs read it. "~name" (another account's home) and a "~" further on stay as they
// are; so does everything when `home` is empty.
std::string ExpandHomeFolder(const std::string& folder, const std::string& home);

// Why `folder` cannot take pictures, in a line for the user: "No such folder: <folder>",
// "Not a folder: <the entry that is a file>", "Permission denied: <folder>", or the system's
// reason; empty when it is a folder (following symbolic links). The folder is named without
// its closing separator.
std::string FolderProblem(const std::string& folder);

}  // namespace vistrel
