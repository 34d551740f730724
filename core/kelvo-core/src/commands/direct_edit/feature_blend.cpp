// feature.fillet and feature.chamfer: round or cut the named edges of one body, each edge with its
// own size, and when the kernel refuses a size, pin the refusal on the one edge that fails alone
// where there is one.
#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/arguments.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/command/refusals.hpp"
#include "document/body_steps.hpp"
#include "document/document.hpp"
#include "document/naming_builders.hpp"
#include "document/recipe_json.hpp"
#include "feature/blend_blame.hpp"
#include "kelvo/entity_id.hpp"
#include "kernel/chamfer.hpp"
#include "kernel/fillet.hpp"
#include "modelling/body_edit_support.hpp"
#include "modelling/entity_lookups.hpp"
#include "modelling/feature_preview.hpp"
#include "modelling/geometry_arguments.hpp"
#include "modelling/new_body_reply.hpp"
#include "modelling/topology_reference.hpp"

namespace kelvo::bus {
namespace feature_blend_detail {

using Kind = kernel::KernelError::Kind;

// The refusals in which the two commands differ.
struct BlendRefusals {
  // Filled with edge, owner and body: the edge sent, the body it belongs to, and the body the
  // earlier edges settled on.
  Refusal edge_of_other_body;
  // same is yes when both texts are identical, and no when two different ids resolved to one edge,
  // in which case the message quotes both.
  Refusal edge_named_twice;
  // A bare message rather than a Refusal: refuse_blend_failure adds the error code and the hint,
  // which both commands share.
  MessageTemplate cannot_rest;
  // blamed chooses between naming the one edge that fails alone and speaking of one of count
  // edges.
  Refusal too_large;
  Refusal record_refused;
  Refusal smooth;        // an edge between two faces that meet tangent
  Refusal sizes_differ;  // two edges of one tangent chain at different sizes
  std::string label;  // the undo step's, before the body's name
};

constexpr MessageTemplate cannot_rest_hint{"body_edit.blend_edge_cannot_rest.hint",
                                           "Name a different edge; query.edges lists this body's live edges."};

// The entries are matched to BlendRefusals by position, so they must stay in the order of its
// fields; several fields share a type, and a swap would still compile.
const BlendRefusals fillet_refusals{
    {ErrorCode::invalid_argument, "body_edit.edge_belongs_fillet_already",
     "Edge {edge} belongs to {owner}, and this fillet is already rounding {body}.",
     "Send one feature.fillet per body \u2014 a fillet edits the body it was given."},
    {ErrorCode::invalid_argument, "body_edit.fillet_edge_named_twice",
     "{same, select, yes {{edge} is named twice, with a size each.} other {{edge} and {other} are the same edge, named "
     "twice with a size each.}}",
     "Round an edge once, or make two fillets \u2014 two sizes for one round is not something Kelvo guesses between."},
    {"body_edit.fillet_edge_cannot_rest",
     "{blamed, select, yes {Edge {edge}} other {One of the {count} edges named}} is not one a round can rest on \u2014 "
     "it does not sit between two faces the round could be measured on (a seam, a degenerate edge, or an edge the "
     "previous features no longer make)."},
    {ErrorCode::result_invalid, "body_edit.fillet_radius_too_large",
     "That radius is too large for the geometry around {blamed, select, yes {{edge}} other {one of the {count} edges "
     "named}} \u2014 the round would consume a face it has to sit on.",
     "Use a smaller radius, or round fewer edges at once. The limit is the whole face the round sits on, not half of "
     "it."},
    {ErrorCode::kernel_op_failed, "body_edit.document_refused_record_fillet",
     "The document refused to record that fillet.",
     "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."},
    {ErrorCode::invalid_argument, "body_edit.fillet_edge_smooth",
     "Edge {edge} is where two faces meet smoothly, tangent to each other, so there is no corner there to round.",
     "Name an edge where the faces meet at an angle; query.edges lists this body's live edges."},
    {ErrorCode::invalid_argument, "body_edit.fillet_sizes_differ_on_chain",
     "{edge} and {other} run on into each other smoothly, so one round follows both at one size, and they were "
     "given different sizes.",
     "Give every edge of one smooth run the same size, or name only one of them \u2014 the round follows the run "
     "from it. A round whose size changes along its run is a stops law on one edge of it."},
    "Fillet "};

// refuse_blend_failure recognises the chamfer by the address of this object, so it has to be
// passed by reference and not copied.
const BlendRefusals chamfer_refusals{
    {ErrorCode::invalid_argument, "body_edit.edge_belongs_chamfer_already",
     "Edge {edge} belongs to {owner}, and this chamfer is already cutting {body}.",
     "Send one feature.chamfer per body \u2014 a chamfer edits the body it was given."},
    {ErrorCode::invalid_argument, "body_edit.chamfer_edge_named_twice",
     "{same, select, yes {{edge} is named twice, with a setback each.} other {{edge} and {other} are the same edge, "
     "named twice with a setback each.}}",
     "Chamfer an edge once, or make two chamfers \u2014 two setbacks for one flat is not something Kelvo guesses "
     "between."},
    {"body_edit.chamfer_edge_cannot_rest",
     "{blamed, select, yes {Edge {edge}} other {One of the {count} edges named}} is not one a chamfer can rest on "
     "\u2014 it does not sit between two faces the chamfer could be measured on (a seam, a degenerate edge, or an edge "
     "the previous features no longer make)."},
    {ErrorCode::result_invalid, "body_edit.chamfer_setback_too_large",
     "That setback is too large for the geometry around {blamed, select, yes {{edge}} other {one of the {count} edges "
     "named}} \u2014 the chamfer would consume a face it has to sit on.",
     "Use a smaller setback, or chamfer fewer edges at once."},
    {ErrorCode::kernel_op_failed, "body_edit.document_refused_record_chamfer",
     "The document refused to record that chamfer.",
     "Call query.tree and try again \u2014 the body this feature was about is no longer in the document."},
    {ErrorCode::invalid_argument, "body_edit.chamfer_edge_smooth",
     "Edge {edge} is where two faces meet smoothly, tangent to each other, so there is no corner there for a "
     "chamfer to cut.",
     "Name an edge where the faces meet at an angle; query.edges lists this body's live edges."},
    {ErrorCode::invalid_argument, "body_edit.chamfer_sizes_differ_on_chain",
     "{edge} and {other} run on into each other smoothly, so one chamfer follows both with one pair of setbacks, "
     "and they were given different ones.",
     "Give every edge of one smooth run the same setbacks, each on the same side of the run, or name only one of "
     "them \u2014 the chamfer follows the run from it."},
    "Chamfer "};

// Only the chamfer has this refusal, because a chamfer measures a setback on each of two faces.
// known is no when the failure could not be pinned on one edge.
constexpr Refusal chamfer_edge_one_side{
    ErrorCode::invalid_argument, "body_edit.chamfer_edge_one_side",
    "{known, select, yes {{edge}} other {One of those edges}} does not sit between two faces, so a chamfer has nothing "
    "to measure its second setback on.",
    "Chamfer an edge where two faces meet \u2014 a cylinder's seam has only one side."};

// This and the next four refusals belong to read_round, which checks a fillet item's size before
// the kernel sees it.
constexpr Refusal both_radius_and_law{
    ErrorCode::invalid_argument, "body_edit.states_both_radius_radius",
    "{edge} states both a radius and a radius law, and those are two sizes for one round.",
    "Send radius for a round that does not vary, or stops for one that does \u2014 not both."};
constexpr Refusal no_size{ErrorCode::invalid_argument, "body_edit.states_size_round", "{edge} states no size for its round.",
                          "Send radius for a round that does not vary, or at least two stops for one that does."};
constexpr Refusal one_stop{
    ErrorCode::invalid_argument, "body_edit.radius_law_stop_law",
    "{edge} has a radius law with one stop, and a law needs somewhere to vary between.",
    "Send at least two stops, or send radius instead \u2014 one stop is a constant round spelled the expensive way."};
// ordinal counts stops from 1, as a reader would, so the first stop in the list is stop 1.
constexpr Refusal stop_outside{
    ErrorCode::invalid_argument, "body_edit.law_stop_outside_contour",
    "{edge} has a law stop {ordinal} outside the contour: a stop sits at a position from 0 at one end of the run to 1 "
    "at the other.",
    "Send every stop between 0 and 1. The position is RELATIVE to the whole run of tangent edges, not a length in "
    "millimetres."};
constexpr Refusal stops_out_of_order{
    ErrorCode::invalid_argument, "body_edit.law_stops_out_of_order",
    "{edge} has law stops that do not run from one end of the contour to the other: stop {ordinal} does not come "
    "after stop {previous}.",
    "Send the stops in order, each at its own position between 0 and 1 \u2014 two stops in one place is two radii for "
    "one point of the round."};

// The named edges of one body, resolved in argument order.
struct NamedEdges {
  // Null until the first edge is resolved. It points at the body inside the document, so it is
  // meant for use before the edit is committed; commit_blend looks the body up again afterwards.
  const doc::Body* body = nullptr;
  doc::BodyNumber body_number;
  std::string body_id;             // for the replies' words only
  std::vector<std::string> names;  // as sent
  // Runs parallel to names: the edge at names[i] sits at indices[i] in the body's solid. Refusals
  // use this to turn a kernel index back into the text the caller sent.
  std::vector<std::uint64_t> indices;
};

std::string owner_body_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::body, number));
}

