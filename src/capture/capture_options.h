#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vistrel {

// The command line as the option parser gave it, before any of its values is checked: the flags
// given, each value option's text under its long name ("type", "quality", "size", "width",
// "jobs", "wait-deferred", "output"), and the addresses.
struct OptionTexts {
    bool capture = false;
    bool version = false;
    bool keep_scroll_bar = false;
    std::map<std::string, std::string> values;
    std::vector<std::string> addresses;
};

// What `vistrel --capture` is to do, every value checked.
struct CaptureOptions {
    std::vector<std::string> addresses;
    // Where the pictures go, "~" expanded.
    std::string output_folder;
    // The user folder (~/Vistrel), which is made when missing as the window's start-up does.
    bool default_output_folder = true;
    // The window's file type as its list shows it: ".BMP", ".JPG" or ".PNG".
    std::string extension = ".PNG";
    std::uint8_t quality = 80;
    // The typed size ("Custom Img Size"); without it the whole document at `width`.
    struct Size {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    std::optional<Size> size;
    std::int32_t width = 1200;
    bool keep_scroll_bar = false;
    int jobs = 1;
    std::chrono::milliseconds wait_deferred{10'000};
};

// What the program is to do.
struct CommandLine {
    enum class Mode { kWindow, kVersion, kCapture };
    Mode mode = Mode::kWindow;
    CaptureOptions capture;
};

// Most pages captured at once.
inline constexpr int kMaxJobs = 64;
// Longest bound of the deferred-content wait, in seconds.
inline constexpr double kMaxWaitDeferredSeconds = 3600;

// Checks the options and their combination. No option and no address: the window. `home` is the
// folder "~" stands for. Raises AppError (invalid value) with a message for the user
// for a usage error: a bad value, an option or address without --capture, --capture without an
// address, --quality without --type jpeg, --width with --size, --keep-scroll-bar without --size.
CommandLine ReadCommandLine(const OptionTexts& options, const std::string& home);

}  // namespace vistrel
