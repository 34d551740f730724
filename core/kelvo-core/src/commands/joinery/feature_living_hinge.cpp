// feature.living_hinge: two exact pieces that meet face to face joined into one body by a thin web
// along a straight edge of the face they share. The second piece is opened - a slab `length` deep
// behind the face taken out of it everywhere but the web - and united with the first, which keeps
// its id while the second's retires. The edge, the web's footprint on both faces, the depth of the
// second piece and the opening are all judged before the document is touched.
#include <algorithm>
#include <cmath>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "joinery_commands.hpp"
#include "document/body.hpp"
#include "document/document.hpp"
#include "feature/living_hinge.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace feature_living_hinge_detail {

// Kind policy for the edgeId field: the base fixes the kind to edge, and malformed words the
// refusal for text that is no edge ID. It is only declared here because its body needs the
// not_edge_id refusal, which stands further down.
struct HingeEdge : OfKind<doc::EntityKind::edge> {
  static Outcome malformed(const std::string& text, bool);
};

// One set of field objects serves both ends: feature_living_hinge builds the schema from them and
// hinge_pieces reads the sent values through them, so the bounds and fallbacks written here are
// the ones published. Lengths are in millimetres. A new field has to be added to the object_schema
// list as well.
struct FeatureLivingHingeArguments {
  // Minimum and maximum are both 2, so the list is a fixed pair. Position carries meaning all the
  // way through: the first entry becomes the body that receives the joined solid, the second is
  // the one passed to record_joint for removal.
  JointPiecesField body_ids{
      "bodyIds",
      "The two pieces to hinge together, e.g. [\"bd:1\", \"bd:2\"] - two exact solids that share a "
      "flat face (a part split in two, say). ORDER MATTERS: the first keeps its shape and its ID; "
      "the second is opened beside the face and merged into the first, and its ID retires.",
      true,
      {.min_items = 2, .max_items = 2}};
  EntityIdField<HingeEdge> edge_id{"edgeId",
                                   "The edge the hinge runs along, e.g. \"eg:1.4\" - a straight edge of either piece "
                                   "on the rim of the face they share (where both pieces end). The web is laid along "
                                   "it, inside the face. For a part printed flat, name the edge on the bed."};
  // Thickness drives the reported strain directly. By the summary's formula, pi x thickness / (2 x
  // length), the two defaults give pi x 0.4 / 4, about 0.31; a 0.8 mm web of the same length
  // doubles that. No refusal in this command is based on strain.
  NumberField thickness{"thickness",
                        "How thick the web is, in millimetres, measured from the edge into the face. 0.4 is two layers "
                        "of a 0.2 mm print; thinner bends more easily and tears sooner.",
                        {.minimum = 0.1, .maximum = 5, .fallback = 0.4}};
  // The opening is measured away from the shared face into the second piece, not along the edge;
  // the web's run along the edge comes from the measured edge instead. Going from 2 to 4 mm at the
  // default thickness halves the strain from about 0.31 to 0.16, but the second piece must then
  // reach deeper than 4 mm.
  NumberField length{"length",
                     "How long the web is across the bend, in millimetres - the gap opened between the two pieces, "
                     "taken from the second. Longer folds with less strain (the reply's strain falls with it).",
                     {.minimum = 0.2, .maximum = 50, .fallback = 2}};
  // The schema describes this field, but hinge_pieces does not read it; the handler only passes
  // the whole context on to record_joint.
  SchemaField group{"group", group_schema()};
};

// Placeholders in these texts are filled by name from the JSON arguments given where each refusal
// is raised, so renaming one means changing its call as well. Refusals coded invalid_argument are
// raised through invalid_argument_with_details, the other codes through Outcome::failure.
constexpr Refusal named_twice{ErrorCode::invalid_argument, "living_hinge_cut.piece_named_twice",
                              "{id} is named twice in `bodyIds`.",
                              "Name the two pieces the hinge joins - the one that keeps its ID first, then the one "
                              "merged into it."};
// The representation value selects one word: mesh, subdiv and field have their own, and whatever
// else arrives reads as "non-exact".
constexpr MessageTemplate not_exact{
    "not_exact.living_hinge",
    "{id} is a {representation, select, mesh {mesh} subdiv {subdiv} field {field} other {non-exact}} body - it holds "
    "no exact faces or edges. A living hinge is cut out of and joined from material."};
