// query.measure: bodies, faces, edges and corners measured one row each, running totals, and the
// distance between exactly two of them.
#include <cmath>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "analysis/entity_search.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "measure_commands.hpp"
#include "document/document.hpp"
#include "document/reference_keys.hpp"
#include "kernel/distance.hpp"
#include "kernel/mass_properties.hpp"
#include "kernel/mesh_measures.hpp"
#include "kernel/naming_capture.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace query_measure_detail {

// Every row costs a kernel measurement and a JSON object, so one call may name at most this many
// things: ten times the faces of the most detailed part anyone would measure face by face.
constexpr std::size_t kMeasureEntityCap = 10000;

constexpr Refusal not_measurable{
    ErrorCode::invalid_argument, "measure.something_kelvo_measure",
    "\"{id}\" is not something Kelvo can measure.",
    "Measure a body (\"bd:1\"), a face (\"fc:1.2\"), an edge (\"eg:1.3\") or a corner (\"vx:1.0\"). query.tree lists "
    "bodies and faces; query.edges and query.vertices list one body's edges and corners."};
constexpr Refusal body_lacks_corner{
    ErrorCode::unknown_entity, "measure_vertex.body_lacks_corner",
    "Body {body} has no corner {id}.",
    "query.vertices lists this body's live corner IDs - an edit that removes a corner retires its ID."};
constexpr Refusal body_lacks_element{
    ErrorCode::unknown_entity, "project_pick.body_lacks_element",
    "{kind, select, face {Body {body} has no face {id}.} other {Body {body} has no edge {id}.}}",
    "{kind, select, face {query.tree at depth 3 lists this body's live face IDs \u2014 a boolean retires the ones it "
    "splits.} other {query.edges lists this body's live edge IDs \u2014 a boolean retires the ones it splits.}}"};
constexpr Refusal named_twice{
    ErrorCode::invalid_argument, "measure_parts.named_twice",
    "{same, select, yes {{id} is named twice.} other {{id} and {other} are the same thing, named twice.}}",
    "Name each thing once. A running total counts what it is given, so a repeat would be a wrong number rather than "
    "a harmless one."};
constexpr Refusal too_many_measured{
    ErrorCode::invalid_argument, "measure.too_many_entities",
    "query.measure takes at most {maximum} entities in one call, and this "
    "call names {count}.",
    "Measure them in several calls and add the totals."};

// A body, or a face, an edge or a corner of one.
struct MeasuredIds {
  static bool takes(const doc::EntityId& id) {
    using K = doc::EntityKind;
    return id.kind == K::body || id.kind == K::face || id.kind == K::edge || id.kind == K::vertex;
  }
  static Outcome malformed(const std::string& text, bool) { return Outcome::failure(not_measurable, {{"id", text}}); }
};
using MeasuredField = IdsField<SchemaField, MeasuredIds>;

struct QueryMeasureArguments {
  MeasuredField entities{
      "entities",
      json{{"type", "array"},
           {"items", {{"type", "string"}}},
           {"minItems", 1},
           {"description",
            "What to measure: body, face, edge and corner IDs \u2014 \"bd:1\", \"fc:1.2\", \"eg:1.3\", \"vx:1.0\" "
            "\u2014 in any mixture. query.tree lists bodies and their faces; query.edges and query.vertices list one "
            "body's live edge and corner IDs. Nothing twice: a running total that counted a face twice would be a "
            "wrong number, not a rounding. Name exactly two to get the distance between them."}},
      true};
};

// One named thing after validation. `part` is the kernel's sub-shape kind: 0 body, 1 face, 2 edge,
// 3 corner.
struct MeasureTarget {
  std::string text;
  const doc::Body* body = nullptr;
  std::string body_id;
  std::int32_t part = kernel::sub_shape_body;
  std::uint64_t index = 0;
};

json vector_json(const Vec3& v) { return point_json(v.x, v.y, v.z); }

Vec3 vector_between(const Vec3& from, const Vec3& to) { return {to.x - from.x, to.y - from.y, to.z - from.z}; }

