/*
 * Turns curves into the text of a DXF file. The two entry points first count the entities that can
 * be written and gather the layers, then build a DxfWriter from those counts and let write_file
 * emit the sections in order. The counts must be right before the first line is written, because
 * the header carries a handle seed above every entity and record handle, and the records must step
 * around the range held for entities. dxf_writes_entity decides both what is counted and what is
 * written, which keeps the two in step.
 */
#include "plot/dxf_writer.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <cstdio>

namespace kelvo::plot {
namespace dxf_writer_detail {

constexpr double kDegreesPerRadian = 57.29577951308232;
constexpr double kFullTurn = 6.283185307179586;

// Handles the skeleton gives its tables, blocks and dictionaries; no record may take one.
constexpr std::array<std::uint64_t, 22> kFixedHandles{0x1,  0x3,  0x5,  0x6,  0x8,  0x9,  0xA,  0xB,
                                                       0xC,  0xD,  0xE,  0x14, 0x15, 0x16, 0x17, 0x18,
                                                       0x1B, 0x1C, 0x1D, 0x1E, 0x1F, 0x22};

void append_hex(std::string& text, std::uint64_t value) {
  char buffer[24];
  char* const end = std::to_chars(buffer, buffer + sizeof buffer, value, 16).ptr;
  // to_chars writes lower-case digits; handles go out in upper case, so 431 becomes "1AF".
  for (char* c = buffer; c != end; ++c) *c = static_cast<char>(*c >= 'a' && *c <= 'f' ? *c - 'a' + 'A' : *c);
  text.append(buffer, end);
}

// The text of dxf_real, written straight into the file: a file of lines is mostly reals.
void append_real(std::string& text, double value) {
  // Negative zero compares equal as well, so it loses its sign here.
  if (value == 0.0) {
    text += "0.0";
    return;
  }
  if (std::isnan(value)) {
    text += "nan";
    return;
  }
  char buffer[64];
  // Without a precision, to_chars gives the shortest text that reads back as the same double, and
  // it ignores the locale, so the decimal mark stays a point.
  const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value);
  if (error != std::errc{}) {
    text += "0.0";
    return;
  }
  const std::string_view written(buffer, static_cast<std::size_t>(end - buffer));
  text += written;
  // A whole number comes out bare, so 5 becomes "5.0". Text with an exponent, such as "1e+20",
  // already reads as a real and is left alone, and the letters i and n keep "inf" from gaining a
  // fraction.
  if (written.find_first_of(".eEni") == std::string_view::npos) text += ".0";
}

// A closed spline's knots run over more poles than it stores: DXF counts knots = poles + degree +
// 1, so the poles are listed round again as far as the knots reach.
struct SplineNet {
  std::vector<double> knots;
  std::vector<std::size_t> poles;  // positions in the spline's pole list
};

// Pairs the knots with the pole positions to write. An open spline lists its poles once, as
// stored. A periodic one with 4 poles, degree 3 and 11 knots needs 11 - 3 - 1 = 7 poles, listed as
// 0 1 2 3 0 1 2.
SplineNet spline_net(const Spline& spline) {
  SplineNet net;
  const std::size_t n = spline.poles.size();
  net.knots = spline.knots;
  if (!spline.periodic) {
    net.poles.resize(n);
    for (std::size_t i = 0; i < n; ++i) net.poles[i] = i;
    return net;
  }
  const auto p = static_cast<std::size_t>(std::max(spline.degree, 0));
  // Fewer than degree + 2 knots leave no pole to list, and the unsigned subtraction below could
  // wrap round to a huge count; with no poles the modulo would divide by zero. The empty net tells
  // spline_writable to turn the spline down.
  if (n == 0 || net.knots.size() < p + 2) return {};
  const std::size_t count = net.knots.size() - p - 1;
  net.poles.resize(count);
  for (std::size_t i = 0; i < count; ++i) net.poles[i] = i % n;
  return net;
}

bool spline_writable(const Spline& spline) {
  // write_spline looks up weights by pole position, so there must be exactly one for each pole.
  if (spline.knots.empty() || spline.weights.size() != spline.poles.size()) return false;
  return !spline.periodic || !spline_net(spline).poles.empty();
}

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

// A reader takes no "inf" or "nan": an entity holding one is left out rather than written
// unreadable.
bool numbers_finite(const Curve& curve) {
  switch (curve.kind) {
    case CurveKind::point: return finite(curve.start);
    case CurveKind::line: return finite(curve.start) && finite(curve.end);
    case CurveKind::circle: return finite(curve.center) && std::isfinite(curve.radius);
    case CurveKind::arc:
      return finite(curve.center) && std::isfinite(curve.radius) && std::isfinite(curve.start_angle) &&
             std::isfinite(curve.end_angle);
    case CurveKind::ellipse:
      return finite(curve.center) && finite(curve.major_axis) && std::isfinite(curve.radius) &&
             std::isfinite(curve.minor_radius);
    case CurveKind::spline: {
      // The pointer is followed unchecked: callers must have made sure that the curve holds a
      // spline, as dxf_writes_entity does before it calls this.
      const Spline& spline = *curve.spline;
      const auto finite_number = [](double v) { return std::isfinite(v); };
      return std::all_of(spline.poles.begin(), spline.poles.end(), [](Vec2 p) { return finite(p); }) &&
             std::all_of(spline.weights.begin(), spline.weights.end(), finite_number) &&
             std::all_of(spline.knots.begin(), spline.knots.end(), finite_number);
    }
  }
  return false;
}

// The names must match those write_curves_dxf puts in its layer table, or an entity would point at
// a layer the file does not declare.
std::string_view layer_of(Pen pen) {
  switch (pen) {
    case Pen::centerline: return "CENTERLINE";
    case Pen::construction: return "CONSTRUCTION";
    case Pen::outline: break;
  }
  return "0";
}

void append_int(std::string& text, std::int64_t value) {
  char buffer[24];
  const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
  text.append(buffer, end);
}

// The first record of a name wins. The caller's table starts with "0", so a layer of that name
// adds no second record.
void add_layer(std::vector<DxfLayer>& layers, const std::string& name) {
  for (const DxfLayer& layer : layers) {
    if (layer.name == name) return;
  }
  layers.push_back({name, "CONTINUOUS", 0});
}

// The order is fixed by the file format, and `entities` runs inside the open ENTITIES section. No
// extra linetypes are passed, so the record handles taken are one for each layer; the writer's
// record count must equal the number of layers.
void write_file(DxfWriter& writer, const std::vector<DxfLayer>& layers, auto&& entities) {
  writer.write_header();
  writer.write_tables(layers, {});
  writer.write_blocks();
  writer.text_pair(0, "SECTION");
  writer.text_pair(2, "ENTITIES");
  entities();
  writer.text_pair(0, "ENDSEC");
  writer.write_objects();
  writer.text_pair(0, "EOF");
}

}  // namespace dxf_writer_detail

