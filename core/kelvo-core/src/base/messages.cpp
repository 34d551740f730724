/*
 * Renders sentence templates with named placeholders, plural and select choices, and converts
 * sentences, their arguments and numbers to and from JSON. TemplateParser turns a template into a
 * tree of parts, and render_parts walks that tree with a JSON object of arguments. A template that
 * does not parse is returned as it stands instead of raising an error. render_message adds the
 * placeholders left unfilled to a process-wide atomic count. Nested records are converted by
 * functions that call each other, one level at a time.
 */
#include "kelvo/messages.hpp"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <type_traits>
#include <variant>

namespace kelvo {

namespace {

// ---- Template parsing -------------------------------------------------------------------------

struct SyntaxError {};

// Declared ahead because Branch and Part contain each other through vectors.
struct Part;
using Parts = std::vector<Part>;

struct Branch {
  std::string key;
  Parts body;
};

struct Part {
  // A count part is a '#' inside a plural, and it carries neither text nor branches.
  enum class Kind { text, argument, plural, select, count } kind = Kind::text;
  std::string text;  // literal bytes, or the argument's name
  // Filled for plural and select only, where the parser guarantees a branch with the key "other".
  std::vector<Branch> branches;
};

bool is_whitespace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
bool is_letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
// Includes '=' and '-' so that a plural key such as "=-1" is read as one word; is_name rejects
// both in argument names.
bool is_word_char(char c) { return is_letter(c) || is_digit(c) || c == '_' || c == '=' || c == '-'; }

bool is_name(std::string_view word) {
  if (word.empty() || !(is_letter(word[0]) || word[0] == '_')) return false;
  for (char c : word) {
    if (!(is_letter(c) || is_digit(c) || c == '_')) return false;
  }
  return true;
}

bool is_digits(std::string_view word) {
  if (word.empty()) return false;
  for (char c : word) {
    if (!is_digit(c)) return false;
  }
  return true;
}

// Accepts a category word or '=' with a whole number, so "=0" and "=-1" pass while "=" and "=1x"
// do not.
bool is_plural_key(std::string_view key) {
  if (key == "zero" || key == "one" || key == "two" || key == "few" || key == "many" || key == "other") {
    return true;
  }
  if (key.empty() || key[0] != '=') return false;
  std::string_view number = key.substr(1);
  if (!number.empty() && number[0] == '-') number.remove_prefix(1);
  return is_digits(number);
}

// A key is a name or all digits: "pdf" and "2" pass, "2d" does not.
bool is_select_key(std::string_view key) { return is_name(key) || is_digits(key); }

class TemplateParser {
public:
  explicit TemplateParser(std::string_view text) : text_(text) {}

  // Gives the whole tree or throws SyntaxError, so a caller never gets a partly read template.
  Parts parse() {
    Parts parts = parse_message(false, false);
    if (pos_ != text_.size()) throw SyntaxError{};
    return parts;
  }

private:
  bool at_end() const { return pos_ >= text_.size(); }
  // Returns a zero byte past the end. A template may contain that byte itself, so has or at_end
  // must tell the two apart.
  char peek(std::size_t ahead = 0) const {
    return pos_ + ahead < text_.size() ? text_[pos_ + ahead] : '\0';
  }
  bool has(std::size_t ahead) const { return pos_ + ahead < text_.size(); }

  void skip_whitespace() {
    while (!at_end() && is_whitespace(text_[pos_])) ++pos_;
  }

  // May return an empty word without moving; the callers then reject it through their name or key
  // check.
  std::string_view read_word() {
    std::size_t start = pos_;
    while (!at_end() && is_word_char(text_[pos_])) ++pos_;
    return text_.substr(start, pos_ - start);
  }

  void expect(char c) {
    if (at_end() || text_[pos_] != c) throw SyntaxError{};
    ++pos_;
  }

  // Reads a quoted run after its opening apostrophe, up to the next apostrophe that is not doubled.
  void read_quoted_run(std::string& out) {
    while (true) {
      // A quote left open is an error. The input '{it''s}' with its outer quotes gives {it's}.
      if (at_end()) throw SyntaxError{};
      char c = text_[pos_++];
      if (c != '\'') {
        out += c;
        continue;
      }
      if (peek() == '\'') {
        out += '\'';
        ++pos_;
        continue;
      }
      return;
    }
  }

