/*
 * Prepares the texts and one number that command line runs report. FailureReason joins an error's
 * description and cause first and then passes the whole through CommandLineWords, so advice worded
 * for the window is replaced in either part. PrintableText turns control characters into visible
 * escapes, which keeps a text on one line.
 */
#include "capture/batch_messages.h"

#include <algorithm>
#include <cstdio>
#include <utility>

#include "base/picture_limits.h"
#include "base/text.h"

namespace vistrel {

std::string PrintableText(std::string_view text) {
    std::string printable;
    printable.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto byte = static_cast<unsigned char>(text[i]);
        char escape[8] = {};
        if (byte == '\\') {
            // Doubled, so that a backslash from the text cannot be mistaken for the start of an
            // escape.
            printable += "\\\\";
        } else if (byte == '\t') {
            printable += "\\t";
        } else if (byte == '\n') {
            printable += "\\n";
        } else if (byte == '\r') {
            printable += "\\r";
        } else if (byte < 0x20 || byte == 0x7F) {
            std::snprintf(escape, sizeof escape, "\\x%02x", byte);
            printable += escape;
        } else if (byte == 0xC2 && i + 1 < text.size() &&
                   static_cast<unsigned char>(text[i + 1]) >= 0x80 &&
                   static_cast<unsigned char>(text[i + 1]) <= 0x9F) {
            std::snprintf(escape, sizeof escape, "\\u%04x",
                          static_cast<unsigned char>(text[i + 1]));
            printable += escape;
            // The second byte has gone into the escape and must not be output again.
            ++i;
        } else {
            printable += text[i];
        }
    }
    return printable;
}

std::string CommandLineWords(std::string text) {
    // The left texts must match the window's messages byte for byte, or they stay unreplaced.
    // Those that are dropped include their leading blank, so none is left over.
    static const std::pair<std::string_view, std::string_view> kWords[] = {
        {"Tick \"Custom Img Size\" and type a smaller size.",
         "Give a narrower --width, or --size WxH for a part of it."},
        {"Type a smaller size.", "Give a smaller --size."},
        {"tick \"Grab V.ScrollBar\" or take a wider picture",
         "give --keep-scroll-bar or a wider "
         "--size"},
        {" Press Go to load it, or another address, again.", ""},
        {" Press Go to load it again.", ""},
    };
    for (const auto& [window, command_line] : kWords) {
        // The search goes on behind the inserted words, so a replacement is never searched itself.
        for (auto at = text.find(window); at != std::string::npos;
             at = text.find(window, at + command_line.size())) {
            text.replace(at, window.size(), command_line);
        }
    }
    return text;
}

std::string FailureReason(const AppError& failure) {
    std::string reason = failure.Description();
    if (!failure.Cause().empty()) {
        const bool sentence = !reason.empty() && (reason.back() == '.' || reason.back() == '!');
        // After a full sentence the cause follows a blank, otherwise a colon; with no description
        // it stands alone.
        reason += (reason.empty() ? "" : sentence ? " " : ": ") + failure.Cause();
    }
    return CommandLineWords(reason);
}

bool IsScriptAddress(const std::string& address) {
    return LowerCase(Trim(address)).rfind("javascript:", 0) == 0;
}

std::int32_t WidestDrawableWidth(std::int32_t height, std::int32_t scale) {
    // A scale below 1 counts as 1, which also keeps the last division from dividing by zero.
    scale = std::max(scale, 1);
    const std::int64_t rows = std::int64_t{height} * scale;
    if (rows < 1) return 0;
    // Device pixels across, below the limit: width x rows x 4 < kMaxDrawingBytes.
    const std::int64_t columns = (static_cast<std::int64_t>(kMaxDrawingBytes) - 1) / (rows * 4);
    // Rounded down to whole CSS pixels: 1001 device columns at scale 2 give 500.
    return static_cast<std::int32_t>(columns / scale);
}

std::string ProgressText(std::size_t done, std::size_t total) {
    return "vistrel: " + std::to_string(done) + " of " + std::to_string(total) + " pages done";
}

}  // namespace vistrel
