// feature.pattern: one body or one component placement repeated under a rigid motion, in a line,
// about an axis or along a run of curves. Instance 0 is the operand itself, which the pattern only
// reads. Every argument is read and checked in one fixed order before anything is made.
#include <cmath>
#include <utility>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "body_copies.hpp"
#include "body_pattern.hpp"
#include "document/assembly_records.hpp"
#include "document/document.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/tolerance.hpp"
#include "modelling/entity_sentences.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/pattern_rules.hpp"
#include "modelling/point_arguments.hpp"

namespace kelvo::bus {
namespace feature_pattern_detail {

// Its hint is used twice: no_operand_hint below borrows the same text, so an edit here also
// changes what a caller reads after sending neither operand.
constexpr Refusal both_operands{
    ErrorCode::invalid_argument, "sketch.both_body_occurrence_given",
    "Both `body` and `occurrence` were given, and a pattern repeats one thing.",
    "Give `body` to repeat a solid \u2014 the copies can be joined to or cut from the bodies they meet \u2014 or "
    "`occurrence` to repeat a component placement, which makes more placements of the same component. Not both."};
constexpr MessageTemplate no_operand{"sketch.pattern_needs_something_repeat", "A pattern needs something to repeat."};
// Sending both operands and sending neither call for the same advice, hence the shared text. It
// has to be declared after both_operands, whose hint it reads at compile time.
constexpr MessageTemplate no_operand_hint{"sketch.both_body_occurrence_given.hint", both_operands.hint};
constexpr Refusal not_a_placement{
    ErrorCode::invalid_argument, "sketch.component_placement_id", "\"{occurrence}\" is not a component placement ID.",
    "A placement is \"oc:<n>\", e.g. \"oc:1\". query.tree lists every one of them in the Placements folder. A \"cp:\" "
    "is the component itself, which is not a thing in space to repeat \u2014 pattern one of its placements."};
// {field} holds the name of the offending argument and also picks the hint. `name` has an arm of
// its own, while `operation` and `targets` both land in `other`.
constexpr Refusal key_not_for_component{
    ErrorCode::invalid_argument, "sketch.pattern_key_not_component", "`{field}` does not belong to a component pattern.",
    "{field, select, name {A placement has no name of its own \u2014 it is labelled for the component it places, so "
    "doc.rename on the cp: relabels every copy at once. Drop `name`.} other {`operation` and `targets` join, cut or "
    "intersect the copies with bodies they meet, and a component placement is a container rather than a tool. Drop "
    "them, or pattern a bd: instead.}}"};
// {kind} is the type as sent and {arm} comes from stray_keys_of. Sending `spacing` with type
// circular gives "`spacing` does not belong to a circular pattern." followed by the circular hint.
// Rectangular has no arm of its own in the hint and is served by `other`, so another layout would
// need its own arm.
constexpr Refusal key_of_other_type{
    ErrorCode::invalid_argument, "sketch.pattern_key_other_type",
    "`{stray}` does not belong to {kind, select, rectangular {a rectangular} circular {a circular} path {a path} other "
    "{a {kind}}} pattern.",
    "{arm, select, path {A path pattern marches its copies `spacing` millimetres of arc length along `path`, and the "
    "direction is derived \u2014 the copies march from the end of the path nearer the thing being copied. `direction` "
    "and `spacing`'s sign belong to type rectangular; `axis` and `angle` to type circular.} circular {A circular "
    "pattern turns its copies about `axis` by `angle` degrees. `direction` and `spacing` belong to type rectangular; "
    "`path` and `orientation` to type path.} other {A rectangular pattern steps its copies `spacing` millimetres along "
    "`direction`. `axis` and `angle` belong to type circular; `path` and `orientation` to type path.}}"};
// Takes the same {kind} and {arm} as key_of_other_type, with {missing} naming the first needed key
// that is absent. The rectangular hint is again the `other` arm.
constexpr Refusal key_missing{
    ErrorCode::invalid_argument, "sketch.pattern_needs_key",
    "{kind, select, rectangular {A rectangular} circular {A circular} path {A path} other {A {kind}}} pattern needs "
    "`{missing}`.",
    "{arm, select, path {Give `path` \u2014 the curves of one unbranched run, sketch curves of one sketch or edges of "
    "one body \u2014 and `spacing`, the arc length in millimetres between adjacent instances.} circular {Give `axis` "
    "\u2014 a direction, and optionally an origin the axis passes through \u2014 and `angle`, the degrees between "
    "adjacent instances.} other {Give `direction` \u2014 which way the instances march \u2014 and `spacing`, the "
    "millimetres between adjacent ones.}}"};
// Returned for 0 as well as for 360 and -360, zero being a whole number of turns too. By the
// hint's rule, a full circle of 6 instances takes an angle of 360 / 6 = 60.
constexpr Refusal angle_whole_turn{
    ErrorCode::invalid_argument, "sketch.circular_pattern_angle_whole",
    "A circular pattern's `angle` is a whole number of turns, which puts every instance exactly on top of the "
    "original.",
    "`angle` is the turn between ADJACENT instances, not the total: for a full circle of `count` instances, send 360 "
    "divided by count."};
// The hint half of a refusal that read_layout puts together with make_error when a path's spacing
// is below zero, for example -5.
constexpr MessageTemplate path_spacing_negative_hint{
    "sketch.pattern.path_spacing_negative.hint_sketch",
    "The copies march from the end of the path nearer the thing being copied \u2014 move the operand nearer the end "
    "you mean, and send `spacing` as a positive arc length."};
// By the hint's rule, 4 instances spread over 90 mm need a spacing of 90 / (4 - 1) = 30, because 4
// instances have 3 gaps between them.
constexpr Refusal spacing_zero{
    ErrorCode::invalid_argument, "sketch.rectangular_pattern_spacing_zero",
    "A rectangular pattern's `spacing` is zero, which puts every instance on top of the original.",
    "`spacing` is the step between ADJACENT instances, not the total: for equal spacing over a total, send the total "
    "divided by count minus 1."};
// Shared by two layouts. read_layout sends {circular} as "yes" for an axis and "no" for a marching
// direction, and "no" falls to the `other` arms.
constexpr Refusal direction_no_length{
    ErrorCode::invalid_argument, "sketch.pattern_direction_no_length",
    "{circular, select, yes {The axis `direction` has no length, so it names no axis.} other {`direction` has no "
    "length, so it names no direction.}}",
    "{circular, select, yes {An axis is a direction and a point it passes through. Give `axis.direction` some length "
    "\u2014 '{x:0,y:0,z:1}' is the Z axis; only the direction matters, not the size.} other {Give `direction` some "
    "length \u2014 '{x:1,y:0,z:0}' marches along X. Only the direction matters, not the size: `spacing` carries the "
    "step.}}"};
// Concerns the operand, not the targets: a mesh body can be repeated into a new body but cannot
// act as the tool of a join, cut or intersect.
constexpr Refusal mesh_cannot_combine{
    ErrorCode::invalid_argument, "sketch.pattern_mesh_cannot_combine",
    "{id} is a mesh body, and a pattern's {operation} needs exact geometry: joining, cutting or intersecting "
    "triangles is a mesh boolean, which Kelvo does not have yet.",
    "Send operation \"new_body\" (the default) to make the copies a mesh body of their own."};
// Applies even to new_body, so for a mesh operand the layout is restricted as well as the
// operation.
constexpr Refusal mesh_on_path{
    ErrorCode::invalid_argument, "sketch.mesh_body_path_pattern",
    "{body} is a mesh body, and a path pattern of one is not built yet: which end of the path the copies start from "
    "is measured against exact geometry.",
    "Pattern it with type \"rectangular\" or \"circular\", which a mesh body takes."};
constexpr MessageTemplate not_exact_operand{
    "not_exact.pattern",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A pattern repeats exact bodies and mesh bodies."};
constexpr MessageTemplate not_exact_target{
    "not_exact.pattern_targets",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A pattern's join, cut or intersect combines the copies with exact bodies only - leave it "
    "out of `targets`."};

// 180 divided by pi. Dividing degrees by it gives radians, so 90 becomes about 1.5708.
constexpr double kDegreesPerRadian = 57.29577951308232;
// In millimetres of arc length. A path spacing from 0 up to but not including this value is
// refused as zero; the rectangular layout compares with exactly 0.0 instead.
constexpr double kSmallestPathSpacing = 1e-6;

// A text that reads as an id of another kind is named as an entity.
struct PatternedBody : NamedBodies<unknown_body_hint> {
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_body_refusal, {{"text", text}}, id_entities(text, is_an_id));
  }
};
// Gives the `occurrence` field its lookup and its two refusals. A text of the wrong shape, such as
// "bd:1", goes to `malformed`, while a well-formed id that the document does not hold goes to
// `unknown`.
struct PatternedPlacement : OfKind<doc::EntityKind::occurrence> {
  static const doc::Occurrence* find(const doc::Document& document, std::string_view id) {
    return document.find(doc::parse_number<doc::PlacementNumber>(id));
  }
  static Outcome malformed(const std::string& text, bool is_an_id) {
    return Outcome::failure(not_a_placement, {{"occurrence", text}}, id_entities(text, is_an_id));
  }
  static Outcome unknown(std::string_view id) { return refuse_unknown_placement(std::string(id)); }
};

// Only `type` and `count` are marked required, because what else is needed depends on the operand
// and the layout. read_operand and read_layout enforce those rules by hand, and they refer to the
// fields by address, so the tables below and this struct have to be kept in step.
struct FeaturePatternArguments {
  IdField<doc::Body, PatternedBody> body{"body",
                                         "The body to repeat, e.g. \"bd:1\". Left where it is; instance 0 IS that "
                                         "body, so it keeps its id, name and material whatever `operation` says. "
                                         "Exactly one of `body` and `occurrence`.",
                                         false};
  IdField<doc::Occurrence, PatternedPlacement> occurrence{
      "occurrence",
      "A component placement to repeat, e.g. \"oc:1\". Each copy is another placement of the same component; a "
      "placement holding a sub-assembly is repeated whole, inner placements included, and the members keep their "
      "components.",
      false};
  TextField type{"type",
                 "Which layout. A grid is two calls: pattern along one direction, then pattern the result along the "
                 "other.",
                 {.choices = {"rectangular", "circular", "path"}, .required = true}};
  // The minimum of 2 guarantees at least one copy besides the operand, before any are skipped. The
  // maximum of 100 means at most 99 copies.
  IntegerField count{
      "count",
      "Instances in total, counting the operand; `count` minus 1 copies are made. The copies are united in one "
      "boolean, so the time grows with the count. A grid is a pattern of a pattern: a row as a body of its own, "
      "then that row patterned along the other direction.",
      {.minimum = 2, .maximum = 100, .required = true}};
  // 99 is the highest instance number there can be: a count of 100 numbers the instances 0 to 99,
  // and 0 is the operand. It has to change together with the maximum of `count`.
  SchemaField skip_instances{
      "skipInstances",
      skip_instances_schema(99, " Not feature.suppress, which takes a whole feature out of the part: this is an "
                                "argument of the pattern, so it rides the recipe and feature.edit is what changes it.")};
  SchemaField direction{"direction",
                        point3_schema_described("Type rectangular: which way the instances march; its length does "
                                                "not matter.")};
  // The range is symmetric because one field serves two layouts. A rectangular pattern may step
  // backwards, and read_layout narrows the range to positive values for a path.
  NumberField spacing{"spacing",
                      "Type rectangular: step between adjacent instances in millimetres, signed (negative steps the "
                      "other way along `direction`). Type path: arc length between adjacent instances, positive. "
                      "Never zero.",
                      {.minimum = -kCoordinateLimit, .maximum = kCoordinateLimit}};
  AxisField axis{"axis",
                 {.description = "Type circular: the axis the instances turn about. The direction's length does not "
                                 "matter but its sign does; `origin` is a point the axis passes through, the document "
                                 "origin when left out.",
                  .direction = "Which way the axis runs.",
                  .origin = "A point the axis passes through."}};
  // The limits let 0, 360 and -360 through; read_layout refuses those three with a message that
  // explains the whole turn.
  NumberField angle{"angle",
                    "Type circular: degrees between adjacent instances, signed; positive turns counter-clockwise seen "
                    "from the far end of the axis. Not zero and not a whole turn. Instances that coincide because the "
                    "angle divides into 360 are not refused: the command makes the copies it was asked for.",
                    {.minimum = -360, .maximum = 360}};
  IdListField path{"path",
                   "Type path: sketch curves of one sketch or edges of one body, never mixed, in any order. They must "
                   "join into one open run that turns smoothly; the copies march from its free end nearer the thing "
                   "being copied.",
                   "Sketch curve or body edge entity ID, e.g. \"cu:2.0\" or \"eg:1.3\"."};
  TextField orientation{"orientation",
                        "Type path: \"perpendicular\" (what an absent value means) carries each copy on the path's "
                        "moving frame; \"fixed\" keeps every copy parallel to the operand and moves only its "
                        "position.",
                        {.choices = {"perpendicular", "fixed"}}};
  ChoiceField<BodyOperation> operation = operation_field_sent_only(
      "What the copies do; new_body when left out. Only with `body`. new_body keeps them as a body of their own; "
      "join, cut and intersect combine them, acting as ONE tool, with the bodies they meet, which keep their IDs, "
      "names and visibility. A body no copy meets is left alone; meeting none is refused with NOTHING_TO_MEET, and "
      "join may meet only one body.");
  IdListField targets = targets_field(
      "Bodies join, cut or intersect may modify; every body of the document (the patterned one included) when "
      "absent. Refused with new_body.");
  TextField name{"name", "Name of the new body, new_body only."};
  SchemaField group{"group", group_schema()};
};

// The keys a layout does not take, together with the word that selects its hint. The pointers
// refer to fields of the argument object, so they are valid only while that object lives.
struct StrayKeys {
  std::vector<const ArgumentField*> keys;
  const char* arm;
};

// `type`, `count` and `skipInstances` appear in none of the lists because every layout takes them.
// An argument added for one layout has to be listed under the other two, or they would let it
// through without a refusal.
StrayKeys stray_keys_of(const FeaturePatternArguments& f, PatternKind kind) {
  switch (kind) {
    case PatternKind::path:
      // `spacing` and `orientation` are not stray here: a path needs the first and may be given
      // the second.
      return {{&f.direction, &f.axis, &f.angle}, "path"};
    case PatternKind::circular:
      return {{&f.direction, &f.spacing, &f.path, &f.orientation}, "circular"};
    case PatternKind::rectangular:
      break;
  }
  // Rectangular leaves the switch with a break and is answered here, so the function returns a
  // value on every route through it.
  return {{&f.axis, &f.angle, &f.path, &f.orientation}, "rectangular"};
}

// The order within each list decides which missing key is reported: a path pattern sent with
// neither key is told about `path` first. `orientation` is in no list, since leaving it out has a
// meaning of its own.
std::vector<const ArgumentField*> needed_keys_of(const FeaturePatternArguments& f, PatternKind kind) {
  switch (kind) {
    case PatternKind::path:
      return {&f.path, &f.spacing};
    case PatternKind::circular:
      return {&f.axis, &f.angle};
    case PatternKind::rectangular:
      break;
  }
  return {&f.direction, &f.spacing};
}

// The operand's own checks, steps 2 to 4: which operand, and that the document holds it.
std::optional<Outcome> read_operand(const FeaturePatternArguments& fields, const doc::Document& document,
                                    const json& args, const doc::Body*& body, const doc::Occurrence*& placement) {
  // Presence alone is tested here; whether the text is a proper id is settled by resolve() further
  // down. Sending both operands is therefore refused even if one of them is malformed.
  const bool has_body = fields.body.present(args), has_occurrence = fields.occurrence.present(args);
  if (has_body && has_occurrence) return Outcome::failure(both_operands);
  if (!has_body && !has_occurrence) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, no_operand, no_operand_hint, json::object()));
  }
  if (has_body) {
    const Found<doc::Body> found = fields.body.resolve(document, args);
    if (found.refusal) return found.refusal;
    // On success exactly one of the two output pointers is set, and the handler branches on which.
    // It points at the document's own record, so the document must not be changed in a way that
    // moves or drops that record while the pointer is in use.
    body = found.record;
    return std::nullopt;
  }
  const Found<doc::Occurrence> found = fields.occurrence.resolve(document, args);
  if (found.refusal) return found.refusal;
  placement = found.record;
  // Looked at only once the placement has been found, so an unknown placement is reported before a
  // misplaced `name`. For a body these same keys are allowed at this stage and are checked in the
  // handler by refuse_operation_companions.
  const ArgumentField* const only_with_body[] = {&fields.operation, &fields.targets, &fields.name};
  for (const ArgumentField* field : only_with_body) {
    if (field->present(args)) return Outcome::failure(key_not_for_component, {{"field", field->name()}});
  }
  return std::nullopt;
}

