/*
 * Turns a list of curve IDs into one ordered, unbranched run that other shapes can follow. The
 * first ID decides whether the run is made of sketch curves from one sketch or of edges from one
 * body, and the rest must agree. Members are collected with their end points, and ends that meet
 * become shared nodes, which are walked from end to end to give each member its place and
 * direction. Later steps read that order, so it has to be found before checking whether the chain
 * can be travelled or closes. Refusals are worded through the caller's role.
 */
#include "modelling/curve_chains.hpp"

#include <cmath>
#include <utility>

#include "bus/command/refusals.hpp"
#include "modelling/sketch_references.hpp"
#include "feature/message_words.hpp"
#include "kelvo/tolerance.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace curve_chains_detail {

// The select keys match the role's words after chain_role_args has replaced spaces with
// underscores, so "guide rail" picks guide_rail. An unlisted noun falls to the other branch, which
// prints the converted word, underscores included. A new role noun of several words therefore
// needs a branch of its own in each template that selects on it.
constexpr Refusal chain_names_profile{
    ErrorCode::invalid_argument, "sketch.chain_names_profile",
    "\"{lead}\" is a profile, and {noun, select, path {a path} guide_rail {a guide rail} centerline"
    " {a centerline} spine {a spine} chain {a chain} run {a run} target {a target} other {a"
    " {noun}}} is made of curves.",
    "A profile is a fact about an AREA and {noun, select, path {a path} guide_rail {a guide rail}"
    " centerline {a centerline} spine {a spine} chain {a chain} run {a run} target {a target} other"
    " {a {noun}}} is a fact about a CURVE. To go round a closed loop, name that loop's own curves —"
    " query.sketch lists them."};
constexpr Refusal chain_lead_not_curve_or_edge{
    ErrorCode::invalid_argument, "sketch.chain_lead_not_curve_or_edge",
    "\"{lead}\" is not a sketch curve or a body edge ID.",
    "{noun, select, path {A path} guide_rail {A guide rail} centerline {A centerline} spine {A"
    " spine} chain {A chain} run {A run} target {A target} other {A {noun}}} is made of sketch"
    " curves — \"cu:2.0\", curve 0 of sketch 2, from query.sketch — or of edges of one body —"
    " \"eg:1.3\", edge 3 of body 1, from query.edges. Every element has to be the same kind."};
// Kept as separate message templates because the two mixing refusals, edge first and curve first,
// share one hint.
constexpr MessageTemplate chain_edge_then_not_edge{
    "sketch.chain_edge_then_not_edge",
    "This {noun, select, path {path} guide_rail {guide rail} centerline {centerline} spine {spine}"
    " chain {chain} run {run} target {target} other {{noun}}} began with the body edge {lead}, and"
    " \"{text}\" is not a body edge, so it mixes two kinds of curve."};
constexpr MessageTemplate chain_mixes_kinds_hint{
    "sketch.chain_mixes_kinds.hint",
    "{noun, select, path {A path} guide_rail {A guide rail} centerline {A centerline} spine {A"
    " spine} chain {A chain} run {A run} target {A target} other {A {noun}}} is all sketch curves"
    " or all edges of one body. A chain that is half sketch and half model is a composite curve,"
    " which this build does not make — sketch.project can bring a body's edge onto a sketch plane"
    " as a curve, so a mixed run can be drawn as one sketch."};
constexpr MessageTemplate chain_curve_then_edge{
    "sketch.chain_curve_then_edge",
    "This {noun, select, path {path} guide_rail {guide rail} centerline {centerline} spine {spine}"
    " chain {chain} run {run} target {target} other {{noun}}} began with the sketch curve {lead},"
    " and \"{text}\" is a body edge, so it mixes two kinds of curve."};
