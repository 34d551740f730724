#include "kelvo/json.hpp"

#include <exception>

namespace kelvo {

std::string dump_json(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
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

std::optional<json> parse_json_capped(std::string_view text, std::string& error, int max_depth) {
  if (nesting_depth(text, max_depth) > max_depth) {
    error = "arrays and objects nest deeper than " + std::to_string(max_depth) + " levels";
    return std::nullopt;
  }
  try {
    // Only the throwing parse carries the description: the quiet one just discards the value.
    return json::parse(text.begin(), text.end(), nullptr, true, false);
  } catch (const std::exception& failure) {
    // Syntax errors, and numbers beyond the range of a double ("1e400"), alike.
    error = failure.what();
    return std::nullopt;
  }
}

}  // namespace kelvo
