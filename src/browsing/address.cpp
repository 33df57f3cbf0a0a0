/*
 * Turns an address as a user gives it into a URI to load, and tells hosts and sites apart.
 * CommandLineAddress makes a relative file name absolute, so that AddressToUri sees the leading
 * slash and takes it for a file. HostOf parses what AddressToUri gives, since a bare host has no
 * host part until a scheme is in front.
 */
#include "browsing/address.h"

#include <glib.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <memory>

#include "base/glib_holders.h"
#include "base/text.h"

namespace vistrel {

namespace {

// "scheme:" in front, where what follows the colon is not a port number ("localhost:8080").
bool HasScheme(const std::string& text) {
    if (text.empty() || std::isalpha(static_cast<unsigned char>(text[0])) == 0) return false;
    for (std::size_t i = 1; i < text.size(); ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c == ':') {
            // "about:blank" has a scheme, "localhost:8080" has none, and a colon at the very end
            // counts as a scheme.
            return i + 1 >= text.size() ||
                   std::isdigit(static_cast<unsigned char>(text[i + 1])) == 0;
        }
        if (std::isalnum(c) == 0 && c != '+' && c != '-' && c != '.') return false;
    }
    return false;
}

}  // namespace

std::string CommandLineAddress(const std::string& given) {
    std::error_code error;
    // The error_code overloads report a file system failure without throwing; the address then
    // goes back as given.
    if (!given.empty() && given.front() != '/' && std::filesystem::is_regular_file(given, error)) {
        const auto full = std::filesystem::absolute(given, error);
        if (!error) return full.string();
    }
    return given;
}

std::string AddressToUri(const std::string& address) {
    std::string text = Trim(address);
    if (!text.empty() && text.front() == '/') {
        const GCharPtr uri(g_filename_to_uri(text.c_str(), nullptr, nullptr));
        return uri != nullptr ? std::string(uri.get()) : text;
    }
    if (text.empty() || HasScheme(text)) return text;
    // Text with a blank inside cannot be a host name, so it gets no scheme.
    const bool has_space =
        std::any_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c) != 0; });
    return has_space ? text : "http://" + text;
}

std::string HostOf(const std::string& address) {
    const std::unique_ptr<GUri, decltype(&g_uri_unref)> parsed(
        g_uri_parse(AddressToUri(address).c_str(), G_URI_FLAGS_NONE, nullptr), &g_uri_unref);
    if (parsed == nullptr || g_uri_get_host(parsed.get()) == nullptr) return {};
    return LowerCase(g_uri_get_host(parsed.get()));
}

bool HostIsOfSite(const std::string& host, const std::string& site) {
    // The size test keeps the subtractions from wrapping. The dot test refuses "badexample.com"
    // for "example.com": index 14 - 11 - 1 = 2 holds "d".
    return host == site || (host.size() > site.size() &&
                            host.compare(host.size() - site.size(), site.size(), site) == 0 &&
                            host[host.size() - site.size() - 1] == '.');
}

}  // namespace vistrel
