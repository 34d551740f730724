#include <algorithm>
#include <cmath>
#include <optional>
#include <unordered_map>

#include "analysis/rotation_axes.hpp"

namespace kelvo::analysis {
namespace axis_votes_detail {

constexpr double kCos2 = 0.9993908270190958;
constexpr double kPi = 3.14159265358979323846;
constexpr std::size_t kVoters = 1024;

struct VoteRecord {
  double pu = 0.0, pv = 0.0;  // the point along u and v
  double axial = 0.0;         // the normal along the direction
  double nu = 0.0, nv = 0.0;  // the normal's in-plane part, unit
};

struct PairCentre {
  double cu = 0.0, cv = 0.0;
  std::int64_t iu = 0, iv = 0;
  double sin_t = 0.0, cos_t = 0.0;  // of the turn
};

// The turn's angle in degrees. Only the pairs near a peak need it, a few of every pair met, and the
// arc tangent costs as much as the rest of a pair's centre.
double turn_degrees(const PairCentre& centre) { return std::abs(std::atan2(centre.sin_t, centre.cos_t)) * 180.0 / kPi; }

struct Peak {
  std::int64_t iu = 0, iv = 0;
  double sum_u = 0.0, sum_v = 0.0;
  std::size_t count = 0;
  std::vector<double> angles;
};

// The centre of the turn that takes i's point onto j's with its normal, when the pair can be images
// of each other under a turn about the direction.
std::optional<PairCentre> pair_centre(const VoteRecord& i, const VoteRecord& j, double bu, double bv, double diagonal,
                                      double cell) {
  const double s = std::abs(i.axial) > 0.2 && i.axial * j.axial < 0.0 ? -1.0 : 1.0;
  if (std::abs(i.axial - s * j.axial) > 0.26) return std::nullopt;
  const double cos_t = i.nu * (s * j.nu) + i.nv * (s * j.nv);
  const double sin_t = i.nu * (s * j.nv) - i.nv * (s * j.nu);
  if (cos_t > kCos2) return std::nullopt;
  const double a = 1.0 - cos_t;
  const double wu = j.pu - (i.pu * cos_t - i.pv * sin_t);
  const double wv = j.pv - (i.pu * sin_t + i.pv * cos_t);
  PairCentre centre;
  centre.cu = (a * wu - sin_t * wv) / (2.0 * a);
  centre.cv = (a * wv + sin_t * wu) / (2.0 * a);
  if (!(std::abs(centre.cu - bu) <= diagonal) || !(std::abs(centre.cv - bv) <= diagonal)) return std::nullopt;
  centre.iu = static_cast<std::int64_t>(std::floor((centre.cu - bu) / cell));
  centre.iv = static_cast<std::int64_t>(std::floor((centre.cv - bv) / cell));
  centre.sin_t = sin_t;
  centre.cos_t = cos_t;
  return centre;
}

}  // namespace axis_votes_detail

std::vector<AxisPositionVote> vote_axis_positions(const std::vector<SurfaceSample>& samples, const Vec3& d,
                                                  double tolerance, double diagonal, const Vec3& box_centre) {
  using namespace axis_votes_detail;
  const PerpendicularPair basis = perpendicular_basis(d);
  const Vec3& u = basis.u;
  const Vec3& v = basis.w;
  const std::size_t stride = std::max<std::size_t>(1, samples.size() / kVoters);
  std::vector<VoteRecord> records;
  for (std::size_t i = 0; i < samples.size(); i += stride) {
    const Vec3& m = samples[i].normal;
    const double mu = dot3(m, u), mv = dot3(m, v);
    const double length = std::sqrt(mu * mu + mv * mv);
    if (length < 0.25) continue;
    const Vec3& p = samples[i].point;
    records.push_back({dot3(p, u), dot3(p, v), dot3(m, d), mu / length, mv / length});
  }
  const double cell = std::max(diagonal / 100.0, 2.0 * tolerance);
  const double bu = dot3(box_centre, u), bv = dot3(box_centre, v);
  const auto half = static_cast<std::int64_t>(std::ceil(diagonal / cell)) + 2;
  const std::int64_t row = 2 * half + 1;
  const auto key_of = [&](std::int64_t iu, std::int64_t iv) {
    return static_cast<std::uint64_t>((iu + half) * row + (iv + half));
  };
  const auto each_pair = [&](auto&& act) {
    for (std::size_t i = 0; i < records.size(); ++i) {
      for (std::size_t j = i + 1; j < records.size(); ++j) {
        if (const std::optional<PairCentre> centre = pair_centre(records[i], records[j], bu, bv, diagonal, cell)) act(*centre);
      }
    }
  };

  std::unordered_map<std::uint64_t, double> votes;
  each_pair([&](const PairCentre& centre) { votes[key_of(centre.iu, centre.iv)] += 1.0; });
  if (votes.empty()) return {};
  std::vector<std::pair<double, std::uint64_t>> scored;
  scored.reserve(votes.size());
  for (const auto& [key, count] : votes) {
    const auto iu = static_cast<std::int64_t>(key / static_cast<std::uint64_t>(row)) - half;
    const auto iv = static_cast<std::int64_t>(key % static_cast<std::uint64_t>(row)) - half;
    double score = 0.0;
    for (std::int64_t du = -1; du <= 1; ++du) {
      for (std::int64_t dv = -1; dv <= 1; ++dv) {
        if (const auto found = votes.find(key_of(iu + du, iv + dv)); found != votes.end()) score += found->second;
      }
    }
    scored.emplace_back(score, key);
  }
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<Peak> peaks;
  for (const auto& [score, key] : scored) {
    if (peaks.size() >= 2) break;
    const auto iu = static_cast<std::int64_t>(key / static_cast<std::uint64_t>(row)) - half;
    const auto iv = static_cast<std::int64_t>(key % static_cast<std::uint64_t>(row)) - half;
    const bool near_taken = std::any_of(peaks.begin(), peaks.end(), [&](const Peak& peak) {
      return std::abs(iu - peak.iu) <= 2 && std::abs(iv - peak.iv) <= 2;
    });
    if (!near_taken) peaks.push_back({iu, iv, 0.0, 0.0, 0, {}});
  }
  each_pair([&](const PairCentre& centre) {
    std::optional<double> angle;
    for (Peak& peak : peaks) {
      if (std::abs(centre.iu - peak.iu) > 1 || std::abs(centre.iv - peak.iv) > 1) continue;
      peak.sum_u += centre.cu;
      peak.sum_v += centre.cv;
      ++peak.count;
      if (!angle) angle = turn_degrees(centre);
      peak.angles.push_back(*angle);
    }
  });
  std::vector<AxisPositionVote> positions;
  for (Peak& peak : peaks) {
    const double count = static_cast<double>(std::max<std::size_t>(peak.count, 1));
    const double mu = peak.sum_u / count, mv = peak.sum_v / count;
    positions.push_back(
        {add3(add3(scale3(u, mu), scale3(v, mv)), scale3(d, dot3(d, box_centre))), std::move(peak.angles)});
  }
  return positions;
}

std::vector<std::int32_t> fold_counts_from_angles(const std::vector<double>& angles) {
  if (angles.size() < 8) return {};
  // An angle is a hit for n when it lies within the window of a positive multiple of the step. The
  // window is at most a quarter step, so that multiple is the angle's nearest and each angle meets
  // at most one window. A rounded difference grows with the angle, so over the sorted angles each
  // window's hits are one run, found by bisection with the very test written out per angle:
  // the counts are those of every angle tried against every multiple, which was the symmetry
  // queries' main cost.
  std::vector<double> sorted;
  sorted.reserve(angles.size());
  for (const double a : angles) {
    if (std::isfinite(a)) sorted.push_back(a);
  }
  std::sort(sorted.begin(), sorted.end());
  std::vector<std::pair<double, std::int32_t>> scored;
  for (std::int32_t n = 2; n <= 100; ++n) {
    const double step = 360.0 / n;
    const double window = std::min(90.0 / n, 2.0);
    std::size_t hits = 0;
    if (!sorted.empty()) {
      const double last = std::ceil(sorted.back() / step) + 1.0;
      for (double k = 1.0; k <= last; k += 1.0) {
        const double centre = k * step;
        const auto from = std::partition_point(sorted.begin(), sorted.end(),
                                               [&](double a) { return a - centre < -window; });
        const auto to = std::partition_point(from, sorted.end(), [&](double a) { return a - centre <= window; });
        hits += static_cast<std::size_t>(to - from);
      }
    }
    const double chance = static_cast<double>(n / 2) * 2.0 * window / 180.0;
    scored.emplace_back(static_cast<double>(hits) / static_cast<double>(angles.size()) - chance, n);
  }
  std::sort(scored.begin(), scored.end(), [](const auto& a, const auto& b) {
    return a.first != b.first ? a.first > b.first : a.second < b.second;
  });
  std::vector<std::int32_t> counts;
  for (const auto& [score, n] : scored) {
    if (counts.size() >= 3 || !(score > 0.05)) break;
    counts.push_back(n);
  }
  return counts;
}

}  // namespace kelvo::analysis