double distance_between(const Vec3& a, const Vec3& b) {
  const Vec3 d = vector_between(a, b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

// Resolves a face, edge or corner of the target's body; a refusal when it names none.
std::optional<Outcome> resolve_measured_element(const doc::EntityId& id, MeasureTarget& target) {
  const doc::Body& body = *target.body;
  const kernel::Shape& shape = body.brep_solid().shape;
  naming::ElementKind kind = naming::ElementKind::face;
  std::size_t count = shape.face_count();
  if (id.kind == doc::EntityKind::edge) {
    kind = naming::ElementKind::edge;
    count = shape.edge_count();
  } else if (id.kind == doc::EntityKind::vertex) {
    kind = naming::ElementKind::vertex;
    count = shape.vertex_count();
  }
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(body, kind, target.text, target.body_id, id.index, target.index, refusal);
  if (resolution == ReferenceResolution::refused) return refusal;
  if (resolution == ReferenceResolution::resolved && target.index < count) return std::nullopt;
  const std::vector<std::string> entities{target.text, target.body_id};
  if (kind == naming::ElementKind::vertex) {
    return Outcome::failure(body_lacks_corner, {{"body", target.body_id}, {"id", target.text}}, entities);
  }
  return Outcome::failure(
      body_lacks_element,
      {{"kind", kind == naming::ElementKind::face ? "face" : "edge"}, {"body", target.body_id}, {"id", target.text}},
      entities);
}

// The targets in the order named, or the refusal of the first entry that names nothing measurable.
std::optional<Outcome> validate_targets(const doc::Document& document, const MeasuredField& field, const json& entities,
                                        std::vector<MeasureTarget>& targets) {
  for (const json& entry : entities) {
    MeasureTarget target;
    SentId sent = field.read_entry(entry);
    target.text = sent.text;
    if (sent.refusal) return std::move(sent.refusal);
    const std::optional<doc::EntityId>& id = sent.id;
    const bool is_body = id->kind == doc::EntityKind::body;
    const std::uint64_t body_number = is_body ? id->index : *id->owner;
    target.body_id = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, body_number));
    target.body = document.find(doc::BodyNumber{body_number});
    if (!target.body) {
      return refuse_missing_body(target.body_id, is_body ? std::vector<std::string>{target.body_id}
                                                         : std::vector<std::string>{target.text, target.body_id});
    }
    if (!is_body) {
      target.part = id->kind == doc::EntityKind::face   ? kernel::sub_shape_face
                    : id->kind == doc::EntityKind::edge ? kernel::sub_shape_edge
                                                        : kernel::sub_shape_vertex;
      if (std::optional<Outcome> refusal = resolve_measured_element(*id, target)) return refusal;
    }
    for (const MeasureTarget& earlier : targets) {
      if (earlier.body != target.body || earlier.part != target.part || earlier.index != target.index) continue;
      const json args = {{"same", earlier.text == target.text ? "yes" : "no"}, {"id", target.text}, {"other", earlier.text}};
      return Outcome::failure(named_twice, args, {target.text, earlier.text});
    }
    targets.push_back(std::move(target));
  }
  return std::nullopt;
}

json empty_row(const MeasureTarget& target) {
  json row = json::object();
  for (const char* key : {"kind", "surface", "surfaceKind", "curve", "volume", "area", "length", "centroid", "centre",
                          "normal", "axis", "radius", "feature", "seeds"}) {
    row[key] = nullptr;
  }
  row["id"] = target.text;
  row["bodyId"] = target.body_id;
  return row;
}

// Where the element came from, read from its durable name: the feature before the first "/" and
// the seeds between the brackets. Nothing when the body keeps no name for it.
void fill_element_origin(const MeasureTarget& target, json& row) {
  const doc::Body& body = *target.body;
  const std::vector<std::uint64_t>* numbers = &body.face_numbers;
  const doc::BodyElementTable* table = &body.face_table;
  if (target.part == kernel::sub_shape_edge) {
    numbers = &body.edge_numbers;
    table = &body.edge_table;
  } else if (target.part == kernel::sub_shape_vertex) {
    numbers = &body.vertex_numbers;
    table = &body.vertex_table;
  }
  if (target.index >= numbers->size()) return;
  const std::uint64_t number = (*numbers)[target.index];
  if (number >= table->entries.size()) return;
  const doc::FaceKeyParts parts = doc::parse_face_key(table->entries[number].name);
  row["feature"] = parts.head.empty() ? json(nullptr) : json(parts.head);
  row["seeds"] = parts.seeds;
}

