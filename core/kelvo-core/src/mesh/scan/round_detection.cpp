// Round-face detection: a faceted cylinder, cone or sphere reaches this phase as a strip of narrow
// flat regions meeting smoothly. They are gathered into round faces with a fitted surface, then the
// pieces a scan's noise split apart are put back together. Nothing here ends the pass: a region no
// round face takes simply stays flat.
#include <algorithm>
#include <cmath>
#include <iterator>
#include <numeric>
#include <optional>
#include <set>
#include <unordered_map>
#include <unordered_set>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace round_detection_detail {

double radians(double degrees) { return degrees * (std::acos(-1.0) / 180.0); }

using List = std::vector<std::uint64_t>;

RoundKind kind_of(const RoundSurfaceFit& s) {
  if (s.sphere) return RoundKind::sphere;
  return s.is_cone() ? RoundKind::cone : RoundKind::cylinder;
}

bool vertices_on(const ScanPass& pass, const Region& region, const RoundSurfaceFit& s) {
  return std::all_of(region.vertices.begin(), region.vertices.end(), [&](std::uint32_t v) {
    return round_surface_distance(s, pass.vertices[v]) <= pass.options.tolerance;
  });
}

// A region whose corners all lie on the cylinder is a facet inscribed in it, and its normal is the
// surface's at the middle of the angle its corners span round the axis rather than at its centroid:
// a CAD mesher's wide facets on a small hole lean off the normal at their centroid by several
// degrees, however exactly their corners lie on it. One that lies on another surface where the two
// cross does not face that middle.
bool inscribed_in_cylinder(const ScanPass& pass, const Region& region, const RoundSurfaceFit& s, double cap) {
  if (s.sphere || s.slope != 0.0 || !vertices_on(pass, region, s)) return false;
  const auto angle_of = [&](const Point3& p) {
    const Vec3 d = sub3(p, s.axis_point);
    return std::atan2(dot3(d, s.perp2), dot3(d, s.perp1));
  };
  const double pi = std::acos(-1.0);
  const double centre = angle_of(region.centroid);
  double low = 0.0;
  double high = 0.0;
  for (std::uint32_t v : region.vertices) {
    double d = angle_of(pass.vertices[v]) - centre;
    if (d > pi) d -= 2 * pi;
    if (d < -pi) d += 2 * pi;
    low = std::min(low, d);
    high = std::max(high, d);
  }
  const double middle = centre + (low + high) / 2.0;
  const Vec3 facing = add3(scale3(s.perp1, std::cos(middle)), scale3(s.perp2, std::sin(middle)));
  return std::abs(dot3(facing, region.normal)) >= cap;
}

bool regions_on(const ScanPass& pass, const List& regions, const RoundSurfaceFit& s) {
  return std::all_of(regions.begin(), regions.end(),
                     [&](std::uint64_t r) { return vertices_on(pass, pass.regions[r], s); });
}

// The regions beside the list, smoothly, that no round face holds yet. The list is searched sorted:
// a face grown over a whole ball holds thousands of regions.
List round_face_candidates(const ScanPass& pass, const List& list) {
  List beside;
  for (std::uint64_t r : list) {
    for (std::uint64_t n : pass.regions[r].smooth_neighbours) {
      if (pass.region_round[n] == kNone) beside.push_back(n);
    }
  }
  std::sort(beside.begin(), beside.end());
  beside.erase(std::unique(beside.begin(), beside.end()), beside.end());
  List held = list;
  std::sort(held.begin(), held.end());
  List out;
  std::set_difference(beside.begin(), beside.end(), held.begin(), held.end(), std::back_inserter(out));
  return out;
}

// The points past which a round face's surface is settled: more regions move it too little to be
// worth a fit of their own.
constexpr std::size_t kSettledPoints = 2000;

// The most one region of a pair a round face is started on may outsize the other.
constexpr double kMostSeedAreaRatio = 100.0;

// What a fit reads of a list of regions: their normals and areas in list order, and the vertices
// of them all, each once and ascending, with their positions (what region_points gives).
class FitInput {
public:
  FitInput(const ScanPass& pass, const List& list) : pass_(&pass), vertices_(region_vertices(pass, list)) {
    for (std::uint64_t r : list) {
      normals_.push_back(pass.regions[r].normal);
      areas_.push_back(pass.regions[r].area);
    }
    gather(vertices_, points_);
  }

  const std::vector<Vec3>& normals() const { return normals_; }
  const std::vector<double>& areas() const { return areas_; }
  const std::vector<Point3>& points() const { return points_; }

  void add(std::uint64_t r) {
    const Region& region = pass_->regions[r];
    normals_.push_back(region.normal);
    areas_.push_back(region.area);
    // Counted only: the fit that follows asks the pass.
    pass_->step(vertices_.size() + region.vertices.size());
    spare_vertices_.clear();
    std::set_union(vertices_.begin(), vertices_.end(), region.vertices.begin(), region.vertices.end(),
                   std::back_inserter(spare_vertices_));
    gather(spare_vertices_, spare_points_);
    vertices_.swap(spare_vertices_);
    points_.swap(spare_points_);
  }

  // Undoes the last add.
  void drop_last() {
    normals_.pop_back();
    areas_.pop_back();
    vertices_.swap(spare_vertices_);
    points_.swap(spare_points_);
  }

private:
  void gather(const std::vector<std::uint32_t>& vertices, std::vector<Point3>& points) const {
    points.resize(vertices.size());
    for (std::size_t i = 0; i < vertices.size(); ++i) points[i] = pass_->vertices[vertices[i]];
  }

  const ScanPass* pass_;
  std::vector<Vec3> normals_;
  std::vector<double> areas_;
  std::vector<std::uint32_t> vertices_;
  std::vector<Point3> points_;
  std::vector<std::uint32_t> spare_vertices_;
  std::vector<Point3> spare_points_;
};

