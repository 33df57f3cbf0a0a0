#pragma once

// The browsing data of the window's views, kept on disk, and the batch's, which is its own or
// (--window-session) a copy of the window's.

#include <memory>
#include <optional>
#include <string>

#include "base/app_error.h"
#include "base/glib_holders.h"
#include "system/temporary_folder.h"

// Declared as WebKit's header declares it, so this header needs none of WebKit's.
typedef struct _WebKitNetworkSession WebKitNetworkSession;  // NOLINT(bugprone-reserved-identifier)

namespace vistrel {

// Where the window keeps its browsing data (cookies, site storage, the engine's other data):
// $XDG_DATA_HOME/vistrel, or ~/.local/share/vistrel; read from the environment at each call.
std::string WindowDataFolder();
// The window's cookies in it, a SQLite database.
std::string WindowCookieFile();

// The network session of the windows' views, made at the first call and kept for the process:
// its cookies in WindowCookieFile() (those with an expiry outlive the window, as in every
// browser; the others stay in memory), its other data in WindowDataFolder(), its caches in
// $XDG_CACHE_HOME/vistrel. Third-party cookies are refused, as by the engine's default.
WebKitNetworkSession* WindowNetworkSession();

// The browsing data a batch draws with. Its own, kept in memory only: nothing of earlier runs
// is cached, and nothing is left on disk for the next. Or the window's, read only: a copy of
// WindowDataFolder() in a temporary folder, its databases copied as they stand while the window
// may be writing them, and a persistent session over the copy; the pages see the window's
// cookies and storage, and what they change goes to the copy, which is removed with this
// object.
class BatchSession {
public:
    // The batch's own; `own` when given (an ephemeral session made beforehand), else a new one.
    explicit BatchSession(GObjectPtr<WebKitNetworkSession> own = nullptr);
    // A copy of the window's data. When the window has kept none yet, the batch's own (see
    // WindowDataMissing). When the copy cannot be made, the batch's own too, and Failure says
    // why: the batch must not begin.
    static BatchSession WindowCopy();

    BatchSession(BatchSession&&) = default;
    BatchSession& operator=(BatchSession&&) = default;
    ~BatchSession();

    WebKitNetworkSession* get() const { return session_.get(); }
    const std::optional<AppError>& Failure() const { return failure_; }
    // The window's data was asked for, and there is no folder of it.
    bool WindowDataMissing() const { return window_data_missing_; }

private:
    // The copy, when there is one; removed after the session has gone.
    std::unique_ptr<TemporaryFolder> copy_;
    GObjectPtr<WebKitNetworkSession> session_;
    std::optional<AppError> failure_;
    bool window_data_missing_ = false;
};

}  // namespace vistrel
