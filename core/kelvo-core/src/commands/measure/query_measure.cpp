// query.measure: bodies, faces, edges and corners measured one row each, running totals, and the
// distance between exactly two of them.
#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "analysis/entity_measures.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "measure_commands.hpp"
#include "document/document.hpp"
#include "kernel/distance.hpp"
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

json vector_json(const std::optional<Vec3>& v) { return v ? vector_json(*v) : json(nullptr); }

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

template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

const char* kind_word(analysis::MeasuredKind kind) {
  switch (kind) {
    case analysis::MeasuredKind::face: return "face";
    case analysis::MeasuredKind::edge: return "edge";
    case analysis::MeasuredKind::vertex: return "vertex";
    default: return "body";
  }
}

json row_json(const MeasureTarget& target, const analysis::MeasuredRow& row) {
  json out = {{"id", target.text},
              {"bodyId", target.body_id},
              {"kind", kind_word(row.kind)},
              {"surface", optional_json(row.surface)},
              {"surfaceKind", optional_json(row.surface_kind)},
              {"curve", optional_json(row.curve)},
              {"volume", optional_json(row.volume)},
              {"area", optional_json(row.area)},
              {"length", optional_json(row.length)},
              {"centroid", vector_json(row.centroid)},
              {"centre", vector_json(row.centre)},
              {"normal", vector_json(row.normal)},
              {"axis", vector_json(row.axis)},
              {"radius", optional_json(row.radius)},
              {"feature", nullptr},
              {"seeds", nullptr}};
  if (row.direction) out["direction"] = vector_json(*row.direction);
  if (row.feature) out["feature"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, *row.feature));
  if (row.origin) {
    out["feature"] = row.origin->feature.empty() ? json(nullptr) : json(row.origin->feature);
    out["seeds"] = row.origin->seeds;
  }
  return out;
}

json span_json(const analysis::MeasuredSpan& span) {
  return {{"distance", span.distance},
          {"from", vector_json(span.from)},
          {"to", vector_json(span.to)},
          {"delta", vector_json(Vec3{span.to.x - span.from.x, span.to.y - span.from.y, span.to.z - span.from.z})}};
}

json between_json(const std::optional<analysis::MeasuredBetween>& between) {
  if (!between) return nullptr;
  json out = span_json(between->shortest);
  out["centreToCentre"] = between->centre_to_centre ? span_json(*between->centre_to_centre) : json(nullptr);
  return out;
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

  std::vector<analysis::MeasuredPart> parts;
  for (const MeasureTarget& target : targets) parts.push_back({target.body, target.part, target.index});
  kernel::KernelError error;
  const std::optional<analysis::MeasureReport> report = analysis::measure_parts(parts, error);
  if (!report) return refuse_kernel_error(error);
  json rows = json::array();
  for (std::size_t i = 0; i < targets.size(); ++i) rows.push_back(row_json(targets[i], report->rows[i]));
  json totals_json = {{"count", rows.size()},
                      {"length", optional_json(report->totals.length)},
                      {"area", optional_json(report->totals.area)},
                      {"volume", optional_json(report->totals.volume)}};
  return Outcome::success({{"units", "mm"},
                           {"upAxis", "Z"},
                           {"entities", std::move(rows)},
                           {"totals", std::move(totals_json)},
                           {"between", between_json(report->between)}});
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
