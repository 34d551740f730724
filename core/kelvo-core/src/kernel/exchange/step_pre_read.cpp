// The look at a STEP text for what makes the translator loop for ever, recurse off its stack or
// take minutes (references that come back to where they started, numbers past a double's range and
// lists longer than any shape has), for what it would pass over unsaid (statements it cannot take,
// words in lower case), and for the solids it writes and the units its shapes are given in.
#include <algorithm>
#include <array>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>
#include <vector>

#include "exchange/import_healing.hpp"

namespace kelvo::kernel {

namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
bool digit(char c) { return c >= '0' && c <= '9'; }
bool letter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool number_char(char c) { return digit(c) || c == '.' || c == '+' || c == '-' || c == 'e' || c == 'E'; }


bool same_word(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() && std::equal(word.begin(), word.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// One labelled instance: its label, the type it names first, and its references.
struct Instance {
  std::uint32_t label = 0;
  std::string_view type;
  std::uint32_t first_reference = 0, end_reference = 0;
};

// Whether the instance's lists are coordinates, of which there are at most three.
bool holds_coordinates(std::string_view type) {
  return same_word(type, "CARTESIAN_POINT") || same_word(type, "DIRECTION");
}

std::string label_text(std::uint32_t label) { return "#" + std::to_string(label); }

// The first loop of references, by a depth-first walk without recursion: the instance the walk
// came back to, and how many instances the loop holds.
void find_loop(const std::vector<Instance>& instances, const std::vector<std::uint32_t>& references,
               StepTrouble& trouble) {
  std::vector<std::uint32_t> order(instances.size());
  for (std::uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(), [&](std::uint32_t a, std::uint32_t b) { return instances[a].label < instances[b].label; });
  const auto node_of = [&](std::uint32_t label) -> std::int64_t {
    const auto found = std::lower_bound(order.begin(), order.end(), label,
                                        [&](std::uint32_t i, std::uint32_t wanted) { return instances[i].label < wanted; });
    return found != order.end() && instances[*found].label == label ? static_cast<std::int64_t>(*found) : -1;
  };
  enum : std::uint8_t { unseen, open, done };
  std::vector<std::uint8_t> state(instances.size(), unseen);
  std::vector<std::int64_t> depth_of(instances.size(), -1);
  struct Step {
    std::uint32_t node, next;
  };
  std::vector<Step> path;
  for (std::uint32_t root = 0; root < instances.size(); ++root) {
    if (state[root] != unseen) continue;
    path.push_back({root, instances[root].first_reference});
    state[root] = open;
    depth_of[root] = 0;
    while (!path.empty()) {
      Step& top = path.back();
      if (top.next == instances[top.node].end_reference) {
        state[top.node] = done;
        path.pop_back();
        continue;
      }
      const std::int64_t to = node_of(references[top.next++]);
      if (to < 0 || state[to] == done) continue;
      if (state[to] == open) {
        trouble.kind = StepTrouble::loop;
        trouble.entity = label_text(instances[to].label);
        trouble.count = static_cast<std::uint64_t>(static_cast<std::int64_t>(path.size()) - depth_of[to]);
        return;
      }
      state[to] = open;
      depth_of[to] = static_cast<std::int64_t>(path.size());
      path.push_back({static_cast<std::uint32_t>(to), instances[to].first_reference});
    }
  }
}

}  // namespace

std::size_t skip_blanks(std::string_view bytes, std::size_t at, std::size_t* unclosed) {
  while (at < bytes.size()) {
    if (space(bytes[at])) {
      ++at;
      continue;
    }
    const std::size_t past = past_step_comment(bytes, at);
    if (past == at) return at;
    if (unclosed && bytes.find("*/", at + 2) == std::string_view::npos) *unclosed = at;
    at = past;
  }
  return at;
}

StepTrouble step_trouble(std::string_view bytes) {
  StepTrouble trouble;
  std::vector<Instance> instances;
  std::vector<std::uint32_t> references;
  // Items so far in each list open in the statement, innermost last.
  std::vector<std::uint64_t> items;
  bool statement_start = true;
  bool in_instance = false;
  bool recorded = false;  // the instance is among `instances`
  bool want_type = false;
  std::string_view type;
  std::uint32_t label = 0;
  const auto entity = [&] { return in_instance ? label_text(label) : std::string("in the header"); };
  const auto end_statement = [&] {
    if (recorded) instances.back().end_reference = static_cast<std::uint32_t>(references.size());
    in_instance = false;
    recorded = false;
    want_type = false;
    type = {};
    items.clear();
    statement_start = true;
  };
  std::size_t at = 0;
  while (at < bytes.size()) {
    if (const std::size_t past = skip_blanks(bytes, at); past != at) {
      at = past;
      continue;
    }
    const char c = bytes[at];
    const bool starts = statement_start;
    statement_start = false;
    // An instance that names no type first is no entity the translator builds: it follows none of
    // its references.
    if (want_type && !letter(c) && c != '(') {
      want_type = false;
      recorded = false;
      instances.pop_back();
    }
    if (!items.empty() && items.back() == 0 && c != ')') items.back() = 1;
    if (c == '\'') {
      at = past_step_string(bytes, at);
    } else if (c == ';') {
      end_statement();
      ++at;
    } else if (c == '(') {
      want_type = false;
      items.push_back(0);
      ++at;
    } else if (c == ')') {
      if (!items.empty()) {
        const std::uint64_t count = items.back();
        items.pop_back();
        const bool coordinates = holds_coordinates(type) && items.size() == 1;
        const std::uint64_t limit = coordinates ? 3 : kMostStepListItems;
        if (count > limit && trouble.kind == StepTrouble::none) {
          trouble.kind = coordinates ? StepTrouble::too_many_coordinates : StepTrouble::long_list;
          trouble.entity = entity();
          trouble.count = count;
          trouble.limit = limit;
        }
      }
      ++at;
    } else if (c == ',') {
      if (!items.empty()) ++items.back();
      ++at;
    } else if (c == '#') {
      const std::size_t digits = ++at;
      std::uint64_t number = 0;
      for (; at < bytes.size() && digit(bytes[at]); ++at) number = std::min<std::uint64_t>(10 * number + (bytes[at] - '0'), UINT32_MAX);
      const std::size_t next = skip_blanks(bytes, at);
      if (at == digits) continue;
      if (starts && next < bytes.size() && bytes[next] == '=') {
        label = static_cast<std::uint32_t>(number);
        in_instance = true;
        recorded = true;
        want_type = true;
        instances.push_back({label, {}, static_cast<std::uint32_t>(references.size()),
                             static_cast<std::uint32_t>(references.size())});
        at = next + 1;
      } else if (recorded) {
        references.push_back(static_cast<std::uint32_t>(number));
      }
    } else if (letter(c)) {
      const std::size_t start = at;
      while (at < bytes.size() && (letter(bytes[at]) || digit(bytes[at]))) ++at;
      const std::string_view word = bytes.substr(start, at - start);
      const std::size_t next = skip_blanks(bytes, at);
      const bool typed = next < bytes.size() && bytes[next] == '(';
      if (want_type) {
        type = word;
        if (recorded) instances.back().type = word;
        want_type = false;
      }
      // The translator reads any word where it wants a real: these become a NaN or an infinity.
      // Between dots a word is an enumeration's value.
      const bool enumeration = start > 0 && bytes[start - 1] == '.';
      const bool not_a_number =
          !enumeration && (same_word(word, "NAN") || same_word(word, "INF") || same_word(word, "INFINITY"));
      if (not_a_number && !typed && trouble.kind == StepTrouble::none) {
        trouble.kind = StepTrouble::non_finite;
        trouble.entity = entity();
        trouble.number = std::string(word);
      }
    } else if (number_char(c)) {
      const std::size_t start = at;
      while (at < bytes.size() && number_char(bytes[at])) ++at;
      const std::string_view run = bytes.substr(start, at - start);
      if (number_past_double_range(run) && trouble.kind == StepTrouble::none) {
        trouble.kind = StepTrouble::non_finite;
        trouble.entity = entity();
        trouble.number = std::string(run.substr(0, 40));
      }
    } else {
      ++at;
    }
  }
  if (recorded) instances.back().end_reference = static_cast<std::uint32_t>(references.size());
  if (trouble.kind != StepTrouble::none) return trouble;
  find_loop(instances, references, trouble);
  return trouble;
}

StepTextTrouble step_text_trouble(std::string_view bytes) {
  StepTextTrouble trouble;
  bool in_data = false;
  std::uint64_t line = 1;
  std::uint64_t statement_line = 1;
  std::string entity = "in the header";
  std::size_t depth = 0;
  bool statement_start = true;
  std::size_t at = 0;
  const auto set = [&](StepTextTrouble::Kind kind, std::uint64_t where) {
    trouble.kind = kind;
    trouble.line = where;
    trouble.entity = entity;
    return trouble;
  };
  // Moves `at` to `end`, counting the lines the bytes passed end: a lone CR ends one too.
  const auto pass = [&](std::size_t end) {
    for (; at < end; ++at) {
      if (bytes[at] == '\n' || (bytes[at] == '\r' && (at + 1 >= bytes.size() || bytes[at + 1] != '\n'))) ++line;
    }
  };
  // Past blanks and comments; false once a comment is never closed, the trouble set at the line it
  // opens on.
  const auto pass_blanks = [&] {
    std::size_t unclosed = std::string_view::npos;
    const std::size_t past = skip_blanks(bytes, at, &unclosed);
    if (unclosed != std::string_view::npos) {
      pass(unclosed);
      set(StepTextTrouble::unclosed_comment, line);
      return false;
    }
    pass(past);
    return true;
  };
  const auto note_lower_case = [&] {
    const auto word_char = [](char c) { return letter(c) || digit(c) || c == '.' || c == '-' || c == '+'; };
    std::size_t start = at, end = at;
    while (start > 0 && word_char(bytes[start - 1])) --start;
    while (end < bytes.size() && word_char(bytes[end])) ++end;
    trouble.lower_case = StepTextTrouble::Word{line, entity, std::string(bytes.substr(start, std::min<std::size_t>(end - start, 40)))};
  };
  // A text that does not begin as ISO 10303-21 does is no STEP file at all, as the translator says.
  if (!pass_blanks()) return trouble;
  constexpr std::string_view kOpening = "ISO-10303-21";
  if (bytes.substr(at, kOpening.size()) != kOpening) return StepTextTrouble{};
  if (const std::size_t end = skip_blanks(bytes, at + kOpening.size()); end >= bytes.size() || bytes[end] != ';') {
    return StepTextTrouble{};
  }
  while (at < bytes.size()) {
    if (!pass_blanks()) return trouble;
    if (at >= bytes.size()) break;
    const char c = bytes[at];
    if (statement_start) {
      statement_start = false;
      statement_line = line;
      depth = 0;
      if (c == '#') {
        std::size_t digits = at + 1;
        while (digits < bytes.size() && digit(bytes[digits])) ++digits;
        std::size_t unclosed = std::string_view::npos;
        const std::size_t next = skip_blanks(bytes, digits, &unclosed);
        if (digits > at + 1 && unclosed != std::string_view::npos) {
          pass(unclosed);
          return set(StepTextTrouble::unclosed_comment, line);
        }
        if (digits > at + 1 && next < bytes.size() && bytes[next] == '=') {
          entity = std::string(bytes.substr(at, digits - at));
          pass(next + 1);
          continue;
        }
      } else if (letter(c)) {
        std::size_t end = at;
        while (end < bytes.size() && (letter(bytes[end]) || digit(bytes[end]) || bytes[end] == '-')) ++end;
        const std::string_view word = bytes.substr(at, end - at);
        const bool opens_data = word == "DATA", ends = word == "ENDSEC";
        if (!in_data || opens_data || ends) {
          in_data = opens_data || (in_data && !ends);
          entity = in_data ? "in the data section" : "in the header";
          continue;  // read on as any other word
        }
      }
      if (in_data) {
        std::size_t stop = at;
        while (stop < bytes.size() && stop - at < 40 && bytes[stop] != ';' && bytes[stop] != '\n' && bytes[stop] != '\r') ++stop;
        trouble.text = std::string(bytes.substr(at, stop - at));
        entity = "in the data section";
        return set(StepTextTrouble::not_an_instance, statement_line);
      }
      continue;
    }
    if (c == '\'') {
      const std::uint64_t opened = line;
      std::size_t close = at + 1;
      for (; close < bytes.size(); ++close) {
        if (bytes[close] != '\'') continue;
        if (close + 1 < bytes.size() && bytes[close + 1] == '\'') {
          ++close;
          continue;
        }
        break;
      }
      if (close >= bytes.size()) return set(StepTextTrouble::unclosed_string, opened);
      pass(close + 1);
      if (!pass_blanks()) return trouble;
      if (at >= bytes.size() || (bytes[at] != ',' && bytes[at] != ')')) return set(StepTextTrouble::string_runs_on, opened);
      continue;
    }
    if (c == '"') {
      const std::size_t close = bytes.find('"', at + 1);
      pass(close == std::string_view::npos ? bytes.size() : close + 1);
      continue;
    }
    if (c == '(') ++depth;
    if (c == ')') {
      if (depth == 0) return set(StepTextTrouble::list_not_open, statement_line);
      --depth;
    }
    if (c == ';') {
      if (depth > 0) return set(StepTextTrouble::list_left_open, statement_line);
      statement_start = true;
    }
    if (c >= 'a' && c <= 'z' && !trouble.lower_case) note_lower_case();
    pass(at + 1);
  }
  if (!statement_start && depth > 0) return set(StepTextTrouble::list_left_open, statement_line);
  return trouble;
}

std::string step_text_for_translator(std::string_view bytes) {
  std::string text;  // made once something is to change
  const auto edit = [&]() -> std::string& {
    if (text.empty()) text.assign(bytes);
    return text;
  };
  // First the comments, each made blanks where it stood, its line ends kept.
  for (std::size_t at = 0; at < bytes.size();) {
    if (bytes[at] == '\'') {
      at = past_step_string(bytes, at);
      continue;
    }
    const std::size_t past = past_step_comment(bytes, at);
    if (past == at) {
      ++at;
      continue;
    }
    std::string& written = edit();
    for (std::size_t i = at; i < past; ++i) {
      if (written[i] != '\n' && written[i] != '\r') written[i] = ' ';
    }
    at = past;
  }
  // Then the blanks the translator takes for none: between an instance's name and its =, where a
  // line end or a tab makes it pass the statement over; and between a section's keyword and its
  // semicolon, where any blank makes it refuse the file. Every byte stays where it was, so that
  // the other looks find each instance where it is.
  const std::string_view view = text.empty() ? bytes : std::string_view(text);
  constexpr std::string_view kKeywords[] = {"ISO-10303-21", "END-ISO-10303-21", "HEADER", "ENDSEC", "DATA"};
  bool statement_start = true;
  for (std::size_t at = 0; at < view.size();) {
    const char c = view[at];
    if (space(c)) {
      ++at;
      continue;
    }
    if (c == '\'') {
      at = past_step_string(view, at);
      statement_start = false;
      continue;
    }
    if (c == ';') {
      statement_start = true;
      ++at;
      continue;
    }
    if (!std::exchange(statement_start, false)) {
      ++at;
      continue;
    }
    std::size_t end = at + 1;
    if (c == '#') {
      while (end < view.size() && digit(view[end])) ++end;
      const std::size_t next = skip_blanks(view, end);
      if (end > at + 1 && next < view.size() && view[next] == '=' &&
          view.substr(end, next - end).find_first_not_of(' ') != std::string_view::npos) {
        std::string& written = edit();
        std::fill(written.begin() + static_cast<std::ptrdiff_t>(end), written.begin() + static_cast<std::ptrdiff_t>(next), ' ');
      }
    } else if (letter(c)) {
      while (end < view.size() && (letter(view[end]) || digit(view[end]) || view[end] == '-')) ++end;
      const std::string_view word = view.substr(at, end - at);
      const std::size_t next = skip_blanks(view, end);
      if (next != end && next < view.size() && view[next] == ';' &&
          std::find(std::begin(kKeywords), std::end(kKeywords), word) != std::end(kKeywords)) {
        std::string& written = edit();
        written[next] = written[end];
        written[end] = ';';
        statement_start = true;
        end = next + 1;
      }
    }
    at = end;
  }
  return text;
}

bool number_past_double_range(std::string_view run) {
  std::size_t at = 0;
  if (at < run.size() && (run[at] == '+' || run[at] == '-')) ++at;
  const std::size_t mantissa = at;
  std::int64_t whole_digits = 0, leading_fraction_zeros = 0;
  bool nonzero = false, any = false;
  for (; at < run.size() && digit(run[at]); ++at) {
    any = true;
    if (nonzero || run[at] != '0') {
      nonzero = true;
      ++whole_digits;
    }
  }
  if (at < run.size() && run[at] == '.') {
    for (++at; at < run.size() && digit(run[at]); ++at) {
      any = true;
      if (nonzero) continue;
      if (run[at] == '0') ++leading_fraction_zeros;
      else nonzero = true;
    }
  }
  if (!any || !nonzero) return false;
  std::int64_t exponent = 0;
  if (at < run.size() && (run[at] == 'e' || run[at] == 'E' || run[at] == 'd' || run[at] == 'D')) {
    ++at;
    const bool negative = at < run.size() && run[at] == '-';
    if (at < run.size() && (run[at] == '+' || run[at] == '-')) ++at;
    for (; at < run.size() && digit(run[at]); ++at) exponent = std::min<std::int64_t>(10 * exponent + (run[at] - '0'), 1'000'000'000);
    if (negative) exponent = -exponent;
  }
  const std::int64_t magnitude = (whole_digits > 0 ? whole_digits - 1 : -(leading_fraction_zeros + 1)) + exponent;
  if (magnitude != 308) return magnitude > 308;
  // At the edge of the range the conversion decides, with the exponent written as it reads it.
  std::string written(run.substr(mantissa));
  std::replace_if(written.begin(), written.end(), [](char c) { return c == 'd' || c == 'D'; }, 'E');
  double value = 0;
  const auto parsed = std::from_chars(written.data(), written.data() + written.size(), value);
  return parsed.ec == std::errc::result_out_of_range;
}

}  // namespace kelvo::kernel

namespace kelvo::kernel {

namespace {

// One part of an instance: the type it names and the text between that type's parentheses. A
// simple instance has one part, a complex one a part per type it lists.
struct StepPart {
  std::string_view type;
  std::string_view parameters;
};

// The index just past the list opening at `at`, strings and comments inside passed over; the end
// when unclosed.
std::size_t past_step_list(std::string_view bytes, std::size_t at) {
  std::size_t depth = 0;
  while (at < bytes.size()) {
    const char c = bytes[at];
    if (c == '\'') {
      at = past_step_string(bytes, at);
      continue;
    }
    if (const std::size_t past = past_step_comment(bytes, at); past != at) {
      at = past;
      continue;
    }
    ++at;
    if (c == '(') ++depth;
    if (c == ')' && --depth == 0) return at;
    if (c == ';') return at - 1;  // a statement ends every list it left open
  }
  return at;
}

// Calls `visit(label, parts)` for every labelled instance of the text, in file order; a visitor
// that takes a third argument is also given the instance's value as written, from just after its =
// and the blanks there to just before its semicolon's blanks.
template <class Visit>
void each_step_instance(std::string_view bytes, Visit&& visit) {
  std::vector<StepPart> parts;
  bool statement_start = true;
  std::size_t at = 0;
  const auto skip_space = [&] { at = skip_blanks(bytes, at); };
  const auto word = [&] {
    const std::size_t start = at;
    while (at < bytes.size() && (letter(bytes[at]) || digit(bytes[at]))) ++at;
    return bytes.substr(start, at - start);
  };
  // One `TYPE(...)` at `at`, appended to `parts`; false when there is none.
  const auto part = [&] {
    if (at >= bytes.size() || !letter(bytes[at])) return false;
    const std::string_view type = word();
    skip_space();
    if (at >= bytes.size() || bytes[at] != '(') return false;
    const std::size_t open = at;
    at = past_step_list(bytes, at);
    const std::size_t close = at > open + 1 && at <= bytes.size() && bytes[at - 1] == ')' ? at - 1 : at;
    parts.push_back({type, bytes.substr(open + 1, close - open - 1)});
    return true;
  };
  while (at < bytes.size()) {
    if (const std::size_t past = skip_blanks(bytes, at); past != at) {
      at = past;
      continue;
    }
    const char c = bytes[at];
    if (c == '\'') {
      at = past_step_string(bytes, at);
      statement_start = false;
      continue;
    }
    if (c == ';') {
      ++at;
      statement_start = true;
      continue;
    }
    if (c != '#' || !statement_start) {
      ++at;
      statement_start = false;
      continue;
    }
    statement_start = false;
    ++at;
    std::uint64_t label = 0;
    const std::size_t digits = at;
    for (; at < bytes.size() && digit(bytes[at]); ++at) label = std::min<std::uint64_t>(10 * label + (bytes[at] - '0'), UINT32_MAX);
    skip_space();
    if (at == digits || at >= bytes.size() || bytes[at] != '=') continue;
    ++at;
    skip_space();
    parts.clear();
    const std::size_t value = at;
    if (at < bytes.size() && bytes[at] == '(') {
      ++at;
      for (;;) {
        skip_space();
        if (!part()) break;
      }
      if (at < bytes.size() && bytes[at] == ')') ++at;
    } else {
      part();
    }
    if (parts.empty()) continue;
    if constexpr (std::is_invocable_v<Visit, std::uint64_t, const std::vector<StepPart>&, std::string_view>) {
      visit(label, parts, bytes.substr(value, at - value));
    } else {
      visit(label, parts);
    }
  }
}

bool has_part(const std::vector<StepPart>& parts, std::string_view type) {
  return std::any_of(parts.begin(), parts.end(), [&](const StepPart& p) { return same_word(p.type, type); });
}

const StepPart* find_part(const std::vector<StepPart>& parts, std::string_view type) {
  for (const StepPart& p : parts) {
    if (same_word(p.type, type)) return &p;
  }
  return nullptr;
}

// The labels a parameter text refers to, in order.
std::vector<std::uint32_t> references_in(std::string_view text) {
  std::vector<std::uint32_t> found;
  for (std::size_t at = 0; at < text.size(); ++at) {
    if (text[at] == '\'') {
      at = past_step_string(text, at) - 1;
      continue;
    }
    if (const std::size_t past = past_step_comment(text, at); past != at) {
      at = past - 1;
      continue;
    }
    if (text[at] != '#') continue;
    std::uint64_t number = 0;
    std::size_t end = at + 1;
    for (; end < text.size() && digit(text[end]); ++end) number = std::min<std::uint64_t>(10 * number + (text[end] - '0'), UINT32_MAX);
    if (end > at + 1) found.push_back(static_cast<std::uint32_t>(number));
    at = end - 1;
  }
  return found;
}

// The text without the blanks and comments around it.
std::string_view without_step_blanks(std::string_view text) {
  text.remove_prefix(skip_blanks(text, 0));
  std::size_t end = 0;  // past the last character that is neither blank nor comment
  for (std::size_t at = 0; at < text.size();) {
    if (const std::size_t past = skip_blanks(text, at); past != at) {
      at = past;
    } else {
      at = text[at] == '\'' ? past_step_string(text, at) : at + 1;
      end = at;
    }
  }
  return text.substr(0, end);
}

// The top-level items of a parameter text, the blanks and comments around them left out.
std::vector<std::string_view> items_of(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0, depth = 0;
  const auto keep = [&](std::size_t end) { items.push_back(without_step_blanks(text.substr(start, end - start))); };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'') {
      at = past_step_string(text, at) - 1;
    } else if (const std::size_t past = past_step_comment(text, at); past != at) {
      at = past - 1;
    } else if (c == '(') {
      ++depth;
    } else if (c == ')') {
      if (depth > 0) --depth;
    } else if (c == ',' && depth == 0) {
      keep(at);
      start = at + 1;
    }
  }
  keep(text.size());
  return items;
}

std::string cut(std::string_view text) { return std::string(text.substr(0, 40)); }

// The kinds of solid a STEP file writes: every solid model of ISO 10303-42 and the solids given by
// the operations that made them (ISO 10303-111), and why the translator reads none of a kind it has
// no reader for. A solid other than a B-rep is one only where a representation holds it: inside
// another solid (a replica's parent, a boolean's operand, the base of a modified solid) it is an
// operand. A complex instance is of the first kind here any of its parts names: the kinds read
// first, each before the kinds it is one of.
struct SolidKind {
  std::string_view type;
  const char* unread;  // none for a kind the translator reads
  bool operand;        // may stand inside another solid
};
constexpr const char* kSwept = "swept solids are not read";
constexpr const char* kByOperations = "solids given by the operations that made them are not read";
constexpr SolidKind kSolidKinds[] = {
    {"FACETED_BREP_AND_BREP_WITH_VOIDS", nullptr, false},
    {"BREP_WITH_VOIDS", nullptr, false},
    {"FACETED_BREP", nullptr, false},
    {"MANIFOLD_SOLID_BREP", nullptr, false},
    {"TESSELLATED_SOLID", "tessellated solids are not read", false},
    {"CSG_SOLID", "constructive solids are not read", false},
    {"THICKENED_FACE_SOLID", "thickened faces are not read", true},
    {"SOLID_REPLICA", "solid replicas are not read", true},
    {"TRIMMED_VOLUME", "trimmed volumes are not read", true},
    {"EXTRUDED_AREA_SOLID", kSwept, true},
    {"REVOLVED_AREA_SOLID", kSwept, true},
    {"SURFACE_CURVE_SWEPT_AREA_SOLID", kSwept, true},
    {"FIXED_REFERENCE_SWEPT_AREA_SOLID", kSwept, true},
    {"EXTRUDED_AREA_SOLID_TAPERED", kSwept, true},
    {"REVOLVED_AREA_SOLID_TAPERED", kSwept, true},
    {"EXTRUDED_FACE_SOLID", kSwept, true},
    {"REVOLVED_FACE_SOLID", kSwept, true},
    {"SURFACE_CURVE_SWEPT_FACE_SOLID", kSwept, true},
    {"EXTRUDED_FACE_SOLID_WITH_TRIM_CONDITIONS", kSwept, true},
    {"EXTRUDED_FACE_SOLID_WITH_DRAFT_ANGLE", kSwept, true},
    {"EXTRUDED_FACE_SOLID_WITH_MULTIPLE_DRAFT_ANGLES", kSwept, true},
    {"REVOLVED_FACE_SOLID_WITH_TRIM_CONDITIONS", kSwept, true},
    {"SWEPT_DISK_SOLID", kSwept, true},
    {"SWEPT_DISK_SOLID_POLYGONAL", kSwept, true},
    {"EDGE_BLENDED_SOLID", kByOperations, true},
    {"TRACK_BLENDED_SOLID", kByOperations, true},
    {"TRACK_BLENDED_SOLID_WITH_END_CONDITIONS", kByOperations, true},
    {"SOLID_WITH_CONSTANT_RADIUS_EDGE_BLEND", kByOperations, true},
    {"SOLID_WITH_VARIABLE_RADIUS_EDGE_BLEND", kByOperations, true},
    {"SOLID_WITH_CHAMFERED_EDGES", kByOperations, true},
    {"SOLID_WITH_SINGLE_OFFSET_CHAMFER", kByOperations, true},
    {"SOLID_WITH_DOUBLE_OFFSET_CHAMFER", kByOperations, true},
    {"SOLID_WITH_ANGLE_BASED_CHAMFER", kByOperations, true},
    {"SHELLED_SOLID", kByOperations, true},
    {"DOUBLE_OFFSET_SHELLED_SOLID", kByOperations, true},
    {"COMPLEX_SHELLED_SOLID", kByOperations, true},
    {"SCULPTURED_SOLID", kByOperations, true},
    {"MODIFIED_SOLID_WITH_PLACED_CONFIGURATION", kByOperations, true},
    {"SOLID_WITH_DEPRESSION", kByOperations, true},
    {"SOLID_WITH_THROUGH_DEPRESSION", kByOperations, true},
    {"SOLID_WITH_HOLE", kByOperations, true},
    {"SOLID_WITH_STEPPED_ROUND_HOLE", kByOperations, true},
    {"SOLID_WITH_STEPPED_ROUND_HOLE_AND_CONICAL_TRANSITIONS", kByOperations, true},
    {"SOLID_WITH_FLAT_BOTTOM_ROUND_HOLE", kByOperations, true},
    {"SOLID_WITH_CONICAL_BOTTOM_ROUND_HOLE", kByOperations, true},
    {"SOLID_WITH_SPHERICAL_BOTTOM_ROUND_HOLE", kByOperations, true},
    {"SOLID_WITH_POCKET", kByOperations, true},
    {"SOLID_WITH_RECTANGULAR_POCKET", kByOperations, true},
    {"SOLID_WITH_CIRCULAR_POCKET", kByOperations, true},
    {"SOLID_WITH_GENERAL_POCKET", kByOperations, true},
    {"SOLID_WITH_SLOT", kByOperations, true},
    {"SOLID_WITH_STRAIGHT_SLOT", kByOperations, true},
    {"SOLID_WITH_CURVED_SLOT", kByOperations, true},
    {"SOLID_WITH_TRAPEZOIDAL_SECTION_SLOT", kByOperations, true},
    {"SOLID_WITH_TEE_SECTION_SLOT", kByOperations, true},
    {"SOLID_WITH_GROOVE", kByOperations, true},
    {"SOLID_WITH_PROTRUSION", kByOperations, true},
    {"SOLID_WITH_CIRCULAR_PROTRUSION", kByOperations, true},
    {"SOLID_WITH_POLYGONAL_PROTRUSION", kByOperations, true},
    {"SOLID_WITH_GENERAL_PROTRUSION", kByOperations, true},
    {"SOLID_WITH_SHAPE_ELEMENT_PATTERN", kByOperations, true},
    {"SOLID_WITH_CIRCULAR_PATTERN", kByOperations, true},
    {"SOLID_WITH_INCOMPLETE_CIRCULAR_PATTERN", kByOperations, true},
    {"SOLID_WITH_RECTANGULAR_PATTERN", kByOperations, true},
    {"SOLID_WITH_INCOMPLETE_RECTANGULAR_PATTERN", kByOperations, true},
    {"SWEPT_AREA_SOLID", kSwept, true},
    {"SWEPT_FACE_SOLID", kSwept, true},
    {"MODIFIED_SOLID", kByOperations, true},
    {"SOLID_MODEL", "solid models of no kind are not read", true},
};
// The kind of solid the instance is, where it is one.
const SolidKind* solid_kind(const std::vector<StepPart>& parts) {
  for (const SolidKind& kind : kSolidKinds) {
    if (has_part(parts, kind.type)) return &kind;
  }
  return nullptr;
}
// What a representation holds that the translator makes a body of, beside the solids.
constexpr std::string_view kSurfaceModels[] = {"SHELL_BASED_SURFACE_MODEL", "FACE_BASED_SURFACE_MODEL"};

constexpr std::string_view kSiPrefixes[] = {".EXA.",   ".PETA.",  ".TERA.",  ".GIGA.",  ".MEGA.", ".KILO.",
                                            ".HECTO.", ".DECA.",  ".DECI.",  ".CENTI.", ".MILLI.", ".MICRO.",
                                            ".NANO.",  ".PICO.",  ".FEMTO.", ".ATTO."};
constexpr int kSiPowers[] = {18, 15, 12, 9, 6, 3, 2, 1, -1, -2, -3, -6, -9, -12, -15, -18};

// A representation's part, where the instance has one: its items and its context, or nothing. Its
// type ends in REPRESENTATION, and it lists (name, (items), context).
struct Representation {
  std::vector<std::uint32_t> items;
  std::uint32_t context = 0;
};
std::optional<Representation> representation_of(const std::vector<StepPart>& parts) {
  for (const StepPart& p : parts) {
    if (p.type.size() < 14 || !same_word(p.type.substr(p.type.size() - 14), "REPRESENTATION")) continue;
    const std::vector<std::string_view> items = items_of(p.parameters);
    if (items.size() < 3 || items[1].empty() || items[1].front() != '(') continue;
    const std::vector<std::uint32_t> context = references_in(items[2]);
    if (context.size() != 1) continue;
    return Representation{references_in(items[1]), context.front()};
  }
  return std::nullopt;
}

}  // namespace

std::vector<FileSolid> step_file_solids(std::string_view bytes) {
  std::vector<FileSolid> solids;
  std::vector<std::uint32_t> defined;
  std::vector<std::pair<std::uint32_t, Representation>> representations;
  std::vector<bool> operands;  // of each of `solids`
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    const auto at = static_cast<std::uint32_t>(label);
    defined.push_back(at);
    if (std::optional<Representation> r = representation_of(parts)) representations.emplace_back(at, std::move(*r));
    if (const SolidKind* kind = solid_kind(parts)) {
      solids.push_back({label, std::string(kind->type), kind->unread ? kind->unread : ""});
      operands.push_back(kind->operand);
    }
  });
  std::sort(defined.begin(), defined.end());
  // Each solid a representation holds, by the first that holds it in a context the file defines,
  // else by the first that holds it.
  std::unordered_map<std::uint32_t, std::pair<std::uint32_t, std::uint32_t>> held;  // representation, context
  for (const auto& [label, representation] : representations) {
    const bool known = std::binary_search(defined.begin(), defined.end(), representation.context);
    for (const std::uint32_t item : representation.items) {
      const auto [found, added] = held.try_emplace(item, label, representation.context);
      if (!added && known && !std::binary_search(defined.begin(), defined.end(), found->second.second)) {
        found->second = {label, representation.context};
      }
    }
  }
  std::vector<FileSolid> counted;
  for (std::size_t i = 0; i < solids.size(); ++i) {
    const auto holder = held.find(static_cast<std::uint32_t>(solids[i].number));
    if (operands[i] && holder == held.end()) continue;
    if (holder != held.end() && !std::binary_search(defined.begin(), defined.end(), holder->second.second)) {
      solids[i].representation = holder->second.first;
      solids[i].undefined_context = holder->second.second;
    }
    counted.push_back(std::move(solids[i]));
  }
  return counted;
}

