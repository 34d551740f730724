// The look at a STEP text for what makes the translator loop for ever, recurse off its stack or
// take minutes: references that come back to where they started, numbers past a double's range
// and lists longer than any shape has.
#include <algorithm>
#include <charconv>
#include <climits>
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
    if (c == '/' && at + 1 < bytes.size() && bytes[at + 1] == '*') {
      const std::size_t end = bytes.find("*/", at + 2);
      at = end == std::string_view::npos ? bytes.size() : end + 2;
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