// The members of one stop of a radius law.
struct StopMembers {
  // The 0 to 1 range stands in the schema and is tested again in read_round, which can say which
  // stop is wrong.
  NumberField position{"position",
                       {{"type", "number"},
                        {"minimum", 0},
                        {"maximum", 1},
                        {"description",
                         "Where along the contour this stop sits: 0 at one end of the run, 1 at the other. A RELATIVE "
                         "parameter, never a length \u2014 a fillet rounds the whole chain of tangent edges the named "
                         "edge belongs to, so the run is longer than the edge you picked and its length is not a "
                         "number you have."}},
                       true};
  NumberField radius{"radius",
                     positive_length_schema("Blend radius, mm, at this stop. Bounded exactly as a constant radius is, "
                                            "per stop rather than per run: a law that dips below the modelling "
                                            "tolerance in its middle is refused rather than built into a solid that "
                                            "is not one."),
                     true};
};

// The members of one `edges` entry of a fillet.
struct FilletItemMembers {
  // The edge is read by resolve_edge; the two size fields are read by read_round.
  IdArgument edge{"edge",
                  "The edge to round, e.g. \"eg:1.3\". query.edges lists one body's live edge IDs \u2014 a boolean "
                  "retires the IDs of the edges it splits, so the list is the answer rather than a range."};
  // Optional in the schema, because an item may send stops instead. That exactly one of the two is
  // sent is enforced by read_round.
  NumberField radius{"radius",
                     positive_length_schema("Blend radius, mm, for a round that does not vary. The limit is the WHOLE "
                                            "face the round sits on, not half of it: 6 mm of round on a 10 mm cube is "
                                            "fine. A radius the geometry cannot take is RESULT_INVALID. Exactly one of "
                                            "this and stops."),
                     false};
  ListField stops{"stops",
                  "A radius law, for a round that VARIES along its contour: at least two stops, positions strictly "
                  "increasing, the radius interpolated between them. Send this OR radius, never both and never "
                  "neither \u2014 one stop is a constant radius spelled the expensive way, which is what radius is "
                  "for. WHICH END of the contour position 0 sits at is not promised: send a law with different ends "
                  "and look at the answer.",
                  [] {
                    // The item schema is built from StopMembers, the same fields read_round reads,
                    // so the declared keys and the keys read cannot drift apart.
                    const StopMembers& stop = argument_fields<StopMembers>();
                    return object_schema({stop.position, stop.radius});
                  }(),
                  {.least = 2, .most = 1000}};
};