namespace {

// The number a STEP real writes, or nothing: digits with a point, an exponent after E, a sign.
std::optional<double> real_of(std::string_view text) {
  std::string written(text);
  if (!written.empty() && written.front() == '+') written.erase(0, 1);
  if (!written.empty() && written.back() == '.') written += '0';
  double number = 0;
  const auto parsed = std::from_chars(written.data(), written.data() + written.size(), number);
  if (parsed.ec != std::errc{} || parsed.ptr != written.data() + written.size() || !std::isfinite(number)) return std::nullopt;
  return number;
}

// A real as ISO 10303-21 writes it, to the fifteen figures a file's factors are given in:
// "304.8" (12 times 25.4), "3048.", "2.54E-05".
std::string step_real(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.15G", value);
  std::string written = text;
  const std::size_t e = written.find('E');
  std::string mantissa = written.substr(0, e), exponent = e == std::string::npos ? "" : written.substr(e);
  if (mantissa.find('.') == std::string::npos) mantissa += '.';
  return mantissa + exponent;
}

}  // namespace

namespace {

// Whether an item of the representation `label` is a shape, directly or through a mapped item of
// another representation that holds one. `state` keeps what is known: 1 on the walk, 2 holds, 3
// holds none; a representation met again on the walk holds none through that way.
bool holds_shapes(std::uint32_t label, const std::unordered_map<std::uint32_t, std::vector<std::uint32_t>>& items,
                  const std::unordered_map<std::uint32_t, std::uint32_t>& mapped_representation,
                  const std::vector<std::uint32_t>& shapes, std::unordered_map<std::uint32_t, std::uint8_t>& state) {
  struct Step {
    std::uint32_t representation;
    std::size_t next = 0;
  };
  std::vector<Step> path{{label}};
  state[label] = 1;
  bool found = false;
  while (!path.empty()) {
    Step& top = path.back();
    const auto listed = items.find(top.representation);
    const std::size_t count = listed == items.end() ? 0 : listed->second.size();
    if (found || top.next == count) {
      state[top.representation] = found ? 2 : 3;
      path.pop_back();
      continue;
    }
    const std::uint32_t item = listed->second[top.next++];
    if (std::binary_search(shapes.begin(), shapes.end(), item)) {
      found = true;
      continue;
    }
    const auto through = mapped_representation.find(item);
    if (through == mapped_representation.end()) continue;
    const std::uint8_t known = state[through->second];
    if (known == 2) found = true;
    if (known != 0) continue;
    state[through->second] = 1;
    path.push_back({through->second});
  }
  return state[label] == 2;
}

}  // namespace

