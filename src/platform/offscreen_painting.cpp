/*
 * Turns OpenGL off for GTK and compositing off for WebKit through environment variables, then
 * installs a log writer that drops the warning GTK gives in return. Every other log entry goes on
 * to GLib's default writer.
 */
#include "platform/offscreen_painting.h"

#include <glib.h>

#include <mutex>
#include <string>
#include <string_view>

namespace vistrel {

namespace {

GLogWriterOutput WriteLogWithoutOwnGlWarning(GLogLevelFlags level, const GLogField* fields,
                                             gsize count, gpointer data) {
    constexpr std::string_view kGlWarning =
        "Disabled hardware acceleration because GTK failed to initialize GL";
    for (gsize i = 0; i < count; ++i) {
        // A length of -1 marks a null-terminated string; a field with an explicit length may have
        // no terminator and must not be read as one.
        if (std::string_view(fields[i].key) != "MESSAGE" || fields[i].length != -1) continue;
        if (std::string_view(static_cast<const char*>(fields[i].value)).starts_with(kGlWarning)) {
            return G_LOG_WRITER_HANDLED;
        }
    }
    return g_log_writer_default(level, fields, count, data);
}

}  // namespace

void PaintWithoutOpenGl() {
    g_setenv("WEBKIT_DISABLE_COMPOSITING_MODE", "1", TRUE);
    const char* debug = g_getenv("GDK_DEBUG");
    // Flags already set are kept: "interactive" becomes "interactive,gl-disable".
    const std::string flags = debug != nullptr && *debug != '\0'
                                  ? std::string(debug) + ",gl-disable"
                                  : std::string("gl-disable");
    g_setenv("GDK_DEBUG", flags.c_str(), TRUE);
    // GLib takes a log writer once a process.
    static std::once_flag writer_set;
    std::call_once(writer_set,
                   [] { g_log_set_writer_func(&WriteLogWithoutOwnGlWarning, nullptr, nullptr); });
}

}  // namespace vistrel