// The members of one `edges` entry of a chamfer.
struct ChamferItemMembers {
  IdArgument edge{"edge",
                  "The edge to chamfer, e.g. \"eg:1.3\". query.edges lists one body's live edge IDs \u2014 a boolean "
                  "retires the IDs of the edges it splits, so the list is the answer rather than a range. The edge "
                  "must sit between two distinct faces: a cylinder's seam has no second side to measure on."};
  // Required, unlike a fillet's radius, as a chamfer item has no other way to state its size.
  NumberField distance{"distance",
                       positive_length_schema("Setback in mm on one of the edge's two adjacent faces \u2014 the "
                                              "lower-numbered one in the body's own face order. A setback the geometry "
                                              "cannot take is RESULT_INVALID."),
                       true};
  // When absent, chamfer_edges uses distance for this side too. The recorded arguments are still
  // the ones sent, so the absence itself is not replaced by a number.
  NumberField other_distance{"otherDistance",
                             positive_length_schema("Setback in mm on the edge's OTHER adjacent face. Omit it for a "
                                                    "symmetric chamfer, which is the same as sending distance twice; "
                                                    "swap the two numbers to flip an asymmetric one to the other side. "
                                                    "There is no default declared: an absent otherDistance and an "
                                                    "explicitly equal one stay distinguishable."),
                             false};
};