namespace {

using Triple = std::array<double, 3>;

double dot(const Triple& a, const Triple& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
Triple cross(const Triple& a, const Triple& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
Triple minus(const Triple& a, const Triple& b, double times) {
  return {a[0] - times * b[0], a[1] - times * b[1], a[2] - times * b[2]};
}
// The direction of `v`; nothing for a vector too short to have one.
std::optional<Triple> normalised(const Triple& v) {
  const double length = std::sqrt(dot(v, v));
  if (!(length > 1e-12) || !std::isfinite(length)) return std::nullopt;
  return Triple{v[0] / length, v[1] / length, v[2] / length};
}

// The axes a cartesian transformation operator of three dimensions gives, as ISO 10303-42's
// base_axis makes them of the axes it names (any of which may be left out): z first, then x
// projected off it, then y off both; nothing when they do not span space.
std::optional<std::array<Triple, 3>> operator_axes(const std::optional<Triple>& axis1, const std::optional<Triple>& axis2,
                                                   const std::optional<Triple>& axis3) {
  const std::optional<Triple> z = axis3 ? normalised(*axis3) : Triple{0, 0, 1};
  if (!z) return std::nullopt;
  Triple x_given{1, 0, 0};
  if (axis1) {
    x_given = *axis1;
  } else if (*z == Triple{1, 0, 0} || *z == Triple{-1, 0, 0}) {
    x_given = {0, 1, 0};
  }
  const std::optional<Triple> x = normalised(minus(x_given, *z, dot(x_given, *z)));
  if (!x) return std::nullopt;
  const Triple y_given = axis2 ? *axis2 : Triple{0, 1, 0};
  const Triple off_z = minus(y_given, *z, dot(y_given, *z));
  std::optional<Triple> y = normalised(minus(off_z, *x, dot(off_z, *x)));
  // Left out, y is the format's (0, 1, 0) off z and x, which lies along one of them for some z: the
  // axes then go round as the others do.
  if (!y && !axis2) y = cross(*z, *x);
  if (!y) return std::nullopt;
  return std::array<Triple, 3>{*x, *y, *z};
}

}  // namespace

StepMappings step_mappings(std::string_view bytes) {
  // The mapped items, each by its source map and its target; what each representation holds; what
  // each map maps; the shapes and, among them, the solids; the largest label, and where the last
  // instance ends.
  struct Mapped {
    std::uint32_t label, source, target;
    std::string_view value;
  };
  std::vector<Mapped> mapped;
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> items;
  std::unordered_map<std::uint32_t, std::uint32_t> maps;
  std::vector<std::uint32_t> shapes, solids;
  std::uint64_t largest = 0;
  std::size_t last_end = 0;
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts, std::string_view value) {
    const auto at = static_cast<std::uint32_t>(label);
    largest = std::max(largest, label);
    last_end = static_cast<std::size_t>(value.data() + value.size() - bytes.data());
    if (std::optional<Representation> r = representation_of(parts)) items.emplace(at, std::move(r->items));
    const bool solid = solid_kind(parts) != nullptr;
    if (solid) solids.push_back(at);
    if (solid || std::any_of(std::begin(kSurfaceModels), std::end(kSurfaceModels), [&](std::string_view k) { return has_part(parts, k); })) {
      shapes.push_back(at);
    }
    if (const StepPart* map = find_part(parts, "REPRESENTATION_MAP")) {
      const std::vector<std::string_view> given = items_of(map->parameters);
      const std::vector<std::uint32_t> of = given.size() == 2 ? references_in(given[1]) : std::vector<std::uint32_t>{};
      if (of.size() == 1) maps.emplace(at, of.front());
    }
    if (const StepPart* item = find_part(parts, "MAPPED_ITEM")) {
      const std::vector<std::string_view> given = items_of(item->parameters);
      if (given.size() != 3) return;
      const std::vector<std::uint32_t> source = references_in(given[1]), target = references_in(given[2]);
      if (source.size() == 1 && target.size() == 1) mapped.push_back({at, source.front(), target.front(), value});
    }
  });
  StepMappings found;
  if (mapped.empty()) return found;
  std::sort(shapes.begin(), shapes.end());
  std::sort(solids.begin(), solids.end());
  // What a mapped item stands for, as an item of the representation that holds it.
  std::unordered_map<std::uint32_t, std::uint32_t> mapped_representation;
  for (const Mapped& m : mapped) {
    if (const auto map = maps.find(m.source); map != maps.end()) mapped_representation.emplace(m.label, map->second);
  }
  std::unordered_map<std::uint32_t, std::uint8_t> state;
  std::vector<const Mapped*> of_shapes;
  std::vector<std::uint32_t> targets;
  for (const Mapped& m : mapped) {
    const auto representation = mapped_representation.find(m.label);
    if (representation == mapped_representation.end()) continue;
    const std::uint8_t known = state[representation->second];
    if (known == 3 || (known == 0 && !holds_shapes(representation->second, items, mapped_representation, shapes, state))) {
      continue;
    }
    of_shapes.push_back(&m);
    targets.push_back(m.target);
  }
  if (of_shapes.empty()) return found;
  std::sort(targets.begin(), targets.end());
  targets.erase(std::unique(targets.begin(), targets.end()), targets.end());

