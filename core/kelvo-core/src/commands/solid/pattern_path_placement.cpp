// The frames a body pattern's copies ride along its path: the run read with the arguments, its
// start chosen as the free end nearer the operand (there is no flip flag), and one frame per
// station of arc length, skipped instances included so that skipping never moves the others.
#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "bus/command/refusals.hpp"
#include "body_pattern.hpp"
#include "document/document.hpp"
#include "feature/vectors.hpp"
#include "kelvo/tolerance.hpp"
#include "kernel/distance.hpp"
#include "kernel/path_frames.hpp"
#include "modelling/curve_chains.hpp"
#include "modelling/pattern_rules.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace pattern_path_placement_detail {

// Paired with path_closed_message when read_pattern_path finds no free end; the copies need an end
// to start from, and a closed run has none.
constexpr MessageTemplate path_closed_hint{
    "sketch.path_closed_free_end.hint_2",
    "Instances around a ring are type \"circular\"'s own job \u2014 pattern about the ring's axis. A closed path that "
    "is not a circle is not supported yet; pattern along each smooth run of it separately."};
// Filled by choose_path_start when the two distances tie. One {distance} serves both ends, because
// they then differ by no more than the linear tolerance.
constexpr Refusal ends_equidistant{
    ErrorCode::invalid_argument, "sketch.pattern_ends_equidistant_operand",
    "Both ends of that path are {distance} mm from {operand}, so nothing says which end the copies start from.",
    "The copies march from the end of the path nearer the thing being copied. Move {operand} nearer the end you mean, "
    "or use type \"rectangular\" or \"circular\" if the path is standing in for a line or a ring."};
constexpr MessageTemplate corner_at{
    "sketch.pattern_path_corner_at",
    "The copies' frame cannot be carried along that path: it turns at a hard corner {station} mm from its start, "
    "with no shared tangent."};

const ChainRole& path_role() {
  static const ChainRole role{"Path", "path", "pattern"};
  return role;
}

}  // namespace pattern_path_placement_detail

// Fills placement from the path argument: the resolved chain, its two ends in walking order and,
// for sketch curves, the travellable run and the sketch's frame. An empty optional means success.
// The ends leave here as points in space, because choose_path_start measures them against solids.
std::optional<Outcome> read_pattern_path(const doc::Document& document, const json& path, PathPlacement& placement) {
  using namespace pattern_path_placement_detail;
  feature::CurveChain& chain = placement.chain;
  if (std::optional<Outcome> refusal = resolve_curve_chain(document, path, path_role(), chain)) return refusal;
  const feature::ChainMember& first = chain.members[chain.order.front()];
  const feature::ChainMember& last = chain.members[chain.order.back()];
  // A member walked backwards is entered at its own end, so its two nodes swap roles. A lone
  // member from node 4 to node 7 with forward false gives start_node 7 and end_node 4. The end
  // points further down swap by the same rule and must stay in step with this one.
  const std::uint64_t start_node = first.forward ? first.start_node : first.end_node;
  const std::uint64_t end_node = last.forward ? last.end_node : last.start_node;
  // A single curve is closed only when its own flag says so; a run of two or more is closed when
  // it comes back to the node it left.
  if (first.closed || (chain.members.size() >= 2 && start_node == end_node)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, path_closed_message, path_closed_hint,
                                                     json::object(), chain_member_ids(chain)));
  }
  placement.chain_start = first.forward ? first.start : first.end;
  placement.chain_end = last.forward ? last.end : last.start;
  // A chain along model edges is finished here: its ends are used as they stand, and sketch_frame
  // and travellable stay unfilled. body_path_frames branches on the same flag and so doesn't read
  // them for such a chain.
  if (chain.along_model) return std::nullopt;
  if (std::optional<Outcome> refusal = check_chain_travellable(chain, path_role(), placement.travellable)) {
    return refusal;
  }
  placement.sketch_frame = chain.sketch->support.frame;
  // Sketch curves give their ends in the sketch plane's own x and y, so both are lifted into space
  // here. The frame has to be stored first, since the lifting reads it.
  placement.chain_start = feature::plane_point(placement.sketch_frame, placement.chain_start.x, placement.chain_start.y);
  placement.chain_end = feature::plane_point(placement.sketch_frame, placement.chain_end.x, placement.chain_end.y);
  return std::nullopt;
}

