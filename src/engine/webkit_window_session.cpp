#include "engine/webkit_window_session.h"

#include <glib.h>
#include <webkit/webkit.h>

#include <utility>

#include "engine/webkit_browser.h"
#include "system/file_system.h"
#include "system/live_folder_copy.h"

namespace vistrel {

namespace {

constexpr const char* kFolderName = "/vistrel";
constexpr const char* kCookieFileName = "/cookies.sqlite";
// What the temporary folders of the batches' copies are named after.
constexpr const char* kCopyKind = "vistrel-session";

// An XDG base folder: the variable's value when it is an absolute path, else `fallback` under
// the home folder.
std::string BaseFolder(const char* variable, const char* fallback) {
    const char* given = g_getenv(variable);
    if (given != nullptr && g_path_is_absolute(given)) return given;
    const char* home = g_getenv("HOME");
    return std::string(home != nullptr && *home != '\0' ? home : g_get_home_dir()) + fallback;
}

// Cookies in `file`, created when missing, and none for a page from another site.
void KeepCookiesIn(WebKitNetworkSession* session, const std::string& file) {
    WebKitCookieManager* cookies = webkit_network_session_get_cookie_manager(session);
    webkit_cookie_manager_set_accept_policy(cookies, WEBKIT_COOKIE_POLICY_ACCEPT_NO_THIRD_PARTY);
    webkit_cookie_manager_set_persistent_storage(cookies, file.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
}

}  // namespace

std::string WindowDataFolder() {
    return BaseFolder("XDG_DATA_HOME", "/.local/share") + kFolderName;
}

std::string WindowCookieFile() { return WindowDataFolder() + kCookieFileName; }

WebKitNetworkSession* WindowNetworkSession() {
    // Never let go: the windows of the process come and go, their data stays the same.
    static WebKitNetworkSession* const session = [] {
        const std::string data = WindowDataFolder();
        const std::string cache = BaseFolder("XDG_CACHE_HOME", "/.cache") + kFolderName;
        // Only its user reads what its pages have logged into.
        g_mkdir_with_parents(data.c_str(), 0700);
        WebKitNetworkSession* made = webkit_network_session_new(data.c_str(), cache.c_str());
        KeepCookiesIn(made, data + kCookieFileName);
        return made;
    }();
    return session;
}

BatchSession::BatchSession(GObjectPtr<WebKitNetworkSession> own)
    : session_(own ? std::move(own) : NewEphemeralSession()) {}

BatchSession::~BatchSession() = default;

BatchSession BatchSession::WindowCopy() {
    const std::string window = WindowDataFolder();
    if (!FolderExists(window)) {
        BatchSession own;
        own.window_data_missing_ = true;
        return own;
    }
    try {
        // The copies of batches that were killed hold the window's cookies too.
        RemoveFoldersOfEndedProcesses(kCopyKind);
        auto copy = std::make_unique<TemporaryFolder>("the copy of the window's browsing data",
                                                      NameOfThisProcess(kCopyKind));
        const std::string data = copy->Path() + "/data";
        CopyFolderWhileInUse(window, data);
        const std::string cache = copy->Path() + "/cache";
        BatchSession copied(GObjectPtr<WebKitNetworkSession>(
            webkit_network_session_new(data.c_str(), cache.c_str())));
        KeepCookiesIn(copied.get(), data + kCookieFileName);
        copied.copy_ = std::move(copy);
        return copied;
    } catch (const AppError& failure) {
        BatchSession own;
        own.failure_ = failure;
        return own;
    }
}

}  // namespace vistrel
