// The ends of a cylinder or cone that goes all the way round its axis where it runs along a slanted
// run of flat faces, each meeting it once and each two neighbours meeting at a corner on it. Between
// two square ends such a run is a groove cut into the side, a notch of its planes; at an end it is
// a ridge (a roof whose planes cap the face), a valley (a V whose planes cut a notch), or a mixed
// end read as a ridge of one-sided faces notched by faces that pass through the round face.
#include <algorithm>
#include <cmath>
#include <map>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace gable_ends_detail {

using List = std::vector<std::uint64_t>;

constexpr int kEndSamples = 720;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// One loop along a slanted run, or the stretch of it along the run when the loop also runs along
// the round face's partner.
struct GableLoop {
  std::vector<std::uint32_t> L;
  List N;        // the face across each edge
  List D;        // the run's faces, ascending
  bool upper = false;  // the loop is the end the axis points to
  std::vector<std::size_t> corners;

  std::uint64_t before(std::size_t i) const { return N[(i + N.size() - 1) % N.size()]; }
};

struct GableEnd {
  RoundWork& w;
  ScanPass& pass;
  const RoundSurfaceFit& s;
  const double T;
  GableLoop loop;

  explicit GableEnd(RoundWork& work) : w(work), pass(work.pass), s(work.s), T(work.tolerance()) {}

  bool not_fitted() { return w.refuse(kGable.id, kGable.text); }
  const Point3& at(std::size_t i) const { return pass.vertices[loop.L[i]]; }
  double side(std::uint64_t f, const Point3& p) const { return dot3(w.plane(f).normal, p) - w.plane(f).offset; }
  bool slanted(std::uint64_t f) const { return holds(pass.relations.slanted_planes[w.k], f); }

  // The loop's positions and corners, every corner bit agreeing with where the faces change.
  bool read(std::size_t l) {
    const auto stretch = w.gable_run_edges.find(l);
    if (stretch == w.gable_run_edges.end()) {
      loop.L = w.edge_loops[l];
      loop.N = w.loop_neighbours[l];
    } else {
      for (std::size_t p : stretch->second) {
        loop.L.push_back(w.edge_loops[l][p]);
        loop.N.push_back(w.loop_neighbours[l][p]);
      }
    }
    loop.D = loop.N;
    std::sort(loop.D.begin(), loop.D.end());
    loop.D.erase(std::unique(loop.D.begin(), loop.D.end()), loop.D.end());
    double height = 0.0;
    for (std::uint32_t v : loop.L) height += w.axial(pass.vertices[v]);
    loop.upper = height / static_cast<double>(loop.L.size()) > (w.end_positions[0] + w.end_positions[1]) / 2.0;
    for (std::size_t i = 0; i < loop.L.size(); ++i) {
      const bool change = loop.before(i) != loop.N[i];
      if (pass.corner_vertex[loop.L[i]] != change) return not_fitted();
      if (change) loop.corners.push_back(i);
    }
    if (loop.corners.size() < loop.D.size()) return not_fitted();
    // The first position of a stretch is no neighbour of its last.
    if (stretch != w.gable_run_edges.end() && !loop.corners.empty() && loop.corners[0] == 0) {
      loop.corners.erase(loop.corners.begin());
    }
    return true;
  }

  // The corner at loop position i where the faces before and after it meet on the round surface,
  // and its axial position, taken on the face before.
  bool corner(std::size_t i, double& t) {
    double theta = 0.0;
    if (!corner_angle(s, w.plane(loop.before(i)), w.plane(loop.N[i]), angle_of_point(s, at(i)), theta)) return false;
    t = ruling_hits_plane(s, w.plane(loop.before(i)), theta);
    pass.placed_points[loop.L[i]] = surface_point(s, theta, t);
    pass.placed[loop.L[i]] = true;
    return true;
  }

  // Moves the seam square to the direction from the axis towards `c`, when `c` lies off it, and
  // the start points of the end circles with it.
  void turn_seam_from(const Point3& c) {
    const Vec3 off = sub3(sub3(c, s.axis_point), scale3(s.axis, w.axial(c)));
    if (!(length3(off) > T)) return;
    w.face.span_start = unit_vector_or_zero(cross3(s.axis, scale3(off, 1.0 / length3(off))));
    for (std::uint64_t f : w.nb.ends) {
      if (pass.in_gable_runs(w.k, f)) continue;
      const auto circle = pass.edge_curves.find({f, w.k});
      if (circle == pass.edge_curves.end()) continue;
      circle->second.start = add3(circle->second.centre, scale3(w.face.span_start, circle->second.radius));
    }
  }

