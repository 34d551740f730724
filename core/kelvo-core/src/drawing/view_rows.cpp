/*
 * Turns what a view stores into the rows that are drawn and listed: dimensions, tolerance symbols,
 * hole charts, bend tables and annotations, along with the corners, circles and edges a pointer
 * can snap to. Model points go through the view's basis to become view coordinates with a depth,
 * still in model units, as neither scale nor page position is applied here. Bend rows follow their
 * own path, from the developed blank through blank_bends to bend_table_rows, and must exist before
 * the annotations that land on them. Rows for stored records keep pointers to those records, so
 * the view has to outlive them unchanged.
 */
#include "drawing/view_rows.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_chains.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/view_room.hpp"
#include "drawing/vocabulary.hpp"

namespace kelvo::drawing {
namespace view_rows_detail {

ViewPoint in_view(const ViewBasis& basis, const Vec3& p) { return project_to_view(basis, p.x, p.y, p.z); }

}  // namespace view_rows_detail

using namespace view_rows_detail;

// The label is resolved first, because both the text and the fit deviations are read from it. A
// dimension without a fit tolerance leaves `fit` at its default.
std::vector<DimensionRow> view_dimension_rows(const doc::Document& document, const doc::View& view,
                                              const ViewBasis& basis, ReferenceResolver& resolver) {
  std::vector<DimensionRow> rows;
  rows.reserve(view.dimensions.size());
  for (const doc::DrawingDimension& dimension : view.dimensions) {
    DimensionRow& row = rows.emplace_back();
    row.record = &dimension;
    row.label = dimension_mark(dimension, basis, resolver, document.units());
    row.text = dimension_label_text(row.label);
    if (dimension.tolerance.kind == doc::ToleranceKind::fit) row.fit = dimension_fit_deviations(row.label);
  }
  return rows;
}

// Builds a resolver for this one call; a caller reading several kinds of row can pass its own to
// the overload above and share it.
std::vector<DimensionRow> view_dimension_rows(const doc::Document& document, const doc::View& view,
                                              const ViewBasis& basis) {
  ReferenceResolver resolver(document);
  return view_dimension_rows(document, view, basis, resolver);
}

// The drawing is looked up once for the view and handed to each mark. Cells are laid out from the
// finished mark, so the mark has to be set first.
std::vector<GdtRow> view_gdt_rows(ReferenceResolver& resolver, const doc::Document& document, const doc::View& view,
                                  const ViewBasis& basis) {
  const doc::Drawing* drawing = doc::find_drawing_of_view(document, doc::number_of(view));
  std::vector<GdtRow> rows;
  rows.reserve(view.gdt.size());
  for (const doc::GdtSymbol& symbol : view.gdt) {
    GdtRow& row = rows.emplace_back();
    row.record = &symbol;
    row.mark = gdt_mark(symbol, drawing, basis, resolver);
    row.cells = gdt_cells(row.mark);
  }
  return rows;
}

std::vector<GdtRow> view_gdt_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis) {
  ReferenceResolver resolver(document);
  return view_gdt_rows(resolver, document, view, basis);
}

// The index n does double duty, as the place in the measured vertices and as the number the vertex
// id is made from, so the measured list must keep the body's order. Corners are not filtered by
// visibility; depth is kept with them.
std::vector<SnapCorner> view_corners(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  std::vector<SnapCorner> rows;
  for (const BodyMeasures& entry : bodies) {
    for (std::uint64_t n = 0; n < entry.vertices.size(); ++n) {
      const ViewPoint at = in_view(basis, entry.vertices[n].position);
      rows.push_back({entry.body->vertex_id(n), entry.body->id, {at.u, at.v}, at.depth});
    }
  }
  return rows;
}

