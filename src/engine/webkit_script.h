#pragma once

#include <glib.h>

#include <chrono>
#include <functional>
#include <optional>
#include <string>

#include "base/task.h"
#include "system/async_wait.h"

// WebKit's view, declared as WebKit's header declares it, so this header needs none of WebKit's.
typedef struct _WebKitWebView WebKitWebView;  // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

// The script world the browser layer runs its own scripts in: a page's scripts can neither see
// nor change what they read.
inline constexpr char kScriptWorld[] = "vistrel";

struct ScriptAnswer {
    bool answered = false;             // the engine answered in time, with a value or an error
    bool ok = false;                   // the script ran and answered in time
    std::optional<std::string> value;  // its value as text (JSON for compound values); empty for
                                       // null and undefined
    std::string error;                 // the engine's words when it answered with an error
};

// Runs `script` in `view` in `world` (null: the page's own) and completes with its value within
// `limit`, or earlier once `abandon` holds at a Notify() of `changed` (both given or neither).
// Unanswered, the answer is empty and the engine's call is cancelled.
Task<ScriptAnswer> RunScript(WebKitWebView* view, std::string script, const char* world,
                             std::chrono::milliseconds limit, Event* changed = nullptr,
                             std::function<bool()> abandon = {});

// Runs `script` as RunScript does, the engine told that it comes from `source` (which its
// error messages name).
Task<ScriptAnswer> RunScriptFrom(WebKitWebView* view, std::string script, std::string source,
                                 const char* world, std::chrono::milliseconds limit,
                                 Event* changed = nullptr, std::function<bool()> abandon = {});

// Where a script failed and why, as the engine's error message tells: "SOURCE:LINE:COLUMN:
// MESSAGE" or "SOURCE:LINE: MESSAGE". Line and column 0, and the whole text as the message,
// for a text without them.
struct ScriptError {
    int line = 0;
    int column = 0;
    std::string message;
};
ScriptError ReadScriptError(const std::string& engine_text);

// Calls `body` as an asynchronous function with the named `arguments` (a floating a{sv} GVariant,
// taken over), and completes as RunScript does; the function's promise is awaited.
Task<ScriptAnswer> CallScriptFunction(WebKitWebView* view, std::string body, GVariant* arguments,
                                      const char* world, std::chrono::milliseconds limit,
                                      Event* changed = nullptr, std::function<bool()> abandon = {});

// Starts `script`, or `body` with `arguments`, in `world` and does not wait for it.
void StartScript(WebKitWebView* view, const std::string& script, const char* world);
void StartScriptFunction(WebKitWebView* view, const std::string& body, GVariant* arguments,
                         const char* world);

}  // namespace vistrel