// The holder is the body of the edge just read, and body is the one that the first edge settled.
// With "eg:1.3" named first and "eg:2.0" after it, holder is body 2 and body is body 1.
constexpr Refusal chain_spans_bodies{
    ErrorCode::invalid_argument, "sketch.chain_spans_bodies",
    "{noun, select, path {Path edge} guide_rail {Guide edge} centerline {Centerline edge} spine"
    " {Spine edge} chain {Curve edge} run {Run edge} target {Target edge} other {Edge}} {text}"
    " belongs to {holder} and {lead} belongs to {body}, so this {noun, select, path {path}"
    " guide_rail {guide rail} centerline {centerline} spine {spine} chain {chain} run {run} target"
    " {target} other {{noun}}} spans two bodies.",
    "Name the {noun, select, path {path} guide_rail {guide rail} centerline {centerline} spine"
    " {spine} chain {chain} run {run} target {target} other {{noun}}} as edges of one body. Two"
    " bodies are two chains as far as this command is concerned, even where they touch."};
constexpr Refusal chain_edge_named_twice{
    ErrorCode::invalid_argument, "sketch.chain_edge_named_twice",
    "{noun, select, path {Path edge} guide_rail {Guide edge} centerline {Centerline edge} spine"
    " {Spine edge} chain {Curve edge} run {Run edge} target {Target edge} other {Edge}} {text} is"
    " named twice.",
    "Name each edge of the {noun, select, path {path} guide_rail {guide rail} centerline"
    " {centerline} spine {spine} chain {chain} run {run} target {target} other {{noun}}} at most"
    " once. A run that doubles back over an edge is not one the {owner, select, sweep {sweep} loft"
    " {loft} rib {rib} contour_flange {contour flange} pattern {pattern} composite_curve {composite"
    " curve} chain {chain} flexi_body {flexi body} match {match} extrude {extrude} revolve"
    " {revolve} patch {patch} projection {projection} other {{owner}}} can follow."};
constexpr Refusal chain_edge_no_polyline{
    ErrorCode::invalid_argument, "sketch.chain_edge_no_polyline",
    "Edge {text} has no polyline, so its two ends cannot be read.",
    "Call query.edges for this body; an edge with no triangulation is not one {noun, select, path"
    " {a path} guide_rail {a guide rail} centerline {a centerline} spine {a spine} chain {a chain}"
    " run {a run} target {a target} other {a {noun}}} can be chained through."};
// The missing argument adds the sentence saying that the other sketch does not exist, and prints
// nothing when it does.
constexpr Refusal chain_spans_sketches{
    ErrorCode::invalid_argument, "sketch.chain_spans_sketches",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve} is"
    " from {other} and {lead} is from {sketch}, so this {noun, select, path {path} guide_rail"
    " {guide rail} centerline {centerline} spine {spine} chain {chain} run {run} target {target}"
    " other {{noun}}} spans two sketches.{missing, select, yes { There is no {other} in this"
    " document at all.} other {}}",
    "Every curve of {noun, select, path {a path} guide_rail {a guide rail} centerline {a"
    " centerline} spine {a spine} chain {a chain} run {a run} target {a target} other {a {noun}}}"
    " has to come from one sketch: the sketch supplies the plane the chain is measured in, and two"
    " sketches are two planes. The sketch the shape itself was drawn on is usually not this one,"
    " which is allowed — what is not is a chain drawn across two. Draw the whole run in one sketch,"
    " or name it as edges of one body instead. query.sketch lists a sketch's curve IDs."};
constexpr Refusal chain_curve_named_twice{
    ErrorCode::invalid_argument, "sketch.chain_curve_named_twice",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve} is"
    " named twice.",
    "Name each curve of the {noun, select, path {path} guide_rail {guide rail} centerline"
    " {centerline} spine {spine} chain {chain} run {run} target {target} other {{noun}}} at most"
    " once. A run that doubles back over a curve is not one the {owner, select, sweep {sweep} loft"
    " {loft} rib {rib} contour_flange {contour flange} pattern {pattern} composite_curve {composite"
    " curve} chain {chain} flexi_body {flexi body} match {match} extrude {extrude} revolve"
    " {revolve} patch {patch} projection {projection} other {{owner}}} can follow."};
