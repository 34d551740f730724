// construct.point: one position taken once from a round edge or face (its centre) or from an edge
// with two ends (its middle), stored with the element's id for later reports.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "construction_geometry.hpp"
#include "document/construction_steps.hpp"
#include "kelvo/entity_id.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::bus {
namespace construct_point_detail {

// Answers any type other than the two construct_point_from accepts. A call with no type lands here
// too, with {type} filled by an empty string.
constexpr Refusal unknown_point_type{
    ErrorCode::invalid_argument, "sketch.unknown_construction_point_type",
    "Unknown construction point type \"{type}\".",
    "The types are: center, midpoint."};
// The advice is chosen by the type argument: "center" takes the first branch and offers a round
// edge or a cylindrical face, while "midpoint" falls to "other" and offers only an edge. That is
// why the type must be known to be valid before this refusal is used.
constexpr Refusal point_needs_entity{
    ErrorCode::invalid_argument, "sketch.point_needs_entity",
    "A construction point of type {type} needs an entity, and none was given.",
    "{type, select, center {Pass entity - a round edge, e.g. \"eg:1.3\", or a cylindrical face, e.g. \"fc:1.2\".} "
    "other {Pass entity - an edge with two ends, e.g. \"eg:1.3\".}}"};

// One set of field definitions serves both sides of the command: construct_point builds the schema
// from it and construct_point_from reads the arguments through it, so names and choices cannot
// drift apart.
struct ConstructPointArguments {
  TextField type{"type",
                 "Which construction to perform. center: the centre of the circle the round edge or cylindrical face "
                 "in `entity` lies on - a bore's centre, a boss's, or the centre of a fillet's own arc - or of the "
                 "ball a spherical face is part of. midpoint: the point half the arc length along the edge in "
                 "`entity` - the middle of a box's edge, of a fillet's arc, of any edge with two ends.",
                 {.choices = {"center", "midpoint"}, .required = true}};
  // Both types need an entity, but its absence is answered by the handler with point_needs_entity,
  // whose advice depends on the type.
  EntityIdField<AnyKind> entity{
      "entity",
      "For type center: the round edge or cylindrical face whose centre this is, e.g. \"eg:1.3\" or \"fc:1.2\". A rim "
      "answers the rim's own centre and a bore its mid-height, so two bores are spaced exactly as their rims; a "
      "spherical face answers the centre of its ball. For type midpoint: an edge with two ends, e.g. \"eg:1.3\" - a "
      "face has no middle, and a closed edge's middle would be measured from its seam. query.edges lists a body's "
      "edges and query.tree at depth 3 its faces.",
      false};
  TextField name{"name", "Optional point name. Defaults to Point<n>."};
  BoolField preview{"preview",
                    "Answer with the point this call would produce, and create nothing. Every argument is validated "
                    "and every refusal is written exactly as it would be for a real call - only the last step "
                    "differs. The reply carries pointId: null and name: null, no point.changed event is emitted and "
                    "the document is unchanged. For showing the result of a pick before it is committed.",
                    false};
  SchemaField group{"group", group_schema()};
};

// Checks run from cheap to costly: type, presence of the entity, then geometry. The document is
// changed only after all of them pass, so an early return leaves nothing behind.
Outcome construct_point_from(Context& context) {
  // The document pointer is dereferenced without a null check, which relies on needs_document
  // being set in the command definition.
  DocumentSlot& slot = context.document_slot();
  doc::Document& document = *slot.document;
  const ConstructPointArguments& fields = argument_fields<ConstructPointArguments>();
  const std::string type = fields.type.find(context.args).value_or("");
  if (type != "center" && type != "midpoint") {
    return Outcome::failure(unknown_point_type, {{"type", type}});
  }
  // A missing entity and one that is not a string get the same refusal, before read is called on
  // it.
  const json* given = fields.entity.find(context.args);
  if (!given || !given->is_string()) {
    return Outcome::failure(point_needs_entity, {{"type", type}});
  }
  const SentId sent = fields.entity.read(context.args);
  // This is a reference into sent, so sent must stay in scope for as long as entity is used.
  const std::string& entity = sent.text;
  Vec3 position;
  Outcome refusal;
  // Only two types can reach this line, so anything that is not "center" is a midpoint. The chosen
  // helper fills position on success and refusal on failure.
  const bool placed = type == "center" ? centre_point_of_entity(document, sent, position, refusal)
                                       : midpoint_of_edge(document, sent, position, refusal);
  if (!placed) return refusal;

  // Placed after the geometry and before add_construction_point, so a preview meets the same
  // entity and geometry refusals as a real call yet stores nothing.
  if (fields.preview.read(context.args)) {
    doc::ConstructionPoint point{.type = type, .entity = entity, .position = position};
    return preview_reply(doc::construction_point_to_json(point, document), "pointId");
  }
  doc::PointDraft draft{.type = type, .entity = entity, .position = position};
  const std::uint64_t number =
      document.add_construction_point(with_creation_texts(std::move(draft), context, fields.name));
  // The reply is built from the stored record, not the draft, which has been moved from by now.
  // The returned number is the key to that record.
  const doc::ConstructionPoint* added = document.find(doc::PointNumber{number});
  // Guards the dereference in the final reply; the refusal names the id built from the same
  // number.
  if (!added) {
    return unknown_construction_point_refusal(
        doc::format_entity_id(doc::make_entity_id(doc::EntityKind::construction_point, number)));
  }
  return created_reply(doc::construction_point_to_json(*added, document), "pointId", "point.changed");
}

}  // namespace construct_point_detail

CommandDef construct_point() {
  using namespace construct_point_detail;
  return {
      .name = "construct.point",
      .summary = "Create a construction point - one place in space the model can be built against. It is reported as "
                 "a position in millimetres and has nothing else: no size, no direction and no frame. query.point "
                 "reads one back, and entityIssue says later whether the edge or face it was built from is still "
                 "there.",
      .schema = [] {
        // The lambda is called on the spot, so the definition holds a finished schema, not a
        // function.
        const ConstructPointArguments& fields = argument_fields<ConstructPointArguments>();
        // Fields are listed by hand: one added to ConstructPointArguments must be added here as
        // well to appear in the schema.
        return object_schema({fields.type, fields.entity, fields.name, fields.preview, fields.group});
      }(),
      .handler = construct_point_from,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
