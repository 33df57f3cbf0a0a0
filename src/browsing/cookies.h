#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace vistrel {

// A cookie the user gives the pages, as a browser keeps it.
struct Cookie {
    std::string name;
    std::string value;
    // The host it is sent to (and, with `include_subdomains`, the hosts under it).
    std::string domain;
    bool include_subdomains = false;
    std::string path = "/";
    bool secure = false;
    bool http_only = false;
    // Seconds since 1970 when it ends; 0: at the end of the session.
    std::int64_t expires = 0;
};

// The cookies of a Netscape cookies.txt file, as curl and browsers' export add-ons write it: a
// line a cookie of seven fields separated by tabs (domain, include-subdomains TRUE/FALSE, path,
// secure TRUE/FALSE, expiry in seconds since 1970 or 0, name, value; a missing value is empty),
// "#HttpOnly_" in front of the domain for a cookie scripts may not read, other lines starting
// with "#" and blank lines skipped. Raises AppError (invalid value) "`source` line N: reason"
// for a line that is none of these.
std::vector<Cookie> ReadCookieFile(const std::string& text, const std::string& source);

// A `--cookie` value, "NAME=VALUE", for `host`. Raises AppError (invalid value) when it is not
// one.
Cookie CookieForHost(const std::string& name_and_value, const std::string& host);

// Whether `text` is "NAME=VALUE" with a name a cookie can have.
bool IsCookieSetting(const std::string& text);

}  // namespace vistrel
