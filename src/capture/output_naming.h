#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>

#include "system/atomic_file.h"

namespace vistrel {

// Longest cleaned title, in UTF-16 code units.
inline constexpr std::size_t kMaxTitleUnits = 50;

// The page title made fit for a file name: cut to `kMaxTitleUnits` UTF-16 units (before a
// character that would straddle the cut, so no character is ever split), each of
// \ / : * ? " < > | turned into "_", then every ".." turned into "." in one left-to-right pass.
// Nothing else changes. Invalid UTF-8 is read as U+FFFD, one per bad byte.
std::string CleanFileName(std::string title);

// The name part for a page's picture: CleanFileName of its title, unless that is blank or starts
// with a dot (which would make a hidden file, as for "..", ".hidden", an untitled page, a data:
// page or an engine error page). Then the name comes from the page's address: its host, or for a
// local page its file name; and where that gives no usable name either, kUntitledName.
std::string PageFileName(const std::string& title, const std::string& address);

// The name of a page's picture when neither its title nor its address gives one.
inline constexpr char kUntitledName[] = "Untitled";

// The path to save a snapshot under, and the value `FCopy` takes once the save has succeeded.
struct OutputName {
    std::string path;
    std::int16_t next_fcopy = 0;
    bool numbered = false;  // the name carries the counter's number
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

// Saves a new picture through `save`, which writes it to the target it is given, and returns
// the name the picture got. The first name is `choose(fcopy)`; when another program makes a
// file under that name before the picture is in place, the picture goes under the next name
// `choose` gives (from `fcopy` after the plain name, from one past the number otherwise), and so
// on. Never replaces a file; raises what `choose` raises.
using NameChooser = std::function<OutputName(std::int16_t counter)>;
OutputName SaveUnderFreeName(std::int16_t fcopy, const NameChooser& choose,
                             const std::function<void(const FileTarget&)>& save);
// The same with the names ChooseOutputName picks.
OutputName SaveUnderFreeName(const std::string& folder, const std::string& cleaned_title,
                             const std::string& extension, std::int16_t fcopy,
                             const std::function<void(const FileTarget&)>& save);

}  // namespace vistrel
