#include "base/app_error.h"

#include <utility>

namespace vistrel {

AppError::AppError(int number, std::string description)
    : std::runtime_error(description), number_(number), description_(std::move(description)) {}

}  // namespace vistrel