// What one fit of a round surface counts on the pass's gauge per point it reads: its iterations
// over them.
constexpr std::uint64_t kFitUnits = 16;

// fit_round_surface over what a fit reads of the regions, gathered already. False once stopped.
bool fit_round_surface_to(const ScanPass& pass, const List& regions, const FitInput& input, const Vec3& guess,
                          RoundKind kind, RoundSurfaceFit& out) {
  const double tolerance = pass.options.tolerance;
  const std::vector<Vec3>& normals = input.normals();
  const std::vector<double>& areas = input.areas();
  const std::vector<Point3>& points = input.points();
  if (pass.step(kFitUnits * points.size())) return false;
  RoundSurfaceFit fit;
  if (kind == RoundKind::sphere) {
    if (!fit_sphere(points, fit) || !(fit.deviation <= tolerance)) return false;
  } else if (kind == RoundKind::cylinder) {
    const Vec3 axis = axis_from_normals(normals, areas, guess);
    if (!(length3(axis) > 0.5)) return false;
    if (!fit_cylinder(points, axis, fit)) return false;
    // Facet normals give the axis exactly only where triangles run along it; on a mesh laid freely
    // over the surface (a CAD mesher's) they lean, by as much at any tolerance, so a fit on that axis
    // misses a small tolerance on points that lie on the surface exactly. The points set it right.
    if (fit.deviation > tolerance && !(refine_cylinder_fit(points, fit) && fit.deviation <= tolerance)) return false;
  } else {
    double total = 0.0;
    Vec3 mean;
    for (std::size_t i = 0; i < normals.size(); ++i) {
      mean = add3(mean, scale3(normals[i], areas[i]));
      total += areas[i];
    }
    if (!(total > 0.0)) return false;
    mean = scale3(mean, 1.0 / total);
    std::vector<Vec3> centred;
    centred.reserve(normals.size());
    for (const Vec3& n : normals) centred.push_back(sub3(n, mean));
    const Vec3 axis = axis_from_normals(centred, areas, guess);
    const double g = dot3(axis, mean);
    // Normals all square to the axis make a cylinder, all along it a plane: neither is a cone.
    if (!(length3(axis) > 0.5) || !(std::abs(g) < 0.99)) return false;
    if (!fit_cone(points, axis, g * g / (1.0 - g * g), fit)) return false;
    if (fit.deviation > tolerance) {
      if (points.size() < 7 || !refine_cone_fit(points, fit) || !(fit.deviation <= tolerance)) return false;
    }
    if (!(std::abs(fit.slope) > 1e-6)) return false;
  }
  if (!regions_fit_round_surface(pass, fit, regions, regions, kind, 2.0, false)) return false;
  out = fit;
  return true;
}

// What a region must show to follow a round surface of one kind: its normal within the kind's cap
// of the surface's at its centroid, or, where the test is loose, lying on the surface no deeper
// than the regions that do follow it (`depth`, -1 when none does).
struct FollowTest {
  FollowTest(const ScanPass& pass, RoundKind kind, bool loose)
      : kind(kind),
        cap(kind == RoundKind::sphere ? std::cos(radians(45.0))
            : kind == RoundKind::cone ? std::cos(radians(pass.options.flat_angle))
                                      : std::cos(radians(pass.options.flat_angle / 2.0))),
        loose(kind == RoundKind::cone || (kind == RoundKind::cylinder && loose)) {}

  bool passes_cap(const Region& region, const RoundSurfaceFit& s) const {
    return std::abs(dot3(round_surface_normal(s, region.centroid), region.normal)) >= cap;
  }
  bool follows(const ScanPass& pass, const Region& region, const RoundSurfaceFit& s, double limit, double depth) const {
    const double along = std::abs(dot3(round_surface_normal(s, region.centroid), region.normal));
    if (along >= cap) return true;
    if (kind == RoundKind::cylinder && inscribed_in_cylinder(pass, region, s, cap)) return true;
    if (!loose) return false;
    const double floor = std::min(limit, std::cos(radians(pass.options.crease_angle)));
    return !(along < floor) && !(round_surface_distance(s, region.centroid) > 2.0 * depth) && vertices_on(pass, region, s);
  }

  RoundKind kind;
  double cap;
  bool loose;
};

// A settled face's surface fitted again to all it holds, starting from where it stands: the
// refinement moves it a little for the points a quarter more regions bring. False when the surface
// so fitted misses a point by more than the tolerance or a region no longer follows it.
bool refine_round_surface(const ScanPass& pass, const List& regions, const FitInput& input,
                          const RoundSurfaceFit& current, RoundKind kind, RoundSurfaceFit& out) {
  const std::vector<Point3>& points = input.points();
  if (pass.step(kFitUnits * points.size())) return false;
  RoundSurfaceFit fit = current;
  if (kind == RoundKind::sphere) {
    if (!fit_sphere(points, fit)) return false;
  } else {
    fit.deviation = 0.0;
    for (const Point3& p : points) fit.deviation = std::max(fit.deviation, round_surface_distance(fit, p));
    if (kind == RoundKind::cylinder) {
      refine_cylinder_fit(points, fit);
    } else {
      refine_cone_fit(points, fit);
      if (!(std::abs(fit.slope) > 1e-6)) return false;
    }
  }
  if (!(fit.deviation <= pass.options.tolerance)) return false;
  if (!regions_fit_round_surface(pass, fit, regions, regions, kind, 2.0, false)) return false;
  out = fit;
  return true;
}