// Each item names its edge in `edge`.
struct BlendedEdge : OfKind<doc::EntityKind::edge> {
  // Used for a text that does not read as an edge id. No entities are attached, as such a text
  // names nothing in the document.
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(
        make_error_with_entities(ErrorCode::invalid_argument, not_edge_id, not_edge_id_hint, {{"text", text}}, {}));
  }
};
using BlendedEdges = IdsField<ListField, BlendedEdge>;

// Resolves one item's `edge` and appends it; the refusal when it names no edge of the body.
std::optional<Outcome> resolve_edge(const Context& context, const BlendedEdges& field, const IdArgument& edge,
                                    const json& item, const BlendRefusals& words, NamedEdges& named) {
  // The text is parsed before any lookup, so a malformed id is refused without touching the
  // document.
  SentId sent = field.read_entry(edge.text(item));
  if (sent.refusal) return std::move(sent.refusal);
  const std::string& text = sent.text;
  const std::optional<doc::EntityId>& id = sent.id;
  // The id carries the number of the body that owns the edge, so no body argument is needed. id
  // and its owner are read directly because a text that yields none has been refused above.
  const doc::BodyNumber owner_number{*id->owner};
  // The first edge decides which body the whole command edits; later edges are held to it.
  if (!named.body) {
    named.body = context.document_slot().document->find(owner_number);
    if (!named.body) {
      const std::string owner = owner_body_id(owner_number.value);
      return refuse_missing_body(owner, {text, owner});
    }
    named.body_number = owner_number;
    // A different owner gives one of two answers. If that body is itself unknown the caller is
    // told so, since advice to send a second command for it would not help; otherwise the refusal
    // names both bodies.
    named.body_id = named.body->id;
  } else if (owner_number != named.body_number) {
    const std::string owner = owner_body_id(owner_number.value);
    if (std::optional<Outcome> refusal = unknown_body_refusal(context.document_slot(), text, owner)) return refusal;
    return Outcome::failure(words.edge_of_other_body, {{"edge", text}, {"owner", owner}, {"body", named.body_id}},
                            {text, owner, named.body_id});
  }
  std::uint64_t index = 0;
  Outcome refusal;
  // Turns the id's index into a position in the solid as it is now. refusal is filled only when
  // the outcome is refused.
  const ReferenceResolution resolution =
      resolve_topology_reference(*named.body, naming::ElementKind::edge, text, named.body_id, id->index, index, refusal);
  if (resolution == ReferenceResolution::refused) return refusal;
  // The position is also tested against the solid's edge count, so that nothing out of range
  // reaches the kernel calls.
  if (resolution == ReferenceResolution::not_found || index >= named.body->brep_solid().shape.edge_count()) {
    return Outcome::failure(body_edge_missing, {{"body", named.body_id}, {"edge", text}}, {text, named.body_id});
  }
  // Searches by resolved position rather than by text, because two different ids can lead to the
  // same edge. The match's offset in indices is also its place in names.
  const auto earlier = std::find(named.indices.begin(), named.indices.end(), index);
  if (earlier != named.indices.end()) {
    const std::string& other = named.names[static_cast<std::size_t>(earlier - named.indices.begin())];
    return Outcome::failure(words.edge_named_twice,
                            {{"same", other == text ? "yes" : "no"}, {"edge", text}, {"other", other}}, {text, other});
  }
  // Appended only once every check has passed, and always as a pair, which keeps the two lists in
  // step.
  named.names.push_back(text);
  named.indices.push_back(index);
  return std::nullopt;
}