// Steps 5 to 11: the layout's keys and numbers, the count and skipped instances, and the path.
std::optional<Outcome> read_layout(const FeaturePatternArguments& fields, const doc::Document& document,
                                   const json& args, PatternRequest& request) {
  const std::string type = fields.type.read(args);
  // Whatever is neither "circular" nor "path" becomes rectangular, so the mapping leans on the
  // three choices declared for `type`. A fourth choice added there without a case here would be
  // treated as rectangular.
  request.kind = type == "circular" ? PatternKind::circular : type == "path" ? PatternKind::path : PatternKind::rectangular;
  const StrayKeys stray = stray_keys_of(fields, request.kind);
  // Stray keys are looked for before missing ones. Type circular sent with `axis` and `spacing`
  // but no `angle` is told that `spacing` does not belong, which points at the likelier mix-up,
  // rather than that `angle` is missing.
  for (const ArgumentField* key : stray.keys) {
    if (key->present(args)) {
      return Outcome::failure(key_of_other_type, {{"stray", key->name()}, {"kind", type}, {"arm", stray.arm}});
    }
  }
  // The reads below rely on this loop: `axis` and `direction` are dereferenced without a further
  // test, so both have to be known to be present by then.
  for (const ArgumentField* key : needed_keys_of(fields, request.kind)) {
    if (!key->present(args)) {
      return Outcome::failure(key_missing, {{"missing", key->name()}, {"kind", type}, {"arm", stray.arm}});
    }
  }

  // Holds the axis direction or the marching direction as it was sent. A path pattern leaves it
  // untouched, and the normalising step below passes over that layout.
  Vec3 direction;
  switch (request.kind) {
    case PatternKind::circular: {
      const AxisSent axis = *fields.axis.read(args);
      direction = axis.direction;
      // With no origin sent, the request keeps its initial axis origin; the field describes that
      // case as the document origin.
      if (axis.origin) request.axis_origin = *axis.origin;
      const double degrees = fields.angle.read(args);
      // With the field limited to -360 to 360, these are the only whole turns there can be.
      // Comparing exactly is enough to catch them, and an angle such as 359.5 is accepted.
      if (degrees == 0.0 || std::fabs(degrees) == 360.0) return Outcome::failure(angle_whole_turn);
      // The request carries radians, so an angle sent as 60 is stored as about 1.0472. The sign is
      // kept and sets the sense of the turn.
      request.angle = degrees / kDegreesPerRadian;
      break;
    }
    case PatternKind::path:
      request.spacing = fields.spacing.read(args);
      // Tested ahead of the near-zero check, which would otherwise catch negative values too. A
      // spacing of -5 gets the hint about which end the copies start from, and 0 gets the refusal
      // for no spacing.
      if (request.spacing < 0.0) {
        return Outcome::failure(make_error(ErrorCode::invalid_argument, path_spacing_negative_message,
                                           path_spacing_negative_hint, json::object()));
      }
      if (request.spacing < kSmallestPathSpacing) return Outcome::failure(path_spacing_zero);
      break;
    case PatternKind::rectangular:
      direction = point3_from_json(*fields.direction.find(args));
      request.spacing = fields.spacing.read(args);
      // Negative values pass on purpose: they step the other way along `direction`.
      if (request.spacing == 0.0) return Outcome::failure(spacing_zero);
      break;
  }
  if (request.kind != PatternKind::path) {
    // Nesting hypot gives the three-dimensional length without squaring large components directly.
    // For (3, 4, 12) the inner call gives 5 and the outer one 13.
    const double length = std::hypot(std::hypot(direction.x, direction.y), direction.z);
    // Keeps the division below away from zero. A vector shorter than the linear tolerance is
    // treated as having no direction, even if its components are not exactly zero.
    if (length < tolerance::kLinear) {
      return Outcome::failure(direction_no_length, {{"circular", request.kind == PatternKind::circular ? "yes" : "no"}});
    }
    // Stored at unit length, so the size of the vector sent has no effect and `spacing` or `angle`
    // alone sets the step. (0, 0, 5) becomes (0, 0, 1) and (0, 0, -5) becomes (0, 0, -1), so the
    // sense survives.
    request.direction = {direction.x / length, direction.y / length, direction.z / length};
  }

  // The field allows 2 to 100, so the conversion to an unsigned type cannot wrap. It has to come
  // before the skip check, which takes the count as an input.
  request.count = static_cast<std::uint64_t>(fields.count.read(args));
  if (std::optional<Outcome> refusal = check_skip_instances(args, request.count, request.skip)) return refusal;
  // Only the word "fixed" sets the flag, so an absent value means perpendicular. For the other two
  // layouts it ends up false, because `orientation` was already refused there as a stray key.
  request.fixed = fields.orientation.find(args) == "fixed";
  if (request.kind == PatternKind::path) {
    // The path is created empty before it is dereferenced and filled. It stays unset for the other
    // layouts, so its presence goes together with the path kind.
    request.path.emplace();
    if (std::optional<Outcome> refusal = read_pattern_path(document, fields.path.list(args), *request.path)) {
      return refusal;
    }
  }
  return std::nullopt;
}

