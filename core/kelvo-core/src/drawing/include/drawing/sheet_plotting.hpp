#pragma once
// A composed sheet turned into ink: the sheet's edge, then view by view its edges and hatching,
// the marks its child views put on it, its dimensions, annotations, tolerance frames, tags and
// caption, then the sheet's tables and title blocks. The composer has laid everything out; these
// plotters add only the drawing's own furniture (arrows, crosses, frames, leaders) and never fail.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "drawing/sheet_scene.hpp"
#include "plot/sheet_plot.hpp"
#include "plot/spline_flattening.hpp"

namespace kelvo::drawing {

plot::SheetPlot plot_sheet(const SheetScene& scene);

// The per-view plotters, in the order plot_sheet calls them.
void plot_view_edges(plot::SheetPlot& plot, const SceneView& view);
void plot_section_lines(plot::SheetPlot& plot, const SceneView& view);
void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view);
void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view);
void plot_break_lines(plot::SheetPlot& plot, const SceneView& view);
// On an ISO sheet a dimension's text sits above its line and turns with it; on an ASME sheet it
// stays horizontal and the line is broken around it.
void plot_dimensions(plot::SheetPlot& plot, const SceneView& view, bool asme);
void plot_annotations(plot::SheetPlot& plot, const SceneView& view, bool asme);
void plot_gdt_symbols(plot::SheetPlot& plot, const SceneView& view);
void plot_tags_and_origins(plot::SheetPlot& plot, const SceneView& view);
void plot_view_caption(plot::SheetPlot& plot, const SceneView& view);
void plot_table(plot::SheetPlot& plot, const SceneTable& table);
void plot_title_block(plot::SheetPlot& plot, const SceneTitleBlock& block);

// The words an annotation prints: "?" for a callout or balloon without them, "(no words)" for
// any other kind without them.
std::string annotation_label(const SceneAnnotation& annotation);

// Where a dimension's strokes go, in view coordinates; valid false when the dimension is not of
// the layout's family or its numbers do not allow one.
struct LinearLayout {
  Vec2 first{};
  Vec2 second{};
  Vec2 first_foot{};
  Vec2 second_foot{};
  bool radial = false;
  bool valid = false;
};
struct AngularLayout {
  Vec2 vertex{};
  double radius = 0.0;
  double start_angle = 0.0;
  double end_angle = 0.0;  // at least the start angle
  Vec2 arc_start{};
  Vec2 arc_end{};
  std::vector<std::pair<Vec2, Vec2>> extensions;
  bool valid = false;
};
struct OrdinateLeader {
  Vec2 points[4]{};
  bool valid = false;
};
LinearLayout linear_layout(const SceneDimension& dimension);
AngularLayout angular_layout(const SceneDimension& dimension);
OrdinateLeader ordinate_leader(const SceneDimension& dimension);

// The width of each box of a tolerance frame: 1.984 mm per character and 2 mm of margin, at
// least the 6.4 mm square.
std::vector<double> gdt_cell_widths(const std::vector<std::string>& cells);

// A characteristic's drawing inside its square (lower-left corner, side), on pen 10; empty for a
// name the frames do not know.
std::vector<plot::PlotCurve> draw_characteristic(const std::string& characteristic, Vec2 corner, double side,
                                                 bool highlight);

// The sketch's flattening of a spline, as the plot writers take it: none for a spline without
// enough data to be a curve.
std::optional<plot::SplinePolyline> sheet_spline_polyline(const CurveGeometry& spline, double tolerance);

}  // namespace kelvo::drawing
