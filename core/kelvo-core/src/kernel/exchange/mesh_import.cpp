#include <BRep_Tool.hxx>
#include <Message_ProgressRange.hxx>
#include <RWObj_TriangulationReader.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cmath>
#include <optional>
#include <set>
#include <cstring>
#include <deque>

#include "exchange/exchange_guard.hpp"
#include "exchange/export_meshing.hpp"
#include "exchange/mesh_import.hpp"
#include "exchange/point_weld.hpp"
#include "exchange/polygon_triangles.hpp"
#include "kernel/exchange_scratch.hpp"
#include "kelvo/number_text.hpp"
#include "kelvo/model_reach.hpp"
#include "kernel/kernel.hpp"
#include "kernel/mesh_exchange.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kStlEmpty{"kernel.stl_file_empty", "That STL file is empty"};
constexpr MessageTemplate kStlNotRead{"kernel.stl_file_not_read", "That STL file could not be read"};
constexpr MessageTemplate kStlNoTriangles{"kernel.stl_file_holds_no_triangles", "That STL file holds no triangles"};
constexpr MessageTemplate kStlTooMany{"kernel.stl_file_too_many_triangles",
                                      "That STL file holds more than {limit} triangles — too many to read"};
constexpr MessageTemplate kStlLineUnreadable{
    "kernel.stl_file_line_unreadable",
    "Line {line} of that STL file gives \"{word}\" where {expected, select, number {a number} other {the word "
    "{expected}}} belongs"};
constexpr MessageTemplate kStlEndsEarly{
    "kernel.stl_file_ends_early",
    "That STL file ends on line {line}, where {expected, select, number {a number} other {the word {expected}}} "
    "belongs"};
constexpr MessageTemplate kObjEmpty{"kernel.obj_file_empty", "That OBJ file is empty"};
constexpr MessageTemplate kObjNotRead{"kernel.obj_file_not_read", "That OBJ file could not be read"};
constexpr MessageTemplate kObjNoTriangles{"kernel.obj_file_holds_no_triangles", "That OBJ file holds no triangles"};
constexpr MessageTemplate kObjTooMany{
    "kernel.obj_file_too_many_triangles",
    "That OBJ file holds more than {limit} triangles or vertices — too many to read"};
constexpr MessageTemplate kObjFaceTooLarge{
    "kernel.obj_file_face_too_many_corners",
    "That OBJ file has a face of more than {limit} corners — too many to read"};
constexpr MessageTemplate kObjNotANumber{"kernel.obj_file_line_not_number",
                                         "Line {line} of that OBJ file gives \"{word}\" where a number belongs"};
constexpr MessageTemplate kObjTooFewNumbers{
    "kernel.obj_file_line_too_few_numbers",
    "Line {line} of that OBJ file gives {record, select, v {a vertex} vn {a normal} other {a texture point}} "
    "{count, plural, =0 {no numbers} one {only # number} other {only # numbers}}; it needs {record, select, vt {at "
    "least one} other {x, y and z}}"};
constexpr MessageTemplate kObjCornerUnread{
    "kernel.obj_file_corner_unread",
    "Line {line} of that OBJ file gives the face corner \"{word}\", which is no vertex number (with a texture "
    "point and a normal number after it, each after a slash)"};
constexpr MessageTemplate kObjCornerZero{
    "kernel.obj_file_corner_names_zero",
    "Line {line} of that OBJ file gives the face corner \"{word}\", which names {record, select, v {vertex} vt "
    "{texture point} other {normal}} 0 - an OBJ file counts them from 1"};
constexpr MessageTemplate kObjCornerUnknown{
    "kernel.obj_file_corner_names_nothing",
    "Line {line} of that OBJ file gives the face corner \"{word}\", which names a {record, select, v {vertex} vt "
    "{texture point} other {normal}} the file has not given: it gives {count} before that line"};
constexpr MessageTemplate kObjEveryFaceLeftOut{
    "kernel.obj_file_every_face_left_out",
    "That OBJ file holds no triangles: {faces, plural, one {its one face names} other {each of its # faces names}} "
    "fewer than three different vertices"};
constexpr MessageTemplate kObjReadOtherwise{
    "kernel.obj_file_read_otherwise",
    "That OBJ file's faces make {triangles} triangles, but the reader made {read} of them, so it was not read"};