// A fillet item's size: a constant radius or a law of stops in order inside the contour.
std::optional<Outcome> read_round(const json& item, const std::string& edge, kernel::FilletEdge& request) {
  const FilletItemMembers& members = argument_fields<FilletItemMembers>();
  const StopMembers& law = argument_fields<StopMembers>();
  const std::optional<double> radius = members.radius.find(item);
  const json& stops = members.stops.list(item);
  // A stops value that is present but not an array counts as not sent, so the item then needs a
  // radius.
  const bool has_stops = members.stops.present(item) && stops.is_array();
  // Tested before the radius is accepted; otherwise a law sent beside a radius would be dropped
  // without a word.
  if (radius && has_stops) return Outcome::failure(both_radius_and_law, {{"edge", edge}}, {edge});
  if (radius) {
    request.radius = *radius;
    return std::nullopt;
  }
  if (!has_stops) return Outcome::failure(no_size, {{"edge", edge}}, {edge});
  // Catches an empty list as well as a single stop. The schema asks for at least two, but this
  // refusal can name the edge.
  if (stops.size() < 2) return Outcome::failure(one_stop, {{"edge", edge}}, {edge});
  double previous = -1.0;  // below every position, so that a first stop at 0 is in order
  std::uint64_t ordinal = 0;
  for (const json& stop : stops) {
    ++ordinal;
    // A stop without a position reads as -1 and is therefore refused as outside the contour.
    const double position = law.position.find(stop).value_or(-1.0);
    if (position < 0.0 || position > 1.0) {
      return Outcome::failure(stop_outside, {{"edge", edge}, {"ordinal", ordinal}}, {edge});
    }
    // Positions must strictly increase. For 0, 0.5, 0.5 the third stop is refused as stop 3 not
    // coming after stop 2. The negated comparison also catches NaN, which passes the range test
    // above because comparisons with it are false.
    if (!(position > previous)) {
      return Outcome::failure(stops_out_of_order,
                              {{"edge", edge}, {"ordinal", std::to_string(ordinal)}, {"previous", std::to_string(ordinal - 1)}},
                              {edge});
    }
    // A stop without a radius is handed to the kernel as 0. Positions and radii keep the order in
    // which they were sent.
    request.stops.push_back({position, law.radius.find(stop).value_or(0.0)});
    previous = position;
  }
  return std::nullopt;
}

// Turns a kernel failure into the command's own words. words decides whether it speaks of a round
// or a chamfer, and blame says which edge fails alone, if one does. The order of the tests does
// not decide between kinds, as each looks for a different one.
Outcome refuse_blend_failure(const kernel::KernelError& failure, const NamedEdges& named, const BlendRefusals& words,
                             const feature::BlendBlame& blame) {
  // Copied because blame is const and the body's id has to be added, so that the reply points at
  // the body as well as at the blamed edges.
  std::vector<std::string> entities = blame.entities;
  entities.push_back(named.body_id);
  const std::string blamed = blame.edge.empty() ? "no" : "yes";
  const json count = named.names.size();
  // This failure concerns a pair of edges, so the names come from failure.edges and not from
  // blame. Without exactly two edges the message could not be filled, and the failure goes to the
  // general refusal at the end.
  if (failure.kind == Kind::sizes_differ_on_chain && failure.edges.size() == 2) {
    // Maps a position in the solid to the text sent for it. The position must be one of
    // named.indices, as the result of find is used as an index without a check. If indices holds
    // 7, 3 and the kernel reports 3, the second name is returned.
    const auto name_of = [&named](std::uint64_t index) -> const std::string& {
      return named.names[static_cast<std::size_t>(std::find(named.indices.begin(), named.indices.end(), index) -
                                                  named.indices.begin())];
    };
    const std::string& edge = name_of(failure.edges[0]);
    const std::string& other = name_of(failure.edges[1]);
    return Outcome::failure(words.sizes_differ, {{"edge", edge}, {"other", other}}, {edge, other, named.body_id});
  }
  if (failure.kind == Kind::edge_smooth) {
    return Outcome::failure(words.smooth, {{"edge", blame.edge}}, std::move(entities));
  }
  // A fillet that meets this kind has no wording for it here and falls through to the kernel's own
  // refusal.
  if (failure.kind == Kind::edge_not_between_faces && &words == &chamfer_refusals) {
    return Outcome::failure(chamfer_edge_one_side, {{"known", blamed}, {"edge", blame.edge}}, std::move(entities));
  }
  // count is the number of edges named in the command, and the message uses it only when no single
  // edge is blamed.
  if (failure.kind == Kind::result_invalid) {
    return Outcome::failure(words.too_large, {{"blamed", blamed}, {"edge", blame.edge}, {"count", count}},
                            std::move(entities));
  }
  if (failure.kind == Kind::invalid_argument) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, words.cannot_rest, cannot_rest_hint,
                                                     {{"blamed", blamed}, {"edge", blame.edge}, {"count", count}},
                                                     std::move(entities)));
  }
  // Any kind without words of its own is reported as the kernel states it.
  return refuse_kernel_error(failure);
}

