/*
 * Makes STEP and IGES texts that strain a reader, with deep nesting, references in a circle or
 * overlapping claims, and rewrites chosen places of texts handed in. STEP is edited by regular
 * expression. IGES consists of 80-column cards that point at each other by line number, so some
 * edits overwrite columns in place, while those that change lengths go through split_iges, a
 * change to the sections, and joined_iges, which numbers the cards anew. Many edits return the
 * text unchanged when their place is not found.
 */
#include "nested_files.hpp"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace kelvo::test {

// The depth counts the entity's own parenthesis, so it must be at least 1: 3 gives
// CARTESIAN_POINT('',((0.))). At 0 the unsigned subtraction would wrap round.
std::string nested_step(std::size_t depth) {
  return "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=CARTESIAN_POINT(''," + std::string(depth - 1, '(') + "0." +
         std::string(depth - 1, ')') + ");\nENDSEC;\nEND-ISO-10303-21;\n";
}

std::string dangling_step(std::size_t count) {
  std::string file = "ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n";
  // With a count of 3, #1 to #3 refer to #4 to #6, which no line defines.
  for (std::size_t k = 1; k <= count; ++k) {
    file += "#" + std::to_string(k) + "=VERTEX_POINT('',#" + std::to_string(k + count) + ");\n";
  }
  return file + "ENDSEC;\nEND-ISO-10303-21;\n";
}

namespace {

// One 80-column card: 72 columns of data, the section letter, the sequence number.
std::string card(const std::string& data, char section, std::size_t sequence) {
  char tail[16];
  // Up to seven digits of sequence keep the card at 80 columns and a newline;
  // iges_claiming_every_line computes its offsets from those 81 bytes.
  std::snprintf(tail, sizeof tail, "%c%7zu\n", section, sequence);
  return (data + std::string(72, ' ')).substr(0, 72) + tail;
}

std::string eight(long value) {
  char text[16];
  std::snprintf(text, sizeof text, "%8ld", value);
  return text;
}

}  // namespace

// Each string is one entity, its type number first, and gets exactly one parameter line: what lies
// past its 64th character is cut off.
std::string iges_of_parameters(const std::vector<std::string>& parameters) {
  // Entity k (0-based) sits at directory line 2k + 1 and parameter line k + 1.
  std::string file = card("made for a test", 'S', 1);
  // An IGES string carries its length before an H: "1H," is the comma as delimiter, "4Htest" a
  // text of four characters.
  file += card("1H,,1H;,4Htest,8Htest.igs,4Htest,4Htest,32,38,6,308,15,4Htest,1.,2,2HMM,", 'G', 1);
  file += card("1,1.,15H20260101.000000,1E-06,1000.,4Htest,4Htest,11,0,", 'G', 2);
  file += card("15H20260101.000000;", 'G', 3);
  for (std::size_t k = 0; k < parameters.size(); ++k) {
    const long type = std::stol(parameters[k].substr(0, parameters[k].find(',')));
    file += card(eight(type) + eight(long(k + 1)) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) +
                     "00000000",
                 'D', 2 * k + 1);
    // The fourth field is the number of parameter lines, 1 for each entity here; the blanks fill
    // three fields left empty.
    file += card(eight(type) + eight(0) + eight(0) + eight(1) + eight(0) + std::string(24, ' ') + eight(0), 'D', 2 * k + 2);
  }
  for (std::size_t k = 0; k < parameters.size(); ++k)
    file += card((parameters[k] + std::string(64, ' ')).substr(0, 64) + eight(long(2 * k + 1)), 'P', k + 1);
  // The closing card's counts are seven columns wide after their letter, so the first of eight's
  // columns is dropped.
  file += card("S      1G      3D" + eight(long(2 * parameters.size())).substr(1) + "P" +
                   eight(long(parameters.size())).substr(1),
               'T', 1);
  return file;
}