using namespace dxf_writer_detail;

// `entities` sets the size of the handle range kept for entities, from 0x100 up, and `records` is
// how many handles the tables will take for layers and extra linetypes. Both feed the seed in the
// header, so neither can be corrected once writing has begun.
DxfWriter::DxfWriter(std::uint64_t entities, std::uint64_t records) : entities_(entities), records_(records) {
  // A line entity takes about a hundred bytes; the skeleton about three thousand.
  text.reserve(4096 + 128 * entities + 128 * records);
}

void DxfWriter::integer(int code, std::int64_t value) {
  append_int(text, code);
  text += '\n';
  append_int(text, value);
  text += '\n';
}

// Each item of the file is a pair of lines, the group code and then its value. The value goes in
// as it stands, so it must hold no line end: the rest of it would be read as the next code.
void DxfWriter::text_pair(int code, std::string_view value) {
  append_int(text, code);
  text += '\n';
  text += value;
  text += '\n';
}

void DxfWriter::real(int code, double value) {
  append_int(text, code);
  text += '\n';
  append_real(text, value);
  text += '\n';
}

void DxfWriter::handle(int code, std::uint64_t value) {
  append_int(text, code);
  text += '\n';
  append_hex(text, value);
  text += '\n';
}

// Writes the part common to all entities and takes the next entity handle, so it must run once for
// each entity counted in the constructor. An empty linetype, colour 0 or a negative lineweight
// leaves its pair out, and the entity then follows its layer. "1F" is the model space record,
// which owns every entity here.
void DxfWriter::entity_head(std::string_view type, std::string_view layer, std::string_view subclass, int colour,
                            int lineweight, std::string_view linetype) {
  text_pair(0, type);
  handle(5, next_entity_++);
  text_pair(330, "1F");
  text_pair(100, "AcDbEntity");
  text_pair(8, layer);
  if (!linetype.empty()) text_pair(6, linetype);
  if (colour != 0) integer(62, colour);
  if (lineweight >= 0) integer(370, lineweight);
  text_pair(100, subclass);
}

