/*
 * Turns the raw option texts into a checked CommandLine, or throws AppError at the first value or
 * combination it refuses. The mode is settled first; only capture mode goes on to read values,
 * writing them over the defaults of CaptureOptions. The order of the checks matters: the type must
 * be known before the quality is judged, and the size before the width and the scroll bar.
 */
#include "capture/capture_options.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <limits>

#include "base/app_error.h"
#include "base/text.h"
#include "capture/destination_folder.h"

namespace vistrel {

namespace {

// Being noreturn, this lets callers go on after a failed check as if the value were good, as Side
// does when it dereferences its optional.
[[noreturn]] void Usage(const std::string& message) {
    throw AppError(error_number::kInvalidValue, message);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// A whole number from `low` to `high` written with digits only.
std::optional<std::int64_t> WholeNumber(const std::string& text, std::int64_t low,
                                        std::int64_t high) {
    // Testing for digits first refuses "-5", which from_chars would read, as well as "+5" and "
    // 5". The unsigned char parameter matters because isdigit is undefined for negative char
    // values.
    if (text.empty() || !std::all_of(text.begin(), text.end(),
                                     [](unsigned char c) { return std::isdigit(c) != 0; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Digits alone can still overflow 64 bits, and from_chars reports that through `error`.
    if (error != std::errc() || end != text.data() + text.size() || value < low || value > high) {
        return std::nullopt;
    }
    return value;
}

// Keeps the cast in Side lossless: 2147483647 passes and 2147483648 is refused.
constexpr std::int64_t kMaxSide = std::numeric_limits<std::int32_t>::max();

std::int32_t Side(const std::string& option, const std::string& text) {
    const auto value = WholeNumber(text, 1, kMaxSide);
    if (!value) {
        Usage("--" + option + " takes a whole number of pixels of at least 1, not " + Quoted(text) +
              ".");
    }
    return static_cast<std::int32_t>(*value);
}

}  // namespace

CommandLine ReadCommandLine(const OptionTexts& options, const std::string& home) {
    CommandLine command;
    // The version flag wins over everything else: the other options are not even checked.
    if (options.version) {
        command.mode = CommandLine::Mode::kVersion;
        return command;
    }
    if (!options.capture) {
        if (!options.addresses.empty()) {
            Usage("Addresses are captured with --capture: vistrel --capture ADDRESS...");
        }
        if (!options.values.empty() || options.keep_scroll_bar) {
            // The map is sorted by name, so with both "type" and "jobs" given the message names
            // "jobs".
            const std::string name =
                options.values.empty() ? "keep-scroll-bar" : options.values.begin()->first;
            Usage("--" + name + " goes with --capture.");
        }
        return command;
    }

    command.mode = CommandLine::Mode::kCapture;
    CaptureOptions& capture = command.capture;
    if (options.addresses.empty()) Usage("--capture needs at least one ADDRESS.");
    for (const std::string& address : options.addresses) {
        // Blanks only serve to detect an empty address; the list is stored as typed.
        if (address.find_first_not_of(" \t\r\n") == std::string::npos) {
            Usage("An empty ADDRESS cannot be captured.");
        }
    }
    capture.addresses = options.addresses;

    // Keeps an option that was not given (nullopt) apart from one given with empty text, which
    // --output refuses below.
    const auto value = [&options](const char* name) -> std::optional<std::string> {
        const auto found = options.values.find(name);
        if (found == options.values.end()) return std::nullopt;
        return found->second;
    };

    capture.output_folder = home + "/Vistrel";
    if (const auto output = value("output")) {
        if (output->empty()) Usage("--output needs a folder.");
        capture.output_folder = ExpandHomeFolder(*output, home);
        capture.default_output_folder = false;
    }

    if (const auto type = value("type")) {
        const std::string name = LowerCase(*type);
        if (name == "bmp") {
            capture.extension = ".BMP";
        } else if (name == "jpeg" || name == "jpg") {
            capture.extension = ".JPG";
        } else if (name == "png") {
            capture.extension = ".PNG";
        } else {
            Usage("--type is bmp, jpeg or png, not " + Quoted(*type) + ".");
        }
    }

    if (const auto quality = value("quality")) {
        const auto number = WholeNumber(*quality, 1, 100);
        if (!number)
            Usage("--quality is a whole number from 1 to 100, not " + Quoted(*quality) + ".");
        // The extension starts as ".PNG", so --quality without any --type is refused too.
        if (capture.extension != ".JPG") Usage("--quality is for --type jpeg.");
        capture.quality = static_cast<std::uint8_t>(*number);
    }

    const auto size = value("size");
    if (size) {
        // Splits at the first x only: "12x30x5" leaves "30x5" as the height, which Side refuses,
        // and "x300" fails on its empty width.
        const auto x = size->find_first_of("xX");
        if (x == std::string::npos) {
            Usage("--size is WIDTHxHEIGHT in pixels, as 1200x3000, not " + Quoted(*size) + ".");
        }
        capture.size = CaptureOptions::Size{Side("size", size->substr(0, x)),
                                            Side("size", size->substr(x + 1))};
    }
    if (const auto width = value("width")) {
        if (size) Usage("--width is for the whole document; --size gives its own width.");
        capture.width = Side("width", *width);
    }
    if (options.keep_scroll_bar && !size) {
        Usage("--keep-scroll-bar is for --size: the whole document is drawn without one.");
    }
    capture.keep_scroll_bar = options.keep_scroll_bar;

    if (const auto jobs = value("jobs")) {
        const auto number = WholeNumber(*jobs, 1, kMaxJobs);
        if (!number) {
            Usage("--jobs is a whole number from 1 to " + std::to_string(kMaxJobs) + ", not " +
                  Quoted(*jobs) + ".");
        }
        capture.jobs = static_cast<int>(*number);
    }

    if (const auto wait = value("wait-deferred")) {
        double seconds = -1;
        const char* first = wait->data();
        const char* last = first + wait->size();
        const auto [end, error] = std::from_chars(first, last, seconds);
        // Written as !(seconds >= 0) so that "nan" is refused, since comparisons with NaN are
        // false; "inf" falls to the upper bound, and "5s" to the end check.
        if (wait->empty() || error != std::errc() || end != last || !(seconds >= 0) ||
            seconds > kMaxWaitDeferredSeconds) {
            Usage("--wait-deferred is a number of seconds from 0 to 3600, not " + Quoted(*wait) +
                  ".");
        }
        // The cast drops fractions of a millisecond: 2.5 gives 2500 ms and 0.0005 gives 0. The
        // bound checked above keeps the product well within range.
        capture.wait_deferred = std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
    }
    return command;
}

}  // namespace vistrel
