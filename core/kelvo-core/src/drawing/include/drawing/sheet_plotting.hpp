#pragma once
// A composed sheet turned into ink: the sheet's edge, then view by view its edges and hatching,
// the marks its child views put on it, its dimensions, annotations, tolerance frames, tags and
// caption, then the sheet's tables and title blocks. The composer has laid everything out; these
// plotters add only the drawing's own furniture (arrows, crosses, frames, leaders) and never fail.
#include <array>
#include <cmath>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "drawing/sheet_scene.hpp"
#include "plot/curves.hpp"
#include "plot/sheet_plot.hpp"
#include "plot/spline_flattening.hpp"

namespace kelvo::drawing {

// What printed a text or a curve of a sheet's plot, by its place in the scene: a view (its edges,
// hatching, break lines and its charts' origin marks) or its caption, one of its dimensions,
// annotations or GD&T symbols, a mark a child view puts on it (a cutting line, a detail circle, an
// auxiliary view's arrow, by its place among the view's marks of that kind), the tags its first
// chart puts on it, a table (by its place in the scene's tables), the title block, or the sheet's
// own edge.
struct InkOwner {
  enum class Kind : std::uint8_t {
    sheet,
    view,
    caption,
    dimension,
    annotation,
    gdt,
    section_mark,
    detail_circle,
    auxiliary_arrow,
    tag,
    table,
    title_block
  };
  Kind kind = Kind::sheet;
  std::size_t view = 0;
  std::size_t index = 0;

  bool operator==(const InkOwner&) const = default;
};
// One owner per text and per curve of the plot, in the plot's order.
struct PlotOwners {
  std::vector<InkOwner> texts;
  std::vector<InkOwner> curves;
};

// No two texts it places overprint where a short move clears one: a caption drops a little below
// a text in its way, and the letters of child views' marks move out a little past every other text
// (a cutting line's with its end of the line and its arrow). Each stays beside what it names: where
// that is not enough it stays where its rule puts it, and what it meets is read off the ink. Texts
// the user placed never move. `owners`, when given, is filled with what printed each text and
// curve.
plot::SheetPlot plot_sheet(const SheetScene& scene, PlotOwners* owners = nullptr);

// Where each record's ink ends in a plot, in the order a plotter met the records: after the i-th
// the plot held texts[i] texts and curves[i] curves.
struct RecordEnds {
  std::vector<std::size_t> texts;
  std::vector<std::size_t> curves;

  void close(const plot::SheetPlot& plot) {
    texts.push_back(plot.texts.size());
    curves.push_back(plot.curves.size());
  }
};

// Where a text's ink lies on the sheet, square to the page however the text turns: a quarter of
// its height below the baseline and four fifths above, where the glyphs of a sheet's font end,
// along the width the page sets it at.
struct TextBox {
  double x0 = 0.0;
  double y0 = 0.0;
  double x1 = 0.0;
  double y1 = 0.0;

  // Whether the two come nearer than `gap`; boxes that keep exactly the gap do not meet.
  bool meets(const TextBox& other, double gap) const;
  TextBox moved(Vec2 by) const { return {x0 + by.x, y0 + by.y, x1 + by.x, y1 + by.y}; }
  bool operator==(const TextBox&) const = default;
};
TextBox text_box(const plot::PlotText& text);
// The space kept between two texts, mm.
inline constexpr double kTextGap = 0.6;
// How far along the unit direction `d` the box has to move until it meets none of `taken` (by
// kTextGap): 0 when it meets none where it is.
double clearing_shift(const TextBox& box, Vec2 d, std::span<const TextBox> taken);

// How far a caption may drop, or a mark's letter move out, to clear another text: a caption stays
// within a few millimetres of its picture, a letter beside the end or arrow it names.
inline constexpr double kCaptionDrop = 2.5;
inline constexpr double kLetterReach = 5.0;
// How far a cutting line runs past the outline of what it cuts, paper millimetres.
inline constexpr double kCuttingOverhang = 4.0;

// The texts placed so far, the tables and title blocks (which texts keep off whole, but which no
// line is broken around) and the paper they stay on.
struct TextRoom {
  std::vector<TextBox> taken;
  std::vector<TextBox> blocks;
  // The pictures' lines as they print, which a letter is read badly across.
  std::vector<std::pair<Vec2, Vec2>> lines;
  TextBox paper{-HUGE_VAL, -HUGE_VAL, HUGE_VAL, HUGE_VAL};  // anywhere, unless a sheet's edge is given

