// A cylinder closed by the faces of one slanted run alone, with no end square to its axis: a lens,
// the piece of a cylinder two or more flat faces cut off where they meet across it. Its single
// boundary loop turns exactly where it passes from one of those faces to another; its length comes
// from its facets, and a face its facets reach beyond is no cap but one plane of the notch the
// faces cut together.
#include <algorithm>
#include <cmath>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace lens_ends_detail {

using List = std::vector<std::uint64_t>;

constexpr MessageTemplate kLens{
    "mesh_planes_lens.not_fitted",
    "A round face closed by two flat faces meeting across it is not fitted in a way this conversion can read yet"};

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// How far p lies beyond the plane, on the side its normal points to.
double beyond(const Region& plane, const Point3& p) { return dot3(plane.normal, p) - plane.offset; }

}  // namespace lens_ends_detail

bool fit_lens(RoundWork& w) {
  using namespace lens_ends_detail;
  ScanPass& pass = w.pass;
  const RoundSurfaceFit& s = w.s;
  const std::uint64_t r = w.k;
  const double T = w.tolerance();
  const auto not_fitted = [&] { return w.refuse(kLens.id, kLens.text); };
  if (w.edge_loops.size() != 1) return not_fitted();
  const List& run = pass.relations.gable_runs[r][0];
  const std::vector<std::uint32_t>& L = w.edge_loops[0];
  const List& N = w.loop_neighbours[0];
  const std::size_t n = L.size();

  List corner_faces;
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint64_t prev = N[(i + n - 1) % n];
    const std::uint64_t next = N[i];
    const bool corner = prev != next;
    if (pass.corner_vertex[L[i]] != corner) return not_fitted();
    if (!corner) continue;
    // Both faces must be flat for their planes to place the corner.
    if (!w.is_flat(prev) || !w.is_flat(next)) return not_fitted();
    corner_faces.push_back(next);
    double phi = 0.0;
    if (!corner_angle(s, w.plane(prev), w.plane(next), angle_of_point(s, pass.vertices[L[i]]), phi)) {
      return not_fitted();
    }
    // The axial position comes from the face nearer square to the axis, the face before on a tie.
    const bool before = std::abs(dot3(w.plane(prev).normal, s.axis)) >= std::abs(dot3(w.plane(next).normal, s.axis));
    const Region& g = w.plane(before ? prev : next);
    const Point3 q = add3(s.axis_point, scale3(add3(scale3(s.perp1, std::cos(phi)), scale3(s.perp2, std::sin(phi))),
                                               s.radius));
    const double t = (g.offset - dot3(g.normal, q)) / dot3(g.normal, s.axis);
    pass.placed_points[L[i]] = surface_point(s, phi, t);
    pass.placed[L[i]] = true;
  }

  // The loop meets exactly the faces of the run; a face met more than once must not be a cut.
  std::sort(corner_faces.begin(), corner_faces.end());
  List repeated, distinct;
  for (std::size_t i = 0; i < corner_faces.size(); ++i) {
    if (i > 0 && corner_faces[i] == corner_faces[i - 1]) {
      if (repeated.empty() || repeated.back() != corner_faces[i]) repeated.push_back(corner_faces[i]);
      continue;
    }
    distinct.push_back(corner_faces[i]);
  }
  if (distinct != run || (repeated.empty() && corner_faces.size() != run.size())) return not_fitted();

  const std::vector<Point3>& samples = pass.round_samples[r];
  if (samples.empty()) return not_fitted();
  Point3 mean;
  double tmin = w.axial(samples[0]), tmax = tmin;
  for (const Point3& p : samples) {
    mean = add3(mean, p);
    tmin = std::min(tmin, w.axial(p));
    tmax = std::max(tmax, w.axial(p));
  }
  mean = scale3(mean, 1.0 / static_cast<double>(samples.size()));
  if (tmin + T >= tmax) return not_fitted();

  // A face some facet lies beyond is a cut plane; a bore has none.
  List cuts;
  std::vector<PlaneItem> notch;
  if (!w.face.hole) {
    for (std::uint64_t f : run) {
      const Region& plane = w.plane(f);
      if (std::none_of(samples.begin(), samples.end(), [&](const Point3& p) { return beyond(plane, p) > T; })) continue;
      cuts.push_back(f);
      notch.push_back({scale3(plane.normal, plane.offset), plane.normal});
    }
  }
  if (cuts.size() == 1) return not_fitted();
  if (std::any_of(repeated.begin(), repeated.end(), [&](std::uint64_t f) { return holds(cuts, f); })) return not_fitted();
  if (!cuts.empty()) {
    const bool inside_notch = std::any_of(samples.begin(), samples.end(), [&](const Point3& p) {
      return std::all_of(cuts.begin(), cuts.end(), [&](std::uint64_t f) { return beyond(w.plane(f), p) > T; });
    });
    if (inside_notch) return not_fitted();
    w.face.notches.push_back(std::move(notch));
  }

  const double square = std::cos(pass.options.flat_angle / 2.0 * std::acos(-1.0) / 180.0);
  for (std::uint64_t f : run) {
    const Region& plane = w.plane(f);
    EdgeCurve curve;
    if (std::abs(dot3(plane.normal, s.axis)) >= square) {
      curve = axis_circle(s, axis_hits_plane(s, plane));
      curve.radius = s.radius;
    } else {
      double low = 0.0, high = 0.0;
      if (!plane_curve(s, plane, T, false, false, curve, low, high)) return not_fitted();
    }
    pass.edge_curves[{f, r}] = curve;
    if (holds(cuts, f)) continue;
    const bool towards = plane.offset < dot3(plane.normal, mean);
    w.face.cap_planes.push_back({scale3(plane.normal, plane.offset), towards ? plane.normal : scale3(plane.normal, -1.0)});
  }

  w.face.axial_min = tmin;
  w.face.axial_max = tmax;
  const Vec3 off = sub3(sub3(mean, s.axis_point), scale3(s.axis, w.axial(mean)));
  // Open where the facets are not: the span starts on the far side from their mean.
  w.face.span_start = length3(off) > T ? scale3(off, -1.0 / length3(off)) : s.perp1;
  w.face.span = 2.0 * std::acos(-1.0);
  return true;
}

}  // namespace kelvo::mesh::scan
