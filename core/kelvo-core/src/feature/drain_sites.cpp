/*
 * Finds places where a drain hole can be drilled through a body's outer skin into an enclosed
 * void, and builds the cutting mesh for such a hole. The search casts a grid of rays downwards,
 * picks the lowest void floors, tests each with a bundle of rays along the skin's inward normal,
 * and then spreads the chosen sites apart. Geometry is reached through one interface, backed by an
 * exact solid or a triangle mesh, so the same rules apply to both. A search frame has to be built
 * before candidates are sought. Kernel errors travel through the error argument, which must be
 * checked before a result is used.
 */
#include "feature/drain_sites.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>

#include "mesh/signed_distance.hpp"

namespace kelvo::feature {

namespace {

constexpr double kRunSlack = 1e-7;
constexpr int kRimRays = 12;
constexpr int kGridSide = 16;
constexpr std::size_t kLowest = 16;
constexpr std::size_t kSpread = 48;

class ExactDrainGeometry : public DrainGeometry {
 public:
  explicit ExactDrainGeometry(const kernel::Solid& solid) : prober_(solid.shape) {}
  std::vector<std::vector<kernel::ProbeSpan>> classify(const std::vector<kernel::ProbeRay>& rays,
                                                        kernel::KernelError& error) override {
    return prober_.probe(rays, error);
  }
  kernel::NearestFacePoint nearest(const Vec3& point, kernel::KernelError& error) override {
    return prober_.nearest_face_point(point, error);
  }

 private:
  kernel::Prober prober_;
};

// Hands the shape to the kernel's free functions on each call, where ExactDrainGeometry keeps one
// prober for its whole life.
class UnsharedExactDrainGeometry : public DrainGeometry {
 public:
  explicit UnsharedExactDrainGeometry(const kernel::Solid& solid) : shape_(solid.shape) {}
  std::vector<std::vector<kernel::ProbeSpan>> classify(const std::vector<kernel::ProbeRay>& rays,
                                                        kernel::KernelError& error) override {
    return kernel::probe(shape_, rays, error);
  }
  kernel::NearestFacePoint nearest(const Vec3& point, kernel::KernelError& error) override {
    return kernel::nearest_face_point(shape_, point, error);
  }

 private:
  kernel::Shape shape_;
};

// Holds only a reference, so the mesh must outlive this object. The run classes are cast straight
// to span kinds, so their numbers must agree with the kernel's probe constants. It leaves error
// untouched.
class MeshDrainGeometry : public DrainGeometry {
 public:
  explicit MeshDrainGeometry(const mesh::ShelledMesh& mesh) : mesh_(mesh) {}
  std::vector<std::vector<kernel::ProbeSpan>> classify(const std::vector<kernel::ProbeRay>& rays,
                                                        kernel::KernelError&) override {
    std::vector<std::vector<kernel::ProbeSpan>> classified;
    classified.reserve(rays.size());
    for (const kernel::ProbeRay& ray : rays) {
      std::vector<kernel::ProbeSpan> spans;
      for (const mesh::ProbeRun& run : mesh_.classify_ray(ray.origin, ray.direction, ray.distance)) {
        spans.push_back({run.start, run.end, static_cast<std::int32_t>(run.run_class)});
      }
      classified.push_back(std::move(spans));
    }
    return classified;
  }
  kernel::NearestFacePoint nearest(const Vec3& point, kernel::KernelError&) override {
    kernel::NearestFacePoint found;
    found.on_outer_shell = true;
    const std::optional<mesh::NearestHit> hit =
        mesh_.bvh().nearest_within(point, std::numeric_limits<double>::infinity());
    if (!hit) return found;
    found.point = hit->point;
    found.normal = hit->normal;
    found.distance = hit->distance;
    // The sign of a shell's volume tells the outer skin from the wall of a void; a shell of zero
    // volume counts as not outer.
    found.on_outer_shell = mesh_.shell_volumes[mesh_.shell_of_triangle[hit->triangle]] > 0;
    return found;
  }

