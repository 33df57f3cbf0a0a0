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

bool IsFileName(const char* option) { return std::string(option) == "output"; }

// The parser itself: GLib checks the syntax, ReadCommandLine the values.
class CommandLineReader : public Gio::Application {
public:
    static Glib::RefPtr<CommandLineReader> Create() {
        return Glib::make_refptr_for_instance(new CommandLineReader());
    }

    std::optional<CommandLine> command;
    bool printed_version = false;

protected:
    CommandLineReader() : Gio::Application(kAppId, Gio::Application::Flags::NON_UNIQUE) {
        add_main_option_entry(OptionType::BOOL, "capture", '\0',
                              "Capture each ADDRESS into a picture file and exit");
        for (const auto& option : kValueOptions) {
            add_main_option_entry(IsFileName(option[0]) ? OptionType::FILENAME : OptionType::STRING,
                                  option[0], '\0', option[1], option[2]);
        }
        add_main_option_entry(OptionType::BOOL, "keep-scroll-bar", '\0',
                              "With --size, keep the scroll bar (Grab V.ScrollBar)");
        add_main_option_entry(OptionType::BOOL, "version", '\0', "Show the program's version");
        add_main_option_entry(OptionType::FILENAME_VECTOR, G_OPTION_REMAINING, '\0', "", "");
        set_option_context_parameter_string("[ADDRESS…]");
        set_option_context_summary("Captures a whole web page into one BMP, JPEG or PNG file.");
        set_option_context_description(kDescription);
        signal_handle_local_options().connect(sigc::mem_fun(*this, &CommandLineReader::OnOptions),
                                              false);
    }

    bool local_command_line_vfunc(char**& arguments, int& exit_status) override {
        const bool handled = Gio::Application::local_command_line_vfunc(arguments, exit_status);
        // GLib ends a command line it cannot parse (an unknown option, a missing value) with
        // status 1, its message printed, before our options are looked at.
        if (handled && !reached_options_ && exit_status != 0) {
            std::fprintf(stderr, "Try \"vistrel --help\" for the options.\n");
            exit_status = kExitUsage;
        }
        return handled;
    }

private:
    int OnOptions(const Glib::RefPtr<Glib::VariantDict>& dictionary) {
        reached_options_ = true;
        OptionTexts texts;
        texts.capture = dictionary->contains("capture");
        texts.version = dictionary->contains("version");
        texts.keep_scroll_bar = dictionary->contains("keep-scroll-bar");
        for (const auto& option : kValueOptions) {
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
            command = ReadCommandLine(texts, ProfileFolder());
        } catch (const AppError& error) {
            std::fprintf(stderr, "vistrel: %s\nTry \"vistrel --help\" for the options.\n",
                         error.Description().c_str());
            return kExitUsage;
        }
        if (command->mode == CommandLine::Mode::kVersion) {
            std::printf("vistrel %s\n", VISTREL_VERSION);
            command.reset();
            return 0;
        }
        // Ends the parsing here: the window or the batch runs under GTK's own application.
        return 0;
    }

    bool reached_options_ = false;
};

}  // namespace

std::optional<CommandLine> ParseCommandLine(int argc, char** argv, int& exit_status) {
    auto reader = CommandLineReader::Create();
    exit_status = reader->run(argc, argv);
    if (exit_status != 0) return std::nullopt;
    return reader->command;
}

}  // namespace vistrel