  // Then what each target is. An operator's axes and origin are read from the instances it names.
  struct Target {
    std::string type;
    std::string_view value;
    std::string why;   // why it places nothing the translator reads right; empty when it does
    std::string rule;  // what a solid is held to that it breaks, where one is
    bool rewrite = false;  // an operator, to be written as the axis placement of its axes
    std::uint32_t origin = 0;
    std::array<std::optional<std::uint32_t>, 3> axes{};  // axis1, axis2, axis3, where given
    std::string scale;  // as written
    std::string other_scales[2];  // a non-uniform operator's second and third, as written
  };
  std::unordered_map<std::uint32_t, Target> placed;
  std::vector<std::uint32_t> named;  // the points and directions the operators name
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts, std::string_view value) {
    const auto at = static_cast<std::uint32_t>(label);
    if (!std::binary_search(targets.begin(), targets.end(), at)) return;
    Target target;
    target.value = value;
    target.type = std::string(parts.front().type.substr(0, 80));
    const bool simple = parts.size() == 1;
    if (simple && same_word(parts.front().type, "AXIS2_PLACEMENT_3D")) {
      placed.emplace(at, std::move(target));
      return;
    }
    const StepPart* general = find_part(parts, "CARTESIAN_TRANSFORMATION_OPERATOR");
    const StepPart* three = find_part(parts, "CARTESIAN_TRANSFORMATION_OPERATOR_3D");
    const StepPart* uneven = find_part(parts, "CARTESIAN_TRANSFORMATION_OPERATOR_3D_NON_UNIFORM");
    if (find_part(parts, "CARTESIAN_TRANSFORMATION_OPERATOR_2D")) {
      target.type = "CARTESIAN_TRANSFORMATION_OPERATOR_2D";
      target.why = "which places in two dimensions only";
    } else if (simple && (three || uneven)) {
      // Its own items after the name, the transformation's name and its description: axis1, axis2,
      // the origin, the scale, axis3, and a non-uniform one's two other scales.
      const std::vector<std::string_view> given = items_of(parts.front().parameters);
      if (given.size() != (uneven ? 10u : 8u)) {
        target.why = "which does not give the items an operator has";
      } else {
        target.rewrite = true;
        target.scale = given[6];
        const std::string_view axes[] = {given[3], given[4], given[7]};
        for (std::size_t k = 0; k < 3; ++k) {
          const std::vector<std::uint32_t> to = references_in(axes[k]);
          if (to.size() == 1) target.axes[k] = to.front();
        }
        const std::vector<std::uint32_t> origin = references_in(given[5]);
        target.origin = origin.size() == 1 ? origin.front() : 0;
        if (uneven) {
          target.other_scales[0] = given[8];
          target.other_scales[1] = given[9];
        }
      }
    } else if (general && (three || uneven)) {
      // A complex operator lists each type's own items: the operator's axis1, axis2, the origin and
      // the scale; the three-dimensional one's axis3; the non-uniform one's two other scales.
      target.type = std::string(uneven ? "CARTESIAN_TRANSFORMATION_OPERATOR_3D_NON_UNIFORM" : "CARTESIAN_TRANSFORMATION_OPERATOR_3D");
      const std::vector<std::string_view> own = items_of(general->parameters);
      const std::vector<std::string_view> third = items_of((three ? three : uneven)->parameters);
      if (own.size() < 4 || third.empty()) {
        target.why = "which does not give the items an operator has";
      } else {
        target.rewrite = true;
        const std::size_t first = own.size() - 4;
        target.scale = own[first + 3];
        const std::string_view axes[] = {own[first], own[first + 1], three ? third.back() : third.front()};
        for (std::size_t k = 0; k < 3; ++k) {
          const std::vector<std::uint32_t> to = references_in(axes[k]);
          if (to.size() == 1) target.axes[k] = to.front();
        }
        const std::vector<std::uint32_t> origin = references_in(own[first + 2]);
        target.origin = origin.size() == 1 ? origin.front() : 0;
        if (uneven) {
          const std::vector<std::string_view> scales = items_of(uneven->parameters);
          target.other_scales[0] = scales.size() >= 2 ? scales[scales.size() - 2] : std::string_view("$");
          target.other_scales[1] = scales.empty() ? std::string_view("$") : scales.back();
        }
      }
    } else {
      target.why = "which is no placement";
    }
    if (target.rewrite) {
      for (const auto& axis : target.axes) {
        if (axis) named.push_back(*axis);
      }
      named.push_back(target.origin);
    }
    placed.emplace(at, std::move(target));
  });
  std::sort(named.begin(), named.end());
  std::unordered_map<std::uint32_t, Triple> numbers;  // of each named point or direction
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    const auto at = static_cast<std::uint32_t>(label);
    if (parts.size() != 1 || !std::binary_search(named.begin(), named.end(), at)) return;
    if (!same_word(parts.front().type, "DIRECTION") && !same_word(parts.front().type, "CARTESIAN_POINT")) return;
    const std::vector<std::string_view> given = items_of(parts.front().parameters);
    if (given.size() != 2 || given[1].size() < 2 || given[1].front() != '(') return;
    const std::vector<std::string_view> coordinates = items_of(given[1].substr(1, given[1].size() - 2));
    if (coordinates.size() != 3) return;
    Triple triple{};
    for (std::size_t k = 0; k < 3; ++k) {
      const std::optional<double> value = real_of(coordinates[k]);
      if (!value) return;
      triple[k] = *value;
    }
    numbers.emplace(at, triple);
  });

  // Each operator read: at the scale 1, its axes right-handed, it is the placement of its axes.
  struct Rewrite {
    std::string_view value;
    std::string text;
  };
  std::vector<Rewrite> rewrites;
  std::string added;  // the directions the placements name
  std::uint64_t next_label = largest;
  const auto scale_of = [](std::string_view written) -> std::optional<double> {
    return written == "$" ? std::optional<double>(1.0) : real_of(written);
  };
  // In the order of their labels, which the directions' labels follow.
  for (const std::uint32_t label : targets) {
    const auto found_target = placed.find(label);
    if (found_target == placed.end()) continue;
    Target& target = found_target->second;
    if (!target.rewrite) continue;
    target.rewrite = false;
    const std::optional<double> scale = scale_of(target.scale);
    if (!scale || std::abs(*scale - 1.0) > 1e-12) {
      target.why = "at a scale of " + cut(target.scale);
      target.rule = "where a solid comes in only at the size its file draws it";
      continue;
    }
    bool even = true;
    for (const std::string& other : target.other_scales) {
      if (other.empty()) continue;
      const std::optional<double> value = scale_of(other);
      even = even && value && std::abs(*value - 1.0) <= 1e-12;
    }
    if (!even) {
      target.why = "which scales it unevenly";
      target.rule = "where a solid comes in only moved and turned";
      continue;
    }
    std::array<std::optional<Triple>, 3> given;
    bool readable = numbers.contains(target.origin);
    for (std::size_t k = 0; k < 3; ++k) {
      if (!target.axes[k]) continue;
      const auto triple = numbers.find(*target.axes[k]);
      readable = readable && triple != numbers.end();
      if (triple != numbers.end()) given[k] = triple->second;
    }
    if (!readable) {
      target.why = "whose origin or axes are no point or direction of three numbers";
      continue;
    }
    const std::optional<std::array<Triple, 3>> axes = operator_axes(given[0], given[1], given[2]);
    if (!axes) {
      target.why = "whose axes do not span three dimensions";
      continue;
    }
    if (dot(cross((*axes)[0], (*axes)[1]), (*axes)[2]) < 0.0) {
      target.why = "whose axes mirror it";
      target.rule = "where a solid comes in only moved and turned";
      continue;
    }
    if (next_label + 2 > static_cast<std::uint64_t>(INT_MAX)) {
      target.why = "which leaves no label free to write it as a placement";
      continue;
    }
    const auto direction = [&](const Triple& v) {
      const std::uint64_t at = ++next_label;
      added += "\n#" + std::to_string(at) + "=DIRECTION('',(" + step_real(v[0]) + "," + step_real(v[1]) + "," +
               step_real(v[2]) + "));";
      return label_text(static_cast<std::uint32_t>(at));
    };
    const std::string z = direction((*axes)[2]), x = direction((*axes)[0]);
    rewrites.push_back({target.value, "AXIS2_PLACEMENT_3D(''," + label_text(target.origin) + "," + z + "," + x + ")"});
  }
  // A mapped item that cannot be read where it is placed holds nothing the translator reads, and its
  // solids are named with why, but for those another way reaches.
  std::vector<std::uint32_t> unread_items;
  for (const Mapped* m : of_shapes) {
    const auto target = placed.find(m->target);
    const std::string why = target == placed.end() ? "which the file never defines" : target->second.why;
    if (why.empty()) continue;
    unread_items.push_back(m->label);
    rewrites.push_back({m->value, "REPRESENTATION_ITEM('')"});
  }
  std::sort(unread_items.begin(), unread_items.end());
  // The solids a walk from these representations reaches, through the mapped items it may follow,
  // and with `surfaces`, the surface models.
  const auto reach = [&](std::vector<std::uint32_t> from, bool through_unread, std::vector<std::uint32_t>* surfaces = nullptr) {
    std::vector<std::uint32_t> reached;
    std::unordered_map<std::uint32_t, bool> seen;
    while (!from.empty()) {
      const std::uint32_t representation = from.back();
      from.pop_back();
      if (std::exchange(seen[representation], true)) continue;
      const auto listed = items.find(representation);
      if (listed == items.end()) continue;
      for (const std::uint32_t item : listed->second) {
        if (std::binary_search(solids.begin(), solids.end(), item)) {
          reached.push_back(item);
        } else if (surfaces && std::binary_search(shapes.begin(), shapes.end(), item)) {
          surfaces->push_back(item);
        }
        const auto through = mapped_representation.find(item);
        if (through == mapped_representation.end()) continue;
        if (!through_unread && std::binary_search(unread_items.begin(), unread_items.end(), item)) continue;
        from.push_back(through->second);
      }
    }
    std::sort(reached.begin(), reached.end());
    return reached;
  };
  std::vector<std::uint32_t> top;  // the representations no map maps
  std::vector<std::uint32_t> mapped_ones;
  for (const auto& [map, representation] : maps) mapped_ones.push_back(representation);
  std::sort(mapped_ones.begin(), mapped_ones.end());
  for (const auto& [representation, listed] : items) {
    if (!std::binary_search(mapped_ones.begin(), mapped_ones.end(), representation)) top.push_back(representation);
  }
  std::vector<std::uint32_t> surfaces_else;
  const std::vector<std::uint32_t> reached_else = reach(top, false, &surfaces_else);
  std::sort(surfaces_else.begin(), surfaces_else.end());
  std::vector<std::uint32_t> named_solids;
  for (const Mapped* m : of_shapes) {
    if (!std::binary_search(unread_items.begin(), unread_items.end(), m->label)) continue;
    const auto target = placed.find(m->target);
    const std::string type = target == placed.end() ? std::string() : target->second.type;
    const std::string why = target == placed.end() ? "which the file never defines" : target->second.why;
    const std::string rule = target == placed.end() ? std::string() : target->second.rule;
    StepMappings::Unread unread;
    unread.entity = label_text(m->label);
    unread.target = label_text(m->target);
    unread.type = type;
    unread.why = why;
    unread.reason = "it is placed by the mapped item " + unread.entity + " through " + unread.target +
                    (type.empty() ? std::string() : ", a " + type) + ", " + why + (rule.empty() ? "" : ", " + rule);
    std::vector<std::uint32_t> surfaces;
    for (const std::uint32_t solid : reach({mapped_representation.at(m->label)}, true, &surfaces)) {
      if (std::binary_search(reached_else.begin(), reached_else.end(), solid)) continue;
      if (std::find(named_solids.begin(), named_solids.end(), solid) != named_solids.end()) continue;
      named_solids.push_back(solid);
      unread.solids.push_back(solid);
    }
    unread.surfaces = std::any_of(surfaces.begin(), surfaces.end(), [&](std::uint32_t surface) {
      return !std::binary_search(surfaces_else.begin(), surfaces_else.end(), surface);
    });
    found.unread.push_back(std::move(unread));
  }
  if (rewrites.empty()) return found;
  std::sort(rewrites.begin(), rewrites.end(), [](const Rewrite& a, const Rewrite& b) { return a.value.data() < b.value.data(); });
  const std::size_t insert_at = std::min(bytes.find(';', last_end), bytes.size() - 1) + 1;
  std::size_t from = 0;
  for (const Rewrite& rewrite : rewrites) {
    const auto start = static_cast<std::size_t>(rewrite.value.data() - bytes.data());
    if (start < from) continue;  // one instance rewritten once
    found.text.append(bytes.substr(from, start - from));
    found.text.append(rewrite.text);
    from = start + rewrite.value.size();
  }
  found.text.append(bytes.substr(from, insert_at - from));
  found.text.append(added);
  found.text.append(bytes.substr(insert_at));
  return found;
}