// Opens a table and leaves it open: the caller adds the records and the closing ENDTAB, and
// `records` should agree with what it adds.
void DxfWriter::table_head(std::string_view name, std::uint64_t table_handle, std::int64_t records) {
  text_pair(0, "TABLE");
  text_pair(2, name);
  handle(5, table_handle);
  text_pair(330, "0");
  text_pair(100, "AcDbSymbolTable");
  integer(70, records);
}

std::uint64_t DxfWriter::take_record_handle() {
  while (std::find(kFixedHandles.begin(), kFixedHandles.end(), next_record_) != kFixedHandles.end()) ++next_record_;
  // Steps over the whole range kept for entities: with 10 entities, a record that reaches 0x100
  // gets 0x10A instead. The fixed handles all lie below 0x100, so the jump cannot land on one.
  // With no entities the range is empty and nothing is skipped.
  if (next_record_ >= 0x100 && next_record_ < 0x100 + entities_) next_record_ = 0x100 + entities_;
  return next_record_++;
}

std::uint64_t DxfWriter::highest_handle() const {
  // The header comes before the tables: the records' handles are reckoned on a copy.
  DxfWriter ahead = *this;
  // Entities take consecutive handles from 0x100, so 10 of them end at 0x109. Without any, the
  // search starts from 0x22, the largest of the fixed handles.
  std::uint64_t highest = entities_ > 0 ? 0x100 + entities_ - 1 : 0x22;
  // Replays the handles write_tables will take later. The real counter stays where it is, so the
  // tables are given the same handles that were reckoned here.
  for (std::uint64_t i = 0; i < records_; ++i) highest = std::max(highest, ahead.take_record_handle());
  return highest;
}

// The seed is at least 0xFFFF and rises only for large files: 0x10000 entities end at handle
// 0x100FF, which gives 0x10100 if no record lies higher. This has to run before any record handle
// is taken, or the replay in highest_handle would start too late.
void DxfWriter::write_header() {
  text_pair(0, "SECTION");
  text_pair(2, "HEADER");
  text_pair(9, "$ACADVER");
  text_pair(1, "AC1015");
  text_pair(9, "$INSUNITS");
  integer(70, 4);
  text_pair(9, "$HANDSEED");
  // A program that adds entities later starts from the seed: it must lie above every handle held.
  handle(5, std::max<std::uint64_t>(0xFFFF, highest_handle() + 1));
  text_pair(0, "ENDSEC");
}

