#pragma once
// A printer's host as the user gave it ("192.168.1.40", "printer.local:5000", "[fe80::1]:7125"),
// read as an address and a port, and the HTTP base address of an HTTP printer.
#include <string>
#include <string_view>

#include "kelvo/reason.hpp"

namespace kelvo::print {

struct PrinterAddress {
  std::string host;  // the address part, the brackets of an IPv6 address kept
  int port = 0;      // 0 when the host names none
};

// The first of "printer_host.empty", ".too_long" (over 253 bytes), ".scheme", ".space", ".path",
// ".ipv6_open", ".ipv6_bad", ".port_only", ".letters" and ".port" that the host earns; empty when it
// is an IPv4 address, a name or a bracketed IPv6 address with an optional :port.
Reason check_printer_host(std::string_view host);

// The first request made to a printer: an HTTP URL with the header its key travels in, or for a
// Bambu printer the address (brackets removed) and port of its TLS connection.
struct PrinterProbe {
  std::string url;
  std::string host;
  int port = 0;
  std::string keyHeader;
};
PrinterProbe printer_probe(std::string_view kind, std::string_view host);

// Only for a host that meets the printers' host rule (an address or name with an optional port).
PrinterAddress split_printer_host(std::string_view host);
// "http://", the address and, unless the port is 80, ":" and the port: the host's own port, else
// 7125 for "moonraker" and 80 for every other kind. Never ends with "/".
std::string printer_base_url(std::string_view kind, std::string_view host);

}  // namespace kelvo::print