  // In a branch, the closing brace ends the text but is left unread for the caller's expect.
  // hash_counts says whether '#' stands for a number here or is plain text.
  Parts parse_message(bool in_branch, bool hash_counts) {
    Parts parts;
    std::string text;
    auto flush_text = [&] {
      if (!text.empty()) {
        parts.push_back(Part{Part::Kind::text, std::move(text), {}});
        // A moved-from string has an unspecified value, so it is cleared before the next run of
        // text is gathered.
        text.clear();
      }
    };
    while (!at_end()) {
      char c = text_[pos_];
      if (c == '\'') {
        // A doubled apostrophe gives one, and one before a brace, or before a '#' that counts,
        // opens a quoted run. Any other is plain text, so "don't" needs no doubling.
        char next = peek(1);
        if (has(1) && next == '\'') {
          text += '\'';
          pos_ += 2;
        } else if (has(1) && (next == '{' || next == '}' || (next == '#' && hash_counts))) {
          pos_ += 1;
          read_quoted_run(text);
        } else {
          text += '\'';
          ++pos_;
        }
      } else if (c == '{') {
        flush_text();
        ++pos_;
        parts.push_back(parse_placeholder(hash_counts));
      } else if (c == '}') {
        if (!in_branch) throw SyntaxError{};
        break;
      } else if (c == '#' && hash_counts) {
        flush_text();
        parts.push_back(Part{Part::Kind::count, {}, {}});
        ++pos_;
      } else {
        text += c;
        ++pos_;
      }
    }
    flush_text();
    return parts;
  }

  // Starts just after the opening brace and consumes the closing one. It reads either {name} or a
  // choice such as {n, plural, =0 {none} one {# file} other {# files}}.
  Part parse_placeholder(bool hash_counts) {
    skip_whitespace();
    std::string_view name = read_word();
    if (!is_name(name)) throw SyntaxError{};
    skip_whitespace();
    if (at_end()) throw SyntaxError{};
    if (peek() == '}') {
      ++pos_;
      return Part{Part::Kind::argument, std::string(name), {}};
    }
    expect(',');
    skip_whitespace();
    std::string_view type = read_word();
    bool plural = type == "plural";
    if (!plural && type != "select") throw SyntaxError{};
    skip_whitespace();
    expect(',');
    skip_whitespace();
    Part part{plural ? Part::Kind::plural : Part::Kind::select, std::string(name), {}};
    bool has_other = false;
    while (true) {
      if (at_end()) throw SyntaxError{};
      if (peek() == '}') {
        ++pos_;
        break;
      }
      std::string_view key = read_word();
      bool valid = plural ? is_plural_key(key) : is_select_key(key);
      if (!valid) throw SyntaxError{};
      // Lookups take the first match, so a repeated key would hide its second branch; it is
      // refused instead.
      for (const Branch& branch : part.branches) {
        if (branch.key == key) throw SyntaxError{};
      }
      has_other = has_other || key == "other";
      skip_whitespace();
      expect('{');
      // Once inside a plural, '#' keeps its meaning through nested selects, which is why the flag
      // is passed on and not recomputed.
      Parts body = parse_message(true, hash_counts || plural);
      expect('}');
      part.branches.push_back(Branch{std::string(key), std::move(body)});
      skip_whitespace();
    }
    // branch_named relies on this check, since it falls back to "other" without testing that it
    // exists.
    if (!has_other) throw SyntaxError{};
    return part;
  }

