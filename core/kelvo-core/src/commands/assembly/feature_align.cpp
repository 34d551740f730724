// feature.align: one part moved rigidly so that a face of it mates with a face that stands still,
// by the same frame arithmetic a joint uses, with nothing remembered afterwards. Every check and
// every kernel move finishes before the document swaps the bodies' geometry in one step.
#include <algorithm>

#include "assembly/assembly_graph.hpp"
#include "assembly/body_carry.hpp"
#include "assembly/joint_checks.hpp"
#include "assembly/joint_frames.hpp"
#include "assembly_commands.hpp"
#include "assembly_shared.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "document/recipe_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace feature_align_detail {

// Covers any id kind other than a placement or a body; an id of those two kinds that finds nothing
// gets an unknown-entity answer in align.
constexpr Refusal not_mover{
    ErrorCode::invalid_argument, "assembly_edit.component_placement_body_id",
    "\"{moving}\" is not a component placement or body ID.",
    "`moving` is the thing that is carried to the target: \"oc:<n>\" moves a placement as a unit - every body under "
    "it, nested sub-assemblies, welded co-members and jointed children included - and \"bd:<n>\" moves one body "
    "alone. A \"cp:\" is refused because a definition has no position: align one of its placements."};
// The text branches on `placement`, which align fills with "yes" or "no"; "no" takes the `other`
// branch, so the two spellings here and there must stay in step.
constexpr Refusal face_not_on_mover{
    ErrorCode::invalid_argument, "assembly_edit.align_face_not_on_mover", "Face {face} is not on {moving}.",
    "{placement, select, yes {`movingFace` says where on the moving part the mate sits, so it must name a face of a "
    "body inside {moving} - query.tree at depth 3 lists them.} other {`movingFace` says where on the moving body the "
    "mate sits, so it must name a face of {moving} - query.tree at depth 3 lists its faces.}}"};
// Reached once the moving face has been found on the mover, so it means that both faces sit on the
// part that travels.
constexpr Refusal target_moves{
    ErrorCode::invalid_argument, "assembly_edit.face_part_being_moved", "Face {target_face} is on the part being moved.",
    "`targetFace` is where the part goes, so it has to stand still: name a face on a body outside {moving}. To "
    "position two faces of one part relative to each other, use feature.move."};
