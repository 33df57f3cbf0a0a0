/*
 * Turns an argument vector into a CommandLine, or into an exit status when there is nothing to
 * run. Both public functions end in Parse and differ in the Origin they pass: whose folder, whose
 * standard input, which stream for messages. Parse registers the options with a throwaway
 * Gio::Application and runs it, and GLib calls OnOptions in the middle of that run. OnOptions
 * copies the dictionary into OptionTexts, expands address lists, has ReadCommandLine build the
 * command and loads the style, script and cookie files into it. The result travels back through
 * the Reading on Parse's stack, since the signal handler can return no more than a status.
 */
#include "app/command_line.h"

#include <giomm/application.h>
#include <glibmm/variantdict.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <sstream>
#include <vector>

#include "base/app_error.h"
#include "base/bus_names.h"
#include "browsing/cookies.h"
#include "capture/capture_option_table.h"
#include "mainwindow/form1.h"

namespace vistrel {

namespace {

// Printed by --help below the options. The 60 s here and in kServiceHelp and the statuses 0, 1 and
// 2 are plain text: a change to kServiceIdleTime or to the kExit constants has to be repeated here
// by hand.
constexpr const char* kDescription =
    "Without options, opens a window at each ADDRESS, or at the start page without one (in the\n"
    "Vistrel already running in the desktop session, if there is one). With --capture, captures\n"
    "each ADDRESS (as typed in the address box, or a file path; - reads a list from standard\n"
    "input) into one picture named after the page title, prints\n"
    "\"address<TAB>path<TAB>width x height\" (the file's size) for each picture written and\n"
    "\"vistrel: address: reason\" on standard error for each address that gave none, and exits:\n"
    "0 when every address gave a picture, 1 when some failed or the batch was cut short by a\n"
    "signal, 2 for a usage error.\n"
    "\n"
    "Where a Vistrel already runs in the desktop session (vistrel --service, which ends after\n"
    "60 s without work), --capture hands it the command line: the same pictures, lines and\n"
    "status, without starting the browser engine again. --local captures in this process;\n"
    "so does every capture with --scale, --color-scheme, --output - or addresses read from\n"
    "standard input, every capture whose environment would draw otherwise (another display,\n"
    "language, time zone, scale, fonts, proxy or home), and every capture where no session\n"
    "bus or no Vistrel runs.\n"
    "\n"
    "Examples:\n"
    "  vistrel --capture https://example.org/\n"
    "  vistrel --capture -o shot.png https://example.org/\n"
    "  vistrel --capture -o shot.jpg -q 90 --overwrite https://example.org/\n"
    "  vistrel --capture -o - example.org | convert - -resize 50% small.png\n"
    "  vistrel --capture -t jpeg -q 90 -o ~/Pictures/pages page1.html page2.html\n"
    "  vistrel --capture -s 1280x800 --keep-scroll-bar -t bmp example.org\n"
    "  vistrel --capture --scale 2 -o sharp.png example.org\n"
    "  vistrel --capture --color-scheme dark -o dark.png example.org\n"
    "  vistrel --capture --remove '#cookie-banner' --hide .ad --style print.css example.org\n"
    "  vistrel --capture --script expand-all.js --script hide-chat.js example.org\n"
    "  vistrel --capture --cookies cookies.txt --header 'Authorization: Bearer abc' site.org\n"
    "  vistrel --capture --cookie consent=yes --user-agent 'Mozilla/5.0 Vistrel' site.org\n"
    "  vistrel --capture --window-session -o account.png https://example.org/account\n"
    "  vistrel --capture --wait-for '#viewer .page' --wait-for-timeout 60 --delay 500 doc.html\n"
    "  vistrel --capture --selector '#chart' --padding 16 -o chart.png report.html\n"
    "  vistrel --capture -j 4 --input addresses.txt\n"
    "  grep -v draft urls.txt | vistrel --capture -o ~/Pictures -\n"
    "  vistrel --service &   vistrel --capture page1.html; vistrel --capture page2.html\n"
    "  vistrel --capture --local example.org\n"
    "  vistrel --capture -w 800 -j 4 --wait-deferred 20 --quiet a.html b.html c.html\n"
    "  xvfb-run -a vistrel --capture https://example.org/   (on a machine without a display)";

constexpr const char* kLocalHelp =
    "With --capture: capture in this process even where a Vistrel runs already";
constexpr const char* kServiceHelp =
    "Run without a window, capturing for later --capture runs; ends after 60 s without work";

// Follows the message of a usage error, whether OnOptions found it or GLib's parser did.
constexpr const char* kTryHelp = "Try \"vistrel --help\" for the options.";

// How GLib's parser takes an option of `kind`.
Gio::Application::OptionType GLibType(OptionKind kind) {
    using OptionType = Gio::Application::OptionType;
    // There is no default case, so that a compiler with switch warnings on points here when a kind
    // is added.
    switch (kind) {
        case OptionKind::kFlag:
            return OptionType::BOOL;
        case OptionKind::kFileName:
            return OptionType::FILENAME;
        case OptionKind::kTextList:
            return OptionType::STRING_VECTOR;
        case OptionKind::kFileList:
            return OptionType::FILENAME_VECTOR;
        // Numbers, seconds and sizes are taken as plain text, so that their values are checked in
        // ReadCommandLine with the program's own messages instead of GLib's.
        case OptionKind::kText:
        case OptionKind::kWholeNumber:
        case OptionKind::kSeconds:
        case OptionKind::kSize:
            break;
    }
    return OptionType::STRING;
}

// Where the command line was given: the caller's folder for relative paths, and whether its
// standard input is this process's.
struct Origin {
    // Empty means this process's own folder: FromCaller then leaves paths as they are.
    std::string working_folder;
    // When false, ReadText refuses "-" instead of reading.
    bool has_standard_input = true;
    // Borrowed: the messages of OnOptions and Parse go here, and neither closes it.
    std::FILE* err = stderr;
};

// `path` as this process opens it: relative paths are the caller's.
std::string FromCaller(const Origin& origin, const std::string& path) {
    // With the folder "/srv/work", "a.css" becomes "/srv/work/a.css" while "/tmp/a.css" stays. An
    // empty path stays empty too, so that it does not turn into the name of the folder.
    if (origin.working_folder.empty() || path.empty() || path.front() == '/') return path;
    return origin.working_folder + "/" + path;
}

// The whole of a file an option names, or of standard input for "-".
std::string ReadText(const Origin& origin, const std::string& option, const std::string& path) {
    std::ifstream file;
    std::istream* stream = &std::cin;
    // Checked before anything is read, because std::cin would be the input of the process that
    // parses, not of the one the user typed in.
    if (path == "-" && !origin.has_standard_input) {
        throw AppError(error_number::kInvalidValue,
                       option + " -: standard input is the caller's; capture with --local.");
    }
    if (path != "-") {
        file.open(FromCaller(origin, path), std::ios::binary);
        if (!file) {
            throw AppError(error_number::kFileAccess,
                           option + " " + path + ": " + std::strerror(errno) + ".");
        }
        stream = &file;
    }
    std::ostringstream text;
    // Copies the bytes unchanged, line ends included. An empty file gives an empty string and is
    // no error here.
    text << stream->rdbuf();
    if (stream->bad()) {
        throw AppError(error_number::kFileAccess, option + " " + path + " could not be read.");
    }
    return text.str();
}

// The addresses given on the command line with those of the lists in their place: --input's
// after them, and standard input's where a "-" stands.
std::vector<std::string> ListedAddresses(const Origin& origin,
                                         const std::vector<std::string>& given,
                                         const std::optional<std::string>& input,
                                         bool& read_standard_input) {
    std::vector<std::string> addresses;
    // Standard input can be read to its end once, so its list is kept: a second "-", or a "-"
    // together with "--input -", repeats the same addresses instead of finding nothing.
    std::optional<std::vector<std::string>> standard_input;
    const auto from_standard_input = [&]() -> const std::vector<std::string>& {
        if (!standard_input) standard_input = AddressesFromList(ReadText(origin, "--input", "-"));
        read_standard_input = true;
        return *standard_input;
    };
    // Order is kept. Given a, -, b with c and d on standard input and e in the --input file, the
    // result is a, c, d, b, e.
    for (const std::string& address : given) {
        if (address == "-") {
            const auto& listed = from_standard_input();
            addresses.insert(addresses.end(), listed.begin(), listed.end());
        } else {
            addresses.push_back(address);
        }
    }
    if (input) {
        // The conditional yields a copy, so the list kept for standard input stays whole.
        const auto listed = *input == "-" ? from_standard_input()
                                          : AddressesFromList(ReadText(origin, "--input", *input));
        // An --input list without an address is a usage error, while a "-" among the addresses
        // that yields none just adds nothing.
        if (listed.empty()) {
            throw AppError(error_number::kInvalidValue, "--input " + *input + " holds no ADDRESS.");
        }
        addresses.insert(addresses.end(), listed.begin(), listed.end());
    }
    return addresses;
}

// What the option parser found; GLib checks the syntax, ReadCommandLine the values.
struct Reading {
    // Has to be filled in before the application runs, because OnOptions reads it during the run.
    Origin origin;
    // Empty after --version. After an error it may hold a half-filled command, so the exit status
    // has to be looked at first.
    std::optional<CommandLine> command;
    // Tells Parse who failed: while false, a non-zero status comes from GLib's parser, and once
    // true, from OnOptions, which has printed its own hint.
    bool reached_options = false;
};

// --service stands alone; --local goes with --capture.
void CheckServiceOptions(const OptionTexts& texts, bool service, bool local) {
    // Tested first, so --service --local without --capture is reported as a misplaced --local.
    if (local && !texts.capture) {
        throw AppError(error_number::kInvalidValue, "--local goes with --capture.");
    }
    // Options with values or lists are covered by the two maps, but a new flag has to be added to
    // this test by name.
    const bool others = texts.capture || texts.version || texts.keep_scroll_bar ||
                        texts.overwrite || texts.quiet || texts.window_session ||
                        !texts.values.empty() || !texts.lists.empty() || !texts.addresses.empty();
    if (service && others) {
        throw AppError(error_number::kInvalidValue, "--service takes no other option or ADDRESS.");
    }
}

// The return value is the one GLib expects from this signal: a negative number would let the
// application go on to start, 0 or more ends the run with that status.
int OnOptions(Reading& reading, const Glib::RefPtr<Glib::VariantDict>& dictionary) {
    reading.reached_options = true;
    OptionTexts texts;
    // GLib enters just the options that were given, so being present is the whole value of a flag.
    // The loop below skips flags, so a new one in the table needs its own line here.
    texts.capture = dictionary->contains("capture");
    texts.version = dictionary->contains("version");
    texts.keep_scroll_bar = dictionary->contains("keep-scroll-bar");
    texts.overwrite = dictionary->contains("overwrite");
    texts.quiet = dictionary->contains("quiet");
    texts.window_session = dictionary->contains("window-session");
    texts.standard_output_is_terminal = ::isatty(STDOUT_FILENO) != 0;
    for (const CaptureOption& option : kCaptureOptionTable) {
        const std::string name(option.name);
        if (option.kind == OptionKind::kFlag || !dictionary->contains(name)) continue;
        // GLib keeps a file name as bytes and any other value as UTF-8 text.
        if (option.kind == OptionKind::kFileName) {
            // The C++ type selects the variant type that is looked up: std::string matches a byte
            // string, Glib::ustring matches text. With the wrong one the lookup fails and the
            // value stays empty, so these branches have to agree with GLibType.
            std::string value;
            dictionary->lookup_value(name, value);
            texts.values[name] = value;
        } else if (option.kind == OptionKind::kFileList) {
            std::vector<std::string> items;
            dictionary->lookup_value(name, items);
            texts.lists[name] = items;
        } else if (option.kind == OptionKind::kTextList) {
            std::vector<Glib::ustring> texts_given;
            dictionary->lookup_value(name, texts_given);
            std::vector<std::string>& items = texts.lists[name];
            for (const auto& text : texts_given) items.push_back(text.raw());
        } else {
            Glib::ustring value;
            dictionary->lookup_value(name, value);
            texts.values[name] = value.raw();
        }
    }
    // Registered as file names, so these arrive as bytes, and a path that is not valid UTF-8 comes
    // through unchanged.
    if (dictionary->contains(G_OPTION_REMAINING)) {
        std::vector<std::string> addresses;
        dictionary->lookup_value(G_OPTION_REMAINING, addresses);
        texts.addresses = addresses;
    }
    const Origin& origin = reading.origin;
    try {
        const bool service = dictionary->contains("service");
        const bool local = dictionary->contains("local");
        // Comes before the lists are read, so that a wrong combination fails at once instead of
        // waiting for standard input.
        CheckServiceOptions(texts, service, local);
        bool read_standard_input = false;
        // Without --capture a "-" is not expanded and reaches ReadCommandLine as it was typed.
        if (texts.capture) {
            const auto input = texts.values.find("input");
            texts.addresses = ListedAddresses(origin, texts.addresses,
                                              input != texts.values.end()
                                                  ? std::optional<std::string>(input->second)
                                                  : std::nullopt,
                                              read_standard_input);
        }
        // Needs the expanded addresses, so it follows ListedAddresses.
        reading.command = ReadCommandLine(texts, ProfileFolder());
        // OptionTexts carries nothing about --service, so the mode that ReadCommandLine chose is
        // replaced here.
        if (service) reading.command->mode = CommandLine::Mode::kService;
        reading.command->local = local;
        reading.command->read_standard_input = read_standard_input;
        CaptureOptions& capture = reading.command->capture;
        capture.working_folder = origin.working_folder;
        // Files are read during parsing, in the order given, so that an unreadable one is a usage
        // error before any capture starts, and the command carries their text along.
        for (const std::string& file : capture.style_files) {
            capture.styles.push_back(ReadText(origin, "--style", file));
        }
        for (const std::string& file : capture.script_files) {
            capture.scripts.push_back(ReadText(origin, "--script", file));
        }
        if (const auto& file = capture.cookie_file) {
            capture.file_cookies =
                ReadCookieFile(ReadText(origin, "--cookies", *file), "--cookies " + *file);
        }
    } catch (const AppError& error) {
        // reading.command may be set already when a style, script or cookie file fails. The
        // non-zero status makes Parse drop it.
        std::fprintf(origin.err, "vistrel: %s\n%s\n", error.Description().c_str(), kTryHelp);
        return kExitUsage;
    }
    if (reading.command->mode == CommandLine::Mode::kVersion) {
        std::printf("vistrel %s\n", VISTREL_VERSION);
        // No command with status 0 tells the caller to end successfully without running anything.
        reading.command.reset();
    }
    // Either way the parsing application ends here: the window or the batch runs under GTK's
    // own application.
    return 0;
}

}  // namespace

namespace {

std::optional<CommandLine> Parse(int argc, char** argv, Origin origin, int& exit_status) {
    using OptionType = Gio::Application::OptionType;
    // NON_UNIQUE keeps this application from owning kAppId or passing its arguments to an instance
    // that does; it exists for its option parser alone.
    const auto reader = Gio::Application::create(kAppId, Gio::Application::Flags::NON_UNIQUE);
    reader->add_main_option_entry(OptionType::BOOL, "capture", '\0',
                                  "Capture each ADDRESS into a picture file and exit");
    // The same table drives the loop in OnOptions, so a new option with a value needs no change in
    // either place.
    for (const CaptureOption& option : kCaptureOptionTable) {
        reader->add_main_option_entry(GLibType(option.kind), std::string(option.name),
                                      option.short_name, HelpText(option),
                                      std::string(option.value_name));
    }
    reader->add_main_option_entry(OptionType::BOOL, "local", '\0', kLocalHelp);
    reader->add_main_option_entry(OptionType::BOOL, "service", '\0', kServiceHelp);
    reader->add_main_option_entry(OptionType::BOOL, "version", '\0', "Show the program's version");
    // Collects the arguments that are not options, a lone "-" among them, in the order given.
    reader->add_main_option_entry(OptionType::FILENAME_VECTOR, G_OPTION_REMAINING, '\0', "", "");
    reader->set_option_context_parameter_string("[ADDRESS…]");
    reader->set_option_context_summary("Captures a whole web page into one BMP, JPEG or PNG file.");
    reader->set_option_context_description(kDescription);
    Reading reading;
    reading.origin = std::move(origin);
    // The final false connects the handler ahead of the default one, and its result of 0 or more
    // settles the signal.
    reader->signal_handle_local_options().connect(
        [&reading](const Glib::RefPtr<Glib::VariantDict>& dictionary) {
            return OnOptions(reading, dictionary);
        },
        false);

    // Returns without activating the application, because OnOptions never answers with a negative
    // number.
    exit_status = reader->run(argc, argv);
    // GLib ends a command line it cannot parse (an unknown option, a missing value) with status
    // 1, its message printed, before the options are handed over.
    if (!reading.reached_options && exit_status != 0) {
        std::fprintf(reading.origin.err, "%s\n", kTryHelp);
        // GLib's 1 would read as kExitSomeFailed, a batch with failed addresses.
        exit_status = kExitUsage;
    }
    if (exit_status != 0) return std::nullopt;
    // GApplication reads its own options itself, before ours.
    if (reading.command && (reader->get_flags() & Gio::Application::Flags::IS_SERVICE) ==
                               Gio::Application::Flags::IS_SERVICE) {
        // The flag is on when --gapplication-service was among the arguments, the usual way a
        // session bus starts an application. main passes the mark on to RunWindows.
        reading.command->bus_activated = true;
    }
    return reading.command;
}

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& exit_status) {
    // A default Origin stands for this process: its own folder, its standard input and stderr.
    return Parse(argc, argv, Origin{}, exit_status);
}

std::optional<CommandLine> ParseCallersCommandLine(const std::vector<std::string>& arguments,
                                                   const std::string& working_folder,
                                                   std::FILE* err, int& exit_status) {
    // GLib's parser prints its help and ends the process; the caller has answered these itself.
    for (const std::string& argument : arguments) {
        // What follows "--" is an address even when it looks like an option, so "-- --help"
        // passes.
        if (argument == "--") break;
        // The prefix test also catches the longer forms GLib answers itself, such as --help-all.
        // Letting one through would end the running service, not just this request.
        if (argument == "-h" || argument == "-?" || argument.rfind("--help", 0) == 0) {
            std::fprintf(err, "vistrel: %s is answered by the calling process.\n",
                         argument.c_str());
            exit_status = kExitUsage;
            return std::nullopt;
        }
    }
    // argv needs writable strings and `arguments` is const. The pointers lead into `copies`, which
    // therefore must not change or go away before Parse returns.
    std::vector<std::string> copies = arguments;
    std::vector<char*> argv;
    argv.reserve(copies.size() + 1);
    for (std::string& copy : copies) argv.push_back(copy.data());
    // Ends the vector as main's argv ends, and is not counted in argc: three arguments give four
    // entries and an argc of 3.
    argv.push_back(nullptr);
    Origin origin{.working_folder = working_folder, .has_standard_input = false, .err = err};
    return Parse(static_cast<int>(copies.size()), argv.data(), std::move(origin), exit_status);
}

}  // namespace vistrel
