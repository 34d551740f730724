// Flat regions: the second phase of a pass. A faceted curve comes out as a strip of narrow regions
// that meet smoothly; round-face detection gathers those later.
#include <algorithm>
#include <cmath>
#include <numeric>

#include "key_sort.hpp"
#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace flat_regions_detail {

using List = std::vector<std::uint64_t>;

// The share of the tolerance past which the corners' scatter about their faces shows a tolerance
// below the scan's noise.
constexpr double kNoisyShare = 0.75;
// How many times, as the regions grow, their scatter is looked at before the last.
constexpr std::uint64_t kNoiseLooks = 8;

double radians(double degrees) { return degrees * (std::acos(-1.0) / 180.0); }

// The way the patch of a triangle, the triangles across its edges and those across theirs faces:
// the sum of their area normals, which depends on the patch's rim alone. A scanner's noise turns
// a small triangle by tens of degrees on a face that is flat and its patch by a fraction of that;
// on a faceted curve the patch turns with the curve.
std::vector<Vec3> patch_normals(const ScanPass& pass) {
  std::vector<Vec3> out(pass.triangles.size());
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.step(8)) return out;
    Vec3 sum = pass.area_normals[t];
    for (std::uint32_t u : pass.across[t]) {
      sum = add3(sum, pass.area_normals[u]);
      for (std::uint32_t w : pass.across[u]) {
        if (w != t) sum = add3(sum, pass.area_normals[w]);
      }
    }
    out[t] = sum;
  }
  return out;
}

// Triangle t's height over its longest edge, given twice its area.
double triangle_height(const ScanPass& pass, std::uint32_t t, double double_area) {
  const auto& c = pass.triangles[t];
  double longest = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const Vec3 e = sub3(pass.vertices[c[(k + 1) % 3]], pass.vertices[c[k]]);
    longest = std::max(longest, dot3(e, e));
  }
  return double_area / std::sqrt(longest);
}

// Whether triangle t lies on the plane n . p = d as a region whose corners scatter up to `scatter`
// about its plane takes it: as plane_accepts_triangle judges it, or, where the region scatters at
// all, every corner within the tolerance, its patch's turn from the plane within the flat angle, and its own turn
// within the flat angle plus the turn corners scattered that far give a triangle its size: on a
// fine scan a triangle is small beside the scanner's noise and its own normal says little, while a
// clean mesh's regions scatter not at all, and there the flat angle alone splits a faceted curve
// into its strips.
bool region_takes_triangle(const ScanPass& pass, const std::vector<Vec3>& patches, std::uint32_t t, const Vec3& n,
                           double d, double scatter) {
  if (plane_accepts_triangle(pass, t, n, d)) return true;
  const double area = pass.double_areas[t];
  if (!(scatter > 0.0) || !(area > 0.0)) return false;
  for (std::uint32_t v : pass.triangles[t]) {
    if (!(std::abs(dot3(n, pass.vertices[v]) - d) <= pass.options.tolerance)) return false;
  }
  const double flat = radians(pass.options.flat_angle);
  const Vec3& patch = patches[t];
  if (!(dot3(n, patch) >= length3(patch) * std::cos(flat))) return false;
  const double height = triangle_height(pass, t, area);
  // No scatter turns a triangle over: past 60 degrees it is a fold, not noise.
  const double turn = std::min(flat + std::atan2(2.0 * scatter, height), radians(60.0));
  return dot3(n, pass.area_normals[t]) >= area * std::cos(turn);
}

std::vector<std::uint32_t> grow_flat_region(ScanPass& pass, const std::vector<Vec3>& patches, std::uint32_t seed,
                                            const Vec3& n, double d, double scatter, std::int64_t r) {
  pass.region_of[seed] = r;
  std::vector<std::uint32_t> region{seed};
  for (std::size_t at = 0; at < region.size(); ++at) {
    if (pass.step(4)) break;
    const std::uint32_t t = region[at];
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t v = pass.across[t][k];
      if (pass.region_of[v] == kNone && region_takes_triangle(pass, patches, v, n, d, scatter)) {
        pass.region_of[v] = r;
        region.push_back(v);
      }
    }
  }
  return region;
}

void set_region(ScanPass& pass, const std::vector<std::uint32_t>& list, std::int64_t r) {
  pass.step(list.size());
  for (std::uint32_t t : list) pass.region_of[t] = r;
}

