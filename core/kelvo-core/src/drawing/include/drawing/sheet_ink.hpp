#pragma once
// What each item of a sheet prints, read off a plot of the sheet: a view's picture (its edges and
// the frame they fill) and its caption, the letters and lines its own marks on a parent carry,
// each dimension's, annotation's and GD&T symbol's words, frames and lines, each chart's tags on
// its view, each table's and the title block's rulings and words. What prints over what is read
// from that ink as a person reads the print: a word crossed by a line or touching another word, a
// word or a line on a table, a picture on a picture; two boxes that only share blank paper do not
// count. The boxes a mark's words and lines take are kept beside, so that a new mark keeps off
// them.
#include <array>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "document/drawing.hpp"
#include "drawing/sheet_item.hpp"
#include "drawing/sheet_plotting.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_room.hpp"

namespace kelvo::drawing {

struct Stroke {
  Vec2 a;
  Vec2 b;
};

// A text as it prints: the box square to the page it lies in, and its own box, u along its
// baseline from `origin` turned by `angle`. A balloon's circle (`radius` round `origin`) or a
// frame's row of boxes is taken as solid as words.
struct InkWord {
  PaperBox box;
  Vec2 origin{};
  double angle = 0.0;
  double u0 = 0.0, u1 = 0.0, v0 = 0.0, v1 = 0.0;
  double radius = 0.0;

  static InkWord of(const plot::PlotText& text);
  static InkWord square(const PaperBox& box);
  static InkWord disc(Vec2 centre, double radius);
  // Whether the stroke runs into it, more than grazing its edge.
  bool crossed_by(const Stroke& stroke) const;
  // Whether the two share ink, more than touching at an edge.
  bool meets(const InkWord& other) const;
};

// The record of a drawing's item as a sheet's findings name it.
template <typename Record>
SheetRecord sheet_record(const Record& record) {
  return SheetRecord::of(doc::number_of(record));
}

struct InkItem {
  SheetItem item;
  InkOwner::Kind kind = InkOwner::Kind::view;
  std::size_t view = 0;   // a view's own place in the scene, or the place of the view a mark is on
  std::size_t index = 0;  // a mark's place in its view's list, a table's among the scene's tables
  // What a new mark keeps off: the frame, the words' boxes and the solid marks.
  std::vector<PaperBox> boxes;
  std::vector<Stroke> strokes;  // a mark's lines, a child view's marks on its parent
  // A note's, a callout's, a balloon's or a GD&T symbol's points on the paper, where its leaders
  // end; the centre a radius or a diameter is measured from.
  std::vector<Vec2> lands;
  // A child view's letters on its parent, which stand on the parent's picture by design.
  std::vector<PaperBox> on_parent;
  std::optional<std::size_t> parent;  // the parent view's item
  std::optional<PaperBox> frame;    // a view's picture, a table's or the title block's ruled frame
  std::optional<PaperBox> caption;  // a view's caption, where it printed
  // The ink itself: its words (a child view's letters on its parent apart), and the edges of a
  // view's picture or the rulings of a table.
  std::vector<InkWord> words;
  std::vector<InkWord> parent_words;
  std::vector<Stroke> edges;
  // Of a view's edges, the lines of the part itself: what it draws visible, cut or threaded, not
  // its hatching nor the thin circle bounding a detail.
  std::vector<Stroke> outline;
  // Of a dimension's lines, those a reader measures along: its dimension line, the line of a radius
  // or a diameter, an angle's arc (`along_arc`). Laid along a line of the part, or (an arc) across
  // one, they read as the part's own.
  std::vector<Stroke> measure_lines;
  bool along_arc = false;
};
// The paper all of an item's ink reaches, a millimetre grown (none for an item that prints
// nothing): an item further off cannot print over it.
std::optional<PaperBox> ink_extent(const InkItem& item);
// Whether a mark's words or the lines it measures along come into `picture` (a view's box): where
// the part's own lines, not its box, say what it prints over. Extension lines and leaders start at
// the part by design, and a radius or a diameter runs across its circle.
bool reaches_into(const InkItem& mark, const PaperBox& picture);

// The sheet's tables in the order a scene lists them.
std::vector<SheetItem> table_items(const doc::Sheet& sheet);
// The views, each view's dimensions, annotations and symbols, the tables and the title block, in
// that order; `scene` is what `plot` was plotted from for `sheet`, `owners` what plot_sheet said
// printed each text and curve.
std::vector<InkItem> sheet_ink(const doc::Sheet& sheet, const SheetScene& scene, const plot::SheetPlot& plot,
                               const PlotOwners& owners);
// The boxes and strokes of one record as plot_dimensions, plot_annotations or plot_gdt_symbols
// draw it alone in `view` (only the first record of the kind `kind` is drawn).
InkItem mark_ink(const SceneView& view, InkOwner::Kind kind, bool asme);

// How far a set of boxes reaches past each edge of a page.
PastEdges past_edges(std::span<const PaperBox> boxes, double width, double height);

// Whether a line of one mark runs across a line of another (a leader, a dimension's extension and
// dimension lines and arrowheads, a symbol's), where a reader can follow the wrong one, or two
// dimension lines lie along one another, read as one. Other lines that only meet end to end or run
// along one another do not: stacked dimensions share extension lines and a datum stands on one by
// design; nor do two dimensions' extension lines, which cross where a rounded corner is marked; nor
// two leaders that point at one place (a hole's callout and its thread's), which cannot be
// mistaken for one another.
bool mark_lines_cross(const InkItem& a, const InkItem& b);
// Whether a mark's lines run across the marks a child view puts on its parent (a cutting line and
// its arrows, a detail's circle, an auxiliary view's arrow), or a dimension's measured lines lie
// along the part's lines in a view or, an arc, run across them.
bool mark_crosses_view(const InkItem& mark, const InkItem& view);

// Whether the ink of two items prints over one another.
bool inks_meet(const InkItem& a, const InkItem& b);

// Two items whose ink prints over one another, each pair once (the earlier item first), and every
// item whose own ink reaches past the page (a child view's marks on its parent are its parent's
// business), in the items' order.
struct SheetFindings {
  std::vector<std::array<SheetItem, 2>> overlaps;
  std::vector<OffSheet> off_sheet;
};
SheetFindings sheet_findings(std::span<const InkItem> items, double width, double height);
// What the items of `records` cover (each other item once, in the items' order) and which of
// them reach past the page.
struct ItemFindings {
  std::vector<SheetItem> overlaps;
  std::vector<OffSheet> off_sheet;
};
ItemFindings findings_for(std::span<const InkItem> items, std::span<const SheetRecord> records, double width,
                          double height);

}  // namespace kelvo::drawing
