#pragma once

#include <string>

namespace vistrel {

class AppError;

// Logs an error with its cause through GLib's structured log under the domain "Vistrel", at
// debug level: silent unless G_MESSAGES_DEBUG names the domain (or "all"). `what_then` says
// what became of it ("reported", "skipped").
void LogError(const AppError& error, const std::string& what_then);

}  // namespace vistrel