constexpr MessageTemplate kObjNotStaged{
    "kernel.kelvo_not_stage_obj_file_reading",
    "Kelvo could not stage that OBJ file for reading — the scratch folder in its data folder is full or not "
    "writable"};

// A binary STL: an 80-byte header, a 32-bit triangle count, then per triangle a normal, three
// corners (twelve 32-bit floats, little-endian) and two bytes of attributes.
constexpr std::size_t kStlHeader = 84;
constexpr std::size_t kStlFacet = 50;

// Welds the corners of each triangle as it comes, drops the triangles whose corners weld together.
class StlMesh {
public:
  explicit StlMesh(std::uint64_t expected_triangles) {
    mesh_.indices.reserve(3 * expected_triangles);
    // A closed mesh has about half as many vertices as triangles.
    mesh_.positions.reserve(3 * (expected_triangles / 2 + 3));
    weld_.reserve(expected_triangles / 2 + 3, mesh_.positions);
  }

  // False, with nothing added, past the limit. `facet` counts the file's facets from 1.
  bool add(const double (&corners)[9], std::uint64_t facet) {
    if (mesh_.indices.size() / 3 >= kMaxImportedTriangles) return false;
    for (std::size_t c = 0; c < 3; ++c) {
      const double reach = std::max({std::abs(corners[3 * c]), std::abs(corners[3 * c + 1]), std::abs(corners[3 * c + 2])});
      if (!(reach > farthest_)) continue;
      farthest_ = reach;
      mesh_.farthest = {corners[3 * c], corners[3 * c + 1], corners[3 * c + 2]};
      farthest_facet_ = facet;
    }
    std::uint32_t vertex[3];
    for (std::size_t c = 0; c < 3; ++c) {
      vertex[c] = weld_.vertex(corners[3 * c], corners[3 * c + 1], corners[3 * c + 2], mesh_.positions);
    }
    if (vertex[0] != vertex[1] && vertex[1] != vertex[2] && vertex[0] != vertex[2]) {
      for (const std::uint32_t corner : vertex) mesh_.indices.push_back(corner);
    }
    return true;
  }
  // A solid of a text file welds only its own corners, as separate solids are separate surfaces.
  void next_solid() { weld_.clear(); }
  // Forgets everything, as if just made.
  void restart() {
    weld_.clear();
    mesh_.positions.clear();
    mesh_.indices.clear();
    mesh_.farthest = {};
    farthest_ = 0.0;
    farthest_facet_ = 0;
  }
  ImportedMesh& mesh() {
    if (farthest_facet_ > 0) mesh_.farthest_where = "a corner of facet " + std::to_string(farthest_facet_);
    return mesh_;
  }

private:
  PointWeld weld_;
  ImportedMesh mesh_;
  double farthest_ = 0.0;
  std::uint64_t farthest_facet_ = 0;
};

float little_endian_float(const char* bytes) {
  std::uint32_t bits = 0;
  for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t(static_cast<unsigned char>(bytes[i])) << (8 * i);
  return std::bit_cast<float>(bits);
}

std::uint64_t binary_stl_count(std::string_view bytes) {
  std::uint32_t count = 0;
  for (std::size_t i = 0; i < 4; ++i) count |= std::uint32_t(static_cast<unsigned char>(bytes[80 + i])) << (8 * i);
  return count;
}

enum class StlRead { read, malformed, too_many };

StlRead read_binary_stl(std::string_view bytes, StlMesh& mesh) {
  const std::uint64_t count = binary_stl_count(bytes);
  const char* facet = bytes.data() + kStlHeader;
  for (std::uint64_t t = 0; t < count; ++t, facet += kStlFacet) {
    double corners[9];
    for (std::size_t k = 0; k < 9; ++k) corners[k] = little_endian_float(facet + 12 + 4 * k);
    if (!mesh.add(corners, t + 1)) return StlRead::too_many;
  }
  return StlRead::read;
}

// The words of a text STL, one after another, lines mattering only where a name runs to the end of one.
class StlText {
public:
  explicit StlText(std::string_view text) : text_(text) {}

