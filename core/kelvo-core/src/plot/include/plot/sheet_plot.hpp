#pragma once
// The flat, device-neutral picture of one drawing sheet: stroked 2-D curves, each with one of
// fifteen pens, and placed texts in six styles, all in millimetres from the sheet's lower-left
// corner, y up. Plotters append to it; the sheet's PDF and DXF writers read it. A view's point p
// lands on the sheet at origin + scale * p: no rotation and no mirroring between view and sheet.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "kelvo/geometry.hpp"
#include "plot/curves.hpp"

namespace kelvo::plot {

// The 2-D curve record views and flat patterns carry their edges in. Its `forward` is the plot's
// "flag": set on every curve a plotter builds, copied by place_curve, read by nothing here.
using Curve2d = kelvo::CurveGeometry;

// Pen numbers by role; PenStyle says what each draws like.
namespace pens {
inline constexpr std::uint8_t border = 0;
inline constexpr std::uint8_t visible = 1;
inline constexpr std::uint8_t hidden = 2;
inline constexpr std::uint8_t tangent = 3;
inline constexpr std::uint8_t cut = 4;
inline constexpr std::uint8_t hatch = 5;
inline constexpr std::uint8_t centre = 6;
inline constexpr std::uint8_t section = 7;
inline constexpr std::uint8_t dimension = 8;
inline constexpr std::uint8_t leader = 9;
inline constexpr std::uint8_t annotation = 10;
inline constexpr std::uint8_t annotation_dashed = 11;
inline constexpr std::uint8_t thin_table = 12;
inline constexpr std::uint8_t thick_table = 13;
// The thin run of an ISO cutting line between its thick ends, on the section's layer.
inline constexpr std::uint8_t thin_section = 14;
// A thread's root as the standards draw it, thin, continuous or dashed, on the thin-line layer.
inline constexpr std::uint8_t thread = 15;
inline constexpr std::uint8_t thread_dashed = 16;
}  // namespace pens

// A text's role, which fixes its height. Any other code is a valid value of 3.0 mm. A table's
// words set small to fit a fixed cell stay on the table's layer, where the small words of a
// dimension's tolerance do not.
enum class TextStyle : std::uint8_t {
  caption = 0,
  dimension = 1,
  small = 2,
  annotation = 3,
  cell = 4,
  heading = 5,
  small_cell = 6
};

struct PlotCurve {
  std::uint8_t pen = 0;
  std::uint8_t highlight = 0;  // 1: drawn as needing attention (amber)
  Curve2d curve;  // sheet millimetres

  bool operator==(const PlotCurve&) const = default;
};

struct PlotText {
  TextStyle style = TextStyle::caption;
  std::uint8_t highlight = 0;
  double x = 0.0;  // the anchor, sheet millimetres
  double y = 0.0;
  std::uint8_t align = 0;   // 0 the text starts at x, 1 it is centred on x, 2 it ends at x
  std::uint8_t middle = 0;  // 0 y is the baseline, 1 y is the text's vertical middle
  std::string text;         // UTF-8
  double angle = 0.0;       // radians counter-clockwise about the anchor; align and middle turn with it

  bool operator==(const PlotText&) const = default;
};

// A closed, convex outline filled with its pen's ink, for a mark a drawing standard shows solid
// (the datum triangle). Its edges are stroked by curves of their own where they are wanted.
struct PlotFill {
  std::uint8_t pen = 0;
  std::uint8_t highlight = 0;
  std::vector<Vec2> points;  // sheet millimetres, the last joined back to the first

  bool operator==(const PlotFill&) const = default;
};

// What the plotters counted; `drawing.export` reports them under their own names ("titleBlocks"
// for title_blocks).
struct PlotCounters {
  std::uint64_t views = 0;
  std::uint64_t curves = 0;       // view edges plotted, hatch lines not counted
  std::uint64_t dimensions = 0;
  std::uint64_t annotations = 0;  // drawn or not
  std::uint64_t gdt = 0;
  std::uint64_t tables = 0;
  std::uint64_t title_blocks = 0;
  std::uint64_t unhatched = 0;    // section-cut curves left out of every closed loop

  bool operator==(const PlotCounters&) const = default;
};

// One plotted sheet. Writers draw every curve first, then every fill, then every text; a sheet that counts no view
// and no table has nothing on it.
struct SheetPlot {
  double width = 0.0;
  double height = 0.0;
  std::vector<PlotCurve> curves;
  std::vector<PlotFill> fills;
  std::vector<PlotText> texts;
  PlotCounters counters;

  bool operator==(const SheetPlot&) const = default;
};

struct PenStyle {
  std::string layer;
  double line_weight = 0.0;     // mm
  std::vector<double> dashes;   // dash, gap, dash, ... in mm; empty is a solid line
  std::string line_type;        // the DXF line type's name

  bool operator==(const PenStyle&) const = default;
};

// The pen's row of the table; a number above 16 gets the default row (layer "0", 0.25, solid).
const PenStyle& pen_style(std::uint8_t pen);
// "0", "VISIBLE", "HIDDEN", "TANGENT", "CUT", "HATCH", "CENTER", "SECTION", "DIMENSIONS",
// "ANNOTATIONS", "TABLE", "THIN": the order a sheet's DXF declares its layers in. Every pen's
// layer is one.
const std::vector<std::string>& plot_layer_names();
// Millimetres; 3.0 for a code outside the table.
double text_height(TextStyle style);

PlotCurve plot_line(std::uint8_t pen, Vec2 start, Vec2 end, std::uint8_t highlight);
// The line between two view points, placed on the sheet.
PlotCurve plot_view_line(Vec2 origin, double scale, std::uint8_t pen, Vec2 a, Vec2 b, std::uint8_t highlight);
PlotCurve plot_circle(std::uint8_t pen, Vec2 centre, double radius, std::uint8_t highlight);
// Whether a writer fills it: three points or more, every one finite.
bool fillable(const PlotFill& fill);
// Two open strokes from the tip, back along the unit direction turned by +half_angle, then by
// -half_angle; no closing stroke, no fill.
void add_arrowhead(std::vector<PlotCurve>& curves, std::uint8_t pen, Vec2 tip, Vec2 direction, double length,
                   double half_angle, std::uint8_t highlight);
// The view curve on the sheet: points go to origin + scale * point, radii are scaled, angles,
// weights and knots are kept. The scale is used as given.
Curve2d place_curve(const Curve2d& curve, Vec2 origin, double scale);
// Lines by their ends, circles, arcs and ellipses by the square of their (major) radius, splines by
// their control points; points with a coordinate that is not finite do not count. Not valid when
// no point counted.
PageBox plot_bounds(std::span<const Curve2d> curves);

struct CurveEnds {
  Vec2 start;
  Vec2 end;
  bool closed = false;

  bool operator==(const CurveEnds&) const = default;
};
// A circle or ellipse starts and ends at centre + (radius, 0); an arc of no sweep is a whole turn;
// a spline with fewer than two control points ends at the origin, open.
CurveEnds curve_ends(const Curve2d& curve);

}  // namespace kelvo::plot
