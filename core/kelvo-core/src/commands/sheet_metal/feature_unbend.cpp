// feature.unbend: one bend of a sheet-metal body straightened, so that a slot or hole can be cut
// across it and the fold put back later by feature.rebend. Everything about the bend is measured
// off the metal; the caller says which wall holds still. The metal beyond the fold is turned back
// rigidly and a flat exactly as long as the arc's neutral fibre is put where the arc was, as one cut
// and one fuse of the body. The fold is kept on the unbend's own feature for the rebend.
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "sheet_metal_commands.hpp"
#include "document/document.hpp"
#include "feature/unbend.hpp"
#include "kernel/combine.hpp"
#include "modelling/entity_lookups.hpp"

namespace kelvo::bus {
namespace feature_unbend_detail {

// Straightens one bend of a sheet-metal body while a named wall stays where it is. The handler
// resolves the bend and wall texts to faces of one body, settles the K-factor, lets the feature
// layer work out the opened shape, and translates a failed status into a refusal before touching
// the document. A successful result brings a tool to cut away, metal to fuse in, and a record of
// the fold. That record is handed over with the cut and fuse as a transform, which is what a later
// feature.rebend reads to close the fold, so dropping it would leave the bend impossible to put
// back.
constexpr Refusal bend_and_wall_apart{
    ErrorCode::invalid_argument, "sketch.bend_wall", "Bend {bend} is on {id} and wall {face} is on {id2}.",
    "Name a bend and one of its own walls, both from one body's query.bends. A fold joins two walls of the same piece "
    "of metal, so an unbend cannot span two bodies."};
constexpr Refusal not_a_bend{
    ErrorCode::invalid_argument, "sketch.face_part_bend", "Face {bend} is not part of a bend of {id}.",
    "A bend is a pair of cylindrical faces sharing an axis and a turn. Call query.bends for this body and name one of "
    "the innerFace or outerFace ids it reports; an empty list means the metal has no bends in it."};
// The wording follows the number of walls found. With none it explains why no wall can be named,
// with one or any number above two it uses the joined list in {walls}, and with exactly two it
// uses {first} and {second}.
constexpr Refusal not_a_wall{
    ErrorCode::invalid_argument, "sketch.unbend_face_not_wall", "Face {face} is not a wall of the bend at {bend}.",
    "{count, plural, =0 {This bend has no flat wall left for an unbend to hold still \u2014 a later feature cut both "
    "of them away. query.bends reports its `walls` as an empty list.} one {Name {walls} \u2014 query.bends lists a "
    "bend's walls, and the wall you name is the side of the fold that does not move.} =2 {Name {first} or {second} "
    "\u2014 query.bends lists a bend's walls, and the wall you name is the side of the fold that does not move.} "
    "other {Name one of {walls} \u2014 query.bends lists a bend's walls, and the wall you name is the side of the "
    "fold that does not move.}}"};
constexpr Refusal wall_not_flat{
    ErrorCode::invalid_argument, "sketch.unbend_needs_flat_wall",
    "Face {face} is {surface}, so it has no one plane for the bend at {bend} to be measured from.",
    "Name a flat wall of the sheet \u2014 query.bends lists the flat faces each bend joins, and the unbend is "
    "measured square to the one you name."};
// A wall tangent to the inside of the arc stands exactly the inside radius from the bend's axis.
// With a 2 mm radius and 1 mm stock, the inner face stands at 2 mm and the outer face of the same
// wall at 3 mm, so naming the outer one shows a stand-off that differs from the radius.
constexpr Refusal wall_off_axis{
    ErrorCode::invalid_argument, "sketch.unbend_wall_off_axis",
    "Face {face} stands {standOff} mm off the axis of the bend at {bend}, and that bend's inside radius is {radius} "
    "mm.",
    "Name the wall on the INSIDE of the fold \u2014 the face the bend's concave surface runs into. query.bends lists "
    "it in that bend's `walls`, and a wall that is not tangent to the inside of the arc has no tangent point for the "
    "flat to start at."};
constexpr Refusal nothing_left{
    ErrorCode::invalid_argument, "sketch.taking_bend_out_leaves",
    "Taking the bend at {bend} out of {id} leaves no metal at all.",
    "The whole body is inside that one bend, which is a part this build cannot unfold. Check query.bends for the bend "
    "you meant."};
// {tear} separates two situations: "yes" when the body is still one piece without the bend,
// "other" when it falls into some number of pieces that is not two.
constexpr Refusal would_tear{
    ErrorCode::invalid_argument, "sketch.unbend_would_tear",
    "{tear, select, yes {Opening the bend at {bend} would tear {body}: its two walls are still joined somewhere other "
    "than this bend.} other {Taking the bend at {bend} out of {body} leaves {count} separate pieces rather than two.}}",
    "{tear, select, yes {A fold can only be opened when the metal either side of it is held together by that fold "
    "alone. Unbend the other folds that close the loop first, or suppress the feature that bridged the corner.} other "
    "{An unbend moves one side of one fold, so it needs exactly two pieces to tell apart. Check query.tree \u2014 this "
    "body is already more than one lump of metal.}}"};
constexpr Refusal wall_gone{
    ErrorCode::invalid_argument, "sketch.wall_survive_taking_bend",
    "Wall {face} does not survive taking the bend at {bend} out of {id}, so there is nothing to hold still.",
    "Name the other wall of this bend \u2014 query.bends lists both \u2014 or check that the face you named is still "
    "the wall you meant. query.measure reports a body's faces."};
constexpr Refusal more_than_the_arc{
    ErrorCode::invalid_argument, "sketch.more_metal_inside_bend",
    "There is more metal inside the bend at {bend} than the bend itself: opening it would take away {taken} cubic mm "
    "where the arc is only {arc}.",
    "Something else of this part stands inside the fold \u2014 another wall, a closed corner, a boss. Suppress or move "
    "whatever is in there and unbend again; the flat this puts back is the arc's own metal and nothing more."};
constexpr Refusal flat_not_joined{
    ErrorCode::result_invalid, "sketch.flat_metal_carries_combined",
    "The flat and the metal it carries could not be combined into one solid.",
    "Check that the bend named is the one you meant \u2014 query.bends reports every bend in the body with its radius "
    "and its turn. A fold whose flat does not meet the metal it straightens is refused rather than built into a solid "
    "that is not one."};
constexpr Refusal bend_not_parted{
    ErrorCode::result_invalid, "sketch.bend_metal_carries_taken",
    "The bend and the metal it carries could not be taken off {id} as one piece.",
    "Check query.bends for the bend you meant. A fold this build cannot part from the metal either side of it is "
    "refused rather than built into a solid that is not one."};
constexpr MessageTemplate meets_nothing_hint{
    "sweep_operation.unbend_meets_nothing.hint",
    "An unbend straightens the bend it is given, so this is a fact about the geometry rather than about `targets`: "
    "check that the bend named is still on that body \u2014 query.bends reports the ones that are."};
constexpr MessageTemplate leaves_nothing_hint{
    "sweep_operation.unbend_leaves_nothing.hint",
    "Check that the bend named is the one you meant. An unbend that consumes the metal it straightens is refused "
    "rather than built into a solid that is not one."};

struct FeatureUnbendArguments {
  // Plain text and not a typed id field: the handler's lookup turns it into a body and a face
  // number, and produces the refusal when it cannot.
  TextField bend{"bend",
                 "The bend to straighten, e.g. \"fc:1.7\" - EITHER cylindrical face of it. query.bends reports "
                 "innerFace and outerFace for every bend in a body and this accepts both, because the pair is found "
                 "from either member. A flat face, or a cylinder that is not part of a bend, is refused and says so.",
                 {.required = true}};
  TextField face{"face",
                 "The wall that does NOT move, e.g. \"fc:1.2\" - one of the faces query.bends lists in that bend's "
                 "`walls`. Everything on the other side of the bend is carried back flat; this side stays exactly "
                 "where it is. There is no default: both answers are correct parts in different places, and only you "
                 "know which one you want.",
                 {.required = true}};
  // Both limits are exclusive, so 0 and 1 themselves are turned down. Sending nothing is different
  // from sending a number: the body's rule then supplies the value.
  NumberField k_factor{
      "kFactor",
      json{{"type", "number"},
           {"description",
            "The K-factor for THIS unbend only, overriding the body's sheet-metal rule - where the neutral fibre sits "
            "across the stock, as a fraction of the thickness. It is the one number on this command that may be "
            "overridden, and the reason is that it is the one number nobody can measure off the finished metal: the "
            "radius and the turn are read off the bend itself, so stating either would price the flat at a bend the "
            "part does not have. Omit it unless you are matching a press brake that has been measured."},
           {"exclusiveMinimum", 0},
           {"exclusiveMaximum", 1}},
      false};
  SchemaField group{"group", group_schema()};
};

// The bend and the wall named, on one body that is sheet metal, and the wall measured: what the
// unbend reads.
struct NamedFold {
  std::string bend_text;
  std::string wall_text;
  // Holds a pointer to a body owned by the document, so it is good only as long as that body stays
  // in place.
  feature::UnbendRequest request;
  // Filled only once both faces are known to lie on one sheet-metal body. Refusals made before
  // that point list their ids themselves.
  std::vector<std::string> entities;  // the bend, the wall and the body
};

// Fills `fold` step by step and stops at the first thing that does not hold, so its contents may
// be used only when nothing is returned. The order is deliberate: the same body is established
// before its rule is asked for, and the rule before the K-factor is taken from it.
std::optional<Outcome> read_named_fold(const doc::Document& document, const json& args, NamedFold& fold) {
  const FeatureUnbendArguments& fields = argument_fields<FeatureUnbendArguments>();
  fold.bend_text = fields.bend.read(args);
  fold.wall_text = fields.face.read(args);
  feature::UnbendRequest& request = fold.request;
  // An out-parameter: each lookup below returns false and leaves its explanation here, so this is
  // returned only after a false result.
  Outcome refusal;
  const doc::Body* holder = nullptr;
  if (!lookup_body_of_entity(document, fold.bend_text, request.body, request.bend_face, refusal)) return refusal;
  // The wall's body goes into a separate pointer. Writing it to request.body would overwrite the
  // bend's body and make the comparison below meaningless.
  if (!lookup_body_of_entity(document, fold.wall_text, holder, request.wall, refusal)) return refusal;
  const std::string& id = request.body->id;
  // Comparing addresses is enough, because both lookups search the same document.
  if (holder != request.body) {
    return Outcome::failure(bend_and_wall_apart,
                            {{"bend", fold.bend_text}, {"id", id}, {"face", fold.wall_text}, {"id2", holder->id}},
                            {fold.bend_text, fold.wall_text, id, holder->id});
  }
  // Needed even when the caller sends a K-factor: the argument of value_or below is evaluated
  // either way, so the rule is dereferenced on every call that gets that far.
  if (!request.body->sheet_metal_rule) return refuse_not_sheet_metal(id);
  // Keeps the measured face in the request, where the wall_not_flat refusal later reads it to say
  // what kind of surface was named.
  if (!read_face_argument(document, fold.wall_text, request.wall_face, refusal)) return refusal;
  fold.entities = {fold.bend_text, fold.wall_text, id};
  const std::optional<double> sent_k = fields.k_factor.find(args);
  // A sent value wins over the rule for this call, and the rule itself is not changed. The number
  // decides the length of the flat: a quarter turn at 2 mm radius in 1 mm stock with a factor of
  // 0.4 gives 1.5708 x (2 + 0.4 x 1), about 3.77 mm, while 0.5 gives about 3.93 mm.
  request.k_factor = sent_k.value_or(request.body->sheet_metal_rule->kFactor);
  return std::nullopt;
}

// The unbend's refusal in this command's words; nothing when it opened the bend.
std::optional<Outcome> refuse_unbend(const feature::Unbend& unbend, const NamedFold& fold) {
  using Status = feature::UnbendStatus;
  // Needed beyond its id: the feature layer reports walls as bare numbers, and the body turns them
  // into face ids a caller can send back.
  const doc::Body& body = *fold.request.body;
  const std::string& id = body.id;
  switch (unbend.status) {
    case Status::opened: return std::nullopt;
    case Status::kernel_failed: return refuse_kernel_error(unbend.error);
    case Status::not_a_bend:
      return Outcome::failure(not_a_bend, {{"bend", fold.bend_text}, {"id", id}}, {fold.bend_text, id});
    case Status::not_a_wall: {
      // The walls the bend does have, which may be none at all; everything below has to cope with
      // an empty list.
      const std::vector<std::uint64_t>& walls = unbend.walls;
      std::string listed;
      // The separator goes in front of each wall but the first, so walls 2 and 5 of body 1 read
      // "fc:1.2, fc:1.5", and no walls leave an empty string.
      for (const std::uint64_t wall : walls) listed += (listed.empty() ? "" : ", ") + body.face_id(wall);
      // `first` and `second` fall back to empty text, so the list is never indexed past its end.
      // The blanks do not show, since the message uses those two only when the count is exactly 2.
      return Outcome::failure(not_a_wall,
                              {{"face", fold.wall_text},
                               {"bend", fold.bend_text},
                               {"count", walls.size()},
                               {"walls", listed},
                               {"first", walls.empty() ? "" : body.face_id(walls[0])},
                               {"second", walls.size() < 2 ? "" : body.face_id(walls[1])}},
                              {fold.wall_text, fold.bend_text, id});
    }
    case Status::wall_not_flat:
      return Outcome::failure(wall_not_flat,
                              {{"face", fold.wall_text},
                               {"surface", surface_kind_message(fold.request.wall_face)},
                               {"bend", fold.bend_text}},
                              {fold.wall_text, fold.bend_text});
    // Reports the measured stand-off beside the inside radius, so the caller can see by how much
    // the named face misses the inside of the fold.
    case Status::wall_off_axis:
      return Outcome::failure(wall_off_axis,
                              {{"face", fold.wall_text},
                               {"standOff", format_number(unbend.stand_off)},
                               {"bend", fold.bend_text},
                               {"radius", format_number(unbend.radius)}},
                              fold.entities);
    case Status::nothing_left:
      return Outcome::failure(nothing_left, {{"bend", fold.bend_text}, {"id", id}}, {fold.bend_text, id});
    case Status::would_tear:
      // One piece means the walls are joined by some other route, which is the tear case. Three
      // pieces would give "no" and a message that counts 3 where two were needed.
      return Outcome::failure(would_tear,
                              {{"tear", unbend.pieces == 1 ? "yes" : "no"},
                               {"bend", fold.bend_text},
                               {"body", id},
                               {"count", unbend.pieces}},
                              fold.entities);
    case Status::wall_gone:
      return Outcome::failure(wall_gone, {{"face", fold.wall_text}, {"bend", fold.bend_text}, {"id", id}},
                              fold.entities);
    case Status::more_than_the_arc:
      // Both figures are volumes. When `taken` is larger than `arc`, the difference is metal that
      // stands in the fold without belonging to the bend, and opening it would remove that too.
      return Outcome::failure(
          more_than_the_arc,
          {{"bend", fold.bend_text}, {"taken", format_number(unbend.taken)}, {"arc", format_number(unbend.arc)}},
          fold.entities);
    // This message has no placeholders, hence the empty object; the entities still tell the caller
    // which bend, wall and body were involved.
    case Status::flat_not_joined: return Outcome::failure(flat_not_joined, json::object(), fold.entities);
    case Status::bend_not_parted: return Outcome::failure(bend_not_parted, {{"id", id}}, fold.entities);
  }
  // A status without a case above ends up here and is read as success. Adding one to UnbendStatus
  // means adding a case too, or the handler would apply a result that was never completed.
  return std::nullopt;
}

Outcome unbend(Context& context) {
  doc::Document& document = *context.document_slot().document;
  NamedFold fold;
  if (auto refusal = read_named_fold(document, context.args, fold)) return std::move(*refusal);
  // Works from the request alone and is not given the document, so a refusal on the next line
  // leaves nothing to roll back.
  feature::Unbend opened = feature::unbend_body(fold.request);
  if (std::optional<Outcome> refusal = refuse_unbend(opened, fold)) return std::move(*refusal);
  // Cuts out the bend with the metal it carries, then fuses in the flat and that metal in its new
  // place. Done the other way round, the cut could bite into freshly placed metal wherever old and
  // new positions overlap. The tool and the added solid are moved out of `opened`, while the
  // record is read from a separate member the moves do not touch. The transform built from it is
  // the last argument, and a rebend refuses an unbend whose feature has none.
  return apply_sheet_tool(context, document, *fold.request.body, BodyOperation::cut, std::move(opened.tool), "unbend",
                          meets_nothing_hint, leaves_nothing_hint,
                          SecondTool{std::move(opened.added.solid), std::move(opened.added.names), kernel::combine_fuse},
                          feature::unbend_transform(opened.record));
}

}  // namespace feature_unbend_detail

CommandDef feature_unbend() {
  using namespace feature_unbend_detail;
  // The same declarations feed the schema here and read_named_fold above, so the limits shown to a
  // caller belong to the very fields that are read.
  const FeatureUnbendArguments& fields = argument_fields<FeatureUnbendArguments>();
  return {
      .name = "feature.unbend",
      .summary =
          "Straighten one bend of a sheet-metal body, so that a slot or a hole can be cut across it and the fold put "
          "back afterwards with feature.rebend. Name the bend by either of its cylindrical faces (innerFace or "
          "outerFace of query.bends, either one) and the wall that STAYS PUT with `face`, one of that bend's own "
          "walls. `face` is required and has no default: unbending turns one side rigidly, and the two walls give "
          "two different parts. There is no angle, direction or radius to state, because the metal already has "
          "them, so the flat is exactly as long as the arc it replaces: angle in radians times (radius + kFactor x "
          "thickness). `kFactor` overrides the body's rule for this one unbend and is the only number that can be "
          "overridden, because it is the only one nobody can measure. Afterwards query.bends reports one fewer bend. "
          "A bend whose two walls are also joined somewhere else (a closed box, a corner a later feature bridged) "
          "is refused, because opening it would tear metal you cannot see. A part left unfolded is a perfectly good "
          "part, and nothing insists it is folded back. One undo step.",
      .schema = object_schema({fields.bend, fields.face, fields.k_factor, fields.group}),
      .handler = unbend,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