constexpr MessageTemplate wire_body{"wire_body.living_hinge",
                                    "{id} is a wire body - curves with no faces and no enclosed material. A living "
                                    "hinge is cut out of and joined from material."};
constexpr MessageTemplate sheet_body{"living_hinge_cut.sheet_body",
                                     "{id} is a sheet body - it has no material to make a living hinge of."};
constexpr Refusal not_edge_id{ErrorCode::invalid_argument, "living_hinge_cut.not_edge_id", "\"{text}\" is not an edge ID.",
                              "An edge is \"eg:<body>.<edge>\", e.g. \"eg:1.3\". query.edges lists the edges of one "
                              "body."};
constexpr Refusal edge_of_other_body{ErrorCode::invalid_argument, "living_hinge_cut.edge_of_other_body",
                                     "Edge {edge} is an edge of {owner}, not of {first} or {second}.",
                                     "Name an edge of one of the two pieces, on the rim of the face they share."};
constexpr Refusal edge_exists{ErrorCode::unknown_entity, "living_hinge.edge_exists", "No edge {edge} exists on {owner}.",
                              "query.edges lists this body's live edge IDs."};
constexpr Refusal edge_not_straight{ErrorCode::invalid_argument, "living_hinge_cut.edge_not_straight",
                                    "Edge {edge} is not straight, so a hinge cannot fold about it.",
                                    "A living hinge runs along a straight edge of the face the two pieces share - pick "
                                    "one."};
constexpr Refusal no_shared_face{
    ErrorCode::invalid_argument, "living_hinge_cut.no_shared_face",
    "{first} and {second} share no flat face, so there is nothing to hinge them at.",
    "A living hinge joins two pieces that meet face to face - a part split in two, say. Move them back together if "
    "one has been moved away."};
constexpr Refusal edge_not_on_rim{
    ErrorCode::invalid_argument, "living_hinge_cut.edge_not_on_rim",
    "Edge {edge} is not on the rim of the face {first} and {second} share - a hinge's web runs along the outside edge "
    "of that face, where both pieces end.",
    "Pick a straight edge where the two pieces' shared face ends - for a part printed flat, the one on the bed."};
// The length placeholder is the measured length of the edge here, not the `length` argument. For a
// 40 mm edge and the default web the text reads "40 mm along edge ... and 0.4 mm into the face".
constexpr Refusal web_off_face{
    ErrorCode::invalid_argument, "living_hinge_cut.web_off_face",
    "The web, {length} mm along edge {edge} and {thickness} mm into the face, is not wholly on the face {first} and "
    "{second} share - at ({x}, {y}, {z}) one of them is not there.",
    "Pick an edge the two pieces' faces share all along its length, or make the web thinner. Nothing was changed."};
// Unlike in web_off_face, length is the `length` argument here, and reach is the depth measured
// behind the shared face. A 1.5 mm deep piece with the default opening reads "reaches only 1.5 mm
// ... opening 2 mm".
constexpr Refusal piece_too_shallow{
    ErrorCode::invalid_argument, "living_hinge_cut.piece_too_shallow",
    "{name} ({id}) reaches only {reach} mm behind the face it shares with {first}, so opening {length} mm of it "
    "would leave nothing but the web.",
    "Send a shorter length, or hinge a deeper piece. Nothing was changed."};
constexpr Refusal opening_face_would_leave{ErrorCode::result_invalid, "living_hinge.opening_face_would_leave",
                                           "Opening the face would leave {id} with no material at all.",
                                           "Send a shorter length, or hinge a deeper piece. Nothing was changed."};
constexpr Refusal severs_piece{
    ErrorCode::invalid_argument, "living_hinge_cut.severs_piece",
    "Opening the face {length} mm deep would cut {name} ({id}) into {count} pieces.",
    "A living hinge opens the second piece beside the face, so it must go on past the opening everywhere - send a "
    "shorter length. Nothing was changed."};
constexpr Refusal web_would_not_join{
    ErrorCode::result_invalid, "living_hinge.web_would_not_join", "The web would not join {second} to {first}.",
    "Report it with the two pieces - the web was measured on the face they share. Nothing was changed."};
constexpr Refusal record_refused{
    ErrorCode::kernel_op_failed, "living_hinge.document_refused_record_living",
    "The document refused to record that living hinge.",
    "Call query.tree and try again - a body this feature was about is no longer in the document."};

