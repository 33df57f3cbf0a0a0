#include "capture/output_naming.h"

#include <glib.h>

#include <limits>
#include <memory>
#include <string>
#include <system_error>
#include <utility>

#include "base/app_error.h"
#include "base/glib_holders.h"
#include "system/file_system.h"

namespace vistrel {

namespace {

bool IsForbiddenInName(char c) {
    switch (c) {
        case '\\':
        case '/':
        case ':':
        case '*':
        case '?':
        case '"':
        case '<':
        case '>':
        case '|':
            return true;
        default:
            return false;
    }
}

// The first characters of valid UTF-8 `text` that fit in `max_units` UTF-16 code units.
std::string CutToUnits(const char* text, std::size_t max_units) {
    std::string cut;
    std::size_t units = 0;
    for (const gchar* p = text; *p != '\0';) {
        const gchar* next = g_utf8_find_next_char(p, nullptr);
        const std::size_t width = g_utf8_get_char(p) > 0xFFFF ? 2 : 1;
        if (units + width > max_units) break;
        units += width;
        cut.append(p, next);
        p = next;
    }
    return cut;
}

std::int16_t Following(std::int16_t counter) {
    // Modular, so 32767 is followed by -32768.
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(counter) + 1U);
}

void CheckLength(const std::string& path, const NameLimits& limits) {
    const std::size_t slash = path.rfind('/');
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (name.size() > limits.max_name_bytes) {
        throw AppError(error_number::kFileAccess,
                       "File name too long: \"" + name + "\" has " + std::to_string(name.size()) +
                           " bytes, and the destination folder allows at most " +
                           std::to_string(limits.max_name_bytes) + ".");
    }
    if (path.size() > limits.max_path_bytes) {
        throw AppError(error_number::kFileAccess, "Path too long: the picture's path has " +
                                                      std::to_string(path.size()) +
                                                      " bytes, and the system allows at most " +
                                                      std::to_string(limits.max_path_bytes) + ".");
    }
}

// Whether anything exists at `path`; a path that cannot be looked up is reported, not guessed.
bool Taken(const std::string& path) {
    std::error_code error;
    if (EntryExists(path, error)) return true;
    if (error) {
        throw AppError(error_number::kFileAccess, "Can not look up the file name \"" + path + "\".",
                       SystemCause(error, path));
    }
    return false;
}

// A name that names nothing the user can find: nothing but spaces, or a hidden file.
bool Unusable(const std::string& name) {
    return name.find_first_not_of(" \t\r\n\v\f") == std::string::npos || name.front() == '.';
}

// The host of `address`, or the file name of a local page's; empty when it has neither.
std::string NameFromAddress(const std::string& address) {
    GUri* uri = g_uri_parse(address.c_str(), G_URI_FLAGS_NONE, nullptr);
    if (uri == nullptr) return {};
    std::string name;
    const char* scheme = g_uri_get_scheme(uri);
    if (scheme != nullptr && g_ascii_strcasecmp(scheme, "file") == 0) {
        const std::string path = g_uri_get_path(uri);
        const auto slash = path.rfind('/');
        name = slash == std::string::npos ? path : path.substr(slash + 1);
    } else if (g_uri_get_host(uri) != nullptr) {
        name = g_uri_get_host(uri);
    }
    g_uri_unref(uri);
    return name;
}

std::string NumberedName(const std::string& stem, std::int16_t counter,
                         const std::string& extension) {
    return stem + " (" + std::to_string(counter) + ")" + extension;
}

}  // namespace

std::string CleanFileName(std::string title) {
    // Read invalid UTF-8 (and zero bytes) as U+FFFD, so every character below is whole.
    const GCharPtr valid(g_utf8_make_valid(title.data(), static_cast<gssize>(title.size())));

    // The cut comes first, so the result never exceeds the limit.
    std::string cleaned = CutToUnits(valid.get(), kMaxTitleUnits);

    // All nine are ASCII, and ASCII bytes never occur inside a longer UTF-8 sequence.
    for (char& c : cleaned) {
        if (IsForbiddenInName(c)) c = '_';
    }

    // One pass: each ".." found becomes "." and the scan goes on after it.
    std::string result;
    result.reserve(cleaned.size());
    for (std::size_t i = 0; i < cleaned.size(); ++i) {
        result.push_back(cleaned[i]);
        if (cleaned[i] == '.' && i + 1 < cleaned.size() && cleaned[i + 1] == '.') ++i;
    }
    return result;
}

std::string PageFileName(const std::string& title, const std::string& address) {
    std::string name = CleanFileName(title);
    if (!Unusable(name)) return name;
    name = CleanFileName(NameFromAddress(address));
    if (!Unusable(name)) return name;
    return kUntitledName;
}

NameLimits NameLimitsOf(const std::string& folder) {
    return NameLimits{MaxNameBytes(folder), MaxPathBytes()};
}

OutputName ChooseOutputName(const std::string& folder, const std::string& cleaned_title,
                            const std::string& extension, std::int16_t fcopy) {
    return ChooseOutputName(folder, cleaned_title, extension, fcopy, NameLimitsOf(folder));
}

OutputName ChooseOutputName(const std::string& folder, const std::string& cleaned_title,
                            const std::string& extension, std::int16_t fcopy,
                            const NameLimits& limits) {
    const std::string stem = folder + cleaned_title;
    const std::string plain = stem + extension;
    CheckLength(plain, limits);
    if (!Taken(plain)) return OutputName{plain, 1};

    // Every value the counter can take, from the current one on; the first free name wins.
    constexpr int kCounterValues = 1 << 16;
    std::int16_t counter = fcopy;
    for (int tried = 0; tried < kCounterValues; ++tried) {
        std::string numbered = NumberedName(stem, counter, extension);
        CheckLength(numbered, limits);
        if (!Taken(numbered)) return OutputName{std::move(numbered), Following(counter), true};
        counter = Following(counter);
    }
    throw AppError(
        error_number::kFileAccess,
        "No free file name: every name from \"" +
            NumberedName(cleaned_title, std::numeric_limits<std::int16_t>::min(), extension) +
            "\" to \"" +
            NumberedName(cleaned_title, std::numeric_limits<std::int16_t>::max(), extension) +
            "\" is taken in " + folder + ".");
}

OutputName SaveUnderFreeName(std::int16_t fcopy, const NameChooser& choose,
                             const std::function<void(const FileTarget&)>& save) {
    OutputName chosen = choose(fcopy);
    FileTarget target(chosen.path);
    target.next_when_taken = [&](const std::string&) {
        chosen = choose(chosen.numbered ? chosen.next_fcopy : fcopy);
        return chosen.path;
    };
    save(target);
    return chosen;
}

OutputName SaveUnderFreeName(const std::string& folder, const std::string& cleaned_title,
                             const std::string& extension, std::int16_t fcopy,
                             const std::function<void(const FileTarget&)>& save) {
    return SaveUnderFreeName(
        fcopy,
        [&](std::int16_t counter) {
            return ChooseOutputName(folder, cleaned_title, extension, counter);
        },
        save);
}

}  // namespace vistrel