// The least-squares plane of the triangles' corners, each weighted by a third of its triangle's
// area, if every corner lies within the tolerance of it; `scatter` receives the farthest any
// corner lies from it. The area-weighted normal refit_plane takes is the boundary's own, so on a
// scan it tilts with the noise along the rim; this one is fixed by every corner inside as well,
// and comes out the same on a face that is flat.
bool fit_plane_through_corners(const ScanPass& pass, const std::vector<std::uint32_t>& list, Vec3& n, double& d,
                               double& scatter) {
  pass.step(8 * list.size());
  Vec3 start;
  double weight = 0.0;
  Vec3 mean;
  for (std::uint32_t t : list) {
    const double w = pass.double_areas[t];
    start = add3(start, pass.area_normals[t]);
    weight += 3.0 * w;
    for (std::uint32_t v : pass.triangles[t]) mean = add3(mean, scale3(pass.vertices[v], w));
  }
  start = unit_vector_or_zero(start);
  if (!(weight > 0.0) || !(length3(start) > 0.5)) return false;
  mean = scale3(mean, 1.0 / weight);
  std::array<double, 9> m{};
  for (std::uint32_t t : list) {
    const double w = pass.double_areas[t];
    for (std::uint32_t v : pass.triangles[t]) {
      const Vec3 e = sub3(pass.vertices[v], mean);
      for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) m[3 * i + j] += w * e[i] * e[j];
      }
    }
  }
  // From the area-weighted normal, which lies close to the smallest axis of the spread.
  Vec3 x = least_spread_direction(m, start, 1e-12, 8);
  if (dot3(x, start) < 0.0) x = scale3(x, -1.0);
  const double offset = dot3(x, mean);
  double farthest = 0.0;
  for (std::uint32_t t : list) {
    for (std::uint32_t v : pass.triangles[t]) {
      const double off = std::abs(dot3(x, pass.vertices[v]) - offset);
      if (!(off <= pass.options.tolerance)) return false;
      farthest = std::max(farthest, off);
    }
  }
  n = x;
  d = offset;
  scatter = farthest;
  return true;
}

// A scanner's noise tilts any one triangle by a few degrees, and a plane taken from the seed alone
// stops a few millimetres out, leaving a flat face as a strip of narrow regions. So the region is
// grown, its plane fitted to what it holds, and grown again against that plane until it holds the
// same triangles: it then lies on its own plane. On a fine scan the first growth is a small patch
// and each plane fitted to it reaches further, so rounds that grow the region by a tenth or more
// are not counted; they cannot run on for long, as each one grows it by as much again. The other
// rounds are bounded, as a region whose rim sits right at the tolerance can trade a triangle back
// and forth; it then keeps its last growth. When the plane fitted to a growth would take a corner
// of it off tolerance, the growth keeps the plane that grew it, which holds every corner of it. A
// clean face settles at once, as grown from its seed's exact plane. Gives the region's triangle
// count; `n` and `d` come in as the seed's plane and leave as the region's.
std::uint64_t settle_flat_region(ScanPass& pass, const std::vector<Vec3>& patches, std::uint32_t seed, std::int64_t r,
                                 Vec3& n, double& d) {
  constexpr int kRounds = 12;
  std::vector<std::uint32_t> list = grow_flat_region(pass, patches, seed, n, d, 0.0, r);
  Vec3 q;
  double q_offset = 0.0;
  double scatter = 0.0;
  if (!fit_plane_through_corners(pass, list, q, q_offset, scatter)) return list.size();
  for (int round = 0; round < kRounds;) {
    set_region(pass, list, kNone);
    std::vector<std::uint32_t> next = grow_flat_region(pass, patches, seed, q, q_offset, scatter, r);
    Vec3 refit;
    double refit_offset = 0.0;
    double refit_scatter = 0.0;
    if (!fit_plane_through_corners(pass, next, refit, refit_offset, refit_scatter)) {
      list = std::move(next);
      break;
    }
    const bool settled = next == list;
    if (10 * next.size() < 11 * list.size()) ++round;
    list = std::move(next);
    q = refit;
    q_offset = refit_offset;
    scatter = refit_scatter;
    if (settled) break;
  }
  n = q;
  d = q_offset;
  return list.size();
}