// A face grows over the regions beside it that lie on its surface, its surface fitted again with
// each region it takes, until a sweep over the regions beside it adds none. Once the face holds
// many points its surface is settled, and fitting it again for every region it takes would cost
// the square of its size (a face grown over a whole ball holds thousands of regions): a region
// the surface already takes as it stands (corners on it, normal following it) then joins without a
// fit of its own, and the surface is fitted again, from where it stands, once the points it holds
// have grown by a quarter and at the end of each sweep. A fit that would miss a point keeps the
// surface as it was, which every region the face holds still lies on. On a settled face the regions
// beside one that joined are tried in the same sweep, so a sweep reaches as far as the surface
// goes rather than one ring of regions further.
void grow_round_face(const ScanPass& pass, List& list, RoundSurfaceFit& surface, RoundKind kind) {
  const double sin_flat = std::sin(radians(pass.options.flat_angle));
  const FollowTest test(pass, kind, false);
  std::optional<FitInput> input;  // while the face is not settled: what its next fit reads
  std::size_t fitted_points = region_vertices(pass, list).size();
  bool settled = fitted_points > kSettledPoints;
  std::size_t pending = 0;  // points taken since a settled face's surface was last fitted
  double depth = -1.0;      // of the regions that follow the surface, for a loose test
  const auto depth_of = [&](std::uint64_t r) {
    const Region& region = pass.regions[r];
    return test.passes_cap(region, surface) ? round_surface_distance(surface, region.centroid) : -1.0;
  };
  const auto measure_depth = [&]() {
    depth = -1.0;
    if (!test.loose) return;
    for (std::uint64_t r : list) depth = std::max(depth, depth_of(r));
  };
  const auto settle = [&]() {
    const FitInput all(pass, list);
    RoundSurfaceFit fitted;
    if (refine_round_surface(pass, list, all, surface, kind, fitted)) surface = fitted;
    fitted_points = all.points().size();
    pending = 0;
    measure_depth();
  };
  if (settled) measure_depth();
  std::unordered_set<std::uint64_t> held;
  if (settled) held.insert(list.begin(), list.end());
  for (bool added = true; added;) {
    added = false;
    List queue = round_face_candidates(pass, list);
    std::unordered_set<std::uint64_t> seen;
    if (settled) seen.insert(queue.begin(), queue.end());
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::uint64_t c = queue[at];
      const Region& region = pass.regions[c];
      if (pass.step(1 + region.vertices.size())) return;
      if (kind == RoundKind::cylinder && std::abs(dot3(region.normal, surface.axis)) > sin_flat) continue;
      if (!vertices_on(pass, region, surface)) continue;
      if (!settled) {
        if (!input) input.emplace(pass, list);
        list.push_back(c);
        input->add(c);
        RoundSurfaceFit refit;
        if (!fit_round_surface_to(pass, list, *input, surface.axis, kind, refit)) {
          list.pop_back();
          input->drop_last();
          continue;
        }
        surface = refit;
        added = true;
        if (input->points().size() > kSettledPoints) {
          settled = true;
          fitted_points = input->points().size();
          input.reset();
          held.insert(list.begin(), list.end());
          measure_depth();
        }
        continue;
      }
      const double with = test.loose ? std::max(depth, depth_of(c)) : -1.0;
      if (!test.follows(pass, region, surface, 2.0, with)) continue;
      depth = with;
      list.push_back(c);
      held.insert(c);
      added = true;
      pending += region.vertices.size();
      if (4 * pending > fitted_points) settle();
      for (std::uint64_t n : region.smooth_neighbours) {
        if (pass.region_round[n] == kNone && !held.count(n) && seen.insert(n).second) queue.push_back(n);
      }
    }
    if (pending > 0) settle();
  }
}

// Whether some two regions of the list turn by the flat angle or more: a strip that does not turn
// is a shallow flat patch, not a round face. With `leaning`, by the flat angle beyond what the
// tolerance lets each one's plane lean: a region of a few triangles can lean across the band the
// tolerance allows by as much as its width gives, so on a scan a handful of them turn as the noise
// has it, and a patch of them reads as a small sphere. The pair is sought from the largest region
// and then from the one that turns farthest from it, which finds the two ends of a strip of
// normals in two sweeps rather than trying every pair: a face grown over a whole ball holds
// thousands of regions.
bool turns(const ScanPass& pass, const List& list, bool leaning) {
  if (list.size() < 2) return false;
  const double flat = radians(pass.options.flat_angle);
  const double tolerance = pass.options.tolerance;
  const auto lean = [&](std::uint64_t r) {
    return leaning ? std::atan2(2.0 * tolerance, std::sqrt(pass.regions[r].area)) : 0.0;
  };
  const auto angle = [&](std::uint64_t a, std::uint64_t b) {
    return std::acos(std::clamp(dot3(pass.regions[a].normal, pass.regions[b].normal), -1.0, 1.0));
  };
  std::uint64_t from = list.front();
  for (std::uint64_t r : list) {
    if (pass.regions[r].area > pass.regions[from].area) from = r;
  }
  for (int sweep = 0; sweep < 2; ++sweep) {
    std::uint64_t farthest = from;
    double reach = -1.0;
    for (std::uint64_t r : list) {
      const double beyond = angle(from, r) - lean(r);
      if (beyond - lean(from) >= flat) return true;
      if (beyond > reach) {
        reach = beyond;
        farthest = r;
      }
    }
    from = farthest;
  }
  return false;
}

