#include "plot/web_viewer_page.hpp"

#include <cstring>
#include <stdexcept>

#include "base/base64.hpp"

namespace kelvo::plot {

namespace {

void append_le32(std::string& bytes, std::uint32_t value) {
  for (int shift = 0; shift < 32; shift += 8) bytes.push_back(static_cast<char>((value >> shift) & 0xFFu));
}

// The payload as the script element may hold it. Escaping only "</" is not enough: a text holding
// "<!--<script>" puts the HTML parser into its double-escaped state, where the element's own
// closing tag no longer closes it. With no "<" left at all, nothing inside can be markup.
std::string payload_text(const json& payload) {
  const std::string compact = payload.dump(-1, ' ', true, json::error_handler_t::replace);
  std::string out;
  out.reserve(compact.size() + compact.size() / 64);
  for (char c : compact) {
    if (c == '<') {
      out += "\\u003c";
    } else {
      out += c;
    }
  }
  return out;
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

std::string float32_base64(const std::vector<double>& numbers) {
  std::string bytes;
  bytes.reserve(numbers.size() * 4);
  for (double number : numbers) {
    const auto narrowed = static_cast<float>(number);
    std::uint32_t bits = 0;
    std::memcpy(&bits, &narrowed, sizeof bits);
    append_le32(bytes, bits);
  }
  return base64_encode(bytes);
}

std::string uint32_base64(const std::vector<std::uint32_t>& numbers) {
  std::string bytes;
  bytes.reserve(numbers.size() * 4);
  for (std::uint32_t number : numbers) append_le32(bytes, number);
  return base64_encode(bytes);
}

std::vector<double> read_number_list(const json& reply, std::string_view key) {
  std::vector<double> numbers;
  if (!reply.is_object()) return numbers;
  const auto found = reply.find(key);
  if (found == reply.end() || !found->is_array()) return numbers;
  numbers.reserve(found->size());
  for (const json& value : *found) numbers.push_back(value.is_number() ? value.get<double>() : 0.0);
  return numbers;
}

std::vector<std::uint32_t> read_index_list(const json& reply) {
  std::vector<std::uint32_t> indices;
  if (!reply.is_object()) return indices;
  const auto found = reply.find("indices");
  if (found == reply.end() || !found->is_array()) return indices;
  indices.reserve(found->size());
  for (const json& value : *found) {
    std::uint32_t index = 0;
    if (value.is_number_unsigned() && value.get<std::uint64_t>() <= 0xFFFFFFFFu) {
      index = static_cast<std::uint32_t>(value.get<std::uint64_t>());
    } else if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= 0xFFFFFFFFll) {
      index = static_cast<std::uint32_t>(value.get<std::int64_t>());
    }
    indices.push_back(index);
  }
  return indices;
}

std::vector<double> read_edge_segments(const json& reply) {
  std::vector<double> segments;
  if (!reply.is_object()) return segments;
  const auto edges = reply.find("edges");
  if (edges == reply.end() || !edges->is_array()) return segments;
  for (const json& edge : *edges) {
    const std::vector<double> points = read_number_list(edge, "points");
    const std::size_t count = points.size() / 3;
    if (count < 2) continue;
    const json* closed = edge.contains("closed") ? &edge["closed"] : nullptr;
    const bool is_closed = closed && closed->is_boolean() && closed->get<bool>();
    const std::size_t pieces = is_closed ? count : count - 1;
    for (std::size_t i = 0; i < pieces; ++i) {
      const std::size_t from = 3 * i;
      const std::size_t to = 3 * ((i + 1) % count);
      segments.insert(segments.end(), {points[from], points[from + 1], points[from + 2], points[to], points[to + 1],
                                       points[to + 2]});
    }
  }
  return segments;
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
  if (!replace_token_exactly(page, web_viewer_title_token, escaped_title, 2) ||
      !replace_token_exactly(page, web_viewer_model_token, payload_text(payload), 1)) {
    throw std::logic_error(
        "The web viewer template does not hold its tokens as check:web-viewer promises - regenerate it.");
  }
  return page;
}

}  // namespace kelvo::plot