// The static is built on the first call and lives on, so the returned reference stays valid. The
// initialiser is positional: twice-named refusal, then the mesh, wire and sheet messages, then the
// record refusal. Putting the three body messages in another order would describe a body as the
// wrong kind.
const JointWords& hinge_words() {
  static const JointWords words{named_twice, not_exact, wire_body, sheet_body, record_refused};
  return words;
}

// Starts from the arguments shared by the refusals about both pieces and adds the edge, which is
// the one entity this refusal points at. The reason string is what the command's summary promises
// to callers, so it has to stay as spelled there.
Outcome refuse_not_on_rim(const std::string& edge, const JointPieces& pieces) {
  json args = joint_pieces_args(pieces);
  args["edge"] = edge;
  return invalid_argument_with_details(edge_not_on_rim, std::move(args), {edge}, {{"reason", "notOnRim"}});
}

// The piece the edge belongs to and the edge's measure on it, or the refusal of an edge id that is
// not one, names neither piece or names no live straight edge.
Outcome HingeEdge::malformed(const std::string& text, bool) {
  // The list of entity IDs is empty because the text could not be read as one; the text itself is
  // quoted in the message. The flag is unnamed as the answer does not depend on it.
  return invalid_argument_with_details(not_edge_id, {{"text", text}}, {});
}

// Returns nothing on success, and only then is `edge` fit for use. The checks run from cheap to
// costly: the ID's form, its owner among the two pieces, the live edge on that owner, and last the
// measurement that proves it straight.
std::optional<Outcome> read_hinge_edge(const doc::Document& document, const SentId& sent, const JointPieces& pieces,
                                       kernel::EdgeMeasure& edge) {
  // Has to stay first: the lines below dereference the ID and its owner without a test, relying on
  // both being there whenever no refusal was set.
  if (sent.refusal) return sent.refusal;
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  // The owner number is turned back into body ID text so that it can be compared with the two
  // piece IDs: "eg:2.7" gives "bd:2". An edge of either piece is accepted, and an owner that
  // matches neither leaves the pointer null.
  const std::string owner = doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, *id->owner));
  const doc::Body* piece = owner == pieces.first_id ? pieces.first : owner == pieces.second_id ? pieces.second : nullptr;
  if (!piece) {
    // Two different mistakes end here. A body number the document does not hold is reported as a
    // missing body, while a live third body gets the refusal that names its owner and both pieces.
    if (!document.find(doc::BodyNumber{*id->owner})) return refuse_missing_body(owner, {text});
    return invalid_argument_with_details(
        edge_of_other_body, {{"edge", text}, {"owner", owner}, {"first", pieces.first_id}, {"second", pieces.second_id}},
        {text});
  }
  // The number inside the ID is not used as a position in the shape. The resolver turns it into
  // `index`, and that is what the range check and the measurement below use.
  std::uint64_t index = 0;
  Outcome refusal;
  const ReferenceResolution resolution =
      resolve_topology_reference(*piece, naming::ElementKind::edge, text, owner, id->index, index, refusal);
  // A refused resolution brings its own wording in `refusal`; other failures to resolve fall
  // through to the plain "no edge exists" answer.
  if (resolution == ReferenceResolution::refused) return refusal;
  const kernel::Shape& shape = piece->brep_solid().shape;
  // The range check keeps measure_edge inside the shape's edge list, which counts from zero: with
  // 12 edges, 0 to 11 pass and 12 is refused as not existing.
  if (resolution != ReferenceResolution::resolved || index >= shape.edge_count()) {
    return Outcome::failure(edge_exists, {{"edge", text}, {"owner", owner}}, {text});
  }
  kernel::KernelError error;
  edge = kernel::measure_edge(shape, index, error);
  if (error.reports_failure()) return refuse_kernel_error(error);
  // Being a line is not enough on its own, since hinge_pieces hands the midpoint and direction to
  // the cut. An edge lacking either is refused here rather than passed on with unset values.
  if (edge.curve != "line" || !edge.has_midpoint || !edge.has_direction) {
    return invalid_argument_with_details(edge_not_straight, {{"edge", text}}, {text});
  }
  return std::nullopt;
}

