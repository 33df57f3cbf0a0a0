#pragma once

// A site that logs its visitor in, for the tests of the window's browsing data: pages served
// from a test server, and the window's cookies read from its database as another program reads
// them.

#include <chrono>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "support/http_server.h"

namespace vistrel::testing {

// The colours the account page shows: the login cookie's (sent to the server, which answers
// another page for it) and the local storage's (the name kept there) as 0xRRGGBB.
inline constexpr std::uint32_t kLoggedIn = 0x00ff00;
inline constexpr std::uint32_t kLoggedOut = 0xff0000;
inline constexpr std::uint32_t kStored = 0x0000ff;
inline constexpr std::uint32_t kNotStored = 0xffff00;
using AccountMarks = std::pair<std::uint32_t, std::uint32_t>;
inline constexpr AccountMarks kLoggedInMarks = {kLoggedIn, kStored};
inline constexpr AccountMarks kLoggedOutMarks = {kLoggedOut, kNotStored};

// Serves "/login", whose answer sets the lasting cookie "account=alice" (HttpOnly) and whose
// script stores "who" = "alice" (title "Logged in"); "/account", which shows both at
// its marks and has the title "cookie|no cookie, storage|no storage"; and "/intruder", which
// sets "account=mallory" and a new cookie, and changes and adds to the storage (title
// "Intruded"). "/account" answers after `account_delay`.
void ServeAccountSite(HttpServer& server,
                      std::chrono::milliseconds account_delay = std::chrono::milliseconds(0));

// The cookie's and the storage's colours in a picture of "/account" at `path` (decoded by
// gdk-pixbuf); none when it cannot be read.
AccountMarks AccountMarksIn(const std::string& path);

// The cookies in the SQLite cookie database `file` as "host path name=value", sorted; empty when
// it cannot be read.
std::vector<std::string> CookiesInDatabase(const std::string& file);

// Waits at most 20 s until `file` holds the cookie "account=alice".
bool WaitForLoginCookie(const std::string& file);

// Waits at most 20 s until a local storage database under `folder` holds an item.
bool WaitForStoredItem(const std::string& folder);

}  // namespace vistrel::testing