// Both numbers count from 0. The fields run on through an entity's two cards, eight columns each:
// 0 to 8 on the first, 10 to 18 on the second. Entry 2, field 13 is thus the sixth directory card,
// columns 25 to 32.
std::string iges_directory_field_written(std::string iges, std::size_t entry, std::size_t field, long value) {
  // The directory's cards, found by their section letter in column 73.
  std::size_t directory = 0;
  for (std::size_t at = 0; at < iges.size(); at = iges.find('\n', at) + 1) {
    if (iges.size() - at < 73 || iges[at + 72] != 'D') {
      // With no newline left, find gives npos, and the loop's + 1 would wrap to 0 and start the
      // text over.
      if (iges.find('\n', at) == std::string::npos) break;
      continue;
    }
    if (directory++ != 2 * entry + field / 10) continue;
    iges.replace(at + 8 * (field % 10), 8, eight(value));
    break;
  }
  return iges;
}

std::string iges_claiming_every_line(std::size_t entities) {
  std::string file = iges_of_parameters(std::vector<std::string>(entities, "110,0.,0.,0.,10.,0.,0.;"));
  // Cards of 81 bytes, the start section's one and the global section's three before the directory.
  constexpr std::size_t card_bytes = 81, first_directory_card = 4;
  for (std::size_t k = 0; k < entities; ++k) {
    // The first directory card of entity k: for k = 1 it is card 6 counted from 0, at byte 486.
    // Its second card, which holds the line count, follows 81 bytes on.
    const std::size_t first = (first_directory_card + 2 * k) * card_bytes;
    file.replace(first + 8, 8, eight(1));
    file.replace(first + card_bytes + 24, 8, eight(static_cast<long>(entities)));
  }
  return file;
}

std::string nested_iges(std::size_t depth, bool loop) {
  std::vector<std::string> parameters;
  for (std::size_t k = 0; k + 1 < depth; ++k) {
    const std::size_t held = (k + 2 < depth || !loop) ? 2 * (k + 1) + 1 : 1;
    parameters.push_back("102,1," + std::to_string(held) + ";");
  }
  if (!loop || depth == 1) parameters.push_back("110,0.,0.,0.,10.,0.,0.;");
  return iges_of_parameters(parameters);
}

namespace {

// The label and the span of the instance's last reference argument, for the first `count`
// instances of the type.
struct Found {
  std::string label;
  std::size_t at = 0, size = 0;
};
// An instance runs from its label to the first semicolon, even one inside a string. `type` goes
// into the expression as it is. Instances without a reference are passed over and do not count
// towards `count`.
std::vector<Found> instances_of(const std::string& step, const std::string& type, std::size_t count) {
  const std::regex instance("#(\\d+)\\s*=\\s*" + type + "\\(([^;]*);");
  std::vector<Found> found;
  for (auto it = std::sregex_iterator(step.begin(), step.end(), instance); it != std::sregex_iterator() && found.size() < count; ++it) {
    const std::string body = (*it)[2];
    const std::size_t reference = body.rfind('#');
    if (reference == std::string::npos) continue;
    std::size_t end = reference + 1;
    while (end < body.size() && body[end] >= '0' && body[end] <= '9') ++end;
    // The reference was found within the argument text, so the place of that text is added: `at`
    // is an offset into the whole of `step`, and `size` includes the #.
    found.push_back({(*it)[1], static_cast<std::size_t>(it->position(2)) + reference, end - reference});
  }
  return found;
}

}  // namespace

std::string step_edge_referring_to_itself(std::string step) {
  const std::vector<Found> edges = instances_of(step, "ORIENTED_EDGE", 1);
  if (edges.empty()) return step;
  // In #40=ORIENTED_EDGE('',*,*,#39,.T.) the #39 becomes #40.
  return step.replace(edges[0].at, edges[0].size, "#" + edges[0].label);
}

std::string step_edges_referring_to_each_other(std::string step) {
  const std::vector<Found> edges = instances_of(step, "ORIENTED_EDGE", 2);
  if (edges.size() < 2) return step;
  // The later one first, so that the earlier one's place still holds.
  step.replace(edges[1].at, edges[1].size, "#" + edges[0].label);
  return step.replace(edges[0].at, edges[0].size, "#" + edges[1].label);
}