constexpr MessageTemplate carry_failed_hint{
    "assembly.carry_faces.hint", "Check that both faces are sound - query.measure reports what the kernel makes of each."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "assembly_edit.document_refused_record_alignment",
    "The document refused to record that alignment.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

// Declares each argument's name, help text and limits in one place: align reads values through
// these fields and feature_align builds the schema from the same ones, so a renamed argument
// changes in both.
struct AlignArguments {
  TextField moving{"moving",
                   "What gets moved. A component placement (oc: id) travels as a unit - every body under it, nested "
                   "sub-assemblies, welded co-members and jointed children included - and a body (bd: id) travels "
                   "alone; a cp: id is refused. `movingFace` must be on it and `targetFace` must not: the two must "
                   "agree, so swapping the faces by mistake is refused rather than obeyed.",
                   {.required = true}};
  TextField moving_face{"movingFace",
                        "A face of the moving part itself, e.g. \"fc:2.5\": where on it the mate sits. Flat face: its "
                        "centre, with the mate axis along the outward normal. Cylindrical face: the axis of the hole or "
                        "boss, at its mid-height. Not a cone and not a sphere - neither has one axis.",
                        {.required = true}};
  TextField target_face{"targetFace",
                        "The same, on the part being aligned TO - which stands still, so it must not be on a body the "
                        "move would carry.",
                        {.required = true}};
  // Applied in the target's frame: with a flat target face centred at (0, 0, 10) and facing up, an
  // offset of z = 5 brings the moving frame's origin to (0, 0, 15).
  SchemaField offset{"offset",
                     offset_schema("How far the moving part sits from the target face's frame, in millimetres. "
                                   "Measured in the TARGET face's own axes rather than in world axes, so z is out of "
                                   "the target face whichever way it faces. Defaults to zero, which brings the two "
                                   "face frames together.")};
  // Left out, it is read as 0 degrees, which adds no turn.
  NumberField angle{"angle", "How far to turn the moving part about the mate axis as it is placed, in degrees."};
  BoolField flip{"flip",
                 "Turn the moving part over before bringing it across - a 180-degree turn, never a reflection, so the "
                 "part keeps its hand.",
                 false};
  TextField group{"group", "Join this to the previous step under one label, so an undo takes them back together."};
};

// Runs in a fixed order: resolve what moves, resolve both faces, check which side each lies on,
// compute the two frames, carry the bodies, and then record. Each earlier stage can return without
// having altered the document, since replace_bodies is the one call here that records the move.
Outcome align(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const AlignArguments& fields = argument_fields<AlignArguments>();
  const std::string moving = fields.moving.find(args).value_or(std::string());
  const doc::Occurrence* occurrence = document.find(doc::parse_number<doc::PlacementNumber>(moving));
  // A body is looked up when no placement matched, so past the check below exactly one of the two
  // pointers is set, and the branch on `placement` may dereference its own one.
  const doc::Body* body = occurrence ? nullptr : document.find(doc::parse_number<doc::BodyNumber>(moving));
  const bool placement = occurrence != nullptr;
  if (!occurrence && !body) {
    // Separates a well-formed id that names nothing, such as an oc: id for a deleted placement,
    // from an id of the wrong kind, so that the caller learns which of the two mistakes was made.
    const std::optional<doc::EntityKind> kind = id_kind(moving);
    if (kind == doc::EntityKind::occurrence) return refuse_unknown_placement(moving);
    if (kind == doc::EntityKind::body) {
      return Outcome::failure(make_error_with_entities(ErrorCode::unknown_entity, unknown_body_message,
                                                       unknown_body_held_hint, {{"id", moving}}, {moving}));
    }
    return Outcome::failure(not_mover, {{"moving", moving}}, id_entities(moving, doc::parse_entity_id(moving).has_value()));
  }
  // The numbers of all bodies that will travel. Both face checks and the carry work from this one
  // list, so what is checked is also what is moved.
  std::vector<std::uint64_t> moved;
  if (placement) {
    if (auto refused = assembly::align_placement_bodies(document, moving, occurrence->number, moved)) {
      return assembly_refusal(std::move(*refused));
    }
  } else {
    // A single body passes its own placement along as well, so that its assembly context can be
    // considered before it is moved alone.
    if (auto refused = assembly::align_body_bodies(document, moving, body->number, body->occurrence, moved)) {
      return assembly_refusal(std::move(*refused));
    }
  }

  const std::string moving_face = fields.moving_face.find(args).value_or(std::string());
  const std::string target_face = fields.target_face.find(args).value_or(std::string());
  assembly::JointFrame moving_frame;
  assembly::JointFrame target_frame;
  std::uint64_t moving_body = 0;
  std::uint64_t target_body = 0;
  // An out-parameter: joint_origin_from_face fills it when it answers false, and it has no meaning
  // after a true answer.
  Outcome refusal;
  // Resolves a face to a frame and to the number of the body it belongs to. The moving face goes
  // first, so when both are bad the reply speaks of that one.
  if (!joint_origin_from_face(document, moving_face, "moving", moving_frame, moving_body, refusal)) return refusal;
  if (!joint_origin_from_face(document, target_face, "target", target_frame, target_body, refusal)) return refusal;
  const auto moves = [&](std::uint64_t body) { return std::find(moved.begin(), moved.end(), body) != moved.end(); };
  // Swapped faces stop here. If bd:1 moves and the faces lie on bd:2 and bd:1 in that order, body
  // 2 is not in `moved`, and the request is refused instead of being read the other way round.
  if (!moves(moving_body)) {
    return Outcome::failure(face_not_on_mover,
                            {{"face", moving_face}, {"moving", moving}, {"placement", placement ? "yes" : "no"}},
                            {moving_face, moving});
  }
  // A target that travels with the mover would leave its frame behind as soon as the move was
  // made, so the goal computed from it would no longer describe the face.
  if (moves(target_body)) {
    return Outcome::failure(target_moves, {{"target_face", target_face}, {"moving", moving}}, {target_face, moving});
  }

  const Vec3 offset = optional_point_argument(fields.offset, args);
  const double angle = fields.angle.find(args).value_or(0.0);
  // The flip turns the moving frame and leaves the target's alone, so offset and angle keep their
  // meaning in the target's axes whether or not the part is turned over.
  const assembly::JointFrame from = fields.flip.read(args) ? assembly::flipped_frame(moving_frame) : moving_frame;
  // The frame that `from` has to land on. The bodies are not placed at it directly; they are moved
  // by whatever motion takes `from` to `goal`.
  const assembly::JointFrame goal = assembly::joint_rest_frame(target_frame, offset, angle);
  // Leaves before any kernel work and before a feature number is asked for. A repeated request
  // whose first run already brought the frames together therefore answers a null featureId with
  // empty lists, and sends no geometry.changed event.
  if (assembly::frames_coincide(goal, from)) {
    return Outcome::success({{"featureId", nullptr}, {"bodyIds", json::array()}, {"boundingBoxes", json::object()}});
  }

  // Works out the new geometry for the whole list beforehand, so a kernel failure on one body
  // returns below with none of them replaced in the document.
  assembly::CarriedBodies carried = assembly::carry_bodies(document, moved, from, goal);
  if (carried.error.reports_failure()) {
    return Outcome::failure(make_error_with_entities(
        ErrorCode::kernel_op_failed, carry_failed_message, carry_failed_hint,
        {{"moved", moving}, {"onto", target_face}, {"reason", kernel::kernel_error_message(carried.error)}},
        {moving, target_face}));
  }
  // One number serves the replacements, the step and the reply. They must agree, because the
  // step's feature_number is what ties the carried geometry to its timeline entry.
  const std::uint64_t feature = document.next_entity_number();
  std::vector<doc::BodyReplacement> replacements = assembly::carried_replacements(carried, feature);
  // Gathered now because the replacements are moved into the document below and can't be read
  // after that; the reply and the event both use this list.
  json body_ids = json::array();
  for (const doc::BodyReplacement& replacement : replacements) {
    body_ids.push_back(entity_text(doc::EntityKind::body, replacement.body_number));
  }
  // The labels are taken while the document still holds the geometry the request named, ahead of
  // the swap.
  doc::EditStep step = context.step<doc::EditStep>("Align " + assembly::entity_label(document, moving) + " to " +
                                                   assembly::entity_label(document, target_face));
  step.feature_number = feature;
  step.args = doc::recorded(args);
  // Both arguments are moved from, so neither `replacements` nor `step` may be used past this
  // call, whether it succeeds or not.
  if (!document.replace_bodies(std::move(replacements), std::move(step))) return Outcome::failure(record_refused);

  json boxes = json::object();
  for (const json& id : body_ids) {
    // Looked up afresh by number after the swap, so the boxes describe the bodies where they now
    // stand. The `body` pointer from the start of the function is shadowed and must not be relied
    // on here.
    const doc::Body* body = document.find(doc::parse_number<doc::BodyNumber>(id.get<std::string>()));
    const kernel::Solid* exact = body ? body->find_brep_solid() : nullptr;
    // A body without an exact solid still gets an entry, a default-constructed box, so
    // boundingBoxes has a key for each id in bodyIds.
    boxes[id.get<std::string>()] = bounding_box_json(exact ? kernel::bounding_box_or_zero(exact->shape) : kernel::Box{});
  }
  json result = {{"featureId", entity_text(doc::EntityKind::feature, feature)},
                 {"bodyIds", body_ids},
                 {"boundingBoxes", std::move(boxes)}};
  // The event carries the same ids as the reply, so listeners can refresh just the bodies that
  // moved.
  return Outcome::success(std::move(result), {Event{"geometry.changed", {{"bodyIds", body_ids}}}});
}

}  // namespace feature_align_detail

// Registered as a recorded command, unlike the two queries, because a successful move adds a step
// to the document.
CommandDef feature_align() {
  using namespace feature_align_detail;
  const AlignArguments& fields = argument_fields<AlignArguments>();
  return {
      .name = "feature.align",
      .summary =
          "Move one part so a chosen face of it mates with a face somewhere else - assembly.create_joint's positioning "
          "arithmetic as a plain move, with nothing recorded. A flat face gives its centre and outward normal, a "
          "cylindrical one gives its axis at mid-height - so dropping a pin into a bore or a bracket onto a plate is "
          "one call each. With no flip the two faces end up facing the SAME way, exactly as an unflipped joint lands "
          "its child; send flip to turn the part over first, which is what you want for a face-to-face mate. "
          "Everything feature.move promises holds here: nothing is copied, every fc:, eg: and vx: survives, overlap "
          "is ordinary, a grounded placement is refused, and it is one undoable feature in the timeline. A part "
          "already exactly where it was asked to go is a success that records nothing: featureId answers null and "
          "no step enters the timeline, so a retry is quiet as well as safe.",
      .schema = object_schema({fields.moving, fields.moving_face, fields.target_face, fields.offset, fields.angle,
                               fields.flip, fields.group}),
      .handler = align,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
