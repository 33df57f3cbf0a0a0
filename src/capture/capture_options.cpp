/*
 * Checks the raw option texts and builds the `CommandLine` the program acts on, throwing at the
 * first bad value or combination, so a caller gets a complete result or none. `ReadCommandLine`
 * settles the mode first, then fills `CaptureOptions` in an order that matters: the addresses and
 * the type come before the output, which depends on both, the output before the quality, and
 * `size`, `wait_for` and `selector` before the options that need or exclude them. The smaller
 * functions split lists, header fields and file names, and build the clean-up style sheet.
 */
#include "capture/capture_options.h"

#include <algorithm>
#include <cctype>
#include <string_view>

#include "base/app_error.h"
#include "base/text.h"
#include "capture/destination_folder.h"

namespace vistrel {

namespace {

// For combinations of options that do not fit; a single bad value goes through `RefuseValue`
// instead. Both raise the same error number.
[[noreturn]] void Usage(const std::string& message) {
    throw AppError(error_number::kInvalidValue, message);
}

std::string Quoted(const std::string& text) { return "\"" + text + "\""; }

// The name is no constant here, so one the table lacks throws std::out_of_range when the call is
// reached instead of failing the build.
const CaptureOption& Named(std::string_view name) { return CaptureOptionNamed(name); }

// Borrows the range and message of "width" for both sides of --size, while the message names the
// option passed in. The range ends at the largest 32-bit integer, so the cast loses nothing.
std::int32_t Side(const std::string& option, const std::string& text) {
    return static_cast<std::int32_t>(ReadWholeNumber(Named("width"), text, "--" + option));
}

// Where the pictures go: a folder, a file named by its extension, or standard output.
void ReadOutput(const OptionTexts& options, const std::optional<std::string>& output,
                const std::optional<std::string>& type, const std::string& home,
                CaptureOptions& capture) {
    // The default holds when --output is absent; the branches below replace or clear it.
    capture.output_folder = UserFolder(home);
    if (!output) {
        if (options.overwrite) Usage("--overwrite is for --output FILE: names never replace.");
        return;
    }
    if (output->empty()) RefuseValue(Named("output"), *output);
    capture.default_output_folder = false;
    // Only a name with a picture extension, or "-", means a single picture. Other names are
    // folders and take any number of addresses.
    const bool one_picture = *output == "-" || PictureFormatOfName(*output).has_value();
    if (one_picture && capture.addresses.size() > 1) {
        Usage("--output " + Quoted(*output) + " takes one ADDRESS; for " +
              std::to_string(capture.addresses.size()) + ", give a folder: --output DIR.");
    }
    if (*output == "-") {
        if (options.standard_output_is_terminal) {
            Usage(
                "--output - writes the picture to standard output, which is a terminal here: "
                "send it to a file or a pipe (vistrel --capture -o - ADDRESS > page.png).");
        }
        if (options.overwrite) Usage("--overwrite is for --output FILE.");
        capture.to_standard_output = true;
        // No folder is involved when the picture goes to standard output, so the default set above
        // must not remain.
        capture.output_folder.clear();
        return;
    }
    const std::string path = ExpandHomeFolder(*output, home);
    const std::optional<PictureFormat> format = PictureFormatOfName(path);
    // No picture extension: the path is a folder, and the format stays as --type or the default
    // set it.
    if (!format) {
        if (options.overwrite) Usage("--overwrite is for --output FILE: names never replace.");
        capture.output_folder = path;
        return;
    }
    // `capture.format` already holds the --type value here. The test for `type` matters: without
    // it the PNG default would count as contradicting "shot.jpg".
    if (type && capture.format != *format) {
        Usage("--type " + LowerCase(*type) + " contradicts the file name " + Quoted(*output) +
              ", which is a " + std::string(InfoOf(*format).type_name) +
              " file: leave --type out or change one.");
    }
    capture.format = *format;
    capture.output_file = path;
    capture.overwrite = options.overwrite;
    // The slash stays in the folder, so "/shot.png" gives "/" and not an empty name;
    // "out/shot.png" gives "out/" and a bare "shot.png" gives ".".
    const auto slash = path.rfind('/');
    capture.output_folder = slash == std::string::npos ? "." : path.substr(0, slash + 1);
}

}  // namespace

std::vector<std::string> AddressesFromList(const std::string& text) {
    std::vector<std::string> addresses;
    std::size_t start = 0;
    // With <=, a text that ends in a newline gets one more pass over an empty line, which is
    // skipped. A last line without a newline ends at the text's size, and `start` then moves past
    // it and stops the loop.
    while (start <= text.size()) {
        auto end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        const std::string line = Trim(std::string_view(text).substr(start, end - start));
        // Tested after trimming, so an indented "#" also marks a comment, while a "#" later in the
        // line stays part of the address.
        if (!line.empty() && line.front() != '#') addresses.push_back(line);
        start = end + 1;
    }
    return addresses;
}

// Hiding ".ad" and removing "#nav" gives the rules ".ad { visibility: hidden !important; }" and
// "#nav { display: none !important; }", one a line. Two empty lists give an empty text.
std::string CleanUpStyleSheet(const std::vector<std::string>& hide,
                              const std::vector<std::string>& remove) {
    std::string css;
    // One rule a selector: a selector the engine cannot read drops its own rule only.
    for (const std::string& selector : hide)
        css += selector + " { visibility: hidden !important; }\n";
    for (const std::string& selector : remove) css += selector + " { display: none !important; }\n";
    return css;
}

CaptureOptions::HeaderField HeaderFieldOf(const std::string& text) {
    const auto colon = text.find(':');
    // A text without a colon gets an empty name, which fails the token test below. The name is not
    // trimmed, so "Name : value" is refused for its space.
    const std::string name = colon == std::string::npos ? std::string() : text.substr(0, colon);
    // A token, as HTTP has it: letters, digits and a few marks.
    const bool token = !name.empty() && std::all_of(name.begin(), name.end(), [](unsigned char c) {
        return std::isalnum(c) != 0 ||
               std::string_view("!#$%&'*+-.^_`|~").find(static_cast<char>(c)) !=
                   std::string_view::npos;
    });
    // `token` implies that a colon was found, so `colon + 1` is a real position. Only the first
    // colon splits: "X-Time: 10:30" has the value "10:30". An empty value is accepted.
    const std::string value =
        token ? Trim(std::string_view(text).substr(colon + 1)) : std::string();
    // A line break inside the value would end the header field early, so control characters are
    // refused; the tab is allowed.
    const bool printable = std::none_of(value.begin(), value.end(), [](unsigned char c) {
        return (c < 0x20 && c != '\t') || c == 0x7F;
    });
    if (!token || !printable) {
        RefuseValue(Named("header"), text);
    }
    return CaptureOptions::HeaderField{name, value};
}

std::optional<PictureFormat> PictureFormatOfName(const std::string& path) {
    const auto dot = path.rfind('.');
    // The last dot must belong to the last path part: in "shots.v2/page" a slash follows it, so
    // there is no extension. The same test makes "a.png/" a folder.
    if (dot == std::string::npos || path.find('/', dot) != std::string::npos) return {};
    // A name that is only an extension (".png") is a hidden file, not a picture's name.
    if (dot == 0 || path[dot - 1] == '/') return {};
    return FormatOfExtension(path.substr(dot));
}

CommandLine ReadCommandLine(const OptionTexts& options, const std::string& home) {
    CommandLine command;
    // Answered before anything else is checked, so a bad value beside --version raises no error.
    if (options.version) {
        command.mode = CommandLine::Mode::kVersion;
        return command;
    }
    if (!options.capture) {
        // Addresses alone each open a window; a list to read is the batch's.
        for (const std::string& address : options.addresses) {
            if (address == "-") Usage("A list from standard input (-) goes with --capture.");
            // True for an empty address and for one of white space only.
            if (address.find_first_not_of(" \t\r\n") == std::string::npos) {
                Usage("An empty ADDRESS cannot be opened.");
            }
        }
        command.window_addresses = options.addresses;
        if (!options.values.empty() || !options.lists.empty() || options.keep_scroll_bar ||
            options.overwrite || options.quiet || options.window_session) {
            // Picks one option to name in the message: value options first, then lists, then the
            // flags. The maps are sorted, so the first entry is the alphabetically first name, not
            // the first typed. "window-session" is left when no other test matches.
            std::string name = options.quiet ? "quiet" : "window-session";
            if (!options.values.empty()) {
                name = options.values.begin()->first;
            } else if (!options.lists.empty()) {
                name = options.lists.begin()->first;
            } else if (options.keep_scroll_bar) {
                name = "keep-scroll-bar";
            } else if (options.overwrite) {
                name = "overwrite";
            }
            Usage("--" + name + " goes with --capture.");
        }
        return command;
    }

    command.mode = CommandLine::Mode::kCapture;
    CaptureOptions& capture = command.capture;
    if (options.addresses.empty()) Usage("--capture needs at least one ADDRESS.");
    for (const std::string& address : options.addresses) {
        if (address.find_first_not_of(" \t\r\n") == std::string::npos) {
            Usage("An empty ADDRESS cannot be captured.");
        }
    }
    // Set before `ReadOutput`, which counts the addresses to refuse several for one picture.
    capture.addresses = options.addresses;

    // Tells an option that was not given (none) from one given an empty text, which is passed on
    // for its own check to judge.
    const auto value = [&options](const char* name) -> std::optional<std::string> {
        const auto found = options.values.find(name);
        if (found == options.values.end()) return std::nullopt;
        return found->second;
    };

    capture.quiet = options.quiet;
    capture.window_session = options.window_session;
    const auto type = value("type");
    if (type) {
        const std::optional<PictureFormat> format = FormatOfTypeName(*type);
        if (!format) RefuseValue(Named("type"), *type);
        capture.format = *format;
    }
    // Runs after --type, whose format it compares with the file name, and before --quality,
    // because a name such as "shot.jpg" may set the format to JPEG without any --type.
    ReadOutput(options, value("output"), type, home, capture);

    if (const auto quality = value("quality")) {
        capture.quality = ReadJpegQuality(*quality);
        // Checks the final format, whether it came from --type, the file name or the default. With
        // none of them given, --quality is refused, as the default is PNG.
        if (!InfoOf(capture.format).uses_quality) {
            Usage("--quality is for JPEG pictures: --type jpeg or --output FILE.jpg.");
        }
    }

    const auto size = value("size");
    if (size) {
        // Splits at the first x of either case. "1200x3000" gives 1200 and 3000; "1200x" and
        // "1200x3000x2" fail in `Side`, since their second parts, "" and "3000x2", are not whole
        // numbers.
        const auto x = size->find_first_of("xX");
        if (x == std::string::npos) RefuseValue(Named("size"), *size);
        capture.size = CaptureOptions::Size{Side("size", size->substr(0, x)),
                                            Side("size", size->substr(x + 1))};
    }
    // Without --width the field keeps the table's default of 1200.
    if (const auto width = value("width")) {
        if (size) Usage("--width is for the whole document; --size gives its own width.");
        capture.width = Side("width", *width);
    }
    if (options.keep_scroll_bar && !size) {
        Usage("--keep-scroll-bar is for --size: the whole document is drawn without one.");
    }
    capture.keep_scroll_bar = options.keep_scroll_bar;

    if (const auto jobs = value("jobs")) {
        capture.jobs = static_cast<int>(ReadWholeNumber(Named("jobs"), *jobs));
    }

    // Left empty when not given, which stands for the desktop's scale; the table's 0 is no usable
    // value, as the range starts at 1.
    if (const auto scale = value("scale")) {
        capture.scale = static_cast<int>(ReadWholeNumber(Named("scale"), *scale));
    }

    if (const auto selector = value("wait-for")) {
        // Trimming serves only to detect a blank selector; the text is stored as typed.
        if (Trim(*selector).empty()) RefuseValue(Named("wait-for"), *selector);
        capture.wait_for = *selector;
    }
    if (const auto timeout = value("wait-for-timeout")) {
        // Relies on `wait_for` having been read just above, so this block must stay after it.
        if (!capture.wait_for) Usage("--wait-for-timeout is for --wait-for SELECTOR.");
        capture.wait_for_timeout = ReadSeconds(Named("wait-for-timeout"), *timeout);
    }
    if (const auto selector = value("selector")) {
        if (Trim(*selector).empty()) RefuseValue(Named("selector"), *selector);
        if (size) Usage("--selector takes the element's own size; leave --size out.");
        capture.selector = *selector;
    }
    if (const auto padding = value("padding")) {
        // Refused by presence, not by value: even --padding 0 needs --selector, which must be read
        // first.
        if (!capture.selector) Usage("--padding is for --selector SELECTOR.");
        capture.padding = static_cast<std::int32_t>(ReadWholeNumber(Named("padding"), *padding));
    }
    if (const auto delay = value("delay")) {
        // The table allows at most 3600 * 1000 milliseconds, an hour.
        capture.delay = std::chrono::milliseconds(ReadWholeNumber(Named("delay"), *delay));
    }

    // Returns a copy, empty when the option was not given, so the loops below need no test for
    // absence.
    const auto list = [&options](const char* name) {
        const auto found = options.lists.find(name);
        return found == options.lists.end() ? std::vector<std::string>() : found->second;
    };
    // All four lists are checked for blank items before they are stored; the message names the
    // option whose item was blank.
    for (const std::string name : {"hide", "remove", "style", "script"}) {
        for (const std::string& item : list(name.c_str())) {
            if (Trim(item).empty()) RefuseValue(Named(name), item);
        }
    }
    capture.hide = list("hide");
    capture.remove = list("remove");
    for (const std::string& file : list("style")) {
        // Only the paths are collected here, in the order given; `styles` and `scripts` stay empty
        // in this function.
        capture.style_files.push_back(ExpandHomeFolder(file, home));
    }
    for (const std::string& file : list("script")) {
        capture.script_files.push_back(ExpandHomeFolder(file, home));
    }

    for (const std::string& header : list("header")) {
        CaptureOptions::HeaderField field = HeaderFieldOf(header);
        // A field given twice is one with both values, as HTTP joins them: the engine keeps one
        // value a name.
        const auto same = std::find_if(
            capture.headers.begin(), capture.headers.end(),
            [&field](const auto& given) { return LowerCase(given.name) == LowerCase(field.name); });
        if (same == capture.headers.end()) {
            capture.headers.push_back(std::move(field));
        } else {
            same->value += ", " + field.value;
        }
    }
    for (const std::string& cookie : list("cookie")) {
        // Each text is checked here but stored below unsplit, as NAME=VALUE.
        if (!IsCookieSetting(cookie)) {
            RefuseValue(Named("cookie"), cookie);
        }
    }
    capture.cookies = list("cookie");
    if (const auto file = value("cookies")) {
        if (Trim(*file).empty()) RefuseValue(Named("cookies"), *file);
        capture.cookie_file = ExpandHomeFolder(*file, home);
    }
    if (const auto agent = value("user-agent")) {
        if (Trim(*agent).empty()) RefuseValue(Named("user-agent"), *agent);
        capture.user_agent = *agent;
    }

    if (const auto scheme = value("color-scheme")) {
        // "Dark" is accepted and stored as "dark", so readers of `color_scheme` meet just two
        // spellings. The error message quotes the text as typed.
        const std::string name = LowerCase(*scheme);
        if (name != "light" && name != "dark") RefuseValue(Named("color-scheme"), *scheme);
        capture.color_scheme = name;
    }

    // Without the option the wait stays at `kDeferredContentLimit`, ten seconds. A given "0" is
    // within the range and sets a wait of zero.
    if (const auto wait = value("wait-deferred")) {
        capture.wait_deferred = ReadSeconds(Named("wait-deferred"), *wait);
    }
    return command;
}

}  // namespace vistrel