  Point3 mean_of(const std::vector<std::size_t>& positions) const {
    Point3 sum;
    for (std::size_t i : positions) sum = add3(sum, at(i));
    return scale3(sum, 1.0 / static_cast<double>(positions.size()));
  }

  // A groove across the side between the two square ends: its planes and, when the groove lies to
  // one side of the axis, the plane through the axis that keeps the notch on that side.
  bool groove() {
    for (std::uint64_t f : loop.D) {
      EdgeCurve curve;
      double low = 0.0, high = 0.0;
      if (!plane_curve(s, w.plane(f), T, false, false, curve, low, high)) return not_fitted();
      pass.edge_curves[{f, w.k}] = curve;
    }
    const double e0 = w.end_positions[0], e1 = w.end_positions[1];
    for (std::size_t i : loop.corners) {
      double t = 0.0;
      if (!corner(i, t)) return not_fitted();
      if (!((t > e0 + T && t < e1 - T) || (t > e1 + T && t < e0 - T))) return not_fitted();
    }
    std::vector<std::size_t> all(loop.L.size());
    for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
    const Point3 c = mean_of(all);
    std::vector<PlaneItem> notch;
    for (std::uint64_t f : loop.D) {
      const Region& plane = w.plane(f);
      const double delta = side(f, c);
      if (!(std::abs(delta) > T)) return not_fitted();
      notch.push_back({scale3(plane.normal, plane.offset), delta > 0.0 ? plane.normal : scale3(plane.normal, -1.0)});
    }
    const Vec3 off = sub3(sub3(c, s.axis_point), scale3(s.axis, w.axial(c)));
    if (length3(off) > T) {
      const Vec3 towards = scale3(off, 1.0 / length3(off));
      const bool one_side = std::all_of(loop.L.begin(), loop.L.end(), [&](std::uint32_t v) {
        return dot3(sub3(pass.vertices[v], s.axis_point), towards) > T;
      });
      if (one_side) notch.push_back({s.axis_point, towards});
    }
    w.face.notches.push_back(std::move(notch));
    turn_seam_from(c);
    return true;
  }

  // The curve where flat face f meets the round face: a circle when it is square to the axis.
  bool end_curve(std::uint64_t f) {
    EdgeCurve curve = axis_circle(s, axis_hits_plane(s, w.plane(f)));
    double low = 0.0, high = 0.0;
    if (slanted(f) && !plane_curve(s, w.plane(f), T, false, true, curve, low, high)) {
      return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
    }
    pass.edge_curves[{f, w.k}] = curve;
    return true;
  }