// Whether every corner of the regions lies within the tolerance of one plane, their least-squares
// plane: the tolerance cannot tell such a patch from a flat one, however its small regions' normals
// turn. A scan's noise turns them, and a sphere or cylinder of a large radius fits the patch.
bool within_a_plane(const ScanPass& pass, const List& regions) {
  const std::vector<Point3> points = region_points(pass, regions);
  if (points.size() < 3) return true;
  Vec3 mean;
  for (const Point3& p : points) mean = add3(mean, p);
  mean = scale3(mean, 1.0 / static_cast<double>(points.size()));
  std::array<double, 9> m{};
  for (const Point3& p : points) {
    const Vec3 e = sub3(p, mean);
    for (std::size_t i = 0; i < 3; ++i) {
      for (std::size_t j = 0; j < 3; ++j) m[3 * i + j] += e[i] * e[j];
    }
  }
  Vec3 start;
  for (std::uint64_t r : regions) start = add3(start, scale3(pass.regions[r].normal, pass.regions[r].area));
  if (!(length3(unit_vector_or_zero(start)) > 0.5)) return false;
  const Vec3 x = least_spread_direction(m, start, 1e-12, 8);
  const double offset = dot3(x, mean);
  return std::all_of(points.begin(), points.end(),
                     [&](const Point3& p) { return std::abs(dot3(x, p) - offset) <= pass.options.tolerance; });
}

void keep_round_face(ScanPass& pass, List list, const RoundSurfaceFit& surface) {
  std::sort(list.begin(), list.end());
  const auto k = static_cast<std::int64_t>(pass.round_regions.size());
  for (std::uint64_t r : list) pass.region_round[r] = k;
  pass.round_surfaces.push_back(surface);
  pass.round_regions.push_back(std::move(list));
}

void rebuild_region_round(ScanPass& pass) {
  std::fill(pass.region_round.begin(), pass.region_round.end(), kNone);
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    for (std::uint64_t r : pass.round_regions[k]) pass.region_round[r] = static_cast<std::int64_t>(k);
  }
}

bool sphere_takes_region(const ScanPass& pass, std::uint64_t r, const RoundSurfaceFit& sphere) {
  const Region& region = pass.regions[r];
  if (!vertices_on(pass, region, sphere)) return false;
  // A strip whose corners all lie on the sphere but that faces across it (a bore's wall meshed from
  // rim to rim) is a face of its own, not a patch of the sphere.
  if (!(std::abs(dot3(round_surface_normal(sphere, region.centroid), region.normal)) >= std::cos(radians(45.0)))) {
    return false;
  }
  const double h = dot3(region.normal, sphere.axis_point) - region.offset;
  const double cut = std::acos(-1.0) * (sphere.radius * sphere.radius - h * h);
  return cut > 0.0 && region.area < 0.2 * cut;
}

double merge_limit(RoundKind kind) { return kind == RoundKind::cone ? std::cos(radians(45.0)) : 2.0; }

// Round face i lies on round face j's surface closely enough to be part of it.
bool lies_on(const ScanPass& pass, std::size_t i, std::size_t j) {
  const RoundSurfaceFit& sj = pass.round_surfaces[j];
  const RoundKind kj = kind_of(sj);
  return regions_on(pass, pass.round_regions[i], sj) &&
         regions_fit_round_surface(pass, sj, pass.round_regions[i], pass.round_regions[j], kj, merge_limit(kj),
                                   kj == RoundKind::cylinder);
}

// Round faces i and j on one surface that neither one's own fit, made over a few facets of a scan
// or of an evened-out mesh, holds to the tolerance: a fit over both does. Each such piece fits its
// few facets a little off the surface they share, and by as much as the next piece the other way,
// so a surface of two hundred facets would stay two hundred faces.
bool fits_together(const ScanPass& pass, std::size_t i, std::size_t j, std::optional<RoundSurfaceFit>& out) {
  const RoundSurfaceFit& si = pass.round_surfaces[i];
  const RoundSurfaceFit& sj = pass.round_surfaces[j];
  // A face of many points has a settled surface: what lies on it joins it as it stands, and
  // fitting it again for every piece it takes would cost the square of its size.
  std::size_t points = 0;
  for (std::uint64_t r : pass.round_regions[j]) points += pass.regions[r].vertices.size();
  if (points > kSettledPoints) return false;
  List both = pass.round_regions[j];
  both.insert(both.end(), pass.round_regions[i].begin(), pass.round_regions[i].end());
  std::sort(both.begin(), both.end());
  const FitInput input(pass, both);
  // Either face's kind: a narrow band of a cone, a chamfer meshed one triangle wide, reads in
  // pieces as cylinders leaning along it as well as it reads as the cone.
  for (const RoundSurfaceFit* s : {&sj, &si}) {
    const RoundKind kind = kind_of(*s);
    if (s == &si && kind == kind_of(sj)) break;
    if (kind == RoundKind::sphere) continue;
    RoundSurfaceFit fit;
    if (fit_round_surface_to(pass, both, input, s->axis, kind, fit) || refine_round_surface(pass, both, input, *s, kind, fit)) {
      out = fit;
      return true;
    }
  }
  return false;
}

// Drops the round faces marked dead, the others keeping their order, and numbers the regions'
// round faces again.
void compact_round_faces(ScanPass& pass, const std::vector<char>& dead) {
  std::size_t kept = 0;
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    if (dead[k]) continue;
    if (kept != k) {
      pass.round_regions[kept] = std::move(pass.round_regions[k]);
      pass.round_surfaces[kept] = pass.round_surfaces[k];
    }
    ++kept;
  }
  pass.round_regions.resize(kept);
  pass.round_surfaces.resize(kept);
  rebuild_region_round(pass);
}

