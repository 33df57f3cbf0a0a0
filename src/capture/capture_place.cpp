/*
 * Settles which process may draw a capture, from the command line and from the environment.
 * MayCaptureElsewhere runs GLib's option parser over a copy of the arguments and looks only at
 * which options came out set, while CapturesHere asks a parsed command line much the same
 * question, so their conditions have to be kept in step. ThisDrawingEnvironment records the
 * variables of two fixed lists, and DrawsAlike compares two such records, the display's variables
 * only where the caller has a display.
 */
#include "capture/capture_place.h"

#include <glib.h>

#include <cstring>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "capture/capture_option_table.h"

namespace vistrel {

namespace {

// Where GLib's parser leaves one option's value.
struct OptionValue {
    // GLib writes a whole gboolean, which is an int, through this field's address, so a bool would
    // be too small.
    gboolean flag = FALSE;
    // GLib allocates the text and the list, and the destructor frees them; null means the option
    // was not given.
    char* text = nullptr;
    char** list = nullptr;

    OptionValue() = default;
    ~OptionValue() {
        g_free(text);
        g_strfreev(list);
    }
    // A copy would free the same strings twice, and the parser's entries hold the addresses of
    // these fields, so a value must stay where it was made.
    OptionValue(const OptionValue&) = delete;
    OptionValue& operator=(const OptionValue&) = delete;