// Writes `number` over the first coordinate of each of the first `points` points. The places are
// gathered before the text is touched, because the matches hold iterators into it.
std::string step_coordinates_written(std::string step, std::string_view number, std::size_t points) {
  const std::regex point("CARTESIAN_POINT\\s*\\(\\s*'[^']*'\\s*,\\s*\\(\\s*([^,)]+)");
  std::vector<std::pair<std::size_t, std::size_t>> spans;
  for (auto it = std::sregex_iterator(step.begin(), step.end(), point); it != std::sregex_iterator() && spans.size() < points; ++it) {
    spans.emplace_back(it->position(1), it->length(1));
  }
  // From the back, since a number of another length moves everything after it and would make the
  // later places wrong.
  for (auto span = spans.rbegin(); span != spans.rend(); ++span) step.replace(span->first, span->second, number);
  return step;
}

// Replaces the coordinate list of the first point by one of `count` values: 3 gives 0.,1.,1. and a
// count of 0 still leaves one.
std::string step_point_of_coordinates(std::string step, std::size_t count) {
  const std::regex point("CARTESIAN_POINT\\s*\\(\\s*'[^']*'\\s*,\\s*\\(([^)]*)\\)");
  std::smatch found;
  if (!std::regex_search(step, found, point)) return step;
  std::string coordinates = "0.";
  coordinates.reserve(4 * count);
  for (std::size_t i = 1; i < count; ++i) coordinates += ",1.";
  return step.replace(static_cast<std::size_t>(found.position(1)), static_cast<std::size_t>(found.length(1)), coordinates);
}

namespace {

// An IGES file as its sections: the start and global text (columns 1 to 72, joined), and each
// entity's two directory cards and its parameters (columns 1 to 64 of its lines, joined).
struct IgesFile {
  std::vector<std::string> start;
  std::string global;
  // The cards keep the parameter start and count they were read with; joined_iges overwrites both,
  // so an edit need not keep them right.
  struct Entity {
    std::string card1, card2, parameters;
  };
  std::vector<Entity> entities;
};

IgesFile split_iges(const std::string& text) {
  IgesFile file;
  std::vector<std::string> directory, parameter;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(at, end - at);
    at = end + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // Without a 73rd column there is no section letter to sort the line by.
    if (line.size() < 73) continue;
    const std::string data = line.substr(0, 72);
    switch (line[72]) {
      case 'S': file.start.push_back(data); break;
      case 'G': file.global += data; break;
      case 'D': directory.push_back(data); break;
      case 'P': parameter.push_back(line.substr(0, 64)); break;
      default: break;
    }
  }
  // The directory goes by pairs of cards; an odd one at the end is dropped.
  for (std::size_t e = 0; e + 1 < directory.size(); e += 2) {
    IgesFile::Entity entity{directory[e], directory[e + 1], ""};
    const long first = std::stol(directory[e].substr(8, 8));
    const long count = std::stol(directory[e + 1].substr(24, 8));
    // A count that runs past the parameter section takes the lines there are. Lines claimed by
    // several entities are copied to each of them.
    for (long line = first; line < first + count && line >= 1 && line <= static_cast<long>(parameter.size()); ++line) {
      entity.parameters += parameter[static_cast<std::size_t>(line - 1)];
    }
    while (!entity.parameters.empty() && entity.parameters.back() == ' ') entity.parameters.pop_back();
    file.entities.push_back(std::move(entity));
  }
  return file;
}