// Whether triangle t turns from a plane of normal n no further than the flat angle and the lean
// corners within the tolerance of it give a triangle of its height: a sliver may stand on end or
// lie turned over, while a triangle nearly as wide as the band that turns further lies on the face
// across an edge, and a round face's strip that took it would hold a corner off the round face.
bool leans_within_band(const ScanPass& pass, std::uint32_t t, const Vec3& n) {
  const double area = pass.double_areas[t];
  if (!(area > 0.0)) return true;
  const double height = triangle_height(pass, t, area);
  // Corners this close to a line turn the triangle any way at all, over as well.
  if (height <= pass.options.tolerance) return true;
  const double turn = radians(pass.options.flat_angle) + std::atan2(2.0 * pass.options.tolerance, height);
  return dot3(n, pass.area_normals[t]) >= area * std::cos(std::min(turn, radians(90.0)));
}

// Keeps the regions `kept` holds, numbered in the order they were started; every triangle's
// region is one that is kept.
template <typename Kept>
void renumber_regions(ScanPass& pass, Kept kept) {
  std::vector<std::int64_t> number(pass.regions.size(), kNone);
  std::vector<Region> left;
  for (std::size_t r = 0; r < pass.regions.size(); ++r) {
    if (!kept(r)) continue;
    number[r] = static_cast<std::int64_t>(left.size());
    left.push_back(std::move(pass.regions[r]));
  }
  pass.step(pass.region_of.size());
  for (std::int64_t& r : pass.region_of) r = number[static_cast<std::size_t>(r)];
  pass.regions = std::move(left);
}

// On a fine scan the noise tilts single triangles, and the fans round a corner that stands proud,
// past the flat angle of the face they lie on, and a narrow one past the crease angle: each
// becomes a region of its own, or a few of them side by side do, and any two of them would read as
// a faceted curve. A triangle whose corners lie within the tolerance of a plane may lean across it
// as far as the band allows, so its normal says nothing of the surface there. Such a patch, every
// corner of it within the tolerance of a larger face's plane, and meeting no other region smoothly
// that does not lie there too, lies on that face: it joins it, and the face keeps its plane. The
// strips of a faceted curve, and a row of a wall beside a face it stands on, meet the next strip
// or row smoothly, and that one lies off the face's plane, so they stay.
void join_noise_islands(ScanPass& pass) {
  const std::size_t count = pass.regions.size();
  const double tolerance = pass.options.tolerance;
  const double cos_crease = std::cos(radians(pass.options.crease_angle));
  std::vector<std::vector<std::uint32_t>> triangles_of(count);
  std::vector<std::vector<std::uint64_t>> beside(count);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.step(4)) return;
    const auto r = static_cast<std::uint64_t>(pass.region_of[t]);
    triangles_of[r].push_back(static_cast<std::uint32_t>(t));
    for (std::uint32_t n : pass.across[t]) {
      const auto other = static_cast<std::uint64_t>(pass.region_of[n]);
      if (other != r) beside[r].push_back(other);
    }
  }
  for (auto& list : beside) {
    if (pass.step(1 + 4 * list.size())) return;
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
  }
  std::vector<std::uint64_t> owner(count);
  std::iota(owner.begin(), owner.end(), 0u);
  const auto find = [&](std::uint64_t r) {
    while (owner[r] != r) r = owner[r] = owner[owner[r]];
    return r;
  };
  const auto size = [&](std::uint64_t r) { return pass.regions[r].triangle_count; };
  const auto larger = [&](std::uint64_t a, std::uint64_t b) { return size(a) > size(b) || (size(a) == size(b) && a < b); };
  const auto smooth = [&](std::uint64_t a, std::uint64_t b) {
    return dot3(pass.regions[a].normal, pass.regions[b].normal) > cos_crease;
  };
  const auto on_plane = [&](std::uint64_t r, std::uint64_t face) {
    pass.step(triangles_of[r].size());
    const Region& plane = pass.regions[face];
    return std::all_of(triangles_of[r].begin(), triangles_of[r].end(), [&](std::uint32_t t) {
      if (!leans_within_band(pass, t, plane.normal)) return false;
      const auto& c = pass.triangles[t];
      return std::all_of(c.begin(), c.end(), [&](std::uint32_t v) {
        return std::abs(dot3(plane.normal, pass.vertices[v]) - plane.offset) <= tolerance;
      });
    });
  };
  // The regions a patch that failed to join `face` reached: a later patch reaching one fails too.
  std::vector<std::uint64_t> failed_for(count, count);
  std::vector<std::uint64_t> in_patch(count, count);
  bool any = false;
  for (bool joined = true; joined && !pass.options.stop_wanted();) {
    joined = false;
    std::fill(failed_for.begin(), failed_for.end(), count);
    for (std::uint64_t x = 0; x < count; ++x) {
      if (pass.step()) return;
      if (find(x) != x) continue;
      // The face: the largest region beside x whose plane holds x's corners, one x meets smoothly
      // before any other. A sliver along an edge has its corners on both faces' planes, and the
      // patch it joins is the one on its own side.
      std::uint64_t face = count;
      bool face_smooth = false;
      for (std::uint64_t n : beside[x]) {
        if (pass.step()) return;
        const std::uint64_t root = find(n);
        if (root == x || !larger(root, x) || failed_for[x] == root) continue;
        const bool meets_smoothly = smooth(x, root);
        if (face != count && (face_smooth && !meets_smoothly)) continue;
        if (face != count && face_smooth == meets_smoothly && !larger(root, face)) continue;
        if (on_plane(x, root)) {
          face = root;
          face_smooth = meets_smoothly;
        }
      }
      if (face == count) continue;
      // The patch: x and what meets it smoothly, short of the face, all of it on the face's plane.
      List patch{x};
      std::uint64_t triangles = size(x);
      in_patch[x] = x;
      bool enclosed = true;
      for (std::size_t at = 0; at < patch.size() && enclosed; ++at) {
        for (std::uint64_t n : beside[patch[at]]) {
          if (pass.step()) return;
          const std::uint64_t root = find(n);
          if (root == face || in_patch[root] == x || !smooth(patch[at], root)) continue;
          triangles += size(root);
          if (failed_for[root] == face || !larger(face, root) || triangles >= size(face) || !on_plane(root, face)) {
            enclosed = false;
            break;
          }
          in_patch[root] = x;
          patch.push_back(root);
        }
      }
      if (!enclosed) {
        for (std::uint64_t r : patch) failed_for[r] = face;
        continue;
      }
      for (std::uint64_t r : patch) {
        owner[r] = face;
        pass.regions[face].triangle_count += size(r);
        triangles_of[face].insert(triangles_of[face].end(), triangles_of[r].begin(), triangles_of[r].end());
        beside[face].insert(beside[face].end(), beside[r].begin(), beside[r].end());
      }
      joined = any = true;
    }
  }
  if (!any) return;
  pass.step(pass.region_of.size());
  for (std::int64_t& r : pass.region_of) r = static_cast<std::int64_t>(find(static_cast<std::uint64_t>(r)));
  renumber_regions(pass, [&](std::uint64_t r) { return find(r) == r; });
}

