/*
 * Builds Cookie records from two forms of text: a tab-separated cookie file and a single
 * NAME=VALUE setting. ReadCookieFile goes line by line, splits with Fields and throws at the first
 * field that does not pass, so a caller gets the cookies of the whole file or none. Both forms
 * hold names and values to the same two tests, IsCookieName and IsCookieValue.
 */
#include "browsing/cookies.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <string_view>

#include "base/app_error.h"
#include "base/text.h"

namespace vistrel {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
constexpr std::size_t kFields = 7;

// Bytes from 0x80 up are not control characters here, so UTF-8 names and values pass.
bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7F; }

// A name as a Set-Cookie header may give it: no blanks, separators or control characters.
bool IsCookieName(std::string_view name) {
    return !name.empty() && std::none_of(name.begin(), name.end(), [](unsigned char c) {
        return IsControl(c) || c == ' ' || c == ';' || c == '=' || c == ',';
    });
}

// What a cookie's value cannot hold: it would end the Cookie header's entry, or break its line.
bool IsCookieValue(std::string_view value) {
    // An empty value passes. The tab exception matters only for NAME=VALUE text, because a file's
    // line is already split at its tabs.
    return std::none_of(value.begin(), value.end(),
                        [](unsigned char c) { return (IsControl(c) && c != '\t') || c == ';'; });
}

std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t start = 0;
    for (;;) {
        const auto tab = line.find('\t', start);
        // With no tab left, npos as the length takes the rest of the line. A tab at the end gives
        // one more, empty field: "a\t" becomes "a" and "".
        fields.push_back(line.substr(start, tab == std::string_view::npos ? tab : tab - start));
        if (tab == std::string_view::npos) return fields;
        start = tab + 1;
    }
}

}  // namespace

std::vector<Cookie> ReadCookieFile(const std::string& text, const std::string& source) {
    std::vector<Cookie> cookies;
    std::size_t start = 0;
    int number = 0;
    while (start < text.size()) {
        auto end = text.find('\n', start);
        // A last line without a newline ends at the text's end; `start` then lies past the size
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        std::string_view line = std::string_view(text).substr(start, end - start);
        start = end + 1;
        // Counted before any line is skipped, so that messages give the line's number in the file.
        ++number;
        // Files with CRLF line ends would otherwise carry the "\r" into the value.
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        const auto failure = [&](const std::string& reason) {
            std::string message = source;
            message += " line " + std::to_string(number) + ": ";
            message += reason;
            return AppError(error_number::kInvalidValue, message);
        };
        Cookie cookie;
        // Tested ahead of the comment rule, because the prefix itself begins with "#" and the
        // cookie would be skipped as a comment.
        if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
            cookie.http_only = true;
            line.remove_prefix(kHttpOnlyPrefix.size());
        } else if (Trim(line).empty() || line.front() == '#') {
            continue;
        }
        auto fields = Fields(line);
        // Some writers leave the tab before an empty value out.
        if (fields.size() == kFields - 1) fields.emplace_back();
        if (fields.size() != kFields) {
            throw failure(
                std::to_string(fields.size()) + (fields.size() == 1 ? " field" : " fields") +
                " where a cookie has 7 separated by tabs (domain, include-subdomains, path, "
                "secure, expiry, name, value).");
        }
        // The word is compared in lower case, so "True" and "TRUE" both pass; the message quotes
        // the field as written.
        const auto flag = [&](std::string_view field, const char* what) {
            const std::string word = LowerCase(std::string(field));
            if (word == "true") return true;
            if (word == "false") return false;
            throw failure(std::string("the ") + what + " field is TRUE or FALSE, not \"" +
                          std::string(field) + "\".");
        };
        std::string domain(fields[0]);
        // Refused before the dot is looked at: front() needs a character, and "." would leave
        // nothing once its dot is erased.
        if (domain.empty() || domain == ".") throw failure("the domain is empty.");
        cookie.include_subdomains = flag(fields[1], "include-subdomains");
        // The leading dot is how a cookie for the hosts under a domain is written.
        if (domain.front() == '.') domain.erase(0, 1);
        cookie.domain = LowerCase(domain);
        cookie.path = std::string(fields[2]);
        if (cookie.path.empty() || cookie.path.front() != '/') {
            throw failure("the path starts with \"/\", not \"" + cookie.path + "\".");
        }
        cookie.secure = flag(fields[3], "secure");
        const std::string_view expiry = fields[4];
        // from_chars takes no leading blank or plus sign and stops at the first character that is
        // not a digit, so "12x" is caught by comparing the end pointer. A number too large for the
        // field comes back as an error, and "-5" parses but fails the test for below zero.
        const auto [expiry_end, error] =
            std::from_chars(expiry.data(), expiry.data() + expiry.size(), cookie.expires);
        if (expiry.empty() || error != std::errc() || expiry_end != expiry.data() + expiry.size() ||
            cookie.expires < 0) {
            throw failure(
                "the expiry is a whole number of seconds since 1970 (0 for the session), not \"" +
                std::string(expiry) + "\".");
        }
        if (!IsCookieName(fields[5])) {
            throw failure("\"" + std::string(fields[5]) + "\" is not a cookie's name.");
        }
        cookie.name = std::string(fields[5]);
        if (!IsCookieValue(fields[6]))
            throw failure("the value of " + cookie.name + " holds a \";\".");
        cookie.value = std::string(fields[6]);
        cookies.push_back(std::move(cookie));
    }
    return cookies;
}

bool IsCookieSetting(const std::string& text) {
    // Only the first "=" separates: "a=b=c" is the name "a" with the value "b=c". "=x" fails for
    // its empty name.
    const auto equals = text.find('=');
    return equals != std::string::npos && IsCookieName(std::string_view(text).substr(0, equals)) &&
           IsCookieValue(std::string_view(text).substr(equals + 1));
}

Cookie CookieForHost(const std::string& name_and_value, const std::string& host) {
    // Once this has passed, an "=" is sure to be there, so the find below needs no test of its
    // own.
    if (!IsCookieSetting(name_and_value)) {
        throw AppError(error_number::kInvalidValue,
                       "--cookie is NAME=VALUE, not \"" + name_and_value + "\".");
    }
    const auto equals = name_and_value.find('=');
    Cookie cookie;
    cookie.name = name_and_value.substr(0, equals);
    cookie.value = name_and_value.substr(equals + 1);
    // Path, flags and expiry keep the defaults of Cookie: sent for "/" to this host alone, until
    // the session ends.
    cookie.domain = host;
    return cookie;
}

}  // namespace vistrel
