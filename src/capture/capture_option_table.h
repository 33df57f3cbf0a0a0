#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <string>
#include <string_view>

#include "base/picture_format.h"

namespace vistrel {

// The defaults and bounds that more than one place reads, each written here once.
inline constexpr std::uint8_t kDefaultJpegQuality = 80;
// The window's quality list, from which start-up selects kDefaultJpegQuality.
inline constexpr std::array<std::uint8_t, 5> kJpegQualityChoices = {60, 70, 80, 90, 100};
// The picture format of a batch that names none (the window starts at the list's first).
inline constexpr PictureFormat kDefaultBatchFormat = PictureFormat::kPng;
// How long a snapshot waits at most for content the page defers (lazy images, web fonts).
inline constexpr std::chrono::milliseconds kDeferredContentLimit{10'000};
// The user folder's name in the profile folder.
inline constexpr std::string_view kUserFolderName = "Vistrel";
// The largest --padding.
inline constexpr int kMaxPadding = 10'000;
// The largest --scale.
inline constexpr int kMaxScale = 4;
// Most pages captured at once.
inline constexpr int kMaxJobs = 64;
// Longest bound of the deferred-content wait, in seconds.
inline constexpr double kMaxWaitDeferredSeconds = 3600;

// How an option's value is written.
enum class OptionKind {
    kFlag,         // given or not, no value
    kText,         // any text
    kFileName,     // a path, kept as the bytes given
    kWholeNumber,  // digits only, from `low` to `high`
    kSeconds,      // a number of seconds, fractions allowed, from `low` to `high`
    kSize,         // WIDTHxHEIGHT, each side a whole number from `low` to `high`
    kTextList,     // given once for each value
    kFileList,     // given once for each file
};

// One capture option, on the command line and in the window.
struct CaptureOption {
    std::string_view name;     // on the command line, after "--"
    char short_name;           // after "-"; '\0' for none
    std::string_view control;  // the window's control that sets it; empty for none
    OptionKind kind;
    std::string_view value_name;  // the value's name in --help
    // For numbers: the range and the default, in the option's unit.
    std::int64_t low;
    std::int64_t high;
    std::int64_t fallback;
    // --help's line; {low}, {high} and {default} stand for the numbers, {user_folder} for the
    // user folder's name.
    std::string_view help;
    // The message for a bad value; {option} stands for the option as the user gave it, {value}
    // for the value in quotes, {low} and {high} for the range. Empty: only the kind's check.
    std::string_view bad_value;
};

inline constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();
inline constexpr std::int64_t kMaxSeconds = static_cast<std::int64_t>(kMaxWaitDeferredSeconds);

// Every capture option, in the order --help lists them: those with a value, those given once
// for each value, the flags.
inline constexpr CaptureOption kCaptureOptionTable[] = {
    {"output", 'o', "TxtFolder (a folder only)", OptionKind::kFileName, "DIR|FILE|-", 0, 0, 0,
     "Where the pictures go: a folder (made when missing; default: ~/{user_folder}), a file named "
     ".png, .jpg, .jpeg or .bmp for one ADDRESS, or - for standard output",
     "{option} needs a folder, a file or \"-\"."},
    {"type", 't', "CboFileType", OptionKind::kText, "TYPE", 0, 0, 0,
     "Picture type: bmp, jpeg or png (default: png, or the file name's)",
     "{option} is bmp, jpeg or png, not {value}."},
    {"quality", 'q', "CboJpegQuality", OptionKind::kWholeNumber, "N", 1, 100, kDefaultJpegQuality,
     "JPEG quality from {low} to {high} (default: {default})",
     "{option} is a whole number from {low} to {high}, not {value}."},
    {"size", 's', "BWidth x BHeight, with Check2 ticked", OptionKind::kSize, "WxH", 1, kMaxSide, 0,
     "Draw the view at this size, not the whole document",
     "{option} is WIDTHxHEIGHT in pixels, as 1200x3000, not {value}."},
    {"width", 'w', "", OptionKind::kWholeNumber, "W", 1, kMaxSide, 1200,
     "Width the whole document is laid out at (default: {default})",
     "{option} takes a whole number of pixels of at least {low}, not {value}."},
    {"jobs", 'j', "", OptionKind::kWholeNumber, "N", 1, kMaxJobs, 1,
     "Pages captured at once (default: {default})",
     "{option} is a whole number from {low} to {high}, not {value}."},
    {"scale", '\0', "", OptionKind::kWholeNumber, "N", 1, kMaxScale, 0,
     "Device pixels to each CSS pixel, {low} to {high} (default: the desktop's)",
     "{option} is a whole number from {low} to {high}, not {value}."},
    {"input", 'i', "", OptionKind::kFileName, "FILE", 0, 0, 0,
     "Addresses from this file, one a line (blank lines and # lines skipped); - for standard "
     "input, as a - ADDRESS is",
     ""},
    {"wait-for", '\0', "", OptionKind::kText, "SELECTOR", 0, 0, 0,
     "Wait until an element this CSS selector matches is there and laid out",
     "{option} needs a CSS selector, as #content."},
    {"wait-for-timeout", '\0', "", OptionKind::kSeconds, "SECONDS", 0, kMaxSeconds, 30,
     "Longest wait for --wait-for (default: {default})",
     "{option} is a number of seconds from {low} to {high}, not {value}."},
    {"selector", '\0', "", OptionKind::kText, "SELECTOR", 0, 0, 0,
     "Only the element this CSS selector matches first, its whole box, however tall",
     "{option} needs a CSS selector, as #content."},
    {"padding", '\0', "", OptionKind::kWholeNumber, "PX", 0, kMaxPadding, 0,
     "With --selector, this many pixels of the page around it (default: {default})",
     "{option} is a whole number of pixels from {low} to {high}, not {value}."},
    {"delay", '\0', "", OptionKind::kWholeNumber, "MS", 0, kMaxSeconds * 1000, 0,
     "Pause after the load and the lazy content, before drawing (default: {default})",
     "{option} is a whole number of milliseconds from {low} to {high}, not {value}."},
    {"cookies", '\0', "", OptionKind::kFileName, "FILE", 0, 0, 0,
     "Cookies for the pages from this Netscape cookies.txt file (as curl and browsers' export "
     "add-ons write)",
     "{option} needs a file."},
    {"user-agent", '\0', "", OptionKind::kText, "TEXT", 0, 0, 0,
     "What pages are told the browser is", "{option} needs a text."},
    {"color-scheme", '\0', "", OptionKind::kText, "light|dark", 0, 0, 0,
     "What pages see as prefers-color-scheme: light or dark",
     "{option} is light or dark, not {value}."},
    {"wait-deferred", '\0', "", OptionKind::kSeconds, "SECONDS", 0, kMaxSeconds,
     kDeferredContentLimit.count() / 1000,
     "Longest wait for lazy images, frames and fonts (default: {default})",
     "{option} is a number of seconds from {low} to {high}, not {value}."},
    {"hide", '\0', "", OptionKind::kTextList, "SELECTOR", 0, 0, 0,
     "Make the elements this CSS selector matches invisible, their place kept",
     "{option} needs a CSS selector."},
    {"remove", '\0', "", OptionKind::kTextList, "SELECTOR", 0, 0, 0,
     "Leave the elements this CSS selector matches out of the page",
     "{option} needs a CSS selector."},
    {"style", '\0', "", OptionKind::kFileList, "FILE", 0, 0, 0,
     "Add this CSS file's rules to every page", "{option} needs a file."},
    {"script", '\0', "", OptionKind::kFileList, "FILE", 0, 0, 0,
     "Run this JavaScript file in every page after its load (and --wait-for), before the lazy "
     "content",
     "{option} needs a file."},
    {"header", '\0', "", OptionKind::kTextList, "'NAME: VALUE'", 0, 0, 0,
     "Send this header field with each page's request",
     "{option} is 'Name: value', as 'Authorization: Bearer abc', not {value}."},
    {"cookie", '\0', "", OptionKind::kTextList, "NAME=VALUE", 0, 0, 0,
     "Give each page this cookie, for its address's host",
     "{option} is NAME=VALUE, as consent=yes, not {value}."},
    {"keep-scroll-bar", '\0', "Check1", OptionKind::kFlag, "", 0, 0, 0,
     "With --size, keep the scroll bar", ""},
    {"overwrite", '\0', "", OptionKind::kFlag, "", 0, 0, 0,
     "Replace the file --output names when it exists (only by a whole picture)", ""},
    {"quiet", '\0', "", OptionKind::kFlag, "", 0, 0, 0,
     "No notes about content a picture lacks, and no progress line", ""},
    {"window-session", '\0', "", OptionKind::kFlag, "", 0, 0, 0,
     "Draw with the window's cookies and site data, read only: pages logged into in the window "
     "come out logged in",
     ""},
};

// The option of the table named `name`; a name the table lacks does not compile where the
// name is a constant.
constexpr const CaptureOption& CaptureOptionNamed(std::string_view name) {
    for (const CaptureOption& option : kCaptureOptionTable) {
        if (option.name == name) return option;
    }
    throw std::out_of_range("no such capture option");
}

// The option's line in --help, its numbers filled in.
std::string HelpText(const CaptureOption& option);

// The option's message for a bad `value`, given as `given` ("--quality", or the window's name
// for it).
std::string BadValueText(const CaptureOption& option, const std::string& value,
                         const std::string& given);

// Raises AppError (invalid value) with the option's message for `value`, given as `given`
// (by default "--" and the option's name).
[[noreturn]] void RefuseValue(const CaptureOption& option, const std::string& value,
                              const std::string& given = {});

// A whole-number option's value: digits only, within the option's range; else RefuseValue.
std::int64_t ReadWholeNumber(const CaptureOption& option, const std::string& text,
                             const std::string& given = {});

// A seconds option's value, fractions allowed, within the option's range; else RefuseValue.
std::chrono::milliseconds ReadSeconds(const CaptureOption& option, const std::string& text);

// The JPEG quality, from the command line or the window's list (`given` names it in the
// message), within the one range of the "quality" option.
std::uint8_t ReadJpegQuality(const std::string& text, const std::string& given = {});

}  // namespace vistrel