// A circle seen at a slant is drawn as an ellipse, so the row carries the true radius together
// with the projected major direction and the ratio.
std::vector<SnapCircle> view_circles(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  std::vector<SnapCircle> rows;
  for (const BodyMeasures& entry : bodies) {
    for (std::uint64_t n = 0; n < entry.edges.size(); ++n) {
      const kernel::EdgeMeasure& edge = entry.edges[n];
      // Edges that were not measured are dropped before their curve is read. A circle also needs a
      // centre to be projected from.
      if (!entry.edge_measured[n] || edge.curve != "circle" || !edge.has_centre) continue;
      // The negated comparison also turns away a NaN radius, which `<= 0.0` would let through;
      // infinity is caught by the second test.
      if (!(edge.radius > 0.0) || !std::isfinite(edge.radius)) continue;
      const ProjectedCircle drawn = project_circle(basis, edge.centre, edge.axis);
      rows.push_back({entry.body->edge_id(n), entry.body->id, {drawn.centre.u, drawn.centre.v}, drawn.centre.depth,
                      edge.radius, drawn.major_x, drawn.major_y, drawn.ratio});
    }
  }
  return rows;
}

std::vector<SnapEdge> view_edges(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  std::vector<SnapEdge> rows;
  for (const BodyMeasures& entry : bodies) {
    for (std::uint64_t n = 0; n < entry.edges.size(); ++n) {
      if (!entry.edge_measured[n] || entry.edges[n].curve != "line") continue;
      const kernel::EdgeEnds& ends = entry.line_ends[n];
      // The ends are indices into the vertices, so they are checked against its size before use.
      // An edge whose ends were not found gets no row.
      if (!ends.found || ends.first >= entry.vertices.size() || ends.last >= entry.vertices.size()) continue;
      const ViewPoint a = in_view(basis, entry.vertices[ends.first].position);
      const ViewPoint b = in_view(basis, entry.vertices[ends.last].position);
      // One depth stands for the whole edge, the mean of its ends: 4 and 10 give 7, even where the
      // edge slopes away from the viewer.
      rows.push_back({entry.body->edge_id(n), entry.body->id, {a.u, a.v}, {b.u, b.v}, (a.depth + b.depth) / 2.0});
    }
  }
  return rows;
}

// The holes and their tags are found once and shared by the view's tables, which differ in their
// origin alone. Tags and holes run in step, so index i must mean the same hole in both lists.
std::vector<HoleChart> view_hole_charts(const doc::Document& document, const doc::View& view,
                                        const ViewBasis& basis, ReferenceResolver& references, HeldHoles* held) {
  std::vector<HoleChart> charts;
  if (view.holeTables.empty()) return charts;
  HeldHoles own(document, view);
  const std::vector<ViewHole> holes = view_holes_with_bores(document, view, basis, (held ? *held : own).get());

  const std::vector<std::string> tags = hole_tags(holes);

  const std::vector<std::string>& columns = hole_table_column_keys();
  for (const doc::HoleTable& table : view.holeTables) {
    HoleChart& chart = charts.emplace_back();
    chart.record = &table;
    // An origin corner that no longer resolves leaves the chart without one. Its rows are still
    // built, with "?" in the x and y cells.
    if (const std::optional<Vec3> corner = references.corner(table.origin)) {
      const ViewPoint at = in_view(basis, *corner);
      chart.origin = Vec2{at.u, at.v};
      chart.origin_depth = at.depth;
    }
    // A large plate lists hundreds of rows on every read, so each is built in place.
    chart.rows.reserve(holes.size());
    for (std::size_t i = 0; i < holes.size(); ++i) {
      HoleChartRow& row = chart.rows.emplace_back();
      row.tag = tags[i];
      row.hole = holes[i];
      row.landing = {row.hole.x, row.hole.y};
      row.depth = row.hole.depth;
      // Distances are taken in the view's own axes and keep their sign: a hole at (30, 5) from an
      // origin at (10, 20) reads 20 and -15.
      if (chart.origin) row.from_origin = Vec2{row.hole.x - chart.origin->x, row.hole.y - chart.origin->y};
      row.cells.reserve(columns.size());
      // Cells follow the order of the column keys, so they line up with the headings. A key other
      // than the three tested receives the hole's text.
      for (const std::string& key : columns) {
        if (key == "hole") row.cells.push_back(row.tag);
        else if (key == "x") row.cells.push_back(row.from_origin ? format_thousandths(row.from_origin->x) : "?");
        else if (key == "y") row.cells.push_back(row.from_origin ? format_thousandths(row.from_origin->y) : "?");
        else row.cells.push_back(row.hole.single_text);
      }
    }
  }
  return charts;
}