    bool Is(const char* wanted) const { return text != nullptr && std::strcmp(text, wanted) == 0; }
    bool Holds(const char* wanted) const {
        for (char** item = list; item != nullptr && *item != nullptr; ++item) {
            if (std::strcmp(*item, wanted) == 0) return true;
        }
        return false;
    }
};

// The entry that gives `option` to GLib's parser, as the whole program's parser takes it.
GOptionEntry EntryOf(const CaptureOption& option, OptionValue& value) {
    // Numbers, seconds and sizes are taken as plain text too, so a malformed one does not fail the
    // parse here.
    GOptionArg arg = G_OPTION_ARG_STRING;
    void* data = static_cast<void*>(&value.text);
    switch (option.kind) {
        case OptionKind::kFlag:
            arg = G_OPTION_ARG_NONE;
            data = &value.flag;
            break;
        case OptionKind::kFileName:
            arg = G_OPTION_ARG_FILENAME;
            break;
        case OptionKind::kTextList:
            arg = G_OPTION_ARG_STRING_ARRAY;
            data = static_cast<void*>(&value.list);
            break;
        case OptionKind::kFileList:
            arg = G_OPTION_ARG_FILENAME_ARRAY;
            data = static_cast<void*>(&value.list);
            break;
        case OptionKind::kText:
        case OptionKind::kWholeNumber:
        case OptionKind::kSeconds:
        case OptionKind::kSize:
            break;
    }
    // The table's names are string literals, so each ends in a NUL.
    return {option.name.data(),  // NOLINT(bugprone-suspicious-stringview-data-usage)
            option.short_name,  0, arg, data, nullptr, nullptr};
}

struct ContextFree {
    void operator()(GOptionContext* context) const { g_option_context_free(context); }
};
struct StrvFree {
    void operator()(char** strings) const { g_strfreev(strings); }
};

}  // namespace

bool CapturesHere(const CommandLine& command) {
    const CaptureOptions& capture = command.capture;
    return command.local || command.read_standard_input || capture.scale.has_value() ||
           capture.color_scheme.has_value() || capture.to_standard_output;
}

bool MayCaptureElsewhere(int argc, char** argv) {
    constexpr std::size_t kTableSize = std::size(kCaptureOptionTable);
    // Made at full size at once: the values can be neither copied nor moved, and the entries point
    // into them.
    std::vector<OptionValue> values(kTableSize);
    OptionValue capture;
    OptionValue local;
    OptionValue service;
    OptionValue version;
    OptionValue remaining;
    std::vector<GOptionEntry> entries;
    entries.reserve(kTableSize + 6);
    for (std::size_t i = 0; i < kTableSize; ++i) {
        entries.push_back(EntryOf(kCaptureOptionTable[i], values[i]));
    }
    for (auto [name, value] : {std::pair{"capture", &capture}, std::pair{"local", &local},
                               std::pair{"service", &service}, std::pair{"version", &version}}) {
        entries.push_back({name, '\0', 0, G_OPTION_ARG_NONE, &value->flag, nullptr, nullptr});
    }
    entries.push_back({G_OPTION_REMAINING, '\0', 0, G_OPTION_ARG_FILENAME_ARRAY,
                       static_cast<void*>(&remaining.list), nullptr, nullptr});
    entries.push_back({});

    const std::unique_ptr<GOptionContext, ContextFree> context(g_option_context_new(nullptr));
    // --help and its kind are the whole program's to print: here they are unknown options.
    g_option_context_set_help_enabled(context.get(), FALSE);
    g_option_context_add_main_entries(context.get(), entries.data(), nullptr);
    // g_strdupv stops at a null pointer, so the array gets one; the duplicate is needed because
    // the parse frees the arguments it takes out.
    std::vector<char*> given(argv, argv + argc);
    given.push_back(nullptr);
    std::unique_ptr<char*, StrvFree> arguments(g_strdupv(given.data()));
    char** parsed = arguments.release();
    GError* error = nullptr;
    const bool understood = g_option_context_parse_strv(context.get(), &parsed, &error) != FALSE;
    arguments.reset(parsed);
    g_clear_error(&error);
    if (!understood || capture.flag == FALSE || local.flag != FALSE || service.flag != FALSE ||
        version.flag != FALSE || remaining.Holds("-")) {
        return false;
    }
    // Option i of the table wrote into values[i], so an option's distance from the table's start
    // finds its value. This holds only while CaptureOptionNamed returns a reference into that
    // table.
    const auto value = [&values](std::string_view name) -> const OptionValue& {
        const auto at = &CaptureOptionNamed(name) - std::begin(kCaptureOptionTable);
        return values[static_cast<std::size_t>(at)];
    };
    // --scale and --color-scheme count by being given at all, --output and --input only as "-":
    // `--output a.png` may go elsewhere, `--output -` may not.
    return value("scale").text == nullptr && value("color-scheme").text == nullptr &&
           !value("output").Is("-") && !value("input").Is("-");
}

namespace {

// What the display a process draws on is: the caller's, when it has one.
constexpr const char* kDisplayVariables[] = {"DISPLAY", "WAYLAND_DISPLAY", "GDK_BACKEND"};
// What a page sees of the process in any case: its scale and theme, the languages it is given
// and its dates and numbers are written in, its time zone, the fonts found, the proxies and the
// certificates trusted, the folders the fonts and the window's data are looked up in.
constexpr const char* kPageVariables[] = {
    "GDK_SCALE",       "GDK_DPI_SCALE",   "GTK_THEME",    "LANGUAGE",
    "LC_ALL",          "LC_MESSAGES",     "LC_TIME",      "LC_NUMERIC",
    "LC_COLLATE",      "LC_CTYPE",        "LANG",         "TZ",
    "FONTCONFIG_FILE", "FONTCONFIG_PATH", "http_proxy",   "https_proxy",
    "ftp_proxy",       "all_proxy",       "no_proxy",     "HTTP_PROXY",
    "HTTPS_PROXY",     "FTP_PROXY",       "ALL_PROXY",    "NO_PROXY",
    "SSL_CERT_FILE",   "SSL_CERT_DIR",    "HOME",         "XDG_DATA_HOME",
    "XDG_CACHE_HOME",  "XDG_CONFIG_HOME", "XDG_DATA_DIRS"};

// A name that is absent and one recorded without a value both give none, so they compare equal; a
// variable set to an empty text differs from both.
std::optional<std::string> ValueIn(const DrawingEnvironment& environment, const char* name) {
    const auto found = environment.find(name);
    if (found == environment.end()) return std::nullopt;
    return found->second;
}

bool HasDisplay(const DrawingEnvironment& environment) {
    return ValueIn(environment, "DISPLAY").has_value() ||
           ValueIn(environment, "WAYLAND_DISPLAY").has_value();
}

}  // namespace

// Unset variables are recorded too, without a value. Each text is copied at once, because
// g_getenv's pointer may not outlive a later change to the environment.
DrawingEnvironment ThisDrawingEnvironment() {
    DrawingEnvironment environment;
    const auto add = [&environment](const char* name) {
        const char* value = g_getenv(name);
        environment[name] = value != nullptr ? std::optional<std::string>(value) : std::nullopt;
    };
    for (const char* name : kDisplayVariables) add(name);
    for (const char* name : kPageVariables) add(name);
    return environment;
}

// The two arguments are not interchangeable. With equal page variables, a caller without a display
// matches a process on DISPLAY=:0, but a caller on :0 does not match a process without one.
bool DrawsAlike(const DrawingEnvironment& caller, const DrawingEnvironment& own) {
    for (const char* name : kPageVariables) {
        if (ValueIn(caller, name) != ValueIn(own, name)) return false;
    }
    if (!HasDisplay(caller)) return true;
    for (const char* name : kDisplayVariables) {
        if (ValueIn(caller, name) != ValueIn(own, name)) return false;
    }
    return true;
}

}  // namespace vistrel