// The round faces each round face meets across an edge of its regions, through any neighbour and
// through smooth ones only: ascending, without repeats.
struct FaceNeighbours {
  std::vector<std::vector<std::uint64_t>> all, smooth;
};
FaceNeighbours face_neighbours(const ScanPass& pass) {
  FaceNeighbours out;
  out.all.resize(pass.round_regions.size());
  out.smooth.resize(pass.round_regions.size());
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    for (std::uint64_t r : pass.round_regions[k]) {
      const Region& region = pass.regions[r];
      for (std::uint64_t n : region.neighbours) {
        if (pass.region_round[n] != kNone) out.all[k].push_back(static_cast<std::uint64_t>(pass.region_round[n]));
      }
      for (std::uint64_t n : region.smooth_neighbours) {
        if (pass.region_round[n] != kNone) out.smooth[k].push_back(static_cast<std::uint64_t>(pass.region_round[n]));
      }
    }
    for (auto* list : {&out.all[k], &out.smooth[k]}) {
      std::sort(list->begin(), list->end());
      list->erase(std::unique(list->begin(), list->end()), list->end());
      list->erase(std::remove(list->begin(), list->end(), k), list->end());
    }
  }
  return out;
}

void merge_sorted_into(std::vector<std::uint64_t>& into, const std::vector<std::uint64_t>& from) {
  std::vector<std::uint64_t> both;
  both.reserve(into.size() + from.size());
  std::set_union(into.begin(), into.end(), from.begin(), from.end(), std::back_inserter(both));
  into.swap(both);
}

// Small round faces lying on a larger one they meet join it, the first pair in order (smaller face,
// then larger) each time. A pair that failed stays failed until one of its faces changes, so only
// the faces a join changed, and those beside them, are looked at again, in order, which finds the
// same first pair a search over every pair would.
bool merge_pass(ScanPass& pass) {
  const std::size_t count = pass.round_regions.size();
  FaceNeighbours beside = face_neighbours(pass);
  std::vector<char> dead(count, 0);
  std::set<std::uint64_t> dirty;
  for (std::uint64_t k = 0; k < count; ++k) dirty.insert(k);
  bool any = false;
  while (!dirty.empty()) {
    const std::uint64_t i = *dirty.begin();
    dirty.erase(dirty.begin());
    if (dead[i]) continue;
    const RoundKind ki = kind_of(pass.round_surfaces[i]);
    std::uint64_t into = count;
    std::optional<RoundSurfaceFit> refit;
    for (std::uint64_t j : beside.all[i]) {
      if (dead[j] || pass.round_regions[j].size() <= pass.round_regions[i].size()) continue;
      const RoundKind kj = kind_of(pass.round_surfaces[j]);
      if (ki == RoundKind::sphere && kj == RoundKind::cylinder) continue;
      const bool all = kj == RoundKind::cone || (kj == RoundKind::sphere && ki != RoundKind::sphere);
      if (!all && !std::binary_search(beside.smooth[i].begin(), beside.smooth[i].end(), j)) continue;
      if (!lies_on(pass, i, j) && !fits_together(pass, i, j, refit)) continue;
      into = j;
      break;
    }
    if (into == count) continue;
    if (refit) pass.round_surfaces[into] = *refit;
    List& regions = pass.round_regions[into];
    regions.insert(regions.end(), pass.round_regions[i].begin(), pass.round_regions[i].end());
    std::sort(regions.begin(), regions.end());
    for (std::uint64_t r : pass.round_regions[i]) pass.region_round[r] = static_cast<std::int64_t>(into);
    pass.round_regions[i].clear();
    dead[i] = 1;
    for (auto* lists : {&beside.all, &beside.smooth}) {
      for (std::uint64_t x : (*lists)[i]) {
        std::vector<std::uint64_t>& around = (*lists)[x];
        around.erase(std::lower_bound(around.begin(), around.end(), i));
        if (x != into) around.insert(std::lower_bound(around.begin(), around.end(), into), into);
        around.erase(std::unique(around.begin(), around.end()), around.end());
      }
      std::vector<std::uint64_t> from = (*lists)[i];
      from.erase(std::remove(from.begin(), from.end(), into), from.end());
      merge_sorted_into((*lists)[into], from);
      (*lists)[i].clear();
    }
    dirty.insert(into);
    for (std::uint64_t x : beside.all[into]) dirty.insert(x);
    any = true;
  }
  if (any) compact_round_faces(pass, dead);
  return any;
}

bool growth_pass(ScanPass& pass) {
  bool any = false;
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    List& list = pass.round_regions[k];
    const std::size_t before = list.size();
    grow_round_face(pass, list, pass.round_surfaces[k], kind_of(pass.round_surfaces[k]));
    if (list.size() == before) continue;
    std::sort(list.begin(), list.end());
    for (std::uint64_t r : list) pass.region_round[r] = static_cast<std::int64_t>(k);
    any = true;
  }
  return any;
}

