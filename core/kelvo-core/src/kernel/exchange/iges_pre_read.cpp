// The look at an IGES file for what makes the translator recurse off its stack, take memory without
// end or minutes of processor time: entities that hold each other too deep, numbers past a
// double's range, counts past the parameters an entity holds, and strings longer than any name.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "exchange/import_healing.hpp"

namespace kelvo::kernel {

namespace {

// The card images of one section, columns 1 to 72 each, in file order, and for the parameter
// section the line of the file each stands on (from 1).
struct IgesSections {
  std::vector<std::string_view> global, directory, parameter;
  std::vector<std::uint64_t> parameter_lines;
};

bool section_letter(char c) { return c == 'S' || c == 'G' || c == 'D' || c == 'P' || c == 'T' || c == 'F' || c == 'C'; }

// The file's cards as the translator takes them: its lines, ended by LF, CR LF or a lone CR; a line
// holding 80-column cards run together (a file written with no line ends) gives each of them, on
// lines of their own.
IgesSections iges_sections(std::string_view bytes) {
  IgesSections sections;
  const auto card = [&](std::string_view line, std::uint64_t number) {
    if (line.size() < 73) return;
    const std::string_view data = line.substr(0, 72);
    switch (line[72]) {
      case 'G': sections.global.push_back(data); break;
      case 'D': sections.directory.push_back(data); break;
      case 'P':
        sections.parameter.push_back(data);
        sections.parameter_lines.push_back(number);
        break;
      default: break;
    }
  };
  std::size_t at = 0;
  std::uint64_t number = 0;
  while (at < bytes.size()) {
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    const std::string_view line = bytes.substr(at, end - at);
    at = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
    const bool run_together = line.size() >= 160 && line.size() % 80 == 0 && section_letter(line[72]) &&
                              section_letter(line[152]);
    if (!run_together) {
      card(line, ++number);
      continue;
    }
    for (std::size_t from = 0; from < line.size(); from += 80) card(line.substr(from, 80), ++number);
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

// One parameter of a free-format text, as the translator's reader splits it: a Hollerith string
// (its declared length, which the reader takes on trust) or the characters up to the next
// delimiter, the spaces around them left out.
struct IgesParameter {
  std::string_view text;
  bool hollerith = false;
  std::uint64_t length = 0;
};

// The parameters up to the record delimiter, in order; `visit` returns false to stop.
template <class Visit>
void for_each_parameter(std::string_view text, char parameter, char record, Visit&& visit) {
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t start = at;
    while (start < text.size() && text[start] == ' ') ++start;
    std::size_t digits = start;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    std::size_t end = start;
    IgesParameter found;
    if (digits > start && digits < text.size() && (text[digits] == 'H' || text[digits] == 'h')) {
      std::uint64_t length = 0;
      for (std::size_t i = start; i < digits; ++i) length = std::min<std::uint64_t>(10 * length + (text[i] - '0'), 1ull << 62);
      found.hollerith = true;
      found.length = length;
      end = digits + 1 + static_cast<std::size_t>(std::min<std::uint64_t>(length, text.size() - digits - 1));
      found.text = text.substr(digits + 1, end - digits - 1);
    } else {
      while (end < text.size() && text[end] != parameter && text[end] != record) ++end;
      std::size_t last = end;
      while (last > start && text[last - 1] == ' ') --last;
      found.text = text.substr(start, last - start);
    }
    if (!visit(found)) return;
    while (end < text.size() && text[end] != parameter && text[end] != record) ++end;
    if (end >= text.size() || text[end] == record) return;
    at = end + 1;
  }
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

// The entities a B-rep entity holds, by the parameter positions the format gives them: a solid's
// shells, a shell's faces, a face's surface and loops, a loop's edge lists and its curves on the
// surface, an edge list's curves and vertex lists; and the points and directions an analytic
// surface is given by. These and the contained entities are what a solid is made of. `p[0]` is the
// type itself.
std::vector<std::int64_t> brep_entities(std::int64_t type, std::int64_t form, const std::vector<std::int64_t>& p) {
  std::vector<std::int64_t> held;
  const auto at = [&](std::size_t i) { return i < p.size() ? p[i] : 0; };
  // `count` pointers from `first`, one every `stride` parameters.
  const auto every = [&](std::size_t first, std::int64_t count, std::size_t stride) {
    for (std::size_t i = first; count > 0 && i < p.size(); i += stride, --count) held.push_back(p[i]);
  };
  const auto these = [&](std::initializer_list<std::size_t> places) {
    for (const std::size_t i : places) held.push_back(at(i));
  };
  switch (type) {
    case 186: these({1}); every(4, at(3), 2); break;  // the shell, then each void's shell and flag
    case 514: every(2, at(1), 2); break;              // each face and its flag
    case 510: these({1}); every(4, at(2), 1); break;  // the surface, then the loops
    case 504: every(2, at(1), 5); every(3, at(1), 5); every(5, at(1), 5); break;  // curve, start and end vertices
    case 508: {  // per edge: its type, the edge, its index, its flag, and its curves on the surface
      std::size_t i = 2;
      for (std::int64_t edges = at(1); edges > 0 && i < p.size(); --edges) {
        held.push_back(at(i + 1));
        const auto curves = static_cast<std::size_t>(std::clamp<std::int64_t>(at(i + 4), 0, static_cast<std::int64_t>(p.size())));
        for (std::size_t k = 0; k < curves; ++k) held.push_back(at(i + 6 + 2 * k));
        i += 5 + 2 * curves;
      }
      break;
    }
    case 190: these({1, 2}); if (form == 1) these({3}); break;
    case 192: these({1, 2}); if (form == 1) these({4}); break;
    case 194: case 198: these({1, 2}); if (form == 1) these({5}); break;
    case 196: these({1}); if (form == 1) these({3, 4}); break;
    default: break;
  }
  return held;
}

bool same_letters(std::string_view word, std::string_view upper) {
  return word.size() == upper.size() && std::equal(word.begin(), word.end(), upper.begin(), [](char a, char b) {
           return (a >= 'a' && a <= 'z' ? static_cast<char>(a - 'a' + 'A') : a) == b;
         });
}

// A parameter the reader turns into a NaN or an infinity: the words for them (which its number
// conversion accepts), or a number written past a double's range ("1.D400").
bool not_finite(std::string_view text) {
  std::string_view word = text;
  if (!word.empty() && (word.front() == '+' || word.front() == '-')) word.remove_prefix(1);
  if (same_letters(word, "NAN") || same_letters(word, "INF") || same_letters(word, "INFINITY")) return true;
  return number_past_double_range(text);
}

// A count as the reader takes it: a whole number, or none. Past any sane size it stays large.
std::optional<std::int64_t> count_of(std::string_view text) {
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  const bool negative = !text.empty() && text.front() == '-';
  if (negative) text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  std::int64_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = std::min<std::int64_t>(10 * value + (c - '0'), std::int64_t{1} << 40);
  }
  return negative ? -value : value;
}

const char* iges_type_name(std::int64_t type) {
  switch (type) {
    case 100: return "circular arc";
    case 102: return "composite curve";
    case 104: return "conic arc";
    case 106: return "copious data";
    case 108: return "plane";
    case 110: return "line";
    case 112: return "parametric spline curve";
    case 114: return "parametric spline surface";
    case 116: return "point";
    case 118: return "ruled surface";
    case 120: return "surface of revolution";
    case 122: return "tabulated cylinder";
    case 123: return "direction";
    case 124: return "transformation matrix";
    case 126: return "B-spline curve";
    case 128: return "B-spline surface";
    case 130: return "offset curve";
    case 140: return "offset surface";
    case 141: return "boundary";
    case 142: return "curve on a surface";
    case 143: return "bounded surface";
    case 144: return "trimmed surface";
    case 150: return "block";
    case 152: return "right angular wedge";
    case 154: return "right circular cylinder";
    case 156: return "right circular cone frustum";
    case 158: return "sphere";
    case 160: return "torus";
    case 162: return "solid of revolution";
    case 164: return "solid of linear extrusion";
    case 168: return "ellipsoid";
    case 180: return "boolean tree";
    case 186: return "solid";
    case 190: return "plane surface";
    case 192: return "cylindrical surface";
    case 194: return "conical surface";
    case 196: return "spherical surface";
    case 198: return "toroidal surface";
    case 212: return "note";
    case 308: return "subfigure";
    case 402: return "group";
    case 406: return "property";
    case 502: return "vertex list";
    case 504: return "edge list";
    case 508: return "loop";
    case 510: return "face";
    case 514: return "shell";
    default: return "entity";
  }
}

std::string entity_text(std::int64_t type, std::size_t directory_line) {
  return std::string(iges_type_name(type)) + " at directory line " + std::to_string(directory_line) + " (type " +
         std::to_string(type) + ")";
}

// The counts of an entity's parameters that the reader sizes its arrays by, each checked against
// the parameters the entity holds after it: `p` is the entity's parameters, the type first.
struct CountCheck {
  const std::vector<std::string_view>& p;
  IgesTrouble& trouble;
  const std::string& entity;

  std::int64_t at(std::size_t i) const {
    return i < p.size() ? count_of(p[i]).value_or(0) : 0;
  }
  std::uint64_t held_from(std::size_t first) const { return first < p.size() ? p.size() - first : 0; }
  // `count` items of `size` parameters each from `first`; false once the trouble is set.
  bool items(std::int64_t count, std::size_t first, std::uint64_t size) {
    if (count <= 0 || trouble.kind != IgesTrouble::none) return trouble.kind == IgesTrouble::none;
    const std::uint64_t held = held_from(first) / std::max<std::uint64_t>(size, 1);
    if (static_cast<std::uint64_t>(count) <= held) return true;
    trouble.kind = IgesTrouble::count_past_parameters;
    trouble.entity = entity;
    trouble.count = static_cast<std::uint64_t>(count);
    trouble.limit = held;
    return false;
  }
  // As items, for a count worked out of several of the entity's numbers (saturated, never negative).
  bool parameters(std::uint64_t needed, std::uint64_t shown, std::size_t first) {
    if (trouble.kind != IgesTrouble::none) return false;
    if (needed <= held_from(first)) return true;
    trouble.kind = IgesTrouble::count_past_parameters;
    trouble.entity = entity;
    trouble.count = shown;
    trouble.limit = held_from(first);
    return false;
  }
};

std::uint64_t non_negative(std::int64_t value) { return value > 0 ? static_cast<std::uint64_t>(value) : 0; }
std::uint64_t times(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t most = std::uint64_t{1} << 62;
  return a != 0 && b > most / a ? most : a * b;
}

void check_counts(std::int64_t type, CountCheck& check) {
  const auto at = [&](std::size_t i) { return check.at(i); };
  switch (type) {
    case 102: case 180: check.items(at(1), 2, 1); break;
    case 106: check.items(at(2), 3, at(1) == 3 ? 6 : at(1) == 2 ? 3 : 2); break;
    case 112: check.items(at(4), 5, 13); break;
    case 114: check.parameters(times(times(non_negative(at(3)) + 1, non_negative(at(4)) + 1), 48),
                               non_negative(std::max(at(3), at(4))), 5);
              break;
    case 126: {
      const std::uint64_t k = non_negative(at(1)), m = non_negative(at(2));
      // The knots, weights and poles; what follows them a writer may leave to its defaults.
      check.parameters((k + m + 2) + times(k + 1, 4), k, 7);
      break;
    }
    case 128: {
      const std::uint64_t k1 = non_negative(at(1)), k2 = non_negative(at(2)), m1 = non_negative(at(3)),
                          m2 = non_negative(at(4));
      check.parameters((k1 + m1 + 2) + (k2 + m2 + 2) + times(times(k1 + 1, k2 + 1), 4), std::max(k1, k2), 10);
      break;
    }
    case 141: {
      if (!check.items(at(4), 5, 3)) break;
      std::size_t i = 5;
      for (std::int64_t curves = at(4); curves > 0 && i < check.p.size(); --curves) {
        if (!check.items(at(i + 2), i + 3, 1)) break;
        i += 3 + static_cast<std::size_t>(non_negative(at(i + 2)));
      }
      break;
    }
    case 143: check.items(at(3), 4, 1); break;
    case 144: check.items(at(3), 5, 1); break;
    case 186: check.items(at(3), 4, 2); break;
    case 212: check.items(at(1), 2, 12); break;
    case 308: check.items(at(3), 4, 1); break;
    case 402: case 406: check.items(at(1), 2, 1); break;
    case 502: check.items(at(1), 2, 3); break;
    case 504: check.items(at(1), 2, 5); break;
    case 508: {
      if (!check.items(at(1), 2, 5)) break;
      std::size_t i = 2;
      for (std::int64_t edges = at(1); edges > 0 && i < check.p.size(); --edges) {
        if (!check.items(at(i + 4), i + 5, 2)) break;
        i += 5 + 2 * static_cast<std::size_t>(non_negative(at(i + 4)));
      }
      break;
    }
    case 510: check.items(at(2), 4, 1); break;
    case 514: check.items(at(1), 2, 2); break;
    default: break;
  }
}

// Where an entry's parameters stand in the file: the text holds columns 1 to 64 of its lines, one
// after another, the first its section's line `first` (from 1), each at the line of the file
// `file_lines` gives.
struct ParameterLines {
  std::uint64_t first = 0;
  const std::vector<std::uint64_t>* file_lines = nullptr;
};
constexpr std::size_t kParameterColumns = 64;

// The strings and numbers of one text, the first trouble kept. Of an entry's parameters (`lines`
// given), a number is written whole on one of its lines, as only a string may go on to the next.
void check_parameters(std::string_view text, char parameter, char record, const std::string& entity,
                      IgesTrouble& trouble, std::vector<std::string_view>* kept, const ParameterLines& lines = {}) {
  for_each_parameter(text, parameter, record, [&](const IgesParameter& found) {
    if (!found.hollerith && lines.file_lines && !found.text.empty()) {
      const auto start = static_cast<std::size_t>(found.text.data() - text.data());
      const std::size_t line = start / kParameterColumns;
      if (line != (start + found.text.size() - 1) / kParameterColumns) {
        trouble.kind = IgesTrouble::split_number;
        trouble.entity = entity;
        const std::size_t cut = (line + 1) * kParameterColumns - start;
        const auto trimmed = [](std::string_view piece) {
          while (!piece.empty() && piece.front() == ' ') piece.remove_prefix(1);
          while (!piece.empty() && piece.back() == ' ') piece.remove_suffix(1);
          return std::string(piece.substr(0, 40));
        };
        trouble.number = trimmed(found.text.substr(0, cut));
        trouble.second = trimmed(found.text.substr(cut));
        trouble.count = lines.first + line;
        const std::size_t at = static_cast<std::size_t>(trouble.count - 1);
        trouble.last = at < lines.file_lines->size() ? (*lines.file_lines)[at] : 0;
        return false;
      }
    }
    if (found.hollerith) {
      if (found.length > kMostIgesStringCharacters) {
        trouble.kind = IgesTrouble::long_string;
        trouble.entity = entity;
        trouble.count = found.length;
        trouble.limit = kMostIgesStringCharacters;
        return false;
      }
    } else if (not_finite(found.text)) {
      trouble.kind = IgesTrouble::non_finite;
      trouble.entity = entity;
      trouble.number = std::string(found.text.substr(0, 40));
      return false;
    }
    if (kept) kept->push_back(found.hollerith ? std::string_view() : found.text);
    return true;
  });
}

}  // namespace

namespace {

constexpr std::size_t kLoopDepth = std::numeric_limits<std::size_t>::max();

// The fields of the global section, by their place, and what each must hold: every one of them the
// translator reads, and the unit's fields (the scale, the flag and the name) read wrongly put
// every length of the file in another unit.
struct GlobalField {
  const char* name;
  enum Kind { delimiter, text, integer, real, scale, flag, unit_name, resolution, coordinate } kind;
};
constexpr GlobalField kGlobalFields[] = {
    {"the parameter delimiter", GlobalField::delimiter},  {"the record delimiter", GlobalField::delimiter},
    {"the sender's product name", GlobalField::text},     {"the file name", GlobalField::text},
    {"the native system", GlobalField::text},             {"the preprocessor version", GlobalField::text},
    {"the bits of an integer", GlobalField::integer},     {"the single-precision magnitude", GlobalField::integer},
    {"the single-precision significance", GlobalField::integer},
    {"the double-precision magnitude", GlobalField::integer},
    {"the double-precision significance", GlobalField::integer},
    {"the receiver's product name", GlobalField::text},   {"the model space scale", GlobalField::scale},
    {"the unit flag", GlobalField::flag},                 {"the unit name", GlobalField::unit_name},
    {"the line weight gradations", GlobalField::integer}, {"the widest line", GlobalField::real},
    {"the date the file was written", GlobalField::text}, {"the smallest resolution", GlobalField::resolution},
    {"the largest coordinate", GlobalField::coordinate},  {"the author", GlobalField::text},
    {"the author's organisation", GlobalField::text},     {"the version", GlobalField::integer},
    {"the drafting standard", GlobalField::integer},      {"the date the model was changed", GlobalField::text},
    {"the application protocol", GlobalField::text},
};
constexpr std::size_t kUnitFlagField = 14;

// The names the format gives each unit flag's unit (flag 3 takes its unit from the name alone).
constexpr std::array<std::array<std::string_view, 2>, 12> kUnitNames = {{
    {"", ""}, {"IN", "INCH"}, {"MM", ""}, {"", ""}, {"FT", ""}, {"MI", ""}, {"M", ""}, {"KM", ""}, {"MIL", ""},
    {"UM", ""}, {"CM", ""}, {"UIN", ""},
}};

// The unit flag a unit name stands for; 0 for a name that is none of the format's.
std::int64_t flag_of_unit_name(std::string_view name) {
  while (!name.empty() && name.front() == ' ') name.remove_prefix(1);
  while (!name.empty() && name.back() == ' ') name.remove_suffix(1);
  for (std::size_t flag = 1; flag < kUnitNames.size(); ++flag) {
    for (std::string_view known : kUnitNames[flag]) {
      if (!known.empty() && same_letters(name, known)) return static_cast<std::int64_t>(flag);
    }
  }
  return 0;
}

bool is_number(std::string_view text) {
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) text.remove_prefix(1);
  bool digit = false;
  for (char c : text) {
    if (c >= '0' && c <= '9') {
      digit = true;
    } else if (c != '.' && c != 'E' && c != 'e' && c != 'D' && c != 'd' && c != '+' && c != '-') {
      return false;
    }
  }
  return digit;
}

// A real as the format writes it (an exponent after E or D); NaN when it is none.
double real_of(std::string_view text) {
  std::string written(text);
  for (char& c : written) {
    if (c == 'D' || c == 'd') c = 'E';
  }
  if (!written.empty() && written.front() == '+') written.erase(0, 1);
  double value = 0;
  const auto [end, failure] = std::from_chars(written.data(), written.data() + written.size(), value);
  if (failure != std::errc{} || end != written.data() + written.size()) return std::numeric_limits<double>::quiet_NaN();
  return value;
}

// The global section read field by field, as the translator reads it: a string is its declared
// length and must end where a delimiter follows, or every field after it is read from the wrong
// place, the unit's among them. Each field holds what its kind is (a string, a whole number, a
// number), none a NaN; the scale is 1 (a model at another scale would be read at a size the
// translator does not apply); the unit flag is given and names one of the format's units, and the
// unit name, given, says the same unit; the resolution is above 0 and the largest coordinate not
// below. A section that ends before the unit is given would be read in the format's default inch.
// The first field that fails, in `trouble`.
void check_global_section(std::string_view text, char parameter, char record, IgesTrouble& trouble) {
  const auto refuse = [&](std::size_t field, const char* problem, std::string_view value, std::uint64_t declared) {
    trouble.kind = IgesTrouble::global_field;
    trouble.count = field;
    trouble.entity = field <= std::size(kGlobalFields) ? kGlobalFields[field - 1].name : "a field past the known ones";
    trouble.other = problem;
    trouble.number = std::string(value.substr(0, 40));
    trouble.limit = declared;
  };
  std::int64_t flag = 0;
  std::string flag_text;
  std::size_t at = 0, field = 1;
  for (; at < text.size(); ++field) {
    while (at < text.size() && text[at] == ' ') ++at;
    std::string_view value;
    bool string = false;
    std::size_t digits = at;
    while (digits < text.size() && text[digits] >= '0' && text[digits] <= '9') ++digits;
    if (digits > at && digits < text.size() && (text[digits] == 'H' || text[digits] == 'h')) {
      std::uint64_t length = 0;
      for (std::size_t i = at; i < digits; ++i) length = std::min<std::uint64_t>(10 * length + (text[i] - '0'), 1ull << 40);
      const std::size_t start = digits + 1;
      if (length > text.size() - start) return refuse(field, "past_end", text.substr(at), length);
      value = text.substr(start, static_cast<std::size_t>(length));
      string = true;
      at = start + static_cast<std::size_t>(length);
      while (at < text.size() && text[at] == ' ') ++at;
      if (at < text.size() && text[at] != parameter && text[at] != record) {
        return refuse(field, "runs_on", value, length);
      }
    } else {
      std::size_t end = at;
      while (end < text.size() && text[end] != parameter && text[end] != record) ++end;
      std::size_t last = end;
      while (last > at && text[last - 1] == ' ') --last;
      value = text.substr(at, last - at);
      at = end;
    }
    // A field past those the format names is none the translator reads.
    const GlobalField::Kind kind =
        field <= std::size(kGlobalFields) ? kGlobalFields[field - 1].kind : GlobalField::delimiter;
    const bool numeric = kind != GlobalField::delimiter && kind != GlobalField::text && kind != GlobalField::unit_name;
    if (numeric && !string && not_finite(value)) return refuse(field, "not_finite", value, 0);
    // An empty field takes the format's default, as the format means it to; but the unit flag's
    // default is a guess at the unit the file never gave.
    if (value.empty() && kind == GlobalField::flag) return refuse(field, "no_unit", value, 0);
    if (!value.empty()) {
      switch (kind) {
        case GlobalField::delimiter: break;
        case GlobalField::text:
        case GlobalField::unit_name:
          if (!string) return refuse(field, "not_string", value, 0);
          break;
        case GlobalField::integer:
          if (string || integer_of(value, INT64_MIN) == INT64_MIN) return refuse(field, "not_integer", value, 0);
          break;
        case GlobalField::real:
        case GlobalField::scale:
        case GlobalField::resolution:
        case GlobalField::coordinate: {
          if (string || !is_number(value) || std::isnan(real_of(value))) return refuse(field, "not_number", value, 0);
          const double number = real_of(value);
          if (kind == GlobalField::scale && number != 1.0) return refuse(field, "scale", value, 0);
          if (kind == GlobalField::resolution && !(number > 0.0)) return refuse(field, "not_positive", value, 0);
          if (kind == GlobalField::coordinate && number < 0.0) return refuse(field, "negative", value, 0);
          break;
        }
        case GlobalField::flag:
          flag = string ? 0 : integer_of(value, 0);
          if (flag < 1 || flag > 11) return refuse(field, "bad_unit", value, 0);
          flag_text = std::string(value);
          break;
      }
    }
    if (kind == GlobalField::unit_name) {
      if (!string) value = {};
      const std::int64_t named = flag_of_unit_name(value);
      // Flag 3 gives the unit by its name alone, which must then be one of the format's.
      if (flag == 3 && named == 0) return refuse(field, "bad_unit", value, 0);
      if (flag != 3 && !value.empty() && named != flag) {
        refuse(field, "disagree", value, 0);
        trouble.second = flag_text;
        return;
      }
    }
    if (at >= text.size() || text[at] == record) break;
    ++at;
  }
  if (field < kUnitFlagField) refuse(kUnitFlagField, "missing", {}, field);
}

// Whether a transformation matrix's parameters (the type first, then R11, R12, R13, T1, R21 and so
// on) give a rotation part of no volume. Parameters not given as numbers are left to the
// translator.
bool matrix_is_singular(const std::vector<std::string_view>& p) {
  if (p.size() < 12) return false;
  double r[3][3];
  double largest = 0.0;
  for (int row = 0; row < 3; ++row) {
    for (int column = 0; column < 3; ++column) {
      const std::string_view text = p[static_cast<std::size_t>(1 + 4 * row + column)];
      if (!is_number(text)) return false;
      r[row][column] = real_of(text);
      if (std::isnan(r[row][column])) return false;
      largest = std::max(largest, std::abs(r[row][column]));
    }
  }
  const double det = r[0][0] * (r[1][1] * r[2][2] - r[1][2] * r[2][1]) - r[0][1] * (r[1][0] * r[2][2] - r[1][2] * r[2][0]) +
                     r[0][2] * (r[1][0] * r[2][1] - r[1][1] * r[2][0]);
  return largest == 0.0 || std::abs(det) <= 1e-12 * largest * largest * largest;
}

// The file's entities, their parameter lines joined once: each line is claimed by one entry at most
// and lies inside the section, or `trouble` says which does not, so every later look at the
// parameters costs the file's size, never an entry's claim times the entries.
struct IgesEntries {
  struct Entry {
    std::int64_t type = 0, form = 0;
    std::size_t directory_line = 0;  // its first card's sequence number
    std::size_t begin = 0, end = 0;  // its parameters, in `texts`
    std::uint64_t first_line = 0;    // its first parameter line
    std::int64_t transform = 0;      // the directory line of its transformation matrix; 0 for none
  };
  char parameter = ',', record = ';';
  std::string global;
  std::string texts;  // every entry's parameter lines, columns 1 to 64, one entry after another
  std::vector<Entry> entries;
  std::vector<std::uint64_t> parameter_lines;  // the line of the file each parameter line stands on
  IgesTrouble trouble;
};

IgesEntries iges_entries(std::string_view bytes) {
  IgesEntries read;
  const IgesSections sections = iges_sections(bytes);
  for (std::string_view card : sections.global) read.global += card;
  std::tie(read.parameter, read.record) = iges_delimiters(sections.global);
  read.parameter_lines = sections.parameter_lines;
  const std::size_t lines = sections.parameter.size();
  // The entry (numbered from 1) that claimed each parameter line; 0 for none yet.
  std::vector<std::uint32_t> claimed(lines, 0);
  const std::size_t count = sections.directory.size() / 2;
  read.entries.reserve(count);
  for (std::size_t e = 0; e < count; ++e) {
    const std::string_view card1 = sections.directory[2 * e], card2 = sections.directory[2 * e + 1];
    IgesEntries::Entry entry;
    entry.type = field(card1, 0);
    entry.form = field(card2, 4);
    entry.directory_line = 2 * e + 1;
    // The null entity holds nothing, and its pointers mean nothing.
    if (entry.type == 0) continue;
    const std::int64_t start = field(card1, 1);
    const std::int64_t last = start + std::max<std::int64_t>(field(card2, 3), 1) - 1;
    if (start < 1 || static_cast<std::uint64_t>(last) > lines) {
      read.trouble.kind = IgesTrouble::lines_past_section;
      read.trouble.entity = entity_text(entry.type, entry.directory_line);
      read.trouble.count = static_cast<std::uint64_t>(std::max<std::int64_t>(start, 0));
      read.trouble.last = static_cast<std::uint64_t>(std::max<std::int64_t>(last, 0));
      read.trouble.limit = lines;
      return read;
    }
    // A matrix the directory does not hold leaves the entity where the file draws it, as the
    // translator reads it, without a word.
    entry.transform = field(card1, 6);
    if (entry.transform > 0 && static_cast<std::uint64_t>(entry.transform) > sections.directory.size()) {
      read.trouble.kind = IgesTrouble::transform_past_directory;
      read.trouble.entity = entity_text(entry.type, entry.directory_line);
      read.trouble.count = static_cast<std::uint64_t>(entry.transform);
      read.trouble.limit = sections.directory.size();
      return read;
    }
    entry.begin = read.texts.size();
    entry.first_line = static_cast<std::uint64_t>(start);
    for (auto line = static_cast<std::size_t>(start); line <= static_cast<std::size_t>(last); ++line) {
      if (const std::uint32_t owner = claimed[line - 1]) {
        const IgesEntries::Entry& other = read.entries[owner - 1];
        read.trouble.kind = IgesTrouble::overlapping_lines;
        read.trouble.entity = entity_text(entry.type, entry.directory_line);
        read.trouble.other = entity_text(other.type, other.directory_line);
        read.trouble.count = line;
        return read;
      }
      claimed[line - 1] = static_cast<std::uint32_t>(read.entries.size() + 1);
      read.texts += sections.parameter[line - 1].substr(0, 64);
    }
    entry.end = read.texts.size();
    read.entries.push_back(entry);
  }
  return read;
}

// The longest chain of links between entries, walked without recursion; a loop is unbounded.
std::size_t deepest_chain(const std::vector<std::size_t>& first, const std::vector<std::uint32_t>& links) {
  const std::size_t entities = first.size() - 1;
  constexpr std::size_t kUnknown = 0, kOnPath = std::numeric_limits<std::size_t>::max() - 1;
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
        if (depth[child] == kOnPath) return kLoopDepth;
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

// The whole look: the lines each entry claims, the global section's and every entry's numbers,
// strings and counts, every matrix pointer, and then how deep the entries hold one another
// (`depth`), in one pass over the parameters; and where `inside` is given, the solids it lists.
IgesTrouble look_at_iges(std::string_view bytes, std::size_t* depth, std::vector<IgesPlacedInside>* inside = nullptr) {
  IgesEntries read = iges_entries(bytes);
  IgesTrouble& trouble = read.trouble;
  if (trouble.kind != IgesTrouble::none) return trouble;
  // Read field by field first, so that a field the translator would misread is named by its place.
  if (read.global.find_first_not_of(' ') == std::string::npos) {
    trouble.kind = IgesTrouble::no_global_section;
    trouble.entity = "global section";
    return trouble;
  }
  check_global_section(read.global, read.parameter, read.record, trouble);
  if (trouble.kind != IgesTrouble::none) return trouble;
  check_parameters(read.global, read.parameter, read.record, "global section", trouble, nullptr);
  if (trouble.kind != IgesTrouble::none) return trouble;

  // The directory lines of the entries kept, for the pointers between them.
  std::vector<std::uint32_t> entry_at(read.entries.empty() ? 0 : read.entries.back().directory_line + 1, 0);
  for (std::size_t i = 0; i < read.entries.size(); ++i) entry_at[read.entries[i].directory_line] = static_cast<std::uint32_t>(i + 1);
  std::vector<std::size_t> first(read.entries.size() + 1, 0);
  std::vector<std::uint32_t> links;
  std::vector<std::string_view> p;
  std::vector<std::int64_t> values;
  std::vector<bool> singular(read.entries.size(), false);  // of the transformation matrices
  // What a solid is made of, entry by entry as `first` and `links` are.
  std::vector<std::size_t> first_held(read.entries.size() + 1, 0);
  std::vector<std::uint32_t> held_links;
  // The entry a directory line names, where it is a transformation matrix.
  const auto matrix_at = [&](std::int64_t line) -> std::optional<std::size_t> {
    if (line < 1 || static_cast<std::uint64_t>(line) >= entry_at.size()) return std::nullopt;
    const std::uint32_t held = entry_at[static_cast<std::size_t>(line)];
    if (held == 0 || read.entries[held - 1].type != 124) return std::nullopt;
    return held - 1;
  };
  // An entity is placed by a transformation matrix or by none: a pointer to anything else, or to
  // no entry, or below 0, the translator reads as none and leaves the entity where it is drawn.
  for (const IgesEntries::Entry& entry : read.entries) {
    if (entry.transform == 0 || matrix_at(entry.transform)) continue;
    trouble.kind = IgesTrouble::transform_not_matrix;
    trouble.entity = entity_text(entry.type, entry.directory_line);
    trouble.count = static_cast<std::uint64_t>(std::max<std::int64_t>(entry.transform, 0));
    const std::uint32_t named = entry.transform > 0 ? entry_at[static_cast<std::size_t>(entry.transform)] : 0;
    trouble.other = entry.transform < 0 ? "directory line " + std::to_string(entry.transform)
                    : named == 0      ? "directory line " + std::to_string(entry.transform) + " (where no entry begins)"
                                      : "the " + entity_text(read.entries[named - 1].type, read.entries[named - 1].directory_line);
    return trouble;
  }
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    const IgesEntries::Entry& entry = read.entries[i];
    first[i] = links.size();
    const std::string entity = entity_text(entry.type, entry.directory_line);
    p.clear();
    check_parameters(std::string_view(read.texts).substr(entry.begin, entry.end - entry.begin), read.parameter,
                     read.record, entity, trouble, &p, {entry.first_line, &read.parameter_lines});
    if (trouble.kind != IgesTrouble::none) return trouble;
    CountCheck counts{p, trouble, entity};
    check_counts(entry.type, counts);
    if (trouble.kind != IgesTrouble::none) return trouble;
    values.clear();
    for (std::string_view text : p) values.push_back(integer_of(text));
    const std::vector<std::int64_t> contained = contained_entities(entry.type, entry.form, values);
    for (const std::int64_t pointer : contained) {
      // A directory entry is named by its first card's sequence number: odd, within the section.
      if (pointer < 1 || static_cast<std::uint64_t>(pointer) >= entry_at.size()) continue;
      if (const std::uint32_t held = entry_at[static_cast<std::size_t>(pointer)]) links.push_back(held - 1);
    }
    first_held[i] = held_links.size();
    for (const std::vector<std::int64_t>& pointers : {contained, brep_entities(entry.type, entry.form, values)}) {
      for (const std::int64_t pointer : pointers) {
        if (pointer < 1 || static_cast<std::uint64_t>(pointer) >= entry_at.size()) continue;
        if (const std::uint32_t held = entry_at[static_cast<std::size_t>(pointer)]) held_links.push_back(held - 1);
      }
    }
    // The translator composes a matrix with the one its own directory names, by recursion.
    if (const std::optional<std::size_t> matrix = matrix_at(entry.transform)) links.push_back(static_cast<std::uint32_t>(*matrix));
    if (entry.type == 124) singular[i] = matrix_is_singular(p);
  }
  first[read.entries.size()] = links.size();
  first_held[read.entries.size()] = held_links.size();
  // What each solid is made of, and the first of its shells, faces, loops, edge and vertex lists a
  // matrix places: the translator applies the matrices of the curves and surfaces a solid is drawn
  // on and passes over these, whose points then stay where they are drawn. The solid's own the
  // import applies, composed.
  const auto topology = [](std::int64_t type) { return type == 502 || type == 504 || type == 508 || type == 510 || type == 514; };
  std::vector<bool> in_solid(read.entries.size(), false);
  std::vector<std::uint32_t> walked(read.entries.size(), 0);  // by the solid (from 1) whose walk met it
  std::vector<std::size_t> walk;
  for (std::size_t s = 0; s < read.entries.size(); ++s) {
    if (read.entries[s].type != 186) continue;
    const auto mark = static_cast<std::uint32_t>(s + 1);
    std::optional<std::size_t> placed;
    walk.assign(1, s);
    while (!walk.empty()) {
      const std::size_t at = walk.back();
      walk.pop_back();
      if (std::exchange(walked[at], mark) == mark) continue;
      if (at != s) in_solid[at] = true;
      if (at != s && topology(read.entries[at].type) && read.entries[at].transform != 0 && !placed) placed = at;
      for (std::size_t l = first_held[at]; l < first_held[at + 1]; ++l) walk.push_back(held_links[l]);
    }
    if (inside && placed) {
      const IgesEntries::Entry& entity = read.entries[*placed];
      const IgesEntries::Entry& matrix = read.entries[*matrix_at(entity.transform)];
      inside->push_back({read.entries[s].directory_line, entity_text(entity.type, entity.directory_line),
                         entity_text(matrix.type, matrix.directory_line)});
    }
  }
  // The translator applies an entity's own matrix and passes over the one that matrix names: a
  // chain of them places only a solid, whose matrices the import composes itself (and what a solid
  // is made of that no matrix is applied to at all, which the solid's census names).
  for (std::size_t i = 0; i < read.entries.size(); ++i) {
    const IgesEntries::Entry& entry = read.entries[i];
    const std::optional<std::size_t> matrix = matrix_at(entry.transform);
    if (!matrix || entry.type == 186 || entry.type == 124 || (in_solid[i] && topology(entry.type))) continue;
    const std::optional<std::size_t> next = matrix_at(read.entries[*matrix].transform);
    if (!next) continue;
    trouble.kind = IgesTrouble::chained_transform;
    trouble.entity = entity_text(entry.type, entry.directory_line);
    trouble.other = entity_text(read.entries[*matrix].type, read.entries[*matrix].directory_line);
    trouble.second = entity_text(read.entries[*next].type, read.entries[*next].directory_line);
    return trouble;
  }
  // A singular matrix puts what it places nowhere, which the translator reads without a word.
  for (const IgesEntries::Entry& entry : read.entries) {
    const std::optional<std::size_t> matrix = matrix_at(entry.transform);
    if (!matrix || !singular[*matrix]) continue;
    const IgesEntries::Entry& used = read.entries[*matrix];
    trouble.kind = IgesTrouble::singular_transform;
    trouble.entity = entity_text(used.type, used.directory_line);
    trouble.other = entity_text(entry.type, entry.directory_line);
    return trouble;
  }
  const std::size_t deepest = deepest_chain(first, links);
  if (depth) *depth = deepest;
  if (deepest > kMaxIgesEntityDepth) trouble.kind = IgesTrouble::nested_too_deep;
  return trouble;
}

}  // namespace

std::string iges_entity_name(std::int64_t type, std::size_t directory_line) { return entity_text(type, directory_line); }

std::size_t iges_entity_depth(std::string_view bytes) {
  std::size_t depth = 0;
  look_at_iges(bytes, &depth);
  return depth;
}

IgesTrouble iges_trouble(std::string_view bytes, std::vector<IgesPlacedInside>* inside) {
  if (inside) inside->clear();
  return look_at_iges(bytes, nullptr, inside);
}

std::vector<FileSolid> iges_file_solids(std::string_view bytes, const std::vector<IgesPlacedInside>* given) {
  const IgesSections sections = iges_sections(bytes);
  std::vector<IgesPlacedInside> looked;
  bool any_solid = false;
  for (std::size_t e = 0; !given && 2 * e + 1 < sections.directory.size() && !any_solid; ++e) {
    any_solid = field(sections.directory[2 * e], 0) == 186;
  }
  if (any_solid) look_at_iges(bytes, nullptr, &looked);
  const std::vector<IgesPlacedInside>& inside = given ? *given : looked;
  std::vector<FileSolid> solids;
  for (std::size_t e = 0; 2 * e + 1 < sections.directory.size(); ++e) {
    const std::string_view card = sections.directory[2 * e];
    const std::int64_t type = field(card, 0);
    if (type == 186) {
      const auto placed = std::find_if(inside.begin(), inside.end(), [&](const IgesPlacedInside& p) { return p.solid == 2 * e + 1; });
      solids.push_back({2 * e + 1, "186",
                        placed == inside.end() ? std::string()
                                               : "its " + placed->entity + " is placed by the " + placed->matrix +
                                                     ", which is never applied to what a solid is made of, so it would "
                                                     "come in where the file does not put it"});
      continue;
    }
    // A constructive solid is one where it stands alone; one physically dependent on another (its
    // subordinate switch, columns 67 and 68, 01 or 03) is an operand of a boolean tree.
    constexpr std::int64_t kConstructive[] = {150, 152, 154, 156, 158, 160, 162, 164, 168, 180};
    const bool constructive = std::find(std::begin(kConstructive), std::end(kConstructive), type) != std::end(kConstructive);
    const std::string_view subordinate = card.size() >= 68 ? card.substr(66, 2) : std::string_view("00");
    if (constructive && subordinate != "01" && subordinate != "03") {
      solids.push_back({2 * e + 1, std::to_string(type), "constructive solids are not read"});
    }
  }
  return solids;
}

}  // namespace kelvo::kernel