// On a fine scan a few triangles can still stand alone where no face takes them whole: a fan
// round a vertex on a sharp edge, some of it on one face's plane and some on the other's, or a
// patch on a round face, which meets every region about it smoothly. Each of its triangles has
// its corners on the plane of a far larger region beside it, and would have joined it but for
// the tilt the noise gave it; left alone, the patch reads as a face of its own, a sliver face
// along an edge or a break in a round one. So such a patch is handed out a triangle at a time,
// from its rim inwards, each to the larger region beside it whose plane lies nearest its corners,
// if every triangle of it finds one; else it stays whole. A region at least a tenth the size of
// the one it would join stays too: strips of a faceted curve, and a clean mesh's small faces, are
// not noise.
void scatter_noise_islands(ScanPass& pass) {
  const std::size_t count = pass.regions.size();
  const double tolerance = pass.options.tolerance;
  std::vector<std::vector<std::uint32_t>> triangles_of(count);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    if (pass.step(4)) return;
    triangles_of[static_cast<std::size_t>(pass.region_of[t])].push_back(static_cast<std::uint32_t>(t));
  }
  const auto size = [&](std::uint64_t r) { return pass.regions[r].triangle_count; };
  // How far the triangle's corners lie from the region's plane, past the tolerance when any does.
  const auto farthest = [&](std::uint32_t t, std::uint64_t r) {
    const Region& plane = pass.regions[r];
    if (!leans_within_band(pass, t, plane.normal)) return 2.0 * tolerance;
    double off = 0.0;
    for (std::uint32_t v : pass.triangles[t]) {
      off = std::max(off, std::abs(dot3(plane.normal, pass.vertices[v]) - plane.offset));
    }
    return off;
  };
  std::vector<std::uint64_t> order(count);
  std::iota(order.begin(), order.end(), 0u);
  std::stable_sort(order.begin(), order.end(), [&](std::uint64_t a, std::uint64_t b) { return size(a) < size(b); });
  std::vector<bool> gone(count, false);
  std::vector<std::int64_t> given;
  bool any = false;
  for (std::uint64_t x : order) {
    if (pass.step()) return;
    const std::vector<std::uint32_t>& list = triangles_of[x];
    given.assign(list.size(), kNone);
    std::size_t left = list.size();
    for (bool progress = true; progress && left > 0;) {
      progress = false;
      for (std::size_t i = 0; i < list.size(); ++i) {
        if (pass.step()) return;
        if (given[i] != kNone) continue;
        const std::uint32_t t = list[i];
        std::int64_t best = kNone;
        double nearest = tolerance;
        for (std::uint32_t u : pass.across[t]) {
          const std::int64_t r = pass.region_of[u];
          if (r == static_cast<std::int64_t>(x) || 10 * size(x) > size(static_cast<std::uint64_t>(r))) continue;
          const double off = farthest(t, static_cast<std::uint64_t>(r));
          if (off <= nearest) {
            nearest = off;
            best = r;
          }
        }
        if (best == kNone) continue;
        // Handed out at once, so the triangles behind it can reach the same face through it.
        given[i] = best;
        pass.region_of[t] = best;
        --left;
        progress = true;
      }
    }
    if (left > 0) {
      for (std::uint32_t t : list) pass.region_of[t] = static_cast<std::int64_t>(x);
      continue;
    }
    for (std::size_t i = 0; i < list.size(); ++i) {
      const auto r = static_cast<std::uint64_t>(given[i]);
      ++pass.regions[r].triangle_count;
      triangles_of[r].push_back(list[i]);
    }
    pass.regions[x].triangle_count = 0;
    gone[x] = any = true;
  }
  if (any) renumber_regions(pass, [&](std::uint64_t r) { return !gone[r]; });
}