// `body` must be the one the pattern was developed from, since the pattern's face numbers are
// turned into ids through it. Angles arrive in radians and leave in degrees, so pi / 2 becomes 90.
std::vector<BlankBend> blank_bends(const doc::Body& body, const kernel::FlatPattern& pattern) {
  std::vector<BlankBend> bends;
  bends.reserve(pattern.bend_lines.size());
  for (const kernel::FlatBendLine& line : pattern.bend_lines) {
    bends.push_back({body.face_id(line.inner_face), body.face_id(line.outer_face), line.start, line.end,
                     line.angle * 180.0 / std::numbers::pi, line.radius, line.allowance, line.up});
  }
  return bends;
}

// A tag is the bend's place in the list counted from 1, so a change in the order of bends
// renumbers them. The landing is the middle of the bend line: (0, 0) to (40, 10) lands at (20, 5).
std::vector<BendRow> bend_table_rows(const std::vector<BlankBend>& bends) {
  std::vector<BendRow> rows;
  rows.reserve(bends.size());
  for (std::size_t i = 0; i < bends.size(); ++i) {
    const BlankBend& bend = bends[i];
    const std::string tag = std::to_string(i + 1);
    rows.push_back({tag,
                    bend,
                    {(bend.end.x + bend.start.x) * 0.5, (bend.end.y + bend.start.y) * 0.5},
                    {tag, bend.up ? "UP" : "DOWN", format_thousandths(bend.angle) + "\u00b0",
                     format_thousandths(bend.radius), format_thousandths(bend.allowance)}});
  }
  return rows;
}

std::string bend_callout_text(const BlankBend& bend) {
  return std::string(bend.up ? "UP" : "DOWN") + " " + format_thousandths(bend.angle) + "\u00b0 R" +
         format_thousandths(bend.radius);
}

std::vector<BendRow> view_bend_rows(const doc::Document& document, const doc::View& view) {
  const std::optional<kernel::FlatPattern> blank = developed_blank(document, view);
  if (!blank) return {};
  // Taking front() relies on developed_blank, which gives a blank only when the view has exactly
  // one source body.
  return bend_table_rows(blank_bends(*view_source_bodies(document, view).front(), *blank));
}

// Finds the bend by the annotation's first entity, compared with inner faces alone, so a callout
// naming an outer face matches no row.
void land_bend_callout(std::span<const BendRow> rows, const doc::Annotation& annotation, SceneAnnotation& mark) {
  const std::string first = annotation.entities.empty() ? std::string() : annotation.entities.front();
  const auto bend = std::find_if(rows.begin(), rows.end(), [&](const BendRow& row) { return row.bend.inner_face == first; });
  // Points set earlier by annotation_mark are dropped, so that a callout without a bend ends up
  // with none and is marked dangling.
  mark.points.clear();
  if (bend != rows.end()) {
    mark.text = bend_callout_text(bend->bend);
    mark.points.push_back(bend->landing);
  }
  // An unresolved reference makes the callout dangle even when its bend was found. It then keeps
  // the bend's text but loses its landing point.
  mark.dangling = mark.points.empty() || !annotation.unresolved.empty();
  if (mark.dangling) mark.points.clear();
}

std::vector<AnnotationRow> annotation_view_rows(const doc::Document& document, const doc::View& view,
                                                const ViewBasis& basis, const std::vector<BendRow>& bend_rows,
                                                const FaceReader& faces, ReferenceResolver& references,
                                                HeldHoles* held) {
  std::vector<AnnotationRow> rows;
  rows.reserve(view.annotations.size());
  HeldHoles own(document, view);  // read once, at the first callout, unless the caller holds them
  HeldHoles& holes = held ? *held : own;
  for (const doc::Annotation& annotation : view.annotations) {
    AnnotationRow& row = rows.emplace_back();
    row.record = &annotation;
    row.mark = annotation_mark(document, view, basis, annotation, faces, references, holes);
    // Runs after annotation_mark because it overwrites the points, the dangling flag and, when a
    // bend is found, the text of that mark.
    if (annotation.kind == doc::AnnotationKind::bend_callout) land_bend_callout(bend_rows, annotation, row.mark);
  }
  return rows;
}

}  // namespace kelvo::drawing