// The hinge's refusal in the command's words.
Outcome refuse_hinge(const feature::LivingHinge& hinge, const JointPieces& pieces, const std::string& edge_text,
                     double edge_length, double t, double len) {
  using feature::LivingHingeStatus;
  // Turns each status of the cut into a refusal. The caller comes here only when the status is not
  // joined, so that case is listed just to complete the switch; it and kernel_failed leave for the
  // kernel error at the end, as would a status with no case of its own.
  switch (hinge.status) {
    case LivingHingeStatus::joined:
    case LivingHingeStatus::kernel_failed: break;
    case LivingHingeStatus::no_shared_face:
      return invalid_argument_with_details(no_shared_face, joint_pieces_args(pieces), joint_piece_ids(pieces),
                                           {{"reason", "noSharedFace"}});
    case LivingHingeStatus::edge_not_on_rim: return refuse_not_on_rim(edge_text, pieces);
    // The point where a face was found lacking goes out twice: as formatted text in the message
    // and as a JSON point in the details, so a client need not parse the sentence.
    case LivingHingeStatus::web_off_face: {
      const Vec3& at = hinge.off_face;
      json args = joint_pieces_args(pieces);
      args.update({{"length", format_number(edge_length)},
                   {"edge", edge_text},
                   {"thickness", format_number(t)},
                   {"x", format_number(at.x)},
                   {"y", format_number(at.y)},
                   {"z", format_number(at.z)}});
      return invalid_argument_with_details(web_off_face, std::move(args),
                                           {edge_text, pieces.first_id, pieces.second_id},
                                           {{"reason", "offFace"}, {"at", point3_to_json_zeroed(at)}});
    }
    // Reach is rounded for reading by format_number, while the details carry the raw depth, which
    // a caller can use to choose a shorter length.
    case LivingHingeStatus::piece_too_shallow:
      return invalid_argument_with_details(piece_too_shallow,
                                           {{"name", pieces.second->name},
                                            {"id", pieces.second_id},
                                            {"reach", format_number(hinge.depth)},
                                            {"first", pieces.first_id},
                                            {"length", format_number(len)}},
                                           {pieces.second_id}, {{"reason", "runsOut"}, {"depth", hinge.depth}});
    // This outcome and web_would_not_join carry no reason in their details, in contrast to the
    // refusals about the request itself.
    case LivingHingeStatus::opening_leaves_nothing:
      return Outcome::failure(opening_face_would_leave, {{"id", pieces.second_id}}, {pieces.second_id});
    case LivingHingeStatus::opening_severs_piece:
      return invalid_argument_with_details(severs_piece,
                                           {{"length", format_number(len)},
                                            {"name", pieces.second->name},
                                            {"id", pieces.second_id},
                                            {"count", hinge.pieces_left}},
                                           {pieces.second_id}, {{"reason", "severs"}});
    case LivingHingeStatus::web_would_not_join:
      return Outcome::failure(web_would_not_join, {{"first", pieces.first_id}, {"second", pieces.second_id}},
                              {pieces.first_id, pieces.second_id, edge_text});
  }
  // Reached by the statuses that break out of the switch; the wording then comes from the kernel
  // error stored in the hinge.
  return refuse_kernel_error(hinge.error);
}

