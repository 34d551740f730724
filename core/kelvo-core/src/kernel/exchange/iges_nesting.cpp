#include <charconv>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "exchange/import_healing.hpp"

namespace kelvo::kernel {

namespace {

// The card images of one section, columns 1 to 72 each, in file order.
struct IgesSections {
  std::vector<std::string_view> global, directory, parameter;
};

IgesSections iges_sections(std::string_view bytes) {
  IgesSections sections;
  std::size_t at = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find('\n', at);
    if (end == std::string_view::npos) end = bytes.size();
    std::string_view line = bytes.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    if (line.size() < 73) continue;
    const std::string_view data = line.substr(0, 72);
    switch (line[72]) {
      case 'G': sections.global.push_back(data); break;
      case 'D': sections.directory.push_back(data); break;
      case 'P': sections.parameter.push_back(data); break;
      default: break;
    }
  }
  return sections;
}

// An integer field or parameter, spaces around it allowed; nullopt-like `fallback` otherwise.
std::int64_t integer_of(std::string_view text, std::int64_t fallback = 0) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  std::int64_t value = 0;
  const auto [end, failure] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (failure != std::errc{} || end != text.data() + text.size()) return fallback;
  return value;
}

std::int64_t field(std::string_view card, std::size_t index) {
  return card.size() < 8 * (index + 1) ? 0 : integer_of(card.substr(8 * index, 8));
}

// The parameter and record delimiters the global section names (a comma and a semicolon unless
// it says otherwise).
std::pair<char, char> iges_delimiters(const std::vector<std::string_view>& global) {
  std::string text;
  for (std::string_view card : global) text += card;
  char parameter = ',', record = ';';
  std::size_t at = 0;
  if (text.compare(0, 2, "1H") == 0 && text.size() > 2) {
    parameter = text[2];
    at = 3;
  }
  if (at < text.size() && text[at] == parameter) ++at;
  if (text.compare(at, 2, "1H") == 0 && text.size() > at + 2) record = text[at + 2];
  return {parameter, record};
}

// One entity's parameters up to its record delimiter, Hollerith strings passed over whole (they
// may hold either delimiter).
std::vector<std::int64_t> entity_parameters(std::string_view text, char parameter, char record) {
  std::vector<std::int64_t> values;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    while (start < text.size() && text[start] == ' ') ++start;
    std::size_t digits = start;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::size_t end = start;
    if (digits > start && digits < text.size() && text[digits] == 'H') {
      const std::uint64_t length = static_cast<std::uint64_t>(integer_of(text.substr(start, digits - start)));
      end = digits + 1 + static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size() - digits - 1));
      values.push_back(0);
    } else {
      while (end < text.size() && text[end] != parameter && text[end] != record) ++end;
      values.push_back(integer_of(text.substr(start, end - start)));
    }
    while (end < text.size() && text[end] != parameter && text[end] != record) ++end;
    if (end >= text.size() || text[end] == record) break;
    at = end + 1;
  }
  return values;
}

