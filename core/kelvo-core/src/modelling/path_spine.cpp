// The kernel measures the path by being asked for a point far past its end: the refusal carries the
// length, so measuring and sampling walk the same curves the same way.
#include "modelling/path_spine.hpp"

#include <algorithm>
#include <cmath>

#include "bus/command/refusals.hpp"
#include "document/body.hpp"
#include "feature/vectors.hpp"
#include "kelvo/messages.hpp"
#include "kernel/path_frames.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace path_spine_detail {

// `follower` selects the wording, and a value other than "chain" or "rim" falls to the `other`
// branch. The hint selects on the same names, so a new follower needs a branch in both texts.
constexpr MessageTemplate hard_corner{
    "chain_path.hard_corner",
    "{follower, select, chain {A chain} rim {A matched rim} other {A flexi spine}} cannot follow that path: it turns "
    "at a hard corner {station} mm from its start, with no shared tangent."};
constexpr MessageTemplate hard_corner_hint{
    "chain_path.hard_corner.hint",
    "Round the corner with a fillet (sketch.fillet on a sketch, feature.fillet on a body's edges) so the path is "
    "smooth{follower, select, chain {, or run a chain along each straight piece separately} rim {, or match the rim "
    "to each smooth piece in a call of its own} other {}}."};

// Past the end of any path a document holds.
constexpr double kBeyondEveryPath = 1e10;

}  // namespace path_spine_detail

std::uint64_t path_spine_steps(double length, double pitch) {
  // Limited before the conversion, so a pitch near zero cannot overflow the count.
  const double wanted = std::min(std::ceil(length / pitch * 48.0), 1e9);
  // Aims at 48 steps per pitch, held between 16 and 40000. A 100 mm path with a 10 mm pitch gives
  // 480 steps; 5 mm with a pitch of 100 gives 3, raised to 16; 10000 mm with a pitch of 10 gives
  // 48000, cut to 40000.
  return static_cast<std::uint64_t>(std::clamp(wanted, 16.0, 40000.0));
}

// Measuring and sampling both come through here. A path along a body is walked on its edges, and a
// sketch path on `spine.curves` in `spine.plane`, so those fields and `spine.start` must be filled
// in first.
std::vector<PlaneFrame> path_stations(const PathSpine& spine, const std::vector<double>& stations,
                                      kernel::KernelError& error) {
  const feature::CurveChain& chain = spine.chain;
  if (chain.along_model) {
    // A body that is not a brep, or has no solid, leaves this null, and the kernel is then handed
    // an empty shape.
    const kernel::Solid* solid =
        chain.body && chain.body->representation == "brep" ? chain.body->find_brep_solid() : nullptr;
    return kernel::path_stations_from_edges(solid ? solid->shape : kernel::Shape{}, feature::chain_curve_refs(chain),
                                            spine.start, stations, error);
  }
  return kernel::path_stations_from_curves(spine.plane, spine.curves, spine.start, stations, error);
}

Outcome refuse_path_failure(std::string_view follower, const PathSpine& spine, const kernel::KernelError& error) {
  using namespace path_spine_detail;
  if (error.kind == kernel::KernelError::Kind::path_hard_corner && error.station) {
    // Rounds to a millionth of a millimetre, so 12.30000004 is reported as 12.3.
    double station = std::round(error.station->station * 1e6) / 1e6;
    if (station == 0.0) station = 0.0;  // no "-0"
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, hard_corner, hard_corner_hint,
                                                     {{"follower", follower}, {"station", format_number(station)}},
                                                     chain_member_ids(spine.chain)));
  }
  return refuse_kernel_error(error);
}

// Returns nothing on success and a refusal otherwise, filling `spine` along the way. Success does
// not promise samples: when the pitch is longer than the path, `length` is set and `samples` is
// left as it was, so callers have to compare the two.
std::optional<Outcome> sample_path_spine(const doc::Document& document, const json& ids, const ChainRole& role,
                                         std::string_view follower, double pitch, PathSpine& spine) {
  using namespace path_spine_detail;
  feature::CurveChain& chain = spine.chain;
  if (std::optional<Outcome> refusal = resolve_curve_chain(document, ids, role, chain)) return refusal;
  const feature::ChainMember& first = chain.members[chain.order.front()];
  const feature::ChainMember& last = chain.members[chain.order.back()];
  // A member travelled backwards starts at its own end node, so the ends are swapped according to
  // `forward`.
  const std::uint64_t start_node = first.forward ? first.start_node : first.end_node;
  const std::uint64_t end_node = last.forward ? last.end_node : last.start_node;
  // A path is closed if its first curve is closed in itself, or if at least two members lead back
  // to the node they started from.
  spine.closed = first.closed || (chain.members.size() >= 2 && start_node == end_node);
  spine.start = first.forward ? first.start : first.end;
  if (!chain.along_model) {
    if (std::optional<Outcome> refusal = check_chain_travellable(chain, role, spine.curves)) return refusal;
    // The plane has to be set before the next line, which uses it to lift the start from sketch
    // coordinates into space.
    spine.plane = chain.sketch->support.frame;
    spine.start = feature::plane_point(spine.plane, spine.start.x, spine.start.y);
  }

  kernel::KernelError measured;
  // The returned frames are ignored, since this call is made for its error. Any error other than
  // "beyond the path" is a real failure, such as a hard corner, and is refused below.
  path_stations(spine, {kBeyondEveryPath}, measured);
  if (measured.kind != kernel::KernelError::Kind::station_beyond_path || !measured.station) {
    return refuse_path_failure(follower, spine, measured);
  }
  spine.length = measured.station->length;
  // The small slack keeps a pitch that equals the length, apart from rounding, from being taken as
  // too long.
  if (pitch > spine.length + 1e-9) return std::nullopt;

  const std::uint64_t steps = path_spine_steps(spine.length, pitch);
  std::vector<double> stations;
  stations.reserve(steps + 1);
  for (std::uint64_t i = 0; i < steps; ++i) {
    // Worked out from i each time instead of by adding up steps, so rounding does not build up
    // along the path.
    stations.push_back(spine.length * static_cast<double>(i) / static_cast<double>(steps));
  }
  // The last station is the measured length itself, so rounding cannot push it past the end. 480
  // steps therefore make 481 stations.
  stations.push_back(spine.length);
  kernel::KernelError error;
  const std::vector<PlaneFrame> frames = path_stations(spine, stations, error);
  // A count that does not match is refused even when no error was reported, since samples are
  // matched to stations by position.
  if (error.reports_failure() || frames.size() != stations.size()) return refuse_path_failure(follower, spine, error);
  spine.samples.reserve(frames.size());
  for (const PlaneFrame& frame : frames) spine.samples.push_back(frame.origin);
  return std::nullopt;
}

}  // namespace kelvo::bus