// Runs in a fixed order: find the pieces, read the sizes, resolve the edge against those pieces,
// cut, record, reply. The document is only read until record_joint, so a return before that leaves
// it unchanged. It is dereferenced without a test, which relies on needs_document being set in the
// command's definition.
Outcome hinge_pieces(Context& context) {
  doc::Document& document = *context.document_slot().document;
  const FeatureLivingHingeArguments& fields = argument_fields<FeatureLivingHingeArguments>();
  // The schema holds the list to exactly two texts.
  JointPieces pieces;
  if (std::optional<Outcome> refusal =
          find_exact_joint_pieces(document, fields.body_ids, context.args, hinge_words(), pieces))
    return std::move(*refusal);
  const double t = fields.thickness.read(context.args);
  const double len = fields.length.read(context.args);
  const SentId edge_sent = fields.edge_id.read(context.args);
  kernel::EdgeMeasure edge;
  if (std::optional<Outcome> refusal = read_hinge_edge(document, edge_sent, pieces, edge)) return std::move(*refusal);
  const std::string& edge_text = edge_sent.text;

  // The edge is reduced to a midpoint, a direction and a length, so the cut does not need to know
  // which piece it was named on. The result is not const because its solid and history are moved
  // out below.
  feature::LivingHinge hinge = feature::cut_living_hinge({.pieces = exact_pieces(pieces),
                                                           .edge_midpoint = edge.midpoint,
                                                           .edge_direction = edge.direction,
                                                           .edge_length = edge.length,
                                                           .thickness = t,
                                                           .length = len});
  if (hinge.status != feature::LivingHingeStatus::joined) {
    return refuse_hinge(hinge, pieces, edge_text, edge.length, t, len);
  }
  // There is one result although two bodies take part: the first piece receives the joined solid,
  // and the second appears only in the removal list given to record_joint.
  std::vector<JointResult> results(1);
  JointResult& joined = results.front();
  joined.body = pieces.first;
  // Only the joined solid and its history are moved from. The opened piece is still needed for the
  // tags below, and the plane, direction, end points and strain for the reply, so those must stay
  // in place.
  joined.solid = std::move(hinge.joined);
  joined.history = std::move(hinge.joined_history);
  joined.tool_tags = tool_name_tags(hinge.opened, true, "hinge-piece", "hinge:piece");

  // The new solid for the first piece and the removal of the second go in through a single call,
  // which makes them one feature. The results are moved in and are not to be read afterwards.
  const std::optional<std::uint64_t> feature =
      record_joint(context, std::move(results), "Living hinge " + pieces.first->name + " to " + pieces.second->name,
                   {pieces.second->number});
  // Tests whether a feature number was returned, not its value, so a number of zero would still
  // count as recorded.
  if (!feature) return Outcome::failure(record_refused, json::object(), joint_piece_ids(pieces));

  // Face IDs are collected after recording, so they describe the joined body. Thickness and length
  // are echoed as used, which tells a caller who omitted them what the defaults were.
  return Outcome::success(
      {{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, *feature))},
       {"bodyIds", {pieces.first_id}},
       {"removedBodyIds", {pieces.second_id}},
       {"faceIds", body_face_ids(document, {pieces.first_id})},
       {"plane",
        {{"origin", point3_to_json_zeroed(hinge.plane.origin)}, {"normal", point3_to_json_zeroed(hinge.plane.normal)}}},
       {"direction", point3_to_json_zeroed(hinge.direction)},
       {"from", point3_to_json_zeroed(hinge.from)},
       {"to", point3_to_json_zeroed(hinge.to)},
       {"thickness", t},
       {"length", len},
       {"strain", hinge.strain}},
      {joint_event(pieces)});
}

}  // namespace feature_living_hinge_detail

// The summary is part of the contract: its reasons noSharedFace, notOnRim, offFace, runsOut and
// severs are the strings raised by refuse_hinge and refuse_not_on_rim, and its reply names match
// the keys built in hinge_pieces. A change on one side needs the other.
CommandDef feature_living_hinge() {
  using namespace feature_living_hinge_detail;
  const FeatureLivingHingeArguments& fields = argument_fields<FeatureLivingHingeArguments>();
  return {
      .name = "feature.living_hinge",
      .summary =
          "Join two pieces that share a flat face with a living hinge: the face is opened length wide (default 2 "
          "mm), taken from the second piece, everywhere but a thin web thickness thick (default 0.4 mm) along one "
          "edge of the face - so the two fold about that edge and stay ONE part, printed flat in one go. The edge "
          "(edgeId) is a straight edge of either piece on the rim of the face they share, where both pieces end; "
          "the web runs its whole length, inside the face. The first piece keeps its shape and its ID and gains the "
          "second, whose ID retires (removedBodyIds). The reply reports the web's surface strain when folded flat, "
          "pi x thickness / (2 x length) (0.3 is 30%), as a number and never a verdict: polypropylene and PETG take "
          "a high one, PLA cracks - compare it with the material's. Refused, each with details.reason, when the "
          "pieces share no flat face (noSharedFace), when the edge is not on the shared face's rim (notOnRim), when "
          "the web would not lie wholly on both faces (offFace, with at), when the second piece is not deeper "
          "behind the face than length (runsOut, with depth) and when the opening would cut it in two (severs); a "
          "curved edge, or one of a third body, by name. One feature, one undo. The reply gives the hinge's axis "
          "(direction) and the web's run along it (from, to), the shared plane, and the strain.",
      .schema = object_schema({fields.body_ids, fields.edge_id, fields.thickness, fields.length, fields.group}),
      .handler = hinge_pieces,
      .command_class = CommandClass::recorded,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
