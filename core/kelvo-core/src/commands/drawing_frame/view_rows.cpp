/*
 * Builds JSON rows for one drawing view directly from the document, by resolving stored references
 * or walking measured bodies and projecting the points through the view's basis. The dimension,
 * hole table and annotation functions keep an item whose reference cannot be found and mark it
 * dangling, whereas the circle and edge functions skip what was not measured. Work can be shared
 * between calls: a caller may pass one ReferenceResolver and one HeldHoles through several of
 * them. Annotation rows take the bend rows as JSON input, so those must be built first.
 */
#include "drawing_frame/view_rows.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>
#include <vector>

#include "row_members.hpp"
#include "document/drawing_steps.hpp"
#include "drawing/annotations.hpp"
#include "drawing/dimension_label.hpp"
#include "drawing/dimension_rows.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/sheet_tables.hpp"
#include "drawing/view_marks.hpp"
#include "drawing/vocabulary.hpp"
#include "drawing_frame/bend_tables.hpp"
#include "drawing_frame/drawing_json.hpp"

namespace kelvo::drawing {
namespace view_rows_detail {

using doc::AnnotationKind;

// u and v of the result become x and y in the rows, and depth is carried beside them as its own
// member.
ViewPoint land(const ViewBasis& basis, const Vec3& p) { return project_to_view(basis, p.x, p.y, p.z); }

json points_json(const std::vector<Vec2>& points) {
  json out = json::array();
  for (const Vec2& p : points) out.push_back({{"x", p.x}, {"y", p.y}});
  return out;
}

json optional_number(const std::optional<double>& value) { return value ? json(*value) : json(nullptr); }

// Takes plain numbers because its two uses start from different types: a hole's landing and a
// table's projected origin.
json landing_json(double x, double y, double depth) {
  json point(json::value_t::object);
  json::object_t& members = point.get_ref<json::object_t&>();
  members.emplace("x", x);
  members.emplace("y", y);
  members.emplace("depth", depth);
  return point;
}

json text_or_null(const std::string& text) { return text.empty() ? json(nullptr) : json(text); }


}  // namespace view_rows_detail

using namespace view_rows_detail;

// The label is resolved first, and both the text and the fit deviations are derived from it, so
// the three cannot describe different measurements.
json view_dimension_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                         ReferenceResolver& resolver) {
  json rows = json::array();
  for (const doc::DrawingDimension& dimension : view.dimensions) {
    const DimensionLabel label = dimension_mark(dimension, basis, resolver, document.units());
    const DimensionText text = dimension_label_text(label);
    // Stays null for any other tolerance kind. For a fit it becomes an object even when a
    // deviation is unknown, with null in that place and a reason if one was given.
    json fit = nullptr;
    if (dimension.tolerance.kind == doc::ToleranceKind::fit) {
      const FitDeviations deviations = dimension_fit_deviations(label);
      fit = {{"upper", optional_number(deviations.upper)},
             {"lower", optional_number(deviations.lower)},
             {"reason", deviations.reason.empty() ? json(nullptr) : json(deviations.reason)}};
    }
    // The stored dimension is the base row. The computed members are assigned afterwards and
    // replace a stored key of the same name.
    json row = dimension_to_json(dimension);
    row["text"] = text.text;
    row["stack"] = text.stacked ? json{{"upper", text.upper}, {"lower", text.lower}, {"reduced", text.reduced}}
                                : json(nullptr);
    row["fit"] = std::move(fit);
    row["value"] = optional_number(label.value);
    row["dangling"] = label.dangling;
    row["points"] = points_json(label.points);
    rows.push_back(std::move(row));
  }
  return rows;
}

// Makes a resolver for this one call. A caller that builds several lists can use the longer
// overload and pass the same resolver to each.
json view_dimension_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis) {
  ReferenceResolver resolver(document);
  return view_dimension_rows(document, view, basis, resolver);
}

json view_vertices(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  json rows = json::array();
  for (const BodyMeasures& entry : bodies) {
    // The loop index is also the number given to vertex_id, so entry.vertices must stay in the
    // body's own vertex order; filtering or sorting it would attach IDs to the wrong corners.
    for (std::uint64_t n = 0; n < entry.vertices.size(); ++n) {
      const ViewPoint at = land(basis, entry.vertices[n].position);
      rows.push_back({{"id", entry.body->vertex_id(n)},
                      {"body", entry.body->id},
                      {"x", at.u},
                      {"y", at.v},
                      {"depth", at.depth}});
    }
  }
  return rows;
}

