// assembly.create_joint: a child placement carried onto a parent placement by the frames of two
// faces, and the joint that holds it there. Every check and every kernel move finishes before the
// document's joint step, which applies the moves and the joint in one undo step.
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
#include "bus/command/document_slot.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/refusals.hpp"
#include "document/document.hpp"
#include "document/joint_steps.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "document/recipe_json.hpp"
#include "modelling/new_body_reply.hpp"

namespace kelvo::bus {
namespace assembly_create_joint_detail {

// {key} is filled with the name of the first required argument found absent, in the order the
// handler lists them.
constexpr Refusal argument_required{
    ErrorCode::invalid_argument, "joint.argument_required", "{key} is required.",
    "A joint needs two placements, a type, and a face on each part to sit on - e.g. '{\"parent\": \"oc:1\", "
    "\"child\": \"oc:2\", \"type\": \"revolute\", \"parentOrigin\": \"fc:1.3\", \"childOrigin\": \"fc:2.3\"}'."};
// The count and the names are written out here and again in the choices of the type field, while
// the handler decides through doc::parse_joint_kind. A change to the set of kinds has to reach all
// three.
constexpr Refusal type_unknown{
    ErrorCode::invalid_argument, "joint.type_unknown", "\"{type}\" is not a joint type.",
    "The seven are rigid, revolute, slider, cylindrical, pin_slot, planar and ball. That set is closed - an eighth kind "
    "is a change to the model rather than another word this command would accept."};
constexpr Refusal not_placement{
    ErrorCode::invalid_argument, "joint.not_placement_id", "\"{text}\" is not a component placement ID.",
    "A joint is between two placements - \"oc:<n>\", listed one per row in query.tree's Placements folder. A \"bd:\" "
    "is refused because only a placement moves as a unit: componentise the body first with "
    "assembly.create_component. A \"cp:\" is refused because a definition has no position."};
// The message takes {face} and {placement}, and the hint takes {key}, so the caller learns which
// of the two origin arguments to correct. For example, "fc:2.3" sent as parentOrigin for "oc:1"
// names all three when that face lies on another part.
constexpr Refusal origin_not_on_placement{
    ErrorCode::invalid_argument, "joint.origin_not_on_placement", "Face {face} is not on {placement}.",
    "A joint origin has to sit on the part it belongs to. {key} must name a face of a body inside {placement} - "
    "query.tree at depth 3 lists them."};
// Used for offset, angle and flip alike; {key} names the first of them that was sent.
constexpr Refusal key_with_as_built{
    ErrorCode::invalid_argument, "joint.key_with_as_built", "`{key}` cannot be sent with `asBuilt`.",
    "asBuilt reads the offset, the angle and the flip off where the parts already stand - that is what makes it "
    "as-built. Send {key} to place the child instead, or send asBuilt to capture it."};
constexpr Refusal not_coaxial{
    ErrorCode::invalid_argument, "assembly_edit.two_joint_origins_coaxial",
    "The two joint origins are not coaxial, so there is nothing to capture as built.",
    "asBuilt records the relationship the parts already have, and this model expresses that as an offset and a turn "
    "about ONE axis - so the two origins' axes have to be parallel already. Move the child into place first with "
    "feature.move, or drop `asBuilt` and give `offset`, `angle` and `flip` yourself."};
constexpr MessageTemplate carry_failed_hint{
    "assembly.carry_failed.hint",
    "Check that both origin faces are sound - query.measure reports what the kernel makes of each."};
// Joins a message defined elsewhere to the hint above. The handler supplies moved, onto and reason
// for it, with the child as moved and the parent as onto.
constexpr Refusal carry_failed = Refusal::of(ErrorCode::kernel_op_failed, carry_failed_message, carry_failed_hint);
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "assembly_edit.document_refused_record_joint",
    "The document refused to record that joint.",
    "Call query.tree and try again - a body this joint was about is no longer in the document."};

// Gives the lookup its two refusals: wrong for a text that is not a placement id, and unknown for
// one that matches no placement. Parent and child share them, so neither wording says which side
// failed; the quoted id does.
struct SideWords {
  static Outcome wrong(const std::string& text, std::vector<std::string> entities) {
    return Outcome::failure(not_placement, {{"text", text}}, std::move(entities));
  }
  static Outcome unknown(const std::string& text) { return refuse_unknown_placement(text); }
};
using SideLookup = KindLookup<doc::Occurrence, doc::EntityKind::occurrence, SideWords>;

struct JointArguments {
  IdField<doc::Occurrence, SideLookup> parent{
      "parent",
      "The placement that stays put, e.g. \"oc:1\". A cp: id is refused - a definition has no position - and so is a "
      "bd: id: only a placement moves as a unit: componentise a loose body first."};
  IdField<doc::Occurrence, SideLookup> child{
      "child",
      "The placement that is carried onto the parent, e.g. \"oc:2\". It must not be grounded, must not already be the "
      "child of another joint, and must not be nested inside the parent or contain it."};
  // The order of freedoms described for each kind is also the order in which an array of limits is
  // read, according to the limits field below, so the two descriptions have to agree.
  TextField type{"type",
                 "What the joint leaves free, all of it in the joint origin's own axes, where the joint AXIS is that "
                 "origin's Z - the hole axis when the origin came from a cylindrical face, the outward normal when it "
                 "came from a flat one. rigid: nothing. revolute: a turn about the axis. slider: a travel along it. "
                 "cylindrical: both, turn then travel. pin_slot: a turn about the axis and a travel across it, along "
                 "the origin's X. planar: two travels in the face's own plane (X then Y) and then a turn about the "
                 "axis. ball: three turns about the joint origin and no travel, applied about Z then Y then X - yaw, "
                 "pitch, roll. The set of seven is closed.",
                 {.choices = {"rigid", "revolute", "slider", "cylindrical", "pin_slot", "planar", "ball"},
                  .required = true}};
  TextField parent_origin{
      "parentOrigin",
      "A face of one of the PARENT's own bodies, e.g. \"fc:1.3\", saying where on that part the joint sits. Flat face: "
      "its centre, with the axis along the outward normal. Cylindrical face: the axis of the hole or boss, at its "
      "mid-height. Not a cone and not a sphere - neither has one axis.",
      {.required = true}};
  TextField child_origin{"childOrigin",
                         "The same, on one of the CHILD's own bodies - the point on this part that is brought to the "
                         "parent's joint origin.",
                         {.required = true}};
  SchemaField offset{"offset",
                     offset_schema("How far the child sits from the parent's joint origin, in millimetres. Measured "
                                   "in the PARENT origin's own axes rather than in world axes, so z is out of the face "
                                   "and stays out of the face when the part is turned. Defaults to zero, which brings "
                                   "the two origins together.")};
  // No default is declared; the handler supplies 0.0 when the key is absent. The asBuilt check
  // tests whether the key was sent at all, so an explicit 0 together with asBuilt is refused too.
  NumberField angle{"angle",
                    "How far to turn the child about the joint axis as it is placed, in degrees. This is an alignment "
                    "rather than a drive: assembly.set_joint_value drives the joint afterwards from the pose this "
                    "makes."};
  // The missing default matters because the asBuilt check looks at presence and not at value. A
  // client that filled in a declared default would send flip as false beside asBuilt and be
  // refused for it.
  FlagField flip{"flip",
                 "Turn the child over before bringing it across - what you want when the part arrives facing into the "
                 "other one. It has no declared default: leaving it out is also the only way to send asBuilt, which "
                 "reads the flip off the parts instead."};
  // Declares false as its default, unlike flip, because the handler reads its value and does not
  // test whether it is present. Sending asBuilt as false is therefore the same as leaving it out.
  BoolField as_built{"asBuilt",
                     "Capture the relationship the two parts ALREADY have instead of making one. Nothing moves: "
                     "`offset`, `angle` and `flip` are read off where the parts stand, so sending any of the three "
                     "alongside this is refused rather than ignored. The two origins' axes must already be parallel, "
                     "because an offset and a turn about one axis is all this model can record.",
                     false};
  SchemaField limits{
      "limits",
      {{"description",
        "How far assembly.set_joint_value may later drive this joint, measured from the pose it is created in. A joint "
        "with ONE degree of freedom takes an object, e.g. {\"minimum\": -90, \"maximum\": 90}. One with several takes "
        "an ARRAY of them, one per freedom in the order its `type` lists, with null for a freedom you do not want to "
        "bound, e.g. [null, {\"minimum\": 0, \"maximum\": 40}] for a cylindrical one. Both bounds are optional and "
        "either may be sent alone. A value outside them is refused rather than clamped. A rigid joint cannot have "
        "limits - it has nothing to drive - and every bound must allow 0, because 0 is where the joint starts."}}};
  TextField name{"name",
                 "What to call the joint. Omit it and it is named for its type - Revolute3. Unlike a component "
                 "placement, a joint has a name of its own and doc.rename can change it."};
};

// One end of the joint while the command runs. text is the id as sent, kept for messages and
// labels. placement is borrowed from the document and is last read while the draft is filled,
// before doc::create_joint changes the document.
struct Side {
  std::string text;
  const doc::Occurrence* placement = nullptr;
};

// Returns a refusal, or nullopt once side is filled. The text is stored before the lookup, but
// placement stays null on a refusal, so the caller has to return at once in that case.
std::optional<Outcome> read_placement(const doc::Document& document, const IdField<doc::Occurrence, SideLookup>& field,
                                      const json& args, Side& side) {
  side.text = field.text(args);
  const Found<doc::Occurrence> found = field.resolve(document, args);
  if (found.refusal) return found.refusal;
  side.placement = found.record;
  return std::nullopt;
}

// Reads the frame of one origin face and then checks that the face belongs to the given side. It
// needs side.placement, so read_placement must have succeeded for that side first. Nullopt means
// that frame is ready for use.
std::optional<Outcome> read_origin(const doc::Document& document, const TextField& field, const json& args,
                                   std::string_view whose, const Side& side, assembly::JointFrame& frame) {
  const std::string face = field.find(args).value_or(std::string());
  const std::string& key = field.name();
  std::uint64_t body = 0;
  Outcome refusal;
  // On failure the callee has already written the reason into refusal, so it is passed on
  // unchanged. On success it has set frame and body, the number of the body that carries the face.
  if (!joint_origin_from_face(document, face, whose, frame, body, refusal)) return refusal;
  const std::vector<std::uint64_t> bodies = document.occurrence_subtree_bodies(side.placement->number);
  // A body number of 0 counts as no body and is refused like a body from another part. For
  // instance, if the placement holds bodies 1 and 4, a face on body 2 is refused and one on body 4
  // passes.
  if (body == 0 || std::find(bodies.begin(), bodies.end(), body) == bodies.end()) {
    return Outcome::failure(origin_not_on_placement, {{"face", face}, {"placement", side.text}, {"key", key}},
                            {face, side.text});
  }
  return std::nullopt;
}

// Works in a fixed order: presence and kind, the two placements, the two origin frames, the
// alignment, the limits, the kernel move, and then the draft. The document is changed through
// doc::create_joint near the end, so a refusal before it leaves the model untouched.
Outcome create_joint(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!slot.document) return refuse_no_document_short();
  doc::Document& document = *slot.document;
  const json& args = context.args;
  const JointArguments& fields = argument_fields<JointArguments>();
  // The order of this list decides which absence is reported: a call without child and type is
  // told about child. Later steps lean on this check, such as the one that dereferences the sent
  // type directly.
  for (const ArgumentField* field : std::initializer_list<const ArgumentField*>{
           &fields.parent, &fields.child, &fields.type, &fields.parent_origin, &fields.child_origin}) {
    if (!field->present(args)) return Outcome::failure(argument_required, {{"key", field->name()}});
  }
  const json& sent_type = *member_of(fields.type, args);
  // A value that is not a string is turned into its JSON text and takes the same path as a
  // misspelt word. The number 7 becomes the text 7, which the refusal can then quote, where
  // get<std::string> would throw.
  const std::string type = sent_type.is_string() ? sent_type.get<std::string>() : sent_type.dump();
  const std::optional<doc::JointKind> kind = doc::parse_joint_kind(type);
  if (!kind) return Outcome::failure(type_unknown, {{"type", type}});