  bool at_end() {
    skip_space();
    return at_ == text_.size();
  }
  // The next word is `keyword`, in any case; consumed when it is.
  bool keyword(std::string_view keyword) {
    const std::string_view next = peek();
    if (next.size() != keyword.size()) return false;
    for (std::size_t i = 0; i < keyword.size(); ++i) {
      const char c = next[i];
      if ((c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c) != keyword[i]) return false;
    }
    at_ += next.size();
    return true;
  }
  // The next word read whole as a finite number; consumed when it is one.
  bool number(double& value) {
    const std::string_view next = peek();
    const std::optional<double> read = decimal_number(next);
    if (!read) return false;
    value = *read;
    at_ += next.size();
    return true;
  }
  // Where reading stopped: the line of the next word (from 1), its lines ended by LF, CR LF or a
  // lone CR, and the word, cut short.
  std::uint64_t line() {
    skip_space();
    std::uint64_t line = 1;
    for (std::size_t i = 0; i < at_; ++i) {
      line += text_[i] == '\n' || (text_[i] == '\r' && (i + 1 >= text_.size() || text_[i + 1] != '\n'));
    }
    return line;
  }
  std::string next_word() { return std::string(peek().substr(0, 40)); }
  // Past the end of the line: the name after "solid" and "endsolid".
  void skip_line() {
    while (at_ < text_.size() && text_[at_] != '\n' && text_[at_] != '\r') ++at_;
  }
  // The next word read whole as a number, finite or not, as a facet's normal may be written when
  // its writer found none ("nan", "-inf", "1e999"); consumed when it is one.
  bool any_number() {
    std::string_view next = peek();
    if (next.starts_with('+')) next.remove_prefix(1);
    double value = 0;
    const auto [end, failure] = std::from_chars(next.data(), next.data() + next.size(), value);
    if (next.empty() || end != next.data() + next.size() ||
        (failure != std::errc() && failure != std::errc::result_out_of_range)) {
      return false;
    }
    at_ = static_cast<std::size_t>(end - text_.data());
    return true;
  }

private:
  static bool space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }
  void skip_space() {
    while (at_ < text_.size() && space(text_[at_])) ++at_;
  }
  std::string_view peek() {
    skip_space();
    std::size_t end = at_;
    while (end < text_.size() && !space(text_[end])) ++end;
    return text_.substr(at_, end - at_);
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

// Where a text STL stops being one: the line, the word found there (empty at the end of the file)
// and what belongs there instead ("number" or a keyword).
struct StlFault {
  std::uint64_t line = 0;
  std::string word;
  std::string expected;
};

// solid [name] { facet [normal n n n] outer loop vertex x y z (three times) endloop endfacet }
// endsolid [name], any number of solids; blank lines and any case are fine.
StlRead read_text_stl(std::string_view bytes, StlMesh& mesh, StlFault& fault) {
  StlText text(bytes);
  const auto fail = [&](std::string expected) {
    fault = {text.line(), text.next_word(), std::move(expected)};
    return StlRead::malformed;
  };
  const auto numbers = [&](double* values) {
    for (std::size_t k = 0; k < 3; ++k) {
      if (!text.number(values[k])) return false;
    }
    return true;
  };
  if (!text.keyword("solid")) return fail("solid");
  std::uint64_t facet = 0;
  for (;;) {
    text.skip_line();
    mesh.next_solid();
    while (!text.keyword("endsolid")) {
      if (!text.keyword("facet")) return fail("facet");
      // The normal is not read: a facet faces as its corners go round, whatever its writer put
      // there, a normal of no numbers among them.
      if (text.keyword("normal") && !(text.any_number() && text.any_number() && text.any_number())) return fail("number");
      if (!text.keyword("outer")) return fail("outer");
      if (!text.keyword("loop")) return fail("loop");
      double corners[9];
      for (std::size_t c = 0; c < 3; ++c) {
        if (!text.keyword("vertex")) return fail("vertex");
        if (!numbers(corners + 3 * c)) return fail("number");
      }
      if (!text.keyword("endloop")) return fail("endloop");
      if (!text.keyword("endfacet")) return fail("endfacet");
      if (!mesh.add(corners, ++facet)) return StlRead::too_many;
    }
    text.skip_line();
    if (text.at_end()) return StlRead::read;
    if (!text.keyword("solid")) return fail("solid");
  }
}

bool starts_with_solid(std::string_view bytes) {
  StlText text(bytes);
  return text.keyword("solid");
}

ImportedMesh refuse(KernelError& error, const MessageTemplate& refusal, MessageArguments arguments = {}) {
  error.set(refusal, std::move(arguments));
  return {};
}

ImportedMesh refuse_obj_fault(KernelError& error, const ObjFault& fault) {
  switch (fault.kind) {
    case ObjFault::Kind::not_a_number:
      return refuse(error, kObjNotANumber, {{"line", fault.line}, {"word", fault.word}});
    case ObjFault::Kind::too_few_numbers:
      return refuse(error, kObjTooFewNumbers, {{"line", fault.line}, {"record", fault.record}, {"count", fault.count}});
    case ObjFault::Kind::corner_unread:
      return refuse(error, kObjCornerUnread, {{"line", fault.line}, {"word", fault.word}});
    case ObjFault::Kind::corner_zero:
      return refuse(error, kObjCornerZero, {{"line", fault.line}, {"word", fault.word}, {"record", fault.record}});
    case ObjFault::Kind::corner_unknown:
    case ObjFault::Kind::none:
      break;
  }
  return refuse(error, kObjCornerUnknown,
                {{"line", fault.line}, {"word", fault.word}, {"record", fault.record}, {"count", fault.count}});
}

// The words of a line, split at spaces and tabs (a carriage return ends a word too), into `words`:
// one vector serves every line of a file.
void obj_words(std::string_view line, std::vector<std::string_view>& words) {
  words.clear();
  std::size_t at = 0;
  while (at < line.size()) {
    while (at < line.size() && (line[at] == ' ' || line[at] == '\t' || line[at] == '\r')) ++at;
    if (at == line.size()) break;
    const std::size_t start = at;
    while (at < line.size() && line[at] != ' ' && line[at] != '\t' && line[at] != '\r') ++at;
    words.push_back(line.substr(start, at - start));
  }
}

// The records that are looked at: vertex positions, normals and texture points, and faces. Only
// positions and faces are handed to the reader; everything else (comments, lines, points, free-form
// curves, material libraries, whose files the reader would open wherever the copy lies, and the
// object, group, smoothing and material names, by which it makes each group a mesh of vertices of
// its own, so that a closed surface split into groups comes apart at their seams) it never sees.
bool obj_record_looked_at(std::string_view record) {
  return record == "v" || record == "vn" || record == "vt" || record == "f";
}

// The next line from `at`, ended by LF, CR LF or a lone CR, and `at` moved past its end.
std::string_view next_obj_line(std::string_view bytes, std::size_t& at) {
  const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
  const std::string_view line = bytes.substr(at, end - at);
  at = end + (end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n' ? 2 : 1);
  return line;
}

// The line without the backslash that ends it, and the blanks after that, where one does: the
// format's way of going on with a record on the next line.
std::optional<std::string_view> continued(std::string_view line) {
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
  if (!line.ends_with('\\')) return std::nullopt;
  line.remove_suffix(1);
  return line;
}

// The words as one line, a number's plus sign dropped: the reader's own number parse is not relied on
// for anything but the plain decimal already checked.
void append_words(std::string& text, const std::vector<std::string_view>& words, bool numbers) {
  for (std::size_t w = 0; w < words.size(); ++w) {
    std::string_view word = words[w];
    if (numbers && w > 0 && word.front() == '+') word.remove_prefix(1);
    if (w > 0) text.push_back(' ');
    text.append(word);
  }
  text.push_back('\n');
}

// A vertex, normal or texture point's numbers, each read whole: at least `least` of them.
bool check_vertex_numbers(const std::vector<std::string_view>& words, std::size_t least, std::uint64_t line,
                          ObjFault& fault) {
  for (std::size_t w = 1; w < words.size(); ++w) {
    if (!is_decimal_number(words[w])) {
      fault = {ObjFault::Kind::not_a_number, line, std::string(words[w]), std::string(words[0]), 0};
      return false;
    }
  }
  if (words.size() - 1 < least) {
    fault = {ObjFault::Kind::too_few_numbers, line, "", std::string(words[0]), words.size() - 1};
    return false;
  }
  return true;
}

// One corner's position, texture point and normal, each counted from 1; 0 where the word names none.
struct ObjCorner {
  std::array<std::uint64_t, 3> named{};
  std::array<bool, 3> given{};
};

// The corner a word ("7", "7/2", "-1//3", "7/2/3") names, its negative numbers counted back from the
// last record given before the line; false, with the fault, when it names nothing the file gave.
bool read_corner(std::string_view word, const std::array<std::uint64_t, 3>& counts, std::uint64_t line,
                 ObjCorner& corner, ObjFault& fault) {
  static constexpr const char* kRecords[] = {"v", "vt", "vn"};
  const auto unread = [&] {
    fault = {ObjFault::Kind::corner_unread, line, std::string(word), "", 0};
    return false;
  };
  if (std::count(word.begin(), word.end(), '/') > 2) return unread();
  std::size_t at = 0;
  for (std::size_t part = 0; part < 3; ++part) {
    const std::size_t slash = std::min(word.find('/', at), word.size());
    std::string_view number = word.substr(at, slash - at);
    at = slash + 1;
    if (number.empty()) {
      if (part == 0) return unread();
    } else {
      const bool back = number.front() == '-';
      if (back) number.remove_prefix(1);
      std::uint64_t magnitude = 0;
      const auto [end, failure] = std::from_chars(number.data(), number.data() + number.size(), magnitude);
      const bool digits = !number.empty() && end == number.data() + number.size() &&
                          (failure == std::errc() || failure == std::errc::result_out_of_range);
      if (!digits) return unread();
      const std::uint64_t count = counts[part];
      if (failure == std::errc() && magnitude == 0) {
        fault = {ObjFault::Kind::corner_zero, line, std::string(word), kRecords[part], 0};
        return false;
      }
      if (failure != std::errc() || magnitude > count) {
        fault = {ObjFault::Kind::corner_unknown, line, std::string(word), kRecords[part], count};
        return false;
      }
      corner.named[part] = back ? count - magnitude + 1 : magnitude;
      corner.given[part] = true;
    }
    if (slash == word.size()) return true;
  }
  return true;
}

void append_number(std::string& text, std::uint64_t number) {
  char digits[24];
  text.append(digits, std::to_chars(digits, digits + sizeof digits, number).ptr);
}

// The corner as the reader is given it: its position, counted from 1. A texture point or a normal
// would have the reader make a vertex of its own of each position with each of them, so that a
// closed surface comes apart wherever its faces' normals differ.
void append_corner(std::string& text, const ObjCorner& corner) { append_number(text, corner.named[0]); }

// The position a vertex line gives, its numbers already checked.
PolygonCorner vertex_position(std::string_view line, std::vector<std::string_view>& words) {
  obj_words(line, words);
  PolygonCorner position{};
  for (std::size_t k = 0; k < 3; ++k) position[k] = decimal_number(words[k + 1]).value_or(0.0);
  return position;
}

// A face of more corners than a quad, or naming one position twice, as the triangles that cover it;
// triangles that name one position twice, or the positions of one already written, are left out.
// The triangles written.
std::uint64_t write_face_triangles(const std::vector<ObjCorner>& face, const std::vector<std::string_view>& vertex_lines,
                                   std::string& text) {
  std::vector<PolygonCorner> corners;
  std::vector<std::string_view> vertex_words;
  corners.reserve(face.size());
  for (const ObjCorner& corner : face) corners.push_back(vertex_position(vertex_lines[corner.named[0] - 1], vertex_words));
  std::set<std::array<std::uint64_t, 3>> written;
  for (const auto& [a, b, c] : polygon_triangles(corners)) {
    const std::uint64_t pa = face[a].named[0], pb = face[b].named[0], pc = face[c].named[0];
    if (pa == pb || pb == pc || pa == pc) continue;
    std::array<std::uint64_t, 3> key{pa, pb, pc};
    std::sort(key.begin(), key.end());
    if (!written.insert(key).second) continue;
    text.append("f ");
    append_corner(text, face[a]);
    text += ' ';
    append_corner(text, face[b]);
    text += ' ';
    append_corner(text, face[c]);
    text += '\n';
  }
  return written.size();
}

// How many different positions the face names; `repeats` when it names one twice. `scratch` serves
// every face of a file.
std::size_t positions_named(const std::vector<ObjCorner>& face, bool& repeats, std::vector<std::uint64_t>& scratch) {
  scratch.clear();
  for (const ObjCorner& corner : face) scratch.push_back(corner.named[0]);
  std::sort(scratch.begin(), scratch.end());
  const std::size_t distinct = static_cast<std::size_t>(std::unique(scratch.begin(), scratch.end()) - scratch.begin());
  repeats = distinct < face.size();
  return distinct;
}

}  // namespace

StagedObj stage_obj_text(std::string_view bytes) {
  StagedObj staged;
  staged.text.reserve(bytes.size());
  // Faces of more than four corners need the positions (the reader triangulates the rest), so a
  // vertex line is kept to be read again only when such a face names it.
  std::vector<std::string_view> vertex_lines;
  std::array<std::uint64_t, 3> counts{};  // positions, texture points, normals
  std::vector<std::string_view> words;
  std::vector<ObjCorner> face;
  std::vector<std::uint64_t> named;
  // Records that go on past their line's end, each made one line, kept while their views are.
  std::deque<std::string> joined;
  double farthest = 0.0;
  // A byte-order mark is no part of the first record.
  std::size_t at = bytes.starts_with("\xEF\xBB\xBF") ? 3 : 0;
  for (std::uint64_t next = 1; at < bytes.size();) {
    // A record is named by the line it starts on.
    const std::uint64_t line = next++;
    std::string_view text = next_obj_line(bytes, at);
    if (std::optional<std::string_view> part = continued(text)) {
      std::string& whole = joined.emplace_back(*part);
      while (at < bytes.size()) {
        const std::string_view more = next_obj_line(bytes, at);
        ++next;
        part = continued(more);
        whole += ' ';
        whole += part ? *part : more;
        if (!part) break;
      }
      text = whole;
    }
    obj_words(text, words);
    if (words.empty() || !obj_record_looked_at(words.front())) continue;
    const std::string_view record = words.front();
    if (record == "v" || record == "vn" || record == "vt") {
      if (!check_vertex_numbers(words, record == "vt" ? 1 : 3, line, staged.fault)) return staged;
      if (++staged.vertex_records > kMaxImportedVertices) return staged;
      ++counts[record == "v" ? 0 : record == "vt" ? 1 : 2];
      if (record != "v") continue;
      vertex_lines.push_back(text);
      append_words(staged.text, words, true);
      const PolygonCorner at_point = {decimal_number(words[1]).value_or(0.0), decimal_number(words[2]).value_or(0.0),
                                      decimal_number(words[3]).value_or(0.0)};
      const double reach = std::max({std::abs(at_point[0]), std::abs(at_point[1]), std::abs(at_point[2])});
      if (reach > farthest) {
        farthest = reach;
        staged.farthest = {at_point[0], at_point[1], at_point[2]};
        staged.farthest_line = line;
      }
      continue;
    }
    const std::uint64_t corners = words.size() - 1;
    if (corners > kMaxObjFaceCorners) {
      staged.largest_face = corners;
      return staged;
    }
    face.assign(corners, ObjCorner{});
    for (std::size_t c = 0; c < corners; ++c) {
      if (!read_corner(words[c + 1], counts, line, face[c], staged.fault)) return staged;
    }
    bool repeats = false;
    if (corners < 3 || positions_named(face, repeats, named) < 3) {
      ++staged.skipped_faces;
      continue;
    }
    if (corners > 4 || repeats) {
      // The library's own cutting of a face overruns its memory past a few thousand corners.
      staged.triangles += write_face_triangles(face, vertex_lines, staged.text);
    } else {
      staged.text += 'f';
      for (const ObjCorner& corner : face) {
        staged.text += ' ';
        append_corner(staged.text, corner);
      }
      staged.text += '\n';
      staged.triangles += corners - 2;
    }
    if (staged.triangles > kMaxImportedTriangles) return staged;
  }
  return staged;
}

bool mesh_within_reach(const ImportedMesh& mesh, double scale, std::string_view format, KernelError& error) {
  const Vec3 at{mesh.farthest.x * scale, mesh.farthest.y * scale, mesh.farthest.z * scale};
  if (within_model_reach(at.x) && within_model_reach(at.y) && within_model_reach(at.z)) return true;
  std::string where = mesh.farthest_where.empty() ? std::string("a vertex") : mesh.farthest_where;
  if (scale != 1.0) where += ", at the scale of " + stream_number_text(scale) + " sent,";
  error.set(kPastModelReach,
            {{"format", std::string(format)}, {"where", where}, {"x", at.x}, {"y", at.y}, {"z", at.z}, {"limit", kModelReach}});
  return false;
}

ImportedMesh read_stl(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) return refuse(error, kStlEmpty);
  return guarded_exchange(kRefusedImport, error, [&] {
    const bool sized_as_binary = bytes.size() >= kStlHeader && kStlHeader + kStlFacet * binary_stl_count(bytes) == bytes.size();
    const std::uint64_t expected = sized_as_binary ? binary_stl_count(bytes) : bytes.size() / 200;
    if (expected > kMaxImportedTriangles) return refuse(error, kStlTooMany, {{"limit", kMaxImportedTriangles}});
    StlMesh mesh(expected);
    StlRead read = StlRead::malformed;
    // A binary header may start with "solid" too; the text reading is tried first only then. A
    // byte-order mark before a text file's first word is no part of it.
    const std::string_view text = bytes.starts_with("\xEF\xBB\xBF") ? bytes.substr(3) : bytes;
    const bool text_first = starts_with_solid(text);
    StlFault fault;
    if (text_first) read = read_text_stl(text, mesh, fault);
    if (read == StlRead::malformed && sized_as_binary) {
      if (text_first) mesh.restart();
      read = read_binary_stl(bytes, mesh);
    }
    if (read == StlRead::too_many) return refuse(error, kStlTooMany, {{"limit", kMaxImportedTriangles}});
    // A text file holds no zero byte; one that does was binary, and its words mean nothing.
    if (read == StlRead::malformed && text_first && text.find('\0') == std::string_view::npos) {
      if (fault.word.empty()) return refuse(error, kStlEndsEarly, {{"line", fault.line}, {"expected", fault.expected}});
      return refuse(error, kStlLineUnreadable, {{"line", fault.line}, {"word", fault.word}, {"expected", fault.expected}});
    }
    if (read == StlRead::malformed || !bound_positions(mesh.mesh())) return refuse(error, kStlNotRead);
    if (mesh.mesh().indices.empty()) return refuse(error, kStlNoTriangles);
    return std::move(mesh.mesh());
  });
}

