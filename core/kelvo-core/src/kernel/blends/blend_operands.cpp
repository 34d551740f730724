/*
 * Checks a blend request against the body and words the first problem it meets for the user. One
 * shared walk over the entries tests the edge indices, and the fillet and chamfer checks each hand
 * it a callback that tests their own sizes. Radius laws are judged apart from that walk and
 * without the body, since their rules concern an entry alone.
 */
#include "kernel/blend_operands.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/kernel.hpp"

namespace kelvo::kernel {

namespace {

constexpr MessageTemplate kBlendWithoutBody{
    "kernel.blend_needs_solid_body_no_geometry",
    "{kind, select, fillet {A fillet needs a solid to round} other {A chamfer needs a solid to "
    "cut}} and this body has no geometry"};
constexpr MessageTemplate kBlendWithoutEdges{
    "kernel.blend_needs_least_one_edge_none_named",
    "{kind, select, fillet {A fillet needs at least one edge to round} other {A chamfer needs at "
    "least one edge to cut}} and none were named. Read query.edges and name one of the positions "
    "it reports."};
constexpr MessageTemplate kBlendEdgeOutOfRange{
    "kernel.body_only_edges_no_edge_index_2",
    "That body has only {edges, plural, one {# edge} other {# edges}}, so there is no edge at "
    "index {index}. Read query.edges and name one of the positions it reports."};
constexpr MessageTemplate kBlendEdgeTwice{
    "kernel.edge_named_twice_blend_once",
    "Edge {edge} was named twice. {kind, select, fillet {Round an edge once, or make two "
    "fillets.} other {Chamfer an edge once, or make two chamfers.}}"};

constexpr MessageTemplate kBothSizes{
    "kernel.edge_states_both_single_radius_radius_law",
    "Edge {edge} states both a single radius and a radius law, and those are two sizes for one "
    "round. Send the radius for a round that does not vary, or the law for one that does."};
constexpr MessageTemplate kNoSize{
    "kernel.edge_states_no_radius_all_send",
    "Edge {edge} states no radius at all. Send a radius for a round that does not vary, or at "
    "least two law stops for one that does."};
constexpr MessageTemplate kOneStop{
    "kernel.edge_radius_law_one_stop_law",
    "Edge {edge} has a radius law with one stop, and a law needs somewhere to vary between. Send "
    "at least two stops, or send a single radius instead."};
constexpr MessageTemplate kStopNotFinite{
    "kernel.edge_law_stop_whose_position_not",
    "Edge {edge} has a law stop whose position is not a finite number. A stop sits at a position "
    "from 0 at the start of the contour to 1 at its end."};
constexpr MessageTemplate kStopOutside{
    "kernel.edge_law_stop_stop_position_runs",
    "Edge {edge} has a law stop at {position}, and a stop's position runs from 0 at the start of "
    "the contour to 1 at its end. Send a position inside that range."};
constexpr MessageTemplate kStopsOutOfOrder{
    "kernel.edge_law_stops_not_run_start",
    "Edge {edge} has law stops that do not run from start to end: {position} does not come after "
    "{previous}. Send the stops in order, each at its own position."};

// The one procedure behind both blends' checks; `sizes_pass` checks an entry's sizes in order.
template <class Entry, class SizesPass>
bool check_blend_operands(const Shape& body, const std::vector<Entry>& entries,
                          const BlendKind& kind, KernelError& error, SizesPass&& sizes_pass) {
  const std::string kind_word(kind.kind);
  // Settled before the edge count is read, because that count is the bound for the indices below.
  if (!body) {
    error.set(kBlendWithoutBody, {{"kind", kind_word}});
    return false;
  }
  if (entries.empty()) {
    error.set(kBlendWithoutEdges, {{"kind", kind_word}});
    return false;
  }
  const std::uint64_t edge_count = body.edge_count();
  std::vector<std::uint64_t> seen;
  seen.reserve(entries.size());
  for (const Entry& entry : entries) {
    // Indices are unsigned and start at 0, so one bound is enough: with 12 edges, 11 passes and 12
    // is refused. chamfer_setbacks later indexes the body's edges by the same number without
    // testing it again.
    if (entry.edge >= edge_count) {
      error.set(kBlendEdgeOutOfRange, {{"edges", edge_count}, {"index", entry.edge}});
      return false;
    }
    if (std::find(seen.begin(), seen.end(), entry.edge) != seen.end()) {
      error.set(kBlendEdgeTwice, {{"edge", entry.edge}, {"kind", kind_word}});
      return false;
    }
    seen.push_back(entry.edge);
    // Entries are finished one by one, so a bad size on the first is reported ahead of a bad index
    // on the second. Nothing is recorded here on failure: the callback works on the error it
    // captured.
    if (!sizes_pass(entry)) return false;
  }
  return true;
}

}  // namespace

bool check_fillet_operands(const Shape& body, const std::vector<FilletEdge>& edges,
                           const BlendKind& kind, KernelError& error) {
  // A missing radius and an empty law both pass, since all_of is true for an empty list;
  // validate_radius_laws is what refuses an entry with neither.
  return check_blend_operands(body, edges, kind, error, [&](const FilletEdge& entry) {
    if (entry.radius && !check_length(*entry.radius, kind.length_name, error)) return false;
    return std::all_of(entry.stops.begin(), entry.stops.end(), [&](const RadiusStop& stop) {
      return check_length(stop.radius, kind.length_name, error);
    });
  });
}

// chamfer_setbacks relies on this having passed: its failure handler reads the first entry, which
// an empty list would not have.
bool check_chamfer_operands(const Shape& body, const std::vector<SetbackChamfer>& chamfers,
                            const BlendKind& kind, KernelError& error) {
  return check_blend_operands(body, chamfers, kind, error, [&](const SetbackChamfer& entry) {
    // The second setback is looked at only once the first has passed, so the error stays that of
    // the first.
    return check_length(entry.setback1, kind.length_name, error) &&
           check_length(entry.setback2, kind.length_name, error);
  });
}

// Accepts an entry in one of two forms: a single radius without stops, or at least two stops
// without a radius. The radius values and edge indices are left to check_fillet_operands.
bool validate_radius_laws(const std::vector<FilletEdge>& edges, KernelError& error) {
  for (const FilletEdge& entry : edges) {
    const MessageArgument edge{"edge", entry.edge};
    if (entry.radius) {
      if (entry.stops.empty()) continue;
      error.set(kBothSizes, {edge});
      return false;
    }
    if (entry.stops.empty()) {
      error.set(kNoSize, {edge});
      return false;
    }
    if (entry.stops.size() == 1) {
      error.set(kOneStop, {edge});
      return false;
    }
    // Below every valid position, so that a first stop at exactly 0 is in order.
    double previous = -1.0;
    for (const RadiusStop& stop : entry.stops) {
      // Tested ahead of the range because NaN compares false with both bounds and would be
      // reported as out of order further down.
      if (!std::isfinite(stop.position)) {
        error.set(kStopNotFinite, {edge});
        return false;
      }
      if (stop.position < 0.0 || stop.position > 1.0) {
        error.set(kStopOutside, {edge, {"position", stream_number_text(stop.position)}});
        return false;
      }
      // Strictly increasing, so 0, 0.4, 0.4 is refused at the third stop. A law need not reach the
      // ends: 0.2, 0.8 passes. The starting -1 cannot appear in the sentence, since a first stop
      // that gets this far is at least 0.
      if (!(stop.position > previous)) {
        error.set(kStopsOutOfOrder, {edge,
                                     {"position", stream_number_text(stop.position)},
                                     {"previous", stream_number_text(previous)}});
        return false;
      }
      previous = stop.position;
    }
  }
  return true;
}

}  // namespace kelvo::kernel
