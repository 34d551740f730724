#pragma once
// What each item of a sheet prints, as paper boxes read off a plot of the sheet: a view's picture
// and its texts (caption, tags, the letters its own marks on a parent carry), each dimension's,
// annotation's and GD&T symbol's words and frames, each table's and the title block's frame with
// their words. What overlaps what, and what lies past the page's edges, is read from these boxes;
// the lines a mark draws are kept beside them, so that a new mark's words can keep off them.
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

struct InkItem {
  SheetItem item;
  InkOwner::Kind kind = InkOwner::Kind::view;
  std::size_t view = 0;   // a view's own place in the scene, or the place of the view a mark is on
  std::size_t index = 0;  // a mark's place in its view's list, a table's among the scene's tables
  std::vector<PaperBox> boxes;
  std::vector<Stroke> strokes;  // a mark's lines, a child view's marks on its parent
  // A child view's letters on its parent, which stand on the parent's picture by design.
  std::vector<PaperBox> on_parent;
  std::optional<std::size_t> parent;  // the parent view's item
  std::optional<PaperBox> frame;    // a view's picture, a table's or the title block's ruled frame
  std::optional<PaperBox> caption;  // a view's caption, where it printed
};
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

// Two items whose boxes share paper, each pair once (the earlier item first), and every item
// that reaches past the page, in the items' order.
struct SheetFindings {
  std::vector<std::array<SheetItem, 2>> overlaps;
  std::vector<OffSheet> off_sheet;
};
SheetFindings sheet_findings(std::span<const InkItem> items, double width, double height);
// What the items named by `ids` cover (each other item once, in the items' order) and which of
// them reach past the page.
struct ItemFindings {
  std::vector<SheetItem> overlaps;
  std::vector<OffSheet> off_sheet;
};
ItemFindings findings_for(std::span<const InkItem> items, std::span<const std::string> ids, double width,
                          double height);

}  // namespace kelvo::drawing