  // A view, so the template must outlive the parser. The parts copy their text into strings and
  // may outlive both.
  std::string_view text_;
  std::size_t pos_ = 0;
};

// ---- Rendering --------------------------------------------------------------------------------

constexpr double max_exact_integer = 9007199254740991.0;

// The decimal text of an exact integer argument, or nothing.
std::optional<std::string> exact_integer_text(const json& value) {
  // The unsigned case is kept apart because is_number_integer is true for it too.
  if (value.is_number_integer() && !value.is_number_unsigned()) {
    std::int64_t n = value.get<std::int64_t>();
    // The bound is 2^53 - 1; up to there each whole number has a double of its own, so integer and
    // float arguments follow the same limit.
    if (n < -9007199254740991LL || n > 9007199254740991LL) return std::nullopt;
    return std::to_string(n);
  }
  if (value.is_number_unsigned()) {
    std::uint64_t n = value.get<std::uint64_t>();
    if (n > 9007199254740991ULL) return std::nullopt;
    return std::to_string(n);
  }
  if (value.is_number_float()) {
    double d = value.get<double>();
    // Infinity and NaN are ruled out first, and the size limit keeps the cast below in range. 2.0
    // gives "2", while 2.5 gives nothing.
    if (!std::isfinite(d) || std::floor(d) != d || std::fabs(d) > max_exact_integer) return std::nullopt;
    return std::to_string(static_cast<std::int64_t>(d));
  }
  return std::nullopt;
}

const json* find_argument(const json& args, const std::string& name) {
  if (!args.is_object()) return nullptr;
  auto it = args.find(name);
  return it == args.end() ? nullptr : &*it;
}

std::string placeholder_of(const std::string& name) { return "{" + name + "}"; }

// The recursion goes at most one level deep, because each parsed plural or select has an "other"
// branch.
const Parts& branch_named(const Part& part, std::string_view key) {
  for (const Branch& branch : part.branches) {
    if (branch.key == key) return branch.body;
  }
  return branch_named(part, "other");
}

// Returns null for a missing key, unlike branch_named, so the plural case can try a second key
// before settling for "other".
const Branch* find_branch(const Part& part, std::string_view key) {
  for (const Branch& branch : part.branches) {
    if (branch.key == key) return &branch;
  }
  return nullptr;
}

// Shared by all threads. Relaxed order is enough, as the number is a tally and guards no other
// data.
std::atomic<std::uint64_t> unfilled_count{0};

// `unfilled`, when given, gathers the names of the placeholders left as they stand.
void render_parts(const Parts& parts, const json& args, const std::string& count_text, std::string& out,
                  std::vector<std::string>* unfilled) {
  // Appends to `out` while descending into chosen branches. count_text is the number of the
  // nearest enclosing plural and is empty at the top.
  for (const Part& part : parts) {
    switch (part.kind) {
      case Part::Kind::text:
        out += part.text;
        break;
      case Part::Kind::count:
        out += count_text;
        break;
      case Part::Kind::argument: {
        const json* value = find_argument(args, part.text);
        if (value && value->is_string()) {
          out += value->get_ref<const std::string&>();
        } else if (auto integer = value ? exact_integer_text(*value) : std::nullopt) {
          out += *integer;
        } else if (value && value->is_number_unsigned()) {
          // Integers beyond 2^53 - 1 arrive here and are still shown in full, although a plural
          // does not accept them as a count.
          out += std::to_string(value->get<std::uint64_t>());
        } else if (value && value->is_number_integer()) {
          out += std::to_string(value->get<std::int64_t>());
        } else if (value && value->is_number_float() && std::isfinite(value->get<double>())) {
          out += format_number(value->get<double>());
        } else if (value && value->is_object() && value->contains("message") &&
                   (*value)["message"].is_string()) {
          // A nested sentence contributes its finished message; its own id and arguments are not
          // rendered again.
          out += (*value)["message"].get_ref<const std::string&>();
        } else {
          // Null, booleans, arrays, non-finite numbers and missing arguments leave the placeholder
          // visible and report its name.
          out += placeholder_of(part.text);
          if (unfilled) unfilled->push_back(part.text);
        }
        break;
      }
      case Part::Kind::plural: {
        const json* value = find_argument(args, part.text);
        auto integer = value ? exact_integer_text(*value) : std::nullopt;
        if (!integer) {
          // Without an exact integer, as for 2.5 or a missing argument, "other" is used and '#'
          // shows the placeholder's name in braces.
          render_parts(branch_named(part, "other"), args, placeholder_of(part.text), out, unfilled);
          break;
        }
        // An exact key goes before a category. For n = 1 with branches one {# file} and other {#
        // files}, "=1" is not found, "one" is, and the result is "1 file". Zero without an "=0"
        // branch takes "other".
        const Branch* chosen = find_branch(part, "=" + *integer);
        if (!chosen && (*integer == "1" || *integer == "-1")) chosen = find_branch(part, "one");
        const Parts& body = chosen ? chosen->body : branch_named(part, "other");
        render_parts(body, args, *integer, out, unfilled);
        break;
      }
      case Part::Kind::select: {
        const json* value = find_argument(args, part.text);
        // Only a string can pick a branch by its key; a number, a boolean or a missing argument
        // takes "other". The enclosing count is passed on for any '#' inside.
        const Parts& body = value && value->is_string()
                                ? branch_named(part, value->get_ref<const std::string&>())
                                : branch_named(part, "other");
        render_parts(body, args, count_text, out, unfilled);
        break;
      }
    }
  }
}

}  // namespace

std::string render_message(std::string_view message_template, const json& args) {
  std::vector<std::string> unfilled;
  std::string out = render_checked(message_template, args, unfilled);
  // Counts occurrences, so a name left open twice in one template adds two.
  if (!unfilled.empty()) unfilled_count.fetch_add(unfilled.size(), std::memory_order_relaxed);
  return out;
}

// Appends the unfilled names to the caller's list and leaves the shared count alone. After a
// syntax error the list is unchanged, even though the returned template may show placeholders.
std::string render_checked(std::string_view message_template, const json& args, std::vector<std::string>& unfilled) {
  Parts parts;
  try {
    parts = TemplateParser(message_template).parse();
  } catch (const SyntaxError&) {
    return std::string(message_template);
  }
  std::string out;
  out.reserve(message_template.size() + 32);
  render_parts(parts, args, std::string(), out, &unfilled);
  return out;
}

std::uint64_t unfilled_placeholders_rendered() { return unfilled_count.load(std::memory_order_relaxed); }

std::string lower_first_letter(std::string text) {
  auto is_capital = [](char c) { return c >= 'A' && c <= 'Z'; };
  // The second letter guards abbreviations: "An array" becomes "an array", but "JSON text" stays.
  // A single letter is left as it is.
  if (text.size() > 1 && is_capital(text[0]) && !is_capital(text[1])) {
    text[0] = static_cast<char>(text[0] - 'A' + 'a');
  }
  return text;
}

IdentifiedSentences identify_sentences(const MessageTemplate& message, const MessageTemplate& hint,
                                       MessageArguments args) {
  // A separate JSON copy serves both sentences, so `args` can be moved into the result at the end.
  const json rendered = message_arguments_json(args);
  IdentifiedSentences sentences;
  sentences.message = render_message(message.text, rendered);
  sentences.hint = render_message(hint.text, rendered);
  sentences.message_id = message.id;
  sentences.message_template = message.text;
  sentences.hint_id = std::string(hint.id);
  sentences.hint_template = hint.text;
  sentences.message_args = std::move(args);
  return sentences;
}

// Throws std::invalid_argument when a JSON value has no matching argument type.
IdentifiedSentences identify_sentences(const MessageTemplate& message, const MessageTemplate& hint, const json& args) {
  return identify_sentences(message, hint, message_arguments_from_json(args));
}

void detail_payload(json& reply, const IdentifiedSentences& sentence) {
  reply["detail"] = sentence.message;
  const json args = message_arguments_json(sentence.message_args);
  // The id is sent only if its template and arguments still produce the stored message. If the
  // text was changed after it was rendered, a reader using the id would otherwise show another
  // sentence.
  if (!sentence.message_id.empty() && render_message(sentence.message_template, args) == sentence.message) {
    reply["detailId"] = std::string(sentence.message_id);
  }
  if (!args.empty()) reply["detailArgs"] = args;
}

json message_payload(std::string_view text, std::string_view message_id, const json& args) {
  json payload = json::object();
  payload["message"] = std::string(text);
  if (!message_id.empty()) {
    payload["messageId"] = std::string(message_id);
    // Arguments are sent only beside an id, since without one the reader has no template to fill.
    if (args.is_object() && !args.empty()) payload["messageArgs"] = args;
  }
  return payload;
}

// ---- Numbers ----------------------------------------------------------------------------------

namespace {

// Under 1e15 a whole double converts to int64 exactly; NaN and infinity fail the first test, which
// keeps the callers' casts defined.
bool is_small_whole(double value) {
  return std::isfinite(value) && std::floor(value) == value && std::fabs(value) < 1e15;
}

}  // namespace

std::string format_number(double value) {
  if (is_small_whole(value)) return std::to_string(static_cast<std::int64_t>(value));
  char buffer[64];
  // Looks for the fewest digits that read back as the same double. For 2.5, one digit gives "2",
  // which differs, and two give "2.5". Seventeen are enough for any finite double.
  for (int precision = 1; precision <= 17; ++precision) {
    std::snprintf(buffer, sizeof buffer, "%.*g", precision, value);
    if (std::strtod(buffer, nullptr) == value) return buffer;
  }
  // Reached by NaN, which never compares equal to itself.
  return buffer;
}

json json_number(double value) {
  if (is_small_whole(value)) return json(static_cast<std::int64_t>(value));
  return json(value);
}

// Unlike format_number, this writes whole numbers in full up to the int64 range, and other values
// with the stream's default six significant digits, so 0.1234567 gives 0.123457.
std::string plain_number_text(double value) {
  // 2^63 is exactly representable; every double below it converts without overflow.
  if (std::isfinite(value) && std::floor(value) == value && value >= -9223372036854775808.0 &&
      value < 9223372036854775808.0) {
    return std::to_string(static_cast<std::int64_t>(value));
  }
  std::ostringstream out;
  out << value;
  return out.str();
}

std::string join_options(const std::vector<std::string>& options) {
  std::string joined;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (i) joined += ", ";
    joined += options[i];
  }
  return joined;
}

