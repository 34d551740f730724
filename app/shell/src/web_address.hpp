#pragma once
// Absolute web addresses, as far as the window program dials them.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kelvo::shell::net {

struct WebAddress {
  std::string scheme;  // lower case
  std::string host;    // lower case; an IPv6 address without its brackets
  std::uint16_t port = 0;  // the scheme's own port when the address names none
  std::string target;  // path and query, "/" at least; the fragment is dropped
  std::string text;    // as given

  bool host_is_ipv6() const { return host.find(':') != std::string::npos; }
  // "host" or "host:port" (brackets around an IPv6 host), as a Host header writes it.
  std::string authority(bool with_default_port = false) const;
};

// An absolute address "scheme://host[:port][/path][?query][#fragment]"; nothing, with the fault,
// for anything else. Addresses carrying a user name or password are refused: credentials never
// travel in an address here.
std::optional<WebAddress> parse_web_address(std::string_view text, std::string& fault);

// The address a redirect's Location names, taken relative to the address that answered.
std::optional<WebAddress> resolve_web_address(const WebAddress& base, std::string_view reference, std::string& fault);

}  // namespace kelvo::shell::net