constexpr Refusal chain_curve_is_point{
    ErrorCode::invalid_argument, "sketch.chain_curve_is_point",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve} is a"
    " point, and {noun, select, path {a path} guide_rail {a guide rail} centerline {a centerline}"
    " spine {a spine} chain {a chain} run {a run} target {a target} other {a {noun}}} travels along"
    " curves.",
    "{noun, select, path {A path} guide_rail {A guide rail} centerline {A centerline} spine {A"
    " spine} chain {A chain} run {A run} target {A target} other {A {noun}}} is made of lines,"
    " arcs, circles, ellipses and splines. A standalone point has no length to travel along; name"
    " the sketch's curves instead - query.sketch lists them."};
// The count leaves out the closed curve itself, so a ring named with one more curve reads "the
// other curve".
constexpr Refusal chain_ring_with_others{
    ErrorCode::invalid_argument, "sketch.chain_ring_with_others",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve}"
    " closes on itself, so it cannot be joined to the other {count, plural, one {# curve} other {#"
    " curves}} named.",
    "A circle, an ellipse, a full arc or a closed spline is a whole {noun, select, path {path}"
    " guide_rail {guide rail} centerline {centerline} spine {spine} chain {chain} run {run} target"
    " {target} other {{noun}}} on its own — name it alone to go round a ring."};
// Raised while ordering, for a member that is not marked closed but whose two ends fall on the
// same node.
constexpr Refusal chain_curve_no_direction{
    ErrorCode::invalid_argument, "sketch.chain_curve_no_direction",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve}"
    " begins and ends at the same point, so there is no direction to travel along it.",
    "A curve that closes on itself is {noun, select, path {a path} guide_rail {a guide rail}"
    " centerline {a centerline} spine {a spine} chain {a chain} run {a run} target {a target} other"
    " {a {noun}}} all by itself — name it alone. One whose two ends have collapsed onto each other"
    " is too short to travel along; redraw it."};
// The count and the list describe a single meeting point, the first one found with more than two
// curve ends, even if the chain branches elsewhere too.
constexpr Refusal chain_branches{
    ErrorCode::invalid_argument, "sketch.chain_branches",
    "{owner, select, sweep {A sweep's} loft {A loft's} rib {A rib's} contour_flange {A contour"
    " flange's} pattern {A pattern's} composite_curve {A composite curve's} chain {A chain's}"
    " flexi_body {A flexi body's} match {A match's} extrude {An extrude's} revolve {A revolve's}"
    " patch {A patch's} projection {A projection's} other {A {owner}'s}} {noun, select, path {path}"
    " guide_rail {guide rail} centerline {centerline} spine {spine} chain {chain} run {run} target"
    " {target} other {{noun}}} has to be one unbranched run, and {count} of the curves named meet"
    " at one point: {list}.",
    "Name only the curves of the run the {owner, select, sweep {sweep} loft {loft} rib {rib}"
    " contour_flange {contour flange} pattern {pattern} composite_curve {composite curve} chain"
    " {chain} flexi_body {flexi body} match {match} extrude {extrude} revolve {revolve} patch"
    " {patch} projection {projection} other {{owner}}} should follow, and leave out the ones that"
    " branch off it."};
constexpr Refusal chain_separate_pieces{
    ErrorCode::invalid_argument, "sketch.chain_separate_pieces",
    "{owner, select, sweep {A sweep's} loft {A loft's} rib {A rib's} contour_flange {A contour"
    " flange's} pattern {A pattern's} composite_curve {A composite curve's} chain {A chain's}"
    " flexi_body {A flexi body's} match {A match's} extrude {An extrude's} revolve {A revolve's}"
    " patch {A patch's} projection {A projection's} other {A {owner}'s}} {noun, select, path {path}"
    " guide_rail {guide rail} centerline {centerline} spine {spine} chain {chain} run {run} target"
    " {target} other {{noun}}} has to be one unbranched run, and the curves named fall into"
    " separate pieces that do not meet.",
    "Close the gaps between them — a coincident constraint on the two ends is what joins one curve"
    " to the next — or name only the curves of one run."};
