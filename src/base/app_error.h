#pragma once

#include <stdexcept>
#include <string>

namespace vistrel {

// The one error type of the system: a number and a description, as the window's error report
// shows them. The image writer raises number 5; other layers use the numbers listed below.
class AppError : public std::runtime_error {
public:
    AppError(int number, std::string description);

    int Number() const noexcept { return number_; }
    const std::string& Description() const noexcept { return description_; }

private:
    int number_;
    std::string description_;
};

// Error numbers in use, after the classic run-time numbering so the reports read familiarly.
namespace error_number {
inline constexpr int kInvalidProcedureCall = 5;  // the image writer's failures
inline constexpr int kOverflow = 6;              // a number that does not fit its type
inline constexpr int kOutOfMemory = 7;           // a surface or buffer that cannot be had
inline constexpr int kTypeMismatch = 13;         // a text that is not a number
inline constexpr int kFileNotFound = 53;
inline constexpr int kPathFileAccess = 75;  // a folder or file that cannot be made or opened
inline constexpr int kPathNotFound = 76;
inline constexpr int kObjectRequired = 424;        // no document loaded
inline constexpr int kInvalidPropertyValue = 380;  // a size the toolkit refuses
inline constexpr int kAutomationError = 440;       // the browser engine failed or went away
}  // namespace error_number

}  // namespace vistrel
