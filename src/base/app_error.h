#pragma once

#include <stdexcept>
#include <string>
#include <system_error>

namespace vistrel {

// The one error type of the system: the number and description the error report shows, and
// the cause beneath them.
class AppError : public std::runtime_error {
public:
    AppError(int number, std::string description, std::string cause = {});

    int Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }
    // What went wrong beneath the description, in the system's words and with the file or
    // folder it concerns ("No space left on device: /home/u/Vistrel"); empty when there is
    // nothing more to say.
    const std::string& Cause() const noexcept { return cause_; }

private:
    int number_;
    std::string description_;
    std::string cause_;
};

// The cause of a failed system call on `path`: the system's text for the error, then the path.
std::string SystemCause(const std::error_code& error, const std::string& path);
std::string SystemCause(int errno_value, const std::string& path);

// The numbers the error report shows.
namespace error_number {
inline constexpr int kImageNotSaved = 5;   // the image writer's failures
inline constexpr int kNumberTooLarge = 6;  // a number that does not fit its type
inline constexpr int kOutOfMemory = 7;     // a surface or buffer that cannot be had
inline constexpr int kNotANumber = 13;     // a text that is not a number
inline constexpr int kFileNotFound = 53;
inline constexpr int kFileAccess = 75;  // a folder or file that cannot be made, looked up or opened
inline constexpr int kInvalidValue = 380;     // a size or index out of its range
inline constexpr int kNoDocument = 424;       // no document loaded
inline constexpr int kOperationFailed = 440;  // the browser engine failed or went away, or an
                                              // operation failed for a reason of its own
}  // namespace error_number

}  // namespace vistrel