// A mean of centres weighted by the size each stands for (an area, a length); none without size.
struct WeightedCentre {
  double total = 0.0;
  Vec3 weighted;

  void add(double size, const Vec3& centre) {
    total += size;
    for (std::size_t axis = 0; axis < 3; ++axis) weighted[axis] += size * centre[axis];
  }
  json centroid() const {
    if (!(total > 0.0)) return nullptr;
    return point_json(weighted.x / total, weighted.y / total, weighted.z / total);
  }
};

// The running sums of the rows that contribute to them; a sum no row contributed to stays absent.
struct MeasureTotals {
  std::optional<double> length;
  std::optional<double> area;
  std::optional<double> volume;

  static void add(std::optional<double>& total, double value) { total = total.value_or(0.0) + value; }
};

class Measurer {
public:
  explicit Measurer(MeasureTotals& totals) : totals_(totals) {}

  // The row, or nothing with `error` set; `centre` is the element's centre when it is round.
  std::optional<json> row(const MeasureTarget& target, std::optional<Vec3>& centre, kernel::KernelError& error) {
    json row = empty_row(target);
    switch (target.part) {
      case kernel::sub_shape_face: return face_row(target, std::move(row), centre, error);
      case kernel::sub_shape_edge: return edge_row(target, std::move(row), centre, error);
      case kernel::sub_shape_vertex: return corner_row(target, std::move(row), error);
      default: return body_row(target, std::move(row), error);
    }
  }

private:
  std::optional<json> face_row(const MeasureTarget& target, json row, std::optional<Vec3>& centre,
                               kernel::KernelError& error) {
    fill_element_origin(target, row);
    const kernel::Face face = kernel::face_at(target.body->brep_solid().shape, target.index, error);
    if (error.reports_failure()) return std::nullopt;
    row["kind"] = "face";
    row["surface"] = face.surface;
    row["surfaceKind"] = analysis::surface_kind_word(face.surface_kind);
    row["area"] = face.area;
    row["centroid"] = vector_json(face.centroid);
    if (face.has_normal) row["normal"] = vector_json(face.normal);
    if (face.has_axis) {
      row["axis"] = vector_json(face.axis);
      row["centre"] = vector_json(face.axis_point);
      if (face.radius > 0.0) row["radius"] = face.radius;
      centre = face.axis_point;
    } else if (face.has_sphere) {
      row["centre"] = vector_json(face.sphere_centre);
      row["radius"] = face.sphere_radius;
      centre = face.sphere_centre;
    }
    MeasureTotals::add(totals_.area, face.area);
    return row;
  }

  std::optional<json> edge_row(const MeasureTarget& target, json row, std::optional<Vec3>& centre,
                               kernel::KernelError& error) {
    fill_element_origin(target, row);
    const kernel::EdgeMeasure edge = kernel::measure_edge(target.body->brep_solid().shape, target.index, error);
    if (error.reports_failure()) return std::nullopt;
    row["kind"] = "edge";
    row["curve"] = edge.curve;
    row["length"] = edge.length;
    row["centroid"] = vector_json(edge.centroid);
    if (edge.has_centre) {
      row["centre"] = vector_json(edge.centre);
      row["axis"] = vector_json(edge.axis);
      if (edge.curve == "circle" && edge.radius > 0.0) row["radius"] = edge.radius;
      centre = edge.centre;
    }
    if (edge.curve == "line" && edge.has_direction) row["direction"] = vector_json(edge.direction);
    MeasureTotals::add(totals_.length, edge.length);
    return row;
  }

  std::optional<json> corner_row(const MeasureTarget& target, json row, kernel::KernelError& error) {
    fill_element_origin(target, row);
    auto cached = corners_.find(target.body->number);
    if (cached == corners_.end()) {
      std::vector<kernel::VertexInfo> corners = kernel::vertices(target.body->brep_solid().shape, error);
      if (error.reports_failure()) return std::nullopt;
      cached = corners_.emplace(target.body->number, std::move(corners)).first;
    }
    row["kind"] = "vertex";
    row["centroid"] = vector_json(cached->second.at(target.index).position);
    return row;
  }

