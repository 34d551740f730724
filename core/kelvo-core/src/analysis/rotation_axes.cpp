/*
 * Finds the axes about which a triangle surface, turned by 1/n of a full turn, falls back onto
 * itself, and the n that fits best. The surface becomes equal-area samples, and candidate
 * directions come from the samples' principal directions and the coordinate axes. For each
 * direction best_along fits positions and counts, first coarsely on a subset and then finely
 * against all samples; find_rotation_axes then tries tidier axes, tests for full roundness and
 * merges results that are nearly parallel. Fits go through refine_rotation_axis and scores through
 * score_rotation_turn, all on one shared SurfaceIndex. Coverage is the matched share of the area,
 * averaged over the n - 1 turns other than the full one.
 */
#include "analysis/rotation_axes.hpp"

#include <algorithm>
#include <cmath>
#include <numeric>

#include "analysis/mirror_planes.hpp"

namespace kelvo::analysis {
namespace rotation_axes_detail {

constexpr double kPi = 3.14159265358979323846;
// An irrational share of a full turn: a part that matches itself turned by it matches under any turn.
constexpr double kGoldenAngle = 2.399963229728653;
// Cosines of 1, 2 and 3 degrees. Within 1 degree an axis may be squared to a coordinate axis or a
// round face, within 2 degrees two results are one axis, and within 3 degrees two starting
// directions are one.
constexpr double kCos1 = 0.9998476951563913;
constexpr double kCos2 = 0.9993908270190958;
constexpr double kCos3 = 0.9986295347545738;
constexpr double kLeastCoverage = 0.6;
// Lower than kLeastCoverage, so a fold that scores a little short on the quarter set still gets
// its hearing on the full set.
constexpr double kFirstPassCoverage = 0.57;
constexpr double kSecondPassWindow = 0.03;
constexpr double kTieWindow = 0.0025;
// Shares of the whole area: on an area of 1000, a snapped axis may match 5 less than the one it
// replaces, and a round one 2.5 less.
constexpr double kSnapLoss = 0.005;
constexpr double kRoundLoss = 0.0025;

// The product starts in double, so one part of three is not cut to zero by integer division.
double turn_angle(std::int32_t numerator, std::int32_t denominator) {
  return 2.0 * kPi * numerator / denominator;
}

// The turn nearest half a turn for a key: the half turn itself for 2, 120 degrees for 3.
double key_turn(std::int32_t key) { return turn_angle(key / 2, key); }

double distance_to_line(const Vec3& point, const AxisLine& line) {
  const Vec3 off = sub3(point, line.origin);
  const Vec3 across = sub3(off, scale3(line.direction, dot3(off, line.direction)));
  return std::sqrt(dot3(across, across));
}

// What stays fixed while axes are tried. The shares turn a count of matched samples into area, so
// scores from the quarter set and the full set can be compared. The half and eighth sets serve
// only for fitting and need no share.
struct Surface {
  SurfaceSamples samples;
  std::vector<SurfaceSample> half, quarter, eighth;
  double area = 0.0;
  double tolerance = 0.0;
  double diagonal = 0.0;
  double full_share = 0.0;     // area per sample of the full set
  double quarter_share = 0.0;  // of the quarter set
  Vec3 centre;                 // the mean sample point
  Vec3 box_centre;
};

struct FoldCandidate {
  // An index rather than a pointer, since the vector of candidates still grows while folds are
  // collected; several folds may name the same candidate.
  std::size_t candidate = 0;
  std::int32_t count = 0;
  double coverage = 0.0;
};

// The axis carried out of a direction's passes.
struct Chosen {
  AxisLine axis;
  std::int32_t count = 0;
  // Mean matched area over the turns. It moves together with coverage and deviation whenever the
  // axis is replaced.
  double matched = 0.0;
  double coverage = 0.0;
  double deviation = 0.0;
};

// Coverage decides only when it differs by more than the tie window; then the higher count wins,
// then the smaller deviation. Coverage 0.951 with count 6 replaces 0.952 with count 3, because the
// 0.001 between them counts as a tie.
bool replaces(double coverage, std::int32_t count, double deviation, double chosen_coverage,
              std::int32_t chosen_count, double chosen_deviation) {
  if (std::abs(coverage - chosen_coverage) > kTieWindow) return coverage > chosen_coverage;
  if (count != chosen_count) return count > chosen_count;
  return deviation < chosen_deviation;
}

// Every turn e of n measured afresh over the full set; accepted onto `chosen` when its mean
// matched area loses at most the snap allowance.
void try_trial_axis(Surface& surface, SurfaceIndex& index, const AxisLine& trial, Chosen& chosen) {
  const std::int32_t n = chosen.count;
  const double A = surface.area;
  double weight_sum = 0.0, matched_sum = 0.0, gap_sum = 0.0;
  // Turns e and n - e undo each other, so only the first half is scored and each counts twice; a
  // half turn is its own inverse and counts once. For n = 6 the weights are 2, 2 and 1, which add
  // up to n - 1 = 5.
  for (std::int32_t e = 1; 2 * e <= n; ++e) {
    const TurnScore turn =
        score_rotation_turn(index, surface.samples.samples, surface.full_share, trial, turn_angle(e, n), surface.tolerance);
    const double weight = 2 * e == n ? 1.0 : 2.0;
    weight_sum += weight;
    matched_sum += weight * turn.matched_area;
    gap_sum += weight * turn.gap_squares;
    // Gives up once even a full match on every remaining turn could not lift the mean to the least
    // coverage. `chosen` is still untouched here, so a rejected trial leaves no trace.
    if ((n - 1 - weight_sum) * A + matched_sum < kLeastCoverage * A * (n - 1)) return;
  }
  const double mean = matched_sum / (n - 1);
  // The loss is measured from the axis held now, so a second accepted trial may lose the allowance
  // again on top of the first.
  if (mean < chosen.matched - kSnapLoss * A) return;
  chosen.axis = trial;
  chosen.matched = mean;
  chosen.coverage = mean / A;
  // The squared gaps are weighted by area, so dividing by the matched area and taking the root
  // gives a root mean square distance.
  chosen.deviation = mean > 0.0 ? std::sqrt((gap_sum / (n - 1)) / mean) : 0.0;
}

// The best axis along one candidate direction, or none.
std::optional<Chosen> best_along(Surface& surface, SurfaceIndex& index, const Vec3& d) {
  const double A = surface.area;
  const double tol = surface.tolerance;
  const double D = surface.diagonal;
  const double separation = std::max(D / 100.0, 2.0 * tol);

  // The mean point comes first because an exact symmetry axis passes through the centroid. The
  // votes add places for a surface that is only partly symmetric, whose mean point is pulled off
  // the axis.
  std::vector<AxisLine> positions{{d, surface.centre}};
  const std::vector<AxisPositionVote> votes = vote_axis_positions(surface.samples.samples, d, tol, D, surface.box_centre);
  std::vector<std::int32_t> counts{2, 3, 4, 5, 6};
  for (const AxisPositionVote& vote : votes) {
    // Votes close to a position already held would be fitted to the same axis. With a diagonal of
    // 200 and a tolerance of 0.1, separation is 2 and anything within 4 is dropped. The angles of
    // a dropped vote still add their counts below.
    const bool near = std::any_of(positions.begin(), positions.end(), [&](const AxisLine& position) {
      return distance_to_line(vote.point, position) <= 2.0 * separation;
    });
    if (!near) positions.push_back({d, vote.point});
    for (const std::int32_t n : fold_counts_from_angles(vote.angles)) {
      if (std::find(counts.begin(), counts.end(), n) == counts.end()) counts.push_back(n);
    }
  }

  // First pass: a coarse fit per position and key, every count scored on the quarter set.
  std::vector<AxisCandidate> first;
  std::vector<std::size_t> first_position;
  std::vector<FoldCandidate> folds;
  for (std::size_t p = 0; p < positions.size(); ++p) {
    for (const std::int32_t n : counts) {
      // Each even fold includes the half turn, so all even counts at one position share the axis
      // fitted to it. An odd count has no half turn and is fitted to its own: 5 uses two fifths,
      // 144 degrees.
      const std::int32_t key = n % 2 == 1 ? n : 2;
      std::size_t at = first.size();
      for (std::size_t c = 0; c < first.size(); ++c) {
        if (first_position[c] == p && first[c].key == key) at = c;
      }
      if (at == first.size()) {
        AxisCandidate made;
        made.key = key;
        made.axis = positions[p];
        // Wide search radius, few samples. The result is stored even when the fit fails, so other
        // counts with the same key do not repeat it.
        made.refined = refine_rotation_axis(index, surface.eighth, made.axis, key_turn(key), tol, D / 20.0, true);
        first.push_back(std::move(made));
        first_position.push_back(p);
      }
      if (!first[at].refined) continue;
      // The scored turns stay in first[at], so the half turn measured for count 2 serves again for
      // 4 and 6.
      const RotationFoldScore score = score_rotation_fold(
          n, A, kFirstPassCoverage, {first[at], surface.quarter, surface.quarter_share, index, tol});
      if (score.ok) folds.push_back({at, n, score.matched_area / A});
    }
  }
  if (folds.empty()) return std::nullopt;
  // Points into `folds`, which must not grow from here on; the second pass tells the best fold by
  // its address.
  const FoldCandidate* best = &folds.front();
  for (const FoldCandidate& fold : folds) {
    // On equal coverage the higher count wins, since a surface with a 4-fold axis matches as
    // 2-fold just as well.
    if (fold.coverage > best->coverage || (fold.coverage == best->coverage && fold.count > best->count)) best = &fold;
  }
  const double threshold = best->coverage - kSecondPassWindow;
  // Measured on the quarter set like the folds it is held against. On a round part practically any
  // count scores well, so when this turn reaches the threshold only the best fold goes on to the
  // second pass.
  const TurnScore golden = score_rotation_turn(index, surface.quarter, surface.quarter_share,
                                               first[best->candidate].axis, kGoldenAngle, tol);
  const bool looks_round = golden.matched_area / A >= threshold;

  // Second pass: a fine fit per first-pass candidate, the counts scored over the full set.
  std::vector<std::optional<std::size_t>> second_of(first.size());
  std::vector<AxisCandidate> second;
  std::optional<Chosen> chosen;
  for (const FoldCandidate& fold : folds) {
    if (fold.coverage < threshold || (looks_round && &fold != best)) continue;
    // Fitted when the first fold asks for it and shared by later folds of the same candidate. The
    // new candidate starts with an empty turn cache, as cached scores hold only for one axis and
    // one sample set.
    if (!second_of[fold.candidate]) {
      AxisCandidate made;
      made.key = first[fold.candidate].key;
      made.axis = first[fold.candidate].axis;
      made.refined = refine_rotation_axis(index, surface.half, made.axis, key_turn(made.key), tol, 4.0 * tol, true);
      second_of[fold.candidate] = second.size();
      second.push_back(std::move(made));
    }
    // Taken after the push above, which may move the vector's elements.
    AxisCandidate& candidate = second[*second_of[fold.candidate]];
    if (!candidate.refined) continue;
    const RotationFoldScore score = score_rotation_fold(
        fold.count, A, kLeastCoverage, {candidate, surface.samples.samples, surface.full_share, index, tol});
    if (!score.ok) continue;
    const double coverage = score.matched_area / A;
    const double deviation = score.matched_area > 0.0 ? std::sqrt(score.gap_squares / score.matched_area) : 0.0;
    if (coverage < kLeastCoverage) continue;
    if (!chosen || replaces(coverage, fold.count, deviation, chosen->coverage, chosen->count, chosen->deviation)) {
      chosen = Chosen{candidate.axis, fold.count, score.matched_area, coverage, deviation};
    }
  }
  return chosen;
}

}  // namespace rotation_axes_detail

// Averages the n - 1 turns of a fold, taking turns already scored for this candidate from its
// cache. An empty result means the coverage could not be reached. n must be at least 2, as the
// means divide by n - 1. One candidate must keep to one axis and one sample set, since the cache
// records neither.
RotationFoldScore score_rotation_fold(std::int32_t n, double total_area, double min_coverage,
                                      const FoldContext& context) {
  using namespace rotation_axes_detail;
  double weight_sum = 0.0, matched_sum = 0.0, gap_sum = 0.0;
  for (std::int32_t e = 1; 2 * e <= n; ++e) {
    // Lowest terms let counts share turns: 2/8 of count 8 is looked up as 1/4, which count 4 has
    // already scored.
    const std::int32_t g = std::gcd(e, n);
    const std::int32_t numerator = e / g, denominator = n / g;
    std::vector<CachedTurn>& cache = context.candidate.turn_cache;
    const auto cached = std::find_if(cache.begin(), cache.end(), [&](const CachedTurn& turn) {
      return turn.numerator == numerator && turn.denominator == denominator;
    });
    TurnScore turn;
    if (cached != cache.end()) {
      turn = cached->score;
    } else {
      turn = score_rotation_turn(context.index, context.samples, context.area_per_sample, context.candidate.axis,
                                 turn_angle(numerator, denominator), context.tolerance);
      cache.push_back({numerator, denominator, turn});
    }
    const double weight = 2 * e == n ? 1.0 : 2.0;
    weight_sum += weight;
    matched_sum += turn.matched_area * weight;
    // Credits the turns still to come with a full match. For n = 4 and a minimum of 0.57, a first
    // turn matching 0.2 of the area allows at most 1 + 0.4 = 1.4, short of the 1.71 needed, so the
    // half turn is never scored.
    if (min_coverage * total_area * (n - 1) > (n - 1 - weight_sum) * total_area + matched_sum) return {};
    gap_sum += turn.gap_squares * weight;
  }
  return {true, matched_sum / (n - 1), gap_sum / (n - 1)};
}

// Returns at most one axis per direction, best coverage first. A surface without area gives an
// empty result.
RotationAxesResult find_rotation_axes(const std::vector<double>& vertices, const std::vector<std::uint32_t>& indices,
                                      double tolerance, const std::vector<RoundFaceAxis>& round_faces) {
  using namespace rotation_axes_detail;
  RotationAxesResult result;
  Surface surface;
  surface.samples = sample_surface(vertices, indices, tolerance);
  const std::vector<SurfaceSample>& all = surface.samples.samples;
  // Written as a negation so that an area that is not a number also ends here, before anything is
  // divided by it.
  if (!(surface.samples.total_area > 0.0)) return result;
  surface.area = surface.samples.total_area;
  surface.tolerance = surface.samples.tolerance;
  surface.diagonal = surface.samples.diagonal;
  result.total_area = surface.area;
  result.tolerance = surface.tolerance;
  result.sample_count = all.size();
  // Index 0 goes into all three subsets, so none is empty when the full set is not.
  for (std::size_t i = 0; i < all.size(); ++i) {
    if (i % 2 == 0) surface.half.push_back(all[i]);
    if (i % 4 == 0) surface.quarter.push_back(all[i]);
    if (i % 8 == 0) surface.eighth.push_back(all[i]);
  }
  const double A = surface.area;
  const double tol = surface.tolerance;
  surface.full_share = A / static_cast<double>(all.size());
  surface.quarter_share = A / static_cast<double>(surface.quarter.size());
  surface.centre = mean_point(all);
  surface.box_centre = scale3(add3(surface.samples.box_min, surface.samples.box_max), 0.5);
  SurfaceIndex index = build_surface_index(surface.samples);

  std::vector<Vec3> directions;
  const auto add_direction = [&directions](const Vec3& candidate) {
    // A zero vector has no direction and is dropped. The absolute value below makes opposite
    // vectors one direction, as both describe the same line.
    const Vec3 d = unit_vector_or_zero(candidate);
    if (d == Vec3{}) return;
    const bool seen = std::any_of(directions.begin(), directions.end(),
                                  [&d](const Vec3& earlier) { return std::abs(dot3(d, earlier)) >= kCos3; });
    if (!seen) directions.push_back(d);
  };
  std::array<double, 9> scatter = scatter_about(all, surface.centre);
  const std::array<double, 9> vectors = jacobi_eigen3(scatter);
  // The eigenvectors are the columns of a matrix stored by rows, so the first is made of elements
  // 0, 3 and 6. They are added before the coordinate axes and therefore win when the two lie
  // within 3 degrees.
  for (std::size_t column = 0; column < 3; ++column) add_direction({vectors[column], vectors[3 + column], vectors[6 + column]});
  add_direction({1.0, 0.0, 0.0});
  add_direction({0.0, 1.0, 0.0});
  add_direction({0.0, 0.0, 1.0});

  for (const Vec3& d : directions) {
    std::optional<Chosen> chosen = best_along(surface, index, d);
    if (!chosen) continue;
    const std::int32_t n = chosen->count;

    // Square to a coordinate axis when that costs almost nothing.
    const std::size_t i = dominant_axis(chosen->axis.direction);
    if (std::abs(chosen->axis.direction[i]) >= kCos1) {
      AxisLine trial{{}, chosen->axis.origin};
      trial.direction[i] = 1.0;
      // Only the position is fitted again, so the direction stays exactly on the coordinate axis.
      // Should the fit fail, the chosen axis stays as it was.
      if (refine_rotation_axis(index, surface.half, trial, turn_angle(n / 2, n), tol, 2.0 * tol, false)) {
        try_trial_axis(surface, index, trial, *chosen);
      }
    }
    // Onto the axis of a whole round face that lies along it, so copies patterned about it meet the
    // body exactly.
    if (!round_faces.empty()) {
      const RoundFaceAxis* nearest = nullptr;
      double nearest_distance = 0.0;
      for (const RoundFaceAxis& face : round_faces) {
        const Vec3 along = unit_vector_or_zero(face.direction);
        // Also passes over a face whose direction is zero, since its dot product is then zero.
        if (std::abs(dot3(along, chosen->axis.direction)) < kCos1) continue;
        const double distance = distance_to_line(face.point, chosen->axis);
        if (distance <= 2.0 * tol && (!nearest || distance <= nearest_distance)) {
          nearest = &face;
          nearest_distance = distance;
        }
      }
      if (nearest) {
        Vec3 along = unit_vector_or_zero(nearest->direction);
        if (dot3(along, chosen->axis.direction) < 0.0) along = scale3(along, -1.0);
        // The face's own line is tried without another fit, which would move it off the face
        // again.
        try_trial_axis(surface, index, {along, nearest->point}, *chosen);
      }
    }

    RotationAxis axis;
    const TurnScore golden = score_rotation_turn(index, all, surface.full_share, chosen->axis, kGoldenAngle, tol);
    // A surface that matches the golden turn almost as well as its own fold is taken as round. Its
    // count becomes 0 and the golden turn's figures replace those of the fold.
    if (golden.matched_area >= chosen->matched - kRoundLoss * A) {
      axis.round = true;
      axis.count = 0;
      chosen->matched = golden.matched_area;
      chosen->coverage = golden.matched_area / A;
      chosen->deviation = golden.matched_area > 0.0 ? std::sqrt(golden.gap_squares / golden.matched_area) : 0.0;
    } else {
      axis.count = n;
    }
    Vec3 direction = chosen->axis.direction;
    // Both signs describe the same line; making the largest component positive gives one form, so
    // (0, 0, -1) is reported as (0, 0, 1).
    if (direction[dominant_axis(direction)] < 0.0) direction = scale3(direction, -1.0);
    const Vec3 origin = chosen->axis.origin;
    axis.direction = direction;
    // Slides the origin along the axis to the point nearest the mean sample point; the line itself
    // does not change.
    axis.origin = add3(origin, scale3(direction, dot3(sub3(surface.centre, origin), direction)));
    axis.coverage = chosen->coverage;
    axis.deviation = chosen->deviation;
    axis.matched_area = chosen->matched;
    axis.unmatched_area = std::max(A - chosen->matched, 0.0);
    // Needed again because the golden turn may match slightly less than the fold that had passed.
    if (axis.coverage < kLeastCoverage) continue;

    // Fitting can tilt different starting directions onto the same axis. Only directions are
    // compared, so of two parallel axes in different places one is kept.
    const auto same_direction = std::find_if(result.axes.begin(), result.axes.end(), [&](const RotationAxis& earlier) {
      return std::abs(dot3(earlier.direction, axis.direction)) >= kCos2;
    });
    if (same_direction == result.axes.end()) {
      result.axes.push_back(axis);
    } else if (replaces(axis.coverage, axis.count, axis.deviation, same_direction->coverage, same_direction->count,
                        same_direction->deviation)) {
      *same_direction = axis;
    }
  }
  // On equal coverage, counted axes come before round ones and higher counts before lower; what is
  // still equal keeps the order in which the directions were tried.
  std::stable_sort(result.axes.begin(), result.axes.end(), [](const RotationAxis& a, const RotationAxis& b) {
    if (a.coverage != b.coverage) return a.coverage > b.coverage;
    if (a.round != b.round) return !a.round;
    return a.count > b.count;
  });
  return result;
}

}  // namespace kelvo::analysis