// Raised by check_chain_travellable, after the chain has been ordered, when a member's geometry
// cannot be produced.
constexpr Refusal chain_curve_untravellable{
    ErrorCode::invalid_argument, "sketch.chain_curve_untravellable",
    "{noun, select, path {Path curve} guide_rail {Guide curve} centerline {Centerline curve} spine"
    " {Spine curve} chain {Curve} run {Run curve} target {Target curve} other {Curve}} {curve} is"
    " not one this core can travel along.",
    "{noun, select, path {A path} guide_rail {A guide rail} centerline {A centerline} spine {A"
    " spine} chain {A chain} run {A run} target {A target} other {A {noun}}} is made of lines,"
    " arcs, circles, ellipses and splines. A standalone point is not a curve, and a spline whose"
    " control points and knots disagree cannot be read."};

// The role as the templates select on it, then the refusal's own arguments.
json chain_role_args(const ChainRole& role, json args) {
  args["noun"] = feature::spaces_to_underscores(role.noun);
  args["owner"] = feature::spaces_to_underscores(role.owner);
  return args;
}

// Adds the role's words to the arguments, so callers pass only what belongs to their own refusal.
Outcome chain_refusal(const Refusal& refusal, const ChainRole& role, json args, std::vector<std::string> entities) {
  return Outcome::failure(refusal, chain_role_args(role, std::move(args)), std::move(entities));
}

// Serves a message and a hint that are declared apart; the error code is always invalid_argument.
Outcome chain_refusal(const MessageTemplate& message, const MessageTemplate& hint, const ChainRole& role, json args,
                      std::vector<std::string> entities) {
  return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, message, hint,
                                                   chain_role_args(role, std::move(args)), std::move(entities)));
}

// Gives empty text for an element that is not a string, so the checks that follow deal with text
// alone.
std::string chain_element_text(const json& element) {
  return element.is_string() ? element.get<std::string>() : std::string();
}

// The owner test matters as much as the kind: callers go on to read the owner without checking it
// again.
bool parses_as_owned(const std::optional<doc::EntityId>& id, doc::EntityKind kind) {
  return id && id->kind == kind && id->owner;
}

// Collects body edges, all from the body of the first one. The list must not be empty, and the
// chain must come in without a body, because the polylines are read only when the body is first
// set.
std::optional<Outcome> resolve_chain_edges(const doc::Document& document, const json& ids, const ChainRole& role,
                                           feature::CurveChain& chain) {
  const std::string lead = chain_element_text(ids.front());
  std::vector<kernel::EdgePolyline> polylines;
  std::string body_id;
  chain.members.reserve(ids.size());
  for (const json& element : ids) {
    const std::string text = chain_element_text(element);
    // The lead has already passed this test in the caller, so a refusal here concerns a later
    // element and can quote both.
    if (!parses_as_owned(doc::parse_entity_id(text), doc::EntityKind::edge)) {
      return chain_refusal(chain_edge_then_not_edge, chain_mixes_kinds_hint, role, {{"lead", lead}, {"text", text}},
                           {lead, text});
    }
    const doc::Body* body = nullptr;
    std::uint64_t edge = 0;
    Outcome refusal;
    if (!lookup_body_edge(document, text, body, edge, refusal)) return refusal;
    // Bodies are compared by address, which works because the lookups all go to the same document.
    if (chain.body && body != chain.body) {
      return chain_refusal(chain_spans_bodies, role,
                           {{"text", text}, {"holder", body->id}, {"lead", lead}, {"body", body_id}}, {lead, text});
    }
    if (!chain.body) {
      // Read once for the whole chain: every later edge is of the same body.
      chain.body = body;
      body_id = body->id;
      kernel::KernelError error;
      polylines = kernel::edge_polylines(body->brep_solid().shape, static_cast<std::int32_t>(body->segments), error);
      if (error.reports_failure()) {
        return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, kEntityUnreadableEdgesOf,
                                                         kEntityUnreadableHint,
                                                         {{"body", body_id}, {"reason", kernel::kernel_error_message(error)}},
                                                         {text, body_id}));
      }
    }
    for (const feature::ChainMember& earlier : chain.members) {
      // The number is enough here, since the test above has already tied every edge to one body. A
      // composite chain has to compare the body as well.
      if (earlier.id == edge) {
        return chain_refusal(chain_edge_named_twice, role, {{"text", text}}, {text});
      }
    }
    // Six numbers are two x, y, z points, the least that gives a start and an end.
    // edge_chain_member depends on this having been checked.
    if (edge >= polylines.size() || polylines[edge].points.size() < 6) {
      return chain_refusal(chain_edge_no_polyline, role, {{"text", text}}, {text, body_id});
    }
    feature::ChainMember member;
    if (std::optional<Outcome> refusal = edge_chain_member(*body, edge, text, polylines[edge].points, member)) {
      return refusal;
    }
    chain.members.push_back(std::move(member));
  }
  return std::nullopt;
}