  Side parent;
  Side child;
  // The parent is resolved first, so when both ids are bad the answer is about the parent.
  if (auto refused = read_placement(document, fields.parent, args, parent)) return std::move(*refused);
  if (auto refused = read_placement(document, fields.child, args, child)) return std::move(*refused);
  // Needs both records, since it judges the pair and not one placement alone. It runs before the
  // faces are read, so a pair that cannot be joined is refused without any work on frames.
  if (auto refused = assembly::check_joint_placements(document, parent.text, parent.placement->number, child.text,
                                                      child.placement->number)) {
    return assembly_refusal(std::move(*refused));
  }

  assembly::JointFrame parent_frame;
  assembly::JointFrame child_frame;
  // Each frame is read against its own side, so swapping parentOrigin and childOrigin by mistake
  // ends in a refusal and not in a joint built the wrong way round.
  if (auto refused = read_origin(document, fields.parent_origin, args, "parent", parent, parent_frame)) {
    return std::move(*refused);
  }
  if (auto refused = read_origin(document, fields.child_origin, args, "child", child, child_frame)) {
    return std::move(*refused);
  }

  const bool as_built = fields.as_built.read(args);
  if (as_built) {
    // Must come before the three values are read, because the capture below overwrites them.
    // Without this check a sent angle of 30 would be replaced silently by whatever the parts show.
    for (const ArgumentField* field :
         std::initializer_list<const ArgumentField*>{&fields.offset, &fields.angle, &fields.flip}) {
      if (field->present(args)) return Outcome::failure(key_with_as_built, {{"key", field->name()}});
    }
  }
  // These are the values for a joint that places the child. With asBuilt none of the three keys
  // can have been sent, so what is read here is a placeholder until the capture replaces it.
  Vec3 offset = optional_point_argument(fields.offset, args);
  double angle = fields.angle.find(args).value_or(0.0);
  bool flip = fields.flip.read(args);
  const std::string parent_origin = fields.parent_origin.find(args).value_or(std::string());
  const std::string child_origin = fields.child_origin.find(args).value_or(std::string());
  if (as_built) {
    // Works from the two frames alone and yields nothing when the parts' present relation cannot
    // be written as an offset and a turn about one axis. On success the three values describe the
    // pose the parts already hold, which is why no body has to be moved.
    const std::optional<assembly::AsBuilt> captured = assembly::capture_as_built(parent_frame, child_frame);
    if (!captured) return Outcome::failure(not_coaxial, json::object(), {parent_origin, child_origin});
    offset = captured->offset;
    angle = captured->angle;
    flip = captured->flip;
  }

