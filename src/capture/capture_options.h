#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "base/picture_format.h"
#include "browsing/cookies.h"
#include "capture/capture_option_table.h"

namespace vistrel {

// The command line as the option parser gave it, before any of its values is checked: the flags
// given, each value option's text under its long name ("type", "quality", "size", "width",
// "jobs", "wait-deferred", "output"), and the addresses.
struct OptionTexts {
    bool capture = false;
    bool version = false;
    bool keep_scroll_bar = false;
    bool overwrite = false;
    bool quiet = false;
    bool window_session = false;
    std::map<std::string, std::string> values;
    // The options that may be given more than once, each value in the order given.
    std::map<std::string, std::vector<std::string>> lists;
    std::vector<std::string> addresses;
    // Whether standard output is a terminal, where no picture is written (`--output -`).
    bool standard_output_is_terminal = false;
};

// What `vistrel --capture` is to do, every value checked.
struct CaptureOptions {
    std::vector<std::string> addresses;
    // Where the pictures go, "~" expanded: the named file's folder when there is one. Made with
    // its parents when missing.
    std::string output_folder;
    // The user folder (~/Vistrel).
    bool default_output_folder = true;
    // The one picture's own path (`--output shot.png`), "~" expanded; none: named after the
    // title in `output_folder`.
    std::optional<std::string> output_file;
    // A named file that exists is replaced (by a whole picture only); else it is refused.
    bool overwrite = false;
    // The one picture goes to standard output.
    bool to_standard_output = false;
    // No notes about content missing from a picture.
    bool quiet = false;
    PictureFormat format = kDefaultBatchFormat;
    std::uint8_t quality = kDefaultJpegQuality;
    // The typed size ("Custom Img Size"); without it the whole document at `width`.
    struct Size {
        std::int32_t width = 0;
        std::int32_t height = 0;
    };
    std::optional<Size> size;
    std::int32_t width = static_cast<std::int32_t>(CaptureOptionNamed("width").fallback);
    bool keep_scroll_bar = false;
    int jobs = static_cast<int>(CaptureOptionNamed("jobs").fallback);
    // Device pixels to each CSS pixel; none: the desktop's.
    std::optional<int> scale;
    std::chrono::milliseconds wait_deferred = kDeferredContentLimit;
    // An element the page must have, laid out, before it is drawn, and how long it may take.
    std::optional<std::string> wait_for;
    std::chrono::milliseconds wait_for_timeout =
        std::chrono::seconds(CaptureOptionNamed("wait-for-timeout").fallback);
    // Only the element this CSS selector matches first, its whole box, with `padding` CSS
    // pixels of the page around it.
    std::optional<std::string> selector;
    std::int32_t padding = 0;
    // A pause after the load and the deferred content, before the drawing.
    std::chrono::milliseconds delay{0};
    // Elements made invisible (their place kept) and left out (display: none), and the user's
    // style sheets (files, read by the command line), for every page.
    std::vector<std::string> hide;
    std::vector<std::string> remove;
    std::vector<std::string> style_files;
    // The style sheets' text, in the order of `style_files`.
    std::vector<std::string> styles;
    // The user's scripts (files, read by the command line, "~" expanded), run in each page's own
    // world after its load, and their text in the same order.
    std::vector<std::string> script_files;
    std::vector<std::string> scripts;
    // Header fields sent with each page's request for its document ("Name: value" split); a
    // name given again adds its value to the first's, after a comma.
    struct HeaderField {
        std::string name;
        std::string value;
    };
    std::vector<HeaderField> headers;
    // `--cookie NAME=VALUE` texts, each for the host of every address.
    std::vector<std::string> cookies;
    // The file `--cookies` names, "~" expanded, and the cookies it holds (read by the command
    // line).
    std::optional<std::string> cookie_file;
    std::vector<Cookie> file_cookies;
    // What pages are told the browser is; none: the engine's own.
    std::optional<std::string> user_agent;
    // What pages read as prefers-color-scheme: "light" or "dark"; none: the desktop's.
    std::optional<std::string> color_scheme;
    // The pages see a copy of the window's cookies and site data; else the batch's own, empty.
    bool window_session = false;
    // The folder relative paths are read from: the caller's, when a running Vistrel captures
    // for another process; empty for this process's own.
    std::string working_folder;
};

// What the program is to do.
struct CommandLine {
    enum class Mode { kWindow, kVersion, kCapture, kService };
    Mode mode = Mode::kWindow;
    CaptureOptions capture;
    // `--local`: the capture runs in this process even where a Vistrel runs.
    bool local = false;
    // An address list was read from standard input, which only this process has.
    bool read_standard_input = false;
    // The addresses given without --capture, as typed: a window opens at each.
    std::vector<std::string> window_addresses;
    // Started by the session bus for the application's name (GApplication's
    // --gapplication-service, which its D-Bus service file gives): no window until one is asked
    // for.
    bool bus_activated = false;
};

// The addresses of a list (`--input FILE`, or standard input): one a line, each trimmed of
// white space, blank lines and lines starting with "#" skipped.
std::vector<std::string> AddressesFromList(const std::string& text);

// The style sheet --hide and --remove make: each selector's elements invisible, their place
// kept, or left out of the layout, whatever the page's own rules say.
std::string CleanUpStyleSheet(const std::vector<std::string>& hide,
                              const std::vector<std::string>& remove);

// A `--header` value, "Name: value", split at its first colon and trimmed; raises AppError
// (invalid value) when the name is no header field's name.
CaptureOptions::HeaderField HeaderFieldOf(const std::string& text);

// The picture format a file name's extension stands for (".png", ".jpg", ".jpeg", ".bmp", any
// case); none for any other name, and for a path ending in "/", which is a folder.
std::optional<PictureFormat> PictureFormatOfName(const std::string& path);

// Checks the options and their combination. No option: the window, at each address given, else
// at its start page. `home` is the folder "~" stands for. Raises AppError (invalid value) with a
// message for the user for a usage error: a bad value, an option, "-" or an empty address
// without --capture, --capture without an address, --quality without a JPEG, --width with
// --size, --keep-scroll-bar without --size, a --type the named file's extension contradicts,
// several addresses for one named file or standard output, standard output on a terminal,
// --overwrite without a named file, --selector with --size, --padding without --selector.
CommandLine ReadCommandLine(const OptionTexts& options, const std::string& home);

}  // namespace vistrel
