/*
 * Finds the planes across which a triangle mesh mirrors onto itself, wholly or in large part.
 * Candidates come from the coordinate axes, the principal axes of the surface samples and a vote
 * among sample pairs. Each is fitted by repeated least squares against the nearest facing surface,
 * snapped to a coordinate axis where that costs almost nothing, and scored by the area that lands
 * on the surface again. Survivors are reduced to one per direction and sorted by coverage. The
 * searches share one index whose queries write to it, so candidates must be settled one after
 * another.
 */
#include "analysis/mirror_planes.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

#include "gauss_solve.hpp"

namespace kelvo::analysis {
namespace mirror_planes_detail {

// The cosines are of 45, 15, 3, 2 and 1 degrees; a larger cosine is a tighter limit. In order they
// bound the facing of a matched surface, a voting pair's normals, the merging of voted planes, the
// merging of finished planes, and snapping to an axis.
constexpr double kCos45 = 0.7071067811865476;
constexpr double kCos15 = 0.9659258262890683;
constexpr double kCos3 = 0.9986295347545738;
constexpr double kCos2 = 0.9993908270190958;
constexpr double kCos1 = 0.9998476951563913;
constexpr double kLeastCoverage = 0.6;
constexpr std::size_t kVoters = 1024;
constexpr std::size_t kMostVotedPlanes = 24;
// Slopes run from -1 to 1, so each bin is 0.05 wide.
constexpr std::int64_t kSlopeBins = 40;

struct VoteBin {
  std::int64_t key = 0;
  double votes = 0.0;
  Vec3 direction_sum;
  double offset_sum = 0.0;
};

// Needs a unit `n`. Example: normal (1, 0, 0), offset 2 and a point at x = 5 give 5 - 2 * 3 = -1.
Vec3 mirrored_point(const Vec3& p, const Vec3& n, double offset) { return sub3(p, scale3(n, 2.0 * (dot3(n, p) - offset))); }
Vec3 mirrored_direction(const Vec3& v, const Vec3& n) { return sub3(v, scale3(n, 2.0 * dot3(n, v))); }

// Negates `n` (and `offset` with it) so that its largest component is positive.
void make_canonical(Vec3& n, double& offset) {
  if (n[dominant_axis(n)] < 0.0) {
    n = scale3(n, -1.0);
    offset = -offset;
  }
}

// Each pair of samples votes for the one plane that would mirror the first onto the second: normal
// along the line between them, passing through their midpoint. A real symmetry gathers many votes
// in one bin while chance pairs scatter. This finds planes that miss the surface's mean point,
// which the other candidates all pass through.
std::vector<PlaneCandidate> voted_planes(const SurfaceSamples& surface) {
  const double tau = surface.tolerance;
  // Offset bins are never narrower than twice the tolerance. Example: diagonal 100 and tolerance
  // 0.5 give w = 1, Y = 100 and 104 bins, four of them spare for rounding at the ends.
  const double w = std::max(surface.diagonal / 200.0, 2.0 * tau);
  const auto Y = static_cast<std::int64_t>(std::ceil(surface.diagonal / w));
  const std::int64_t offset_bins = Y + 4;
  const Vec3 middle = scale3(add3(surface.box_min, surface.box_max), 0.5);
  // Pairs grow with the square of the voters, so samples are thinned: 4096 give a stride of 4 and
  // 1024 voters, about 524,000 pairs.
  const std::size_t stride = std::max<std::size_t>(1, surface.samples.size() / kVoters);
  std::vector<const SurfaceSample*> voters;
  for (std::size_t i = 0; i < surface.samples.size(); i += stride) voters.push_back(&surface.samples[i]);

  std::unordered_map<std::int64_t, VoteBin> bins;
  for (std::size_t i = 0; i < voters.size(); ++i) {
    const Vec3& pa = voters[i]->point;
    const Vec3& na = voters[i]->normal;
    for (std::size_t j = i + 1; j < voters.size(); ++j) {
      const Vec3& pb = voters[j]->point;
      const Vec3 d = sub3(pb, pa);
      const double length = std::sqrt(dot3(d, d));
      // Points this close have a connecting line dominated by tolerance, so its direction says
      // nothing.
      if (length < 2.0 * tau) continue;
      Vec3 u = scale3(d, 1.0 / length);
      const Vec3 reflected = sub3(na, scale3(u, 2.0 * dot3(na, u)));
      // The first normal, mirrored, must line up with the second. The absolute value accepts
      // either winding.
      if (std::abs(dot3(reflected, voters[j]->normal)) < kCos15) continue;
      const std::size_t k = dominant_axis(u);
      // Gives both senses of a line the same sign, so they vote in the same bin.
      if (u[k] < 0.0) u = scale3(u, -1.0);
      const double o = dot3(u, scale3(add3(pa, pb), 0.5));
      // Dividing by the largest component keeps both slopes within -1 and 1. A slope of 0 falls in
      // bin 20, and a slope of exactly 1 would fall in bin 40, which the clamp brings back to 39.
      const double a = u[(k + 1) % 3] / u[k];
      const double b = u[(k + 2) % 3] / u[k];
      const auto slope_bin = [](double s) {
        return std::clamp<std::int64_t>(static_cast<std::int64_t>(std::floor((s + 1.0) * 0.5 * kSlopeBins)), 0,
                                        kSlopeBins - 1);
      };
      // Measured from the box middle so the bins are centred on the part wherever it sits. The
      // clamp comes before the cast because converting an out-of-range double to an integer is
      // undefined.
      const double offset_cell = std::clamp(std::floor((o - dot3(u, middle)) / w), -4e15, 4e15);
      const std::int64_t q =
          std::clamp<std::int64_t>(static_cast<std::int64_t>(offset_cell) + offset_bins / 2, 0, offset_bins - 1);
      // Packs axis, two slopes and offset as digits of one number; each digit is clamped below its
      // base, so different bins cannot share a key.
      const std::int64_t key =
          ((static_cast<std::int64_t>(k) * kSlopeBins + slope_bin(a)) * kSlopeBins + slope_bin(b)) * offset_bins + q;
      VoteBin& bin = bins[key];
      bin.key = key;
      bin.votes += 1.0;
      bin.direction_sum = add3(bin.direction_sum, u);
      bin.offset_sum += o;
    }
  }
  std::vector<VoteBin> ordered;
  ordered.reserve(bins.size());
  for (const auto& [key, bin] : bins) ordered.push_back(bin);
  // The map's iteration order is unspecified; breaking ties by key keeps the result the same from
  // run to run.
  std::sort(ordered.begin(), ordered.end(), [](const VoteBin& x, const VoteBin& y) {
    return x.votes != y.votes ? x.votes > y.votes : x.key < y.key;
  });
  std::vector<PlaneCandidate> planes;
  for (const VoteBin& bin : ordered) {
    if (planes.size() >= kMostVotedPlanes) break;
    const PlaneCandidate plane{unit_vector_or_zero(bin.direction_sum), bin.offset_sum / bin.votes};
    // A plane on a bin border splits its votes between neighbours. Normals may also be opposite,
    // such as (0.7, -0.7, 0) and (-0.7, 0.7, 0), so the offset is compared after matching signs.
    const bool near_earlier = std::any_of(planes.begin(), planes.end(), [&](const PlaneCandidate& earlier) {
      const double cosine = dot3(plane.normal, earlier.normal);
      const double s = cosine < 0.0 ? -1.0 : 1.0;
      return std::abs(cosine) >= kCos3 && std::abs(earlier.offset - s * plane.offset) <= 2.0 * w;
    });
    if (!near_earlier) planes.push_back(plane);
  }
  return planes;
}

// Fits, snaps and scores one candidate; none when it fails or covers too little.
std::optional<MirrorPlane> settle_candidate(SurfaceIndex& index, const SurfaceSamples& surface,
                                            const std::vector<SurfaceSample>& probes, PlaneCandidate candidate) {
  const double tau = surface.tolerance;
  const double area = surface.total_area;
  Vec3 n = candidate.normal;
  double o = candidate.offset;
  if (!refine_mirror_plane(index, probes, n, o, tau, surface.diagonal / 20.0, true)) return std::nullopt;
  // Must come before the axis test below, which compares the signed component and would miss a
  // normal pointing the negative way.
  make_canonical(n, o);
  PlaneScore score = score_mirror_plane(index, surface.samples, surface.area_per_sample, n, o, tau);
  std::int32_t base = -1;
  const std::size_t k = dominant_axis(n);
  if (n[k] >= kCos1) {
    Vec3 square;
    square[k] = 1.0;
    double square_offset = o;
    // Holds the axis fixed and refits only the offset, on copies, so a failed or worse snap leaves
    // the free fit untouched.
    if (refine_mirror_plane(index, probes, square, square_offset, tau, 2.0 * tau, false)) {
      const PlaneScore snapped =
          score_mirror_plane(index, surface.samples, surface.area_per_sample, square, square_offset, tau);
      // Snapping may lose up to half a per cent of the total area: on 1000 mm^2, a square plane
      // matching 5 mm^2 less still wins.
      if (snapped.matched_area >= score.matched_area - 0.005 * area) {
        n = square;
        o = square_offset;
        score = snapped;
        base = static_cast<std::int32_t>(k);
      }
    }
  }
  const double coverage = score.matched_area / area;
  // Also guarantees a matched area above zero for the division below.
  if (coverage < kLeastCoverage) return std::nullopt;
  MirrorPlane plane;
  plane.normal = n;
  plane.offset = o;
  // Drops the matched samples' centroid onto the plane, so the origin sits near the part and not
  // at the foot of the world origin.
  plane.origin = sub3(score.centroid, scale3(n, dot3(n, score.centroid) - o));
  plane.coverage = coverage;
  plane.deviation = std::sqrt(score.gap_squares / score.matched_area);
  plane.matched_area = score.matched_area;
  // Summed sample shares can round slightly above the total, hence the floor at zero.
  plane.unmatched_area = std::max(area - score.matched_area, 0.0);
  plane.base_plane = base;
  return plane;
}

// Only the best plane of any one direction stays: a whole part cannot mirror across two parallel
// planes, so a near twin is the same plane found twice.
void keep_best_of_direction(std::vector<MirrorPlane>& kept, const MirrorPlane& plane) {
  for (MirrorPlane& earlier : kept) {
    if (std::abs(dot3(plane.normal, earlier.normal)) < kCos2) continue;
    // At equal coverage a plane snapped to an axis replaces one that was not, but never the
    // reverse.
    const bool better = plane.coverage > earlier.coverage ||
                        (plane.coverage == earlier.coverage && plane.base_plane >= 0 && earlier.base_plane < 0);
    if (better) earlier = plane;
    return;
  }
  kept.push_back(plane);
}

}  // namespace mirror_planes_detail

// Strict comparisons give ties to the lower axis: (1, 1, 0) yields 0.
std::size_t dominant_axis(const Vec3& v) {
  std::size_t k = std::abs(v.y) > std::abs(v.x) ? 1 : 0;
  if (std::abs(v.z) > std::abs(v[k])) k = 2;
  return k;
}

std::optional<std::array<double, 3>> solve3x3(std::array<double, 9> matrix, std::array<double, 3> rhs) {
  return gauss_solve<3>(matrix, rhs);
}

// Gauss-Newton fit of the plane: mirror the probes, pair each with the nearest facing surface, and
// solve for two small tilts and an offset shift that close the gaps. `n` and `o` are updated in
// place and may already have moved when it returns false.
bool refine_mirror_plane(SurfaceIndex& index, const std::vector<SurfaceSample>& probes, Vec3& n, double& o,
                         double tau, double start_radius, bool refine_normal) {
  using namespace mirror_planes_detail;
  const double finest = 2.0 * tau;
  double r = std::max(finest, start_radius);
  int settled = 0;
  int passes = 0;
  // The radius halves down to twice the tolerance and four passes run there. Starting at 10 tau,
  // the radii are 10, 5, 2.5, 2, 2, 2, 2 tau: seven passes. Reaching the limit of 24 still counts
  // as success.
  while (settled < 4 && passes < 24) {
    const PerpendicularPair basis = perpendicular_basis(n);
    // Wide passes only need a rough answer, so they use every fourth probe.
    const std::size_t stride = r > 4.0 * tau ? 4 : 1;
    FacingGrid& grid = index.grid_for(r);
    std::array<double, 9> normal_matrix{};
    std::array<double, 3> rhs{};
    std::size_t hits = 0;
    for (std::size_t i = 0; i < probes.size(); i += stride) {
      const Vec3& p = probes[i].point;
      const double side = dot3(n, p) - o;
      const Vec3 image = mirrored_point(p, n, o);
      const SurfaceHit hit = grid.nearest_facing(image, mirrored_direction(probes[i].normal, n), r, kCos45);
      if (!hit.found) continue;
      ++hits;
      // Gap measured along the surface normal only, so an image may slide along a flat face
      // without being pulled to one spot on it.
      const double e = dot3(sub3(image, hit.point), hit.normal);
      const double facing = dot3(n, hit.normal);
      // Derivatives of that gap: moving the offset by 1 moves the image by 2 along `n`, and
      // tilting `n` moves it according to the probe's position and its distance `side` from the
      // plane.
      std::array<double, 3> j{0.0, 0.0, 2.0 * facing};
      if (refine_normal) {
        j[0] = -2.0 * (facing * dot3(p, basis.u) + dot3(hit.normal, basis.u) * side);
        j[1] = -2.0 * (facing * dot3(p, basis.w) + dot3(hit.normal, basis.w) * side);
      }
      for (std::size_t a = 0; a < 3; ++a) {
        for (std::size_t b = 0; b < 3; ++b) normal_matrix[a * 3 + b] += j[a] * j[b];
        rhs[a] -= j[a] * e;
      }
    }
    if (hits < 12) return false;
    // Scaled to the matrix so it barely affects a good fit, yet keeps the system solvable where
    // the shape leaves a tilt free, as on a body of revolution. The tiny constant covers a zero
    // trace.
    const double damping = 1e-9 * (normal_matrix[0] + normal_matrix[4] + normal_matrix[8]) + 1e-300;
    for (std::size_t a = 0; a < 3; ++a) normal_matrix[a * 3 + a] += damping;
    if (!refine_normal) {
      // Turns the two tilt equations into x = 0, leaving the offset as the only unknown.
      for (std::size_t a = 0; a < 2; ++a) {
        for (std::size_t b = 0; b < 3; ++b) {
          normal_matrix[a * 3 + b] = a == b ? 1.0 : 0.0;
          normal_matrix[b * 3 + a] = a == b ? 1.0 : 0.0;
        }
        rhs[a] = 0.0;
      }
    }
    const std::optional<std::array<double, 3>> x = solve3x3(normal_matrix, rhs);
    if (!x) return false;
    // The tilt step is linear and lengthens the normal, while mirroring needs it at unit length.
    if (refine_normal) n = unit_vector_or_zero(add3(n, add3(scale3(basis.u, (*x)[0]), scale3(basis.w, (*x)[1]))));
    o += (*x)[2];
    if (r <= finest) ++settled;
    ++passes;
    r = std::max(r / 2.0, finest);
  }
  return true;
}

PlaneScore score_mirror_plane(SurfaceIndex& index, const std::vector<SurfaceSample>& samples, double area_per_sample,
                              const Vec3& n, double o, double tau) {
  using namespace mirror_planes_detail;
  PlaneScore score;
  FacingGrid& grid = index.grid_for(tau);
  Vec3 weighted;
  for (const SurfaceSample& sample : samples) {
    const SurfaceHit hit =
        grid.nearest_facing(mirrored_point(sample.point, n, o), mirrored_direction(sample.normal, n), tau, kCos45);
    if (!hit.found) continue;
    // Samples are spread evenly by area, so each match counts for an equal share of it.
    score.matched_area += area_per_sample;
    score.gap_squares += area_per_sample * hit.distance * hit.distance;
    weighted = add3(weighted, scale3(sample.point, area_per_sample));
  }
  // With no match the centroid stays at its default.
  if (score.matched_area > 0.0) score.centroid = scale3(weighted, 1.0 / score.matched_area);
  return score;
}

MirrorPlanesResult find_mirror_planes(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                                      double tolerance) {
  using namespace mirror_planes_detail;
  MirrorPlanesResult result;
  const SurfaceSamples surface = sample_surface(vertices, indices, tolerance);
  // Written as a negation so that a NaN area is refused too; the index below may only be built for
  // samples with area.
  if (!(surface.total_area > 0.0)) return result;
  result.area = surface.total_area;
  result.tolerance = surface.tolerance;
  result.samples = surface.samples.size();

  std::vector<SurfaceSample> probes;
  // Fitting uses half the samples for speed; scoring uses the full set.
  for (std::size_t i = 0; i < surface.samples.size(); i += 2) probes.push_back(surface.samples[i]);
  SurfaceIndex index = build_surface_index(surface);
  const Vec3 centre = mean_point(surface.samples);

  std::vector<PlaneCandidate> candidates;
  for (std::size_t k = 0; k < 3; ++k) {
    Vec3 axis;
    axis[k] = 1.0;
    // A mirror plane of the whole surface must contain its mean point, so these planes are placed
    // through it.
    candidates.push_back({axis, centre[k]});
  }
  std::array<double, 9> scatter = scatter_about(surface.samples, centre);
  const std::array<double, 9> vectors = jacobi_eigen3(scatter);
  for (std::size_t column = 0; column < 3; ++column) {
    // Eigenvectors are columns of a row-major array, hence the step of 3. A symmetry plane is
    // square to a principal axis, but where principal values coincide these axes are arbitrary,
    // and the vote has to supply the direction.
    const Vec3 normal = unit_vector_or_zero({vectors[column], vectors[3 + column], vectors[6 + column]});
    if (normal == Vec3{}) continue;
    candidates.push_back({normal, dot3(normal, centre)});
  }
  for (const PlaneCandidate& voted : voted_planes(surface)) candidates.push_back(voted);

  std::vector<MirrorPlane> kept;
  for (const PlaneCandidate& candidate : candidates) {
    if (std::optional<MirrorPlane> plane = settle_candidate(index, surface, probes, candidate)) {
      keep_best_of_direction(kept, *plane);
    }
  }
  std::stable_sort(kept.begin(), kept.end(), [](const MirrorPlane& a, const MirrorPlane& b) {
    return a.coverage != b.coverage ? a.coverage > b.coverage : a.deviation < b.deviation;
  });
  // Cut only after sorting, so the planes dropped are those with the least coverage.
  if (kept.size() > kMostMirrorPlanes) {
    kept.resize(kMostMirrorPlanes);
    result.truncated = true;
  }
  result.planes = std::move(kept);
  return result;
}

}  // namespace kelvo::analysis