Outcome run_feature_pattern(Context& context) {
  const FeaturePatternArguments& fields = argument_fields<FeaturePatternArguments>();
  const json& args = context.args;
  doc::Document& document = *context.document_slot().document;

  // Both start out null and read_operand sets one of them. The tests on `body` and `placement`
  // below depend on that.
  const doc::Body* body = nullptr;
  const doc::Occurrence* placement = nullptr;
  if (std::optional<Outcome> refusal = read_operand(fields, document, args, body, placement)) return std::move(*refusal);
  PatternRequest request;
  // The operand's id as the caller wrote it, carried in the request so that later refusals can
  // quote it.
  request.operand_text = body ? fields.body.text(args) : fields.occurrence.text(args);
  if (std::optional<Outcome> refusal = read_layout(fields, document, args, request)) return std::move(*refusal);
  // Placements leave here, so from this point on `body` is not null. They need no operation or
  // target checks, because read_operand has already refused those keys for them.
  if (placement) return pattern_placement(context, document, request, *placement);

  const BodyOperation operation = operation_sent(fields.operation, args);
  if (std::optional<Outcome> refused = refuse_operation_companions(args, operation)) return std::move(*refused);
  // Three checks in order: triangles at all, then the operation, then the layout. A mesh body sent
  // with join along a path is therefore refused for the join and not for the path.
  if (body->representation != "brep") {
    if (!body->mesh_triangles()) return refuse_not_exact(*body, not_exact_operand, json::object());
    if (operation != BodyOperation::new_body) {
      return Outcome::failure(mesh_cannot_combine,
                              {{"id", request.operand_text}, {"operation", operation_word(operation)}},
                              {request.operand_text});
    }
    if (request.kind == PatternKind::path) {
      return Outcome::failure(mesh_on_path, {{"body", request.operand_text}}, {request.operand_text});
    }
  }
  // Empty for new_body. A mesh operand gets past the block above only with new_body, so targets
  // are resolved solely for exact operands.
  std::vector<const doc::Body*> targets;
  if (operation != BodyOperation::new_body) {
    if (std::optional<Outcome> refused = resolve_exact_targets(document, args, not_exact_target, targets)) {
      return std::move(*refused);
    }
  }
  // By now a mesh operand is known to have triangles, to be making a new body and to be
  // rectangular or circular. That is why this call is handed neither the operation nor the
  // targets, while the exact one below takes both.
  if (body->representation != "brep") return pattern_mesh_body(context, request, *body);
  return pattern_exact_body(context, document, request, *body, operation, std::move(targets));
}

}  // namespace feature_pattern_detail

