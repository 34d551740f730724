#include "kelvo/json.hpp"
#include "kelvo/json_writing.hpp"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <exception>
#include <map>
#include <type_traits>
#include <vector>

namespace kelvo {

namespace {

std::string library_dump(const json& value, int indent) {
  return value.dump(indent, ' ', false, json::error_handler_t::replace);
}

// The length of the well-formed UTF-8 sequence at p[i] (the Unicode standard's table: no overlong
// forms, no surrogates, nothing past U+10FFFF), or 0. Exactly what the library copies unchanged.
std::size_t well_formed_utf8_length(const unsigned char* p, std::size_t n, std::size_t i) {
  auto in = [&](std::size_t at, unsigned char low, unsigned char high) { return at < n && p[at] >= low && p[at] <= high; };
  const unsigned char c = p[i];
  if (c >= 0xC2 && c <= 0xDF) return in(i + 1, 0x80, 0xBF) ? 2 : 0;
  if (c == 0xE0) return in(i + 1, 0xA0, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
  if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xED) return in(i + 1, 0x80, 0x9F) && in(i + 2, 0x80, 0xBF) ? 3 : 0;
  if (c == 0xF0) return in(i + 1, 0x90, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
  if (c >= 0xF1 && c <= 0xF3) return in(i + 1, 0x80, 0xBF) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
  if (c == 0xF4) return in(i + 1, 0x80, 0x8F) && in(i + 2, 0x80, 0xBF) && in(i + 3, 0x80, 0xBF) ? 4 : 0;
  return 0;
}

// Eight bytes that are all printable ASCII other than '"' and '\\': copied as they are.
bool plain_word(const unsigned char* p) {
  constexpr std::uint64_t ones = 0x0101010101010101ull;
  constexpr std::uint64_t highs = 0x8080808080808080ull;
  std::uint64_t word;
  std::memcpy(&word, p, 8);
  const std::uint64_t quote = word ^ (ones * '"');
  const std::uint64_t backslash = word ^ (ones * '\\');
  const std::uint64_t special = ((word - ones * 0x20) & ~word) | ((quote - ones) & ~quote) |
                                ((backslash - ones) & ~backslash) | word;
  return (special & highs) == 0;
}

// A quoted string, escaped as the library escapes it without ensure_ascii. Runs that need no
// escape are copied whole: replies are mostly such text, and copying them byte by byte through the
// library's decoder was the larger part of writing a reply.
void append_string(std::string& out, std::string_view text) {
  static constexpr char hex[] = "0123456789abcdef";
  const auto* p = reinterpret_cast<const unsigned char*>(text.data());
  const std::size_t n = text.size();
  const std::size_t start = out.size();
  out += '"';
  std::size_t run = 0;
  std::size_t i = 0;
  while (i < n) {
    if (i + 8 <= n && plain_word(p + i)) {
      i += 8;
      continue;
    }
    const unsigned char c = p[i];
    if (c >= 0x80) {
      const std::size_t length = well_formed_utf8_length(p, n, i);
      if (length == 0) {
        // Bad bytes: the library's own replacement, for the whole string.
        out.resize(start);
        out += library_dump(json(std::string(text)), -1);
        return;
      }
      i += length;
      continue;
    }
    if (c >= 0x20 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(text.data() + run, i - run);
    run = ++i;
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
  out.append(text.data() + run, n - run);
  out += '"';
}

// A floating-point number exactly as the library writes one: "null" when it is not finite, else the
// library's own shortest round-trip digits. Those are asked for directly: the library's writer
// built for each number cost several times the digits themselves, and a mesh is mostly numbers.
void append_float(std::string& out, double number) {
  if (!std::isfinite(number)) {
    out += "null";
    return;
  }
  std::array<char, 64> digits;
  const char* end = nlohmann::detail::to_chars(digits.data(), digits.data() + digits.size(), number);
  out.append(digits.data(), static_cast<std::size_t>(end - digits.data()));
}

template <class Integer>
void append_integer(std::string& out, Integer number) {
  std::array<char, 24> digits;
  const std::to_chars_result end = std::to_chars(digits.data(), digits.data() + digits.size(), number);
  out.append(digits.data(), static_cast<std::size_t>(end.ptr - digits.data()));
}

// The longest text the library writes for one double, "-2.2250738585072014e-308", and a comma.
constexpr std::size_t kMostFloatChars = 25;
// "4294967295" and a comma.
constexpr std::size_t kMostIndexChars = 11;

// An array that holds numbers only (a mesh's, as a reply built of values carries it), written into
// the text's own buffer grown once, as append_number_array writes one: element by element it cost
// the values' reply nearly twice the text's. False, with nothing written, for any other array.
bool append_number_values(std::string& out, const json::array_t& elements) {
  if (elements.empty()) return false;
  for (const json& element : elements) {
    if (!element.is_number()) return false;
  }
  // An integer's digits, "-9223372036854775808", and a comma fit a double's room.
  const std::size_t start = out.size();
  out.resize(start + 2 + elements.size() * kMostFloatChars);
  char* at = out.data() + start;
  char* const end = out.data() + out.size();
  *at++ = '[';
  bool first = true;
  for (const json& element : elements) {
    if (!first) *at++ = ',';
    first = false;
    switch (element.type()) {
      case json::value_t::number_integer: at = std::to_chars(at, end, element.get<std::int64_t>()).ptr; break;
      case json::value_t::number_unsigned: at = std::to_chars(at, end, element.get<std::uint64_t>()).ptr; break;
      default: {
        const double number = element.get<double>();
        if (!std::isfinite(number)) {
          std::memcpy(at, "null", 4);
          at += 4;
        } else {
          at = nlohmann::detail::to_chars(at, end, number);
        }
      }
    }
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
  return true;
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
      if (append_number_values(out, value.get_ref<const json::array_t&>())) return;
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
    case json::value_t::number_integer: append_integer(out, value.get<std::int64_t>()); return;
    case json::value_t::number_unsigned: append_integer(out, value.get<std::uint64_t>()); return;
    case json::value_t::number_float: append_float(out, value.get<double>()); return;
    default: out += library_dump(value, -1);  // binary: the library's own form
  }
}

// Written straight into the text's own buffer, grown once to the longest the numbers can take and
// cut back after: appending each number's few digits one by one cost half as much as the digits.
template <class Number>
void append_number_array(std::string& out, std::span<const Number> numbers) {
  constexpr bool floating = std::is_floating_point_v<Number>;
  const std::size_t start = out.size();
  out.resize(start + 2 + numbers.size() * (floating ? kMostFloatChars : kMostIndexChars));
  char* at = out.data() + start;
  char* const end = out.data() + out.size();
  *at++ = '[';
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    if (i) *at++ = ',';
    if constexpr (floating) {
      if (!std::isfinite(numbers[i])) {
        std::memcpy(at, "null", 4);
        at += 4;
      } else {
        at = nlohmann::detail::to_chars(at, end, numbers[i]);
      }
    } else {
      at = std::to_chars(at, end, numbers[i]).ptr;
    }
  }
  *at++ = ']';
  out.resize(static_cast<std::size_t>(at - out.data()));
}

}  // namespace

std::string dump_json(const json& value, int indent) {
  if (indent >= 0) return library_dump(value, indent);
  std::string out;
  append_value(out, value);
  return out;
}

void append_json(std::string& out, const json& value) { append_value(out, value); }

void append_json_numbers(std::string& out, std::span<const double> numbers) { append_number_array(out, numbers); }

void append_json_numbers(std::string& out, std::span<const std::uint32_t> numbers) {
  append_number_array(out, numbers);
}

void append_json_string(std::string& out, std::string_view text) { append_string(out, text); }

void append_json_double(std::string& out, double number) { append_float(out, number); }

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

bool nests_deeper_than(std::string_view text, int max_depth) { return nesting_depth(text, max_depth) > max_depth; }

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

namespace {

// Builds the ordered value from the parser's events. The library's own builder finds each member
// name by a linear search of its object, so a file of many names would take quadratic time; here
// each open object keeps an index of its names.
class OrderedJsonBuilder {
public:
  explicit OrderedJsonBuilder(int max_depth) : max_depth_(static_cast<std::size_t>(max_depth)) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(ordered_json::number_integer_t value) { return put(value); }
  bool number_unsigned(ordered_json::number_unsigned_t value) { return put(value); }
  bool number_float(ordered_json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(ordered_json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(ordered_json::object()); }
  bool start_array(std::size_t) { return open(ordered_json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    Frame& frame = open_.back();
    Members& members = frame.value->get_ref<ordered_json::object_t&>();
    auto [at, added] = frame.names.emplace(name, members.size());
    if (!added) return false;
    members.emplace_back(std::move(name), nullptr);
    frame.member = at->second;
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string&, const Exception&) {
    return false;
  }

  ordered_json take() { return std::move(root_); }

private:
  using Members = ordered_json::object_t::Container;

  struct Frame {
    ordered_json* value;
    std::map<std::string, std::size_t, std::less<>> names;  // of an object: name to its place
    std::size_t member = 0;                                  // of an object: the place being filled
  };

  // Where the next value goes: the root, the end of the open array, or the member named last.
  ordered_json* place(ordered_json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = open_.back();
    if (frame.value->is_array()) {
      auto& elements = frame.value->get_ref<ordered_json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    Members& members = frame.value->get_ref<ordered_json::object_t&>();
    ordered_json& member = members[frame.member].second;
    member = std::move(value);
    return &member;
  }

  bool put(ordered_json value) {
    place(std::move(value));
    return true;
  }

  bool open(ordered_json container) {
    if (open_.size() >= max_depth_) return false;
    ordered_json* value = place(std::move(container));
    open_.push_back(Frame{value, {}, 0});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  std::size_t max_depth_;
  ordered_json root_;
  std::vector<Frame> open_;
};

}  // namespace

namespace {

// Builds the sorted value from the parser's events as the library's own builder does, and stops at
// a member given twice or a number past a double's range, saying where.
class StrictJsonBuilder {
public:
  explicit StrictJsonBuilder(JsonFault& fault) : fault_(fault) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(json::number_integer_t value) { return put(value); }
  bool number_unsigned(json::number_unsigned_t value) { return put(value); }
  bool number_float(json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(json::binary_t&) { return false; }
  bool start_object(std::size_t) { return open(json::object()); }
  bool start_array(std::size_t) { return open(json::array()); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(std::string& name) {
    Frame& frame = open_.back();
    auto [at, added] = frame.value->get_ref<json::object_t&>().try_emplace(std::move(name), nullptr);
    if (!added) {
      fault_.kind = JsonFault::Kind::member_twice;
      fault_.where = path(at->first);
      return false;
    }
    frame.member = &at->second;
    frame.name = &at->first;
    return true;
  }

  template <typename Exception>
  bool parse_error(std::size_t, const std::string& token, const Exception& failure) {
    // The parser's own code for a number that overflows a double.
    constexpr int kNumberOverflow = 406;
    if (failure.id == kNumberOverflow) {
      fault_.kind = JsonFault::Kind::number_too_large;
      fault_.number = token.substr(0, 40);
      fault_.where = open_.empty() ? std::string("(root)")
                                   : path(open_.back().value->is_array() ? std::string() : *open_.back().name);
    } else if (fault_.kind == JsonFault::Kind::none) {
      fault_.kind = JsonFault::Kind::syntax;
    }
    return false;
  }

  json take() { return std::move(root_); }

private:
  struct Frame {
    json* value;
    json* member = nullptr;             // of an object: the member being filled
    const std::string* name = nullptr;  // of an object: its name
  };

  // The path to the member `last` of the innermost object, or to the next element of the innermost
  // array when `last` is empty.
  std::string path(const std::string& last) const {
    std::string out;
    for (std::size_t i = 0; i < open_.size(); ++i) {
      const Frame& frame = open_[i];
      const bool innermost = i + 1 == open_.size();
      if (frame.value->is_array()) {
        const std::size_t element = frame.value->size() - (innermost ? 0 : 1);
        out += "[" + std::to_string(element) + "]";
        continue;
      }
      const std::string& name = innermost ? last : *frame.name;
      if (!out.empty()) out += '.';
      out += name;
    }
    return out;
  }

  json* place(json value) {
    if (open_.empty()) {
      root_ = std::move(value);
      return &root_;
    }
    Frame& frame = open_.back();
    if (frame.value->is_array()) {
      auto& elements = frame.value->get_ref<json::array_t&>();
      elements.push_back(std::move(value));
      return &elements.back();
    }
    *frame.member = std::move(value);
    return frame.member;
  }

  bool put(json value) {
    place(std::move(value));
    return true;
  }

  bool open(json container) {
    open_.push_back(Frame{place(std::move(container))});
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  JsonFault& fault_;
  json root_;
  std::vector<Frame> open_;
};

}  // namespace

std::optional<json> parse_json_strict(std::string_view text, JsonFault& fault, int max_depth) {
  fault = JsonFault{};
  if (nesting_depth(text, max_depth) > max_depth) {
    fault.kind = JsonFault::Kind::too_deep;
    return std::nullopt;
  }
  try {
    StrictJsonBuilder builder(fault);
    if (!json::sax_parse(text.begin(), text.end(), &builder)) {
      if (fault.kind == JsonFault::Kind::none) fault.kind = JsonFault::Kind::syntax;
      return std::nullopt;
    }
    return builder.take();
  } catch (const std::exception&) {
    // Only an allocation failure gets here: the parse reports its errors without throwing.
    fault.kind = JsonFault::Kind::syntax;
    return std::nullopt;
  }
}

std::optional<ordered_json> parse_ordered_json_capped(std::string_view text, int max_depth) {
  try {
    OrderedJsonBuilder builder(max_depth);
    if (!ordered_json::sax_parse(text.begin(), text.end(), &builder)) return std::nullopt;
    return builder.take();
  } catch (const std::exception&) {
    return std::nullopt;
  }
}

}  // namespace kelvo