// Takes, for each end, the smallest distance to any of the shapes, so an operand of several solids
// counts as one thing. With distances to start and end of 30 and 12 for one solid and 8 and 25 for
// another, the minima are 8 and 12, and the copies begin at chain_start. The start argument is
// written only on success.
std::optional<Outcome> choose_path_start(const PathPlacement& placement, const std::vector<const kernel::Solid*>& shapes,
                                         const std::string& operand_text, Vec3& start) {
  using namespace pattern_path_placement_detail;
  // Infinity lets the first solid's distance replace it. The comparison below needs at least one
  // shape; pattern_placement turns away an empty list before calling.
  double nearest_start = std::numeric_limits<double>::infinity();
  double nearest_end = std::numeric_limits<double>::infinity();
  for (const kernel::Solid* shape : shapes) {
    kernel::KernelError error;
    const double to_start = kernel::point_distance(*shape, placement.chain_start, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    const double to_end = kernel::point_distance(*shape, placement.chain_end, error);
    if (error.reports_failure()) return refuse_kernel_error(error);
    nearest_start = std::min(nearest_start, to_start);
    nearest_end = std::min(nearest_end, to_end);
  }
  // Distances this close are a tie, and choosing by the last digits of a measurement could flip
  // the whole row of copies to the other end.
  if (std::fabs(nearest_start - nearest_end) <= tolerance::kLinear) {
    return Outcome::failure(ends_equidistant,
                            {{"distance", format_number_trimmed(nearest_start)}, {"operand", operand_text}},
                            {operand_text});
  }
  start = nearest_start < nearest_end ? placement.chain_start : placement.chain_end;
  return std::nullopt;
}

// Station i lies i times spacing along the path from start, so a count of 4 at 15 mm gives 0, 15,
// 30 and 45. Multiplying, instead of adding spacing repeatedly, keeps rounding from building up
// along a long row. Failure shows as a list of the wrong length, with the cause in error.
std::vector<PlaneFrame> body_path_frames(const PathPlacement& placement, std::uint64_t count, double spacing,
                                         const Vec3& start, kernel::KernelError& error) {
  std::vector<double> stations;
  stations.reserve(count);
  for (std::uint64_t i = 0; i < count; ++i) stations.push_back(static_cast<double>(i) * spacing);
  const feature::CurveChain& chain = placement.chain;
  if (chain.along_model) {
    return kernel::path_stations_from_edges(chain.body->brep_solid().shape, feature::chain_curve_refs(chain), start,
                                            stations, error);
  }
  return kernel::path_stations_from_curves(placement.sketch_frame, placement.travellable, start, stations, error);
}

// Turns the kernel's error into a refusal in the user's terms. The two path errors need the
// station detail for their numbers; without it they fall through to the general kernel refusal.
Outcome refuse_path_frames_error(double spacing, std::uint64_t count, const kernel::KernelError& error) {
  using namespace pattern_path_placement_detail;
  // The length asked for is that of the last station, not count times spacing: 4 copies at 15 mm
  // need 45 mm of path, since the first stands at 0.
  if (error.kind == kernel::KernelError::Kind::station_beyond_path && error.station) {
    return refuse_path_overrun(static_cast<double>(count - 1) * spacing, error.station->length, {});
  }
  if (error.kind == kernel::KernelError::Kind::path_hard_corner && error.station) {
    return Outcome::failure(make_error(ErrorCode::invalid_argument, corner_at, path_corner_hint,
                                       {{"station", format_number_trimmed(error.station->station)}}));
  }
  return refuse_kernel_error(error);
}

// Fills request.frames with one frame per instance, choosing the start first because every station
// is measured from it. request.path must already hold a placement, as it is dereferenced
// unchecked.
std::optional<Outcome> place_on_path(PatternRequest& request, const std::vector<const kernel::Solid*>& shapes) {
  Vec3 start;
  if (std::optional<Outcome> refusal = choose_path_start(*request.path, shapes, request.operand_text, start)) {
    return refusal;
  }
  kernel::KernelError error;
  request.frames = body_path_frames(*request.path, request.count, request.spacing, start, error);
  // The number of frames decides success, so a short or empty list is refused before anything can
  // index it by instance.
  if (request.frames.size() != request.count) return refuse_path_frames_error(request.spacing, request.count, error);
  return std::nullopt;
}

}  // namespace kelvo::bus
