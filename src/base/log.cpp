#include "base/log.h"

#include <glib.h>

#include <string>

#include "base/app_error.h"

namespace vistrel {

void LogError(const AppError& error, const std::string& what_then) {
    const std::string number = std::to_string(error.Number());
    // MESSAGE comes last: its value is a format, the others' are plain text.
    g_log_structured(G_LOG_DOMAIN, G_LOG_LEVEL_DEBUG, "VISTREL_ERROR_NUMBER", number.c_str(),
                     "MESSAGE", "Error %s %s: %s%s%s", number.c_str(), what_then.c_str(),
                     error.Description().c_str(),
                     error.Cause().empty() ? "" : " | cause: ", error.Cause().c_str());
}

}  // namespace vistrel
