// Moved cage points are checked finite before they are stored and the moved cage checked whole, so
// a move can never leave a cage that cannot be drawn.
#include "mesh/cage_move.hpp"
#include "cage_sentences.hpp"

#include <algorithm>
#include <cmath>

namespace kelvo::mesh {

namespace move_detail {

// std::unique only drops equal neighbours, so the sort has to come first: 5, 2, 5 becomes 2, 5.
// The ascending order matters later too, since symmetric_move_targets runs a binary search on the
// list.
void sort_unique(std::vector<std::uint64_t>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

bool finite(const Vec3& p) { return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z); }

// The cage and indices stay at their defaults; the caller gets a reason that names the point and
// nothing of the move so far.
CageEditResult failed(std::string_view id, std::string_view text, std::uint64_t point) {
  CageEditResult result;
  result.reason.set(id, text, {{"point", point}});
  return result;
}

// Places each point in turn, the first that cannot be placed failing the whole move.
template <typename Placement>
CageEditResult place_each(const WorkingCage& cage, std::uint64_t count, Placement placement) {
  const std::vector<bool> live = live_points(cage);
  CageEditResult result{.cage = cage, .indices = {}, .reason = {}};
  for (std::uint64_t i = 0; i < count; ++i) {
    const auto [n, position] = placement(i);
    // This bound has to be tested before the next lines, which index live and cage.points by n.
    if (n >= cage.points.size()) return failed("subdiv.point_past_last", "Point {point} is past the cage's last point", n);
    if (!live[n]) return failed("subdiv.point_retired", "Point {point} is no longer a corner of any face", n);
    if (!finite(position)) {
      return failed(kPointNotANumber.id, kPointNotANumber.text, n);
    }
    // The comparison is with the cage as it came in, so a point placed where it already stood is
    // not reported as moved.
    if (!(position == cage.points[n])) result.indices.push_back(n);
    result.cage.points[n] = position;
  }
  sort_unique(result.indices);
  // Finite points alone do not make a readable cage, so the whole result is checked once all
  // points are in. A failure drops the moved cage and the indices and passes on the checker's own
  // reason.
  const SubdivMesh checked = validate_cage(result.cage);
  if (!checked.failure.empty()) return {.cage = {}, .indices = {}, .reason = checked.failure};
  return result;
}

}  // namespace move_detail

CageEditResult move_cage_points(const WorkingCage& cage, std::vector<std::uint64_t> points,
                                const RigidMotion& motion) {
  using namespace move_detail;
  // Placing in ascending order makes the lowest bad point number the one a refusal names, whatever
  // order the caller used.
  sort_unique(points);
  return place_each(cage, points.size(), [&](std::uint64_t i) {
    const std::uint64_t n = points[i];
    // A number past the end gets a dummy position so that cage.points is not read out of range;
    // place_each refuses that n before it looks at the position.
    return std::pair{n, n < cage.points.size() ? RigidMotion::apply(motion, cage.points[n]) : Vec3{}};
  });
}

// Targets are taken in the order given. If a point is named twice, the later position is the one
// that stays, while sort_unique keeps its number from being listed twice.
CageEditResult place_cage_points(const WorkingCage& cage, const std::vector<CagePointTarget>& targets) {
  using namespace move_detail;
  return place_each(cage, targets.size(), [&](std::uint64_t i) { return std::pair{targets[i].point, targets[i].position}; });
}

// Works out targets without touching the cage. Each named point is moved by the motion, then its
// images under the other copies become the targets of its partners, so the partners follow even
// when they were not named.
SymmetricMoveTargets symmetric_move_targets(const WorkingCage& cage, const SymmetrySummary& symmetry,
                                            const PointPairing& pairing, std::vector<std::uint64_t> points,
                                            const RigidMotion& motion) {
  using namespace move_detail;
  const std::vector<SymmetryCopy> copies = symmetry_copies(symmetry);
  const std::uint64_t count = cage.points.size();
  sort_unique(points);
  std::vector<bool> done(count, false);
  std::vector<Vec3> placed(count);
  const auto partner = [&](std::size_t copy, std::uint64_t point) {
    // A copy or point the pairing has no entry for counts as having no partner, so a pairing
    // smaller than the cage is not read past its end.
    return copy < pairing.partners.size() && point < pairing.partners[copy].size() ? pairing.partners[copy][point]
                                                                                    : kNoIndex;
  };
  for (std::uint64_t g : points) {
    // The first point to reach a place decides it. With points 3 and 8 named and 8 the partner of
    // 3, point 8 takes the image of 3's move and its own turn is skipped.
    if (g >= count || done[g]) continue;
    Vec3 p = RigidMotion::apply(motion, cage.points[g]);
    // The mean of p's images under every copy that fixes g keeps g on the plane or the axis.
    Vec3 sum;
    std::uint64_t fixing = 0;
    for (std::size_t k = 0; k < copies.size(); ++k) {
      if (partner(k, g) != g) continue;
      const Vec3 image = copies[k].image(p);
      sum = {sum.x + image.x, sum.y + image.y, sum.z + image.z};
      ++fixing;
    }
    if (fixing > 0) {
      // For a mirror across x = 0, a point on the plane dragged to x = 0.2 has images at 0.2 and
      // -0.2, whose mean puts it back at 0; its movement along the plane is kept.
      const double share = 1.0 / static_cast<double>(fixing);
      p = {sum.x * share, sum.y * share, sum.z * share};
    }
    placed[g] = p;
    done[g] = true;
    for (std::size_t j = 1; j < copies.size(); ++j) {
      const std::uint64_t q = partner(j, g);
      // A partner already placed keeps its position. This also covers q equal to g, which was
      // marked done just above, so a point on the plane or axis is not overwritten by a single
      // image.
      if (q == kNoIndex || q >= count || done[q]) continue;
      placed[q] = copies[j].image(p);
      done[q] = true;
    }
  }
  SymmetricMoveTargets result;
  for (std::uint64_t i = 0; i < count; ++i) {
    if (!done[i]) continue;
    result.targets.push_back({i, placed[i]});
    // Targets come out in ascending point order; those the caller did not name are listed again as
    // followed.
    if (!std::binary_search(points.begin(), points.end(), i)) result.followed.push_back(i);
  }
  return result;
}

}  // namespace kelvo::mesh