  // clearing_shift against what is taken and the blocks, then on in small steps until no line
  // runs through `inked` (the box itself when not given) moved as far; 0 where clearing would
  // carry the box off the paper or further than `reach` (it then stays where its rules put it).
  // Where no place within reach is clear of the lines, the place clear of the texts.
  double shift(const TextBox& box, Vec2 d, double reach = HUGE_VAL,
               std::optional<TextBox> inked = std::nullopt) const;
};

// The per-view plotters, in the order plot_sheet calls them. Those given `ends` close it after
// each record they plot.
void plot_view_edges(plot::SheetPlot& plot, const SceneView& view);
// The cutting lines of the view's section views: on an ISO sheet a thin chain line with thick ends,
// on an ASME sheet one thick chain line. Each label clears every text the room holds and is added
// to it.
void plot_section_lines(plot::SheetPlot& plot, const SceneView& view, bool asme, TextRoom& room,
                        RecordEnds* ends = nullptr);
void plot_section_lines(plot::SheetPlot& plot, const SceneView& view, bool asme);
// A detail's letter and an auxiliary view's letter, like a cutting line's, move out a little (on
// the circle's diagonal, along the arrow) past the texts the room holds and are added to it; a
// detail's letter first steps off the picture's lines.
void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view, TextRoom& room, RecordEnds* ends = nullptr);
void plot_detail_circles(plot::SheetPlot& plot, const SceneView& view);
void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view, TextRoom& room, RecordEnds* ends = nullptr);
void plot_view_arrows(plot::SheetPlot& plot, const SceneView& view);
void plot_break_lines(plot::SheetPlot& plot, const SceneView& view);
// On an ISO sheet a dimension's text sits above its line and turns with it; on an ASME sheet it
// stays horizontal and the line is broken around it.
void plot_dimensions(plot::SheetPlot& plot, const SceneView& view, bool asme, RecordEnds* ends = nullptr);
// A note's or a callout's leader leaves its words at the end nearer the point it goes to.
void plot_annotations(plot::SheetPlot& plot, const SceneView& view, bool asme, RecordEnds* ends = nullptr);
void plot_gdt_symbols(plot::SheetPlot& plot, const SceneView& view, RecordEnds* ends = nullptr);
// Each tag beside the hole or bend it names, outside the widest circle drawn round it: up and to
// the right where no line already on the plot (the picture, its threads, dimensions and leaders)
// runs through it and it meets no word already there, else at the first other corner where that
// holds, else as near further out as that holds.
void plot_tags_and_origins(plot::SheetPlot& plot, const SceneView& view);
// The caption, `drop` mm lower than its own place below the view.
void plot_view_caption(plot::SheetPlot& plot, const SceneView& view, double drop = 0.0);
// How far from its picture a note or a frame of the view still pushes its caption down, paper mm.
inline constexpr double kCaptionReach = 30.0;
// How far each line of an annotation's words stands below the one before it, in letter heights.
inline constexpr double kAnnotationLinePitch = 1.4;
// The caption's text where plot_view_caption puts it with no drop: centred under what the view
// draws and its dimensions, 6 mm below the lowest of them, of the notes and frames within
// kCaptionReach of its picture or whose leader lands on it (every line of their words) and of the
// marks its child views put on it; none for a view without one.
std::optional<plot::PlotText> view_caption_text(const SceneView& view);
// The same, given `drawn`, what view_drawn_bounds answers for the view: the bounds of the lines it
// draws, which a caller trying one mark after another on an unchanging picture reads once.
std::optional<plot::PlotText> view_caption_text(const SceneView& view, const plot::PageBox& drawn);
// What the view's drawn lines span, in its own millimetres (splines flattened as they print).
plot::PageBox view_drawn_bounds(const SceneView& view);
// Where a cutting line of the view ends, in its own millimetres: `kCuttingOverhang` paper mm past
// what it cuts (`material`, the view's shown material in its own millimetres).
std::array<Vec2, 2> cutting_line_ends(const SceneView& view, const plot::PageBox& material,
                                      const SceneSectionMark& mark);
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

// Grows `box` by where the curve's ink lies: an arc or an ellipse by its own extent, a spline by
// its flattened points (its poles only where it cannot be flattened).
void add_drawn_bounds(const CurveGeometry& curve, plot::PageBox& box);

// The sketch's flattening of a spline, as the plot writers take it: none for a spline without
// enough data to be a curve.
std::optional<plot::SplinePolyline> sheet_spline_polyline(const CurveGeometry& spline, double tolerance);

}  // namespace kelvo::drawing