  // The end's axial extent: where the surface lines at 720 angles round meet the first of the faces
  // coming from inside (the last for a valley read from the other side), widened by the corners.
  void extent(const List& faces, bool largest, const std::vector<double>& heights, double& lowest, double& highest) {
    lowest = highest = heights[0];
    const double pi = std::acos(-1.0);
    for (int k = 0; k < kEndSamples; ++k) {
      const double theta = 2.0 * pi * k / kEndSamples;
      bool any = false;
      double h = 0.0;
      for (std::uint64_t f : faces) {
        const double t = ruling_hits_plane(s, w.plane(f), theta);
        if (s.is_cone() && radius_at(s, t) < -T) continue;
        h = !any ? t : largest ? std::max(h, t) : std::min(h, t);
        any = true;
      }
      if (!any) continue;
      lowest = std::min(lowest, h);
      highest = std::max(highest, h);
    }
    for (double t : heights) {
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
  }

  // A roof or a V: every loop vertex on one side of all the run's other faces.
  bool ridge_or_valley(bool valley) {
    for (std::uint64_t f : loop.D) {
      if (!end_curve(f)) return false;
    }
    std::vector<double> heights;
    for (std::size_t i : loop.corners) {
      double t = 0.0;
      if (!corner(i, t) || !(radius_at(s, t) > T)) return not_fitted();
      heights.push_back(t);
    }
    if (heights.empty()) return not_fitted();
    double lowest = 0.0, highest = 0.0;
    extent(loop.D, loop.upper == valley, heights, lowest, highest);
    pass.round_ends.push_back(end_along(w, loop.D, lowest, highest, valley));
    return true;
  }

  // A ridge or valley of faces the round face lies on one side of, cut by two or more faces it lies
  // on both sides of; anything else is a valley this conversion does not build.
  bool mixed() {
    const std::vector<Point3>& samples = pass.round_samples[w.k];
    const double reach = 10.0 * T;
    List one_sided, cutting;
    std::map<std::uint64_t, double> sign;
    bool ok = true;
    for (std::uint64_t f : loop.D) {
      const bool above = std::any_of(samples.begin(), samples.end(), [&](const Point3& p) { return side(f, p) > reach; });
      const bool below = std::any_of(samples.begin(), samples.end(), [&](const Point3& p) { return side(f, p) < -reach; });
      if (above && below) {
        cutting.push_back(f);
      } else if (above || below) {
        one_sided.push_back(f);
        sign[f] = above ? 1.0 : -1.0;
        const double along = dot3(w.plane(f).normal, s.axis);
        ok = ok && sign[f] * (loop.upper ? -along : along) > 0.0;
      } else {
        ok = false;
      }
    }
    ok = ok && !one_sided.empty() && cutting.size() >= 2;
    std::vector<std::size_t> on_cuts;
    for (std::size_t i = 0; i < loop.L.size(); ++i) {
      if (holds(cutting, loop.N[i])) on_cuts.push_back(i);
    }
    ok = ok && !on_cuts.empty();
    const Point3 c2 = ok ? mean_of(on_cuts) : Point3{};
    for (std::size_t k = 0; ok && k < cutting.size(); ++k) {
      const double delta = side(cutting[k], c2);
      ok = std::abs(delta) > T;
      sign[cutting[k]] = delta > 0.0 ? 1.0 : -1.0;
    }
    const auto beyond_all_cuts = [&](const Point3& p) {
      return std::all_of(cutting.begin(), cutting.end(), [&](std::uint64_t f) { return sign[f] * side(f, p) > reach; });
    };
    for (std::size_t i = 0; ok && i < loop.L.size(); ++i) {
      const Point3& p = at(i);
      const std::uint64_t g = loop.N[i];
      for (std::uint64_t f : one_sided) {
        if (f != g && sign[f] * side(f, p) < -reach) ok = false;
      }
      if (holds(cutting, g)) {
        for (std::uint64_t f : cutting) {
          if (f != g && sign[f] * side(f, p) < -reach) ok = false;
        }
      } else if (beyond_all_cuts(p)) {
        ok = false;
      }
    }
    ok = ok && std::none_of(samples.begin(), samples.end(), beyond_all_cuts);
    if (!ok) return w.refuse(kGableValley.id, kGableValley.text);

    for (std::uint64_t f : loop.D) {
      if (!holds(cutting, f)) {
        if (!end_curve(f)) return false;
        continue;
      }
      EdgeCurve curve;
      double low = 0.0, high = 0.0;
      if (!plane_curve(s, w.plane(f), T, false, false, curve, low, high)) return not_fitted();
      pass.edge_curves[{f, w.k}] = curve;
    }
    std::vector<double> heights;
    for (std::size_t i : loop.corners) {
      double t = 0.0;
      if (!corner(i, t) || !(radius_at(s, t) > T)) return not_fitted();
      if (!(holds(cutting, loop.before(i)) && holds(cutting, loop.N[i]))) heights.push_back(t);
    }
    if (heights.empty()) return not_fitted();
    double lowest = 0.0, highest = 0.0;
    extent(one_sided, !loop.upper, heights, lowest, highest);
    pass.round_ends.push_back(end_along(w, one_sided, lowest, highest, false));
    std::vector<PlaneItem> notch;
    for (std::uint64_t f : cutting) {
      const Region& plane = w.plane(f);
      notch.push_back({scale3(plane.normal, plane.offset), sign[f] > 0.0 ? plane.normal : scale3(plane.normal, -1.0)});
    }
    w.face.notches.push_back(std::move(notch));
    turn_seam_from(c2);
    return true;
  }

  bool fit(std::size_t l) {
    if (!read(l)) return false;
    if (w.shape.cylinder_two_ends_and_gable) return groove();
    bool outside = false, inside = false;
    for (std::size_t i = 0; i < loop.L.size(); ++i) {
      for (std::uint64_t f : loop.D) {
        if (f == loop.N[i]) continue;
        const double sigma = (loop.upper ? 1.0 : -1.0) * axial_side(s, w.plane(f), at(i));
        outside = outside || sigma > 10.0 * T;
        inside = inside || sigma < -10.0 * T;
      }
    }
    return outside && inside ? mixed() : ridge_or_valley(outside);
  }
};

}  // namespace gable_ends_detail

bool fit_gable_loops(RoundWork& w) {
  using namespace gable_ends_detail;
  for (std::size_t l : w.gable_loops) {
    GableEnd end(w);
    if (!end.fit(l)) return false;
  }
  return true;
}

}  // namespace kelvo::mesh::scan
