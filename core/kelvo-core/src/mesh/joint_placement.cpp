#include "mesh/joint_placement.hpp"

#include <algorithm>
#include <cmath>

#include "vector_ops.hpp"

namespace kelvo::mesh {
namespace joint_placement_detail {

using namespace vector_ops;

// The first pass round a ring may lay this many joints, and a ring may hold this many links.
constexpr std::size_t kFirstPassJoints = 1003;
constexpr std::uint64_t kMostRingLinks = 1001;

double polyline_length(const std::vector<Vec3>& samples) {
  double total = 0.0;
  for (std::size_t i = 1; i < samples.size(); ++i) total += length3(sub3(samples[i], samples[i - 1]));
  return total;
}

// Whether chords of `chord` laid from the start fall short of closing `links` links round a ring
// of `length`: joint `links` exists and lies before the ring's end.
bool falls_short(const std::vector<Vec3>& doubled, double chord, std::uint64_t links, double length) {
  const JointRun run = place_joints_by_chord(doubled, chord, links + 1);
  return run.joints.size() > links && run.arcs[links] < length;
}

}  // namespace joint_placement_detail

JointRun place_joints_by_chord(const std::vector<Vec3>& samples, double pitch, std::size_t most) {
  using namespace joint_placement_detail;
  JointRun run;
  if (samples.empty() || !(pitch > 0.0) || most == 0) return run;
  run.total = polyline_length(samples);
  run.joints.push_back(samples.front());
  run.arcs.push_back(0.0);
  const double pitch_squared = pitch * pitch;
  // The last joint lies on the segment ending at sample `next`; `from` is where the search walks
  // on from (the joint itself, then each sample passed) and `from_arc` its arc length.
  std::size_t next = 1;
  Vec3 from = samples.front();
  double from_arc = 0.0;
  while (run.joints.size() < most) {
    const Vec3 joint = run.joints.back();
    std::size_t q = next;
    while (q < samples.size()) {
      const Vec3 d = sub3(samples[q], joint);
      if (dot3(d, d) >= pitch_squared) break;
      from_arc += length3(sub3(samples[q], from));
      from = samples[q];
      ++q;
    }
    if (q == samples.size()) break;
    // The point of segment [from, samples[q]] one pitch from the joint: the root of
    // |g + w t|^2 = pitch^2 on [0, 1].
    const Vec3 g = sub3(from, joint), t = sub3(samples[q], from);
    const double m = dot3(t, t), gt = 2.0 * dot3(g, t);
    double w = 0.0;
    if (m > 0.0) {
      w = (std::sqrt(std::max(0.0, gt * gt - 4.0 * m * (dot3(g, g) - pitch_squared))) - gt) / (2.0 * m);
      w = std::clamp(w, 0.0, 1.0);
    }
    const Vec3 placed = add3(from, scale3(t, w));
    const double arc = from_arc + w * std::sqrt(m);
    run.joints.push_back(placed);
    run.arcs.push_back(arc);
    from = placed;
    from_arc = arc;
    next = q;
  }
  run.reached = run.arcs.back();
  return run;
}

RingJoints space_ring_joints(const std::vector<Vec3>& ring, double pitch, double minimum_pitch, RingSpacing& spacing) {
  using namespace joint_placement_detail;
  spacing = RingSpacing::too_few_links;
  const double ring_length = polyline_length(ring);
  if (ring.size() <= 2 || !(pitch > 0.0) || !(ring_length > 0.0)) return {};
  // Round twice, so chords can be laid past the start.
  std::vector<Vec3> doubled = ring;
  doubled.insert(doubled.end(), ring.begin() + 1, ring.end());

  const JointRun first = place_joints_by_chord(doubled, pitch, kFirstPassJoints);
  double estimate = static_cast<double>(first.joints.size() - 1);
  for (std::size_t i = 1; i < first.arcs.size(); ++i) {
    if (first.arcs[i] < ring_length) continue;
    const double step = first.arcs[i] - first.arcs[i - 1];
    estimate = static_cast<double>(i - 1) + (step > 0.0 ? (ring_length - first.arcs[i - 1]) / step : 0.0);
    break;
  }

  double wanted = std::round(estimate);
  bool retried = false;
  std::uint64_t links = 0;
  double chord = 0.0;
  for (;;) {
    if (wanted < 3.0) return {};
    links = std::min<std::uint64_t>(static_cast<std::uint64_t>(wanted), kMostRingLinks);
    // n chords of length / n cover at least the ring, so that chord is never short: halve down to
    // one that is, then close in between.
    double high = ring_length / static_cast<double>(links), low = high / 2.0;
    for (int halving = 0; halving < 60 && !falls_short(doubled, low, links, ring_length); ++halving) {
      high = low;
      low /= 2.0;
    }
    for (int step = 0; step < 200 && high - low > (high + 1.0) * 1e-13; ++step) {
      const double middle = (low + high) / 2.0;
      (falls_short(doubled, middle, links, ring_length) ? low : high) = middle;
    }
    chord = (low + high) / 2.0;
    if (minimum_pitch > chord + 1e-9 && !retried) {
      wanted = static_cast<double>(links - 1);
      retried = true;
      continue;
    }
    break;
  }

  JointRun closing = place_joints_by_chord(doubled, chord, links);
  if (closing.joints.size() != links ||
      std::abs(length3(sub3(closing.joints.back(), ring.front())) - chord) > (chord + 1.0) * 1e-7) {
    spacing = RingSpacing::not_even;
    return {};
  }
  RingJoints spaced;
  spaced.joints = std::move(closing.joints);
  spaced.joints.push_back(ring.front());
  spaced.arcs = std::move(closing.arcs);
  spaced.links = links;
  spaced.pitch = chord;
  spaced.length = ring_length;
  spacing = RingSpacing::spaced;
  return spaced;
}

}  // namespace kelvo::mesh