// Writes the sections out with all line numbers, parameter starts and counts computed afresh, the
// closing card included. Entities keep their order, so a directory line that one parameter names
// still means the same entity, unless an edit moves entities about.
std::string joined_iges(const IgesFile& file) {
  std::string out;
  for (std::size_t i = 0; i < file.start.size(); ++i) out += card(file.start[i], 'S', i + 1);
  std::size_t global_lines = 0;
  for (std::size_t at = 0; at < file.global.size(); at += 72) out += card(file.global.substr(at, 72), 'G', ++global_lines);
  std::string directory, parameters;
  std::size_t parameter_lines = 0;
  for (std::size_t e = 0; e < file.entities.size(); ++e) {
    const IgesFile::Entity& entity = file.entities[e];
    const std::size_t first = parameter_lines + 1;
    // Each line as full as it goes, broken after a delimiter: the format writes a number whole on one
    // line. Only a parameter longer than a line is cut.
    const std::string& p = entity.parameters;
    // The first pass runs even for empty parameters, so that the entity still gets one line, a
    // blank one; the break below then ends the loop, as `at` would stay 0.
    for (std::size_t at = 0; at == 0 || at < p.size();) {
      std::size_t take = std::min<std::size_t>(64, p.size() - at);
      // With 100 characters left and the last delimiter among the first 64 at offset 59, this line
      // takes 60 and the next the other 40. A delimiter before `at` belongs to an earlier line and
      // does not count.
      if (at + take < p.size()) {
        const std::size_t after = p.find_last_of(",;", at + take - 1);
        if (after != std::string::npos && after >= at) take = after + 1 - at;
      }
      parameters += card((p.substr(at, take) + std::string(64, ' ')).substr(0, 64) + eight(long(2 * e + 1)), 'P',
                         ++parameter_lines);
      at += take;
      if (take == 0) break;
    }
    directory += card(entity.card1.substr(0, 8) + eight(long(first)) + entity.card1.substr(16), 'D', 2 * e + 1);
    // If the entity's first line is 5 and the last one written 7, the count is 7 + 1 - 5 = 3.
    directory += card(entity.card2.substr(0, 24) + eight(long(parameter_lines + 1 - first)) + entity.card2.substr(32), 'D',
                      2 * e + 2);
  }
  out += directory + parameters;
  char counts[64];
  std::snprintf(counts, sizeof counts, "S%7zuG%7zuD%7zuP%7zu", file.start.size(), global_lines, 2 * file.entities.size(),
                parameter_lines);
  return out + card(counts, 'T', 1);
}

}  // namespace

// Splits a number over the end of a parameter line, in the first entity of the type that has two
// lines or more. It works on the cards themselves: joined_iges would lay the lines out again with
// the number whole.
std::string iges_number_broken(const std::string& iges, int type) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < iges.size();) {
    const std::size_t end = std::min(iges.find('\n', at), iges.size());
    lines.push_back(iges.substr(at, end - at));
    at = end + 1;
  }
  std::vector<std::size_t> parameter;  // the index in `lines` of each parameter line
  std::size_t first = 0, count = 0;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (line.size() < 80) continue;
    if (line[72] == 'P') parameter.push_back(i);
    // An odd sequence number marks the first card of a pair; the second one holds the line count.
    // Once `first` is set, later entities of the type are passed over.
    if (line[72] == 'D' && std::stol(line.substr(73)) % 2 == 1 && first == 0 && std::stol(line.substr(0, 8)) == type &&
        i + 1 < lines.size() && std::stol(lines[i + 1].substr(24, 8)) >= 2) {
      first = static_cast<std::size_t>(std::stol(line.substr(8, 8)));
      count = 2;
    }
  }
  if (count == 0 || first + 1 > parameter.size()) return iges;
  std::string& one = lines[parameter[first - 1]];
  std::string& next = lines[parameter[first]];
  // The last column in use among the 64 of data; the columns after them hold the pointer back to
  // the directory.
  std::size_t used = one.find_last_not_of(' ', 63);
  used = used == std::string::npos ? 0 : used + 1;
  // The next line's first number, two characters or more, loses its first to the end of this one.
  if (used >= 64 || next[0] == ' ' || next[1] == ',' || next[1] == ';') return iges;
  one[used] = next[0];
  // The data moves one column left and a blank fills column 64, so the pointer, letter and
  // sequence stay in their columns. A line ending in "0.," before one starting with "10.," becomes
  // "0.,1" before "0.,".
  next = next.substr(1, 63) + " " + next.substr(64);
  std::string out;
  for (const std::string& line : lines) out += line + "\n";
  // The loop ended each line with a newline; the last one stays just where the input had it.
  out.pop_back();
  return iges.back() == '\n' ? out + "\n" : out;
}