// The entities an entity of `type` (and `form`) holds, by the parameter positions the format
// gives each entity that contains others; these are the links the translator follows by
// recursion. `p[0]` is the type itself.
std::vector<std::int64_t> contained_entities(std::int64_t type, std::int64_t form, const std::vector<std::int64_t>& p) {
  std::vector<std::int64_t> held;
  const auto at = [&](std::size_t i) { return i < p.size() ? p[i] : 0; };
  const auto run = [&](std::size_t first, std::int64_t count) {
    for (std::size_t i = first; count > 0 && i < p.size(); ++i, --count) held.push_back(p[i]);
  };
  switch (type) {
    case 102: run(2, at(1)); break;                                  // composite curve
    case 308: run(4, at(3)); break;                                  // subfigure definition
    case 402:                                                        // groups
      if (form == 1 || form == 7 || form == 14 || form == 15) run(2, at(1));
      break;
    case 180:                                                        // boolean tree: operands negative
      for (std::size_t i = 2; i < p.size() && i < 2 + static_cast<std::size_t>(std::max<std::int64_t>(at(1), 0)); ++i)
        if (p[i] < 0) held.push_back(-p[i]);
      break;
    case 408: case 430: case 130: case 122: held.push_back(at(1)); break;
    case 118: case 120: held.push_back(at(1)); held.push_back(at(2)); break;
    case 140: held.push_back(at(5)); break;
    case 142: held.push_back(at(2)); held.push_back(at(3)); held.push_back(at(4)); break;
    case 143: held.push_back(at(2)); run(4, at(3)); break;
    case 144: held.push_back(at(1)); held.push_back(at(4)); run(5, at(3)); break;
    case 141: {                                                      // boundary: per curve a list of its own
      held.push_back(at(3));
      std::size_t i = 5;
      for (std::int64_t curves = at(4); curves > 0 && i < p.size(); --curves) {
        held.push_back(at(i));
        const std::int64_t k = std::max<std::int64_t>(at(i + 2), 0);
        run(i + 3, k);
        i += 3 + static_cast<std::size_t>(std::min<std::int64_t>(k, static_cast<std::int64_t>(p.size())));
      }
      break;
    }
    default: break;
  }
  return held;
}

}  // namespace

std::size_t iges_entity_depth(std::string_view bytes) {
  const IgesSections sections = iges_sections(bytes);
  const auto [parameter, record] = iges_delimiters(sections.global);
  const std::size_t entities = sections.directory.size() / 2;
  const auto parameter_lines = static_cast<std::int64_t>(sections.parameter.size());

  // The links between entities, as offsets into one array.
  std::vector<std::size_t> first(entities + 1, 0);
  std::vector<std::uint32_t> links;
  std::string text;
  for (std::size_t e = 0; e < entities; ++e) {
    first[e] = links.size();
    const std::string_view card1 = sections.directory[2 * e], card2 = sections.directory[2 * e + 1];
    const std::int64_t type = field(card1, 0), start = field(card1, 1), count = field(card2, 3),
                       form = field(card2, 4);
    if (start < 1 || start > parameter_lines) continue;
    text.clear();
    for (std::int64_t line = start; line < start + std::max<std::int64_t>(count, 1) && line <= parameter_lines; ++line)
      text += sections.parameter[static_cast<std::size_t>(line - 1)].substr(0, 64);
    for (const std::int64_t pointer : contained_entities(type, form, entity_parameters(text, parameter, record))) {
      // A directory entry is named by its first card's sequence number: odd, within the section.
      if (pointer < 1 || pointer % 2 == 0 || static_cast<std::uint64_t>(pointer) > 2 * entities) continue;
      links.push_back(static_cast<std::uint32_t>((pointer - 1) / 2));
    }
  }
  first[entities] = links.size();

  // The longest chain of links, walked without recursion; a loop is unbounded.
  constexpr std::size_t kUnknown = 0, kOnPath = std::numeric_limits<std::size_t>::max() - 1;
  constexpr std::size_t kLoop = std::numeric_limits<std::size_t>::max();
  std::vector<std::size_t> depth(entities, kUnknown);
  std::vector<std::pair<std::size_t, std::size_t>> path;  // entity, next link to follow
  std::size_t deepest = 0;
  for (std::size_t root = 0; root < entities; ++root) {
    if (depth[root] != kUnknown) continue;
    depth[root] = kOnPath;
    path.push_back({root, first[root]});
    while (!path.empty()) {
      auto& [entity, next] = path.back();
      if (next < first[entity + 1]) {
        const std::uint32_t child = links[next++];
        if (depth[child] == kOnPath) return kLoop;
        if (depth[child] == kUnknown) {
          depth[child] = kOnPath;
          path.push_back({child, first[child]});
        }
        continue;
      }
      std::size_t own = 1;
      for (std::size_t l = first[entity]; l < first[entity + 1]; ++l) own = std::max(own, depth[links[l]] + 1);
      depth[entity] = own;
      deepest = std::max(deepest, own);
      path.pop_back();
    }
  }
  return deepest;
}

}  // namespace kelvo::kernel