  doc::JointDraft draft;
  // The kind is passed along because the shape that limits may take depends on how many freedoms
  // the joint has. They are read before the kernel move, so a bad bound is refused without that
  // work. When the key is absent the draft keeps its default limits.
  if (const json* limits = fields.limits.find(args)) {
    if (auto refused = assembly::read_joint_limits(sent_limits(*limits), *kind, draft.joint.limits)) {
      return assembly_refusal(std::move(*refused));
    }
  }

  // Never empty: the child's origin face is on one of its own bodies.
  const std::vector<std::uint64_t> carried = assembly::bodies_moved_with(document, child.placement->number);

  // With asBuilt this stays as constructed, because the carry below is skipped. The later steps
  // can then use it in both cases without a branch.
  assembly::CarriedBodies moved;
  if (!as_built) {
    // The flip is applied to the frame the child is carried from, not to the target. The offset
    // and the angle therefore keep their meaning in the parent's frame whether or not the part is
    // turned over.
    const assembly::JointFrame from = flip ? assembly::flipped_frame(child_frame) : child_frame;
    // Carries the child's frame onto the rest frame, which is built from the parent's frame, the
    // offset and the angle. The listed bodies go through one call with the same pair of frames,
    // which keeps their positions relative to each other.
    moved = assembly::carry_bodies(document, carried, from, assembly::joint_rest_frame(parent_frame, offset, angle));
    // The moved bodies exist only in moved at this point, so returning here drops them and the
    // document keeps the old ones.
    if (moved.error.reports_failure()) {
      return Outcome::failure(carry_failed,
                              {{"moved", child.text}, {"onto", parent.text}, {"reason", kernel::kernel_error_message(moved.error)}},
                              {parent.text, child.text});
    }
  }