// Index 0 is the type number itself, so index 2 of "110,0.,5.,1.;" is the 5. Just the first entity
// of the type is changed, and a file whose entity has too few parameters comes back as it was.
std::string iges_parameter_written(const std::string& iges, int type, std::size_t index, std::string_view text) {
  IgesFile file = split_iges(iges);
  for (IgesFile::Entity& entity : file.entities) {
    std::string& p = entity.parameters;
    // Matched at the very start and with the comma, so that type 11 does not take an entity of
    // type 110.
    if (p.rfind(std::to_string(type) + ",", 0) != 0) continue;
    // The parameters are split at the commas; the core's own files hold no string in an entity.
    std::size_t start = 0;
    for (std::size_t k = 0; k < index && start != std::string::npos; ++k) {
      start = p.find(',', start);
      if (start != std::string::npos) ++start;
    }
    if (start == std::string::npos) return iges;
    const std::size_t end = p.find_first_of(",;", start);
    p.replace(start, end - start, text);
    return joined_iges(file);
  }
  return iges;
}

// `status` fills the ninth field and should have eight characters, or the columns would shift. The
// entity goes last, so the directory lines of the others, and the references to them, stay valid.
std::string iges_entity_added(const std::string& iges, const std::string& parameters, const std::string& status) {
  IgesFile file = split_iges(iges);
  const long type = std::stol(parameters.substr(0, parameters.find(',')));
  // Its parameter lines' start and count are set as the file is laid out anew.
  file.entities.push_back({eight(type) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) + eight(0) + status,
                           eight(type) + eight(0) + eight(0) + eight(1) + eight(0) + std::string(24, ' ') + eight(0),
                           parameters});
  return joined_iges(file);
}

namespace {

// Where each field of the global section begins, read as the reader reads it (a string is its
// declared length), and where the last ends, in a section of the default delimiters.
std::vector<std::size_t> global_field_starts(const std::string& global) {
  std::vector<std::size_t> starts;
  std::size_t at = 0;
  while (at < global.size()) {
    starts.push_back(at);
    std::size_t digits = at;
    while (digits < global.size() && std::isdigit(static_cast<unsigned char>(global[digits]))) ++digits;
    // Steps over a string by its declared length, so that a delimiter inside it, as in "1H,", does
    // not end the field.
    if (digits > at && digits < global.size() && global[digits] == 'H') at = digits + 1 + std::stoul(global.substr(at, digits - at));
    at = std::min(global.find_first_of(",;", at), global.size());
    if (at >= global.size() || global[at] == ';') break;
    ++at;
  }
  starts.push_back(std::min(at, global.size()));
  return starts;
}

}  // namespace

// Fields count from 1, as 0 and those past the last leave the file as it was. `text` goes in raw,
// so a string must bring its own length and H.
std::string iges_global_field_written(const std::string& iges, std::size_t field, std::string_view text) {
  IgesFile file = split_iges(iges);
  const std::vector<std::size_t> starts = global_field_starts(file.global);
  if (field < 1 || field + 1 > starts.size()) return iges;
  const std::size_t begin = starts[field - 1];
  // A field ends one before the next begins, which leaves the comma standing; the last one ends at
  // the section's end.
  const std::size_t end = field < starts.size() - 1 ? starts[field] - 1 : starts.back();
  file.global.replace(begin, end - begin, text);
  // The cards' padding after the section's end would make a card of blanks of its own when it grew.
  while (!file.global.empty() && file.global.back() == ' ') file.global.pop_back();
  return joined_iges(file);
}

std::string iges_global_kept(const std::string& iges, std::size_t fields) {
  IgesFile file = split_iges(iges);
  const std::vector<std::size_t> starts = global_field_starts(file.global);
  // With nothing kept, joined_iges writes no global card at all and counts 0 of them.
  if (fields == 0) {
    file.global.clear();
  } else if (fields < starts.size()) {
    // Cuts before the comma that follows the last field kept: two fields of "1H,,1H;,4Htest;"
    // leave "1H,,1H;" and a new semicolon.
    file.global = file.global.substr(0, starts[fields] - 1) + ";";
  }
  return joined_iges(file);
}