json describe_json_value(const json& value) {
  // Stays in place for null and for any type the switch does not name.
  MessageTemplate message{"json_value.nothing", "Nothing"};
  json args = json::object();
  switch (value.type()) {
    case json::value_t::string:
      message = {"json_value.string", "The string \"{text}\""};
      args["text"] = value;
      break;
    case json::value_t::array:
      message = {"json_value.array", "An array"};
      break;
    case json::value_t::object:
      message = {"json_value.object", "An object"};
      break;
    case json::value_t::boolean:
      message = value.get<bool>() ? MessageTemplate{"json_value.true", "True"}
                                  : MessageTemplate{"json_value.false", "False"};
      break;
    case json::value_t::number_integer:
    case json::value_t::number_unsigned:
    case json::value_t::number_float:
      message = {"json_value.number", "{number}"};
      // Passed as text, so the rendered sentence and the argument sent along show the same digits.
      args["number"] = format_number(value.get<double>());
      break;
    default:
      break;
  }
  return message_payload(lower_first_letter(render_message(message.text, args)), message.id, args);
}

// Works with message_arguments_json: a nested record becomes a payload whose arguments are
// converted in the same way.
json message_record_json(const MessageRecord& record) {
  return message_payload(record.message, record.key, message_arguments_json(record.arguments));
}