// The blended body into the document as one undo step, its elements named through the blend.
Outcome commit_blend(Context& context, const NamedEdges& named, const kernel::Solid& result,
                     const kernel::BlendHistory& history, const BlendRefusals& words) {
  // A preview leaves here, after the kernel has built the solid but before the document is
  // changed. It therefore meets the same argument and kernel refusals as the real edit.
  if (preview_requested(context.args)) return preview_reply(named.body_id, result.bounds());
  doc::Document& document = *context.document_slot().document;
  const doc::Body& body = *named.body;
  // Copied before the replacement, since it is still needed for the reply once the old body has
  // been replaced.
  const std::string body_id = named.body_id;
  const naming::SlotHistory slots = {history.faces, history.edges, history.faces_from_edges, history.vertices};
  // One number ties the edit together: the face, edge and vertex names, the recorded step and the
  // featureId in the reply all use it, so it is read once.
  const std::uint64_t feature = document.next_entity_number();
  doc::BodyReplacement replacement;
  replacement.body_number = body.number;
  // Faces are named from the old face numbers and also from the old edge ids, because the faces a
  // blend adds grow out of edges. Edges and vertices need only their own old numbers.
  replacement.face_step = naming::name_blend_faces(feature, result, slots, body.face_numbers,
                                                   naming::element_ids(body, naming::ElementKind::edge));
  replacement.edge_step = naming::name_blend_edges(feature, result, slots, body.edge_numbers);
  replacement.vertex_step = naming::name_blend_vertices(feature, result, slots, body.vertex_numbers);
  replacement.face_names = result.face_labels;
  // result belongs to the caller and is const, so the body gets a copy of its own behind a shared
  // pointer.
  replacement.shape = std::make_shared<const kernel::Solid>(result);
  // The step's label joins the command's word and the body's name, giving for example "Fillet
  // Bracket" for a body named Bracket.
  doc::EditStep step = context.step<doc::EditStep>(words.label + body.name);
  step.feature_number = feature;
  // The arguments are recorded as sent, not as resolved, so a replay resolves the edge ids again.
  step.args = doc::recorded(context.args);
  // The replacement and its step go in with one call, which is what makes the edit a single undo
  // step. On false the command reports a refusal and sends no geometry event.
  if (!document.replace_bodies({std::move(replacement)}, std::move(step))) {
    return Outcome::failure(words.record_refused, json::object(), {body_id});
  }
  json face_ids = json::array();
  // Looked up again by number, because the face ids wanted are those of the body after the blend.
  // If the body cannot be found, faceIds is an empty array.
  if (const doc::Body* now = document.find(named.body_number)) {
    for (const std::string& id : naming::element_ids(*now, naming::ElementKind::face)) face_ids.push_back(id);
  }
  // bodyId is the id the body had before, since a blend edits the body in place. The
  // geometry.changed event names the same body.
  return Outcome::success({{"featureId", doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, feature))},
                           {"bodyId", body_id},
                           {"faceIds", std::move(face_ids)},
                           {"boundingBox", bounding_box_json(result.bounds())}},
                          {Event{"geometry.changed", {{"bodyIds", json::array({body_id})}}}});
}