std::string iges_product_name_of_length(const std::string& iges, std::size_t length) {
  IgesFile file = split_iges(iges);
  // The product's name is the third parameter, after the two delimiters.
  std::size_t start = 0;
  for (int k = 0; k < 2 && start != std::string::npos; ++k) {
    start = file.global.find(',', start);
    if (start != std::string::npos) ++start;
  }
  if (start == std::string::npos) return iges;
  const std::size_t digits = file.global.find('H', start);
  const std::size_t old_length = std::stoul(file.global.substr(start, digits - start));
  // The count is written anew with the text, as a reader finds the string's end by it: a length of
  // 3 gives 3Hxxx.
  file.global.replace(start, digits + 1 + old_length - start, std::to_string(length) + "H" + std::string(length, 'x'));
  return joined_iges(file);
}

std::string step_part_mapped(const std::string& step, std::string_view scale, std::string_view origin) {
  // The first matching representation moves to #900002, and its old label now holds a mapped item
  // of it, so references to the label reach the shape through the mapping. The labels #900000 to
  // #900009 must be free in the file. `scale` and `origin` become part of the replacement format,
  // where a $ would be read as a group. The expression expects a space on each side of the equals
  // sign and exactly two items.
  return std::regex_replace(
      step, std::regex(R"(\n(#\d+) = ADVANCED_BREP_SHAPE_REPRESENTATION\(('[^']*',\(#\d+,#\d+\),)(#\d+)\);)"),
      "\n$1 = SHAPE_REPRESENTATION('',(#900000),$3);\n#900000 = MAPPED_ITEM('',#900001,#900003);\n"
      "#900001 = REPRESENTATION_MAP(#900004,#900002);\n#900002 = ADVANCED_BREP_SHAPE_REPRESENTATION($2$3);\n"
      "#900003 = CARTESIAN_TRANSFORMATION_OPERATOR_3D('','','',#900005,#900006,#900009," + std::string(scale) + ",#900008);\n"
      "#900004 = AXIS2_PLACEMENT_3D('',#900007,#900008,#900005);\n#900005 = DIRECTION('',(1.,0.,0.));\n"
      "#900006 = DIRECTION('',(0.,1.,0.));\n#900007 = CARTESIAN_POINT('',(0.,0.,0.));\n"
      "#900008 = DIRECTION('',(0.,0.,1.));\n#900009 = CARTESIAN_POINT('',(" + std::string(origin) + "));",
      std::regex_constants::format_first_only);
}

// The directory line by which other entities refer to the last one: that of its first card, one
// before the last card's. Six directory cards give 5; a file without any gives 0.
long iges_last_entry_line(const std::string& iges) {
  long line = 0;
  std::istringstream cards(iges);
  for (std::string card; std::getline(cards, card);) {
    if (card.size() >= 80 && card[72] == 'D') line = std::stol(card.substr(73)) - 1;
  }
  return line;
}

// `parameters` come without the type: 124 is the transformation matrix, added as the last entity.
// Directory field 6, columns 49 to 56, is where an entity names its matrix. `entry` still fits,
// since the new entity stands after it.
std::string iges_entity_placed(const std::string& iges, std::size_t entry, const std::string& parameters) {
  const std::string added = iges_entity_added(iges, "124," + parameters);
  return iges_directory_field_written(added, entry, 6, iges_last_entry_line(added));
}

std::string iges_entity_placed_twice(const std::string& iges, std::size_t entry, const std::string& first,
                                     const std::string& then) {
  // Each record ended, so that neither runs on into the lines of the entity after it.
  std::string file = iges_entity_placed(iges, entry, first + ";");
  // Read before the second matrix is added, while the first is still the last entity.
  const long matrix = iges_last_entry_line(file);
  file = iges_entity_added(file, "124," + then + ";");
  return iges_directory_field_written(file, static_cast<std::size_t>(matrix / 2), 6, iges_last_entry_line(file));
}

}  // namespace kelvo::test