  std::optional<json> body_row(const MeasureTarget& target, json row, kernel::KernelError& error) {
    const doc::Body& body = *target.body;
    row["kind"] = "body";
    row["feature"] = body.feature_number != 0
                         ? json(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, body.feature_number)))
                         : json(nullptr);
    if (const mesh::Triangles* triangles = body.mesh_triangles()) {
      const kernel::MeshMeasure measure = kernel::mesh_measure(triangles->positions, triangles->triangles);
      row["area"] = measure.area;
      MeasureTotals::add(totals_.area, measure.area);
      if (measure.volume) {
        row["volume"] = *measure.volume;
        MeasureTotals::add(totals_.volume, *measure.volume);
      }
      if (measure.centre) row["centroid"] = vector_json(*measure.centre);
      return row;
    }
    const kernel::Shape& shape = body.brep_solid().shape;
    switch (shape.solidity()) {
      case kernel::Solidity::sheet: return sheet_row(shape, std::move(row), error);
      case kernel::Solidity::no_faces: return wire_row(shape, std::move(row), error);
      default: break;
    }
    const kernel::MassProperties mass = kernel::mass_properties(shape, error);
    if (error.reports_failure()) return std::nullopt;
    row["volume"] = mass.volume;
    row["area"] = mass.area;
    row["centroid"] = vector_json(mass.centre);
    MeasureTotals::add(totals_.volume, mass.volume);
    MeasureTotals::add(totals_.area, mass.area);
    return row;
  }

  std::optional<json> sheet_row(const kernel::Shape& shape, json row, kernel::KernelError& error) {
    WeightedCentre faces;
    for (std::size_t i = 0; i < shape.face_count(); ++i) {
      const kernel::Face face = kernel::face_at(shape, i, error);
      if (error.reports_failure()) return std::nullopt;
      faces.add(face.area, face.centroid);
    }
    row["area"] = faces.total;
    row["centroid"] = faces.centroid();
    MeasureTotals::add(totals_.area, faces.total);
    return row;
  }

  // A wire body, or one with neither exact faces nor triangles: measured by its edges, if any.
  std::optional<json> wire_row(const kernel::Shape& shape, json row, kernel::KernelError& error) {
    WeightedCentre edges;
    for (std::size_t i = 0; i < shape.edge_count(); ++i) {
      const kernel::EdgeMeasure edge = kernel::measure_edge(shape, i, error);
      if (error.reports_failure()) return std::nullopt;
      edges.add(edge.length, edge.centroid);
    }
    row["length"] = edges.total;
    row["centroid"] = edges.centroid();
    MeasureTotals::add(totals_.length, edges.total);
    return row;
  }

  MeasureTotals& totals_;
  std::map<std::uint64_t, std::vector<kernel::VertexInfo>> corners_;
};

json total_json(const std::optional<double>& total) { return total ? json(*total) : json(nullptr); }

// The shortest distance between the two targets and, when both are round, between their centres;
// null when either is a mesh body, whose distance is not taken between exact surfaces.
std::optional<Outcome> measure_between(const std::vector<MeasureTarget>& targets,
                                       const std::vector<std::optional<Vec3>>& centres, json& between) {
  between = nullptr;
  if (targets.size() != 2 || targets[0].body->mesh_triangles() || targets[1].body->mesh_triangles()) return std::nullopt;
  kernel::KernelError error;
  const kernel::DistanceResult shortest =
      kernel::minimum_distance(targets[0].body->brep_solid(), {targets[0].part, targets[0].index},
                               targets[1].body->brep_solid(), {targets[1].part, targets[1].index}, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  json centre_to_centre = nullptr;
  if (centres[0] && centres[1]) {
    centre_to_centre = {{"distance", distance_between(*centres[0], *centres[1])},
                        {"from", vector_json(*centres[0])},
                        {"to", vector_json(*centres[1])},
                        {"delta", vector_json(vector_between(*centres[0], *centres[1]))}};
  }
  between = {{"distance", shortest.distance},
             {"from", vector_json(shortest.from)},
             {"to", vector_json(shortest.to)},
             {"delta", vector_json(vector_between(shortest.from, shortest.to))},
             {"centreToCentre", std::move(centre_to_centre)}};
  return std::nullopt;
}

Outcome measure_entities(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  static const json none = json::array();
  const json* given = argument_fields<QueryMeasureArguments>().entities.find(context.args);
  const json* entities = given && given->is_array() ? given : &none;
  if (entities->size() > kMeasureEntityCap) {
    return Outcome::failure(too_many_measured, {{"maximum", kMeasureEntityCap}, {"count", entities->size()}});
  }

  std::vector<MeasureTarget> targets;
  if (std::optional<Outcome> refusal =
          validate_targets(*slot.document, argument_fields<QueryMeasureArguments>().entities, *entities, targets)) {
    return std::move(*refusal);
  }

  MeasureTotals totals;
  Measurer measurer(totals);
  json rows = json::array();
  std::vector<std::optional<Vec3>> centres(targets.size());
  for (std::size_t i = 0; i < targets.size(); ++i) {
    kernel::KernelError error;
    std::optional<json> row = measurer.row(targets[i], centres[i], error);
    if (!row) return refuse_kernel_error(error);
    rows.push_back(std::move(*row));
  }
  json between;
  if (std::optional<Outcome> refusal = measure_between(targets, centres, between)) return std::move(*refusal);

  json totals_json = {{"count", rows.size()},
                      {"length", total_json(totals.length)},
                      {"area", total_json(totals.area)},
                      {"volume", total_json(totals.volume)}};
  return Outcome::success({{"units", "mm"},
                           {"upAxis", "Z"},
                           {"entities", std::move(rows)},
                           {"totals", std::move(totals_json)},
                           {"between", std::move(between)}});
}

}  // namespace query_measure_detail

