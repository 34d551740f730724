#include "web_address.hpp"

#include <charconv>

namespace kelvo::shell::net {

namespace {

char to_lower_ascii(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

std::uint16_t default_port(std::string_view scheme) {
  if (scheme == "https") return 443;
  if (scheme == "http") return 80;
  return 0;
}

bool host_character(char c) { return is_alpha(c) || is_digit(c) || c == '-' || c == '.' || c == '_' || c == '~'; }

bool path_character(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte > 0x20 && byte != 0x7F && c != '"' && c != '<' && c != '>' && c != '\\' && c != '^' && c != '`' &&
         c != '{' && c != '|' && c != '}';
}

std::string_view trim_address(std::string_view text) {
  while (!text.empty() && static_cast<unsigned char>(text.front()) <= 0x20) text.remove_prefix(1);
  while (!text.empty() && static_cast<unsigned char>(text.back()) <= 0x20) text.remove_suffix(1);
  return text;
}

}  // namespace

std::string WebAddress::authority(bool with_default_port) const {
  std::string text = host_is_ipv6() ? "[" + host + "]" : host;
  if (with_default_port || port != default_port(scheme)) text += ":" + std::to_string(port);
  return text;
}

std::optional<WebAddress> parse_web_address(std::string_view given, std::string& fault) {
  const std::string_view text = trim_address(given);
  WebAddress address;
  address.text = std::string(text);

  std::size_t colon = text.find(':');
  bool scheme_ok = colon != std::string_view::npos && colon > 0 && is_alpha(text.front());
  for (std::size_t i = 0; scheme_ok && i < colon; ++i) {
    const char c = text[i];
    scheme_ok = is_alpha(c) || is_digit(c) || c == '+' || c == '-' || c == '.';
  }
  if (!scheme_ok) {
    fault = "relative URL without a base";
    return std::nullopt;
  }
  for (char c : text.substr(0, colon)) address.scheme.push_back(to_lower_ascii(c));
  std::string_view rest = text.substr(colon + 1);
  if (rest.substr(0, 2) != "//") {
    fault = "empty host";
    return std::nullopt;
  }
  rest.remove_prefix(2);
  const std::size_t fragment = rest.find('#');
  rest = rest.substr(0, fragment);
  const std::size_t authority_end = rest.find_first_of("/?");
  std::string_view authority = rest.substr(0, authority_end);
  std::string_view path = authority_end == std::string_view::npos ? std::string_view() : rest.substr(authority_end);

  if (authority.find('@') != std::string_view::npos) {
    fault = "the address carries a user name or password";
    return std::nullopt;
  }
  std::string_view port_text;
  bool has_port = false;
  if (!authority.empty() && authority.front() == '[') {
    const std::size_t close = authority.find(']');
    if (close == std::string_view::npos) {
      fault = "invalid IPv6 address";
      return std::nullopt;
    }
    const std::string_view inside = authority.substr(1, close - 1);
    for (char c : inside) {
      if (!(is_digit(c) || (to_lower_ascii(c) >= 'a' && to_lower_ascii(c) <= 'f') || c == ':' || c == '.')) {
        fault = "invalid IPv6 address";
        return std::nullopt;
      }
    }
    if (inside.find(':') == std::string_view::npos) {
      fault = "invalid IPv6 address";
      return std::nullopt;
    }
    for (char c : inside) address.host.push_back(to_lower_ascii(c));
    std::string_view after = authority.substr(close + 1);
    if (!after.empty()) {
      if (after.front() != ':') {
        fault = "invalid IPv6 address";
        return std::nullopt;
      }
      has_port = true;
      port_text = after.substr(1);
    }
  } else {
    const std::size_t port_colon = authority.find(':');
    std::string_view host = authority.substr(0, port_colon);
    if (port_colon != std::string_view::npos) {
      has_port = true;
      port_text = authority.substr(port_colon + 1);
    }
    for (char c : host) {
      if (!host_character(c)) {
        fault = "invalid domain character";
        return std::nullopt;
      }
      address.host.push_back(to_lower_ascii(c));
    }
  }
  if (address.host.empty()) {
    fault = "empty host";
    return std::nullopt;
  }
  address.port = default_port(address.scheme);
  if (has_port && !port_text.empty()) {
    unsigned value = 0;
    auto [end, problem] = std::from_chars(port_text.data(), port_text.data() + port_text.size(), value);
    if (problem != std::errc() || end != port_text.data() + port_text.size() || value > 65535 || value == 0) {
      fault = "invalid port number";
      return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(value);
  }
  if (address.port == 0) {
    fault = "the address names no port and its scheme has none of its own";
    return std::nullopt;
  }
  for (char c : path) {
    if (!path_character(c)) {
      fault = "invalid character in the path";
      return std::nullopt;
    }
  }
  address.target = path.empty() || path.front() == '?' ? "/" + std::string(path) : std::string(path);
  return address;
}

std::optional<WebAddress> resolve_web_address(const WebAddress& base, std::string_view reference, std::string& fault) {
  reference = trim_address(reference);
  std::string ignored;
  if (parse_web_address(reference, ignored)) return parse_web_address(reference, fault);
  std::string absolute;
  if (reference.substr(0, 2) == "//") {
    absolute = base.scheme + ":" + std::string(reference);
  } else if (!reference.empty() && reference.front() == '/') {
    absolute = base.scheme + "://" + base.authority() + std::string(reference);
  } else {
    std::string directory = base.target.substr(0, base.target.find('?'));
    directory.erase(directory.rfind('/') + 1);
    absolute = base.scheme + "://" + base.authority() + directory + std::string(reference);
  }
  return parse_web_address(absolute, fault);
}

}  // namespace kelvo::shell::net
