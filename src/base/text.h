#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace vistrel {

// The characters std::isspace takes for white space in the "C" locale.
inline constexpr std::string_view kWhiteSpace = " \t\n\v\f\r";

// `text` without the characters of `blanks` at either end.
std::string Trim(std::string_view text, std::string_view blanks = kWhiteSpace);

// `text` with A to Z made a to z; every other byte, UTF-8 included, stays as it is.
std::string LowerCase(std::string text);

// "<width> x <height> pixels", as the image writer's messages name a picture's size.
std::string PixelsText(std::int64_t width, std::int64_t height);

}  // namespace vistrel