StepUnitTrouble step_unit_trouble(std::string_view bytes, std::string* flattened) {
  struct Unit {
    bool length = false;
    std::optional<std::string_view> si, conversion;  // the parameters of SI_UNIT and CONVERSION_BASED_UNIT
  };
  struct Measure {
    std::string_view parameters;  // of the part that holds them
  };
  std::unordered_map<std::uint32_t, Unit> units;
  std::unordered_map<std::uint32_t, Measure> measures;
  std::unordered_map<std::uint32_t, std::string> first_types;  // what each instance is, by its first part
  std::unordered_map<std::uint32_t, std::vector<std::uint32_t>> contexts;  // a unit context's units
  std::vector<std::pair<std::uint32_t, Representation>> representations;
  std::vector<std::uint32_t> shapes;  // the solids and surface models the text writes
  bool points = false;
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    const auto at = static_cast<std::uint32_t>(label);
    first_types[at] = std::string(parts.front().type.substr(0, 40));
    if (const StepPart* context = find_part(parts, "GLOBAL_UNIT_ASSIGNED_CONTEXT")) contexts[at] = references_in(context->parameters);
    if (std::optional<Representation> r = representation_of(parts)) representations.emplace_back(at, std::move(*r));
    for (const StepPart& p : parts) {
      points = points || same_word(p.type, "CARTESIAN_POINT");
      const bool shape = std::any_of(std::begin(kSolidKinds), std::end(kSolidKinds), [&](const SolidKind& k) { return same_word(p.type, k.type); }) ||
                         std::any_of(std::begin(kSurfaceModels), std::end(kSurfaceModels), [&](std::string_view k) { return same_word(p.type, k); });
      if (shape) shapes.push_back(at);
      // A complex measure names its kind with empty parentheses beside the part that holds it.
      if (p.type.size() >= 17 && same_word(p.type.substr(p.type.size() - 17), "MEASURE_WITH_UNIT") &&
          skip_blanks(p.parameters, 0) < p.parameters.size()) {
        measures[at] = Measure{p.parameters};
      }
    }
    const StepPart* si = find_part(parts, "SI_UNIT");
    const StepPart* conversion = find_part(parts, "CONVERSION_BASED_UNIT");
    if (!has_part(parts, "LENGTH_UNIT") && !si && !conversion) return;
    Unit& unit = units[at];
    unit.length = has_part(parts, "LENGTH_UNIT");
    if (si) unit.si = si->parameters;
    if (conversion) unit.conversion = conversion->parameters;
  });
  std::sort(shapes.begin(), shapes.end());
  StepUnitTrouble trouble;
  const auto refuse = [&](StepUnitTrouble::Kind kind, std::uint32_t label, std::string_view value) {
    trouble.kind = kind;
    trouble.entity = label_text(label);
    trouble.value = cut(value);
    return trouble;
  };
  // Where each chained conversion's measure is to be written again as one of its chain's SI unit.
  struct Rewrite {
    std::string_view parameters;
    std::string text;
  };
  std::vector<Rewrite> rewrites;
  // The length unit `label` in millimetres, following conversions down to the SI unit they end in;
  // the trouble otherwise. `base` receives that SI unit's label.
  std::function<std::optional<double>(std::uint32_t, std::uint64_t, std::uint32_t&)> millimetres =
      [&](std::uint32_t label, std::uint64_t depth, std::uint32_t& base) -> std::optional<double> {
    const auto found = units.find(label);
    if (found == units.end()) return std::nullopt;
    const Unit& unit = found->second;
    if (unit.si) {
      const std::vector<std::string_view> items = items_of(*unit.si);
      if (items.size() < 2 || (items[0].empty() && items[1].empty())) return refuse(StepUnitTrouble::empty, label, *unit.si), std::nullopt;
      const std::string_view prefix = items[0], name = items[1];
      int power = 0;
      if (prefix != "$" && prefix != "*") {
        const auto known = std::find_if(std::begin(kSiPrefixes), std::end(kSiPrefixes), [&](std::string_view p) { return same_word(prefix, p); });
        if (known == std::end(kSiPrefixes)) return refuse(StepUnitTrouble::prefix, label, prefix), std::nullopt;
        power = kSiPowers[known - std::begin(kSiPrefixes)];
      }
      if (!same_word(name, ".METRE.")) return refuse(StepUnitTrouble::not_length, label, name), std::nullopt;
      base = label;
      return 1000.0 * std::pow(10.0, power);
    }
    if (!unit.conversion) return refuse(StepUnitTrouble::empty, label, ""), std::nullopt;
    if (depth >= kMostUnitConversions) {
      trouble.count = kMostUnitConversions;
      return refuse(StepUnitTrouble::conversion_chain, label, ""), std::nullopt;
    }
    const std::vector<std::uint32_t> factor = references_in(*unit.conversion);
    const auto measure = factor.empty() ? measures.end() : measures.find(factor.back());
    if (measure == measures.end()) return refuse(StepUnitTrouble::factor, label, *unit.conversion), std::nullopt;
    // The factor is the measure's first item, bare or typed: LENGTH_MEASURE(25.4); its unit the second.
    const std::vector<std::string_view> items = items_of(measure->second.parameters);
    std::string_view value = items.empty() ? std::string_view() : items[0];
    if (const std::size_t open = value.find('('); open != std::string_view::npos) {
      value = without_step_blanks(value.substr(open + 1, value.rfind(')') == std::string_view::npos ? std::string_view::npos
                                                                                        : value.rfind(')') - open - 1));
    }
    const std::optional<double> number = real_of(value);
    if (!number || !(*number > 0.0)) return refuse(StepUnitTrouble::factor, label, value), std::nullopt;
    const std::vector<std::uint32_t> of = items.size() < 2 ? std::vector<std::uint32_t>{} : references_in(items[1]);
    const auto below = of.size() == 1 ? units.find(of.front()) : units.end();
    if (below == units.end() || !below->second.length) {
      return refuse(StepUnitTrouble::conversion_of_no_length, label, of.size() == 1 ? label_text(of.front()) : std::string(items.size() < 2 ? "" : items[1])),
             std::nullopt;
    }
    const std::optional<double> unit_mm = millimetres(of.front(), depth + 1, base);
    if (!unit_mm) return std::nullopt;
    // The translator reads a conversion of an SI unit; one of another conversion it reads as the
    // millimetre. Written again as its whole factor of the SI unit its chain ends in, it reads true.
    if (!units.at(of.front()).si) {
      const std::optional<double> base_mm = millimetres(base, 0, base);
      rewrites.push_back({measure->second.parameters,
                          "LENGTH_MEASURE(" + step_real(*number * *unit_mm / *base_mm) + ")," + label_text(base)});
    }
    return *number * *unit_mm;
  };
  // The length units a context lists, checked each; the trouble when one cannot be read.
  const auto lengths_of = [&](std::uint32_t context, std::vector<std::uint32_t>& out) {
    for (const std::uint32_t label : contexts.at(context)) {
      const auto found = units.find(label);
      if (found == units.end() || !found->second.length) continue;
      out.push_back(label);
      std::uint32_t base = 0;
      if (!millimetres(label, 0, base) && trouble.kind == StepUnitTrouble::none) refuse(StepUnitTrouble::empty, label, "");
      // A chain too long is the context's unit's, wherever down the chain it ran out.
      if (trouble.kind == StepUnitTrouble::conversion_chain) trouble.entity = label_text(label);
      if (trouble.kind != StepUnitTrouble::none) return false;
    }
    return true;
  };
  // First what the shapes are given in: each representation holding one names a unit context that
  // lists one length unit, exactly.
  for (const auto& [label, representation] : representations) {
    const bool holds_shapes = std::any_of(representation.items.begin(), representation.items.end(), [&](std::uint32_t item) {
      return std::binary_search(shapes.begin(), shapes.end(), item);
    });
    // One given in nothing the file defines is the census's: the translator reads its solids in
    // millimetres when it reads them at all, which the census refuses, and names them otherwise.
    const auto type = first_types.find(representation.context);
    if (!holds_shapes || type == first_types.end()) continue;
    if (!contexts.contains(representation.context)) {
      trouble.second = type->second;
      return refuse(StepUnitTrouble::not_unit_context, label, label_text(representation.context));
    }
    std::vector<std::uint32_t> lengths;
    if (!lengths_of(representation.context, lengths)) return trouble;
    if (lengths.empty()) return refuse(StepUnitTrouble::missing, representation.context, "");
    if (lengths.size() > 1) {
      trouble.second = label_text(lengths[1]);
      return refuse(StepUnitTrouble::two_lengths, representation.context, label_text(lengths[0]));
    }
  }
  if (contexts.empty()) {
    if (points) trouble.kind = StepUnitTrouble::no_context;
    return trouble;
  }
  // Then every other unit context the file holds.
  std::vector<std::uint32_t> ordered;
  for (const auto& [label, listed] : contexts) ordered.push_back(label);
  std::sort(ordered.begin(), ordered.end());
  for (const std::uint32_t context : ordered) {
    std::vector<std::uint32_t> lengths;
    if (!lengths_of(context, lengths)) return trouble;
    if (lengths.empty()) return refuse(StepUnitTrouble::missing, context, "");
  }
  if (flattened && !rewrites.empty()) {
    std::sort(rewrites.begin(), rewrites.end(), [](const Rewrite& a, const Rewrite& b) { return a.parameters.data() < b.parameters.data(); });
    rewrites.erase(std::unique(rewrites.begin(), rewrites.end(), [](const Rewrite& a, const Rewrite& b) {
                     return a.parameters.data() == b.parameters.data();
                   }),
                   rewrites.end());
    flattened->clear();
    std::size_t from = 0;
    for (const Rewrite& rewrite : rewrites) {
      const auto start = static_cast<std::size_t>(rewrite.parameters.data() - bytes.data());
      flattened->append(bytes.substr(from, start - from));
      flattened->append(rewrite.text);
      from = start + rewrite.parameters.size();
    }
    flattened->append(bytes.substr(from));
  }
  return trouble;
}

}  // namespace kelvo::kernel
