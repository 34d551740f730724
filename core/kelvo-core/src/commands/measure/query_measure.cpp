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
#include "measure_commands.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/measure_reads.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace query_measure_detail {

json vector_json(const Vec3& v) { return point_json(v.x, v.y, v.z); }

// The Vec3 overload has to stay declared above this one. Without it in view, *v would convert back
// to an optional and this function would call itself without end.
json vector_json(const std::optional<Vec3>& v) { return v ? vector_json(*v) : json(nullptr); }

// An empty optional becomes null, which keeps "not measured" apart from a measured zero: a volume
// of 0.0 is written as 0.0.
template <class T>
json optional_json(const std::optional<T>& value) {
  return value ? json(*value) : json(nullptr);
}

// The words that appear as kind in each row. Kinds without a case of their own, whole bodies among
// them, answer "body", so a newly added kind needs its case here or it will be reported as a body.
const char* kind_word(analysis::MeasuredKind kind) {
  switch (kind) {
    case analysis::MeasuredKind::face: return "face";
    case analysis::MeasuredKind::edge: return "edge";
    case analysis::MeasuredKind::vertex: return "vertex";
    default: return "body";
  }
}

// Writes the full set of keys for each kind of entity and leaves what does not apply as null, so a
// reader can look up a key without first checking the kind. The feature and seeds entries start as
// null and are replaced below where something is known.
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
  // The exception to the fixed set of keys: direction is present only when the row has one, and is
  // otherwise left out instead of being null.
  if (row.direction) out["direction"] = vector_json(*row.direction);
  // The row stores a bare feature number, which is turned into the textual feature id here.
  if (row.feature) out["feature"] = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, *row.feature));
  // Has to come after the feature number above, because an origin takes precedence: when both are
  // present its feature replaces the one just written, and an origin whose feature is empty sets
  // the entry back to null. Seeds come from an origin alone.
  if (row.origin) {
    out["feature"] = row.origin->feature.empty() ? json(nullptr) : json(row.origin->feature);
    out["seeds"] = row.origin->seeds;
  }
  return out;
}

// The delta runs from the first point to the second and keeps its signs: from {1, 2, 3} to {4, 6,
// 3} it is {3, 4, 0}, which belongs to a distance of 5. Swapping the two ends would flip the signs
// and leave the distance alone.
json span_json(const analysis::MeasuredSpan& span) {
  return {{"distance", span.distance},
          {"from", vector_json(span.from)},
          {"to", vector_json(span.to)},
          {"delta", vector_json(Vec3{span.to.x - span.from.x, span.to.y - span.from.y, span.to.z - span.from.z})}};
}

// With nothing measured between two things the whole entry is null. Otherwise the shortest span's
// keys sit at the top level, and the centre-to-centre span is nested under its own key in the same
// shape.
json between_json(const std::optional<analysis::MeasuredBetween>& between) {
  if (!between) return nullptr;
  json out = span_json(between->shortest);
  // The key is written even without a value, so null tells the reader that the shortest distance
  // exists but there is no distance between centres.
  out["centreToCentre"] = between->centre_to_centre ? span_json(*between->centre_to_centre) : json(nullptr);
  return out;
}

Outcome measure(Context& context) {
  // The targets and the report used below are references into this object, so it has to stay in
  // scope until the reply is complete. The argument is looked up through the same MeasureArguments
  // field the schema advertises.
  const MeasuredEntities measured =
      measure_entities(*context.document_slot().document, argument_fields<MeasureArguments>().entities.find(context.args));
  // A refusal ends the command before the targets or the report are read, so one entity that is
  // refused means no partial list of rows.
  if (measured.refusal) return *measured.refusal;
  const std::vector<MeasureTarget>& targets = measured.targets;
  const analysis::MeasureReport& report = measured.report;
  json rows = json::array();
  // A target and its measurements are matched by position alone. This depends on measure_entities
  // giving one row per target in the same order; a row dropped or moved there would put
  // measurements under the wrong id.
  for (std::size_t i = 0; i < targets.size(); ++i) rows.push_back(row_json(targets[i], report.rows[i]));
  // The count is taken here, before rows is moved into the reply; read after the move it could
  // come out wrong. Totals that were not measured are null, as they are in the rows.
  json totals_json = {{"count", rows.size()},
                      {"length", optional_json(report.totals.length)},
                      {"area", optional_json(report.totals.area)},
                      {"volume", optional_json(report.totals.volume)}};
  return Outcome::success({{"units", "mm"},
                           {"upAxis", "Z"},
                           {"entities", std::move(rows)},
                           {"totals", std::move(totals_json)},
                           {"between", between_json(report.between)}});
}

}  // namespace query_measure_detail

// The handler shares its MeasureArguments field with this schema, and the accepted representations
// come from measure_representations and are not spelled out here.
CommandDef query_measure() {
  using namespace query_measure_detail;
  const MeasureArguments& fields = argument_fields<MeasureArguments>();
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
      .handler = measure,
      .command_class = CommandClass::other,
      .needs_document = true,
      .representations = measure_representations,
  };
}

}  // namespace kelvo::bus
