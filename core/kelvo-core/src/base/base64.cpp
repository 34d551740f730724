#include "base/base64.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdio>

namespace kelvo {

namespace {

constexpr char url_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr char standard_alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

constexpr std::array<int, 256> make_decode_table() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = -1;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(url_alphabet[i])] = i;
  table['+'] = 62;
  table['/'] = 63;
  return table;
}

constexpr std::array<int, 256> decode_table = make_decode_table();

// The bytes of `count` characters of base64 without padding; nothing for a count no text has, as
// six bits alone make no byte.
std::optional<std::size_t> decoded_size(std::size_t count) {
  const std::size_t left = count % 4;
  if (left == 1) return std::nullopt;
  return 3 * (count / 4) + (left == 0 ? 0 : left - 1);
}

// Writes the bytes of `count` characters at `text` to `to`, which may be `text` itself: each group
// of four is read whole before its three bytes go, and they go no further than the group's start.
// False at a character outside both alphabets, with `to` written part way.
bool decode_into(const char* text, std::size_t count, char* to) {
  const auto* from = reinterpret_cast<const unsigned char*>(text);
  const std::size_t whole = count / 4;
  const std::size_t left = count - 4 * whole;
  for (std::size_t group = 0; group < whole; ++group, from += 4) {
    const int a = decode_table[from[0]], b = decode_table[from[1]], c = decode_table[from[2]], d = decode_table[from[3]];
    if ((a | b | c | d) < 0) return false;
    const auto bits = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6) | d);
    *to++ = static_cast<char>(bits >> 16);
    *to++ = static_cast<char>((bits >> 8) & 0xff);
    *to++ = static_cast<char>(bits & 0xff);
  }
  if (left > 1) {
    const int a = decode_table[from[0]], b = decode_table[from[1]], c = left == 3 ? decode_table[from[2]] : 0;
    if ((a | b | c) < 0) return false;
    const auto bits = static_cast<std::uint32_t>((a << 18) | (b << 12) | (c << 6));
    *to++ = static_cast<char>(bits >> 16);
    if (left == 3) *to++ = static_cast<char>((bits >> 8) & 0xff);
  }
  return true;
}

// Three bytes to four characters of `alphabet`, the last group's missing ones written as '='
// when `padded`, into a buffer sized once: imports, pastes and web pages carry whole files this way.
std::string encode_with(std::string_view bytes, const char* alphabet, bool padded) {
  const std::size_t whole = bytes.size() / 3;
  const std::size_t left = bytes.size() - 3 * whole;
  const std::size_t tail = left == 0 ? 0 : padded ? 4 : left + 1;
  std::string out(4 * whole + tail, '=');
  char* to = out.data();
  const auto* from = reinterpret_cast<const unsigned char*>(bytes.data());
  for (std::size_t group = 0; group < whole; ++group, from += 3) {
    const std::uint32_t bits = (std::uint32_t{from[0]} << 16) | (std::uint32_t{from[1]} << 8) | from[2];
    *to++ = alphabet[bits >> 18];
    *to++ = alphabet[(bits >> 12) & 0x3f];
    *to++ = alphabet[(bits >> 6) & 0x3f];
    *to++ = alphabet[bits & 0x3f];
  }
  if (left > 0) {
    const std::uint32_t bits = (std::uint32_t{from[0]} << 16) | (left == 2 ? std::uint32_t{from[1]} << 8 : 0);
    *to++ = alphabet[bits >> 18];
    *to++ = alphabet[(bits >> 12) & 0x3f];
    if (left == 2) *to++ = alphabet[(bits >> 6) & 0x3f];
  }
  return out;
}

}  // namespace

std::string base64url_encode(std::string_view bytes) { return encode_with(bytes, url_alphabet, false); }

std::string base64_encode(std::string_view bytes) { return encode_with(bytes, standard_alphabet, true); }

std::optional<std::string> base64_decode(std::string_view text) {
  text = text.substr(0, text.find('='));
  const std::optional<std::size_t> size = decoded_size(text.size());
  if (!size) return std::nullopt;
  std::string out(*size, '\0');
  if (!decode_into(text.data(), text.size(), out.data())) return std::nullopt;
  return out;
}

bool base64_decode_in_place(std::string& text) {
  const std::size_t count = std::min(text.find('='), text.size());
  const std::optional<std::size_t> size = decoded_size(count);
  if (!size || !decode_into(text.data(), count, text.data())) return false;
  text.resize(*size);
  return true;
}

}  // namespace kelvo
