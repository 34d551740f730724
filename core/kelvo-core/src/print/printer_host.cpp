#include "print/printer_host.hpp"

#include <charconv>

namespace kelvo::print {

PrinterAddress split_printer_host(std::string_view host) {
  PrinterAddress address;
  std::string_view port;
  if (!host.empty() && host.front() == '[') {
    const std::size_t close = host.find(']');
    address.host = std::string(host.substr(0, close == std::string_view::npos ? host.size() : close + 1));
    const std::string_view rest = host.substr(address.host.size());
    if (rest.size() > 1 && rest.front() == ':') port = rest.substr(1);
  } else {
    const std::size_t colon = host.find(':');
    address.host = std::string(host.substr(0, colon));
    if (colon != std::string_view::npos) port = host.substr(colon + 1);
  }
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
