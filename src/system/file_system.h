#pragma once

#include <cstddef>
#include <string>
#include <system_error>

namespace vistrel {

// Whether `path` names an existing folder, with or without a trailing "/" ("/" itself is one),
// following symbolic links, so a link to a folder is a folder. Every failure (a plain file, no
// entry, an empty or invalid path, no access) gives false; never throws.
bool FolderExists(const std::string& path) noexcept;

// Entry lookup: true when anything at all exists at `path` (file, directory, hidden entry,
// device, symbolic link, even a dangling one, which is not followed). False with `error` clear
// when there is no entry; false with `error` set when the lookup could not tell (no access,
// a name too long, a path holding a zero byte, ...).
bool EntryExists(const std::string& path, std::error_code& error) noexcept;

// Longest name, in bytes, of one entry in `folder`, as its file system says; 255 when it cannot
// say.
std::size_t MaxNameBytes(const std::string& folder) noexcept;

// Longest path, in bytes and without the terminating zero, that the system takes.
std::size_t MaxPathBytes() noexcept;

}  // namespace vistrel
