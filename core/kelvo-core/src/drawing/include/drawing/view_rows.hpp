#pragma once
// The rows a view's geometry answers beside its curves: a view's corners, circles and edges, its
// dimensions, GD&T symbols, annotations, holes and hole charts, and a developed blank's bends, each
// measured now in the view's whole, unbroken picture (the view geometry fits them to what is
// drawn). Rows point at the records they are about, which must outlive them.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "document/document.hpp"
#include "document/drawing.hpp"
#include "drawing/callouts.hpp"
#include "drawing/dimension_label.hpp"
#include "drawing/dimension_references.hpp"
#include "drawing/gdt_cells.hpp"
#include "drawing/sheet_scene.hpp"
#include "drawing/view_frames.hpp"
#include "drawing/view_snaps.hpp"
#include "kelvo/geometry.hpp"
#include "kernel/flat_pattern.hpp"

namespace kelvo::drawing {

// Where a corner, a circular edge or a straight edge lands: view millimetres, and the depth along
// the line of sight (smaller nearer the eye). `id` is the model id a dimension is written against.
struct SnapCorner {
  std::string id;
  std::string body;
  Vec2 at;
  double depth = 0.0;

  bool operator==(const SnapCorner&) const = default;
};
// A circular edge of positive radius, drawn as `ProjectedCircle` says.
struct SnapCircle {
  std::string id;
  std::string body;
  Vec2 centre;
  double depth = 0.0;
  double radius = 0.0;
  double major_x = 1.0;
  double major_y = 0.0;
  double ratio = 1.0;

  bool operator==(const SnapCircle&) const = default;
};
// A straight edge whose two end corners resolve; its depth is the mean of the ends'.
struct SnapEdge {
  std::string id;
  std::string body;
  Vec2 first;
  Vec2 last;
  double depth = 0.0;

  bool operator==(const SnapEdge&) const = default;
};
std::vector<SnapCorner> view_corners(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);
std::vector<SnapCircle> view_circles(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);
std::vector<SnapEdge> view_edges(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis);

// A dimension measured now and worded by the label writer.
struct DimensionRow {
  const doc::DrawingDimension* record = nullptr;
  DimensionLabel label;  // a dangling one keeps no value and no points
  DimensionText text;
  std::optional<FitDeviations> fit;  // on a fit tolerance
};
// One row per dimension of the view, in its list order. The resolver's memo is shared by every
// row, so fifty dimensions on one body list its vertices once.
std::vector<DimensionRow> view_dimension_rows(const doc::Document& document, const doc::View& view,
                                              const ViewBasis& basis, ReferenceResolver& resolver);
std::vector<DimensionRow> view_dimension_rows(const doc::Document& document, const doc::View& view,
                                              const ViewBasis& basis);

// A symbol as it prints (each corner projected into the view, none when one of them is gone; each
// datum reference told missing or not) and its row of boxes.
struct GdtRow {
  const doc::GdtSymbol* record = nullptr;
  SceneGdt mark;
  std::vector<std::string> cells;
};
// One row per symbol in list order; the corners are asked of a resolver the caller shares across
// the rows of one answer.
std::vector<GdtRow> view_gdt_rows(ReferenceResolver& resolver, const doc::Document& document, const doc::View& view,
                                  const ViewBasis& basis);
std::vector<GdtRow> view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis);

// One bend of a developed blank as its read answers it: the faces named by id, the angle in
// degrees.
struct BlankBend {
  std::string inner_face;
  std::string outer_face;
  Vec2 start;
  Vec2 end;
  double angle = 0.0;
  double radius = 0.0;
  double allowance = 0.0;
  bool up = false;

  bool operator==(const BlankBend&) const = default;
};
std::vector<BlankBend> blank_bends(const doc::Body& body, const kernel::FlatPattern& pattern);

// A bend chart's row: the bend, its tag, where its leader lands (the line's midpoint) and the five
// printed cells.
struct BendRow {
  std::string tag;
  BlankBend bend;
  Vec2 landing;
  std::vector<std::string> cells;

  bool operator==(const BendRow&) const = default;
};
// One row per bend, in the blank's own order.
std::vector<BendRow> bend_table_rows(const std::vector<BlankBend>& bends);
// "UP 90° R1.5": the fold, the angle and the inside radius.
std::string bend_callout_text(const BlankBend& bend);

// An annotation as it prints: its words and where its leaders land.
struct AnnotationRow {
  const doc::Annotation* record = nullptr;
  SceneAnnotation mark;
};
// One row per annotation of the view, in its order. `bend_rows` are the view's bend-chart rows
// (empty unless it shows a developed flat pattern): a bend callout reads its words and landing
// there. Corners are resolved through `references` and holes read from `held` when given, both of
// which the caller shares with the rest of the picture.
std::vector<AnnotationRow> annotation_view_rows(const doc::Document& document, const doc::View& view,
                                                const ViewBasis& basis, const std::vector<BendRow>& bend_rows,
                                                const FaceReader& faces, ReferenceResolver& references,
                                                HeldHoles* held = nullptr);

// A hole chart's row: a hole tagged (lettered by size in the order sizes are met, numbered within
// the letter), measured from the chart's origin when that resolves, and its printed cells.
struct HoleChartRow {
  std::string tag;
  ViewHole hole;
  std::optional<Vec2> from_origin;
  Vec2 landing;  // where the tag's leader lands: the hole, as drawn
  double depth = 0.0;
  std::vector<std::string> cells;
};
struct HoleChart {
  const doc::HoleTable* record = nullptr;
  std::optional<Vec2> origin;  // the origin corner as drawn; none when it no longer resolves
  double origin_depth = 0.0;
  std::vector<HoleChartRow> rows;
};
// One chart per hole table of the view, in its order, each with every hole of the view, one row a
// hole (view_holes_with_bores), tagged alike on every chart. The holes are listed once for all
// the view's charts, and not at all when it has none; from `held` when given.
std::vector<HoleChart> view_hole_charts(const doc::Document& document, const doc::View& view,
                                        const ViewBasis& basis, ReferenceResolver& references,
                                        HeldHoles* held = nullptr);

}  // namespace kelvo::drawing