// Collects curves of the sketch that owns the first one. The sketch is stored in the chain before
// the curves are read, and each curve is checked for kind, sketch, repeats and points before it
// becomes a member.
std::optional<Outcome> resolve_chain_curves(const doc::Document& document, const json& ids, const ChainRole& role,
                                            std::uint64_t sketch_number, feature::CurveChain& chain) {
  const std::string lead = chain_element_text(ids.front());
  const auto sketch_text = [](std::uint64_t number) {
    return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, number));
  };
  const std::string sketch_id = sketch_text(sketch_number);
  chain.sketch = document.find(doc::SketchNumber{sketch_number});
  if (!chain.sketch) return lookup_sketch(sketch_id);
  const sketch::Sketch& sketch = *chain.sketch;
  chain.members.reserve(ids.size());
  for (const json& element : ids) {
    const std::string text = chain_element_text(element);
    const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
    // Edges and curves of other sketches are caught before read_curve_id, so that the refusal can
    // explain the mixture rather than only reject the ID.
    if (parses_as_owned(id, doc::EntityKind::edge)) {
      return chain_refusal(chain_curve_then_edge, chain_mixes_kinds_hint, role, {{"lead", lead}, {"text", text}},
                           {lead, text});
    }
    // With a chain begun on "cu:2.0", the text "cu:3.1" has owner 3 and is refused here.
    if (parses_as_owned(id, doc::EntityKind::sketch_curve) && *id->owner != sketch_number) {
      const std::string other = sketch_text(*id->owner);
      return chain_refusal(chain_spans_sketches, role,
                           {{"curve", text},
                            {"other", other},
                            {"lead", lead},
                            {"sketch", sketch_id},
                            {"missing", document.find(doc::parse_number<doc::SketchNumber>(other)) ? "no" : "yes"}},
                           {lead, text});
    }
    std::uint64_t number = 0;
    Outcome refusal;
    // Text that is neither an edge nor a curve of another sketch ends up here, and the refusal
    // from this call is returned as it is. find_curve below relies on its success.
    if (!read_curve_id(sketch, text, number, refusal)) return refusal;
    for (const feature::ChainMember& earlier : chain.members) {
      if (earlier.id == number) {
        return chain_refusal(chain_curve_named_twice, role, {{"curve", text}}, {text});
      }
    }
    const sketch::SketchCurve* curve = sketch.find_curve(number);
    // Points are refused before a member is made, since a chain needs two ends to join.
    if (curve->kind == sketch::CurveKind::point) {
      return chain_refusal(chain_curve_is_point, role, {{"curve", text}}, {text});
    }
    chain.members.push_back(sketch_chain_member(sketch, number));
  }
  return std::nullopt;
}

}  // namespace curve_chains_detail

// Returns the index of the first node within 1e-7 of the point, or adds the point as a new node.
// Ends 5e-8 apart share a node, since 2.5e-15 is below 1e-14; ends 2e-7 apart do not. A node keeps
// the position of the first point that made it, so it does not drift as others join.
std::size_t chain_node_index(std::vector<Vec3>& nodes, const Vec3& point) {
  // Squared distances: the scan runs once per end over every node so far, and a square root per
  // comparison dominated long chains.
  constexpr double kNodeMeetSquared = 1e-7 * 1e-7;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const Vec3& node = nodes[i];
    const double dx = node.x - point.x, dy = node.y - point.y, dz = node.z - point.z;
    if (dx * dx + dy * dy + dz * dz <= kNodeMeetSquared) return i;
  }
  nodes.push_back(point);
  return nodes.size() - 1;
}

