#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/app_error.h"

namespace vistrel {

// `text` safe to print on a terminal and on one line: each control character (C0, DEL and the
// UTF-8 encoded C1 range) as a C escape ("\t", "\n", "\r", "\x1b", "\u009b"), and the backslash
// doubled so that the escapes can be told from the text. Everything else, UTF-8 included, stays.
std::string PrintableText(std::string_view text);

// A message of the window's made fit for the command line: the controls it names become the
// options that do the same ("Custom Img Size" is --size, "Grab V.ScrollBar" --keep-scroll-bar),
// and advice to press a button that a batch has not is left out.
std::string CommandLineWords(std::string text);

// The reason a failure line gives: the failure's description and its cause in command-line
// words.
std::string FailureReason(const AppError& failure);

// Whether `address` is a javascript: address, which runs a script in the page shown rather
// than loading one.
bool IsScriptAddress(const std::string& address);

// The widest width in CSS pixels at which a document `height` CSS pixels high, drawn at `scale`
// device pixels to each, stays within what the browser engine draws at once; 0 when none does.
std::int32_t WidestDrawableWidth(std::int32_t height, std::int32_t scale);

// The progress line shown on a terminal while a batch runs.
std::string ProgressText(std::size_t done, std::size_t total);

}  // namespace vistrel
