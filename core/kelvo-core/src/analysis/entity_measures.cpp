/*
 * Measures a list of picked faces, edges, corners and bodies, giving one row per part in the order
 * given, with running totals. Each row is filled according to the kind of part, and a body is
 * further split into mesh, solid, sheet or wire. When exactly two parts are given and neither
 * belongs to a mesh body, the distance between them is added from the kernel and from their rows.
 * Any kernel failure abandons the whole report.
 */
#include "analysis/entity_measures.hpp"

#include <cmath>
#include <map>

#include "analysis/entity_search.hpp"
#include "document/body.hpp"
#include "document/reference_keys.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/naming_capture.hpp"
#include "kernel/solid.hpp"

namespace kelvo::analysis {
namespace {

// A mean of centres weighted by the size each stands for (an area, a length); none without size.
struct WeightedCentre {
  double total = 0.0;
  Vec3 weighted;

  // Sums size times centre: a size of 2 at x = 0 and one of 6 at x = 4 give 24 over 8, so the
  // centroid lies at x = 3.
  void add(double size, const Vec3& centre) {
    total += size;
    for (std::size_t axis = 0; axis < 3; ++axis) weighted[axis] += size * centre[axis];
  }
  std::optional<Vec3> centroid() const {
    // Guards the division; with no total size there is no mean to give.
    if (!(total > 0.0)) return std::nullopt;
    return Vec3{weighted.x / total, weighted.y / total, weighted.z / total};
  }
};

// An empty total means nothing of that kind was measured, which differs from a sum of zero.
void add_to(std::optional<double>& total, double value) { total = total.value_or(0.0) + value; }

// Finds where an element came from in two steps: its index gives a number, and the number selects
// a table entry whose name is parsed. If either lookup runs past its end, the origin is left empty
// rather than failing the measurement.
std::optional<MeasuredOrigin> element_origin(const MeasuredPart& part) {
  const doc::Body& body = *part.body;
  // Faces are the default; edges and vertices swap in their own pair. Numbers and table must come
  // from the same kind.
  const RunList<std::uint64_t>* numbers = &body.face_numbers;
  const doc::BodyElementTable* table = &body.face_table;
  if (part.part == kernel::sub_shape_edge) {
    numbers = &body.edge_numbers;
    table = &body.edge_table;
  } else if (part.part == kernel::sub_shape_vertex) {
    numbers = &body.vertex_numbers;
    table = &body.vertex_table;
  }
  if (part.index >= numbers->size()) return std::nullopt;
  const std::uint64_t number = (*numbers)[part.index];
  if (number >= table->entries.size()) return std::nullopt;
  doc::FaceKeyParts parts = doc::parse_face_key(table->entries[number].name);
  return MeasuredOrigin{std::move(parts.head), std::move(parts.seeds)};
}

MeasuredSpan span_between(const Vec3& from, const Vec3& to) {
  const Vec3 d{to.x - from.x, to.y - from.y, to.z - from.z};
  return {std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z), from, to};
}

// Fills rows and adds to totals owned by the caller, which must outlive it. One instance serves a
// whole report so that its corner cache is shared.
class Measurer {
public:
  explicit Measurer(MeasureTotals& totals) : totals_(totals) {}

  bool row(const MeasuredPart& part, MeasuredRow& row, kernel::KernelError& error) {
    switch (part.part) {
      case kernel::sub_shape_face: return face_row(part, row, error);
      case kernel::sub_shape_edge: return edge_row(part, row, error);
      case kernel::sub_shape_vertex: return corner_row(part, row, error);
      // Any part that is not a face, edge or vertex is measured as the whole body.
      default: return body_row(*part.body, row, error);
    }
  }

private:
  bool face_row(const MeasuredPart& part, MeasuredRow& row, kernel::KernelError& error) {
    row.origin = element_origin(part);
    const kernel::Face face = kernel::face_at(part.body->brep_solid().shape, part.index, error);
    if (error.reports_failure()) return false;
    row.kind = MeasuredKind::face;
    row.surface = face.surface;
    row.surface_kind = surface_kind_word(face.surface_kind);
    row.area = face.area;
    row.centroid = face.centroid;
    if (face.has_normal) row.normal = face.normal;
    // For a face with an axis, the centre is a point on that axis; for a sphere it is the sphere's
    // centre. Other faces get no centre, and so no centre-to-centre distance later.
    if (face.has_axis) {
      row.axis = face.axis;
      row.centre = face.axis_point;
      if (face.radius > 0.0) row.radius = face.radius;
    } else if (face.has_sphere) {
      row.centre = face.sphere_centre;
      row.radius = face.sphere_radius;
    }
    // Added only after the failure check, so a failed read never reaches the totals.
    add_to(totals_.area, face.area);
    return true;
  }

  bool edge_row(const MeasuredPart& part, MeasuredRow& row, kernel::KernelError& error) {
    row.origin = element_origin(part);
    const kernel::EdgeMeasure edge = kernel::measure_edge(part.body->brep_solid().shape, part.index, error);
    if (error.reports_failure()) return false;
    row.kind = MeasuredKind::edge;
    row.curve = edge.curve;
    row.length = edge.length;
    row.centroid = edge.centroid;
    if (edge.has_centre) {
      row.centre = edge.centre;
      row.axis = edge.axis;
      // A curve with a centre that is not a circle still gets its centre and axis, but no single
      // radius.
      if (edge.curve == "circle" && edge.radius > 0.0) row.radius = edge.radius;
    }
    if (edge.curve == "line" && edge.has_direction) row.direction = edge.direction;
    add_to(totals_.length, edge.length);
    return true;
  }

