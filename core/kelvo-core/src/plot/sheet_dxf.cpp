// A plotted sheet as a DXF drawing: the sheet layers with the pens' line types and weights, the
// curves in plot order, then the fills, then the texts.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "plot/dxf_writer.hpp"

namespace kelvo::plot {
namespace {

// Colour number for highlighted curves, fills and texts; the others pass 0.
constexpr int kAmberColour = 30;
// Pen 3 (tangent) is left out, so TANGENT keeps the plain continuous line of weight 0. The first
// pen of a layer gives it its line type; a later pen of another type names its own.
constexpr std::uint8_t kLayerPens[] = {0, 1, 2, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 15, 16};

// DXF line weights are whole hundredths of a millimetre, 0.25 mm being 25. Rounding keeps a
// product that lands just under a whole number from losing one.
int hundredths(double millimetres) { return static_cast<int>(std::lround(millimetres * 100.0)); }

// One layer per plot layer name, in that order. The first pen in kLayerPens on the layer sets its
// type and weight: SECTION takes pen 7, CENTER at 50, and ANNOTATIONS takes pen 9, so the dashed
// pen 11 has to name its own type later.
std::vector<DxfLayer> sheet_layers() {
  std::vector<DxfLayer> layers;
  for (const std::string& name : plot_layer_names()) {
    DxfLayer layer{name, "CONTINUOUS", 0};
    for (const std::uint8_t pen : kLayerPens) {
      const PenStyle& style = pen_style(pen);
      if (style.layer != name) continue;
      layer.linetype = style.line_type;
      layer.lineweight = hundredths(style.line_weight);
      break;
    }
    layers.push_back(std::move(layer));
  }
  return layers;
}

// Each dashed type once, with the dashes of the first pen that uses it. With the present pens that
// gives HIDDEN, CENTER and DASHED2. A new dashed pen must be listed in kLayerPens, or share one of
// these names, for its type to be defined.
std::vector<DxfLinetype> sheet_linetypes() {
  std::vector<DxfLinetype> linetypes;
  for (const std::uint8_t pen : kLayerPens) {
    const PenStyle& style = pen_style(pen);
    if (style.dashes.empty()) continue;
    const bool known = std::any_of(linetypes.begin(), linetypes.end(),
                                   [&](const DxfLinetype& t) { return t.name == style.line_type; });
    if (!known) linetypes.push_back({style.line_type, style.dashes});
  }
  return linetypes;
}

// Texts have no pen, so their style picks the layer; cells, small cells and headings take the
// default.
std::string_view text_layer(TextStyle style) {
  switch (style) {
    case TextStyle::caption: return "0";
    case TextStyle::dimension:
    case TextStyle::small: return "DIMENSIONS";
    case TextStyle::annotation: return "ANNOTATIONS";
    default: return "TABLE";
  }
}

}  // namespace

// Translates a plotted curve into the form the DXF writer takes, or none when there is no usable
// record for it. Values are copied without a check on sizes; whether an entity results is asked of
// dxf_writes_entity later.
std::optional<Curve> sheet_dxf_curve(const CurveGeometry& g) {
  constexpr double kTurn = 2.0 * std::numbers::pi;
  Curve curve;
  switch (g.kind) {
    case CurveGeometryKind::line:
      curve.kind = CurveKind::line;
      curve.start = g.start;
      curve.end = g.end;
      return curve;
    case CurveGeometryKind::circle:
      curve.kind = CurveKind::circle;
      curve.center = g.center;
      curve.radius = g.radius;
      return curve;
    case CurveGeometryKind::arc:
      curve.kind = CurveKind::arc;
      curve.center = g.center;
      curve.radius = g.radius;
      curve.start_angle = g.start_angle;
      // An arc whose ends coincide would not tell a full turn from nothing, so its end is put one
      // turn on: 30 to 30 degrees becomes 30 to 390. Other arcs keep their angles untouched.
      curve.end_angle = std::fmod(g.end_angle - g.start_angle, kTurn) == 0.0 ? g.start_angle + kTurn : g.end_angle;
      return curve;
    case CurveGeometryKind::ellipse: {
      const double a = g.radius;
      // A DXF ellipse stores the minor axis as a ratio of at most 1, so a longer minor radius is
      // cut to the major.
      const double b = std::min(g.minor_radius, a);
      // An ellipse held to a circle has no direction of its own: it lies along x.
      const bool round = !(a * a - b * b > 0.0);
      curve.kind = CurveKind::ellipse;
      curve.center = g.center;
      curve.radius = a;
      curve.minor_radius = b;
      curve.major_axis = round ? Vec2{} : Vec2{std::cos(g.rotation), std::sin(g.rotation)};
      return curve;
    }
    case CurveGeometryKind::spline: {
      // Poles lie flat as x, y pairs, and an odd last number is ignored. The test below stops only
      // nearly empty splines: one pole without knots counts 3 + 0 + 4 = 7 and is dropped, while
      // one pole with one knot reaches 8.
      const std::size_t poles = g.poles.size() / 2;
      // A spline record counts three numbers per pole, one per distinct knot and its two end points.
      if (3 * poles + g.knots.size() + 4 < 8) return std::nullopt;
      curve.kind = CurveKind::spline;
      Spline& spline = curve.spline.emplace();
      // Capped before the cast so that a huge degree cannot turn negative.
      spline.degree = static_cast<std::int32_t>(std::min<std::uint32_t>(g.degree, 0x7fffffff));
      spline.periodic = g.periodic;
      for (std::size_t i = 0; i < poles; ++i) {
        spline.poles.push_back({g.poles[2 * i], g.poles[2 * i + 1]});
        // A missing weight counts as 1, so there are always as many weights as poles.
        spline.weights.push_back(i < g.weights.size() ? g.weights[i] : 1.0);
      }
      // Spells out repeated knots: 0 and 1 with multiplicity 4 each become 0 0 0 0 1 1 1 1. The
      // cap of a million knots bounds the memory a huge multiplicity could ask for, and a
      // multiplicity of zero or less adds nothing.
      for (std::size_t i = 0; i < g.knots.size() && i < g.multiplicities.size(); ++i) {
        for (std::int32_t m = 0; m < g.multiplicities[i] && spline.knots.size() < 1'000'000; ++m) {
          spline.knots.push_back(g.knots[i]);
        }
      }
      return curve;
    }
  }
  return std::nullopt;
}

// The order of the pairs matters: the vertical alignment, group 73, belongs after the second
// AcDbText marker. Angles are written in degrees, and one that is not finite as 0.
void DxfWriter::write_text(const PlotText& text, std::string_view layer, DxfInk ink) {
  const int justification = text.align == 1 ? 1 : text.align == 2 ? 2 : 0;
  entity_head("TEXT", layer, "AcDbText", ink.colour, ink.lineweight);
  real(10, text.x);
  real(20, text.y);
  real(30, 0.0);
  real(40, text_height(text.style));
  text_pair(1, dxf_text(text.text));
  real(50, std::isfinite(text.angle) ? text.angle * 180.0 / std::numbers::pi : 0.0);
  integer(72, justification);
  // DXF places a text by its second point once either alignment differs from the default, so the
  // anchor is repeated there.
  if (justification != 0 || text.middle != 0) {
    real(11, text.x);
    real(21, text.y);
    real(31, 0.0);
  }
  text_pair(100, "AcDbText");
  integer(73, text.middle != 0 ? 2 : 0);
}

// Must equal the number of SOLIDs write_fill emits, because the total is given to the writer
// before any entity is written. Five points make three triangles.
std::uint64_t dxf_fill_entities(const PlotFill& fill) { return fillable(fill) ? fill.points.size() - 2 : 0; }

// Cuts the outline into a fan of triangles from its first point, which covers a convex outline
// exactly.
void DxfWriter::write_fill(const PlotFill& fill, std::string_view layer, DxfInk ink) {
  if (!fillable(fill)) return;
  const Vec2 first = fill.points.front();
  for (std::size_t i = 1; i + 1 < fill.points.size(); ++i) {
    entity_head("SOLID", layer, "AcDbTrace", ink.colour, ink.lineweight);
    // A SOLID's third and fourth corners are one point for a triangle.
    const Vec2 corners[] = {first, fill.points[i], fill.points[i + 1], fill.points[i + 1]};
    for (int k = 0; k < 4; ++k) {
      real(10 + k, corners[k].x);
      real(20 + k, corners[k].y);
      real(30 + k, 0.0);
    }
  }
}

// Works in two passes: the first translates the curves and counts entities, the second writes the
// sections in the order DXF expects. An empty sheet gives empty text and a reason.
std::string write_sheet_dxf(const SheetPlot& sheet, Reason& reason) {
  if (sheet.counters.views == 0 && sheet.counters.tables == 0) {
    reason.set("dxf.sheet_has_nothing",
               "That sheet has nothing on it - no view and no parts list - so there is nothing to export; place a "
               "view first",
               {});
    return {};
  }
  std::vector<std::optional<Curve>> curves;
  curves.reserve(sheet.curves.size());
  std::uint64_t entities = sheet.texts.size();
  for (const PlotCurve& plotted : sheet.curves) {
    // Untranslatable curves stay in the list as empty entries, so index i still finds its pen in
    // sheet.curves.
    curves.push_back(sheet_dxf_curve(plotted.curve));
    if (curves.back() && dxf_writes_entity(*curves.back())) ++entities;
  }
  for (const PlotFill& fill : sheet.fills) entities += dxf_fill_entities(fill);
  const std::vector<DxfLayer> layers = sheet_layers();
  const std::vector<DxfLinetype> linetypes = sheet_linetypes();
  DxfWriter writer(entities, layers.size() + linetypes.size());
  writer.write_header();
  writer.write_tables(layers, linetypes);
  writer.write_blocks();
  writer.text_pair(0, "SECTION");
  writer.text_pair(2, "ENTITIES");
  for (std::size_t i = 0; i < curves.size(); ++i) {
    if (!curves[i]) continue;
    const PlotCurve& plotted = sheet.curves[i];
    const PenStyle& style = pen_style(plotted.pen);
    // A curve names a line type only where its pen differs from the layer: pen 16 on THIN names
    // HIDDEN, while pen 2 on HIDDEN leaves it empty.
    const auto layer = std::find_if(layers.begin(), layers.end(), [&](const DxfLayer& l) { return l.name == style.layer; });
    const std::string_view linetype =
        layer != layers.end() && layer->linetype != style.line_type ? std::string_view(style.line_type) : std::string_view();
    writer.write_curve(*curves[i], style.layer,
                       {plotted.highlight != 0 ? kAmberColour : 0, hundredths(style.line_weight), linetype});
  }
  for (const PlotFill& fill : sheet.fills) {
    const PenStyle& style = pen_style(fill.pen);
    writer.write_fill(fill, style.layer, {fill.highlight != 0 ? kAmberColour : 0, hundredths(style.line_weight)});
  }
  for (const PlotText& text : sheet.texts) {
    // Without a pen there is no weight to convert, so -1 is passed in its place.
    writer.write_text(text, text_layer(text.style), {text.highlight != 0 ? kAmberColour : 0, -1});
  }
  writer.text_pair(0, "ENDSEC");
  writer.write_objects();
  writer.text_pair(0, "EOF");
  return std::move(writer.text);
}

}  // namespace kelvo::plot
