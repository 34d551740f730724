// The only unit that includes dxflib. The library is handed text it cannot be hurt by: our pre-scan
// turns a binary file into text, cuts every line short of the length the library hangs on, and sets
// each count the library sizes an array by to the number of groups the entity really holds. Blocks
// are expanded here rather than by the library, so that depth, cycles and the work a file can ask
// for stay bounded.
#include "sketch/dxf_reader.hpp"

#include "kelvo/model_reach.hpp"
#include "kelvo/number_text.hpp"
#include "kelvo/tolerance.hpp"
#include "sketch/shape.hpp"

#include <dl_creationadapter.h>
#include <dl_dxf.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <deque>
#include <exception>
#include <map>
#include <istream>
#include <streambuf>

namespace kelvo::sketch {

namespace {

// Arc angles and an INSERT's turn arrive in degrees and are multiplied by this. An ellipse's start
// and end parameters are already radians and are compared with kTwoPi as they come.
constexpr double kDegree = 0.017453292519943295;
constexpr double kTwoPi = 6.283185307179586;

// Numbers are held at single precision, as the drawing's own resolution report assumes.
double single(double value) { return static_cast<double>(static_cast<float>(value)); }

// Folds ASCII letters alone. The pre-scan and the collector both key their block maps by this, and
// insert() looks one name up in both, so the two must keep folding names the same way.
std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

// ---- Pre-scan ----------------------------------------------------------------------------------

// A group whose code says it holds a number and whose value is none: where it stands (the value's
// line from 1, or in a binary file its byte), its code and its value as written.
struct DxfNumberFault {
  std::uint64_t at = 0;
  int code = 0;
  std::string value;
  bool binary = false;
};

// A group as the file gives it. Values are views: into the file's own bytes, or into `Owned` for the
// few the pre-scan had to make (binary values, rewritten counts).
struct Pair {
  int code = 0;
  // The line its value stands on, from 1; in a binary file its code's byte. In the room beside the
  // code, so that a pair takes no more memory for it; past 32 bits it stays at their largest.
  std::uint32_t at = 0;
  std::string_view value;
};
std::uint32_t place_of(std::uint64_t at) { return static_cast<std::uint32_t>(std::min<std::uint64_t>(at, UINT32_MAX)); }
using Owned = std::deque<std::string>;

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r')) text.remove_suffix(1);
  return text;
}

// The whole trimmed text must be the number, so "10x" is refused, and so is a code outside -5 to
// 1071. In a text file one such line refuses the entire drawing, because pairs can no longer be
// told apart after it.
bool parse_code(std::string_view text, int& code) {
  text = trim(text);
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), code);
  return error == std::errc() && end == text.data() + text.size() && code >= -5 && code <= 1071;
}

std::string_view cut(std::string_view value) {
  return value.size() > dxf_max_line ? value.substr(0, dxf_max_line) : value;
}

// The value kind of a group code, in a binary file as in a text one.
enum class Binary : std::uint8_t { text, real, int16, int32, int64, boolean, chunk };
// In a binary file the kind also decides how many bytes the value takes, so one code put in the
// wrong range would shift every pair after it. Codes in none of the ranges count as text.
Binary binary_kind(int code) {
  if ((code >= 10 && code <= 59) || (code >= 110 && code <= 149) || (code >= 210 && code <= 239) ||
      (code >= 460 && code <= 469) || (code >= 1010 && code <= 1059)) {
    return Binary::real;
  }
  if ((code >= 60 && code <= 79) || (code >= 170 && code <= 179) || (code >= 270 && code <= 289) ||
      (code >= 370 && code <= 389) || (code >= 400 && code <= 409) || (code >= 1060 && code <= 1070)) {
    return Binary::int16;
  }
  if ((code >= 90 && code <= 99) || (code >= 420 && code <= 429) || (code >= 440 && code <= 459) || code == 1071) {
    return Binary::int32;
  }
  if (code >= 160 && code <= 169) return Binary::int64;
  if (code >= 290 && code <= 299) return Binary::boolean;
  if ((code >= 310 && code <= 319) || code == 1004) return Binary::chunk;
  return Binary::text;
}

// A number group's value read whole: the library takes the leading digits of "10abc", and "10,5"
// as 10.5.
bool whole_value(Binary kind, std::string_view value) {
  // For the whole-number kinds this checks form and that the digits fit 64 bits, not the width of
  // the kind itself. One sign is taken off first because from_chars accepts no plus; a minus still
  // in front after that, as in "+-5", is refused.
  value = trim(value);
  if (kind == Binary::real) return decimal_number(value).has_value();
  if (!value.empty() && (value.front() == '+' || value.front() == '-')) value.remove_prefix(1);
  std::int64_t number = 0;
  const auto [end, failure] = std::from_chars(value.data(), value.data() + value.size(), number);
  return !value.empty() && value.front() != '-' && failure == std::errc() && end == value.data() + value.size();
}

bool is_number(Binary kind) { return kind != Binary::text && kind != Binary::chunk; }

// Splits the text into code and value lines and notes in `changed` whether dxflib would need a
// rewritten copy. It returns false for a bad code or a code with no value line. A bad number does
// not stop it: the first one is kept in `fault`, and read_dxf refuses the drawing over it later.
bool text_pairs(std::string_view bytes, std::vector<Pair>& pairs, bool& changed, std::optional<DxfNumberFault>& fault) {
  std::size_t at = 0;
  std::uint64_t lines = 0;
  // Lines end in LF, CR LF or a lone CR.
  const auto next_line = [&](std::string_view& line) {
    if (at >= bytes.size()) return false;
    std::size_t end = bytes.find_first_of("\r\n", at);
    if (end == std::string_view::npos) end = bytes.size();
    line = bytes.substr(at, end - at);
    const bool crlf = end + 1 < bytes.size() && bytes[end] == '\r' && bytes[end + 1] == '\n';
    // The library reads lines that end in LF alone.
    changed = changed || (end < bytes.size() && bytes[end] == '\r' && !crlf);
    // On the last line without an ending this steps one past the end, which the size test at the
    // top of the lambda takes as finished.
    at = end + (crlf ? 2 : 1);
    ++lines;
    return true;
  };
  std::string_view code_line, value_line;
  while (next_line(code_line)) {
    if (trim(code_line).empty() && at >= bytes.size()) break;  // a final blank line
    Pair pair;
    if (!parse_code(code_line, pair.code) || !next_line(value_line)) return false;
    // Two lines have been counted by now, the code's and the value's, so this is the value's line:
    // 2 for the first pair of a file.
    pair.at = place_of(lines);
    pair.value = cut(value_line);
    changed = changed || pair.value.size() != value_line.size();
    // Judges the line as written, not the cut value, so a number longer than the limit is not
    // accepted on its first part.
    if (!fault && is_number(binary_kind(pair.code)) && !whole_value(binary_kind(pair.code), value_line)) {
      fault = DxfNumberFault{lines, pair.code, std::string(trim(value_line).substr(0, 40)), false};
    }
    pairs.push_back(pair);
  }
  return true;
}

constexpr std::string_view kBinarySentinel{"AutoCAD Binary DXF\r\n\x1a\0", 22};

