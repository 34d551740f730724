// query.plane: one plane read back by id, a construction plane with the present state of what it
// was built from, or one of the three base planes.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "document/construction.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/plane_reporting.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace query_plane_detail {

// The field is typed for construction planes, yet its text may also name a base plane, which is
// why read_plane inspects the id's kind before resolving it.
struct QueryPlaneArguments {
  IdField<doc::ConstructionPlane> plane_id{
      "planeId", "Construction plane entity ID (\"pl:1\") or a base plane's (\"dp:1\" XY, \"dp:2\" XZ, \"dp:3\" YZ)."};
};

// Base planes have no construction record, so the reply is written out by hand. Fields that do not
// apply are present as null, and base is an empty object, which lets a client read the same keys
// whichever plane it asked for. A field added to the construction plane's reply needs a
// counterpart here.
json base_plane_reply(const doc::Document& document, const std::string& text, sketch::Plane plane) {
  return {{"planeId", text},
          {"name", std::string(sketch::base_plane_name(plane))},
          {"type", "origin"},
          {"distance", nullptr},
          {"angle", nullptr},
          {"edge", nullptr},
          {"cylinder", nullptr},
          {"point", nullptr},
          {"normal", nullptr},
          {"frame", doc::frame_to_json(sketch::base_plane_frame(plane))},
          {"visible", document.is_origin_plane_visible(static_cast<std::int32_t>(plane))},
          {"base", json::object()},
          {"baseIssue", nullptr},
          {"edgeIssue", nullptr},
          {"cylinderIssue", nullptr},
          {"normalIssue", nullptr},
          {"curve", nullptr},
          {"fraction", nullptr},
          {"curveIssue", nullptr},
          {"units", "mm"}};
}

// Splits on the id's kind: "dp:2" is answered from the fixed base frames, "pl:1" from the
// document's records.
Outcome read_plane(Context& context) {
  const DocumentSlot& slot = context.document_slot();
  const doc::Document& document = *slot.document;
  const IdField<doc::ConstructionPlane>& plane_id = argument_fields<QueryPlaneArguments>().plane_id;
  const std::string text = plane_id.text(context.args);
  const std::optional<doc::EntityId> id = plane_id.any_id(context.args);
  // This branch has to come before resolve, which looks for a construction plane record and would
  // find none for a base plane.
  if (id && id->kind == doc::EntityKind::origin_plane) {
    const std::optional<sketch::Plane> plane = sketch::parse_base_plane_id(text);
    // The id has the right kind, but its number matches no base plane.
    if (!plane) return unknown_base_plane_refusal(text);
    return Outcome::success(base_plane_reply(document, text, *plane));
  }
  // Everything else arrives here, including text that gave no id at all, so resolve produces the
  // refusal for those cases.
  const Found<doc::ConstructionPlane> plane = plane_id.resolve(document, context.args);
  if (plane.refusal) return std::move(*plane.refusal);
  return queried_reply(describe_construction_plane(document, *plane.record), plane.record->visible);
}

}  // namespace query_plane_detail

// needs_document covers base planes too: their frame is fixed, but their visibility is read from
// the document.
CommandDef query_plane() {
  using namespace query_plane_detail;
  return {
      .name = "query.plane",
      .summary =
          "One plane - a construction plane or one of the three base planes: where it is, and what it was built from. "
          "The frame is the same twelve numbers a sketch reports, so anything that can place a sketch in the model "
          "can place a plane. query.tree lists them all. baseIssue (or baseIssues, in step with base and bases) and "
          "edgeIssue are null while the references the plane was built from still resolve, and carry a code plus any "
          "candidates when an edit split or consumed one - the plane keeps its stored frame either way.",
      .schema = object_schema({argument_fields<QueryPlaneArguments>().plane_id}),
      .readOnly = true,
      .handler = read_plane,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
