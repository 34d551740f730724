// query.bends: every bend of one body, measured off the finished part each time it is asked.
#include <numbers>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "kernel/sheet_bends.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace query_bends_detail {

// The argument table list_bends reads and query_bends publishes as its schema, so the handler and
// the description cannot drift apart.
struct QueryBendsArguments {
  TextField body{"bodyId", "Body entity ID, e.g. \"bd:1\". query.tree lists the bodies this document holds.",
                 {.required = true}};
};

// Spreads a kernel vector into the three coordinates point_json takes; it serves both the axis
// point and the axis direction.
json vector_json(const Vec3& v) { return point_json(v.x, v.y, v.z); }

// The body id is resolved first, then the shape is measured, then each bend becomes one JSON row.
// Either refusal returns before any row is built, so a caller gets the whole list or none of it.
// Nothing in the body or the document is written.
Outcome list_bends(Context& context) {
  const std::string body_id = argument_fields<QueryBendsArguments>().body.read(context.args);
  const doc::Body* body = context.document_slot().document->find(doc::parse_number<doc::BodyNumber>(body_id));
  // An id that finds no body is refused here, before the pointer is used below. The id goes back
  // as sent, both as the message argument and as the entity concerned.
  if (!body) {
    return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                     unknown_body_hint, {{"id", body_id}}, {body_id}));
  }
  kernel::KernelError error;
  // Only the shape is passed, not the rule, so the radius and thickness in the reply cannot be
  // copied from the stock settings. The failure comes back through `error`, which has to be tested
  // before `bends` is trusted.
  const std::vector<kernel::SheetBend> bends = kernel::sheet_bends(body->brep_solid().shape, error);
  if (error.reports_failure()) return refuse_kernel_error(error);

  // Where the neutral layer sits cannot be measured off the finished shape: only a rule says.
  const bool ruled = body->sheet_metal_rule.has_value();
  // The 0.0 is a filler that never reaches the reply: both members computed from it below test
  // `ruled` first and send null without a rule.
  const double k_factor = ruled ? body->sheet_metal_rule->kFactor : 0.0;
  json listed = json::array();
  for (const kernel::SheetBend& bend : bends) {
    json walls = json::array();
    // The kernel names walls by number; the body turns each number into the face id a caller can
    // send back.
    for (const std::uint64_t wall : bend.flats) walls.push_back(body->face_id(wall));
    // The angle is held in radians and only the reported member is turned into degrees; the
    // allowance needs the radians. With a 90 degree bend, radius 1.5, thickness 1.5 and kFactor
    // 0.42, it is 1.5708 * (1.5 + 0.63), about 3.35 mm.
    listed.push_back(
        {{"innerFace", body->face_id(bend.inner_face)},
         {"outerFace", body->face_id(bend.outer_face)},
         {"radius", bend.radius},
         {"thickness", bend.thickness},
         {"angle", bend.angle * 180 / std::numbers::pi},
         {"length", bend.length},
         {"axis", {{"origin", vector_json(bend.axis_point)}, {"direction", vector_json(bend.axis_direction)}}},
         {"walls", std::move(walls)},
         {"kFactor", ruled ? json(k_factor) : json()},
         {"bendAllowance", ruled ? json(bend.angle * (bend.radius + k_factor * bend.thickness)) : json()}});
  }
  // With no bends the loop adds nothing and `listed` is still an array, so the reply carries []
  // rather than null.
  return Outcome::success({{"bodyId", body_id}, {"bends", std::move(listed)}});
}

}  // namespace query_bends_detail

// list_bends dereferences the slot's document without testing it, which is why needs_document has
// to stay set here.
CommandDef query_bends() {
  using namespace query_bends_detail;
  return {
      .name = "query.bends",
      .summary =
          "Every bend of one body, measured off the part itself: the bend table a shop reads beside a flat pattern. "
          "A bend is a pair of cylindrical faces that share an axis and a swept angle; innerFace and outerFace are "
          "their face ids. radius is the INSIDE bend radius in millimetres and angle how far the metal turns, in "
          "degrees. thickness is the stock at that bend, the outer radius less the inner, never read from the "
          "body's rule - so comparing it with the rule shows a part that is no longer the stock it claims to be. "
          "length is how far the bend runs along its axis; axis is a point on the axis at the middle of the run and "
          "a unit direction, in document millimetres. walls lists the flat faces the bend joins, normally two; fewer "
          "means a wall has been cut away. bendAllowance is the flat metal the bend consumes, the angle in radians "
          "times (radius + kFactor x thickness), with kFactor the body's own from its sheet-metal rule; both are null "
          "when the body carries no rule, because where the neutral axis sits cannot be measured off the finished "
          "shape. A body with no bends answers an empty list - a box, an unfolded blank and a turned shaft all come "
          "back that way. Measured afresh on every call; changes nothing.",
      .schema = object_schema({argument_fields<QueryBendsArguments>().body}),
      .readOnly = true,
      .handler = list_bends,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
