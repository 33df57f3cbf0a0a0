#pragma once

#include <string>

namespace vistrel {

// The destination folder as typed, with a leading "~" or "~/" taken as `home`, as a shell and
// the file dialogs read it. "~name" (another account's home) and a "~" further on stay as they
// are; so does everything when `home` is empty.
std::string ExpandHomeFolder(const std::string& folder, const std::string& home);

}  // namespace vistrel
