#pragma once

// Pages and colours the browser layer's tests share.

#include <chrono>
#include <cstdint>
#include <string>

#include "support/gui/browser_window.h"

namespace vistrel::testing {

inline constexpr std::uint32_t kRed = 0xFFFF0000;
inline constexpr std::uint32_t kGreen = 0xFF00FF00;
inline constexpr std::uint32_t kBlue = 0xFF0000FF;
inline constexpr std::uint32_t kYellow = 0xFFFFFF00;
inline constexpr std::uint32_t kMagenta = 0xFFFF00FF;
inline constexpr std::uint32_t kCyan = 0xFF00FFFF;
inline constexpr std::uint32_t kWhite = 0xFFFFFFFF;

// An HTML document of `title`, with `head` and `body` as given.
std::string Page(const std::string& title, const std::string& head, const std::string& body);

// A square picture of one colour.
std::string SquareSvg(const std::string& colour);

// Blocks of marker colours at fixed places, whatever the view's size: 40,000 px tall.
std::string MarkerPage();

// The engine reports the title just after the load; waits a little for `expected`, and gives
// whatever title there is then.
std::string TitleOnceSettled(BrowserWindow& window, const std::string& expected);

// Milliseconds since `start`.
int Elapsed(std::chrono::steady_clock::time_point start);

}  // namespace vistrel::testing
