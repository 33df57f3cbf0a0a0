/*
 * Runs scripts in a web view and hands their outcome back as a ScriptAnswer. The awaited calls
 * give EngineAnswer a starter and a finishing function, with the limit and the abandon condition
 * that bound the wait. Both finishing functions end in ToScriptAnswer, so plain scripts and
 * asynchronous functions report alike. The two Start functions skip this path and drop the
 * outcome, while ReadScriptError works on error text alone.
 */
#include "engine/webkit_script.h"

#include <webkit/webkit.h>

#include <memory>
#include <regex>
#include <utility>

namespace vistrel {

namespace {

// Takes over both value and error, released on every return after their text is copied out. A null
// value counts as failure even when no error came with it.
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
    if (jsc_value_is_null(value) || jsc_value_is_undefined(value)) return answer;
    // A string comes back bare and other values as JSON, so the string "3" and the number 3 both
    // give 3. Without a text, value stays empty though ok is true.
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

// A bound already spent still gives the engine one dispatch to answer.
std::chrono::milliseconds AtLeastNothing(std::chrono::milliseconds limit) {
    return std::max(limit, std::chrono::milliseconds(0));
}

}  // namespace

ScriptError ReadScriptError(const std::string& engine_text) {
    // The earliest place that fits: the source is an address, which holds colons of its own
    // but none followed by a number and ": ".
    static const std::regex kPlace(R"(^(.*?):(\d{1,9})(?::(\d{1,9}))?: ([\s\S]*)$)");
    std::smatch match;
    if (!std::regex_match(engine_text, match, kPlace)) return ScriptError{0, 0, engine_text};
    // At most nine digits are matched, which keeps std::stoi within the range of int.
    return ScriptError{std::stoi(match[2].str()), match[3].matched ? std::stoi(match[3].str()) : 0,
                       match[4].str()};
}

Task<ScriptAnswer> RunScript(WebKitWebView* view, std::string script, const char* world,
                             std::chrono::milliseconds limit, Event* changed,
                             std::function<bool()> abandon) {
    ScriptAnswer answer = co_await RunScriptFrom(view, std::move(script), {}, world, limit, changed,
                                                 std::move(abandon));
    co_return answer;
}

Task<ScriptAnswer> RunScriptFrom(WebKitWebView* view, std::string script, std::string source,
                                 const char* world, std::chrono::milliseconds limit, Event* changed,
                                 std::function<bool()> abandon) {
    // The strings are parameters held in the coroutine's frame, so the references and c_str()
    // pointers stay valid during the wait; view and changed are the caller's to keep alive.
    const auto answer = co_await EngineAnswer<ScriptAnswer>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_evaluate_javascript(
                view, script.c_str(), static_cast<gssize>(script.size()), world,
                source.empty() ? nullptr : source.c_str(), cancellable, ready, data);
        },
        &FinishScript, AtLeastNothing(limit), changed, std::move(abandon));
    // Without an answer, answered stays false; a script that threw has answered true and ok false.
    co_return answer.value_or(ScriptAnswer{});
}

Task<ScriptAnswer> CallScriptFunction(WebKitWebView* view, std::string body, GVariant* arguments,
                                      const char* world, std::chrono::milliseconds limit,
                                      Event* changed, std::function<bool()> abandon) {
    // Sinking the floating reference makes it this coroutine's own, so the arguments last through
    // the wait and are released however it ends.
    const std::unique_ptr<GVariant, decltype(&g_variant_unref)> owned(g_variant_ref_sink(arguments),
                                                                      &g_variant_unref);
    const auto answer = co_await EngineAnswer<ScriptAnswer>(
        [&](GCancellable* cancellable, GAsyncReadyCallback ready, gpointer data) {
            webkit_web_view_call_async_javascript_function(
                view, body.c_str(), static_cast<gssize>(body.size()), owned.get(), world, nullptr,
                cancellable, ready, data);
        },
        &FinishFunction, AtLeastNothing(limit), changed, std::move(abandon));
    co_return answer.value_or(ScriptAnswer{});
}

void StartScript(WebKitWebView* view, const std::string& script, const char* world) {
    // With no callback, neither a value nor an error is reported.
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