// A region tells how its corners scatter once it holds this many triangles.
constexpr std::uint64_t kScatterTriangles = 24;
// As many pits as show a tolerance below the scan's noise: a few single corners standing proud of a
// face may be the part's own, as many as this are the scanner's.
constexpr std::uint64_t kNoisePits = 8;
// The most triangles about a corner a pit is looked for round.
constexpr std::size_t kLongestFan = 32;

// Whether corner `v` of triangle `u`, which region r does not hold though it lies across an edge
// from it, is a pit of r: off r's plane by more than the tolerance, no triangle about it in r, and
// every triangle across the edges that ring it in r. How far off its plane it lies, or a negative
// number when it is none. The mesh is closed and wound one way: each triangle about v is reached
// across the edge that leaves v in the one before.
double pit_depth(const ScanPass& pass, std::uint32_t u, std::uint32_t v, std::int64_t r) {
  const Region& region = pass.regions[static_cast<std::size_t>(r)];
  const double off = std::abs(dot3(region.normal, pass.vertices[v]) - region.offset);
  if (!(off > pass.options.tolerance)) return -1.0;
  std::uint32_t at = u;
  for (std::size_t turned = 0; turned < kLongestFan; ++turned) {
    if (pass.region_of[at] == r) return -1.0;
    const auto& c = pass.triangles[at];
    const std::size_t i = c[0] == v ? 0 : c[1] == v ? 1 : c[2] == v ? 2 : 3;
    if (i == 3) return -1.0;
    if (pass.region_of[pass.across[at][(i + 1) % 3]] != r) return -1.0;
    at = pass.across[at][i];
    if (at == u) return off;
  }
  return -1.0;
}

