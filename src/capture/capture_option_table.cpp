/*
 * Turns the option table's templates and ranges into text and checked numbers. Each reader parses
 * its whole text, compares the number with the option's `low` and `high`, and hands anything else
 * to `RefuseValue`, which fills in the option's message and throws, so a returned number is within
 * range. Help and error texts share one template filler, which keeps the numbers a user reads
 * equal to those the readers enforce.
 */
#include "capture/capture_option_table.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <optional>

#include "base/app_error.h"

namespace vistrel {

namespace {

// `text` with each {name} of `fields` replaced by its value.
std::string Filled(std::string_view text,
                   std::initializer_list<std::pair<std::string_view, std::string>> fields) {
    // One pass from left to right: inserted values are not scanned again, so a user's value
    // holding "{low}" is shown as typed. With low 1 and high 100, "from {low} to {high}" becomes
    // "from 1 to 100".
    std::string filled;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t open = text.find('{', at);
        const std::size_t close = open == std::string_view::npos ? open : text.find('}', open);
        // A "{" without a "}" ends the loop, and the rest is appended as it stands.
        if (close == std::string_view::npos) break;
        const std::string_view name = text.substr(open + 1, close - open - 1);
        const auto field = std::find_if(fields.begin(), fields.end(),
                                        [name](const auto& given) { return given.first == name; });
        filled += text.substr(at, open - at);
        // A name that `fields` lacks keeps its braces in the result.
        filled += field != fields.end() ? field->second
                                        : std::string(text.substr(open, close - open + 1));
        at = close + 1;
    }
    filled += text.substr(std::min(at, text.size()));
    return filled;
}

std::string Given(const CaptureOption& option, const std::string& given) {
    return given.empty() ? "--" + std::string(option.name) : given;
}

}  // namespace

std::string HelpText(const CaptureOption& option) {
    return Filled(option.help, {{"low", std::to_string(option.low)},
                                {"high", std::to_string(option.high)},
                                {"default", std::to_string(option.fallback)},
                                {"user_folder", std::string(kUserFolderName)}});
}

// For quality and the value 0 this gives: --quality is a whole number from 1 to 100, not "0". An
// option whose `bad_value` is empty gives an empty text.
std::string BadValueText(const CaptureOption& option, const std::string& value,
                         const std::string& given) {
    return Filled(option.bad_value, {{"option", Given(option, given)},
                                     {"value", "\"" + value + "\""},
                                     {"low", std::to_string(option.low)},
                                     {"high", std::to_string(option.high)}});
}

void RefuseValue(const CaptureOption& option, const std::string& value, const std::string& given) {
    throw AppError(error_number::kInvalidValue, BadValueText(option, value, given));
}

std::int64_t ReadWholeNumber(const CaptureOption& option, const std::string& text,
                             const std::string& given) {
    std::int64_t value = 0;
    // from_chars alone would take a leading minus or stop quietly at the first non-digit, so "-5"
    // and "12px" are ruled out here. A number too large for 64 bits passes this test and is caught
    // by `error`.
    const bool digits = !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) {
        return std::isdigit(c) != 0;
    });
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (!digits || error != std::errc() || end != text.data() + text.size() || value < option.low ||
        value > option.high) {
        RefuseValue(option, text, given);
    }
    return value;
}

std::chrono::milliseconds ReadSeconds(const CaptureOption& option, const std::string& text) {
    double seconds = -1;
    const char* first = text.data();
    const char* last = first + text.size();
    const auto [end, error] = std::from_chars(first, last, seconds);
    // The lower bound is written as a negated >= because from_chars reads "nan", for which every
    // ordered comparison is false; a plain < would let it through. "inf" fails the upper bound.
    if (text.empty() || error != std::errc() || end != last ||
        !(seconds >= static_cast<double>(option.low)) ||
        seconds > static_cast<double>(option.high)) {
        RefuseValue(option, text);
    }
    // Fractions below a millisecond are cut off, not rounded: "2.5" gives 2500 and "1.2345" gives
    // 1234.
    return std::chrono::milliseconds(static_cast<long long>(seconds * 1000));
}

std::uint8_t ReadJpegQuality(const std::string& text, const std::string& given) {
    // A constant reference, so a misspelt name stops the build, and the asserts below prove that
    // the cast to a byte loses nothing if the table's range changes.
    constexpr const CaptureOption& kQuality = CaptureOptionNamed("quality");
    static_assert(kQuality.low >= 0 && kQuality.high <= 255, "the quality is a byte");
    static_assert(kQuality.fallback >= kQuality.low && kQuality.fallback <= kQuality.high);
    return static_cast<std::uint8_t>(ReadWholeNumber(kQuality, text, given));
}

}  // namespace vistrel
