// The look at a STEP text for what makes the translator loop for ever, recurse off its stack or
// take minutes (references that come back to where they started, numbers past a double's range and
// lists longer than any shape has), for what it would pass over unsaid (statements it cannot take,
// words in lower case), and for the solids it writes and the units its shapes are given in.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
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
    const char c = bytes[at];
    if (space(c)) {
      ++at;
      continue;
    }
    if (const std::size_t past = past_step_comment(bytes, at); past != at) {
      at = past;
      continue;
    }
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
      std::size_t next = at;
      while (next < bytes.size() && space(bytes[next])) ++next;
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
      std::size_t next = at;
      while (next < bytes.size() && space(bytes[next])) ++next;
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
  // Past blanks and comments; false once a comment is never closed.
  const auto skip_blanks = [&] {
    while (at < bytes.size()) {
      if (space(bytes[at])) {
        pass(at + 1);
        continue;
      }
      if (bytes[at] != '/' || at + 1 >= bytes.size() || bytes[at + 1] != '*') return true;
      const std::uint64_t opened = line;
      const std::size_t close = bytes.find("*/", at + 2);
      if (close == std::string_view::npos) {
        set(StepTextTrouble::unclosed_comment, opened);
        return false;
      }
      pass(close + 2);
    }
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
  if (!skip_blanks()) return trouble;
  if (bytes.substr(at, 13) != "ISO-10303-21;") return StepTextTrouble{};
  while (at < bytes.size()) {
    if (!skip_blanks()) return trouble;
    if (at >= bytes.size()) break;
    const char c = bytes[at];
    if (statement_start) {
      statement_start = false;
      statement_line = line;
      depth = 0;
      if (c == '#') {
        std::size_t digits = at + 1;
        while (digits < bytes.size() && digit(bytes[digits])) ++digits;
        std::size_t next = digits;
        while (next < bytes.size() && space(bytes[next])) ++next;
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
      if (!skip_blanks()) return trouble;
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

// Calls `visit(label, parts)` for every labelled instance of the text, in file order.
template <class Visit>
void each_step_instance(std::string_view bytes, Visit&& visit) {
  std::vector<StepPart> parts;
  bool statement_start = true;
  std::size_t at = 0;
  const auto skip_space = [&] {
    while (at < bytes.size() && space(bytes[at])) ++at;
  };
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
    const char c = bytes[at];
    if (space(c)) {
      ++at;
      continue;
    }
    if (const std::size_t past = past_step_comment(bytes, at); past != at) {
      at = past;
      continue;
    }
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
    if (at < bytes.size() && bytes[at] == '(') {
      ++at;
      for (;;) {
        skip_space();
        if (!part()) break;
      }
    } else {
      part();
    }
    if (!parts.empty()) visit(label, parts);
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
    if (text[at] != '#') continue;
    std::uint64_t number = 0;
    std::size_t end = at + 1;
    for (; end < text.size() && digit(text[end]); ++end) number = std::min<std::uint64_t>(10 * number + (text[end] - '0'), UINT32_MAX);
    if (end > at + 1) found.push_back(static_cast<std::uint32_t>(number));
    at = end - 1;
  }
  return found;
}

// The top-level items of a parameter text, spaces around them left out.
std::vector<std::string_view> items_of(std::string_view text) {
  std::vector<std::string_view> items;
  std::size_t start = 0, depth = 0;
  const auto keep = [&](std::size_t end) {
    std::string_view item = text.substr(start, end - start);
    while (!item.empty() && space(item.front())) item.remove_prefix(1);
    while (!item.empty() && space(item.back())) item.remove_suffix(1);
    items.push_back(item);
  };
  for (std::size_t at = 0; at < text.size(); ++at) {
    const char c = text[at];
    if (c == '\'') {
      at = past_step_string(text, at) - 1;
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

// The kinds of solid a STEP file writes, and why the translator reads none of a kind it has no
// reader for. A swept or constructive solid is one only where a representation holds it: inside
// another solid it is an operand.
struct SolidKind {
  std::string_view type;
  const char* unread;  // none for a kind the translator reads
  bool operand;        // may stand inside another solid
};
constexpr SolidKind kSolidKinds[] = {
    {"MANIFOLD_SOLID_BREP", nullptr, false},
    {"BREP_WITH_VOIDS", nullptr, false},
    {"FACETED_BREP", nullptr, false},
    {"FACETED_BREP_AND_BREP_WITH_VOIDS", nullptr, false},
    {"TESSELLATED_SOLID", "tessellated solids are not read", false},
    {"CSG_SOLID", "constructive solids are not read", false},
    {"EXTRUDED_AREA_SOLID", "swept solids are not read", true},
    {"REVOLVED_AREA_SOLID", "swept solids are not read", true},
    {"SURFACE_CURVE_SWEPT_AREA_SOLID", "swept solids are not read", true},
    {"EXTRUDED_FACE_SOLID", "swept solids are not read", true},
    {"REVOLVED_FACE_SOLID", "swept solids are not read", true},
    {"SWEPT_DISK_SOLID", "swept solids are not read", true},
    {"SWEPT_DISK_SOLID_POLYGONAL", "swept solids are not read", true},
    {"EXTRUDED_AREA_SOLID_TAPERED", "swept solids are not read", true},
    {"REVOLVED_AREA_SOLID_TAPERED", "swept solids are not read", true},
    {"FIXED_REFERENCE_SWEPT_AREA_SOLID", "swept solids are not read", true},
};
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

// The labels the file's representations hold as items.
std::vector<std::uint32_t> representation_items(std::string_view bytes) {
  std::vector<std::uint32_t> held;
  each_step_instance(bytes, [&](std::uint64_t, const std::vector<StepPart>& parts) {
    if (const std::optional<Representation> r = representation_of(parts)) held.insert(held.end(), r->items.begin(), r->items.end());
  });
  std::sort(held.begin(), held.end());
  held.erase(std::unique(held.begin(), held.end()), held.end());
  return held;
}

}  // namespace

std::vector<FileSolid> step_file_solids(std::string_view bytes) {
  std::vector<FileSolid> solids;
  std::optional<std::vector<std::uint32_t>> held;  // read once an operand kind is met
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    for (const StepPart& p : parts) {
      for (const SolidKind& kind : kSolidKinds) {
        if (!same_word(p.type, kind.type)) continue;
        if (kind.operand) {
          if (!held) held = representation_items(bytes);
          if (!std::binary_search(held->begin(), held->end(), static_cast<std::uint32_t>(label))) return;
        }
        solids.push_back({label, std::string(kind.type), kind.unread ? kind.unread : ""});
        return;
      }
    }
  });
  return solids;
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
          p.parameters.find_first_not_of(" \t\r\n") != std::string_view::npos) {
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
      value = value.substr(open + 1, value.rfind(')') == std::string_view::npos ? std::string_view::npos
                                                                                : value.rfind(')') - open - 1);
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
    // One given in nothing the file defines the translator reads none of: its solids are among
    // those the census names as left out.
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