// Picks a subset of the requests for a trial blend. positions count within the request list, not
// within the solid's edges, and each must be below its size: positions 0 and 2 of three requests
// give the first and the third.
template <class Request>
std::vector<Request> requests_at(const std::vector<Request>& requests, const std::vector<std::uint64_t>& positions) {
  std::vector<Request> chosen;
  chosen.reserve(positions.size());
  for (std::uint64_t position : positions) chosen.push_back(requests[position]);
  return chosen;
}

// ---- Arguments ----------------------------------------------------------------------------------

json fillet_item_schema() {
  const FilletItemMembers& members = argument_fields<FilletItemMembers>();
  return object_schema({members.edge, members.radius, members.stops});
}

json chamfer_item_schema() {
  const ChamferItemMembers& members = argument_fields<ChamferItemMembers>();
  return object_schema({members.edge, members.distance, members.other_distance});
}

struct FilletArguments {
  // At least one edge is required, and fillet_edges relies on it: an empty list would leave the
  // named body null. The one-body and no-repeat rules are checked by resolve_edge.
  BlendedEdges edges{
      "edges",
      "The edges to round, each with its own size \u2014 a constant radius, or a stops law for a round that "
      "varies along its contour. Every edge must belong to one body \u2014 send one feature.fillet per body "
      "\u2014 and no edge twice, because two sizes for one round is not something Kelvo guesses between.",
      fillet_item_schema(),
      {.least = 1, .most = 1000, .required = true}};
  // Not read by the handler; it reaches the recorded step as part of the arguments.
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

struct ChamferArguments {
  // The minimum of one matters here as it does for the fillet, since chamfer_edges also takes the
  // body from the first edge.
  BlendedEdges edges{
      "edges",
      "The edges to chamfer, each with its own setback. Every edge must belong to one body \u2014 send one "
      "feature.chamfer per body \u2014 and no edge twice, because two setbacks for one flat is not "
      "something Kelvo guesses between.",
      chamfer_item_schema(),
      {.least = 1, .most = 1000, .required = true}};
  SchemaField group{"group", group_schema()};
  FlagField preview = body_preview_field();
};

// ---- Handlers -----------------------------------------------------------------------------------

Outcome fillet_edges(Context& context) {
  const json& items = argument_fields<FilletArguments>().edges.list(context.args);
  NamedEdges named;
  std::vector<kernel::FilletEdge> requests;
  for (const json& item : items) {
    // The edge is resolved before its size is read, so a refusal about the size can name the edge.
    // Work stops at the first bad item.
    if (std::optional<Outcome> refusal =
            resolve_edge(context, argument_fields<FilletArguments>().edges, argument_fields<FilletItemMembers>().edge,
                         item, fillet_refusals, named))
      return std::move(*refusal);
    // A reference into the vector, valid only until the next emplace_back, so it is used within
    // this pass of the loop alone.
    kernel::FilletEdge& request = requests.emplace_back();
    request.edge = named.indices.back();
    if (std::optional<Outcome> refusal = read_round(item, named.names.back(), request)) return std::move(*refusal);
  }
  // Taken from the body the first item settled; the list holds at least one item, so the pointer
  // is set here.
  const kernel::Solid& solid = named.body->brep_solid();
  kernel::KernelError error;
  kernel::BlendHistory history;
  const kernel::Solid result = kernel::fillet_edges(solid, requests, error, history);
  // The result is of use only when no failure is reported, so error is read before anything
  // touches it.
  if (error.reports_failure()) {
    // Repeats the blend with some of the requests and reports only through probe; the solid it
    // makes is thrown away. blame_blend_failure uses it to find an edge that fails alone.
    const auto attempt = [&](const std::vector<std::uint64_t>& positions, kernel::KernelError& probe) {
      kernel::fillet_edges(solid, requests_at(requests, positions), probe);
    };
    // Runs only after a failure, so a successful fillet does not pay for the extra trial blends.
    const feature::BlendBlame blame = feature::blame_blend_failure(error, *named.body, named.names, attempt);
    return refuse_blend_failure(error, named, fillet_refusals, blame);
  }
  return commit_blend(context, named, result, history, fillet_refusals);
}

// Follows the same course as fillet_edges, but each item gives a pair of setbacks instead of a
// radius or a law.
Outcome chamfer_edges(Context& context) {
  const json& items = argument_fields<ChamferArguments>().edges.list(context.args);
  NamedEdges named;
  std::vector<kernel::SetbackChamfer> requests;
  const ChamferItemMembers& members = argument_fields<ChamferItemMembers>();
  for (const json& item : items) {
    if (std::optional<Outcome> refusal = resolve_edge(context, argument_fields<ChamferArguments>().edges, members.edge,
                                                      item, chamfer_refusals, named))
      return std::move(*refusal);
    // The schema requires distance; should it be missing, the kernel is handed 0.
    const double distance = members.distance.find(item).value_or(0.0);
    // An absent otherDistance takes the value of distance. A distance of 2 alone gives setbacks 2
    // and 2, while 2 with an otherDistance of 5 gives 2 and 5.
    requests.push_back({named.indices.back(), distance, members.other_distance.find(item).value_or(distance)});
  }
  const kernel::Solid& solid = named.body->brep_solid();
  kernel::KernelError error;
  kernel::BlendHistory history;
  const kernel::Solid result = kernel::chamfer_setbacks_with_history(solid, requests, error, history);
  if (error.reports_failure()) {
    // The trials use the variant without history, because their solids are discarded and no names
    // are made from them.
    const auto attempt = [&](const std::vector<std::uint64_t>& positions, kernel::KernelError& probe) {
      kernel::chamfer_setbacks_without_history(solid, requests_at(requests, positions), probe);
    };
    // named.names and requests have the same order and length, so a position tried in attempt
    // refers to the same edge in both.
    const feature::BlendBlame blame = feature::blame_blend_failure(error, *named.body, named.names, attempt);
    return refuse_blend_failure(error, named, chamfer_refusals, blame);
  }
  return commit_blend(context, named, result, history, chamfer_refusals);
}

}  // namespace feature_blend_detail