// The schema is built from the same argument object that the handler reads, so names, ranges and
// choices cannot drift apart between the two. A field left out of the object_schema list would be
// missing from what callers are shown, even if the handler reads it.
CommandDef feature_pattern() {
  using namespace feature_pattern_detail;
  const FeaturePatternArguments& fields = argument_fields<FeaturePatternArguments>();
  return {
      .name = "feature.pattern",
      .summary =
          "Repeat one body (`body`) or one component placement (`occurrence`) under a rigid motion \u2014 in a line "
          "(type rectangular), about an axis (type circular), or along a run of curves (type path, spaced by arc "
          "length, each copy carried on the path's own frame or kept parallel with orientation fixed). `count` "
          "includes the operand itself, so `count` 4 makes three copies, and the pattern never edits what it repeats "
          "(the operand may still be one of the targets a join, cut or intersect modifies). With `body` the copies "
          "can be kept as a body of their own or joined to, cut from or intersected with the bodies they meet, "
          "acting as ONE tool. That tool is the copies alone, never the operand: a cut with `count` 6 makes five "
          "holes, at the copies, and leaves the operand a body of its own, so a bolt circle of six holes takes the "
          "operand cut as well, with feature.combine. With `occurrence` each copy is another placement of the same "
          "component (a parts list counts one part eight times) and `operation`, `targets` "
          "and `name` do not apply. `skipInstances` leaves individual copies out without moving the ones that stay. "
          "There is no geometric refusal, since a rigid motion is an isometry and copies that overlap each other or "
          "the operand are ordinary. A mesh body is patterned too, rectangular or circular, into one new mesh body "
          "holding the copies, and its join, cut and intersect are refused.",
      .schema = object_schema({fields.body, fields.occurrence, fields.type, fields.count, fields.skip_instances,
                               fields.direction, fields.spacing, fields.axis, fields.angle, fields.path,
                               fields.orientation, fields.operation, fields.targets, fields.name, fields.group}),
      .handler = run_feature_pattern,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
      .beside = beside_when_live,
  };
}

}  // namespace kelvo::bus