// A sphere takes the small patches it encloses that only round faces border: the triangle fans
// at its poles, and strips a cylinder fit picked up on it. Only patches that meet the sphere can be
// taken, so each sphere looks at the regions reached from its own, not at the whole mesh; a face
// left with no region is dropped once every sphere has had its turn.
bool sphere_pass(ScanPass& pass) {
  bool any = false;
  const std::size_t count = pass.round_regions.size();
  std::vector<char> dead(count, 0);
  for (std::size_t s = 0; s < count; ++s) {
    if (kind_of(pass.round_surfaces[s]) != RoundKind::sphere) continue;
    const RoundSurfaceFit sphere = pass.round_surfaces[s];
    const std::size_t size = pass.round_regions[s].size();
    // Whether a region may go to the sphere: free and on it, or of a smaller cylinder or cone that
    // lies on it whole. Each face is judged once.
    std::unordered_map<std::uint64_t, bool> face_taken;
    std::unordered_map<std::uint64_t, bool> marks;
    const auto marked = [&](std::uint64_t r) {
      const auto [at, added] = marks.try_emplace(r, false);
      if (!added) return at->second;
      const std::int64_t owner = pass.region_round[r];
      if (owner == kNone) {
        at->second = sphere_takes_region(pass, r, sphere);
      } else if (static_cast<std::size_t>(owner) != s) {
        const auto k = static_cast<std::uint64_t>(owner);
        const auto [face, first] = face_taken.try_emplace(k, false);
        if (first) {
          const List& list = pass.round_regions[k];
          face->second = kind_of(pass.round_surfaces[k]) != RoundKind::sphere && list.size() < size &&
                         std::all_of(list.begin(), list.end(),
                                     [&](std::uint64_t q) { return sphere_takes_region(pass, q, sphere); });
        }
        at->second = face->second;
      }
      return at->second;
    };

    // The pieces of marked regions that meet the sphere, each gathered from its smallest region as
    // a sweep in region order would.
    List starts;
    for (std::uint64_t r : pass.round_regions[s]) {
      for (std::uint64_t n : pass.regions[r].neighbours) {
        if (marked(n)) starts.push_back(n);
      }
    }
    std::sort(starts.begin(), starts.end());
    starts.erase(std::unique(starts.begin(), starts.end()), starts.end());
    std::unordered_set<std::uint64_t> seen;
    List taken;
    for (std::uint64_t start : starts) {
      if (seen.count(start)) continue;
      List piece{start};
      seen.insert(start);
      for (std::size_t at = 0; at < piece.size(); ++at) {
        for (std::uint64_t n : pass.regions[piece[at]].neighbours) {
          if (marked(n) && seen.insert(n).second) piece.push_back(n);
        }
      }
      bool only_rounds = true;
      for (std::uint64_t r : piece) {
        for (std::uint64_t n : pass.regions[r].neighbours) {
          if (marked(n)) continue;
          const std::int64_t owner = pass.region_round[n];
          if (owner != static_cast<std::int64_t>(s) &&
              (owner == kNone || kind_of(pass.round_surfaces[static_cast<std::size_t>(owner)]) == RoundKind::sphere)) {
            only_rounds = false;
          }
        }
      }
      if (only_rounds) {
        std::sort(piece.begin(), piece.end());
        taken.insert(taken.end(), piece.begin(), piece.end());
      }
    }
    if (taken.empty()) continue;
    any = true;
    for (std::uint64_t r : taken) {
      const std::int64_t owner = pass.region_round[r];
      if (owner != kNone) {
        List& from = pass.round_regions[static_cast<std::size_t>(owner)];
        from.erase(std::find(from.begin(), from.end(), r));
        if (from.empty()) dead[static_cast<std::size_t>(owner)] = 1;
      }
      pass.round_regions[s].push_back(r);
      pass.region_round[r] = static_cast<std::int64_t>(s);
    }
    std::sort(pass.round_regions[s].begin(), pass.round_regions[s].end());
  }
  if (any) compact_round_faces(pass, dead);
  return any;
}

double normal_cap(const ScanPass& pass, RoundKind kind) {
  return kind == RoundKind::sphere ? std::cos(radians(45.0)) : std::cos(radians(pass.options.flat_angle));
}

// How far from the surface the centroids of the regions that really follow it lie: chords of a
// faceted surface sit inside it by their sagitta, and a flat region beside it may lie no deeper.
double reference_depth(const ScanPass& pass, const RoundSurfaceFit& s, const List& regions, double cap) {
  double m = -1.0;
  for (std::uint64_t r : regions) {
    const Region& region = pass.regions[r];
    if (std::abs(dot3(round_surface_normal(s, region.centroid), region.normal)) >= cap) {
      m = std::max(m, round_surface_distance(s, region.centroid));
    }
  }
  return m;
}

// Small flat regions beside a round face that lie on it join it. What joins can bring its own
// neighbours along, so a region is looked at whenever a neighbour of it joins: the same regions
// join as sweeps over every region until none does, found from the face outwards.
void join_flat_regions(ScanPass& pass) {
  const double cos45 = std::cos(radians(45.0));
  const double tolerance = pass.options.tolerance;
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    const RoundSurfaceFit& s = pass.round_surfaces[k];
    const double m = reference_depth(pass, s, pass.round_regions[k], normal_cap(pass, kind_of(s)));
    const auto joins = [&](std::uint64_t r) {
      if (pass.region_round[r] != kNone) return false;
      const Region& region = pass.regions[r];
      if (!(round_surface_distance(s, region.centroid) <= 2.0 * m)) return false;
      // A region too narrow for its normal to mean anything is judged by its corners alone.
      if (region.area > tolerance * tolerance && !region.slivers &&
          !(std::abs(dot3(round_surface_normal(s, region.centroid), region.normal)) >= cos45)) {
        return false;
      }
      return vertices_on(pass, region, s);
    };
    List queue;
    std::unordered_set<std::uint64_t> looked;
    for (std::uint64_t r : pass.round_regions[k]) {
      for (std::uint64_t n : pass.regions[r].neighbours) {
        if (looked.insert(n).second) queue.push_back(n);
      }
    }
    bool joined_any = false;
    for (std::size_t at = 0; at < queue.size(); ++at) {
      const std::uint64_t r = queue[at];
      if (!joins(r)) continue;
      pass.round_regions[k].push_back(r);
      pass.region_round[r] = static_cast<std::int64_t>(k);
      joined_any = true;
      for (std::uint64_t n : pass.regions[r].neighbours) {
        if (looked.insert(n).second) queue.push_back(n);
      }
    }
    if (joined_any) std::sort(pass.round_regions[k].begin(), pass.round_regions[k].end());
  }
}