// The handler dereferences the open document without a check of its own, so needs_document has to
// stay set. recorded goes with the undo step that commit_blend adds.
CommandDef feature_fillet() {
  using namespace feature_blend_detail;
  const FilletArguments& fields = argument_fields<FilletArguments>();
  return {
      .name = "feature.fillet",
      .summary =
          "Round the named edges of one body. Each edge carries its own size, so a uniform round is one number "
          "repeated and a stepped one costs nothing extra. A round that VARIES along its edge is a stops law instead "
          "of a radius \u2014 at least two {position, radius} stops, positions running 0 to 1 along the contour \u2014 "
          "and each edge states exactly one of the two, though different edges in one call may state different ones. "
          "The body keeps its ID, its name and its place in the tree \u2014 a fillet edits the body it was given and "
          "creates nothing \u2014 and every edge named must belong to that one body.",
      .schema = object_schema({fields.edges, fields.group, fields.preview}),
      .handler = fillet_edges,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

// Set up like feature.fillet and resting on the same needs_document condition; only the item
// fields, the words and the handler differ.
CommandDef feature_chamfer() {
  using namespace feature_blend_detail;
  const ChamferArguments& fields = argument_fields<ChamferArguments>();
  return {
      .name = "feature.chamfer",
      .summary =
          "Cut a flat across the named edges of one body. Each edge carries its own setback, and a setback has two "
          "sides: distance is measured on one adjacent face and otherDistance on the other, so an asymmetric chamfer "
          "is two numbers and a flip is those two numbers swapped. Omit otherDistance for the ordinary symmetric "
          "chamfer. The body keeps its ID, its name and its place in the tree \u2014 a chamfer edits the body it was "
          "given and creates nothing \u2014 and every edge named must belong to that one body.",
      .schema = object_schema({fields.edges, fields.group, fields.preview}),
      .handler = chamfer_edges,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .beside = beside_when_large,
  };
}

}  // namespace kelvo::bus
