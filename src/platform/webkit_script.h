#pragma once

#include <chrono>
#include <functional>
#include <optional>
#include <string>

typedef struct _WebKitWebView WebKitWebView;
typedef struct _GVariant GVariant;

namespace vistrel {

// The script world the browser layer runs its own scripts in: a page's scripts can neither see
// nor change what they read.
inline constexpr char kScriptWorld[] = "vistrel";

struct ScriptAnswer {
    bool answered = false;             // the engine answered in time, with a value or an error
    bool ok = false;                   // the script ran and answered in time
    std::optional<std::string> value;  // its value as text (JSON for compound values); empty for
                                       // null and undefined
};

// Runs `script` in `view` in `world` (null: the page's own) and waits in the main loop for its
// value at most `limit`, or until `abandon` holds.
ScriptAnswer RunScript(WebKitWebView* view, const std::string& script, const char* world,
                       std::chrono::milliseconds limit, const std::function<bool()>& abandon = {});

// Calls `body` as an asynchronous function with the named `arguments` (a floating a{sv} GVariant,
// taken over), and waits as RunScript does; the function's promise is awaited.
ScriptAnswer CallScriptFunction(WebKitWebView* view, const std::string& body, GVariant* arguments,
                                const char* world, std::chrono::milliseconds limit,
                                const std::function<bool()>& abandon = {});

// Starts `script`, or `body` with `arguments`, in `world` and does not wait for it.
void StartScript(WebKitWebView* view, const std::string& script, const char* world);
void StartScriptFunction(WebKitWebView* view, const std::string& body, GVariant* arguments,
                         const char* world);

}  // namespace vistrel