// Gives the IDs in the order in which they were named, not in travel order, so it works on a chain
// that has not been ordered.
std::vector<std::string> chain_member_ids(const feature::CurveChain& chain) {
  std::vector<std::string> ids;
  ids.reserve(chain.members.size());
  for (const feature::ChainMember& member : chain.members) ids.push_back(member.text);
  return ids;
}

// Resolves and orders a whole chain; an empty optional means success. The chain must come in
// fresh, because members are appended and the body or sketch is set along the way. After a refusal
// it may be partly filled and should not be used.
std::optional<Outcome> resolve_curve_chain(const doc::Document& document, const json& ids, const ChainRole& role,
                                           feature::CurveChain& chain) {
  using namespace curve_chains_detail;
  // Also protects the calls to front() here and in both collectors, which need at least one
  // element.
  if (!ids.is_array() || ids.empty()) {
    return chain_refusal(chain_lead_not_curve_or_edge, role, {{"lead", ""}}, {""});
  }
  const std::string lead = chain_element_text(ids.front());
  const std::optional<doc::EntityId> id = doc::parse_entity_id(lead);
  if (id && id->kind == doc::EntityKind::profile) {
    return chain_refusal(chain_names_profile, role, {{"lead", lead}}, {lead});
  }
  std::optional<Outcome> refusal;
  // The first element alone picks the collector. The collector then holds the later ones to that
  // kind, which is why its refusals quote the lead.
  if (parses_as_owned(id, doc::EntityKind::edge)) {
    chain.along_model = true;
    refusal = resolve_chain_edges(document, ids, role, chain);
  } else if (parses_as_owned(id, doc::EntityKind::sketch_curve)) {
    refusal = resolve_chain_curves(document, ids, role, *id->owner, chain);
  } else {
    return chain_refusal(chain_lead_not_curve_or_edge, role, {{"lead", lead}}, {lead});
  }
  if (refusal) return refusal;

  for (const feature::ChainMember& member : chain.members) {
    // A closed curve is a whole chain by itself. It has to be settled before ordering, because
    // order_curve_chain refuses any member whose two ends share a node.
    if (!member.closed) continue;
    if (chain.members.size() > 1) {
      return chain_refusal(chain_ring_with_others, role, {{"curve", member.text}, {"count", chain.members.size() - 1}},
                           {member.text});
    }
    // The only member is index 0, and no walk is needed.
    chain.order = {0};
    return std::nullopt;
  }
  return order_curve_chain(chain, role, chain.order);
}

// Fills a member from an edge's polyline, and asks the kernel only whether the edge is closed. The
// member is written after the measurement succeeds, so a refusal leaves it untouched. The caller
// must pass at least two points.
std::optional<Outcome> edge_chain_member(const doc::Body& body, std::uint64_t edge, const std::string& text,
                                         const std::vector<double>& points, feature::ChainMember& member) {
  kernel::KernelError error;
  const kernel::EdgeMeasure measure = kernel::measure_edge(body.brep_solid().shape, edge, error);
  if (error.reports_failure()) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, kEntityUnreadableEdge,
                                                     kEntityUnreadableEdgeHint,
                                                     {{"edge", text}, {"reason", kernel::kernel_error_message(error)}},
                                                     {text}));
  }
  // Index of the last point's x. Three points are nine numbers, so last is 6 and the end is read
  // from 6, 7 and 8.
  const std::size_t last = points.size() - 3;
  member.id = edge;
  member.text = text;
  member.closed = measure.closed;
  member.start = {points[0], points[1], points[2]};
  member.end = {points[last], points[last + 1], points[last + 2]};
  return std::nullopt;
}

