#pragma once
// A printer's host as the user gave it ("192.168.1.40", "printer.local:5000", "[fe80::1]:7125"),
// read as an address and a port, and the HTTP base address of an HTTP printer.
#include <string>
#include <string_view>

namespace kelvo::print {

struct PrinterAddress {
  std::string host;  // the address part, the brackets of an IPv6 address kept
  int port = 0;      // 0 when the host names none
};

// Only for a host that meets the printers' host rule (an address or name with an optional port).
PrinterAddress split_printer_host(std::string_view host);
// "http://", the address and, unless the port is 80, ":" and the port: the host's own port, else
// 7125 for "moonraker" and 80 for every other kind. Never ends with "/".
std::string printer_base_url(std::string_view kind, std::string_view host);

}  // namespace kelvo::print