 private:
  const mesh::ShelledMesh& mesh_;
};

// The first run that holds the parameter, from the start of the list.
const kernel::ProbeSpan* run_at(const std::vector<kernel::ProbeSpan>& runs, double t) {
  for (const kernel::ProbeSpan& run : runs) {
    if (run.from <= t && run.to >= t) return &run;
  }
  return nullptr;
}

}  // namespace

std::unique_ptr<DrainGeometry> exact_drain_geometry(const kernel::Solid& solid) {
  return std::make_unique<ExactDrainGeometry>(solid);
}

std::unique_ptr<DrainGeometry> unshared_exact_drain_geometry(const kernel::Solid& solid) {
  return std::make_unique<UnsharedExactDrainGeometry>(solid);
}

std::unique_ptr<DrainGeometry> mesh_drain_geometry(const mesh::ShelledMesh& mesh) {
  return std::make_unique<MeshDrainGeometry>(mesh);
}

DrainFrame drain_frame(const Vec3& axis) {
  const Vec3 r = std::abs(axis.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  const Vec3 x = unit_vector_or_zero(cross3(axis, r));
  return {x, cross3(axis, x)};
}

// Snaps the point to the nearest face and rejects it in stages, from the cheap skin tests to the
// ray tests. When error reports a failure, the verdict has not been decided and the probe is only
// partly filled.
DrainSiteProbe probe_drain_site(DrainGeometry& geometry, const Vec3& point, double radius, double reach,
                                kernel::KernelError& error) {
  DrainSiteProbe probe;
  const kernel::NearestFacePoint nearest = geometry.nearest(point, error);
  if (error.reports_failure()) return probe;
  probe.point = nearest.point;
  probe.normal = nearest.normal;
  probe.distance = nearest.distance;
  probe.face = nearest.face;
  probe.outer = nearest.on_outer_shell;
  // A point exactly one radius away is still on the skin.
  if (probe.distance > radius) {
    probe.verdict = DrainVerdict::off_skin;
    return probe;
  }
  if (!probe.outer) {
    probe.verdict = DrainVerdict::inside_void;
    return probe;
  }
  const Vec3 axis = unit_vector_or_zero(scale3(probe.normal, -1.0));
  const DrainFrame frame = drain_frame(axis);
  // Rays start 0.5 outside the skin, so parameters along them, the hole's length included, count
  // from there and not from the skin.
  const Vec3 start = sub3(probe.point, scale3(axis, 0.5));
  std::vector<kernel::ProbeRay> rays;
  rays.reserve(1 + kRimRays);
  rays.push_back({start, axis, reach});
  for (int i = 0; i < kRimRays; ++i) {
    const double theta = i * 2 * std::numbers::pi / kRimRays;
    const Vec3 rim = add3(scale3(frame.x, std::cos(theta)), scale3(frame.y, std::sin(theta)));
    rays.push_back({add3(start, scale3(rim, radius)), axis, reach});
  }
  const std::vector<std::vector<kernel::ProbeSpan>> runs = geometry.classify(rays, error);
  if (error.reports_failure()) return probe;

  // Along the axis: through the first wall and straight into a void.
  const std::vector<kernel::ProbeSpan>& spine = runs[0];
  const auto wall = std::find_if(spine.begin(), spine.end(), [](const kernel::ProbeSpan& run) {
    return run.kind == kernel::probe_material && run.to > 0;
  });
  // The slack moves past the wall's own inclusive end; without it run_at would return the wall
  // again.
  const kernel::ProbeSpan* behind = wall == spine.end() ? nullptr : run_at(spine, wall->to + kRunSlack);
  if (!behind || behind->kind != kernel::probe_void) {
    probe.verdict = DrainVerdict::no_void_behind;
    return probe;
  }
  const double entry = behind->from;
  const double exit = behind->to;
  // On a curved or slanted wall the rim reaches the void later than the axis does, so the deepest
  // first entry of all rays decides. A rim ray without a void adds nothing here and fails the
  // check below.
  double depth = entry;
  for (std::size_t i = 1; i < runs.size(); ++i) {
    for (const kernel::ProbeSpan& run : runs[i]) {
      if (run.kind != kernel::probe_void || !(run.to > 0)) continue;
      depth = std::max(depth, run.from);
      break;
    }
  }
  // Goes up to 0.5 into the void, or half its thickness if that is less. A wall of 2 before a void
  // of 10 gives entry 2.5 and exit 12.5, hence length 3; a void only 0.4 thick would add 0.2.
  const double length = depth + std::min(0.5 * (exit - entry), 0.5);
  // The whole rim must stand in a void at the final depth, or the hole would end partly in
  // material.
  for (const std::vector<kernel::ProbeSpan>& ray : runs) {
    const kernel::ProbeSpan* at = run_at(ray, length);
    if (!at || at->kind != kernel::probe_void) {
      probe.verdict = DrainVerdict::void_edge;
      return probe;
    }
  }
  probe.verdict = DrainVerdict::placed;
  // Taking off the 0.5 lead-in turns the entry into the wall's thickness along the axis: 2 in the
  // example above.
  probe.hole = {probe.point, axis, length, entry - 0.5};
  return probe;
}

double drain_reach(const Box& bounds, double radius) {
  const Vec3 size = sub3(bounds.max, bounds.min);
  // The box diagonal bounds any straight path through the body, and the rest covers the lead-in
  // and rim. A box of 20 by 30 by 60 with radius 2 gives 70 + 1 + 4 + 1 = 76.
  return ((std::sqrt(dot3(size, size)) + 1) + 2 * radius) + 1;
}

// Projects the eight box corners onto u, v and down; the bits of the corner number choose min or
// max per axis. The third coordinate grows downwards, so box_min.z is the highest point: with down
// at -z and a body from z = 0 to 50, it is -50 and the extent is 50.
DrainSearchFrame drain_search_frame(const Box& bounds, const Vec3& down, double diameter, std::int32_t count) {
  DrainSearchFrame frame;
  frame.down = down;
  const Vec3 h = std::abs(down.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
  frame.u_axis = unit_vector_or_zero(cross3(down, h));
  frame.v_axis = cross3(down, frame.u_axis);
  frame.box_min = {1e300, 1e300, 1e300};
  frame.box_max = {-1e300, -1e300, -1e300};
  for (int corner = 0; corner < 8; ++corner) {
    const Vec3 p{corner & 1 ? bounds.max.x : bounds.min.x, corner & 2 ? bounds.max.y : bounds.min.y,
                 corner & 4 ? bounds.max.z : bounds.min.z};
    const Vec3 along{dot3(p, frame.u_axis), dot3(p, frame.v_axis), dot3(p, frame.down)};
    for (std::size_t i = 0; i < 3; ++i) {
      frame.box_min[i] = std::min(frame.box_min[i], along[i]);
      frame.box_max[i] = std::max(frame.box_max[i], along[i]);
    }
  }
  frame.extent = frame.box_max.z - frame.box_min.z;
  frame.diameter = diameter;
  frame.radius = diameter * 0.5;
  frame.reach = drain_reach(bounds, frame.radius);
  frame.count = count;
  return frame;
}

std::vector<DrainCandidate> drain_candidates(DrainGeometry& geometry, const DrainSearchFrame& frame,
                                             kernel::KernelError& error) {
  // Rays from a millimetre above the body's highest point straight down to a millimetre past its
  // lowest, u steps outer and v steps inner.
  const double c = frame.box_min.z - 1;
  std::vector<kernel::ProbeRay> rays;
  rays.reserve(kGridSide * kGridSide);
  for (int a = 0; a < kGridSide; ++a) {
    for (int b = 0; b < kGridSide; ++b) {
      // Samples cell centres, so no ray runs along the box's faces. The factor 0.0625 is 1 /
      // kGridSide and must change with it.
      const double s = frame.box_min.x + (frame.box_max.x - frame.box_min.x) * (a + 0.5) * 0.0625;
      const double t = frame.box_min.y + (frame.box_max.y - frame.box_min.y) * (b + 0.5) * 0.0625;
      const Vec3 origin = add3(add3(scale3(frame.u_axis, s), scale3(frame.v_axis, t)), scale3(frame.down, c));
      rays.push_back({origin, frame.down, frame.extent + 2});
    }
  }
  const std::vector<std::vector<kernel::ProbeSpan>> runs = geometry.classify(rays, error);
  if (error.reports_failure()) return {};

  // Under the lowest void of each ray, a floor of material that ends in the open air.
  std::vector<DrainCandidate> candidates;
  for (std::size_t k = 0; k < runs.size(); ++k) {
    const std::vector<kernel::ProbeSpan>& ray = runs[k];
    std::size_t j = ray.size();
    for (std::size_t i = ray.size(); i-- > 0;) {
      if (ray[i].kind == kernel::probe_void) {
        j = i;
        break;
      }
    }
    if (j == ray.size() || j + 1 >= ray.size() || ray[j + 1].kind != kernel::probe_material) continue;
    // The floor must be the last thing the ray meets. Spans of void 3 to 18, material 18 to 21,
    // then outside give a point at 21 on the skin and a floor of c + 18; more material further
    // down rejects the ray.
    if (j + 2 < ray.size() && ray[j + 2].kind != kernel::probe_outside) continue;
    candidates.push_back(
        {add3(rays[k].origin, scale3(frame.down, ray[j + 1].to)), c + ray[j].to, static_cast<std::int32_t>(k)});
  }
  // A larger floor value is lower, so the lowest comes first. The ray number settles ties, which
  // keeps the order the same from run to run.
  std::sort(candidates.begin(), candidates.end(), [](const DrainCandidate& p, const DrainCandidate& q) {
    return p.floor > q.floor || (p.floor == q.floor && p.ray < q.ray);
  });
  return candidates;
}

std::vector<DrainSiteProbe> search_drain_sites(DrainGeometry& geometry, const DrainSearchFrame& frame,
                                               kernel::KernelError& error) {
  const std::vector<DrainCandidate> candidates = drain_candidates(geometry, frame, error);
  if (error.reports_failure() || candidates.empty()) return {};

  // The low band, then its sixteen lowest and up to 48 spread evenly over the rest.
  const double band = std::max(0.1 * frame.extent, 2 * frame.diameter);
  std::size_t n = 0;
  while (n < candidates.size() && candidates[n].floor >= candidates[0].floor - band) ++n;
  std::vector<std::size_t> order;
  for (std::size_t i = 0; i < std::min(n, kLowest); ++i) order.push_back(i);
  if (n > kLowest) {
    const std::size_t m = std::min(n - kLowest, kSpread);
    // Multiplying before dividing spreads the picks evenly. For n = 100, 48 picks share 84 places:
    // 16, 17, 19 and so on up to 98. As m never exceeds the places left, no index repeats.
    for (std::size_t i = 0; i < m; ++i) order.push_back(kLowest + i * (n - kLowest) / m);
  }
  std::vector<DrainSiteProbe> kept;
  for (const std::size_t i : order) {
    DrainSiteProbe site = probe_drain_site(geometry, candidates[i].point, frame.radius, frame.reach, error);
    // One failed probe discards the sites already found, so the caller gets either a complete
    // search or nothing.
    if (error.reports_failure()) return {};
    if (site.verdict == DrainVerdict::placed) kept.push_back(site);
  }
  if (kept.empty()) return {};

  // The lowest first, then each next the one farthest from those chosen, at least three
  // diameters away; of equally far ones the earliest.
  std::vector<DrainSiteProbe> chosen{kept[0]};
  // Returns at least one site even for a count below one, and fewer than asked when no kept site
  // is far enough away. With a positive diameter, a chosen site has distance zero to itself and
  // cannot be picked twice.
  while (chosen.size() < static_cast<std::size_t>(std::max(frame.count, 1))) {
    std::optional<std::size_t> best;
    double best_distance = 0;
    for (std::size_t j = 0; j < kept.size(); ++j) {
      double d = std::numeric_limits<double>::infinity();
      for (const DrainSiteProbe& site : chosen) {
        const Vec3 gap = sub3(kept[j].hole.at, site.hole.at);
        d = std::min(d, std::sqrt(dot3(gap, gap)));
      }
      if (d >= 3 * frame.diameter && (!best || d > best_distance)) {
        best = j;
        best_distance = d;
      }
    }
    if (!best) break;
    chosen.push_back(kept[*best]);
  }
  return chosen;
}

// Builds a closed prism of 48 sides from 0.5 outside the skin over the hole's length, so a length
// of 3 ends 2.5 inside. Its corners lie on the radius, unlike those of socket_prism, so the flats
// run slightly inside it.
mesh::Triangles drain_tool_mesh(const DrainHole& hole, double radius) {
  constexpr std::uint32_t sides = 48;
  const DrainFrame frame = drain_frame(hole.axis);
  const Vec3 bottom = sub3(hole.at, scale3(hole.axis, 0.5));
  const Vec3 top = add3(bottom, scale3(hole.axis, hole.length));
  mesh::Triangles tool;
  tool.positions.reserve(3 * (2 + 2 * sides));
  const auto vertex = [&tool](const Vec3& p) { tool.positions.insert(tool.positions.end(), {p.x, p.y, p.z}); };
  vertex(bottom);
  vertex(top);
  for (std::uint32_t k = 0; k < sides; ++k) {
    const double angle = 2 * std::numbers::pi * k / sides;
    const Vec3 offset = add3(scale3(frame.x, radius * std::cos(angle)), scale3(frame.y, radius * std::sin(angle)));
    vertex(add3(bottom, offset));
    vertex(add3(top, offset));
  }
  tool.triangles.reserve(3 * 4 * sides);
  for (std::uint32_t k = 0; k < sides; ++k) {
    const std::uint32_t j = (k + 1) % sides;
    const std::uint32_t bk = 2 + 2 * k, tk = 3 + 2 * k, bj = 2 + 2 * j, tj = 3 + 2 * j;
    // Each side gives two wall triangles and one in each cap, wound to face outwards. The indices
    // rely on the two centres coming first and on bottom and top corners alternating.
    tool.triangles.insert(tool.triangles.end(), {bk, bj, tj, bk, tj, tk, 1, tk, tj, 0, bj, bk});
  }
  return tool;
}

}  // namespace kelvo::feature