// Makes a member from a curve that must exist in the sketch, as the lookup is not checked.
feature::ChainMember sketch_chain_member(const sketch::Sketch& sketch, std::uint64_t number) {
  const sketch::SketchCurve* curve = sketch.find_curve(number);
  const Vec2 start = sketch::curve_end_point(*curve, sketch::PointSelector::start);
  const Vec2 end = sketch::curve_end_point(*curve, sketch::PointSelector::end);
  feature::ChainMember member;
  member.id = number;
  member.text = sketch::curve_id(sketch, number);
  member.curve = curve;
  member.closed = sketch::curve_is_closed(*curve);
  // The ends stay in sketch coordinates with z at zero. That is enough to join curves of one
  // sketch; a chain across sketches needs them lifted into model space first.
  member.start = {start.x, start.y, 0.0};
  member.end = {end.x, end.y, 0.0};
  return member;
}

// Finds one run through all members by treating ends as nodes and members as links, then walking
// the links. It fills each member's nodes and direction and writes member indices to order.
// Members must not be empty, and closed members must have been dealt with beforehand. The order
// argument may be the chain's own, as its old contents are never read.
std::optional<Outcome> order_curve_chain(feature::CurveChain& chain, const ChainRole& role,
                                         std::vector<std::size_t>& order) {
  using namespace curve_chains_detail;
  // Node numbers count from 1, so that 0 keeps meaning "not ordered yet".
  std::vector<Vec3> nodes;
  for (feature::ChainMember& member : chain.members) {
    // Shifted by one to keep zero free. Members that meet get equal numbers, whichever of their
    // ends touch.
    member.start_node = chain_node_index(nodes, member.start) + 1;
    member.end_node = chain_node_index(nodes, member.end) + 1;
    // Besides refusing a curve with no direction, this ensures that a member is listed under two
    // different nodes below, so the length of a node's list is the number of curves meeting there.
    if (member.start_node == member.end_node) {
      return chain_refusal(chain_curve_no_direction, role, {{"curve", member.text}}, {member.text});
    }
  }
  // For each node, lists the members that touch it, lowest index first. For A from p to q, B from
  // r to q and C from r to s, the lists are {A}, {A, B}, {B, C} and {C}.
  std::vector<std::vector<std::size_t>> incidence(nodes.size());
  for (std::size_t i = 0; i < chain.members.size(); ++i) {
    incidence[chain.members[i].start_node - 1].push_back(i);
    incidence[chain.members[i].end_node - 1].push_back(i);
  }
  for (const std::vector<std::size_t>& touching : incidence) {
    // Two members at a node is a plain joint and one is a free end; a third makes a branch. Once
    // this loop passes, each connected piece is either an open run or a loop, so the walk below
    // has no choice of route to make.
    if (touching.size() <= 2) continue;
    std::string list;
    std::vector<std::string> entities;
    for (const std::size_t i : touching) {
      if (!list.empty()) list += ", ";
      list += chain.members[i].text;
      entities.push_back(chain.members[i].text);
    }
    return chain_refusal(chain_branches, role, {{"count", touching.size()}, {"list", list}}, std::move(entities));
  }
  // A closed loop has no free end and starts where the first member named starts.
  std::uint64_t current = chain.members.front().start_node;
  // An open run must be entered at a free end, or the walk would cover only one side of it. Nodes
  // are numbered as members are named, so the first free end found belongs to the earliest member
  // that has one.
  for (std::size_t node = 0; node < incidence.size(); ++node) {
    if (incidence[node].size() == 1) {
      current = node + 1;
      break;
    }
  }
  // Clears leftovers, so that the size compared at the end counts only this walk.
  order.clear();
  order.reserve(chain.members.size());
  std::vector<bool> visited(chain.members.size(), false);
  for (;;) {
    std::optional<std::size_t> next;
    // Takes the first member at this node not yet used. At the start of a loop both members are
    // unused, and the lower index wins, so the first curve named leads the loop.
    for (const std::size_t i : incidence[current - 1]) {
      if (!visited[i]) {
        next = i;
        break;
      }
    }
    if (!next) break;
    // Each round uses up one member, which is what ends the walk, on a loop as well as on an open
    // run.
    visited[*next] = true;
    order.push_back(*next);
    feature::ChainMember& member = chain.members[*next];
    // With A from p to q, B from r to q and C from r to s, the walk goes along A to q, finds that
    // B starts at r instead, marks it backwards and leaves at r, then takes C forwards to s.
    member.forward = member.start_node == current;
    current = member.forward ? member.end_node : member.start_node;
  }
  // The walk never leaves the piece it began in, so members left over lie in another piece. All
  // the named IDs are reported, not just those left over.
  if (order.size() < chain.members.size()) {
    return chain_refusal(chain_separate_pieces, role, json::object(), chain_member_ids(chain));
  }
  return std::nullopt;
}

