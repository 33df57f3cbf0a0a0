/*
 * Builds a small login site whose page shows its state as two coloured squares, and reads that
 * state back from outside the browser. The cookie half is decided by the request the server gets,
 * the storage half by the page's own script. Tests then check either the colours in a picture of
 * the page or the SQLite files on disk. The browser writes those files in its own time, so the
 * waiting functions poll them, opening the database anew on each try.
 */
#include "support/window_session_pages.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

#include "support/decoded_picture.h"

namespace vistrel::testing {

namespace {

// The two 200 pixel squares stack without a margin, so their middles lie at y = 100 and y = 300,
// where AccountMarksIn samples them.
std::string AccountPage(bool logged_in) {
    return std::string(
               "<!doctype html><html><head><style>html,body{margin:0;background:#fff}"
               "div{width:200px;height:200px}</style></head><body>"
               "<div style=\"background:") +
           (logged_in ? "#00ff00" : "#ff0000") +
           "\"></div><div id=\"s\"></div><script>"
           "const stored = localStorage.getItem('who') === 'alice';"
           "document.getElementById('s').style.background = stored ? '#0000ff' : '#ffff00';"
           "document.title = '" +
           (logged_in ? "cookie" : "no cookie") +
           ", ' + (stored ? 'storage' : 'no storage');</script></body></html>";
}

// Runs `query` on the database `file`, opened read only, giving each row's text to `row`;
// false when it could not be read.
bool Query(const std::string& file, const char* query,
           const std::function<void(sqlite3_stmt*)>& row) {
    sqlite3* database = nullptr;
    const bool opened =
        sqlite3_open_v2(file.c_str(), &database, SQLITE_OPEN_READONLY, nullptr) == SQLITE_OK;
    sqlite3_stmt* statement = nullptr;
    bool read = opened && sqlite3_prepare_v2(database, query, -1, &statement, nullptr) == SQLITE_OK;
    while (read) {
        const int step = sqlite3_step(statement);
        if (step == SQLITE_ROW) {
            row(statement);
        } else {
            // Any result but a row or the end counts as a failed read, even though earlier rows
            // have already been handed to `row`.
            read = step == SQLITE_DONE;
            break;
        }
    }
    // Both calls accept null, and a failed open can still leave a handle to close, so they run on
    // every path.
    sqlite3_finalize(statement);
    sqlite3_close(database);
    return read;
}

std::string Text(sqlite3_stmt* statement, int column) {
    const unsigned char* text = sqlite3_column_text(statement, column);
    // SQL NULL comes as a null pointer, which std::string must not be given. The text is copied
    // because SQLite's buffer lasts only until the next step.
    return text != nullptr ? reinterpret_cast<const char*>(text) : "";
}

// The condition is tested before the clock, so one already met returns without a sleep. A slow
// `done` can overrun the 20 seconds, as it is not interrupted.
bool WaitFor(const std::function<bool()>& done) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > limit) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return true;
}

}  // namespace

void ServeAccountSite(HttpServer& server, std::chrono::milliseconds account_delay) {
    HttpServer::Response login;
    login.body =
        "<!doctype html><html><body><script>localStorage.setItem('who', 'alice');"
        "document.title = 'Logged in';</script></body></html>";
    // Max-Age makes this a persistent cookie and not one of the session, so it can reach the
    // database. HttpOnly hides it from scripts, which is why the server has to choose the page's
    // first colour.
    login.headers = {{"Set-Cookie", "account=alice; Max-Age=86400; Path=/; HttpOnly"}};
    server.Serve("/login", login);

    HttpServer::Response account;
    account.body = AccountPage(false);
    account.variants = {{"cookie", "account=alice", AccountPage(true)}};
    account.delay = account_delay;
    server.Serve("/account", account);

    HttpServer::Response intruder;
    intruder.body =
        "<!doctype html><html><body><script>localStorage.setItem('who', 'mallory');"
        "localStorage.setItem('more', 'yes'); document.title = 'Intruded';</script></body></html>";
    // Same name, host and path as the login's cookie, so it replaces that one, while "extra" is
    // added beside it.
    intruder.headers = {{"Set-Cookie", "account=mallory; Max-Age=86400; Path=/; HttpOnly"},
                        {"Set-Cookie", "extra=1; Max-Age=86400; Path=/"}};
    server.Serve("/intruder", intruder);
}

AccountMarks AccountMarksIn(const std::string& path) {
    const auto picture = DecodePicture(path);
    // The second square ends at y = 400. A smaller picture gives {0, 0}, which equals neither
    // kLoggedInMarks nor kLoggedOutMarks.
    if (!picture || picture->width < 200 || picture->height < 400) return {};
    const auto rgb = [&picture](int y) {
        const std::uint8_t* pixel = picture->Pixel(100, y);
        return (std::uint32_t{pixel[0]} << 16) | (std::uint32_t{pixel[1]} << 8) | pixel[2];
    };
    // The middles of the page's two squares.
    return {rgb(100), rgb(300)};
}

std::vector<std::string> CookiesInDatabase(const std::string& file) {
    std::vector<std::string> cookies;
    const bool read = Query(file, "SELECT host, path, name, value FROM moz_cookies",
                            [&cookies](sqlite3_stmt* row) {
                                cookies.push_back(Text(row, 0) + " " + Text(row, 1) + " " +
                                                  Text(row, 2) + "=" + Text(row, 3));
                            });
    // Drops the rows gathered before a failure, so a partial list is not taken for the whole.
    if (!read) return {};
    std::sort(cookies.begin(), cookies.end());
    return cookies;
}

bool WaitForLoginCookie(const std::string& file) {
    return WaitFor([&file] {
        const auto cookies = CookiesInDatabase(file);
        return std::any_of(cookies.begin(), cookies.end(), [](const std::string& cookie) {
            // The space before the name makes it match whole: "host / account=alice" passes, "host
            // / myaccount=alice" does not.
            return cookie.ends_with(" account=alice");
        });
    });
}

bool WaitForStoredItem(const std::string& folder) {
    return WaitFor([&folder] {
        std::error_code error;
        // The error_code forms keep a missing or changing folder from throwing; the walk just ends
        // and the next poll starts over.
        for (std::filesystem::recursive_directory_iterator entries(folder, error), end;
             !error && entries != end; entries.increment(error)) {
            if (entries->path().filename() != "localstorage.sqlite3") continue;
            int items = 0;
            // A failed read leaves `items` at 0, so a database that is not ready yet is simply
            // tried again.
            Query(entries->path().string(), "SELECT count(*) FROM ItemTable",
                  [&items](sqlite3_stmt* row) { items = sqlite3_column_int(row, 0); });
            if (items > 0) return true;
        }
        return false;
    });
}

}  // namespace vistrel::testing
