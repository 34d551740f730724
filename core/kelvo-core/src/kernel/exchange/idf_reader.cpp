// The IDF 3.0 board and library files read into records: lines and tokens, the sections of each
// file, the loops of outline vertices, and each loop turned into lines, arcs and circles.
#include <cctype>
#include <cmath>
#include <limits>
#include <locale>
#include <numbers>
#include <sstream>

#include "kernel/idf.hpp"

namespace kelvo::kernel {
namespace idf_reader_detail {

constexpr MessageTemplate file_too_large{"idf.file_too_large",
                                         "The file is {size} bytes, more than the {limit} Kelvo reads from one IDF file"};
constexpr MessageTemplate too_many_lines{"idf.too_many_lines",
                                         "The file has more than {limit} lines that are not blank or comments"};
constexpr MessageTemplate too_many_values{"idf.too_many_values", "The file holds more than {limit} values"};
constexpr MessageTemplate too_many_holes{"idf.too_many_holes", "The file has more than {limit} drilled holes"};
constexpr MessageTemplate too_many_placements{"idf.too_many_placements",
                                              "The file places more than {limit} components"};
constexpr MessageTemplate loop_too_many_vertices{"idf.loop_too_many_vertices",
                                                 "Loop {loop} has more than {limit} vertices"};
constexpr MessageTemplate empty{"idf.empty", "The file is empty - an IDF board file begins with .HEADER"};
constexpr MessageTemplate outside_section{
    "idf.outside_section",
    "This line is outside every section - an IDF file is made of sections that each begin with a word like .HEADER "
    "and end with .END_HEADER"};
constexpr MessageTemplate section_unclosed{"idf.section_unclosed", "{section} is never closed by {closing}"};
constexpr MessageTemplate header_first{"idf.header_first", "The file must begin with .HEADER"};
constexpr MessageTemplate header_short{
    "idf.header_short", ".HEADER needs two lines - the file type and version, then the board name and its units"};
constexpr MessageTemplate panel_file{"idf.panel_file", "This is an IDF PANEL file - import the board file of one board"};
constexpr MessageTemplate not_board_file{"idf.not_board_file",
                                         "This is not an IDF board file: its header does not begin BOARD_FILE"};
constexpr MessageTemplate version{"idf.version",
                                  "This is IDF version {version}; Kelvo reads IDF 3.0 - export the board as IDF 3.0"};
constexpr MessageTemplate header_name_units{
    "idf.header_name_units", "The header's second line needs the board name and its units (MM or THOU)"};
constexpr MessageTemplate units{"idf.units", "The units are {units}; IDF 3.0 says MM or THOU"};
constexpr MessageTemplate two_outlines{"idf.two_outlines", "The file has two .BOARD_OUTLINE sections"};
constexpr MessageTemplate outline_no_thickness{"idf.outline_no_thickness", ".BOARD_OUTLINE needs the board's thickness"};
constexpr MessageTemplate thickness_invalid{"idf.thickness_invalid",
                                            "The board's thickness must be a number greater than zero"};
constexpr MessageTemplate vertex_short{"idf.vertex_short",
                                       "A loop vertex needs four values - loop label, x, y and angle"};
constexpr MessageTemplate vertex_not_numbers{"idf.vertex_not_numbers", "A loop vertex's four values must all be numbers"};
constexpr MessageTemplate hole_short{"idf.hole_short", "A drilled hole needs at least its diameter, x and y"};
constexpr MessageTemplate hole_invalid{
    "idf.hole_invalid", "A drilled hole's diameter, x and y must be numbers and the diameter greater than zero"};
constexpr MessageTemplate placement_two_lines{
    "idf.placement_two_lines",
    "Each placement is two lines - the package, part number and reference designator, then x, y, offset, rotation, "
    "side and status"};
constexpr MessageTemplate placement_names_short{
    "idf.placement_names_short",
    "A placement's first line needs the package name, part number and reference designator"};
constexpr MessageTemplate placement_where_short{"idf.placement_where_short",
                                                "A placement's second line needs x, y, offset, rotation and side"};
constexpr MessageTemplate placement_not_numbers{"idf.placement_not_numbers",
                                                "A placement's x, y, offset and rotation must be numbers"};
constexpr MessageTemplate placement_side{"idf.placement_side", "A placement's side is {side}; it must be TOP or BOTTOM"};
constexpr MessageTemplate no_outline{"idf.no_outline",
                                     "The file has no .BOARD_OUTLINE, so there is no board to make"};
constexpr MessageTemplate no_board_loop{"idf.no_board_loop",
                                        "The board outline has no loop 0, which is the board's own edge"};
constexpr MessageTemplate library_outside_section{"idf.library_outside_section",
                                                  "This line is outside every section of the library"};
constexpr MessageTemplate library_section_short{"idf.library_section_short",
                                                "{section} needs its geometry name, part number, units and height"};
constexpr MessageTemplate library_head_short{
    "idf.library_head_short", "A library entry's first line needs the geometry name, part number, units and height"};
constexpr MessageTemplate package_height_invalid{"idf.package_height_invalid",
                                                 "A package's height must be a number, 0 or more"};
constexpr MessageTemplate loop_too_few{"idf.loop_too_few", "Loop {loop} has fewer than two vertices"};
constexpr MessageTemplate loop_empty{"idf.loop_empty", "Loop {loop} encloses nothing"};
constexpr MessageTemplate loop_mixed_circle{"idf.loop_mixed_circle", "Loop {loop} mixes a full circle with other segments"};

// The shortest chord, circle radius or closing gap that counts, measured after scaling to
// millimetres.
constexpr double kShortest = 1e-6;

// Records the message and the line, and returns false in every case, so that a reader can refuse
// with a single return statement.
bool fail(IdfParseFailure& failure, std::uint64_t line, const MessageTemplate& message, MessageArguments args = {}) {
  failure.reason.set(message.id, message.text, std::move(args));
  failure.line = line;
  return false;
}

std::string upper(std::string_view text) {
  std::string out(text);
  // The cast matters: toupper is undefined for a negative char, which bytes above 127 become where
  // char is signed.
  for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  return out;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// One section: its upper-cased word, its opening line and the lines between the opening and the
// closing line.
struct Section {
  // The pointers refer to the vector of lines being walked, so a section is usable only while that
  // vector exists unchanged. The end pointer is the closing line itself, one past the last body
  // line.
  std::string word;
  const IdfLine* opening = nullptr;
  const IdfLine* closing = nullptr;
  const IdfLine* body_begin = nullptr;
  const IdfLine* body_end = nullptr;
  std::size_t body_size() const { return static_cast<std::size_t>(body_end - body_begin); }
};

// Walks the file's sections in order, handing each to `handle` (which returns false to stop).
template <typename Handle>
bool for_each_section(const std::vector<IdfLine>& lines, const MessageTemplate& outside, IdfParseFailure& failure,
                      Handle&& handle) {
  // Each round starts on a line that must open a section and jumps past its closing line. What
  // lies between is not interpreted here, so a dotted word inside a body does not open a nested
  // section.
  std::size_t at = 0;
  while (at < lines.size()) {
    const IdfLine& opening = lines[at];
    const std::string& first = opening.tokens.front();
    // A quoted empty string gives an empty first token, so emptiness is tested before the first
    // character is read.
    if (first.empty() || first.front() != '.') return fail(failure, opening.line, outside);
    Section section;
    section.word = upper(first);
    // The leading dot is cut from the word before the prefix goes on: .HEADER is closed by
    // .END_HEADER, in any mix of upper and lower case.
    const std::string closing = ".END_" + section.word.substr(1);
    std::size_t end = at + 1;
    while (end < lines.size() && upper(lines[end].tokens.front()) != closing) ++end;
    // Reported at the opening line, because the search has run to the end of the file and no
    // better place is known.
    if (end == lines.size()) {
      return fail(failure, opening.line, section_unclosed, {{"section", section.word}, {"closing", closing}});
    }
    section.opening = &opening;
    section.closing = &lines[end];
    section.body_begin = lines.data() + at + 1;
    section.body_end = lines.data() + end;
    // The handler has already filled in the failure when it returns false, so nothing is added
    // here.
    if (!handle(section)) return false;
    at = end + 1;
  }
  return true;
}

// Keeps each word once, in the order of first appearance.
void note_ignored(std::vector<std::string>& ignored, const std::string& word) {
  for (const std::string& known : ignored) {
    if (known == word) return;
  }
  ignored.push_back(word);
}

// The caller must have checked that there are at least count tokens. On failure the output is only
// partly written, so its values may be read only after true.
bool numbers(const std::vector<std::string>& tokens, std::size_t count, double* out) {
  for (std::size_t k = 0; k < count; ++k) {
    const std::optional<double> value = parse_idf_number(tokens[k]);
    if (!value) return false;
    out[k] = *value;
  }
  return true;
}

// Takes the file type from the first body line and the name and units from the second; further
// lines are ignored. The scale set here applies to the board sections that follow.
bool read_header(const Section& section, IdfBoard& board, double& scale, IdfParseFailure& failure) {
  if (section.body_size() < 2) return fail(failure, section.opening->line, header_short);
  const IdfLine& kind = section.body_begin[0];
  const std::string type = upper(kind.tokens.front());
  if (type == "PANEL_FILE") return fail(failure, kind.line, panel_file);
  if (type != "BOARD_FILE") return fail(failure, kind.line, not_board_file);
  if (kind.tokens.size() >= 2) {
    const std::optional<double> number = parse_idf_number(kind.tokens[1]);
    // The range lets 3.0 through and refuses 2.0 and 4.0. A version that is absent or not a number
    // is accepted, so only a clearly different one is refused.
    if (number && !(*number >= 2.95 && *number < 4.0)) {
      return fail(failure, kind.line, version, {{"version", kind.tokens[1]}});
    }
  }
  const IdfLine& named = section.body_begin[1];
  if (named.tokens.size() < 2) return fail(failure, named.line, header_name_units);
  const std::optional<double> found = idf_units_scale(named.tokens[1]);
  if (!found) return fail(failure, named.line, units, {{"units", named.tokens[1]}});
  board.name = named.tokens[0];
  scale = *found;
  return true;
}

// The first body line holds the thickness and each later line is one vertex of a loop.
bool read_outline(const Section& section, IdfBoard& board, double scale, IdfParseFailure& failure) {
  if (section.body_size() < 1) return fail(failure, section.opening->line, outline_no_thickness);
  const IdfLine& first = section.body_begin[0];
  const std::optional<double> thickness = parse_idf_number(first.tokens.front());
  if (!thickness || !(*thickness > 0)) return fail(failure, first.line, thickness_invalid);
  board.thickness = *thickness * scale;
  // Starts out false so that the first vertex opens a loop instead of looking for a previous one.
  bool filling = false;
  for (const IdfLine* line = section.body_begin + 1; line != section.body_end; ++line) {
    if (!read_idf_vertex(*line, scale, filling, board.loops, failure)) return false;
  }
  return true;
}

bool read_holes(const Section& section, IdfBoard& board, double scale, IdfParseFailure& failure) {
  for (const IdfLine* line = section.body_begin; line != section.body_end; ++line) {
    if (line->tokens.size() < 3) return fail(failure, line->line, hole_short);
    double values[3];
    // The first value is looked at only after all three have parsed; the order of the two
    // conditions guarantees that it is set.
    if (!numbers(line->tokens, 3, values) || !(values[0] > 0)) return fail(failure, line->line, hole_invalid);
    if (board.holes.size() == kIdfMaxHoles) {
      return fail(failure, line->line, too_many_holes, {{"limit", kIdfMaxHoles}});
    }
    board.holes.push_back({values[0] * scale, values[1] * scale, values[2] * scale});
  }
  return true;
}

// Reads the body in pairs of lines. Blank and comment lines were removed earlier, so they can
// stand between the two lines of a pair without upsetting the count.
bool read_placements(const Section& section, IdfBoard& board, double scale, IdfParseFailure& failure) {
  // An odd count is reported at the closing line, where the missing second line was expected.
  if (section.body_size() % 2 != 0) return fail(failure, section.closing->line, placement_two_lines);
  for (const IdfLine* line = section.body_begin; line != section.body_end; line += 2) {
    const IdfLine& names = line[0];
    const IdfLine& where = line[1];
    if (names.tokens.size() < 3) return fail(failure, names.line, placement_names_short);
    if (where.tokens.size() < 5) return fail(failure, where.line, placement_where_short);
    double values[4];
    if (!numbers(where.tokens, 4, values)) return fail(failure, where.line, placement_not_numbers);
    const std::string side = upper(where.tokens[4]);
    if (side != "TOP" && side != "BOTTOM") return fail(failure, where.line, placement_side, {{"side", where.tokens[4]}});
    if (board.placements.size() == kIdfMaxPlacements) {
      // The limit is tested before the record is added, so the list holds at most the allowed
      // number.
      return fail(failure, names.line, too_many_placements, {{"limit", kIdfMaxPlacements}});
    }
    IdfPlacement& placed = board.placements.emplace_back();
    placed.package = names.tokens[0];
    placed.part_number = names.tokens[1];
    placed.refdes = names.tokens[2];
    placed.x = values[0] * scale;
    placed.y = values[1] * scale;
    placed.offset = values[2] * scale;
    // Rotation stays in degrees and is not multiplied by the scale, unlike the three lengths
    // above.
    placed.rotation = values[3];
    placed.top = side == "TOP";
    // The status is optional; without it the record keeps its initial value. Upper case lets later
    // code compare it with a plain word.
    if (where.tokens.size() >= 6) placed.status = upper(where.tokens[5]);
  }
  return true;
}

// Each library entry names its own units in its first line, so entries in MM and THOU can stand in
// one file, and the scale is found before the height and the vertices are used.
bool read_package(const Section& section, IdfLibrary& library, IdfParseFailure& failure) {
  if (section.body_size() < 1) {
    return fail(failure, section.opening->line, library_section_short, {{"section", section.word}});
  }
  const IdfLine& head = section.body_begin[0];
  if (head.tokens.size() < 4) return fail(failure, head.line, library_head_short);
  const std::optional<double> scale = idf_units_scale(head.tokens[2]);
  if (!scale) return fail(failure, head.line, units, {{"units", head.tokens[2]}});
  const std::optional<double> height = parse_idf_number(head.tokens[3]);
  // Zero is allowed here, while a negative height is refused.
  if (!height || !(*height >= 0)) return fail(failure, head.line, package_height_invalid);
  IdfPackage package;
  package.geometry = head.tokens[0];
  package.part_number = head.tokens[1];
  package.height = *height * *scale;
  bool filling = false;
  for (const IdfLine* line = section.body_begin + 1; line != section.body_end; ++line) {
    // Property lines may appear anywhere after the first line and are passed over; without this
    // they would be refused as malformed vertices.
    if (upper(line->tokens.front()) == "PROP") continue;
    if (!read_idf_vertex(*line, *scale, filling, package.loops, failure)) return false;
  }
  library.packages.push_back(std::move(package));
  return true;
}

// At most `limit` tokens: a line holding more is not split further than that.
std::vector<std::string> tokens_up_to(std::string_view line, std::size_t limit) {
  // A quoted stretch is one token without its quotes, blanks included: "R 10" 5 6 gives the three
  // tokens R 10, 5 and 6. A quote inside a word does not start such a stretch and stays part of
  // the word.
  std::vector<std::string> tokens;
  std::size_t at = 0;
  const auto space = [&](std::size_t k) { return std::isspace(static_cast<unsigned char>(line[k])) != 0; };
  while (at < line.size() && tokens.size() < limit) {
    if (space(at)) {
      ++at;
      continue;
    }
    if (line[at] == '"') {
      const std::size_t close = line.find('"', at + 1);
      // A quote that is not closed takes the rest of the line as its token.
      const std::size_t end = close == std::string_view::npos ? line.size() : close;
      tokens.emplace_back(line.substr(at + 1, end - at - 1));
      at = close == std::string_view::npos ? line.size() : close + 1;
      continue;
    }
    // At least one character is consumed, since the current one is not a space, so the outer loop
    // always moves on.
    const std::size_t start = at;
    while (at < line.size() && !space(at)) ++at;
    tokens.emplace_back(line.substr(start, at - start));
  }
  return tokens;
}

// The file's significant lines, or nothing with `failure` set when the file or its counts pass a cap.
std::optional<std::vector<IdfLine>> capped_lines(std::string_view text, IdfParseFailure& failure) {
  failure = {};
  // The size is tested before any splitting, so an oversized file costs no work on its lines.
  if (text.size() > kIdfMaxBytes) {
    fail(failure, 1, file_too_large, {{"size", text.size()}, {"limit", kIdfMaxBytes}});
    return std::nullopt;
  }
  std::vector<IdfLine> lines = split_idf_lines(text, failure);
  // An empty list has two meanings, no significant line or a passed limit, and only the failure
  // reason tells them apart.
  if (!failure.reason.empty()) return std::nullopt;
  return lines;
}

// The empty result is the sign of refusal that callers test for, and the reason goes out through
// the first argument.
std::vector<LoopSegment> refuse_loop(Reason& reason, const MessageTemplate& message, std::int32_t label) {
  reason.set(message.id, message.text, {{"loop", label}});
  return {};
}

}  // namespace idf_reader_detail

// Keeps the lines that hold at least one token, each with its number in the file, counting the
// skipped lines as well so that messages point at the right place. The caller must pass a failure
// without a reason, because this function sets one only on a passed limit.
std::vector<IdfLine> split_idf_lines(std::string_view text, IdfParseFailure& failure) {
  using namespace idf_reader_detail;
  std::vector<IdfLine> lines;
  std::size_t values = 0;
  std::uint64_t number = 0;
  std::size_t at = 0;
  // The comparison includes the end of the text, so empty text still makes one round; the break at
  // the bottom ends the loop once a piece reaches the end.
  while (at <= text.size()) {
    std::size_t end = text.find('\n', at);
    if (end == std::string_view::npos) end = text.size();
    std::string_view piece = text.substr(at, end - at);
    ++number;
    // Removes the carriage return of a Windows line ending, which find leaves at the end of the
    // piece.
    if (!piece.empty() && piece.back() == '\r') piece.remove_suffix(1);
    std::size_t first = 0;
    while (first < piece.size() && is_blank(piece[first])) ++first;
    // A # counts as a comment mark only as the first character after blanks; later in the line it
    // is ordinary text.
    if (first < piece.size() && piece[first] != '#') {
      // Splitting stops one token past what the limit still allows: with 5 left, at most 6 are
      // made, which is just enough to notice the excess without storing a huge line. The count so
      // far cannot exceed the limit here, so the subtraction does not wrap.
      std::vector<std::string> tokens = tokens_up_to(piece, kIdfMaxTokens - values + 1);
      if (!tokens.empty()) {
        values += tokens.size();
        if (lines.size() == kIdfMaxLines) {
          fail(failure, number, too_many_lines, {{"limit", kIdfMaxLines}});
          return {};
        }
        if (values > kIdfMaxTokens) {
          fail(failure, number, too_many_values, {{"limit", kIdfMaxTokens}});
          return {};
        }
        lines.push_back({number, std::move(tokens)});
      }
    }
    if (end == text.size()) break;
    at = end + 1;
  }
  return lines;
}

std::vector<std::string> tokenize_idf_line(std::string_view line) {
  // The largest size stands for no limit.
  return idf_reader_detail::tokens_up_to(line, std::numeric_limits<std::size_t>::max());
}

// Accepts a token only if the whole of it is one finite number: 1.5 passes, while 12mm, an empty
// token and the overflowing 1e999 give nothing.
std::optional<double> parse_idf_number(std::string_view token) {
  if (token.empty()) return std::nullopt;
  // One stream for every number, its locale fixed: building a stream costs more than reading one.
  thread_local std::istringstream stream = [] {
    std::istringstream made;
    made.imbue(std::locale::classic());
    return made;
  }();
  // The previous number left the end-of-input flag set, or the fail flag if it was bad, and
  // reading would fail at once if they stayed.
  stream.clear();
  stream.str(std::string(token));
  double value = 0.0;
  if (!(stream >> value)) return std::nullopt;
  stream >> std::ws;
  // Trailing blanks, possible in a quoted token, have just been skipped, so anything short of the
  // end is a leftover character.
  if (!stream.eof() || !std::isfinite(value)) return std::nullopt;
  return value;
}

std::optional<double> idf_units_scale(std::string_view token) {
  const std::string word = idf_reader_detail::upper(token);
  if (word == "MM") return 1.0;
  // A thousandth of an inch is 0.0254 mm.
  if (word == "THOU") return 0.0254;
  return std::nullopt;
}

// Adds one vertex to the current loop, or opens a new one when the label changes. Labels 0, 0, 1,
// 1, 0 therefore make three loops, and the last is not joined to the first. The caller sets
// filling to false before the first vertex of a section.
bool read_idf_vertex(const IdfLine& line, double scale, bool& filling, std::vector<IdfLoop>& loops,
                     IdfParseFailure& failure) {
  using namespace idf_reader_detail;
  if (line.tokens.size() < 4) return fail(failure, line.line, vertex_short);
  double values[4];
  if (!numbers(line.tokens, 4, values)) return fail(failure, line.line, vertex_not_numbers);
  // A label beyond 32 bits saturates rather than wrapping into another loop's number.
  const double truncated = std::trunc(values[0]);
  // Casting a double outside the range of the integer is undefined, so the limits are tested
  // first: a label of 3000000000 becomes 2147483647. The lowest value is written as a subtraction
  // because 2147483648 does not fit in a 32-bit int.
  const std::int32_t label = truncated >= 2147483647.0    ? 2147483647
                             : truncated <= -2147483648.0 ? -2147483647 - 1
                                                          : static_cast<std::int32_t>(truncated);
  // The flag is tested first, as the list may still be empty while it is false.
  if (!filling || loops.back().label != label) {
    loops.push_back({label, {}});
    filling = true;
  }
  IdfLoop& loop = loops.back();
  if (loop.vertices.size() == kIdfMaxLoopVertices) {
    return fail(failure, line.line, loop_too_many_vertices, {{"loop", label}, {"limit", kIdfMaxLoopVertices}});
  }
  // The angle belongs to the segment that ends at this vertex, and like the rotation of a
  // placement it is not scaled.
  loop.vertices.push_back({values[1] * scale, values[2] * scale, values[3]});
  return true;
}

// Splits the text, walks the sections, then checks what only the whole file can show: that an
// outline was read and that one of its loops is labelled 0. Any refusal returns nothing, so a
// partly filled board does not get out.
std::optional<IdfBoard> read_idf_board(std::string_view text, IdfParseFailure& failure) {
  using namespace idf_reader_detail;
  const std::optional<std::vector<IdfLine>> significant = capped_lines(text, failure);
  if (!significant) return std::nullopt;
  const std::vector<IdfLine>& lines = *significant;
  if (lines.empty()) {
    fail(failure, 1, empty);
    return std::nullopt;
  }
  IdfBoard board;
  bool header_read = false;
  bool outline_read = false;
  double scale = 1.0;
  const bool read = for_each_section(lines, outside_section, failure, [&](const Section& section) {
    if (section.word == ".HEADER") {
      if (!read_header(section, board, scale, failure)) return false;
      header_read = true;
      return true;
    }
    // Every length depends on the header's units, so a section ahead of it is refused instead of
    // being read at the initial scale of 1.
    if (!header_read) return fail(failure, section.opening->line, header_first);
    if (section.word == ".BOARD_OUTLINE") {
      if (outline_read) return fail(failure, section.opening->line, two_outlines);
      outline_read = true;
      return read_outline(section, board, scale, failure);
    }
    if (section.word == ".DRILLED_HOLES") return read_holes(section, board, scale, failure);
    if (section.word == ".PLACEMENT") return read_placements(section, board, scale, failure);
    note_ignored(board.ignored_sections, section.word);
    return true;
  });
  if (!read) return std::nullopt;
  if (!outline_read) {
    // No single line is at fault when a section is missing, so the last significant line is given.
    fail(failure, lines.back().line, no_outline);
    return std::nullopt;
  }
  bool edge = false;
  for (const IdfLoop& loop : board.loops) edge = edge || loop.label == 0;
  if (!edge) {
    fail(failure, 1, no_board_loop);
    return std::nullopt;
  }
  return board;
}

// Unlike a board, a library needs neither a header nor any entry: text without significant lines
// gives an empty library. The header is skipped silently, since each entry carries its own units.
std::optional<IdfLibrary> read_idf_library(std::string_view text, IdfParseFailure& failure) {
  using namespace idf_reader_detail;
  const std::optional<std::vector<IdfLine>> lines = capped_lines(text, failure);
  if (!lines) return std::nullopt;
  IdfLibrary library;
  const bool read = for_each_section(*lines, library_outside_section, failure, [&](const Section& section) {
    if (section.word == ".ELECTRICAL" || section.word == ".MECHANICAL") return read_package(section, library, failure);
    if (section.word != ".HEADER") note_ignored(library.ignored_sections, section.word);
    return true;
  });
  if (!read) return std::nullopt;
  return library;
}

// Each vertex after the first makes one segment from its predecessor, shaped by its own angle: 0
// is a line, plus or minus 360 a full circle and other values an arc. The result is closed, and an
// empty one means that the reason has been set.
std::vector<LoopSegment> idf_loop_segments(const IdfLoop& loop, Reason& reason) {
  using namespace idf_reader_detail;
  if (loop.vertices.size() < 2) return refuse_loop(reason, loop_too_few, loop.label);
  std::vector<LoopSegment> segments;
  bool circle = false;
  for (std::size_t k = 1; k < loop.vertices.size(); ++k) {
    const IdfVertex& from = loop.vertices[k - 1];
    const IdfVertex& to = loop.vertices[k];
    const Vec2 p0{from.x, from.y};
    const Vec2 p1{to.x, to.y};
    const double angle = to.angle;
    const double chord = length2(sub2(p1, p0));
    LoopSegment segment;
    segment.start = p0;
    segment.end = p1;
    // For a full circle the previous vertex is the centre and this one a point on the rim: (5, 5)
    // followed by (5.5, 5) with angle 360 gives radius 0.5. The margin absorbs rounding in the
    // written angle.
    if (std::abs(std::abs(angle) - 360.0) < 1e-9) {
      if (!(chord >= kShortest)) continue;
      segment.kind = LoopSegmentKind::circle;
      // A circle begins and ends at its rim point, so the start is moved off the centre.
      segment.start = p1;
      segment.centre = p0;
      segment.radius = chord;
      segment.start_angle = std::atan2(p1.y - p0.y, p1.x - p0.x);
      segment.sweep = angle > 0 ? 2 * std::numbers::pi : -2 * std::numbers::pi;
      circle = true;
    } else {
      // A repeated vertex makes no segment. This also keeps the chord, which the arc formulas
      // divide by, away from zero.
      if (!(chord >= kShortest)) continue;
      if (std::abs(angle) < 1e-9) {
        segment.kind = LoopSegmentKind::line;
      } else {
        const double sweep = angle * std::numbers::pi / 180.0;
        // Signed distance from the middle of the chord to the centre, positive to the left of
        // travel. From (0, 0) to (2, 0) with 90 degrees it is 1 / tan(45) = 1, so the centre is
        // (1, 1) and the radius about 1.41. At 270 degrees the tangent is -1 and the centre moves
        // to (1, -1); a negative angle swaps the sides.
        const double d = (chord / 2) / std::tan(sweep / 2);
        const Vec2 mid{(p0.x + p1.x) / 2, (p0.y + p1.y) / 2};
        segment.kind = LoopSegmentKind::arc;
        segment.centre = {mid.x - d * (p1.y - p0.y) / chord, mid.y + d * (p1.x - p0.x) / chord};
        segment.radius = length2(sub2(p0, segment.centre));
        // In the same example the start lies at -135 degrees as seen from the centre, and adding
        // the sweep of 90 leads to -45, which is the end point (2, 0).
        segment.start_angle = std::atan2(p0.y - segment.centre.y, p0.x - segment.centre.x);
        segment.sweep = sweep;
      }
    }
    segments.push_back(segment);
  }
  if (segments.empty()) return refuse_loop(reason, loop_empty, loop.label);
  // A lone circle is complete in itself, so it leaves before the closing step. Past this point a
  // circle can only be one of several segments, which is refused.
  if (segments.size() == 1 && segments.front().kind == LoopSegmentKind::circle) return segments;
  if (circle) return refuse_loop(reason, loop_mixed_circle, loop.label);
  const Vec2 first = segments.front().start;
  const Vec2 last = segments.back().end;
  // A square given by four vertices has three segments and gets its fourth here; if the first
  // vertex is repeated at the end, the gap is zero and nothing is added.
  if (length2(sub2(first, last)) >= kShortest) {
    LoopSegment closing;
    closing.start = last;
    closing.end = first;
    segments.push_back(closing);
  }
  if (segments.size() == 1 && segments.front().kind == LoopSegmentKind::line) {
    return refuse_loop(reason, loop_empty, loop.label);
  }
  return segments;
}

}  // namespace kelvo::kernel
