/*
 * Runs JavaScript in a web view and turns the engine's asynchronous replies into ScriptAnswer
 * values. The waiting calls pair a PendingAnswer with a finish function, hand both to the engine
 * and block in AwaitAnswer until the reply, the limit or the abandon check ends the wait. The
 * starting calls pass no callback, so they return at once and their outcome is lost.
 * ReadScriptError stands apart and splits an engine error text into its place and message.
 */
#include "platform/webkit_script.h"

#include <webkit/webkit.h>

#include <memory>
#include <regex>

#include "platform/main_loop.h"

namespace vistrel {

namespace {

// Takes ownership of both pointers. A script that threw still counts as answered, with ok unset,
// which tells it from the empty answer of a wait that ended early.
ScriptAnswer ToScriptAnswer(JSCValue* value, GError* error) {
    const GErrorPtr error_owner(error);
    const GObjectPtr<JSCValue> value_owner(value);
    ScriptAnswer answer;
    answer.answered = true;
    if (value == nullptr) {
        if (error != nullptr) answer.error = error->message;
        return answer;
    }
    answer.ok = true;
    // A script that returns nothing has succeeded: ok is set and value stays empty.
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return answer;
    // A string is taken bare, without JSON quotes, so callers can compare it directly; anything
    // else becomes JSON without indentation, so an array arrives as [1200,800], ready for sscanf.
    const GCharPtr text(jsc_value_is_string(value) ? jsc_value_to_string(value)
                                                   : jsc_value_to_json(value, 0));
    if (text != nullptr) answer.value = text.get();
    return answer;
}

ScriptAnswer FinishScript(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value =
        webkit_web_view_evaluate_javascript_finish(WEBKIT_WEB_VIEW(source), result, &error);
    return ToScriptAnswer(value, error);
}

ScriptAnswer FinishFunction(GObject* source, GAsyncResult* result) {
    GError* error = nullptr;
    JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(source),
                                                                            result, &error);
    return ToScriptAnswer(value, error);
}

using PendingScript = PendingAnswer<ScriptAnswer>;

}  // namespace

// For "app:8080/a.js:12:5: TypeError: x" this gives 12, 5 and "TypeError: x"; 8080 is passed over
// because a slash follows it. A missing column gives 0, and text without a place is returned whole
// with two zeros.
ScriptError ReadScriptError(const std::string& engine_text) {
    // The earliest place that fits: the source is an address, which holds colons of its own
    // but none followed by a number and ": ".
    static const std::regex kPlace(R"(^(.*?):(\d{1,9})(?::(\d{1,9}))?: ([\s\S]*)$)");
    std::smatch match;
    if (!std::regex_match(engine_text, match, kPlace)) return ScriptError{0, 0, engine_text};
    // At most nine digits match, so std::stoi stays within a 32-bit int and cannot throw.
    return ScriptError{std::stoi(match[2].str()), match[3].matched ? std::stoi(match[3].str()) : 0,
                       match[4].str()};
}

ScriptAnswer RunScript(WebKitWebView* view, const std::string& script, const char* world,
                       std::chrono::milliseconds limit, const std::function<bool()>& abandon) {
    return RunScriptFrom(view, script, {}, world, limit, abandon);
}

ScriptAnswer RunScriptFrom(WebKitWebView* view, const std::string& script,
                           const std::string& source, const char* world,
                           std::chrono::milliseconds limit, const std::function<bool()>& abandon) {
    auto pending = std::make_shared<PendingScript>(&FinishScript);
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        world, source.empty() ? nullptr : source.c_str(),
                                        pending->cancellable.get(), &PendingScript::Ready,
                                        PendingScript::Share(pending));
    // The result is read only after a reply.
    if (!AwaitAnswer(pending, limit, abandon)) return {};
    return pending->result;
}

// The body may return a promise; the engine replies once it settles, so the limit covers that time
// too.
ScriptAnswer CallScriptFunction(WebKitWebView* view, const std::string& body, GVariant* arguments,
                                const char* world, std::chrono::milliseconds limit,
                                const std::function<bool()>& abandon) {
    auto pending = std::make_shared<PendingScript>(&FinishFunction);
    webkit_web_view_call_async_javascript_function(
        view, body.c_str(), static_cast<gssize>(body.size()), arguments, world, nullptr,
        pending->cancellable.get(), &PendingScript::Ready, PendingScript::Share(pending));
    if (!AwaitAnswer(pending, limit, abandon)) return {};
    return pending->result;
}

// Never runs the main loop, so a destructor can call it without handlers running in between.
void StartScript(WebKitWebView* view, const std::string& script, const char* world) {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()),
                                        world, nullptr, nullptr, nullptr, nullptr);
}

void StartScriptFunction(WebKitWebView* view, const std::string& body, GVariant* arguments,
                         const char* world) {
    webkit_web_view_call_async_javascript_function(view, body.c_str(),
                                                   static_cast<gssize>(body.size()), arguments,
                                                   world, nullptr, nullptr, nullptr, nullptr);
}

}  // namespace vistrel