ImportedMesh read_obj(std::string_view bytes, KernelError& error) {
  if (bytes.empty()) return refuse(error, kObjEmpty);
  const StagedObj staged = stage_obj_text(bytes);
  if (staged.fault.kind != ObjFault::Kind::none) return refuse_obj_fault(error, staged.fault);
  if (staged.triangles > kMaxImportedTriangles || staged.vertex_records > kMaxImportedVertices) {
    return refuse(error, kObjTooMany, {{"limit", kMaxImportedTriangles}});
  }
  if (staged.largest_face > 0) return refuse(error, kObjFaceTooLarge, {{"limit", kMaxObjFaceCorners}});
  if (staged.triangles == 0 && staged.skipped_faces > 0) {
    return refuse(error, kObjEveryFaceLeftOut, {{"faces", staged.skipped_faces}});
  }
  if (staged.triangles == 0) return refuse(error, kObjNoTriangles);
  // Made outside the guard, so that it is removed on every way out, a fault inside included.
  const ExchangeTempFile file = write_exchange_temp_file(staged.text, ".obj");
  if (!file) return refuse(error, kObjNotStaged);
  return guarded_exchange(kRefusedImport, error, [&] {
    RWObj_TriangulationReader reader;
    if (!reader.Read(TCollection_AsciiString(file.path().c_str()), Message_ProgressRange())) {
      return refuse(error, kObjNotRead);
    }
    ImportedMesh mesh;
    for (TopExp_Explorer faces(reader.ResultShape(), TopAbs_FACE); faces.More(); faces.Next()) {
      TopLoc_Location location;
      append_triangulation(BRep_Tool::Triangulation(TopoDS::Face(faces.Current()), location), location, mesh);
    }
    if (!bound_positions(mesh)) return refuse(error, kObjNotRead);
    if (mesh.indices.empty() || mesh.positions.empty()) return refuse(error, kObjNoTriangles);
    // The reader was handed only whole, checked faces: a triangle more or less is its fault, not
    // the file's, and is not passed on as the file's shape.
    const std::uint64_t read = mesh.indices.size() / 3;
    if (read != staged.triangles) {
      return refuse(error, kObjReadOtherwise, {{"triangles", staged.triangles}, {"read", read}});
    }
    mesh.skipped_faces = staged.skipped_faces;
    mesh.farthest = staged.farthest;
    if (staged.farthest_line > 0) mesh.farthest_where = "the vertex on line " + std::to_string(staged.farthest_line);
    return mesh;
  });
}

}  // namespace kelvo::kernel