  // The same number goes into the body replacements, the draft and the featureId of the reply. It
  // is held in one variable so that the three cannot differ.
  const std::uint64_t feature = document.next_entity_number();
  draft.body_changes = assembly::carried_replacements(moved, feature);
  // Collected while the draft still holds its replacements, since the draft is moved away below
  // and the reply and the event both need these ids.
  std::vector<std::string> body_ids;
  for (const doc::BodyReplacement& replacement : draft.body_changes) {
    body_ids.push_back(entity_text(doc::EntityKind::body, replacement.body_number));
  }
  draft.joint.type = *kind;
  draft.joint.name = fields.name.find(args).value_or(std::string());
  draft.joint.parent = doc::PlacementNumber{parent.placement->number};
  draft.joint.child = doc::PlacementNumber{child.placement->number};
  // The faces are stored by id beside the offset, angle and flip, and the computed frames are not
  // stored, so the pose can be worked out again from the faces.
  draft.joint.parent_origin = parent_origin;
  draft.joint.child_origin = child_origin;
  // For an as-built joint these are the captured values, so the record has the same form as one
  // made by placing the child.
  draft.joint.offset = offset;
  draft.joint.angle = angle;
  draft.joint.flip = flip;
  draft.feature = feature;
  draft.arguments = doc::recorded(args);
  // The label reads child first and then parent, as in a "Revolute joint A to B" in which A is the
  // part that was carried.
  draft.options = context.step<doc::StepOptions>(std::string(doc::joint_kind_display_name(*kind)) + " joint " +
                                                 assembly::entity_label(document, child.text) + " to " +
                                                 assembly::entity_label(document, parent.text));
  // This command offers no group key, so a label that context.step may have put there is dropped
  // and the joint's step carries none.
  draft.options.group.clear();
  // Takes the draft by move, so nothing below may read it. A return of 0 means that no joint was
  // recorded.
  const std::uint64_t number = doc::create_joint(document, std::move(draft));
  if (number == 0) return Outcome::failure(record_refused);

