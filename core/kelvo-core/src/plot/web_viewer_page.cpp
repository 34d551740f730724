#include "plot/web_viewer_page.hpp"

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>

#include "base/base64.hpp"

namespace kelvo::plot {

namespace {

void append_le32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

constexpr std::array<bool, 256> base64_characters = [] {
  std::array<bool, 256> table{};
  for (int c = 0; c < 256; ++c) {
    table[c] = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' || c == '=';
  }
  return table;
}();

// Read by table: the page's mesh texts are tens of megabytes, every character of which is looked at.
bool is_base64_text(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return base64_characters[static_cast<unsigned char>(c)]; });
}

// One value's compact JSON, every character outside ASCII escaped, invalid UTF-8 replaced, and
// every "<" written \u003c. Escaping only "</" is not enough: a text holding "<!--<script>" puts
// the HTML parser into its double-escaped state, where the element's own closing tag no longer
// closes it; with no "<" left at all, nothing inside can be markup. The page's arrays travel as
// long base64 texts, which need no escaping and are copied as they are: the bytes are those of the
// general dump, found in a fraction of its time.
void append_payload(std::string& out, const json& value) {
  const auto append_escaped = [&out](const json& scalar) {
    for (const char c : scalar.dump(-1, ' ', true, json::error_handler_t::replace)) {
      if (c == '<') {
        out += "\\u003c";
      } else {
        out += c;
      }
    }
  };
  if (value.is_object()) {
    out += '{';
    bool first = true;
    for (const auto& [key, member] : value.items()) {
      if (!first) out += ',';
      first = false;
      append_escaped(json(key));
      out += ':';
      append_payload(out, member);
    }
    out += '}';
  } else if (value.is_array()) {
    out += '[';
    for (std::size_t i = 0; i < value.size(); ++i) {
      if (i > 0) out += ',';
      append_payload(out, value[i]);
    }
    out += ']';
  } else if (value.is_string() && is_base64_text(value.get_ref<const std::string&>())) {
    out += '"';
    out += value.get_ref<const std::string&>();
    out += '"';
  } else {
    append_escaped(value);
  }
}

// Near the length of the payload's text and never far under it: its long texts are most of it, and
// a page grown by doubling instead would copy them several times over.
std::size_t payload_size_hint(const json& value) {
  if (value.is_string()) return value.get_ref<const std::string&>().size() + 2;
  std::size_t size = 16;
  if (value.is_object()) {
    for (const auto& [key, member] : value.items()) size += key.size() + 4 + payload_size_hint(member);
  } else if (value.is_array()) {
    for (const json& element : value) size += 1 + payload_size_hint(element);
  }
  return size;
}

}  // namespace

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '{': out += "&#123;"; break;
      default: out += c;
    }
  }
  return out;
}

// Encoded a block at a time: a block of whole three-byte groups encodes to exactly its share of the
// whole text, and the bytes of a large mesh are never held apart from their text.
std::string float32_base64(const std::vector<double>& numbers) {
  constexpr std::size_t block = 3 * 1024;
  std::string out;
  out.reserve((numbers.size() * 4 + 2) / 3 * 4);
  char bytes[block * 4];
  for (std::size_t first = 0; first < numbers.size(); first += block) {
    const std::size_t count = std::min(block, numbers.size() - first);
    char* at = bytes;
    for (std::size_t i = first; i < first + count; ++i) {
      const auto narrowed = static_cast<float>(numbers[i]);
      std::uint32_t bits = 0;
      std::memcpy(&bits, &narrowed, sizeof bits);
      for (int shift = 0; shift < 32; shift += 8) *at++ = static_cast<char>((bits >> shift) & 0xFFu);
    }
    out += base64_encode(std::string_view(bytes, count * 4));
  }
  return out;
}

std::string uint32_base64(const std::vector<std::uint32_t>& numbers) {
  std::string bytes;
  bytes.reserve(numbers.size() * 4);
  for (std::uint32_t number : numbers) append_le32(bytes, number);
  return base64_encode(bytes);
}

bool replace_token_exactly(std::string& text, std::string_view token, std::string_view replacement,
                           std::size_t expected) {
  if (token.empty()) return false;
  std::string out;
  out.reserve(text.size() + expected * replacement.size());
  std::size_t count = 0;
  std::size_t from = 0;
  for (std::size_t at = text.find(token); at != std::string::npos; at = text.find(token, from)) {
    out.append(text, from, at - from);
    out.append(replacement);
    from = at + token.size();
    ++count;
  }
  if (count != expected) return false;
  out.append(text, from, std::string::npos);
  text = std::move(out);
  return true;
}

std::string web_viewer_page(std::string_view title, const json& payload) {
  std::string page = web_viewer_template();
  const std::string escaped_title = html_escape(title);
  const std::size_t model = page.find(web_viewer_model_token);
  const bool one_model = model != std::string::npos && page.find(web_viewer_model_token, model + 1) == std::string::npos;
  if (!one_model || !replace_token_exactly(page, web_viewer_title_token, escaped_title, 2)) {
    throw std::logic_error(
        "The web viewer template does not hold its tokens as check:web-viewer promises - regenerate it.");
  }
  // The payload is written straight into its place: it is most of the page, so it is not built
  // apart and copied in.
  const std::size_t at = page.find(web_viewer_model_token);
  std::string filled;
  filled.reserve(page.size() + payload_size_hint(payload));
  filled.append(page, 0, at);
  append_payload(filled, payload);
  filled.append(page, at + web_viewer_model_token.size(), std::string::npos);
  return filled;
}

}  // namespace kelvo::plot