// Writes the tables in order, some of them empty. Record handles are taken for the extra linetypes
// first and then for the layers, and together they must come to the record count given to the
// constructor. The other records use handles listed in kFixedHandles.
void DxfWriter::write_tables(const std::vector<DxfLayer>& layers, const std::vector<DxfLinetype>& linetypes) {
  text_pair(0, "SECTION");
  text_pair(2, "TABLES");
  table_head("VPORT", 0x8, 0);
  text_pair(0, "ENDTAB");

  // The three standard linetypes below are counted along with the caller's own.
  table_head("LTYPE", 0x5, 3 + static_cast<std::int64_t>(linetypes.size()));
  const auto linetype_record = [&](std::uint64_t record, std::string_view name, std::string_view description,
                                   const std::vector<double>& pattern) {
    text_pair(0, "LTYPE");
    handle(5, record);
    text_pair(330, "5");
    text_pair(100, "AcDbSymbolTableRecord");
    text_pair(100, "AcDbLinetypeTableRecord");
    text_pair(2, name);
    integer(70, 0);
    text_pair(3, description);
    integer(72, 65);
    integer(73, static_cast<std::int64_t>(pattern.size()));
    double total = 0.0;
    for (double length : pattern) total += length;
    real(40, total);
    for (std::size_t i = 0; i < pattern.size(); ++i) {
      // The pattern holds plain lengths, a dash and a gap by turns, while DXF marks a gap by a
      // minus sign. A pattern of 12 and 3 is written as 12 and -3, and its total above is 15,
      // since the signs are put on only here.
      real(49, i % 2 == 1 ? -pattern[i] : pattern[i]);
      integer(74, 0);
    }
  };
  linetype_record(0x14, "ByBlock", "", {});
  linetype_record(0x15, "ByLayer", "", {});
  linetype_record(0x16, "CONTINUOUS", "Solid line", {});
  for (const DxfLinetype& linetype : linetypes) {
    linetype_record(take_record_handle(), linetype.name, linetype.name + " line", linetype.pattern);
  }
  text_pair(0, "ENDTAB");

  table_head("LAYER", 0x6, static_cast<std::int64_t>(layers.size()));
  for (const DxfLayer& layer : layers) {
    text_pair(0, "LAYER");
    handle(5, take_record_handle());
    text_pair(330, "6");
    text_pair(100, "AcDbSymbolTableRecord");
    text_pair(100, "AcDbLayerTableRecord");
    text_pair(2, layer.name);
    integer(70, 0);
    integer(62, 7);
    text_pair(6, layer.linetype);
    integer(370, layer.lineweight);
    text_pair(390, "F");
  }
  text_pair(0, "ENDTAB");

  table_head("STYLE", 0x3, 1);
  text_pair(0, "STYLE");
  text_pair(5, "17");
  text_pair(330, "3");
  text_pair(100, "AcDbSymbolTableRecord");
  text_pair(100, "AcDbTextStyleTableRecord");
  text_pair(2, "Standard");
  integer(70, 0);
  real(40, 0.0);
  real(41, 1.0);
  real(50, 0.0);
  integer(71, 0);
  real(42, 2.5);
  text_pair(3, "txt");
  text_pair(4, "");
  text_pair(0, "ENDTAB");

  table_head("VIEW", 0x9, 0);
  text_pair(0, "ENDTAB");
  table_head("UCS", 0xA, 0);
  text_pair(0, "ENDTAB");

  table_head("APPID", 0xB, 1);
  text_pair(0, "APPID");
  text_pair(5, "18");
  text_pair(330, "B");
  text_pair(100, "AcDbSymbolTableRecord");
  text_pair(100, "AcDbRegAppTableRecord");
  text_pair(2, "ACAD");
  integer(70, 0);
  text_pair(0, "ENDTAB");

  table_head("DIMSTYLE", 0xC, 0);
  text_pair(100, "AcDbDimStyleTable");
  integer(71, 0);
  text_pair(0, "ENDTAB");

  table_head("BLOCK_RECORD", 0x1, 2);
  // These handles come back as owners in write_blocks, and "1F" also in entity_head, so a change
  // here must be made there too.
  for (const auto& [record, name] : {std::pair{"1F", "*Model_Space"}, std::pair{"1B", "*Paper_Space"}}) {
    text_pair(0, "BLOCK_RECORD");
    text_pair(5, record);
    text_pair(330, "1");
    text_pair(100, "AcDbSymbolTableRecord");
    text_pair(100, "AcDbBlockTableRecord");
    text_pair(2, name);
    integer(70, 0);
  }
  text_pair(0, "ENDTAB");
  text_pair(0, "ENDSEC");
}

void DxfWriter::write_blocks() {
  text_pair(0, "SECTION");
  text_pair(2, "BLOCKS");
  // Writes a block that ends as soon as it begins: the drawn entities stand in the ENTITIES
  // section, not inside the block. `begin` and `end` are the handles of its two halves, and
  // `owner` is that of its block record.
  const auto block = [&](std::string_view begin, std::string_view end, std::string_view owner, std::string_view name,
                         bool paper) {
    text_pair(0, "BLOCK");
    text_pair(5, begin);
    text_pair(330, owner);
    text_pair(100, "AcDbEntity");
    if (paper) integer(67, 1);
    text_pair(8, "0");
    text_pair(100, "AcDbBlockBegin");
    text_pair(2, name);
    integer(70, 0);
    real(10, 0.0);
    real(20, 0.0);
    real(30, 0.0);
    text_pair(3, name);
    text_pair(1, "");
    text_pair(0, "ENDBLK");
    text_pair(5, end);
    text_pair(330, owner);
    text_pair(100, "AcDbEntity");
    if (paper) integer(67, 1);
    text_pair(8, "0");
    text_pair(100, "AcDbBlockEnd");
  };
  block("1C", "1D", "1F", "*Model_Space", false);
  block("1E", "22", "1B", "*Paper_Space", true);
  text_pair(0, "ENDSEC");
}