json view_circles(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  json rows = json::array();
  for (const BodyMeasures& entry : bodies) {
    for (std::uint64_t n = 0; n < entry.edges.size(); ++n) {
      const kernel::EdgeMeasure& edge = entry.edges[n];
      // edge_measured runs parallel to edges. An edge without a measurement, of another curve type
      // or without a centre has nothing to project here.
      if (!entry.edge_measured[n] || edge.curve != "circle" || !edge.has_centre) continue;
      // Written as a negated comparison so that NaN is rejected too, since NaN > 0.0 is false.
      // Infinity passes that test and is caught by isfinite.
      if (!(edge.radius > 0.0) || !std::isfinite(edge.radius)) continue;
      // Only the centre and the axis are projected. The radius in the row is the measured one,
      // with majorX, majorY and ratio describing how the circle appears in this view.
      const ProjectedCircle drawn = project_circle(basis, edge.centre, edge.axis);
      rows.push_back({{"id", entry.body->edge_id(n)},
                      {"body", entry.body->id},
                      {"x", drawn.centre.u},
                      {"y", drawn.centre.v},
                      {"radius", edge.radius},
                      {"majorX", drawn.major_x},
                      {"majorY", drawn.major_y},
                      {"ratio", drawn.ratio},
                      {"depth", drawn.centre.depth}});
    }
  }
  return rows;
}

json view_edges(const std::vector<BodyMeasures>& bodies, const ViewBasis& basis) {
  json rows = json::array();
  for (const BodyMeasures& entry : bodies) {
    for (std::uint64_t n = 0; n < entry.edges.size(); ++n) {
      if (!entry.edge_measured[n] || entry.edges[n].curve != "line") continue;
      const kernel::EdgeEnds& ends = entry.line_ends[n];
      // first and last are used as indexes into vertices, so both are checked against its size
      // before the lookups below.
      if (!ends.found || ends.first >= entry.vertices.size() || ends.last >= entry.vertices.size()) continue;
      const ViewPoint a = land(basis, entry.vertices[ends.first].position);
      const ViewPoint b = land(basis, entry.vertices[ends.last].position);
      // An edge may slope away from the viewer, so its depth is the mean of its ends: depths 4 and
      // 10 give 7.
      rows.push_back({{"id", entry.body->edge_id(n)},
                      {"body", entry.body->id},
                      {"x1", a.u},
                      {"y1", a.v},
                      {"x2", b.u},
                      {"y2", b.v},
                      {"depth", (a.depth + b.depth) / 2.0}});
    }
  }
  return rows;
}

json view_holes_json(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                     const FaceReader& faces, HeldHoles* held) {
  // own is the fallback for a null held. When the caller passes its own holder, that one is read
  // and this one is never asked for its holes.
  HeldHoles own(document, view);
  json list = json::array();
  for (const ViewHole& hole : view_feature_holes(document, view, basis, faces, (held ? *held : own).get())) {
    list.push_back({{"feature", hole.feature},
                    {"subject", hole.subject},
                    {"text", hole.text},
                    {"x", hole.x},
                    {"y", hole.y},
                    {"depth", hole.depth}});
  }
  return list;
}

