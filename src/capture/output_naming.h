#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace vistrel {

// True when `path` names an existing folder, with or without a trailing "/" ("/" itself is one).
// False for a plain file, a missing or empty path and any failure of the lookup; never throws.
bool FolderExists(const std::string& path) noexcept;

// Longest cleaned title, in UTF-16 code units.
inline constexpr std::size_t kMaxTitleUnits = 50;

// The page title made fit for a file name: cut to `kMaxTitleUnits` UTF-16 units (before a
// character that would straddle the cut, so no character is ever split), each of
// \ / : * ? " < > | turned into "_", then every ".." turned into "." in one left-to-right pass.
// Nothing else changes. Invalid UTF-8 is read as U+FFFD, one per bad byte.
std::string CleanFileName(std::string title);

// The path to save a snapshot under, and the value `FCopy` takes once the save has succeeded.
struct OutputName {
    std::string path;
    std::int16_t next_fcopy = 0;
};

// What the file system allows, in bytes: for one name in the folder and for a whole path.
struct NameLimits {
    std::size_t max_name_bytes = 0;
    std::size_t max_path_bytes = 0;
};

// The limits that apply to names in `folder`.
NameLimits NameLimitsOf(const std::string& folder);

// Picks the name for a snapshot of `cleaned_title` in `folder` (which ends in "/"), with
// `extension` such as ".BMP". The plain name folder + title + extension when nothing at all
// exists there (a hidden file or a folder of that name counts as taken); its next `FCopy` is 1.
// Otherwise the numbered name folder + title + " (" + n + ")" + extension, for the first n from
// `fcopy` on, wrapping from 32767 to -32768, whose name is free; its next `FCopy` is n + 1 (with
// the same wrap). Never names an existing entry.
//
// Raises AppError(kFileAccess) when the name chosen is longer than the folder allows, when
// every one of the 65,536 numbered names is taken, or when a name cannot be looked up. Changes
// nothing on disk; the caller stores `next_fcopy` only after the save has succeeded.
OutputName ChooseOutputName(const std::string& folder, const std::string& cleaned_title,
                            const std::string& extension, std::int16_t fcopy);
// The same with the limits given rather than asked of the file system.
OutputName ChooseOutputName(const std::string& folder, const std::string& cleaned_title,
                            const std::string& extension, std::int16_t fcopy,
                            const NameLimits& limits);

}  // namespace vistrel