// A cone whose slope the tolerance cannot tell from none: a cylinder about its axis holds every
// point within the tolerance and every region follows it as it would a cylinder's neighbour. A
// bore meshed from its exact cylinder and evened out, or scanned, fits a cone of a slope of a few
// ten-thousandths a hair better than the cylinder it is, and it is the cylinder that was made.
bool cylinder_within_tolerance(const ScanPass& pass, const List& regions, const std::vector<Point3>& points,
                               const RoundSurfaceFit& cone, RoundSurfaceFit& out) {
  RoundSurfaceFit fit = cone;
  fit.slope = 0.0;
  if (!fit_radius_about_axis(points, cone.axis_point, fit)) return false;
  refine_cylinder_fit(points, fit);
  if (!(fit.deviation <= pass.options.tolerance)) return false;
  // Each region that follows the cone follows the cylinder as well; the small ones that joined
  // the face on their corners alone follow neither, and need not.
  const FollowTest as_cone(pass, RoundKind::cone, true);
  const FollowTest as_cylinder(pass, RoundKind::cylinder, true);
  const double cone_depth = reference_depth(pass, cone, regions, as_cone.cap);
  const double cylinder_depth = reference_depth(pass, fit, regions, as_cylinder.cap);
  for (std::uint64_t r : regions) {
    const Region& region = pass.regions[r];
    if (as_cone.follows(pass, region, cone, 2.0, cone_depth) &&
        !as_cylinder.follows(pass, region, fit, 2.0, cylinder_depth)) {
      return false;
    }
  }
  out = fit;
  return true;
}

// Faces split by a seam of odd facets keep two faces, but on the larger one's exact surface, so
// that the body's edge between them is no edge at all.
void share_surfaces(ScanPass& pass) {
  for (std::size_t i = 0; i < pass.round_regions.size(); ++i) {
    if (pass.round_surfaces[i].sphere) continue;
    std::size_t best = pass.round_regions.size();
    std::size_t best_size = pass.round_regions[i].size();
    for (std::size_t j = 0; j < pass.round_regions.size(); ++j) {
      if (j == i || pass.round_surfaces[j].sphere || pass.round_regions[j].size() <= best_size) continue;
      if (!lies_on(pass, i, j)) continue;
      best = j;
      best_size = pass.round_regions[j].size();
    }
    if (best < pass.round_regions.size()) pass.round_surfaces[i] = pass.round_surfaces[best];
  }
}

// A flat region's plane fitted over facets that lie on a round face beside it tilts towards that
// face; fit it again without them.
void refit_planes_beside_round_faces(ScanPass& pass) {
  std::vector<std::vector<std::uint32_t>> triangles_of(pass.regions.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    triangles_of[static_cast<std::size_t>(pass.region_of[t])].push_back(static_cast<std::uint32_t>(t));
  }
  for (std::size_t r = 0; r < pass.regions.size(); ++r) {
    if (pass.region_round[r] != kNone) continue;
    List rounds;
    for (std::uint64_t n : pass.regions[r].smooth_neighbours) {
      if (pass.region_round[n] != kNone) rounds.push_back(static_cast<std::uint64_t>(pass.region_round[n]));
    }
    if (rounds.empty()) continue;
    std::sort(rounds.begin(), rounds.end());
    rounds.erase(std::unique(rounds.begin(), rounds.end()), rounds.end());
    std::vector<std::uint32_t> kept;
    for (std::uint32_t t : triangles_of[r]) {
      const bool on_round = std::any_of(rounds.begin(), rounds.end(), [&](std::uint64_t k) {
        const auto& c = pass.triangles[t];
        return std::all_of(c.begin(), c.end(), [&](std::uint32_t v) {
          return round_surface_distance(pass.round_surfaces[k], pass.vertices[v]) <= pass.options.tolerance;
        });
      });
      if (!on_round) kept.push_back(t);
    }
    if (kept.empty() || kept.size() == triangles_of[r].size()) continue;
    Vec3 n;
    double d = 0.0;
    if (refit_plane(pass, kept, n, d)) {
      pass.regions[r].normal = n;
      pass.regions[r].offset = d;
    }
  }
}

}  // namespace round_detection_detail

bool fit_round_surface(const ScanPass& pass, const std::vector<std::uint64_t>& regions, const Vec3& guess,
                       RoundKind kind, RoundSurfaceFit& out) {
  using namespace round_detection_detail;
  return fit_round_surface_to(pass, regions, FitInput(pass, regions), guess, kind, out);
}

bool regions_fit_round_surface(const ScanPass& pass, const RoundSurfaceFit& s, const std::vector<std::uint64_t>& regions,
                               const std::vector<std::uint64_t>& reference, RoundKind kind, double limit, bool loose) {
  using namespace round_detection_detail;
  const FollowTest test(pass, kind, loose);
  const double m = test.loose ? reference_depth(pass, s, reference, test.cap) : -1.0;
  return std::all_of(regions.begin(), regions.end(),
                     [&](std::uint64_t r) { return test.follows(pass, pass.regions[r], s, limit, m); });
}