  // A corner measures nothing but where it is, and adds nothing to the totals.
  bool corner_row(const MeasuredPart& part, MeasuredRow& row, kernel::KernelError& error) {
    row.origin = element_origin(part);
    // Corners are read once per body and kept by body number, so several corners of one body do
    // not repeat the extraction. A failed read is not cached.
    auto cached = corners_.find(part.body->number);
    if (cached == corners_.end()) {
      std::vector<kernel::VertexInfo> corners = kernel::vertices(part.body->brep_solid().shape, error);
      if (error.reports_failure()) return false;
      cached = corners_.emplace(part.body->number, std::move(corners)).first;
    }
    row.kind = MeasuredKind::vertex;
    // A corner index past the end throws here instead of returning an error.
    row.centroid = cached->second.at(part.index).position;
    return true;
  }

  bool body_row(const doc::Body& body, MeasuredRow& row, kernel::KernelError& error) {
    row.kind = MeasuredKind::body;
    // Number 0 leaves the row without a feature.
    if (body.feature_number != 0) row.feature = body.feature_number;
    // Must come before the exact shape is read, since a mesh body is measured from its triangles.
    if (const mesh::Triangles* triangles = body.mesh_triangles()) {
      const kernel::MeshMeasure measure = kernel::mesh_measure(triangles->positions, triangles->triangles);
      row.area = measure.area;
      add_to(totals_.area, measure.area);
      // A mesh may have no volume to give; the row and the total then leave it out.
      if (measure.volume) {
        row.volume = *measure.volume;
        add_to(totals_.volume, *measure.volume);
      }
      row.centroid = measure.centre;
      return true;
    }
    const kernel::Shape& shape = body.brep_solid().shape;
    // Sheets and wires turn off here because the mass properties below fill in a volume, which
    // they do not report.
    switch (shape.solidity()) {
      case kernel::Solidity::sheet: return sheet_row(shape, row, error);
      case kernel::Solidity::no_faces: return wire_row(shape, row, error);
      default: break;
    }
    const kernel::MassProperties mass = kernel::mass_properties(shape, error);
    if (error.reports_failure()) return false;
    row.volume = mass.volume;
    row.area = mass.area;
    row.centroid = mass.centre;
    add_to(totals_.volume, mass.volume);
    add_to(totals_.area, mass.area);
    return true;
  }

  // Area is the sum over the faces, and the centroid is their centres weighted by area. Totals
  // change only once every face has been read.
  bool sheet_row(const kernel::Shape& shape, MeasuredRow& row, kernel::KernelError& error) {
    WeightedCentre faces;
    for (std::size_t i = 0; i < shape.face_count(); ++i) {
      const kernel::Face face = kernel::face_at(shape, i, error);
      if (error.reports_failure()) return false;
      faces.add(face.area, face.centroid);
    }
    row.area = faces.total;
    row.centroid = faces.centroid();
    add_to(totals_.area, faces.total);
    return true;
  }

  // A wire body, or one with neither exact faces nor triangles: measured by its edges, if any.
  bool wire_row(const kernel::Shape& shape, MeasuredRow& row, kernel::KernelError& error) {
    WeightedCentre edges;
    for (std::size_t i = 0; i < shape.edge_count(); ++i) {
      const kernel::EdgeMeasure edge = kernel::measure_edge(shape, i, error);
      if (error.reports_failure()) return false;
      edges.add(edge.length, edge.centroid);
    }
    // Without edges the length is 0 and the centroid stays empty.
    row.length = edges.total;
    row.centroid = edges.centroid();
    add_to(totals_.length, edges.total);
    return true;
  }

  MeasureTotals& totals_;
  std::map<std::uint64_t, std::vector<kernel::VertexInfo>> corners_;
};

// A mesh body's distance is not taken: the kernel measures between exact surfaces.
bool measure_between(const std::vector<MeasuredPart>& parts, const std::vector<MeasuredRow>& rows,
                     std::optional<MeasuredBetween>& between, kernel::KernelError& error) {
  // Returning true with nothing filled in means that no distance applies, which is not a failure.
  if (parts.size() != 2 || parts[0].body->mesh_triangles() || parts[1].body->mesh_triangles()) return true;
  const kernel::DistanceResult shortest =
      kernel::minimum_distance(parts[0].body->brep_solid(), {parts[0].part, parts[0].index},
                               parts[1].body->brep_solid(), {parts[1].part, parts[1].index}, error);
  if (error.reports_failure()) return false;
  MeasuredBetween& found = between.emplace();
  found.shortest = span_between(shortest.from, shortest.to);
  // Replaces the length computed from the two points with the kernel's own distance.
  found.shortest.distance = shortest.distance;
  // Rows match parts by position. Corners and bodies have a centroid but no centre, so a pair with
  // one of them gets only the shortest distance.
  if (rows[0].centre && rows[1].centre) found.centre_to_centre = span_between(*rows[0].centre, *rows[1].centre);
  return true;
}

}  // namespace

std::optional<MeasureReport> measure_parts(const std::vector<MeasuredPart>& parts, kernel::KernelError& error) {
  MeasureReport report;
  // Holds a reference to the report's totals, so the sums are already in place when the report is
  // returned.
  Measurer measurer(report.totals);
  report.rows.resize(parts.size());
  for (std::size_t i = 0; i < parts.size(); ++i) {
    if (!measurer.row(parts[i], report.rows[i], error)) return std::nullopt;
  }
  if (!measure_between(parts, report.rows, report.between, error)) return std::nullopt;
  return report;
}

}  // namespace kelvo::analysis
