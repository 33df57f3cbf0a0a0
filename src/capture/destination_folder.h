#pragma once

#include <string>
#include <system_error>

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

// The user folder: `profile` followed by "/Vistrel".
std::string UserFolder(const std::string& profile);

// `folder` ending in one "/" at least, so a name is joined to it as it stands.
std::string WithClosingSeparator(std::string folder);

// Makes `folder` and each folder above it that is missing, in that order; a folder that is
// there is left as it is. Returns what stopped it (a file where a folder would be: "Not a
// directory"); clear when `folder` is a folder now.
std::error_code MakeFolder(const std::string& folder);

}  // namespace vistrel
