/*
 * Checks the address a user gives for a printer, splits it into host and port, and builds from it
 * the base URL or the probe target. The check names the first problem it finds; splitting does not
 * validate, so text that skipped the check still gives some address. A port of 0 after splitting
 * means that none was stated, and each user of the split then puts in the default for the
 * printer's kind.
 */
#include "print/printer_host.hpp"

#include <charconv>

#include "kelvo/messages.hpp"

namespace kelvo::print {

namespace {

constexpr MessageTemplate host_empty{"printer_host.empty", "`host` may not be empty."};
constexpr MessageTemplate host_too_long{"printer_host.too_long", "`host` is longer than 253 characters."};
constexpr MessageTemplate host_scheme{"printer_host.scheme",
                                      "`host` is the printer's address alone, without http:// or any other scheme."};
constexpr MessageTemplate host_space{"printer_host.space", "`host` may not contain a space."};
constexpr MessageTemplate host_path{"printer_host.path",
                                    "`host` is the printer's address alone - no path, query or user name."};
constexpr MessageTemplate host_ipv6_open{"printer_host.ipv6_open",
                                         "`host` opens an IPv6 address with [ and does not close it with ]."};
constexpr MessageTemplate host_ipv6_bad{"printer_host.ipv6_bad", "`host`'s bracketed part is not an IPv6 address."};
constexpr MessageTemplate host_port_only{"printer_host.port_only", "`host` names a port and no address."};
constexpr MessageTemplate host_letters{
    "printer_host.letters",
    "`host` may hold only letters, digits, dots, hyphens and underscores, then an optional :port."};
constexpr MessageTemplate host_port{"printer_host.port",
                                    "`host`'s port must follow a colon and be a whole number from 1 to 65535."};

// The range from tab to carriage return takes in line feed, vertical tab and form feed.
bool is_space_byte(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex_digit(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool is_name_byte(char c) {
  return is_digit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '.' || c == '-' || c == '_';
}

// `part` is empty or still begins with its colon. At most six bytes means five digits, so `value`
// stays within 99999 and cannot overflow; leading zeros pass, as in ":00080".
bool valid_port_part(std::string_view part) {
  if (part.empty()) return true;
  if (part.front() != ':' || part.size() < 2 || part.size() > 6) return false;
  int value = 0;
  for (char c : part.substr(1)) {
    if (!is_digit(c)) return false;
    value = value * 10 + (c - '0');
  }
  return value >= 1 && value <= 65535;
}

// Returns the first problem, or null when the host is acceptable. The order picks the most telling
// sentence, and the length limit counts brackets and port too.
const MessageTemplate* host_problem(std::string_view host) {
  if (host.empty()) return &host_empty;
  if (host.size() > 253) return &host_too_long;
  if (host.find("://") != std::string_view::npos) return &host_scheme;
  for (char c : host) {
    if (is_space_byte(c)) return &host_space;
    if (c == '#' || c == '/' || c == '?' || c == '@') return &host_path;
  }
  std::string_view port_part;
  if (host.front() == '[') {
    const std::size_t close = host.find(']');
    // "[]" is reported here as well, as an address that was never closed.
    if (close == std::string_view::npos || close == 1) return &host_ipv6_open;
    for (char c : host.substr(1, close - 1)) {
      if (!is_hex_digit(c) && c != ':' && c != '.') return &host_ipv6_bad;
    }
    port_part = host.substr(close + 1);
    // Brackets must be followed by nothing or by a colon and a port.
    if (!port_part.empty() && port_part.front() != ':') return &host_port;
  } else {
    // An IPv6 address needs its brackets, since the first colon starts the port: "fe80::1" leaves
    // "::1" as the port and is refused, and "::1" counts as a port without an address.
    const std::size_t colon = host.find(':');
    const std::string_view address = host.substr(0, colon);
    if (address.empty()) return &host_port_only;
    for (char c : address) {
      if (!is_name_byte(c)) return &host_letters;
    }
    if (colon == std::string_view::npos) return nullptr;
    port_part = host.substr(colon);
  }
  return valid_port_part(port_part) ? nullptr : &host_port;
}

}  // namespace

Reason check_printer_host(std::string_view host) {
  Reason reason;
  if (const MessageTemplate* problem = host_problem(host)) reason.set(problem->id, problem->text);
  return reason;
}

// A Bambu probe carries a host and port to dial, the other kinds a URL and the name of the key's
// header.
PrinterProbe printer_probe(std::string_view kind, std::string_view host) {
  PrinterProbe probe;
  if (kind == "bambu") {
    const PrinterAddress address = split_printer_host(host);
    // Brackets belong to the written form only and are taken off for dialling: "[::1]:990" gives
    // "::1" and 990. The size test leaves a bare "[]" as it is.
    probe.host = address.host.size() > 2 && address.host.front() == '['
                     ? address.host.substr(1, address.host.size() - 2)
                     : address.host;
    probe.port = address.port != 0 ? address.port : 8883;
    return probe;
  }
  probe.url = printer_base_url(kind, host) + (kind == "moonraker" ? "/server/info" : "/api/version");
  probe.keyHeader = "X-Api-Key";
  return probe;
}

PrinterAddress split_printer_host(std::string_view host) {
  PrinterAddress address;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    // The brackets stay on the host, as a URL needs them. Without a closing one, the whole text
    // becomes the host.
    address.host = std::string(host.substr(0, close == std::string_view::npos ? host.size() : close + 1));
    const std::string_view rest = host.substr(address.host.size());
    if (rest.size() > 1 && rest.front() == ':') port = rest.substr(1);
  } else {
    const std::size_t colon = host.find(':');
    address.host = std::string(host.substr(0, colon));
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
  // A port that is not a number, or does not fit, leaves `address.port` as it was, and callers
  // fall back to their default.
  if (!port.empty()) std::from_chars(port.data(), port.data() + port.size(), address.port);
  return address;
}

std::string printer_base_url(std::string_view kind, std::string_view host) {
  const PrinterAddress address = split_printer_host(host);
  const int port = address.port != 0 ? address.port : kind == "moonraker" ? 7125 : 80;
  std::string url = "http://" + address.host;
  if (port != 80) url += ":" + std::to_string(port);
  return url;
}

}  // namespace kelvo::print