CommandDef query_measure() {
  using namespace query_measure_detail;
  const QueryMeasureArguments& fields = argument_fields<QueryMeasureArguments>();
  return {
      .name = "query.measure",
      .summary =
          "Measure bodies, faces, edges and corners: volume, surface area, centre of gravity, arc length and radius per "
          "entity, a corner's position (its row's centroid, kind vertex, every other quantity null, nothing added to "
          "the totals), running totals over the whole list, and \u2014 when exactly two things are named \u2014 the "
          "shortest distance between them, the two points that realise it, the dX/dY/dZ between those points, and the "
          "centre-to-centre distance where both ends are round \u2014 a circular edge, a cylindrical face or a "
          "spherical face, so the spacing of two holes is measured by naming either their rims or their bores, and of "
          "two balls by naming their surfaces. A spherical face's row carries its centre and radius, with axis null. "
          "The two ends may be parts of the SAME body, which is how one wall's thickness is measured: name that "
          "wall's outside face and the face directly behind it. On a hollowed (shelled) part a face inside the hollow "
          "is named for the way it POINTS - into the hollow - so the inside of the Front wall is named Back and the "
          "inside of the Back wall is named Front; pair a wall's faces by where they are, never by matching names, or "
          "the answer is the distance across the hollow. query.wall_thickness answers every face's wall at once. "
          "Lengths are millimetres, areas mm\u00b2, volumes mm\u00b3, Z-up; round for display with the "
          "units.precision preference. Mass is absent here - query.mass_properties weighs a body at the material "
          "doc.set_material assigned it, or at a density you send. A SHEET body \u2014 a surface with no enclosed "
          "material \u2014 answers volume null and centroid as its surface's own: null is 'not a measurement', never "
          "zero, because a sheet has no volume to measure until feature.thicken gives it thickness and makes it a "
          "solid. Every row also says where the thing CAME FROM: feature is the ft: of the timeline feature that made "
          "it, and seeds is what a face or edge was derived from in that feature's own words - a hole's wall answers "
          "[\"hole:shank\", ...], a box's side [\"face:000000\"] - so a tool can find the feature behind a face and "
          "edit it. seeds is null on a body. A MESH body - one made from a scan - is measured off its own triangles, "
          "exactly for what they are: its area always, and its volume and volume centroid only when the triangles "
          "close up into one consistently wound surface; an open scan answers volume null and its surface's "
          "centroid, as a sheet does. between is null when either of two named things is a mesh body, because the "
          "distance is taken between exact surfaces. A face row names what lies under the face twice: surface is "
          "plane, cylinder or other, and surfaceKind says what an other is - plane, cylinder, cone, sphere, torus, "
          "bspline, revolution, extrusion, offset, or other for a surface with no name; both are null on a body and "
          "on an edge.",
      .schema = object_schema({fields.entities}),
      .readOnly = true,
      .handler = measure_entities,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = Representations::mesh,
  };
}

}  // namespace kelvo::bus