  const std::string joint_id = entity_text(doc::EntityKind::joint, number);
  // The joint is looked up again because its name may have been left empty in the draft, and the
  // reply should carry the name the document holds. If the lookup finds nothing the name is sent
  // as empty text.
  const doc::Joint* joint = doc::find_joint(document, joint_id);
  json result = {{"jointId", joint_id},
                 {"featureId", entity_text(doc::EntityKind::feature, feature)},
                 {"name", joint ? joint->name : std::string()},
                 {"bodyIds", body_ids}};
  std::vector<Event> events{Event{"joint.changed", {{"jointId", joint_id}}}};
  // Left out for an as-built joint, since no body was replaced and there is no new geometry to
  // report.
  if (!as_built) events.push_back(Event{"geometry.changed", {{"bodyIds", body_ids}}});
  return Outcome::success(std::move(result), std::move(events));
}

}  // namespace assembly_create_joint_detail

CommandDef assembly_create_joint() {
  using namespace assembly_create_joint_detail;
  // The handler fetches the same set of fields, so each key and its description are kept in one
  // place for both the schema and the reading of a call.
  const JointArguments& fields = argument_fields<JointArguments>();
  return {
      .name = "assembly.create_joint",
      .summary =
          "Join two component placements so one is positioned by the other - the command that turns a pile of parts "
          "into an assembly. The CHILD is carried onto the PARENT and the parent never moves, so build outwards from "
          "whatever is grounded. Each part says where the joint sits on it by naming one of its own faces: a flat "
          "face gives its centre and its normal, and a cylindrical one gives a hole's axis. Seven types: rigid welds "
          "the two together, and the other six each leave one, two or three degrees of freedom that "
          "assembly.set_joint_value can later drive. The whole child placement moves, including everything nested "
          "inside it, so a sub-assembly arrives in one piece and every fc:, eg: and vx: on it survives. The two faces "
          "are remembered rather than the positions they work out to, which is what makes a joint hold when you go "
          "back and change an earlier feature. A placement can have only one parent joint, and a loop is refused: "
          "this build poses a tree of parts, not a linkage. To place a part against another WITHOUT holding it there "
          "- the same mate arithmetic as one plain undoable move, with nothing remembered - use feature.align "
          "instead.",
      .schema = object_schema({fields.parent, fields.child, fields.type, fields.parent_origin, fields.child_origin,
                               fields.offset, fields.angle, fields.flip, fields.as_built, fields.limits, fields.name}),
      .handler = create_joint,
      .command_class = CommandClass::recorded,
  };
}

}  // namespace kelvo::bus