// The root dictionary "D" has a single entry, ACAD_GROUP, which points at the empty dictionary
// "E"; "E" in turn names "D" as its owner.
void DxfWriter::write_objects() {
  text_pair(0, "SECTION");
  text_pair(2, "OBJECTS");
  text_pair(0, "DICTIONARY");
  text_pair(5, "D");
  text_pair(330, "0");
  text_pair(100, "AcDbDictionary");
  integer(281, 1);
  text_pair(3, "ACAD_GROUP");
  text_pair(350, "E");
  text_pair(0, "DICTIONARY");
  text_pair(5, "E");
  text_pair(330, "D");
  text_pair(100, "AcDbDictionary");
  integer(281, 1);
  text_pair(0, "ENDSEC");
}

// The entry points count with this and write_curve filters with it. If the two ever disagreed, the
// entities would take more or fewer handles than were kept for them, and handles could collide
// with those of records.
bool dxf_writes_entity(const Curve& curve) {
  switch (curve.kind) {
    case CurveKind::point:
    case CurveKind::line:
    case CurveKind::circle:
    case CurveKind::arc:
    case CurveKind::ellipse: return numbers_finite(curve);
    // The order matters: the later two checks follow the pointer that the first one tests.
    case CurveKind::spline: return curve.spline && spline_writable(*curve.spline) && numbers_finite(curve);
  }
  return false;
}

void DxfWriter::write_curve(const Curve& curve, std::string_view layer, DxfInk ink) {
  // A curve that cannot be written is passed over without a message and takes no handle, just as
  // it was left out of the count.
  if (!dxf_writes_entity(curve)) return;
  switch (curve.kind) {
    case CurveKind::point:
      entity_head("POINT", layer, "AcDbPoint", ink.colour, ink.lineweight, ink.linetype);
      real(10, curve.start.x);
      real(20, curve.start.y);
      real(30, 0.0);
      return;
    case CurveKind::line:
      entity_head("LINE", layer, "AcDbLine", ink.colour, ink.lineweight, ink.linetype);
      real(10, curve.start.x);
      real(20, curve.start.y);
      real(30, 0.0);
      real(11, curve.end.x);
      real(21, curve.end.y);
      real(31, 0.0);
      return;
    case CurveKind::circle:
      entity_head("CIRCLE", layer, "AcDbCircle", ink.colour, ink.lineweight, ink.linetype);
      real(10, curve.center.x);
      real(20, curve.center.y);
      real(30, 0.0);
      real(40, curve.radius);
      return;
    case CurveKind::arc: write_arc(curve, layer, ink); return;
    case CurveKind::ellipse: write_ellipse(curve, layer, ink); return;
    case CurveKind::spline: write_spline(curve, layer, ink); return;
  }
}

// An ARC entity is a circle part followed by an arc part, so the centre and radius come before the
// second subclass marker. The angles are stored in radians and written in degrees, pi/2 as 90, and
// DXF draws counter-clockwise from the first to the second.
void DxfWriter::write_arc(const Curve& curve, std::string_view layer, DxfInk ink) {
  entity_head("ARC", layer, "AcDbCircle", ink.colour, ink.lineweight, ink.linetype);
  real(10, curve.center.x);
  real(20, curve.center.y);
  real(30, 0.0);
  real(40, curve.radius);
  text_pair(100, "AcDbArc");
  real(50, curve.start_angle * kDegreesPerRadian);
  real(51, curve.end_angle * kDegreesPerRadian);
}

void DxfWriter::write_ellipse(const Curve& curve, std::string_view layer, DxfInk ink) {
  const double dx = curve.major_axis.x, dy = curve.major_axis.y, b = curve.minor_radius;
  const double d = std::hypot(dx, dy);
  const double a = curve.radius;
  entity_head("ELLIPSE", layer, "AcDbEllipse", ink.colour, ink.lineweight, ink.linetype);
  real(10, curve.center.x);
  real(20, curve.center.y);
  real(30, 0.0);
  // The axis end is given relative to the centre. Its direction comes from major_axis and its
  // length from the radius: an axis of (3, 4) with radius 10 gives (6, 8). An axis of no length
  // falls back to the x direction, as in ellipse_rotation.
  real(11, d > 0.0 ? dx / d * a : a);
  real(21, d > 0.0 ? dy / d * a : 0.0);
  real(31, 0.0);
  real(210, 0.0);
  real(220, 0.0);
  real(230, 1.0);
  // DXF takes the minor radius as a ratio of the major one; a major radius of zero would make that
  // a division by zero.
  real(40, a > 0.0 ? b / a : 1.0);
  // The start and end parameters span a full turn, so the ellipse is closed.
  real(41, 0.0);
  real(42, kFullTurn);
}

