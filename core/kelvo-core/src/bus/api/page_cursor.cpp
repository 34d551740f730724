/*
 * Reads page cursors back into JSON and supplies the quoting and integer checks for them; text
 * that fails any stage of decoding gives nothing rather than an error.
 */
#include "bus/command/page_cursor.hpp"

#include "base/base64.hpp"
#include "base/discovery.hpp"

namespace kelvo {

std::optional<json> decode_cursor_object(std::string_view text) {
  std::optional<std::string> bytes = base64_decode(text);
  if (!bytes) return std::nullopt;
  std::optional<json> parsed = parse_json_capped(*bytes);
  std::uint64_t version = 0;
  // A "v" of 1.0 or "1" is refused too, since only a JSON integer passes.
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
  // Parsed non-negative integers are stored unsigned, but values built in code from a signed int
  // land here. `out` is untouched on failure.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0) {
    out = static_cast<std::uint64_t>(it->get<std::int64_t>());
    return true;
  }
  return false;
}

}  // namespace kelvo
