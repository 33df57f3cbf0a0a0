/*
 * Turns the program's arguments into a CommandLine, or into an exit status when there is nothing
 * left to run. ParseCommandLine registers the options with a short-lived Gio application and runs
 * it; GLib parses the arguments and calls OnOptions with a dictionary of what was given. OnOptions
 * copies that into plain texts, has ReadCommandLine judge the values, and leaves the outcome in a
 * Reading on ParseCommandLine's stack. ParseCommandLine then combines the Reading with the status
 * from the run.
 */
#include "app/command_line.h"

#include <giomm/application.h>
#include <glibmm/variantdict.h>

#include <cstdio>
#include <vector>

#include "base/app_error.h"
#include "mainwindow/form1.h"
#include "platform/resources.h"

namespace vistrel {

namespace {

// Columns are the long name, the help text and the placeholder for the value. Registration and
// OnOptions both loop over this table, so a new row is parsed and handed to ReadCommandLine under
// its name.
constexpr const char* kValueOptions[][3] = {
    {"output", "Folder the pictures go into (default: ~/Vistrel)", "DIR"},
    {"type", "Picture type: bmp, jpeg or png (default: png)", "TYPE"},
    {"quality", "JPEG quality from 1 to 100 (default: 80)", "N"},
    {"size", "Draw the view at this size (Custom Img Size), not the whole document", "WxH"},
    {"width", "Width the whole document is laid out at (default: 1200)", "W"},
    {"jobs", "Pages captured at once (default: 1)", "N"},
    {"wait-deferred", "Longest wait for lazy images, frames and fonts (default: 10)", "SECONDS"},
};

constexpr const char* kDescription =
    "Without options, opens the window. With --capture, captures each ADDRESS (as typed in the\n"
    "address box, or a file path) into one picture named after the page title, prints\n"
    "\"address<TAB>path<TAB>width x height\" for each picture written and the failure for each\n"
    "address that gave none, and exits: 0 when every address gave a picture, 1 when some\n"
    "failed, 2 for a usage error.\n"
    "\n"
    "Examples:\n"
    "  vistrel --capture https://example.org/\n"
    "  vistrel --capture --type jpeg --quality 90 --output ~/Pictures page1.html page2.html\n"
    "  xargs -d '\\n' vistrel --capture --jobs 4 < addresses.txt\n"
    "  xvfb-run -a vistrel --capture https://example.org/   (on a machine without a display)";

constexpr const char* kTryHelp = "Try \"vistrel --help\" for the options.";

// Decides the type an option is registered with and the type it is looked up with. The two must
// agree: a lookup of the wrong type finds nothing, and its result is not checked, so the value
// would silently be empty.
bool IsFileName(const char* option) { return std::string(option) == "output"; }

// What the option parser found; GLib checks the syntax, ReadCommandLine the values.
struct Reading {
    // Stays empty after --version and after a rejected value.
    std::optional<CommandLine> command;
    // Tells a status returned by OnOptions from one GLib gave before calling it.
    bool reached_options = false;
};

int OnOptions(Reading& reading, const Glib::RefPtr<Glib::VariantDict>& dictionary) {
    reading.reached_options = true;
    OptionTexts texts;
    texts.capture = dictionary->contains("capture");
    texts.version = dictionary->contains("version");
    texts.keep_scroll_bar = dictionary->contains("keep-scroll-bar");
    for (const auto& option : kValueOptions) {
        // An option not given leaves no entry in the texts, which keeps it distinct from one given
        // an empty value.
        if (!dictionary->contains(option[0])) continue;
        // GLib keeps a file name as bytes and any other value as UTF-8 text.
        if (IsFileName(option[0])) {
            std::string value;
            dictionary->lookup_value(option[0], value);
            texts.values[option[0]] = value;
        } else {
            Glib::ustring value;
            dictionary->lookup_value(option[0], value);
            texts.values[option[0]] = value.raw();
        }
    }
    if (dictionary->contains(G_OPTION_REMAINING)) {
        std::vector<std::string> addresses;
        dictionary->lookup_value(G_OPTION_REMAINING, addresses);
        texts.addresses = addresses;
    }
    try {
        reading.command = ReadCommandLine(texts, ProfileFolder());
    } catch (const AppError& error) {
        std::fprintf(stderr, "vistrel: %s\n%s\n", error.Description().c_str(), kTryHelp);
        // Becomes the result of run(); as reached_options is already true, the help hint is not
        // printed a second time.
        return kExitUsage;
    }
    if (reading.command->mode == CommandLine::Mode::kVersion) {
        std::printf("vistrel %s\n", VISTREL_VERSION);
        // With no command and status 0, main ends successfully without starting GTK.
        reading.command.reset();
    }
    // Either way the parsing application ends here: the window or the batch runs under GTK's
    // own application.
    return 0;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& exit_status) {
    using OptionType = Gio::Application::OptionType;
    const auto reader = Gio::Application::create(kAppId, Gio::Application::Flags::NON_UNIQUE);
    reader->add_main_option_entry(OptionType::BOOL, "capture", '\0',
                                  "Capture each ADDRESS into a picture file and exit");
    for (const auto& option : kValueOptions) {
        reader->add_main_option_entry(
            IsFileName(option[0]) ? OptionType::FILENAME : OptionType::STRING, option[0], '\0',
            option[1], option[2]);
    }
    reader->add_main_option_entry(OptionType::BOOL, "keep-scroll-bar", '\0',
                                  "With --size, keep the scroll bar (Grab V.ScrollBar)");
    reader->add_main_option_entry(OptionType::BOOL, "version", '\0', "Show the program's version");
    // Taken as file names, so a path that is not valid UTF-8 keeps its bytes.
    reader->add_main_option_entry(OptionType::FILENAME_VECTOR, G_OPTION_REMAINING, '\0', "", "");
    reader->set_option_context_parameter_string("[ADDRESS…]");
    reader->set_option_context_summary("Captures a whole web page into one BMP, JPEG or PNG file.");
    reader->set_option_context_description(kDescription);
    Reading reading;
    reader->signal_handle_local_options().connect(
        [&reading](const Glib::RefPtr<Glib::VariantDict>& dictionary) {
            // Any result of zero or more ends run() with that status, so the application is never
            // activated. The reference to the local Reading holds because run() returns before it
            // goes out of scope.
            return OnOptions(reading, dictionary);
        },
        false);

    exit_status = reader->run(argc, argv);
    // GLib ends a command line it cannot parse (an unknown option, a missing value) with status
    // 1, its message printed, before the options are handed over.
    if (!reading.reached_options && exit_status != 0) {
        // For example, --jobs without a value gives status 1 with OnOptions never called, and
        // leaves here as 2, so 1 keeps meaning that some captures failed.
        std::fprintf(stderr, "%s\n", kTryHelp);
        exit_status = kExitUsage;
    }
    if (exit_status != 0) return std::nullopt;
    return reading.command;
}

}  // namespace vistrel