// Call this only for a spline that dxf_writes_entity accepts: the pointer, the weight count and
// the wrapped poles are not checked again.
void DxfWriter::write_spline(const Curve& curve, std::string_view layer, DxfInk ink) {
  const Spline& spline = *curve.spline;
  const SplineNet net = spline_net(spline);
  // When every weight is exactly 1 they change nothing, so they are left out and the flag below
  // says so.
  const bool rational =
      std::any_of(spline.weights.begin(), spline.weights.end(), [](double w) { return w != 1.0; });
  entity_head("SPLINE", layer, "AcDbSpline", ink.colour, ink.lineweight, ink.linetype);
  real(210, 0.0);
  real(220, 0.0);
  real(230, 1.0);
  // The flags are added up: 4 for a rational spline and 1 for a periodic one on top of the
  // constant 8, so a spline that is both gets 13.
  integer(70, 8 + (rational ? 4 : 0) + (spline.periodic ? 1 : 0));
  integer(71, spline.degree);
  // The counts come from the net, not from the spline, because a periodic spline writes more poles
  // than it stores.
  integer(72, static_cast<std::int64_t>(net.knots.size()));
  integer(73, static_cast<std::int64_t>(net.poles.size()));
  integer(74, 0);
  for (double knot : net.knots) real(40, knot);
  if (rational) {
    // Weights go through the same positions as the poles, so a pole that is listed again brings
    // its own weight with it.
    for (std::size_t pole : net.poles) real(41, spline.weights[pole]);
  }
  for (std::size_t pole : net.poles) {
    real(10, spline.poles[pole].x);
    real(20, spline.poles[pole].y);
    real(30, 0.0);
  }
}

// Layers follow the curves' pens. An empty list sets `reason` and returns an empty string; a list
// in which no curve can be written still gives a whole file, with no entities in it.
std::string write_curves_dxf(const std::vector<Curve>& curves, Reason& reason) {
  if (curves.empty()) {
    reason.set("dxf.sketch_has_no_curves",
               "That sketch has no curves in it, so there is nothing to export; draw something first, or export a "
               "different sketch",
               {});
    return {};
  }
  std::vector<DxfLayer> layers{{"0", "CONTINUOUS", 0}};
  std::uint64_t entities = 0;
  bool construction = false, centerline = false;
  for (const Curve& curve : curves) {
    construction = construction || curve.pen == Pen::construction;
    centerline = centerline || curve.pen == Pen::centerline;
    entities += dxf_writes_entity(curve) ? 1 : 0;
  }
  // Layer "0" is in the table from the start, since layer_of falls back to it; the other two are
  // declared only when some curve uses their pen.
  if (construction) layers.push_back({"CONSTRUCTION", "CONTINUOUS", 0});
  if (centerline) layers.push_back({"CENTERLINE", "CONTINUOUS", 0});
  DxfWriter writer(entities, layers.size());
  write_file(writer, layers, [&] {
    for (const Curve& curve : curves) writer.write_curve(curve, layer_of(curve.pen));
  });
  // A member of a local object is not moved by a plain return, so without the move the whole file
  // text would be copied.
  return std::move(writer.text);
}

// Every curve goes on the layer it came with, and its pen is not looked at. `names` runs parallel
// to `layers`, so it gets an entry even for a layer without curves, which is then kept out of the
// table; skipping the entry would shift the names used when the entities are written.
std::string write_layers_dxf(const std::vector<CurveLayer>& layers, Reason& reason) {
  std::vector<DxfLayer> table{{"0", "CONTINUOUS", 0}};
  std::vector<std::string> names;
  names.reserve(layers.size());
  std::uint64_t entities = 0;
  for (const CurveLayer& layer : layers) {
    // Names are compared as written, so two that clean to the same text share one layer.
    names.push_back(dxf_layer_name(layer.name));
    if (layer.curves.empty()) continue;
    add_layer(table, names.back());
    for (const Curve& curve : layer.curves) entities += dxf_writes_entity(curve) ? 1 : 0;
  }
  // Also true for an empty list of layers, so that case is refused with the same reason.
  if (std::all_of(layers.begin(), layers.end(), [](const CurveLayer& l) { return l.curves.empty(); })) {
    reason.set("dxf.no_layer_has_curves",
               "There is nothing to draw on any layer, so there is nothing to export; this is a drawing with no curves "
               "in it",
               {});
    return {};
  }
  DxfWriter writer(entities, table.size());
  write_file(writer, table, [&] {
    for (std::size_t i = 0; i < layers.size(); ++i) {
      for (const Curve& curve : layers[i].curves) writer.write_curve(curve, names[i]);
    }
  });
  return std::move(writer.text);
}