template <typename T>
bool take(std::string_view bytes, std::size_t& at, T& value) {
  // The subtraction is unsigned and needs `at` to be no greater than the size. That holds because
  // the scan starts behind a sentinel already matched and moves on only over bytes it has checked
  // for. The copy that follows works at any alignment.
  if (bytes.size() - at < sizeof(T)) return false;
  std::memcpy(&value, bytes.data() + at, sizeof(T));  // the format is little-endian, as this machine
  at += sizeof(T);
  return true;
}

// One number of the given width as its shortest text.
template <typename T>
bool number_text(std::string_view bytes, std::size_t& at, std::string& text) {
  T value{};
  if (!take(bytes, at, value)) return false;
  char digits[32];
  text.assign(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
  return true;
}

// Turns binary groups into the same pairs a text file gives, with each value written out as text
// in `owned`. A value that runs past the end of the bytes, or a code out of range, returns false
// and the drawing is refused.
bool binary_pairs(std::string_view bytes, std::vector<Pair>& pairs, Owned& owned, std::optional<DxfNumberFault>& fault) {
  std::size_t at = kBinarySentinel.size();
  // Files before R13 write one-byte codes, with 255 before a two-byte one.
  const bool short_codes = bytes.size() > at + 1 && bytes[at + 1] != 0;
  // The width test above reads the second byte after the sentinel. A little-endian two-byte code
  // below 256 has 0 there, while after a one-byte code that byte already belongs to the value,
  // such as the S of SECTION.
  while (at < bytes.size()) {
    Pair pair;
    pair.at = place_of(at);
    if (short_codes) {
      std::uint8_t small = 0;
      if (!take(bytes, at, small)) return false;
      if (small == 255) {
        std::int16_t wide = 0;
        if (!take(bytes, at, wide)) return false;
        pair.code = wide;
      } else {
        pair.code = small;
      }
    } else {
      std::int16_t wide = 0;
      if (!take(bytes, at, wide)) return false;
      pair.code = wide;
    }
    if (pair.code < -5 || pair.code > 1071) return false;
    std::string text;
    switch (binary_kind(pair.code)) {
      case Binary::text: {
        // The position moves on by the full length up to the zero byte, even when the kept text is
        // cut, so a long value does not shift the next pair.
        const std::size_t end = bytes.find('\0', at);
        if (end == std::string_view::npos) return false;
        text = std::string(cut(bytes.substr(at, end - at)));
        at = end + 1;
        break;
      }
      case Binary::real: {
        const std::size_t value_at = at;
        if (!number_text<double>(bytes, at, text)) return false;
        // An infinity or a NaN is written by to_chars as a word rather than as digits, which is
        // how it shows up here as a fault.
        if (!fault && !decimal_number(text)) fault = DxfNumberFault{value_at, pair.code, text, true};
        break;
      }
      case Binary::int16:
        if (!number_text<std::int16_t>(bytes, at, text)) return false;
        break;
      case Binary::int32:
        if (!number_text<std::int32_t>(bytes, at, text)) return false;
        break;
      case Binary::int64:
        if (!number_text<std::int64_t>(bytes, at, text)) return false;
        break;
      case Binary::boolean:
        if (!number_text<std::uint8_t>(bytes, at, text)) return false;
        break;
      // A length byte and that many raw bytes, written as two hex digits each: the bytes 10 and
      // 255 become "0AFF". The length is tested against what remains before any byte is read.
      case Binary::chunk: {
        std::uint8_t length = 0;
        if (!take(bytes, at, length) || bytes.size() - at < length) return false;
        static constexpr char kHex[] = "0123456789ABCDEF";
        for (std::size_t i = 0; i < length; ++i) {
          const auto byte = static_cast<unsigned char>(bytes[at + i]);
          text += kHex[byte >> 4];
          text += kHex[byte & 15];
        }
        at += length;
        break;
      }
    }
    // The pair keeps a view of the stored string, so that string must not move. A deque leaves its
    // elements in place when one is added at the end; a vector would relocate them and leave the
    // earlier views dangling.
    pair.value = owned.emplace_back(std::move(text));
    pairs.push_back(pair);
    // Bytes after the EOF group are not parsed, so padding at the end of a file does not make it
    // unreadable.
    if (pair.code == 0 && pair.value == "EOF") break;
  }
  return true;
}

// Each type listed here must give exactly one Collector record in the same order, because
// walk_container pairs entries with records by position alone. A type added here without a
// matching callback there would shift every later entry onto the wrong record.
bool is_read_type(std::string_view type) {
  return type == "POINT" || type == "LINE" || type == "ARC" || type == "CIRCLE" || type == "ELLIPSE" ||
         type == "LWPOLYLINE" || type == "POLYLINE" || type == "SPLINE" || type == "INSERT";
}

// One entity of a container as the pre-scan saw it; only the read types have a record.
struct Entry {
  std::string type;
  bool read = false;
  std::uint64_t at = 0;  // where its type is written: its line, or in a binary file its byte
};

struct Scan {
  bool binary = false;
  std::optional<DxfNumberFault> number_fault;         // the first number group that is no number
  std::string text;                                   // what dxflib is given, when not the file itself
  bool changed = false;                               // the file had to be changed for dxflib
  std::vector<Entry> top;                             // the ENTITIES section
  std::map<std::string, std::vector<Entry>> blocks;   // by lower-cased name
};

// Each count an array is sized by becomes the number of its groups the entity holds.
void match_counts(std::vector<Pair>& pairs, std::size_t from, std::size_t to, Owned& owned, bool& changed) {
  // The range is one entity: `from` is its type and `to` is the next group of code 0. The types
  // compare exactly, so prescan has to trim the type first.
  const std::string_view type = pairs[from].value;
  if (type != "LWPOLYLINE" && type != "SPLINE" && type != "LEADER") return;
  std::array<std::size_t, 3> counted{};  // groups 10, 40, 11
  for (std::size_t i = from + 1; i < to; ++i) {
    if (pairs[i].code == 10) ++counted[0];
    if (pairs[i].code == 40) ++counted[1];
    if (pairs[i].code == 11) ++counted[2];
  }
  // A second pass, because a count usually stands before the groups it counts. An LWPOLYLINE that
  // declares 1000000 vertices in group 90 but holds three groups 10 has the value rewritten to
  // "3". A count already right is left alone, so it does not force the file to be copied.
  for (std::size_t i = from + 1; i < to; ++i) {
    Pair& pair = pairs[i];
    std::optional<std::size_t> count;
    if (type == "LWPOLYLINE" && pair.code == 90) count = counted[0];
    if (type == "SPLINE" && pair.code == 72) count = counted[1];
    if (type == "SPLINE" && pair.code == 73) count = counted[0];
    if (type == "SPLINE" && pair.code == 74) count = counted[2];
    if (type == "LEADER" && pair.code == 76) count = counted[0];
    if (!count) continue;
    std::string text = std::to_string(*count);
    if (trim(pair.value) == text) continue;
    pair.value = owned.emplace_back(std::move(text));
    changed = true;
  }
}

// Parses all pairs, corrects the counts and lists the entities of the ENTITIES section and of each
// block in file order. Where something had to change, it also writes out the text dxflib will
// read. It returns false when the pairs cannot be told apart or no SECTION is found.
bool prescan(std::string_view bytes, Scan& scan) {
  std::vector<Pair> pairs;
  Owned owned;
  const bool binary = bytes.substr(0, kBinarySentinel.size()) == kBinarySentinel;
  scan.binary = binary;
  if (!binary) pairs.reserve(bytes.size() / 8);
  // A binary file is rewritten whatever it holds, since dxflib is given text.
  scan.changed = binary;
  if (!(binary ? binary_pairs(bytes, pairs, owned, scan.number_fault)
              : text_pairs(bytes, pairs, scan.changed, scan.number_fault))) {
    return false;
  }
  bool sections = false;
  for (const Pair& pair : pairs) sections = sections || (pair.code == 0 && trim(pair.value) == "SECTION");
  if (!sections) return false;

  std::string section;
  // Where entities are being listed at the moment, or null outside ENTITIES and outside a block.
  // It may point into scan.blocks, whose map nodes stay in place while further blocks are added.
  std::vector<Entry>* container = nullptr;
  for (std::size_t i = 0; i < pairs.size(); ++i) {
    if (pairs[i].code != 0) continue;
    // Stored back trimmed, so that match_counts, the comparisons below and the rewritten text all
    // see the bare type name.
    pairs[i].value = trim(pairs[i].value);
    std::size_t end = i + 1;
    while (end < pairs.size() && pairs[end].code != 0) ++end;
    const std::string_view type = pairs[i].value;
    match_counts(pairs, i, end, owned, scan.changed);
    if (type == "SECTION") {
      section.clear();
      for (std::size_t j = i + 1; j < end; ++j) {
        if (pairs[j].code == 2) section = std::string(trim(pairs[j].value));
      }
      container = section == "ENTITIES" ? &scan.top : nullptr;
    } else if (type == "ENDSEC") {
      section.clear();
      container = nullptr;
    } else if (section == "BLOCKS" && type == "BLOCK") {
      std::string name;
      for (std::size_t j = i + 1; j < end && name.empty(); ++j) {
        if (pairs[j].code == 2) name = lower(trim(pairs[j].value));
      }
      // A name defined twice keeps its last definition, as the collector does.
      container = &scan.blocks[name];
      container->clear();
    } else if (section == "BLOCKS" && type == "ENDBLK") {
      container = nullptr;
    } else if (container && type != "VERTEX" && type != "SEQEND") {
      // Types the reader does not read are listed too, so that the walk can name them as skipped.
      // VERTEX and SEQEND are left off because they belong to the POLYLINE before them, which
      // makes a single record.
      container->push_back({std::string(type), is_read_type(type), pairs[i].at});
    }
    // Steps over the groups of this entity; the loop's own increment then lands on the next group
    // of code 0.
    i = end - 1;
  }
  // With nothing changed, scan.text stays empty and dxflib reads the file's own bytes.
  if (!scan.changed) return true;
  scan.text.reserve(bytes.size() + bytes.size() / 8);
  // Codes were limited to -5 to 1071 when parsed, so four characters are the most one can take.
  char code[8];
  for (const Pair& pair : pairs) {
    scan.text.append(code, std::to_chars(code, code + sizeof code, pair.code).ptr);
    scan.text += '\n';
    scan.text += pair.value;
    scan.text += '\n';
  }
  return true;
}

// The bytes read in place, without a copy.
class ViewBuffer : public std::streambuf {
public:
  explicit ViewBuffer(std::string_view bytes) {
    char* begin = const_cast<char*>(bytes.data());  // only ever read
    // The whole view is the get area from the start, so the base class's default underflow, which
    // reports the end of the input, is all that is needed once it is used up. The bytes must
    // outlive the buffer.
    setg(begin, begin, begin + bytes.size());
  }
};

// ---- What dxflib reports -----------------------------------------------------------------------

struct Vec3d {
  double x = 0.0, y = 0.0, z = 0.0;
};

struct Vertex {
  Vec3d at;
  double bulge = 0.0;
};

enum class Kind : std::uint8_t { point, line, arc, circle, ellipse, polyline, spline, insert };

struct Record {
  Kind kind = Kind::point;
  std::string layer;
  Vec3d normal{0.0, 0.0, 1.0};
  // An INSERT is the longest and fills all eleven. Collector::add copies without checking the
  // length, so a kind with more numbers needs a larger array; slots a kind does not fill stay
  // zero.
  std::array<double, 11> numbers{};  // the entity's own numbers, by kind
  std::vector<Vertex> vertices;  // polyline vertices; spline control points with the weight as bulge
  std::vector<double> knots;
  std::vector<Vec3d> fit_points;
  Vec3d start_tangent, end_tangent;  // a spline's, zero where the file gives none
  int flags = 0;
  int degree = 0;
  std::string block;
};

struct Block {
  Vec3d base;
  std::vector<Record> records;
};

// Receives dxflib's callbacks and stores each entity as a Record, in the drawing's list or in that
// of the block being defined. Vertices, knots, control points and fit points come in callbacks of
// their own after their entity, and are attached to the last record if it is of the right kind;
// otherwise they are dropped.
class Collector : public DL_CreationAdapter {
public:
  std::vector<Record> top;
  std::map<std::string, Block> blocks;
  std::vector<std::string> layers;
  std::optional<int> units;

  void addLayer(const DL_LayerData& data) override {
    if (!data.name.empty()) layers.push_back(data.name);
  }
  void addBlock(const DL_BlockData& data) override {
    Block& block = blocks[lower(data.name)];
    block.base = {single(data.bpx), single(data.bpy), single(data.bpz)};
    // A second definition of the same name starts afresh, in step with the list the pre-scan
    // cleared. The pointer taken next stays valid because a map does not move its values when
    // other blocks are added.
    block.records.clear();
    into_ = &block.records;
  }
  void endBlock() override { into_ = &top; }
  void setVariableInt(const std::string& key, int value, int) override {
    if (key == "$INSUNITS") units = value;
  }
  void addPoint(const DL_PointData& d) override { add(Kind::point, {d.x, d.y, d.z}); }
  void addLine(const DL_LineData& d) override { add(Kind::line, {d.x1, d.y1, d.z1, d.x2, d.y2, d.z2}); }
  void addArc(const DL_ArcData& d) override { add(Kind::arc, {d.cx, d.cy, d.cz, d.radius, d.angle1, d.angle2}); }
  void addCircle(const DL_CircleData& d) override { add(Kind::circle, {d.cx, d.cy, d.cz, d.radius}); }
  void addEllipse(const DL_EllipseData& d) override {
    add(Kind::ellipse, {d.cx, d.cy, d.cz, d.mx, d.my, d.mz, d.ratio, d.angle1, d.angle2});
  }
  void addPolyline(const DL_PolylineData& d) override {
    Record& record = add(Kind::polyline, {d.elevation});
    record.flags = d.flags;
  }
  void addVertex(const DL_VertexData& d) override {
    if (Record* record = last(Kind::polyline)) {
      record->vertices.push_back({{single(d.x), single(d.y), single(d.z)}, single(d.bulge)});
    }
  }
  void addSpline(const DL_SplineData& d) override {
    Record& record = add(Kind::spline, {});
    record.flags = d.flags;
    // Capped before the cast so that a huge unsigned degree cannot become a negative int. spline()
    // still compares the degree with the number of control points.
    record.degree = static_cast<int>(std::min<unsigned>(d.degree, 1000));
    record.start_tangent = {single(d.tangentStartX), single(d.tangentStartY), single(d.tangentStartZ)};
    record.end_tangent = {single(d.tangentEndX), single(d.tangentEndY), single(d.tangentEndZ)};
  }
  void addControlPoint(const DL_ControlPointData& d) override {
    if (Record* record = last(Kind::spline)) {
      record->vertices.push_back({{single(d.x), single(d.y), single(d.z)}, single(d.w)});
    }
  }
  void addKnot(const DL_KnotData& d) override {
    if (Record* record = last(Kind::spline)) record->knots.push_back(single(d.k));
  }
  void addFitPoint(const DL_FitPointData& d) override {
    if (Record* record = last(Kind::spline)) record->fit_points.push_back({single(d.x), single(d.y), single(d.z)});
  }
  // The order is fixed by how insert() reads it: 0 to 2 the insertion point, 3 to 5 the scales, 6
  // the turn in degrees, 7 and 8 the columns and rows, 9 and 10 their spacings.
  void addInsert(const DL_InsertData& d) override {
    Record& record = add(Kind::insert, {d.ipx, d.ipy, d.ipz, d.sx, d.sy, d.sz, d.angle, static_cast<double>(d.cols),
                                        static_cast<double>(d.rows), d.colSp, d.rowSp});
    record.block = lower(d.name);
  }

private:
  std::vector<Record>* into_ = &top;

  // Layer and extrusion are taken from the adapter's current state, so they must be read during
  // the entity's own callback. The returned reference points into the vector and holds only until
  // the next record is added.
  Record& add(Kind kind, std::initializer_list<double> numbers) {
    Record record;
    record.kind = kind;
    record.layer = attributes.getLayer();
    std::size_t i = 0;
    for (double n : numbers) record.numbers[i++] = single(n);
    const double* direction = getExtrusion()->getDirection();
    record.normal = {single(direction[0]), single(direction[1]), single(direction[2])};
    into_->push_back(std::move(record));
    return into_->back();
  }
  Record* last(Kind kind) {
    if (into_->empty() || into_->back().kind != kind) return nullptr;
    return &into_->back();
  }
};

// ---- Placement and conversion ------------------------------------------------------------------

// x' = m * (x, y, z, 1)
struct Affine {
  std::array<std::array<double, 4>, 3> m{{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

  Vec3d point(Vec3d p) const {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
  }
  // For directions and axes: the translation column is left out, so moving a block does not alter
  // them.
  Vec3d vector(Vec3d v) const {
    return {m[0][0] * v.x + m[0][1] * v.y + m[0][2] * v.z, m[1][0] * v.x + m[1][1] * v.y + m[1][2] * v.z,
            m[2][0] * v.x + m[2][1] * v.y + m[2][2] * v.z};
  }
  // The product applies `other` first and then this one, so a chain of placements reads from right
  // to left.
  Affine operator*(const Affine& other) const {
    Affine out;
    for (int r = 0; r < 3; ++r) {
      for (int c = 0; c < 4; ++c) {
        // The fourth row of both matrices is taken as 0 0 0 1, so this matrix's own translation
        // enters the last column alone.
        double sum = c == 3 ? m[r][3] : 0.0;
        for (int k = 0; k < 3; ++k) sum += m[r][k] * other.m[k][c];
        out.m[r][c] = sum;
      }
    }
    return out;
  }
};

Vec3d cross(Vec3d a, Vec3d b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
Vec3d unit(Vec3d v) {
  const double length = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
  return length > 0.0 ? Vec3d{v.x / length, v.y / length, v.z / length} : Vec3d{0.0, 0.0, 1.0};
}

// The object coordinate system of an entity drawn in the plane of `normal`, by the format's
// arbitrary-axis rule; the identity for the usual +Z.
Affine object_frame(Vec3d normal) {
  // A normal of (0,0,-1) gives ax = (-1,0,0) and ay = (0,1,0), so the entity's point (2,3,0) lands
  // at (-2,3,0). That is how a flipped entity comes to be mirrored in plane_map. A zero normal
  // ends up as +Z through unit().
  if (normal.x == 0.0 && normal.y == 0.0 && normal.z > 0.0) return {};
  const Vec3d n = unit(normal);
  const Vec3d ax = unit(std::abs(n.x) < 1.0 / 64 && std::abs(n.y) < 1.0 / 64 ? cross({0, 1, 0}, n) : cross({0, 0, 1}, n));
  const Vec3d ay = unit(cross(n, ax));
  Affine frame;
  frame.m = {{{ax.x, ay.x, n.x, 0}, {ax.y, ay.y, n.y, 0}, {ax.z, ay.z, n.z, 0}}};
  return frame;
}

Affine translate(Vec3d by) {
  Affine out;
  out.m[0][3] = by.x;
  out.m[1][3] = by.y;
  out.m[2][3] = by.z;
  return out;
}

// How the plane's own x, y axes land on the drawing: a turn, maybe a mirror, and one scale, when the
// map is a similarity.
struct PlaneMap {
  double a = 1, b = 0, c = 0, d = 1;  // [[a, b], [c, d]]
  bool similar = true;
  bool mirrored = false;
  double scale = 1.0;
  double turn = 0.0;
};

PlaneMap plane_map(const Affine& placed) {
  PlaneMap map;
  map.a = placed.m[0][0];
  map.b = placed.m[0][1];
  map.c = placed.m[1][0];
  map.d = placed.m[1][1];
  // The determinant carries both facts: its sign tells a mirror, and the root of its size is the
  // length scale, so a doubling in x and y has determinant 4 and scale 2.
  const double det = map.a * map.d - map.b * map.c;
  map.mirrored = det < 0.0;
  map.scale = std::sqrt(std::abs(det));
  const double size = std::abs(map.a) + std::abs(map.b) + std::abs(map.c) + std::abs(map.d);
  const double tolerance = 1e-9 * size;
  // A turn with one scale has a = d and b = -c, and a mirrored one a = -d and b = c. The tolerance
  // grows with the entries, so a tiny or a huge drawing is judged alike. A zero determinant, a
  // plane seen edge-on, is not similar.
  map.similar = det != 0.0 && (map.mirrored ? std::abs(map.a + map.d) <= tolerance && std::abs(map.b - map.c) <= tolerance
                                            : std::abs(map.a - map.d) <= tolerance && std::abs(map.b + map.c) <= tolerance);
  map.turn = std::atan2(map.c, map.a);
  return map;
}

// The semi-axes and the major axis's direction of the ellipse x = A (cos t, sin t).
struct Axes {
  double major = 0.0, minor = 0.0, angle = 0.0;
};
Axes principal_axes(double a, double b, double c, double d) {
  // Splits the matrix into a turning part (e, h) and a mirroring part (f, g); the sum and the
  // difference of their lengths are the semi-axes. For a = 1, d = 3 and b = c = 0, q = 2 and r =
  // 1, so the axes are 3 and 1 and the angle is pi/2, along y.
  const double e = (a + d) / 2, f = (a - d) / 2, g = (c + b) / 2, h = (c - b) / 2;
  const double q = std::hypot(e, h), r = std::hypot(f, g);
  return {q + r, std::abs(q - r), (std::atan2(g, f) + std::atan2(h, e)) / 2};
}

// A curve shorter than this the sketch would take for a point: what the drawing's scale and unit
// make of its lengths is held to it, and a curve under it is left out, named.
std::string number_words(double value) {
  char digits[32];
  return std::string(digits, std::to_chars(digits, digits + sizeof digits, value).ptr);
}
const std::string kShorterThanASketchHolds =
    "shorter than " + number_words(tolerance::kMinimumFeature) + " mm, the least a sketch holds";
bool shorter_than_a_sketch_holds(Vec2 a, Vec2 b) {
  const double dx = b.x - a.x, dy = b.y - a.y;
  return dx * dx + dy * dy < tolerance::kMinimumFeature * tolerance::kMinimumFeature;
}

// Walks the pre-scan's entries and the collector's records side by side, expands each INSERT
// through its block and writes millimetre curves into the drawing. It keeps references to all
// three and Far points at entries of the scan, so they must outlive it. The visit count and the
// open-block stack span the whole walk, not one container.
class Walker {
public:
  Walker(const Scan& scan, const Collector& collected, double unit, DxfDrawing& drawing)
      : scan_(scan), collected_(collected), unit_(unit), drawing_(drawing) {}

  void walk() { walk_container(scan_.top, collected_.top, Affine{}, 0); }
  double largest() const { return largest_; }
  // The first point met past the model's reach, and where: the entity that drew it and the
  // drawing's own entity (an INSERT, where it is another) that placed it there.
  struct Far {
    Vec2 at;
    const Entry* entity = nullptr;
    const Entry* placed_by = nullptr;
  };
  const std::optional<Far>& far() const { return far_; }
  // What entities the reader reads were left out and why, apart from what it reads none of.
  const std::vector<std::string>& left_out() const { return left_out_; }

private:
  const Scan& scan_;
  const Collector& collected_;
  double unit_;
  DxfDrawing& drawing_;
  double largest_ = 0.0;
  std::uint64_t visits_ = 0;
  std::vector<std::string> stack_;
  const Entry* entity_ = nullptr;
  const Entry* top_ = nullptr;
  std::optional<Far> far_;
  std::vector<std::string> left_out_;

  void skip(std::string text) {
    for (const std::string& seen : drawing_.skipped) {
      if (seen == text) return;
    }
    drawing_.skipped.push_back(std::move(text));
  }
  // An entity of a kind the reader reads, left out for why the text says.
  void leave_out(std::string text) {
    if (std::find(left_out_.begin(), left_out_.end(), text) == left_out_.end()) left_out_.push_back(text);
    skip(std::move(text));
  }
  void reach(double value) {
    // A NaN, once met, stays: no later comparison with it is true. read_dxf turns a largest value
    // that is not finite into a resolution of 0.
    if (std::abs(value) > largest_ || std::isnan(value)) largest_ = std::isnan(value) ? value : std::abs(value);
  }
  // A point the drawing reaches, in millimetres on the sketch's plane.
  void reach(Vec2 point) {
    reach(point.x);
    reach(point.y);
    // Only the first such point is kept. The walk goes on regardless, and read_dxf refuses the
    // whole drawing afterwards.
    if (!far_ && !(within_model_reach(point.x) && within_model_reach(point.y))) far_ = Far{point, entity_, top_};
  }
  // The point of a circle of radius `r` about `centre` farthest along x.
  void reach(Vec2 centre, double r) {
    reach(r);
    // copysign steps away from the origin: a centre at x = -5 with radius 2 reaches -7, not -3.
    reach(Vec2{centre.x + std::copysign(r, centre.x), centre.y});
  }
  // The one place where a point loses its z and takes the drawing's unit. Radii and axis lengths
  // do not pass through here, so each must be multiplied by unit_ where it is computed.
  Vec2 place(const Affine& placed, Vec3d p) {
    const Vec3d q = placed.point(p);
    const Vec2 out{q.x * unit_, q.y * unit_};
    reach(out);
    return out;
  }
  void emit(CurveKind kind, std::vector<double> params, const std::string& layer,
            std::optional<SplineData> spline = std::nullopt) {
    drawing_.curves.push_back({kind, std::move(params), std::move(spline), layer});
  }

  void walk_container(const std::vector<Entry>& entries, const std::vector<Record>& records, const Affine& placed,
                      int depth) {
    std::size_t next = 0;
    for (const Entry& entry : entries) {
      if (!entry.read) {
        skip(entry.type.empty() ? "unknown entity" : entry.type);
        continue;
      }
      // `next` moves on for read entries alone, since the others have no record. Fewer records
      // than entries ends the container here instead of reading past the list.
      if (next >= records.size()) break;
      if (++visits_ > dxf_visit_budget) {
        leave_out("INSERT past the visit budget");
        return;
      }
      entity_ = &entry;
      // Set at the outermost level alone, so while a block is being expanded it still names the
      // drawing's own INSERT.
      if (depth == 0) top_ = &entry;
      convert(entry.type, records[next++], placed, depth);
    }
  }

  // Circles, arcs, polylines and inserts are stored in the plane of their normal and need
  // object_frame first. Points, lines, ellipses and splines are stored in the coordinates of their
  // container and take `placed` as it is.
  void convert(const std::string& type, const Record& record, const Affine& placed, int depth) {
    const std::array<double, 11>& n = record.numbers;
    switch (record.kind) {
      case Kind::point: {
        const Vec2 p = place(placed, {n[0], n[1], n[2]});
        return emit(CurveKind::point, {p.x, p.y}, record.layer);
      }
      case Kind::line: {
        const Vec2 a = place(placed, {n[0], n[1], n[2]});
        const Vec2 b = place(placed, {n[3], n[4], n[5]});
        if (a.x == b.x && a.y == b.y) return leave_out("LINE zero length");
        if (shorter_than_a_sketch_holds(a, b)) return leave_out("LINE " + kShorterThanASketchHolds);
        return emit(CurveKind::line, {a.x, a.y, b.x, b.y}, record.layer);
      }
      case Kind::circle:
        return circle(record, placed * object_frame(record.normal));
      case Kind::arc:
        return arc(record, placed * object_frame(record.normal));
      case Kind::ellipse:
        return ellipse(record, placed);
      case Kind::polyline:
        return polyline(type, record, placed);
      case Kind::spline:
        return spline(record, placed);
      case Kind::insert:
        return insert(record, placed, depth);
    }
  }

  void circle(const Record& record, const Affine& placed) {
    const std::array<double, 11>& n = record.numbers;
    // Written as a negated comparison so that a NaN radius is left out as well as zero and
    // negative ones.
    if (!(n[3] > 0.0)) return leave_out("CIRCLE zero radius");
    const Vec2 centre = place(placed, {n[0], n[1], n[2]});
    const PlaneMap map = plane_map(placed);
    if (map.similar) {
      const double r = n[3] * map.scale * unit_;
      reach(centre, r);
      if (r < tolerance::kMinimumFeature) return leave_out("CIRCLE of a radius " + kShorterThanASketchHolds);
      return emit(CurveKind::circle, {centre.x, centre.y, r}, record.layer);
    }
    // An uneven scale or a tilted plane draws a circle as an ellipse.
    const double r = n[3] * unit_;
    // The radius goes into the matrix, so the axes come out in millimetres at once.
    const Axes axes = principal_axes(map.a * r, map.b * r, map.c * r, map.d * r);
    if (!(axes.minor > 0.0)) return leave_out("CIRCLE seen edge-on");
    reach(centre, axes.major);
    if (axes.minor < tolerance::kMinimumFeature) return leave_out("CIRCLE of a radius " + kShorterThanASketchHolds);
    // The sketch's ellipse is stored as its centre, one focus and the minor radius. Axes of 5 and
    // 3 put the focus 4 from the centre; the max keeps rounding from giving the root a negative
    // value when the axes are nearly equal.
    const double focal = std::sqrt(std::max(axes.major * axes.major - axes.minor * axes.minor, 0.0));
    emit(CurveKind::ellipse,
         {centre.x, centre.y, centre.x + std::cos(axes.angle) * focal, centre.y + std::sin(axes.angle) * focal,
          axes.minor},
         record.layer);
  }

  void arc(const Record& record, const Affine& placed) {
    const std::array<double, 11>& n = record.numbers;
    if (!(n[3] > 0.0)) return leave_out("ARC zero radius");
    const PlaneMap map = plane_map(placed);
    // Under such a map the arc would be part of an ellipse, which ellipse() leaves out too.
    if (!map.similar) return leave_out("ARC scaled unevenly");
    const Vec2 centre = place(placed, {n[0], n[1], n[2]});
    const double r = n[3] * map.scale * unit_;
    reach(centre, r);
    if (r < tolerance::kMinimumFeature) return leave_out("ARC of a radius " + kShorterThanASketchHolds);
    double start = n[4] * kDegree, end = n[5] * kDegree;
    if (map.mirrored) {
      // A mirror sends angle x to turn - x and reverses the direction, so the ends trade places to
      // keep the arc counter-clockwise. Mirrored in x, where turn is 180 degrees, an arc from 0 to
      // 90 becomes one from 90 to 180.
      const double from = map.turn - end, to = map.turn - start;
      start = from;
      end = to;
    } else {
      start += map.turn;
      end += map.turn;
    }
    emit(CurveKind::arc,
         {centre.x, centre.y, r, start, end, centre.x + r * std::cos(start), centre.y + r * std::sin(start),
          centre.x + r * std::cos(end), centre.y + r * std::sin(end)},
         record.layer);
  }

  void ellipse(const Record& record, const Affine& placed) {
    const std::array<double, 11>& n = record.numbers;
    const Vec3d axis{n[3], n[4], n[5]};
    // The file gives the major axis as a vector from the centre and the minor one as a ratio,
    // n[6]. The minor direction is the normal crossed with the major axis, and both are then
    // placed as directions.
    const Vec3d across = cross(unit(record.normal), axis);
    const Vec3d major = placed.vector(axis), minor = placed.vector({across.x * n[6], across.y * n[6], across.z * n[6]});
    const double mx = major.x * unit_, my = major.y * unit_, nx = minor.x * unit_, ny = minor.y * unit_;
    double d = std::hypot(mx, my), e = std::hypot(nx, ny);
    double angle = std::atan2(my, mx);
    // An uneven scale can leave the two placed axes no longer perpendicular, though they still
    // describe the ellipse. The dot product is compared with their lengths, so the test does not
    // depend on size.
    if (std::abs(mx * nx + my * ny) > 1e-12 * d * e) {
      // Conjugate rather than principal after the placement: find the axes again.
      const Axes axes = principal_axes(mx, nx, my, ny);
      d = axes.major;
      e = axes.minor;
      angle = axes.angle;
    } else if (e > d) {
      // Still perpendicular, but the placement stretched the minor axis past the major one. The
      // longer must come first, since the focus lies along it.
      std::swap(d, e);
      angle = std::atan2(ny, nx);
    }
    if (!(d > 0.0) || !(e > 0.0)) return leave_out("ELLIPSE degenerate axes");
    // Only a full turn is kept, so 0 to pi is left out. The slack is needed because the numbers
    // were rounded to single precision, where 2pi itself is off by about 2e-7.
    if (!(std::abs(std::abs(n[8] - n[7]) - kTwoPi) <= 0.0001)) return leave_out("ELLIPSE partial (elliptical arc)");
    const Vec2 centre = place(placed, {n[0], n[1], n[2]});
    reach(centre, d);
    reach(e);
    if (e < tolerance::kMinimumFeature) return leave_out("ELLIPSE of a minor radius " + kShorterThanASketchHolds);
    const double focal = std::sqrt(std::max(d * d - e * e, 0.0));
    emit(CurveKind::ellipse,
         {centre.x, centre.y, centre.x + std::cos(angle) * focal, centre.y + std::sin(angle) * focal, e}, record.layer);
  }

  void polyline(const std::string& type, const Record& record, const Affine& placed) {
    const bool light = type == "LWPOLYLINE";
    // These bits are looked at for the older POLYLINE alone. Past this point its vertices are
    // taken to lie in one plane.
    if (!light && (record.flags & (16 | 64))) return leave_out("POLYLINE mesh");
    if (!light && (record.flags & 8)) return leave_out("POLYLINE 3D");
    if (record.vertices.size() < 2) return leave_out(light ? "LWPOLYLINE too few vertices" : "POLYLINE too few vertices");
    const Affine frame = placed * object_frame(record.normal);
    const PlaneMap map = plane_map(frame);
    const double elevation = record.numbers[0];
    std::vector<Vec2> at;
    at.reserve(record.vertices.size());
    for (const Vertex& v : record.vertices) at.push_back(place(frame, {v.at.x, v.at.y, light ? elevation : v.at.z}));
    const bool closed = (record.flags & 1) != 0;
    const std::size_t count = record.vertices.size();
    // A closed polyline has one segment more, from the last vertex back to the first: four
    // vertices give four segments closed and three open. Each segment takes the bulge of the
    // vertex it starts from.
    for (std::size_t i = 0; i < (closed ? count : count - 1); ++i) {
      const Vec2 p1 = at[i], p2 = at[(i + 1) % count];
      if (p1.x == p2.x && p1.y == p2.y) {
        leave_out("POLYLINE zero-length segment");
        continue;
      }
      if (shorter_than_a_sketch_holds(p1, p2)) {
        leave_out("POLYLINE segment " + kShorterThanASketchHolds);
        continue;
      }
      double bulge = record.vertices[i].bulge;
      if (bulge != 0.0 && !map.similar) {
        leave_out("POLYLINE arc scaled unevenly");
        continue;
      }
      // A mirror turns a counter-clockwise arc into a clockwise one, and the sign of the bulge is
      // what says which it is.
      if (map.mirrored) bulge = -bulge;
      segment(p1, p2, bulge, record.layer);
    }
  }

  void segment(Vec2 p1, Vec2 p2, double bulge, const std::string& layer) {
    // A bulge is the tangent of a quarter of the arc's angle, so 2t is half that angle. From (0,0)
    // to (2,0) with bulge 1, sin2t is 1, r is 1 and the centre is (1,0): the half circle below the
    // chord.
    const double t = std::atan(bulge);
    const double sin2t = std::sin(2 * t);
    if (bulge == 0.0 || sin2t == 0.0) return emit(CurveKind::line, {p1.x, p1.y, p2.x, p2.y}, layer);
    const double chord = std::hypot(p2.x - p1.x, p2.y - p1.y);
    // h turns negative once the bulge passes 1 in size, which moves the centre to the other side
    // of the chord, as an arc of more than half a turn needs.
    const double r = chord / 2 / std::abs(sin2t), h = std::cos(2 * t), s = bulge > 0 ? 1.0 : -1.0;
    const double mx = (p1.x + p2.x) / 2, my = (p1.y + p2.y) / 2;
    const double cx = mx - (p2.y - p1.y) / chord * s * h * r, cy = my + (p2.x - p1.x) / chord * s * h * r;
    const double a1 = std::atan2(p1.y - cy, p1.x - cx), a2 = std::atan2(p2.y - cy, p2.x - cx);
    reach(Vec2{cx, cy}, r);
    if (bulge > 0) return emit(CurveKind::arc, {cx, cy, r, a1, a2, p1.x, p1.y, p2.x, p2.y}, layer);
    // A negative bulge runs clockwise, so the ends are exchanged to store the same arc
    // counter-clockwise.
    emit(CurveKind::arc, {cx, cy, r, a2, a1, p2.x, p2.y, p1.x, p1.y}, layer);
  }

  void spline(const Record& record, const Affine& placed) {
    const std::size_t poles = record.vertices.size();
    const int degree = record.degree;
    if (poles == 0 && record.fit_points.size() > 1) return fit_spline(record, placed);
    // The test for a degree of at least 1 comes first, so the cast to an unsigned size never sees
    // a negative number.
    if (!(poles > 1 && degree >= 1 && static_cast<std::size_t>(degree) < poles)) {
      return leave_out("SPLINE too few control points");
    }
    if (!record.fit_points.empty()) skip("SPLINE fit points");
    if (record.knots.empty()) return leave_out("SPLINE no knots");
    SplineData data;
    data.degree = degree;
    data.periodic = (record.flags & 2) != 0;
    std::vector<double> distinct;
    for (double knot : record.knots) {
      // Equal neighbouring knots collapse into one value with a count: 0 0 0 1 1 1 becomes the
      // values 0 and 1 with multiplicities 3 and 3. There is thus one multiplicity for each
      // distinct knot.
      if (!distinct.empty() && distinct.back() == knot) {
        ++data.multiplicities.back();
      } else {
        distinct.push_back(knot);
        data.multiplicities.push_back(1);
      }
    }
    std::vector<double> params;
    params.reserve(3 * poles + distinct.size() + 4);
    for (const Vertex& v : record.vertices) {
      const Vec2 p = place(placed, v.at);
      params.push_back(p.x);
      params.push_back(p.y);
    }
    // The parameters are laid out as all poles in x, y pairs, then one weight per pole, the
    // distinct knots, and last four numbers that repeat the first pole twice. fit_spline() ends
    // its list the same way.
    for (const Vertex& v : record.vertices) params.push_back(v.bulge);
    params.insert(params.end(), distinct.begin(), distinct.end());
    params.insert(params.end(), {params[0], params[1], params[0], params[1]});
    emit(CurveKind::spline, std::move(params), record.layer, std::move(data));
  }

  // A spline the file gives by the points it passes through alone: the spline through them, of the
  // file's degree where they are enough for it, leaving each end along the file's tangent there.
  void fit_spline(const Record& record, const Affine& placed) {
    FitSplineInput fit;
    fit.closed = (record.flags & 1) != 0;
    for (const Vec3d& point : record.fit_points) {
      const Vec2 p = place(placed, point);
      fit.fitPoints.push_back({p.x, p.y});
    }
    // A closed curve comes back to its first point by itself.
    if (fit.closed && fit.fitPoints.size() > 2 && fit.fitPoints.front().x == fit.fitPoints.back().x &&
        fit.fitPoints.front().y == fit.fitPoints.back().y) {
      fit.fitPoints.pop_back();
    }
    const std::size_t count = fit.fitPoints.size();
    if (count > kMaxFitPoints) {
      return leave_out("SPLINE through more than " + std::to_string(kMaxFitPoints) +
                       " fit points, the most a spline is fitted through");
    }
    // At least two points are left here, since the caller needs more than one and the closing
    // point is dropped only from three or more, so the upper bound is at least 1. Degree 3 through
    // three points becomes 2, and a missing degree becomes 1.
    fit.degree = static_cast<std::uint32_t>(std::clamp<std::size_t>(std::size_t(std::max(record.degree, 1)), 1, count - 1));
    const auto tangent = [&](Vec3d direction, std::uint32_t index) {
      const Vec3d along = placed.vector(direction);
      const double length = std::hypot(along.x, along.y);
      // A zero vector means the file gave no tangent, and one that the placement turns square to
      // the plane has no direction left either. A closed curve takes none.
      if (!fit.closed && length > 0.0) fit.fitTangents.push_back({index, {along.x / length, along.y / length}, {}});
    };
    tangent(record.start_tangent, 0);
    tangent(record.end_tangent, static_cast<std::uint32_t>(count - 1));
    BuiltShape shape;
    if (!interpolate_spline(fit, shape).code.empty() || shape.curves.size() != 1 || !shape.curves[0].spline) {
      return leave_out("SPLINE through fit points Kelvo could not interpolate");
    }
    ShapeCurve& curve = shape.curves[0];
    SplineData data;
    data.degree = curve.spline->degree;
    data.periodic = curve.spline->periodic;
    data.multiplicities = curve.spline->multiplicities;
    std::vector<double> params = std::move(curve.params);
    // Each pole has three numbers, x, y and weight, and each multiplicity has one knot, so what
    // remains after the knots divides by three.
    const std::size_t poles = (params.size() - data.multiplicities.size()) / 3;
    // The fitted poles can lie beyond the points they pass through, which place() has already
    // counted.
    for (std::size_t i = 0; i < poles; ++i) reach(Vec2{params[2 * i], params[2 * i + 1]});
    params.insert(params.end(), {params[0], params[1], params[0], params[1]});
    emit(CurveKind::spline, std::move(params), record.layer, std::move(data));
  }

  void insert(const Record& record, const Affine& placed, int depth) {
    const auto found = collected_.blocks.find(record.block);
    const auto entries = scan_.blocks.find(record.block);
    // The block must be known to both the collector and the pre-scan, because their two lists are
    // walked together.
    if (found == collected_.blocks.end() || entries == scan_.blocks.end()) return leave_out("INSERT of an undefined block");
    if (depth >= dxf_max_insert_depth) return leave_out("INSERT nested too deep");
    // The stack holds the blocks open on the way down to here, so a block that reaches itself
    // through others is caught too, while one used twice side by side is not.
    for (const std::string& open : stack_) {
      if (open == record.block) return leave_out("INSERT of a block inside itself");
    }
    const std::array<double, 11>& n = record.numbers;
    // Drawn at scale 0 the block is a point, which no curve of it can be.
    if (n[3] == 0.0 || n[4] == 0.0) return leave_out("INSERT at scale 0");
    const double turn = n[6] * kDegree;
    Affine rotate;
    rotate.m = {{{std::cos(turn), -std::sin(turn), 0, 0}, {std::sin(turn), std::cos(turn), 0, 0}, {0, 0, 1, 0}}};
    Affine scale;
    scale.m = {{{n[3], 0, 0, 0}, {0, n[4], 0, 0}, {0, 0, n[5], 0}}};
    const Vec3d base = found->second.base;
    // With `block` below, a point is moved by the base, scaled, shifted to its cell, turned and
    // put at the insertion point. For base (1,0), scale 2, turn 90 degrees and insertion at
    // (10,0), the point (2,0) goes to (1,0), (2,0), (0,2) and ends at (10,2). The array spacing is
    // turned but not scaled.
    const Affine frame = placed * object_frame(record.normal) * translate({n[0], n[1], n[2]}) * rotate;
    const Affine block = scale * translate({-base.x, -base.y, -base.z});
    // No columns or rows counts as one, and the upper limit keeps the cast within range. How many
    // cells are really drawn is held by the visit budget.
    const auto columns = static_cast<std::uint64_t>(std::clamp(n[7], 1.0, 1e9));
    const auto rows = static_cast<std::uint64_t>(std::clamp(n[8], 1.0, 1e9));
    stack_.push_back(record.block);
    for (std::uint64_t row = 0; row < rows; ++row) {
      for (std::uint64_t column = 0; column < columns; ++column) {
        // Every cell counts, so an array of empty blocks cannot ask for endless work either.
        if (++visits_ > dxf_visit_budget) {
          leave_out("INSERT past the visit budget");
          // Every way out after the push must pop, or a later INSERT of this block would be taken
          // for one inside itself.
          stack_.pop_back();
          return;
        }
        const Affine cell = frame * translate({static_cast<double>(column) * n[9], static_cast<double>(row) * n[10], 0}) * block;
        walk_container(entries->second, found->second.records, cell, depth + 1);
      }
    }
    stack_.pop_back();
  }
};

// Millimetres to one drawing unit for a $INSUNITS code; code 1, inches, gives 25.4. A code not
// listed gives 0, on which read_dxf keeps the drawing's default scale and does not mark the unit
// as declared.
double unit_scale(int code) {
  switch (code) {
    case 1: return 25.4;
    case 2: return 304.8;
    case 4: return 1.0;
    case 5: return 10.0;
    case 6: return 1000.0;
    case 7: return 1000000.0;
    case 8: return 0.0000254;
    case 9: return 0.0254;
    case 10: return 914.4;
    case 11: return 0.0000001;
    case 12: return 0.000001;
    case 13: return 0.001;
    case 14: return 100.0;
    case 15: return 10000.0;
    case 16: return 100000.0;
    case 17: return 1e12;
    default: return 0.0;
  }
}

void refuse_unreadable(DxfReadError& error) {
  error.kind = DxfReadError::Kind::unreadable;
  error.reason.set("dxf_read.unreadable",
                   "Those bytes could not be read as a DXF drawing; check the file is a DXF (ASCII or binary) and is "
                   "not truncated",
                   {});
}

}  // namespace

// Runs the pre-scan, then dxflib, then the walk, each relying on the one before. An unreadable or
// out-of-reach drawing comes back empty with the error set; one with no geometry comes back with
// its layers and skipped list as well as the error.
DxfDrawing read_dxf(std::string_view bytes, DxfReadError& error) {
  error = {};
  if (bytes.empty()) {
    error.kind = DxfReadError::Kind::unreadable;
    error.reason.set("dxf_read.empty_bytes", "That DXF is empty; send the bytes of a DXF drawing");
    return {};
  }
  // A byte-order mark is no part of the first group's code.
  if (bytes.starts_with("\xEF\xBB\xBF")) bytes.remove_prefix(3);
  Scan scan;
  if (!prescan(bytes, scan)) {
    refuse_unreadable(error);
    return {};
  }
  if (const std::optional<DxfNumberFault>& fault = scan.number_fault) {
    error.kind = DxfReadError::Kind::unreadable;
    if (fault->binary) {
      error.reason.set("dxf_read.binary_number_not_finite",
                       "That binary DXF gives group {code} at byte {at} a value that is not a finite number: {value}",
                       {{"code", fault->code}, {"at", fault->at}, {"value", fault->value}});
    } else {
      error.reason.set("dxf_read.number_unreadable",
                       "Line {line} of that DXF gives group {code} the value \"{value}\", which is not a number",
                       {{"line", fault->at}, {"code", fault->code}, {"value", fault->value}});
    }
    return {};
  }
  Collector collected;
  collected.top.reserve(scan.top.size());
  try {
    // The buffer views scan.text or the caller's bytes without owning them, so neither may change
    // while dxflib reads.
    ViewBuffer buffer(scan.changed ? std::string_view(scan.text) : bytes);
    std::istream stream(&buffer);
    DL_Dxf dxf;
    if (!dxf.in(stream, &collected)) {
      refuse_unreadable(error);
      return {};
    }
  } catch (const std::exception&) {
    refuse_unreadable(error);
    return {};
  }

  DxfDrawing drawing;
  drawing.layers = std::move(collected.layers);
  if (collected.units) {
    const double scale = unit_scale(*collected.units);
    if (scale > 0.0) {
      drawing.scale_to_mm = scale;
      drawing.unit_declared = true;
    }
  }
  Walker walker(scan, collected, drawing.scale_to_mm, drawing);
  walker.walk();
  if (const std::optional<Walker::Far>& far = walker.far()) {
    const auto where = [&](const Entry* entity) {
      return "the " + entity->type + (scan.binary ? " at byte " : " on line ") + std::to_string(entity->at);
    };
    std::string met = far->entity ? where(far->entity) : std::string("a point");
    if (far->placed_by && far->placed_by != far->entity) met += ", as " + where(far->placed_by) + " places it,";
    error.kind = DxfReadError::Kind::unreadable;
    error.reason.set(kPastModelReach.id, kPastModelReach.text,
                     {{"format", "DXF"}, {"where", met}, {"x", far->at.x}, {"y", far->at.y}, {"z", 0.0}, {"limit", kModelReach}});
    return {};
  }
  // The resolution is the gap between the largest coordinate and the next single-precision number
  // above it: about 0.00006 mm for 1000.
  const float largest = static_cast<float>(walker.largest());
  drawing.coordinate_resolution_mm =
      std::isfinite(largest) ? static_cast<double>(std::nextafter(largest, INFINITY) - largest) : 0.0;
  // Tells a drawing whose readable entities were all left out, with the reasons joined, from one
  // that held none to begin with.
  if (drawing.curves.empty() && !walker.left_out().empty()) {
    std::string left_out;
    for (const std::string& what : walker.left_out()) left_out += (left_out.empty() ? "" : "; ") + what;
    error.kind = DxfReadError::Kind::no_geometry;
    error.reason.set("dxf_read.everything_left_out",
                     "That DXF holds no geometry Kelvo can import: all it draws was left out ({left_out})",
                     {{"left_out", left_out}});
  } else if (drawing.curves.empty()) {
    error.kind = DxfReadError::Kind::no_geometry;
    error.reason.set("dxf_read.no_geometry",
                     "That DXF holds no geometry Kelvo can import: it has no point, line, circle, arc, ellipse, spline "
                     "or polyline in it. Check the drawing is not made entirely of text, hatches or dimensions",
                     {});
  }
  return drawing;
}

bool dxf_reader_available() { return true; }

}  // namespace kelvo::sketch