// Adds the geometry of each member in travel order and in its found direction. Results are
// appended to what the caller already holds, and those added before a refusal stay there. An
// unordered chain has an empty order and would pass without being checked.
std::optional<Outcome> check_chain_travellable(const feature::CurveChain& chain, const ChainRole& role,
                                               std::vector<CurveGeometry>& geometries) {
  using namespace curve_chains_detail;
  // Body edges are chained into a wire by the kernel from their indices; there is nothing to
  // describe here.
  if (chain.along_model) return std::nullopt;
  // Counts the entries already present, because this function may be called with geometries of
  // earlier chains.
  geometries.reserve(geometries.size() + chain.order.size());
  for (const std::size_t index : chain.order) {
    const feature::ChainMember& member = chain.members[index];
    CurveGeometry geometry;
    // A member without a sketch curve is refused too, which also keeps the null pointer from being
    // followed.
    if (!member.curve || !sketch::curve_geometry(*member.curve, member.forward, geometry)) {
      return chain_refusal(chain_curve_untravellable, role, {{"curve", member.text}}, {member.text});
    }
    geometries.push_back(std::move(geometry));
  }
  return std::nullopt;
}

// Tells whether the run ends where it began. The chain must already be ordered, since front() and
// back() need at least one entry.
bool chain_closes(const feature::CurveChain& chain) {
  const feature::ChainMember& first = chain.members[chain.order.front()];
  const feature::ChainMember& last = chain.members[chain.order.back()];
  // A ring stands alone in its chain and is settled by its own flag, so its end points need not be
  // compared.
  if (first.closed) return true;
  // Direction decides which end is outermost: a first member travelled backwards begins at its
  // stored end, and a last one travelled backwards finishes at its stored start.
  const Vec3& from = first.forward ? first.start : first.end;
  const Vec3& to = last.forward ? last.end : last.start;
  const double dx = from.x - to.x, dy = from.y - to.y, dz = from.z - to.z;
  // This compares the two real end points against the shared linear tolerance, not the node
  // distance used while ordering.
  return std::sqrt(dx * dx + dy * dy + dz * dz) <= tolerance::kLinear;
}

// Turns a kernel failure into a refusal that names the spine's curves. The caller supplies both
// the refusal for a shape that came out invalid and the hint for the other failures.
Outcome refuse_spine_wall_failure(const kernel::KernelError& failure, const Refusal& cannot_be_built,
                                  std::string hint, const std::vector<std::string>& spine_ids) {
  // An invalid result uses the caller's own refusal, with the kernel's reason as an argument; the
  // hint passed in is not used on this path.
  if (failure.kind == kernel::KernelError::Kind::result_invalid) {
    return Outcome::failure(cannot_be_built, {{"reason", kernel::kernel_error_message(failure)}}, spine_ids);
  }
  Error error;
  // A rejected argument stays an invalid_argument error. The remaining kinds are reported as a
  // failed kernel operation.
  error.code = failure.kind == kernel::KernelError::Kind::invalid_argument ? ErrorCode::invalid_argument
                                                                           : ErrorCode::kernel_op_failed;
  // The full stop is added here, so the kernel's message is expected to come without one.
  error.message = capitalise_first(failure.message) + '.';
  error.hint = std::move(hint);
  error.entities = spine_ids;
  return Outcome::failure(std::move(error));
}

}  // namespace kelvo::bus
