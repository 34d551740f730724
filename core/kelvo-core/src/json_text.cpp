#include "kelvo/json.hpp"

#include <exception>

namespace kelvo {

namespace {

std::string library_dump(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// Well-formed UTF-8 as the Unicode standard tables it (no overlong forms, no surrogates, nothing
// past U+10FFFF): exactly what the library copies through unchanged.
bool is_well_formed_utf8(std::string_view text) {
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char c = p[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    auto in = [&](std::size_t at, unsigned char low, unsigned char high) {
      return at < n && p[at] >= low && p[at] <= high;
    };
    std::size_t length = 0;
    if (c >= 0xC2 && c <= 0xDF) length = in(i + 1, 0x80, 0xBF) ? 2 : 0;
    else if (c == 0xE0) length = in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF)
      length = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xED) length = in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
    else if (c == 0xF0) length = in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    else if (c >= 0xF1 && c <= 0xF3)
      length = in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    else if (c == 0xF4) length = in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
    if (length == 0) return false;
    i += length;
  }
  return true;
}

// A quoted string, escaped as the library escapes it without ensure_ascii. Runs that need no
// escape are copied whole: replies are mostly such text, and copying them byte by byte through the
// library's decoder was the larger part of writing a reply.
void append_string(std::string& out, std::string_view text) {
  if (!is_well_formed_utf8(text)) {
    out += library_dump(json(std::string(text)), -1);  // the library's own replacement of bad bytes
    return;
  }
  static constexpr char hex[] = "0123456789abcdef";
  out += '"';
  std::size_t run = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\') continue;
    out.append(text.data() + run, i - run);
    run = i + 1;
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        out += "\\u00";
        out += hex[c >> 4];
        out += hex[c & 0xF];
    }
  }
  out.append(text.data() + run, text.size() - run);
  out += '"';
}

void append_value(std::string& out, const json& value) {
  switch (value.type()) {
    case json::value_t::object: {
      out += '{';
      bool first = true;
      for (const auto& [key, member] : value.get_ref<const json::object_t&>()) {
        if (!first) out += ',';
        first = false;
        append_string(out, key);
        out += ':';
        append_value(out, member);
      }
      out += '}';
      return;
    }
    case json::value_t::array: {
      out += '[';
      bool first = true;
      for (const json& element : value.get_ref<const json::array_t&>()) {
        if (!first) out += ',';
        first = false;
        append_value(out, element);
      }
      out += ']';
      return;
    }
    case json::value_t::string: append_string(out, value.get_ref<const std::string&>()); return;
    case json::value_t::boolean: out += value.get<bool>() ? "true" : "false"; return;
    case json::value_t::null: out += "null"; return;
    case json::value_t::number_integer: out += std::to_string(value.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: out += std::to_string(value.get<std::uint64_t>()); return;
    default: out += library_dump(value, -1);  // floating point, binary: the library's own forms
  }
}

}  // namespace

std::string dump_json(const json& value, int indent) {
  if (indent >= 0) return library_dump(value, indent);
  std::string out;
  append_value(out, value);
  return out;
}

namespace {

// The deepest nesting of arrays and objects, or max_depth + 1 as soon as that is passed. Brackets
// inside strings do not count; for every text the parser accepts this is the depth it builds, and
// for any other text the answer does not matter because the parse fails anyway.
int nesting_depth(std::string_view text, int max_depth) {
  int depth = 0;
  int deepest = 0;
  bool in_string = false;
  bool escaped = false;
  for (char c : text) {
    if (in_string) {
      if (escaped) escaped = false;
      else if (c == '\\') escaped = true;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth > max_depth) return depth;
      if (depth > deepest) deepest = depth;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return deepest;
}

}  // namespace

std::optional<json> parse_json_capped(std::string_view text, int max_depth) {
  if (nesting_depth(text, max_depth) > max_depth) return std::nullopt;
  try {
    json value = json::parse(text.begin(), text.end(), nullptr, false);
    if (value.is_discarded()) return std::nullopt;
    return value;
  } catch (const std::exception&) {
    // Only an allocation failure gets here: the parse itself reports errors without throwing.
    return std::nullopt;
  }
}

}  // namespace kelvo
