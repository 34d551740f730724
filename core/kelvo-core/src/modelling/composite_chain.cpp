/*
 * Builds one composite curve from sketch curves and body edges named in any mixture. Each name is
 * checked and becomes a chain member with its ends in model space, while a parallel list remembers
 * the sketch or body it came from. The members are then put in travel order by the shared chain
 * code, and that order is used to write the segments handed to the kernel. The first problem found
 * ends the work with a refusal, so the result is complete only when no refusal is returned.
 */
#include "modelling/composite_chain.hpp"

#include <cstdint>
#include <map>
#include <string>
#include <utility>

#include "modelling/sketch_references.hpp"
#include "feature/vectors.hpp"
#include "kelvo/entity_id.hpp"
#include "bus/command/kernel_error_json.hpp"
#include "kernel/solid.hpp"
#include "kernel/tessellation.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/entity_lookups.hpp"
#include "sketch/curve_evaluation.hpp"
#include "sketch/profiles.hpp"
#include "sketch/region_geometry.hpp"
#include "sketch/sketch.hpp"
#include "modelling/entity_sentences.hpp"

namespace kelvo::bus {
namespace composite_chain_detail {

constexpr Refusal profile_named{
    ErrorCode::invalid_argument, "sketch.profile_composite_curve_made",
    "\"{text}\" is a profile, and a composite curve is made of curves.",
    "A profile is a fact about an AREA and a composite curve is a fact about a CURVE. To trace a closed loop, name "
    "that loop's own curves \u2014 query.sketch lists them."};
constexpr Refusal neither_curve_nor_edge{
    ErrorCode::invalid_argument, "sketch.sketch_curve_body_edge", "\"{text}\" is not a sketch curve or a body edge ID.",
    "A composite curve is made of sketch curves \u2014 \"cu:2.0\", curve 0 of sketch 2, from query.sketch \u2014 and "
    "body edges \u2014 \"eg:1.3\", edge 3 of body 1, from query.edges \u2014 in any mixture, from any number of "
    "sketches and any number of bodies. That mixture is what this command is for."};
constexpr Refusal edge_without_polyline{
    ErrorCode::invalid_argument, "sketch.edge_polyline_two_ends",
    "Edge {text} has no polyline, so its two ends cannot be read.",
    "Call query.edges for this body; an edge with no triangulation is not one a chain can be joined through."};
constexpr Refusal named_twice{
    ErrorCode::invalid_argument, "sketch.curve_named_twice", "Curve {text} is named twice.",
    "Name each curve of the chain at most once. A run that doubles back over a curve is not one the composite curve "
    "can follow."};
constexpr Refusal point_named{
    ErrorCode::invalid_argument, "sketch.curve_point_composite_curve",
    "Curve {text} is a point, and a composite curve travels along curves.",
    "A composite curve is made of lines, arcs, circles, ellipses and splines. A standalone point has no length to "
    "travel along; name the sketch's curves instead - query.sketch lists them."};
// The count is the number of other curves: two names give "the other curve", four give "the other
// 3 curves".
constexpr Refusal ring_with_others{
    ErrorCode::invalid_argument, "sketch.composite_ring_with_others",
    "Curve {curve} closes on itself, so it cannot be joined to the other {count, plural, one {# curve} other {# "
    "curves}} named.",
    "A circle, an ellipse, a full arc or a closed spline is a whole chain on its own \u2014 name it alone to make a "
    "ring."};
constexpr Refusal untravellable{
    ErrorCode::invalid_argument, "sketch.composite_curve_untravellable",
    "Curve {curve} is not one this core can travel along.",
    "A composite curve is made of lines, arcs, circles, ellipses and splines. A standalone point is not a curve, and "
    "a spline whose control points and knots disagree cannot be read."};

// Where each member came from, beside the chain's members.
struct MemberOwner {
  // Each entry has exactly one of these two pointers set, and the final loop uses that to tell an
  // edge from a sketch curve.
  const sketch::Sketch* sketch = nullptr;
  const doc::Body* body = nullptr;
};

// The working state of one call. owners[i] describes resolved.chain.members[i], so the two lists
// must grow together; both helpers push to them side by side as their last act. The references tie
// it to the caller's document and result.
struct Resolution {
  const doc::Document& document;
  CompositeChain& resolved;
  std::vector<MemberOwner> owners;
  // A body named by several edges is read once per call.
  std::map<std::uint64_t, std::vector<kernel::EdgePolyline>> polylines;
};

// The role only supplies words for refusals raised by order_curve_chain. It is built once, so the
// returned reference stays valid.
const ChainRole& composite_role() {
  static const ChainRole role{"Chain", "chain", "composite curve"};
  return role;
}

// Adds one body edge to the chain, or returns the refusal. An empty optional means that the edge
// was added.
std::optional<Outcome> add_body_edge(Resolution& r, const std::string& text) {
  const doc::Body* body = nullptr;
  std::uint64_t edge = 0;
  Outcome refusal;
  if (!lookup_body_edge(r.document, text, body, edge, refusal)) return refusal;
  auto read = r.polylines.find(body->number);
  if (read == r.polylines.end()) {
    kernel::KernelError error;
    std::vector<kernel::EdgePolyline> lines =
        kernel::edge_polylines(body->brep_solid().shape, static_cast<std::int32_t>(body->segments), error);
    // A failed read returns before anything is stored, so the map holds only polylines that were
    // read in full.
    if (error.reports_failure()) {
      return Outcome::failure(make_error_with_entities(
          ErrorCode::invalid_argument, kEntityUnreadableEdgesOf, kEntityUnreadableHint,
          {{"body", body->id}, {"reason", kernel::kernel_error_message(error)}}, {text, body->id}));
    }
    read = r.polylines.emplace(body->number, std::move(lines)).first;
  }
  const std::vector<kernel::EdgePolyline>& lines = read->second;
  // Points are stored as flat x, y, z numbers, so two ends need at least six. edge_chain_member
  // relies on this check when it picks out the first and last triple.
  if (edge >= lines.size() || lines[edge].points.size() < 6) {
    return Outcome::failure(edge_without_polyline, {{"text", text}}, {text, body->id});
  }
  const std::vector<feature::ChainMember>& members = r.resolved.chain.members;
  for (std::size_t i = 0; i < members.size(); ++i) {
    // The number alone is not enough, since edges of different bodies and curves of different
    // sketches share this field. "eg:1.3" and "eg:2.3" both have id 3 and may stand in one chain.
    if (r.owners[i].body == body && members[i].id == edge) {
      return Outcome::failure(named_twice, {{"text", text}}, {text});
    }
  }
  feature::ChainMember member;
  if (std::optional<Outcome> refusal = edge_chain_member(*body, edge, text, lines[edge].points, member)) return refusal;
  r.resolved.chain.members.push_back(std::move(member));
  r.owners.push_back({nullptr, body});
  return std::nullopt;
}

// Adds one sketch curve, with the same result convention as add_body_edge. The sketch number comes
// from the curve's own ID, so each item may lead to a different sketch.
std::optional<Outcome> add_sketch_curve(Resolution& r, const std::string& text, std::uint64_t sketch_number) {
  const sketch::Sketch* sketch = r.document.find(doc::SketchNumber{sketch_number});
  if (!sketch) return lookup_sketch(doc::format_entity_id(doc::make_entity_id(doc::EntityKind::sketch, sketch_number)));
  std::uint64_t number = 0;
  Outcome refusal;
  // This has to succeed before find_curve below, whose result is used without a null check.
  if (!read_curve_id(*sketch, text, number, refusal)) return refusal;
  const std::vector<feature::ChainMember>& members = r.resolved.chain.members;
  for (std::size_t i = 0; i < members.size(); ++i) {
    if (r.owners[i].sketch == sketch && members[i].id == number) {
      return Outcome::failure(named_twice, {{"text", text}}, {text});
    }
  }
  const sketch::SketchCurve* curve = sketch->find_curve(number);
  if (curve->kind == sketch::CurveKind::point) return Outcome::failure(point_named, {{"text", text}}, {text});
  const PlaneFrame& frame = sketch->support.frame;
  feature::ChainMember member;
  member.id = number;
  member.text = sketch::curve_id(*sketch, number);
  member.curve = curve;
  member.closed = sketch::curve_is_closed(*curve);
  const Vec2 start = sketch::curve_end_point(*curve, sketch::PointSelector::start);
  const Vec2 end = sketch::curve_end_point(*curve, sketch::PointSelector::end);
  // The ends are lifted from sketch coordinates through the sketch's frame. Only in model space
  // can they be compared with body edges or with curves of other sketches.
  member.start = feature::plane_point(frame, start.x, start.y);
  member.end = feature::plane_point(frame, end.x, end.y);
  r.resolved.chain.members.push_back(std::move(member));
  r.owners.push_back({sketch, nullptr});
  return std::nullopt;
}

// Sends an item to the helper for its kind. An edge or curve ID must also carry an owner, since
// the owner is the body or sketch to look in. An item that is not a string is treated as empty
// text.
std::optional<Outcome> add_item(Resolution& r, const json& item) {
  const std::string text = item.is_string() ? item.get<std::string>() : std::string();
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (id && id->kind == doc::EntityKind::profile) return Outcome::failure(profile_named, {{"text", text}}, {text});
  if (id && id->owner && id->kind == doc::EntityKind::edge) return add_body_edge(r, text);
  if (id && id->owner && id->kind == doc::EntityKind::sketch_curve) return add_sketch_curve(r, text, *id->owner);
  return Outcome::failure(neither_curve_nor_edge, {{"text", text}}, {text});
}

}  // namespace composite_chain_detail

// The result must come in empty: owners starts empty here and is indexed by member position, so
// members already present would shift the pairing.
std::optional<Outcome> resolve_composite_chain(const doc::Document& document, const json& curves,
                                               CompositeChain& resolved) {
  using namespace composite_chain_detail;
  Resolution r{document, resolved, {}, {}};
  feature::CurveChain& chain = resolved.chain;
  if (curves.is_array()) {
    chain.members.reserve(curves.size());
    r.owners.reserve(curves.size());
    for (const json& item : curves) {
      if (std::optional<Outcome> refusal = add_item(r, item)) return refusal;
    }
  }
  // Reached when the input is not an array or is an empty one, since each item otherwise adds a
  // member or returns.
  if (chain.members.empty()) return Outcome::failure(neither_curve_nor_edge, {{"text", ""}}, {""});

  bool ring = false;
  for (const feature::ChainMember& member : chain.members) {
    // A closed curve is accepted only as the sole member. It gets its order here and skips
    // order_curve_chain, which would refuse it because both its ends fall on one node.
    if (!member.closed) continue;
    if (chain.members.size() > 1) {
      return Outcome::failure(ring_with_others, {{"curve", member.text}, {"count", chain.members.size() - 1}},
                              {member.text});
    }
    chain.order = {0};
    ring = true;
  }
  if (!ring) {
    if (std::optional<Outcome> refusal = order_curve_chain(chain, composite_role(), chain.order)) return refusal;
  }

  resolved.segments.reserve(chain.order.size());
  // Segments are written in travel order, not in the order named. The index from the order picks
  // both the member and its owner.
  for (const std::size_t index : chain.order) {
    const feature::ChainMember& member = chain.members[index];
    const MemberOwner& owner = r.owners[index];
    kernel::CompositeCurveMember segment;
    if (owner.body) {
      segment.body = owner.body->brep_solid().shape;
      // An edge is passed as its body's shape and an index, with no direction. A sketch curve
      // below is described in the direction found while ordering.
      segment.edge = member.id;
    } else {
      segment.frame = owner.sketch->support.frame;
      if (!sketch::curve_geometry(*member.curve, member.forward, segment.curve)) {
        return Outcome::failure(untravellable, {{"curve", member.text}}, {member.text});
      }
    }
    resolved.segments.push_back(std::move(segment));
  }
  return std::nullopt;
}

}  // namespace kelvo::bus