// The surface z = a x^2 + b xy + c y^2 + d x + e y + f over the region's plane through the corners,
// least-squares, and each corner's distance from it appended to `off`. The curve of a round face a
// region lies on is taken up by the surface, so what is left is the scatter alone.
void scatter_about_surface(const ScanPass& pass, const Region& region, const std::vector<std::uint32_t>& corners,
                           std::vector<double>& off) {
  Vec3 u, v;
  perpendicular_frame(region.normal, u, v);
  Vec3 mean;
  for (std::uint32_t c : corners) mean = add3(mean, pass.vertices[c]);
  mean = scale3(mean, 1.0 / static_cast<double>(corners.size()));
  double reach = 0.0;
  for (std::uint32_t c : corners) {
    const Vec3 e = sub3(pass.vertices[c], mean);
    reach = std::max({reach, std::abs(dot3(e, u)), std::abs(dot3(e, v))});
  }
  if (!(reach > 0.0)) return;
  const auto terms = [&](std::uint32_t c, std::array<double, 6>& t) {
    const Vec3 e = sub3(pass.vertices[c], mean);
    const double x = dot3(e, u) / reach, y = dot3(e, v) / reach;
    t = {x * x, x * y, y * y, x, y, 1.0};
    return dot3(region.normal, pass.vertices[c]) - region.offset;
  };
  std::array<double, 36> a{};
  std::array<double, 6> b{};
  std::array<double, 6> t{};
  for (std::uint32_t c : corners) {
    const double z = terms(c, t);
    for (std::size_t i = 0; i < 6; ++i) {
      b[i] += t[i] * z;
      for (std::size_t j = 0; j < 6; ++j) a[6 * i + j] += t[i] * t[j];
    }
  }
  std::array<double, 6> fit{};
  if (!solve6(a, b, fit)) return;
  for (std::uint32_t c : corners) {
    const double z = terms(c, t);
    double model = 0.0;
    for (std::size_t i = 0; i < 6; ++i) model += fit[i] * t[i];
    off.push_back(std::abs(z - model));
  }
}

}  // namespace flat_regions_detail

CornerScatter corner_scatter(const ScanPass& pass) {
  using namespace flat_regions_detail;
  std::vector<std::uint64_t> telling;
  std::uint64_t triangles = 0;
  for (std::size_t r = 0; r < pass.regions.size(); ++r) {
    if (pass.regions[r].triangle_count < kScatterTriangles) continue;
    telling.push_back(r);
    triangles += pass.regions[r].triangle_count;
  }
  std::stable_sort(telling.begin(), telling.end(), [&](std::uint64_t a, std::uint64_t b) {
    return pass.regions[a].triangle_count > pass.regions[b].triangle_count;
  });
  std::uint64_t taken = 0;
  std::size_t kept = 0;
  while (kept < telling.size() && 2 * taken < triangles) taken += pass.regions[telling[kept++]].triangle_count;
  telling.resize(kept);
  if (telling.empty()) return {};
  std::vector<std::int64_t> place(pass.regions.size(), kNone);
  for (std::size_t i = 0; i < telling.size(); ++i) place[telling[i]] = static_cast<std::int64_t>(i);
  std::vector<std::vector<std::uint32_t>> corners(telling.size());
  CornerScatter scatter;
  std::vector<bool> looked(pass.vertices.size(), false);
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const std::int64_t r = pass.region_of[t];
    const std::int64_t at = r == kNone ? kNone : place[static_cast<std::size_t>(r)];
    if (at == kNone) continue;
    if (pass.step(4)) return {};
    const auto& c = pass.triangles[t];
    std::vector<std::uint32_t>& list = corners[static_cast<std::size_t>(at)];
    list.insert(list.end(), c.begin(), c.end());
    for (std::size_t k = 0; k < 3; ++k) {
      const std::uint32_t u = pass.across[t][k];
      if (pass.region_of[u] == r) continue;
      const auto& o = pass.triangles[u];
      // The corner of u across the edge it shares with t.
      const std::uint32_t v = o[0] != c[k] && o[0] != c[(k + 1) % 3] ? o[0] : o[1] != c[k] && o[1] != c[(k + 1) % 3] ? o[1] : o[2];
      if (looked[v]) continue;
      looked[v] = true;
      const double depth = pit_depth(pass, u, v, r);
      if (!(depth > 0.0)) continue;
      ++scatter.pits;
      scatter.farthest_pit = std::max(scatter.farthest_pit, depth);
    }
  }
  std::vector<double> off;
  for (std::size_t i = 0; i < telling.size(); ++i) {
    std::vector<std::uint32_t>& list = corners[i];
    std::sort(list.begin(), list.end());
    list.erase(std::unique(list.begin(), list.end()), list.end());
    scatter_about_surface(pass, pass.regions[telling[i]], list, off);
  }
  if (off.empty()) return scatter;
  const auto tenth = off.begin() + static_cast<std::ptrdiff_t>(9 * (off.size() - 1) / 10);
  std::nth_element(off.begin(), tenth, off.end());
  scatter.tenth = *tenth;
  scatter.farthest = *std::max_element(tenth, off.end());
  return scatter;
}

