#include "engine/offscreen_painting.h"

#include <glib.h>
#include <gtk/gtk.h>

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
    // GTK 4.16 moved the switch from GDK_DEBUG=gl-disable to GDK_DISABLE=gl, and 4.18 warns
    // about the old one. The library that runs decides, not the headers built against.
    const bool disable_variable = gtk_get_major_version() > 4 || gtk_get_minor_version() >= 16;
    const char* variable = disable_variable ? "GDK_DISABLE" : "GDK_DEBUG";
    const char* flag = disable_variable ? "gl" : "gl-disable";
    const char* earlier = g_getenv(variable);
    const std::string flags = earlier != nullptr && *earlier != '\0'
                                  ? std::string(earlier) + "," + flag
                                  : std::string(flag);
    g_setenv(variable, flags.c_str(), TRUE);
    // GLib takes a log writer once a process.
    static std::once_flag writer_set;
    std::call_once(writer_set,
                   [] { g_log_set_writer_func(&WriteLogWithoutOwnGlWarning, nullptr, nullptr); });
}

}  // namespace vistrel
