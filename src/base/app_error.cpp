/*
 * Builds the error type that carries a number, a description and a cause, and words that cause for
 * failed system calls.
 */
#include "base/app_error.h"

#include <utility>

namespace vistrel {

// The base copies `description` first, so moving it afterwards is harmless.
AppError::AppError(int number, std::string description, std::string cause)
    : std::runtime_error(description),
      number_(number),
      description_(std::move(description)),
      cause_(std::move(cause)) {}

std::string SystemCause(const std::error_code& error, const std::string& path) {
    return error.message() + ": " + path;
}

std::string SystemCause(int errno_value, const std::string& path) {
    return SystemCause(std::error_code(errno_value, std::generic_category()), path);
}

}  // namespace vistrel