std::string dxf_real(double value) {
  std::string text;
  append_real(text, value);
  return text;
}

// Turns UTF-8 into plain ASCII for a DXF text value. Degree, plus-minus and diameter signs become
// the control codes %%d, %%p and %%c, other characters beyond ASCII become \U+ escapes, such as
// \U+00E9 for an e with an acute accent, and malformed bytes become question marks.
std::string dxf_text(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  const auto escape = [&](std::uint32_t unit) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "\\U+%04X", static_cast<unsigned>(unit));
    out += buffer;
  };
  // Readers take two percent signs as the start of a control code, and not one of them reads the
  // documented "%%%" as a single percent sign. So a percent sign of the words is never followed
  // straight by another: an invisible word joiner sits between them, and "%%d" typed by a person
  // reads back as those three characters, not as a degree sign.
  const auto keep_percent_apart = [&] {
    if (!out.empty() && out.back() == '%') escape(0x2060);
  };
  std::size_t i = 0;
  while (i < utf8.size()) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    if (lead < 0x80) {
      // A line end inside a value would be read as the next group code.
      if (lead == '%') keep_percent_apart();
      out += lead < 0x20 || lead == 0x7F ? ' ' : static_cast<char>(lead);
      ++i;
      continue;
    }
    std::size_t length = 0;
    std::uint32_t code = 0;
    // The ranges leave out 0xC0 and 0xC1, which could only begin overlong forms, and everything
    // above 0xF4, which would lie beyond Unicode. Those bytes, and a continuation byte without a
    // lead, give one question mark each.
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2;
      code = lead & 0x1Fu;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3;
      code = lead & 0x0Fu;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4;
      code = lead & 0x07u;
    } else {
      out += '?';
      ++i;
      continue;
    }
    // Checked before the continuation bytes are read, since a sequence cut short by the end of the
    // text would be read past it.
    if (i + length > utf8.size()) {
      out += '?';
      break;
    }
    bool broken = false;
    for (std::size_t j = 1; j < length; ++j) {
      const auto next = static_cast<unsigned char>(utf8[i + j]);
      if ((next & 0xC0u) != 0x80u) broken = true;
      // Each continuation byte adds six bits: C2 B0 starts as 2, then 2 * 64 + 0x30 gives 0xB0,
      // the degree sign.
      code = (code << 6) | (next & 0x3Fu);
    }
    i += length;
    if (broken) {
      out += '?';
      continue;
    }
    if (code == 0xB0) {
      // A typed percent sign just before the degree sign would otherwise run into the control code
      // and make three in a row.
      keep_percent_apart();
      out += "%%d";
    } else if (code == 0xB1) {
      keep_percent_apart();
      out += "%%p";
    } else if (code == 0x2205 || code == 0x2300) {
      keep_percent_apart();
      out += "%%c";
    } else if (code > 0xFFFF) {
      // An escape holds four hex digits, so a code above 0xFFFF is split into a surrogate pair:
      // 0x1F600 leaves 0xF600, which gives D83D and DE00.
      const std::uint32_t v = code - 0x10000;
      escape(0xD800 + (v >> 10));
      escape(0xDC00 + (v & 0x3FFu));
    } else {
      escape(code);
    }
  }
  return out;
}

// Control characters and the listed punctuation each become an underscore, so "a/b" and "a:b" both
// turn into "a_b" and end up on one layer. Bytes of 0x80 and above pass unchanged, so UTF-8 names
// are not escaped as dxf_text would do. An empty name means layer "0".
std::string dxf_layer_name(std::string_view name) {
  if (name.empty()) return "0";
  std::string out(name);
  for (char& c : out) {
    const auto u = static_cast<unsigned char>(c);
    if (u < 0x20 || u == 0x7F || std::string_view("<>/\\\":;?*|=`").find(c) != std::string_view::npos) c = '_';
  }
  return out;
}

}  // namespace kelvo::plot
