// The look at a STEP text for what makes the translator loop for ever, recurse off its stack or
// take minutes: references that come back to where they started, numbers past a double's range
// and lists longer than any shape has.
#include <algorithm>
#include <charconv>
#include <climits>
#include <cmath>
#include <unordered_map>
#include <cstdint>
#include <string>
#include <string_view>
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

constexpr std::string_view kSolidTypes[] = {"MANIFOLD_SOLID_BREP", "BREP_WITH_VOIDS", "FACETED_BREP",
                                            "FACETED_BREP_AND_BREP_WITH_VOIDS"};
constexpr std::string_view kSiPrefixes[] = {".EXA.",   ".PETA.",  ".TERA.",  ".GIGA.",  ".MEGA.", ".KILO.",
                                            ".HECTO.", ".DECA.",  ".DECI.",  ".CENTI.", ".MILLI.", ".MICRO.",
                                            ".NANO.",  ".PICO.",  ".FEMTO.", ".ATTO."};

}  // namespace

std::vector<FileSolid> step_file_solids(std::string_view bytes) {
  std::vector<FileSolid> solids;
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    for (const StepPart& p : parts) {
      for (std::string_view type : kSolidTypes) {
        if (!same_word(p.type, type)) continue;
        solids.push_back({label, std::string(type)});
        return;
      }
    }
  });
  return solids;
}

StepUnitTrouble step_unit_trouble(std::string_view bytes) {
  struct Unit {
    std::vector<std::string> types;
    std::string si, conversion;  // the parameters of SI_UNIT and CONVERSION_BASED_UNIT, when there
    bool si_given = false, conversion_given = false;
  };
  std::unordered_map<std::uint32_t, Unit> units;
  std::unordered_map<std::uint32_t, std::string> measures;  // the parameters of a measure with unit
  std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> contexts;
  bool shapes = false;
  each_step_instance(bytes, [&](std::uint64_t label, const std::vector<StepPart>& parts) {
    const auto at = static_cast<std::uint32_t>(label);
    if (const StepPart* context = find_part(parts, "GLOBAL_UNIT_ASSIGNED_CONTEXT")) {
      contexts.push_back({at, references_in(context->parameters)});
    }
    for (const StepPart& p : parts) {
      shapes = shapes || same_word(p.type, "CARTESIAN_POINT");
      // A complex measure names its kind with empty parentheses beside the part that holds it.
      if (p.type.size() >= 17 && same_word(p.type.substr(p.type.size() - 17), "MEASURE_WITH_UNIT") &&
          p.parameters.find_first_not_of(" \t\r\n") != std::string_view::npos) {
        measures[at] = std::string(p.parameters);
      }
    }
    if (!has_part(parts, "LENGTH_UNIT")) return;
    Unit& unit = units[at];
    if (const StepPart* si = find_part(parts, "SI_UNIT")) {
      unit.si = std::string(si->parameters);
      unit.si_given = true;
    }
    if (const StepPart* conversion = find_part(parts, "CONVERSION_BASED_UNIT")) {
      unit.conversion = std::string(conversion->parameters);
      unit.conversion_given = true;
    }
  });
  StepUnitTrouble trouble;
  const auto refuse = [&](StepUnitTrouble::Kind kind, std::uint32_t label, std::string_view value) {
    trouble.kind = kind;
    trouble.entity = label_text(label);
    trouble.value = cut(value);
    return trouble;
  };
  if (contexts.empty()) {
    if (shapes) trouble.kind = StepUnitTrouble::no_context;
    return trouble;
  }
  for (const auto& [context, listed] : contexts) {
    bool length = false;
    for (const std::uint32_t label : listed) {
      const auto found = units.find(label);
      if (found == units.end()) continue;
      length = true;
      const Unit& unit = found->second;
      if (unit.si_given) {
        const std::vector<std::string_view> items = items_of(unit.si);
        if (items.size() < 2 || (items[0].empty() && items[1].empty())) return refuse(StepUnitTrouble::empty, label, unit.si);
        const std::string_view prefix = items[0], name = items[1];
        const bool known = prefix == "$" || prefix == "*" ||
                           std::any_of(std::begin(kSiPrefixes), std::end(kSiPrefixes),
                                       [&](std::string_view p) { return same_word(prefix, p); });
        if (!known) return refuse(StepUnitTrouble::prefix, label, prefix);
        if (!same_word(name, ".METRE.")) return refuse(StepUnitTrouble::not_length, label, name);
      } else if (unit.conversion_given) {
        const std::vector<std::uint32_t> factor = references_in(unit.conversion);
        const auto measure = factor.empty() ? measures.end() : measures.find(factor.back());
        if (measure == measures.end()) return refuse(StepUnitTrouble::factor, label, unit.conversion);
        // The factor is the measure's first item, bare or typed: LENGTH_MEASURE(25.4).
        const std::vector<std::string_view> items = items_of(measure->second);
        std::string_view value = items.empty() ? std::string_view() : items[0];
        if (const std::size_t open = value.find('('); open != std::string_view::npos) {
          value = value.substr(open + 1, value.rfind(')') == std::string_view::npos ? std::string_view::npos
                                                                                    : value.rfind(')') - open - 1);
        }
        double number = 0;
        std::string written(value);
        std::replace_if(written.begin(), written.end(), [](char c) { return c == 'e'; }, 'E');
        if (!written.empty() && written.front() == '+') written.erase(0, 1);
        if (!written.empty() && written.back() == '.') written += '0';
        const auto parsed = std::from_chars(written.data(), written.data() + written.size(), number);
        if (parsed.ec != std::errc{} || parsed.ptr != written.data() + written.size() || !(number > 0) ||
            !std::isfinite(number)) {
          return refuse(StepUnitTrouble::factor, label, value);
        }
      } else {
        return refuse(StepUnitTrouble::empty, label, "");
      }
    }
    if (!length) return refuse(StepUnitTrouble::missing, context, "");
  }
  return trouble;
}

}  // namespace kelvo::kernel
