#include "base/base64.hpp"

#include <array>
#include <cstdio>

#include "base/discovery.hpp"

namespace kelvo {

namespace {

constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(url_alphabet[i])] = i;
  table['+'] = 62;
  table['/'] = 63;
  return table;
}

constexpr std::array<int, 256> decode_table = make_decode_table();

}  // namespace

std::string base64url_encode(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  auto at = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    out += url_alphabet[at(i) >> 2];
    out += url_alphabet[((at(i) & 0x03) << 4) | (at(i + 1) >> 4)];
    out += url_alphabet[((at(i + 1) & 0x0f) << 2) | (at(i + 2) >> 6)];
    out += url_alphabet[at(i + 2) & 0x3f];
  }
  std::size_t left = bytes.size() - i;
  if (left == 1) {
    out += url_alphabet[at(i) >> 2];
    out += url_alphabet[(at(i) & 0x03) << 4];
  } else if (left == 2) {
    out += url_alphabet[at(i) >> 2];
    out += url_alphabet[((at(i) & 0x03) << 4) | (at(i + 1) >> 4)];
    out += url_alphabet[(at(i + 1) & 0x0f) << 2];
  }
  return out;
}

std::string base64_encode(std::string_view bytes) {
  std::string out = base64url_encode(bytes);
  for (char& c : out) {
    if (c == '-') c = '+';
    else if (c == '_') c = '/';
  }
  while (out.size() % 4 != 0) out += '=';
  return out;
}

std::optional<std::string> base64_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size() / 4 * 3 + 3);
  std::uint32_t bits = 0;
  int bit_count = 0;
  for (char c : text) {
    if (c == '=') break;
    int value = decode_table[static_cast<unsigned char>(c)];
    if (value < 0) return std::nullopt;
    bits = (bits << 6) | static_cast<std::uint32_t>(value);
    bit_count += 6;
    if (bit_count >= 8) {
      bit_count -= 8;
      out += static_cast<char>((bits >> bit_count) & 0xff);
    }
  }
  if (bit_count > 5) return std::nullopt;
  return out;
}

std::optional<json> decode_cursor_object(std::string_view text) {
  std::optional<std::string> bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  std::optional<json> parsed = parse_json_capped(*bytes);
  std::uint64_t version = 0;
  if (!parsed || !read_unsigned_member(*parsed, "v", version) || version != 1) return std::nullopt;
  return parsed;
}

std::string quote_json_string(std::string_view text) {
  // The discovery file's escaping rule is this literal's rule too.
  return "\"" + escape_json_text(text) + "\"";
}

bool read_unsigned_member(const json& value, std::string_view name, std::uint64_t& out) {
  if (!value.is_object()) return false;
  auto it = value.find(name);
  if (it == value.end()) return false;
  if (it->is_number_unsigned()) {
    out = it->get<std::uint64_t>();
    return true;
  }
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(it->get<std::int64_t>());
    return true;
  }
  return false;
}

}  // namespace kelvo