void find_round_faces(ScanPass& pass) {
  using namespace round_detection_detail;
  const MeshPlanesOptions& o = pass.options;
  pass.region_round.assign(pass.regions.size(), kNone);
  if (!o.fit_cylinders && !o.fit_cones && !o.fit_spheres) return;

  std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
  for (const auto& [pair, smooth] : pass.region_pairs) {
    if (smooth) pairs.push_back(pair);
  }
  std::stable_sort(pairs.begin(), pairs.end(), [&](const auto& x, const auto& y) {
    return std::max(pass.regions[x.first].area, pass.regions[x.second].area) <
           std::max(pass.regions[y.first].area, pass.regions[y.second].area);
  });
  const auto free = [&](std::uint64_t r) { return pass.region_round[r] == kNone; };
  const auto normal = [&](std::uint64_t r) { return pass.regions[r].normal; };
  // Regions a round face grew over and found lying within the tolerance of one plane, as a noisy
  // flat face does for a sphere or cylinder of a large radius: no round face is started on them
  // again, each try would grow over the whole face once more. A face started elsewhere still grows
  // over them.
  std::vector<char> flat_patch(pass.regions.size(), 0);
  const auto note_flat = [&](const List& list) {
    if (list.size() < 3 || !within_a_plane(pass, list)) return false;
    for (std::uint64_t r : list) flat_patch[r] = 1;
    return true;
  };
  // A strip of a round face does not meet one a hundred times its size: a small region beside a
  // large one is a sliver or a scanner's noise along the large one's rim, and every fit started
  // there reads all of the large one's corners.
  const auto seeds = [&](std::uint64_t a, std::uint64_t b) {
    const double small = std::min(pass.regions[a].area, pass.regions[b].area);
    const double large = std::max(pass.regions[a].area, pass.regions[b].area);
    return free(a) && free(b) && !flat_patch[a] && !flat_patch[b] && large <= kMostSeedAreaRatio * small;
  };
  // A sphere whose regions do not turn beyond what the tolerance lets each lean is a patch of the
  // scanner's noise, as a flat one is: none is started on it again either.
  // A face grown from a seed that does not turn, or a sphere that turns no further than its regions
  // may lean, is a patch of the scanner's noise as a flat one is: none is started on it again.
  const auto note_noise = [&](const List& list, bool leaning) {
    if (turns(pass, list, leaning)) return false;
    for (std::uint64_t r : list) flat_patch[r] = 1;
    return true;
  };
  const auto keep_if_turning = [&](List list, const RoundSurfaceFit& fit) {
    if (note_flat(list) || note_noise(list, false) || (fit.sphere && note_noise(list, true))) return;
    keep_round_face(pass, std::move(list), fit);
  };

  for (const auto& [a, b] : pairs) {
    if (pass.step()) return;
    if (!seeds(a, b)) continue;
    List cylinder, cone, sphere;
    RoundSurfaceFit cylinder_fit, cone_fit, sphere_fit;
    std::size_t y = 0, c = 0, s = 0;
    if (o.fit_cylinders) {
      List list{a, b};
      if (fit_round_surface(pass, list, cross3(normal(a), normal(b)), RoundKind::cylinder, cylinder_fit)) {
        grow_round_face(pass, list, cylinder_fit, RoundKind::cylinder);
        if (list.size() >= 3) {
          y = list.size();
          cylinder = std::move(list);
        }
      }
    }
    if (o.fit_cones) {
      for (std::uint64_t third : round_face_candidates(pass, {a, b})) {
        List list{a, b, third};
        const Vec3 guess = cross3(sub3(normal(a), normal(b)), sub3(normal(b), normal(third)));
        if (!fit_round_surface(pass, list, guess, RoundKind::cone, cone_fit)) continue;
        grow_round_face(pass, list, cone_fit, RoundKind::cone);
        if (list.size() >= 4) {
          c = list.size();
          cone = std::move(list);
          break;
        }
      }
    }
    if (o.fit_spheres) {
      List list{a, b};
      if (fit_round_surface(pass, list, {}, RoundKind::sphere, sphere_fit)) {
        grow_round_face(pass, list, sphere_fit, RoundKind::sphere);
        RoundSurfaceFit other;
        if (list.size() >= 4 && !note_flat(list) && !note_noise(list, true) &&
            !fit_round_surface(pass, list, {}, RoundKind::cone, other) &&
            !fit_round_surface(pass, list, {}, RoundKind::cylinder, other)) {
          s = list.size();
          sphere = std::move(list);
        }
      }
    }
    // Equal counts prefer the simpler surface.
    const List* chosen = nullptr;
    const RoundSurfaceFit* fit = nullptr;
    if (std::max(y, c) < s) {
      chosen = &sphere;
      fit = &sphere_fit;
    } else if (c > 0 && y < c) {
      chosen = &cone;
      fit = &cone_fit;
    } else if (y > 0) {
      chosen = &cylinder;
      fit = &cylinder_fit;
    }
    if (chosen == nullptr) continue;
    keep_if_turning(*chosen, *fit);
  }

  if (o.fit_cylinders) {
    for (const auto& [a, b] : pairs) {
      if (pass.step()) return;
      if (!seeds(a, b)) continue;
      List list{a, b};
      for (std::uint64_t n : round_face_candidates(pass, list)) list.push_back(n);
      if (list.size() < 4) continue;
      RoundSurfaceFit fit;
      if (!fit_round_surface(pass, list, cross3(normal(a), normal(b)), RoundKind::cylinder, fit)) continue;
      grow_round_face(pass, list, fit, RoundKind::cylinder);
      keep_if_turning(std::move(list), fit);
    }
  }

  for (bool changed = true; changed;) {
    if (pass.stopped()) return;
    changed = merge_pass(pass);
    changed = growth_pass(pass) || changed;
    changed = sphere_pass(pass) || changed;
  }
  join_flat_regions(pass);
  for (std::size_t k = 0; k < pass.round_regions.size(); ++k) {
    RoundSurfaceFit& s = pass.round_surfaces[k];
    if (kind_of(s) != RoundKind::cone) continue;
    const std::vector<Point3> points = region_points(pass, pass.round_regions[k]);
    refine_cone_fit(points, s);
    if (std::abs(s.slope) <= 1e-6) s.slope = 0.0;
    RoundSurfaceFit cylinder;
    if (kind_of(s) == RoundKind::cone && cylinder_within_tolerance(pass, pass.round_regions[k], points, s, cylinder)) {
      s = cylinder;
    }
  }
  share_surfaces(pass);
  refit_planes_beside_round_faces(pass);
}

}  // namespace kelvo::mesh::scan