// The area-weighted plane of the triangles, if every one of their corners lies on it.
bool refit_plane(const ScanPass& pass, const std::vector<std::uint32_t>& list, Vec3& n, double& d) {
  Vec3 sum;
  double weight = 0.0;
  Vec3 weighted;
  for (std::uint32_t t : list) {
    const Vec3& a = pass.area_normals[t];
    sum = {sum.x + a.x, sum.y + a.y, sum.z + a.z};
    const double w = pass.double_areas[t];
    weight += w;
    const auto& c = pass.triangles[t];
    for (std::size_t axis = 0; axis < 3; ++axis) {
      const double mean =
          (pass.vertices[c[0]][axis] + pass.vertices[c[1]][axis] + pass.vertices[c[2]][axis]) / 3.0;
      weighted[axis] += w * mean;
    }
  }
  const double length = std::sqrt(dot3(sum, sum));
  if (!(length > 0.0) || !(weight > 0.0)) return false;
  const Vec3 normal{sum.x / length, sum.y / length, sum.z / length};
  const Point3 centre{weighted.x / weight, weighted.y / weight, weighted.z / weight};
  const double offset = dot3(normal, centre);
  for (std::uint32_t t : list) {
    for (std::uint32_t v : pass.triangles[t]) {
      if (std::abs(dot3(normal, pass.vertices[v]) - offset) > pass.options.tolerance) return false;
    }
  }
  n = normal;
  d = offset;
  return true;
}

bool is_sliver(const ScanPass& pass, std::uint32_t t) {
  const auto& c = pass.triangles[t];
  double longest = 0.0;
  for (std::size_t k = 0; k < 3; ++k) {
    const Vec3 e = sub3(pass.vertices[c[(k + 1) % 3]], pass.vertices[c[k]]);
    longest = std::max(longest, dot3(e, e));
  }
  return pass.double_areas[t] <= 2.0 * pass.options.tolerance * std::sqrt(longest);
}

bool plane_accepts_triangle(const ScanPass& pass, std::uint32_t t, const Vec3& n, double d) {
  for (std::uint32_t v : pass.triangles[t]) {
    if (!(std::abs(dot3(n, pass.vertices[v]) - d) <= pass.options.tolerance)) return false;
  }
  const double area = pass.double_areas[t];
  if (area > 0.0) {
    const double cos_flat = std::cos(flat_regions_detail::radians(pass.options.flat_angle));
    return dot3(n, pass.area_normals[t]) >= area * cos_flat;
  }
  return true;
}

