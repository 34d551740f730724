/*
 * Scores ways to stand a mesh on a printer's plate and returns them with the smallest rank key
 * first. search_print_poses turns the triangles into facets, gathers up directions from the six
 * axes and the largest flat areas, has measure_pose score each one, then sorts by pose_rank_key.
 * Facet normals must be turned outward before any pose is measured, since the overhang test
 * depends on their sign. The poses share one scratch vector of heights, which each measurement
 * overwrites.
 */
#include "print/build_orientation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

namespace kelvo::print {

namespace {

struct Facet {
  Vec3 normal;
  Vec3 centroid;
  double area = 0;
  std::array<std::uint32_t, 3> corners{};
};

struct FaceGroup {
  double area = 0;
  Vec3 normal_sum{};
};

Vec3 point_at(const mesh::Triangles& mesh, std::size_t index) {
  const double* p = mesh.positions.data() + 3 * index;
  return {p[0], p[1], p[2]};
}

// Half away from zero, held within the 64-bit range: a measure of any size still sorts.
std::int64_t rounded(double value) {
  // This is 2^63, one past the largest 64-bit integer. Casting a double outside the range is
  // undefined behaviour, so both ends are clamped first; NaN would slip through both comparisons
  // and is caught before them.
  constexpr double most = 9.2233720368547748e18;
  if (std::isnan(value)) return 0;
  const double whole = std::round(value);
  if (whole >= most) return std::numeric_limits<std::int64_t>::max();
  if (whole <= -most) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(whole);
}

// `along` is scratch space for every position's height along d, each worked out once per pose.
PrintPose measure_pose(const mesh::Triangles& mesh, const std::vector<Facet>& facets, const Vec3& d, bool from_face,
                       const Vec3& centre, double tolerance, double overhang_sine, const OrientationOptions& options,
                       std::vector<double>& along) {
  PrintPose pose;
  pose.up = d;
  pose.fromFace = from_face;
  pose.asModelled = d.z > 0.999999999999;
  double low = std::numeric_limits<double>::max();
  double high = std::numeric_limits<double>::lowest();
  along.resize(mesh.positions.size() / 3);
  for (std::size_t i = 0; i < along.size(); ++i) {
    const double s = dot3(d, point_at(mesh, i));
    along[i] = s;
    low = std::min(low, s);
    high = std::max(high, s);
  }
  pose.height = high > low ? high - low : 0.0;

  // The cross product of d and +Z: turning about it brings d upright. For a unit d its length is
  // the sine of the angle and d.z the cosine, so d = (1, 0, 0) gives the axis (0, -1, 0) and 90
  // degrees.
  const Vec3 r{d.y, -d.x, 0.0};
  const double r_length = std::sqrt(dot3(r, r));
  pose.moveOrigin = centre;
  // With d along Z the axis has no length to divide by. Up needs no move, and down takes a half
  // turn about X.
  if (r_length < 1e-12) {
    pose.hasMove = d.z <= 0;
    pose.moveDirection = {1, 0, 0};
    pose.moveAngle = pose.hasMove ? 180.0 : 0.0;
  } else {
    pose.hasMove = true;
    pose.moveDirection = scale3(r, 1.0 / r_length);
    pose.moveAngle = std::atan2(r_length, d.z) * 57.29577951308232;
  }

  for (const Facet& facet : facets) {
    bool on_plate = true;
    // All three corners must be near the lowest point, so a sloping facet that touches the plate
    // with one edge is not contact.
    for (std::uint32_t index : facet.corners) on_plate = on_plate && along[index] - low <= tolerance;
    if (on_plate) {
      pose.contactArea += facet.area;
      continue;
    }
    const double c = dot3(d, facet.normal);
    // For unit vectors -c is 0 on a vertical wall and 1 on a flat ceiling. The slack keeps
    // rounding from counting a facet that sits exactly at the limit.
    if (-c > overhang_sine + 1e-12) {
      pose.overhangArea += facet.area;
      // A column from the lowest point up to the centroid, over the facet's area seen from above:
      // a flat ceiling of area 10 at height 5 adds 50.
      pose.supportVolume += std::max(dot3(d, facet.centroid) - low, 0.0) * -c * facet.area;
    }
  }
  if (options.hasLoad) {
    pose.loadAcross = std::abs(dot3(d, options.load));
    pose.hasLoadAcross = true;
  }
  return pose;
}

}  // namespace

// Smaller is better in each part, so contact area is negated. Rounding to steps, rather than
// comparing within a tolerance, keeps the order consistent for sorting. Without a load the first
// part is 0 for every pose and decides nothing.
PoseRankKey pose_rank_key(const PrintPose& pose, double volume_step, double area_step) {
  return {pose.hasLoadAcross ? rounded(pose.loadAcross * 10.0) : 0, rounded(pose.supportVolume / volume_step),
          -rounded(pose.contactArea / area_step), rounded(pose.height * 1000.0)};
}

PoseSearch search_print_poses(const mesh::Triangles& mesh, const OrientationOptions& options) {
  PoseSearch search;
  const std::size_t points = mesh.positions.size() / 3;
  std::vector<Facet> facets;
  Vec3 box_low{std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
               std::numeric_limits<double>::max()};
  Vec3 box_high{std::numeric_limits<double>::lowest(), std::numeric_limits<double>::lowest(),
                std::numeric_limits<double>::lowest()};
  double volume = 0;
  for (std::size_t t = 0; t + 2 < mesh.triangles.size(); t += 3) {
    const std::uint32_t* index = mesh.triangles.data() + t;
    if (index[0] >= points || index[1] >= points || index[2] >= points) continue;
    const Vec3 a = point_at(mesh, index[0]);
    const Vec3 b = point_at(mesh, index[1]);
    const Vec3 c = point_at(mesh, index[2]);
    for (const Vec3* p : {&a, &b, &c}) {
      for (std::size_t axis = 0; axis < 3; ++axis) {
        box_low[axis] = std::min(box_low[axis], (*p)[axis]);
        box_high[axis] = std::max(box_high[axis], (*p)[axis]);
      }
    }
    // Signed volume of the tetrahedron from the origin to this triangle. Over a closed mesh the
    // sum is negative when the winding faces inward, which is what the flip after the loop relies
    // on.
    volume += dot3(a, cross3(b, c)) / 6.0;
    const Vec3 n = cross3(sub3(b, a), sub3(c, a));
    const double n_length = std::sqrt(dot3(n, n));
    // A triangle without area has no normal, so it yields no facet; its corners have already
    // widened the box.
    if (!(n_length > 0)) continue;
    facets.push_back({scale3(n, 1.0 / n_length), scale3(add3(add3(a, b), c), 1.0 / 3.0), n_length / 2.0,
                      {index[0], index[1], index[2]}});
    search.surfaceArea += n_length / 2.0;
  }
  if (volume < 0) {
    volume = -volume;
    for (Facet& facet : facets) facet.normal = scale3(facet.normal, -1.0);
  }
  search.volume = volume;
  if (!(volume > 0) || facets.empty()) return search;

  const Vec3 centre = scale3(add3(box_low, box_high), 0.5);
  const Vec3 diagonal = sub3(box_high, box_low);
  // A millionth of the box diagonal, but at least 0.0001: a diagonal of 200 gives 0.0002, one of
  // 50 gives 0.0001.
  const double tolerance = std::max(1e-6 * std::sqrt(dot3(diagonal, diagonal)), 1e-4);

  std::vector<std::pair<Vec3, bool>> candidates{{{0, 0, 1}, false},  {{0, 0, -1}, false}, {{1, 0, 0}, false},
                                                {{-1, 0, 0}, false}, {{0, 1, 0}, false},  {{0, -1, 0}, false}};
  // The groups in ascending key order, each summed over its facets in facet order: what an ordered
  // map would give, from one sort of a flat list rather than a tree of a node per facet.
  // A unit normal's quantised components lie in [-512, 512]: packed into one number, base 1025,
  // they sort as the triples do.
  using KeyedFacet = std::pair<std::int64_t, std::uint32_t>;
  std::vector<KeyedFacet> keyed;
  keyed.reserve(facets.size());
  for (std::size_t i = 0; i < facets.size(); ++i) {
    const Vec3& n = facets[i].normal;
    // For example the normal (0, 0, -1) gives parts 512, 512 and 0, and the key 538444800.
    const std::int64_t key =
        ((rounded(n.x * 512) + 512) * 1025 + (rounded(n.y * 512) + 512)) * 1025 + (rounded(n.z * 512) + 512);
    keyed.push_back({key, static_cast<std::uint32_t>(i)});
  }
  std::sort(keyed.begin(), keyed.end());
  std::vector<FaceGroup> groups;
  for (std::size_t i = 0; i < keyed.size(); ++i) {
    if (i == 0 || keyed[i].first != keyed[i - 1].first) groups.emplace_back();
    const Facet& facet = facets[keyed[i].second];
    groups.back().area += facet.area;
    groups.back().normal_sum = add3(groups.back().normal_sum, scale3(facet.normal, facet.area));
  }
  std::stable_sort(groups.begin(), groups.end(), [](const FaceGroup& a, const FaceGroup& b) { return a.area > b.area; });
  const double same_direction = std::cos(0.5 * std::numbers::pi / 180.0);
  std::size_t taken = 0;
  for (const FaceGroup& group : groups) {
    // Groups run from largest to smallest, so the first one under 1% of the surface ends the
    // search.
    if (taken >= 6 || group.area < 0.01 * search.surfaceArea) break;
    const double sum_length = std::sqrt(dot3(group.normal_sum, group.normal_sum));
    if (!(sum_length > 0)) continue;
    // Counted before the repeat test, so a group that matches an existing candidate still uses one
    // of the six places.
    ++taken;
    // Up is opposite to the group's normal, which turns that face down onto the plate.
    const Vec3 up = scale3(group.normal_sum, -1.0 / sum_length);
    const bool repeated = std::any_of(candidates.begin(), candidates.end(),
                                      [&](const auto& candidate) { return dot3(up, candidate.first) > same_direction; });
    if (!repeated) candidates.emplace_back(up, true);
  }

  const double overhang_sine = std::sin(options.overhangAngle * std::numbers::pi / 180.0);
  std::vector<double> along;
  for (const auto& [up, from_face] : candidates) {
    search.poses.push_back(measure_pose(mesh, facets, up, from_face, centre, tolerance, overhang_sine, options, along));
  }
  const double volume_step = std::max(0.01 * volume, 1.0);
  const double area_step = std::max(0.01 * search.surfaceArea, 1.0);
  // Ties keep candidate order, so +Z as modelled wins over an equal pose. With a volume of 20000
  // the step is 200, and supports of 310 and 390 both round to 2 and tie.
  std::stable_sort(search.poses.begin(), search.poses.end(), [&](const PrintPose& a, const PrintPose& b) {
    return pose_rank_key(a, volume_step, area_step) < pose_rank_key(b, volume_step, area_step);
  });
  return search;
}

}  // namespace kelvo::print