json view_hole_tables_json(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                           ReferenceResolver& references, HeldHoles* held) {
  json tables = json::array();
  // Leaves before the holes are gathered, so a view without hole tables does not pay for them.
  if (view.holeTables.empty()) return tables;
  HeldHoles own(document, view);
  // Gathered once, outside the table loop. The tables differ in their origin but list the same
  // holes in the same order.
  const std::vector<ViewHole> holes = view_holes_with_bores(document, view, basis, (held ? *held : own).get());

  // Parallel to holes: tags[i] names holes[i] in each table, so a hole keeps its tag from one
  // table to the next.
  const std::vector<std::string> tags = hole_tags(holes);

  const std::vector<std::string>& columns = hole_table_column_keys();
  for (const doc::HoleTable& table : view.holeTables) {
    const std::optional<Vec3> corner = references.corner(table.origin);
    const std::optional<ViewPoint> origin =
        corner ? std::optional<ViewPoint>(project_to_view(basis, corner->x, corner->y, corner->z)) : std::nullopt;
    // A large plate lists hundreds of rows on every read, so each is built in place.
    json rows(json::value_t::array);
    json::array_t& list = rows.get_ref<json::array_t&>();
    list.reserve(holes.size());
    for (std::size_t i = 0; i < holes.size(); ++i) {
      const ViewHole& hole = holes[i];
      // Offsets are measured in the view from the projected origin: a hole at (30, 5) with the
      // origin at (10, 10) gives 20 and -5. The 0.0 used without an origin never reaches the
      // reply, because each later use tests origin again.
      const double x = origin ? hole.x - origin->u : 0.0;
      const double y = origin ? hole.y - origin->v : 0.0;
      json cells(json::value_t::array);
      json::array_t& texts = cells.get_ref<json::array_t&>();
      texts.reserve(columns.size());
      for (const std::string& key : columns) {
        // Cells follow the column order. The last branch takes whatever key is not hole, x or y
        // and writes the size text, so a further kind of column needs its own branch before it.
        if (key == "hole") texts.emplace_back(tags[i]);
        else if (key == "x") texts.emplace_back(origin ? format_thousandths(x) : "?");
        else if (key == "y") texts.emplace_back(origin ? format_thousandths(y) : "?");
        else texts.emplace_back(hole.single_text);
      }
      json row(json::value_t::object);
      json::object_t& fields = row.get_ref<json::object_t&>();
      fields.emplace("tag", tags[i]);
      fields.emplace("feature", text_or_null(hole.feature));
      fields.emplace("face", text_or_null(hole.face));
      fields.emplace("subject", hole.subject);
      fields.emplace("size", hole.single_text);
      // The full number is kept here, while the cell above holds the same offset as formatted
      // text.
      fields.emplace("x", origin ? json(x) : json(nullptr));
      fields.emplace("y", origin ? json(y) : json(nullptr));
      fields.emplace("landing", landing_json(hole.x, hole.y, hole.depth));
      fields.emplace("cells", std::move(cells));
      list.push_back(std::move(row));
    }
    // A table whose origin corner cannot be found still lists its holes, with "?" in the offset
    // cells, null x and y, and a null originPoint.
    tables.push_back({{"id", doc::id_of(table)},
                      {"origin", table.origin},
                      {"dangling", !origin},
                      {"originPoint", origin ? landing_json(origin->u, origin->v, origin->depth) : json(nullptr)},
                      {"rows", std::move(rows)}});
  }
  return tables;
}

json annotation_view_rows(const doc::Document& document, const doc::View& view, const ViewBasis& basis,
                          const json& bend_rows, const FaceReader& faces, ReferenceResolver& references,
                          HeldHoles* held) {
  json rows = json::array();
  HeldHoles own(document, view);  // read once, at the first callout, unless the caller holds them
  HeldHoles& holes = held ? *held : own;
  for (const doc::Annotation& annotation : view.annotations) {
    // Computed for each annotation, bend callouts included. For a callout the points and dangling
    // flag are then replaced below, and the text too when its bend is found.
    SceneAnnotation mark = annotation_mark(document, view, basis, annotation, faces, references, holes);
    json points = json::array();
    if (annotation.kind == AnnotationKind::bend_callout) {
      const std::string first = annotation.entities.empty() ? std::string() : annotation.entities.front();
      // Anything but an array counts as having no bends, which leaves points empty and so makes
      // the callout dangling.
      if (bend_rows.is_array()) {
        const auto row = std::find_if(bend_rows.begin(), bend_rows.end(), [&](const json& candidate) {
          const json face = member_or_null(candidate, "innerFace");
          // The type is checked before get_ref, which would throw on a row whose innerFace is
          // null. The first row with the matching face wins.
          return face.is_string() && face.get_ref<const std::string&>() == first;
        });
        if (row != bend_rows.end()) {
          mark.text = bend_callout_text(*row);
          const json landing = member_or_null(*row, "landing");
          points.push_back({{"x", member_or_null(landing, "x")}, {"y", member_or_null(landing, "y")}});
        }
      }
      // Two separate causes: no bend row matched, or the annotation still has unresolved
      // references. In the second case a landing may have been found, so the next line clears it
      // and a dangling callout never carries a point.
      mark.dangling = points.empty() || !annotation.unresolved.empty();
      if (mark.dangling) points = json::array();
    } else {
      points = points_json(mark.points);
    }
    rows.push_back({{"id", doc::id_of(annotation)},
                    {"kind", std::move(mark.kind)},
                    {"text", std::move(mark.text)},
                    {"entities", annotation.entities},
                    {"x", annotation.x},
                    {"y", annotation.y},
                    {"points", std::move(points)},
                    {"dangling", mark.dangling}});
  }
  return rows;
}

}  // namespace kelvo::drawing