bool find_flat_regions(ScanPass& pass) {
  using namespace flat_regions_detail;
  const std::size_t count = pass.triangles.size();
  pass.region_of.assign(count, kNone);

  std::vector<std::uint32_t> seeds(count);
  std::iota(seeds.begin(), seeds.end(), 0u);
  if (!stable_sort_counted(
          seeds.begin(), seeds.end(),
          [&](std::uint32_t a, std::uint32_t b) { return pass.double_areas[a] > pass.double_areas[b]; },
          [&](std::uint64_t units) { return pass.step(units); }, 16)) {
    return false;
  }

  const std::vector<Vec3> patches = patch_normals(pass);
  // Below a scan's noise a flat face does not hold together: its regions grow only as far as the
  // tolerance lets their corners scatter, each as rough as the tolerance allows, and nothing a pass
  // goes on to find there is a face. Regions grown from the largest triangles show it early.
  const auto noisy = [&] {
    const CornerScatter scatter = corner_scatter(pass);
    pass.result->noise = std::max(scatter.farthest, scatter.farthest_pit);
    if (!(scatter.tenth >= kNoisyShare * pass.options.tolerance) && scatter.pits < kNoisePits) return false;
    pass.result->status = MeshPlanesStatus::noisy;
    return true;
  };
  std::uint64_t assigned = 0;
  std::uint64_t next_look = count / kNoiseLooks;
  for (std::uint32_t t : seeds) {
    if (pass.region_of[t] != kNone || !(pass.double_areas[t] > 0.0)) continue;
    if (pass.step()) return false;
    if (assigned >= next_look && next_look > 0) {
      if (noisy()) return false;
      next_look += count / kNoiseLooks;
    }
    const auto r = static_cast<std::int64_t>(pass.regions.size());
    const Vec3& a = pass.area_normals[t];
    const double area = pass.double_areas[t];
    const Vec3 seed_normal{a.x / area, a.y / area, a.z / area};
    Region region;
    region.normal = seed_normal;
    region.offset = dot3(seed_normal, pass.vertices[pass.triangles[t][0]]);
    region.triangle_count = settle_flat_region(pass, patches, t, r, region.normal, region.offset);
    assigned += region.triangle_count;
    pass.regions.push_back(std::move(region));
  }

  // Triangles without area take the region of the first neighbour whose plane they lie on; one
  // that joins can carry the next one along, so sweep until nothing changes.
  for (bool changed = true; changed;) {
    changed = false;
    if (pass.step(count)) return false;
    for (std::size_t t = 0; t < count; ++t) {
      for (std::size_t k = 0; k < 3 && pass.region_of[t] == kNone; ++k) {
        const std::int64_t r = pass.region_of[pass.across[t][k]];
        if (r == kNone) continue;
        Region& region = pass.regions[static_cast<std::size_t>(r)];
        if (plane_accepts_triangle(pass, static_cast<std::uint32_t>(t), region.normal, region.offset)) {
          pass.region_of[t] = r;
          ++region.triangle_count;
          changed = true;
        }
      }
    }
  }

  pass.result->region_count = pass.regions.size();
  if (pass.regions.empty()) return false;  // status stays `empty`
  if (std::find(pass.region_of.begin(), pass.region_of.end(), kNone) != pass.region_of.end()) {
    pass.tangle("mesh_planes.facet_no_area", "A facet with no area lies on no face's plane");
    return false;
  }
  if (noisy()) return false;
  join_noise_islands(pass);
  scatter_noise_islands(pass);
  pass.result->region_count = pass.regions.size();
  if (pass.stopped()) return false;

  const double cos_crease = std::cos(radians(pass.options.crease_angle));
  for (std::size_t t = 0; t < count; ++t) {
    if (pass.step(16)) return false;
    const auto r1 = static_cast<std::uint64_t>(pass.region_of[t]);
    for (std::size_t k = 0; k < 3; ++k) {
      const auto r2 = static_cast<std::uint64_t>(pass.region_of[pass.across[t][k]]);
      if (r1 < r2) {
        pass.region_pairs[{r1, r2}] = dot3(pass.regions[r1].normal, pass.regions[r2].normal) > cos_crease;
      }
    }
  }

  std::vector<Vec3> centroid_sums(pass.regions.size());
  for (std::size_t t = 0; t < count; ++t) {
    if (pass.step(4)) return false;
    Region& region = pass.regions[static_cast<std::size_t>(pass.region_of[t])];
    const double half = pass.double_areas[t] / 2.0;
    region.area += half;
    const auto& c = pass.triangles[t];
    Vec3& sum = centroid_sums[static_cast<std::size_t>(pass.region_of[t])];
    for (std::size_t axis = 0; axis < 3; ++axis) {
      sum[axis] += (pass.vertices[c[0]][axis] + pass.vertices[c[1]][axis] + pass.vertices[c[2]][axis]) / 3.0 * half;
    }
    region.vertices.insert(region.vertices.end(), c.begin(), c.end());
    region.slivers = region.slivers && is_sliver(pass, static_cast<std::uint32_t>(t));
  }
  for (std::size_t r = 0; r < pass.regions.size(); ++r) {
    Region& region = pass.regions[r];
    if (pass.step(1 + 4 * region.vertices.size())) return false;
    if (region.area > 0.0) {
      region.centroid = {centroid_sums[r].x / region.area, centroid_sums[r].y / region.area,
                         centroid_sums[r].z / region.area};
    }
    std::sort(region.vertices.begin(), region.vertices.end());
    region.vertices.erase(std::unique(region.vertices.begin(), region.vertices.end()), region.vertices.end());
  }
  for (const auto& [pair, smooth] : pass.region_pairs) {
    pass.regions[pair.first].neighbours.push_back(pair.second);
    pass.regions[pair.second].neighbours.push_back(pair.first);
    if (smooth) {
      pass.regions[pair.first].smooth_neighbours.push_back(pair.second);
      pass.regions[pair.second].smooth_neighbours.push_back(pair.first);
    }
  }
  return true;
}

}  // namespace kelvo::mesh::scan