json message_arguments_json(const MessageArguments& arguments) {
  json object = json::object();
  for (const MessageArgument& argument : arguments) {
    std::visit(
        [&](const auto& value) {
          if constexpr (std::is_same_v<std::decay_t<decltype(value)>, MessageRecord>) {
            object[argument.name] = message_record_json(value);
          } else {
            object[argument.name] = value;
          }
        },
        argument.value);
  }
  return object;
}

MessageArguments message_arguments_from_json(const json& arguments) {
  MessageArguments out;
  if (!arguments.is_object()) return out;
  // Takes the type test as a member pointer so that one loop serves both list types. It is true
  // for an empty array, which therefore becomes a list of strings.
  const auto all = [](const json& list, bool (json::*is)() const noexcept) {
    return std::all_of(list.begin(), list.end(), [is](const json& item) { return (item.*is)(); });
  };
  for (const auto& [name, value] : arguments.items()) {
    if (value.is_boolean()) {
      out.set(name, MessageArgument::Value(value.get<bool>()));
    } else if (value.is_number_unsigned()) {
      out.set(name, value.get<std::uint64_t>());
    } else if (value.is_number_integer()) {
      out.set(name, value.get<std::int64_t>());
    } else if (value.is_number_float()) {
      out.set(name, MessageArgument::Value(value.get<double>()));
    } else if (value.is_string()) {
      out.set(name, value.get<std::string>());
    } else if (value.is_array() && all(value, &json::is_string)) {
      out.set(name, value.get<std::vector<std::string>>());
    } else if (value.is_array() && all(value, &json::is_number_float)) {
      out.set(name, value.get<std::vector<double>>());
    } else if (value.is_object()) {
      out.set(name, message_record_from_json(value));
    } else {
      // Null, mixed arrays and arrays of integers end here, with the argument's name in the error.
      throw std::invalid_argument("the sentence argument '" + name + "' holds a value no argument stands for");
    }
  }
  return out;
}

// A missing key gives an empty field, and a payload that is no object gives an empty record.
// Nested arguments may still throw.
MessageRecord message_record_from_json(const json& payload) {
  if (!payload.is_object()) return {};
  return MessageRecord{payload.value("message", std::string()), payload.value("messageId", std::string()),
                       message_arguments_from_json(payload.value("messageArgs", json::object()))};
}

// Whole values below 1e15 in size are held as integers, so 7.0 becomes 7, while 0.5 and 1e15 stay
// doubles.
MessageArgument::Value message_number(double value) {
  const json number = json_number(value);
  if (number.is_number_integer()) return number.get<std::int64_t>();
  return value;
}

}  // namespace kelvo
