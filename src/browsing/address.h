#pragma once

#include <string>

namespace vistrel {

// What a user typing into an address bar expects: an absolute file path becomes its file URI, a
// host name without a scheme gets "http://", anything else goes as typed.
std::string AddressToUri(const std::string& address);

// The address to load for one given on the command line: as the address box takes it, but a
// file named by a relative path (which the box would take for a host name) by its full path,
// from this process's working folder.
std::string CommandLineAddress(const std::string& given);

// The host `address` loads from, in lower case; empty when it names none (a file, about:blank,
// no address at all).
std::string HostOf(const std::string& address);

// Whether `host` belongs to `site`: the site itself or a host under it ("www.example.com" under
// "example.com"), the way the engine keeps its cached records per site.
bool HostIsOfSite(const std::string& host, const std::string& site);

}  // namespace vistrel
