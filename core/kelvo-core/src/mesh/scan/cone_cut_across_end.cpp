// A cone every one of whose lengthwise cuts crosses one end only, its wide end: it still goes all
// the way round its axis, trimmed by the cuts, each of which meets it along a hyperbola. Its two
// loops are read (the intact end, and the loop that runs along the cuts), the corners where each
// cut meets the wide end are placed exactly, its seam is put in the middle of the widest uncut
// stretch, and its slanted or slanted-run end, its end circles, the cut curves and the caps that
// bound it are recorded.
#include <algorithm>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace cone_cut_across_end_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

// One lengthwise cut: its plane's offset from the axis, the angle of the direction towards it and
// half the arc it takes from the wide end.
struct Cut {
  AxisOffset offset;
  double phi = 0.0;
  double half = 0.0;
};

struct AcrossEnd {
  RoundWork& w;
  const LengthwiseCuts& c;
  const RoundSurfaceFit& s;
  const double T;
  const double pi = std::acos(-1.0);
  const bool slanted_end;
  std::size_t wide = 0;
  std::size_t narrow = 1;
  bool run_cut = false;
  List G;  // the slanted run the cuts cross, or none
  std::int64_t intact_loop = -1;
  std::int64_t cut_loop = -1;
  std::size_t join_count = 0;
  std::vector<Cut> cuts;
  double t_wide = 0.0;

  AcrossEnd(RoundWork& work, const LengthwiseCuts& lengthwise)
      : w(work),
        c(lengthwise),
        s(work.s),
        T(work.tolerance()),
        slanted_end(work.shape.cone_slanted_point_cut_along || work.shape.cone_end_and_slanted_cut_along) {}

  const List& sides() const { return w.nb.side; }
  const List& first_run() const { return w.pass.relations.gable_runs[w.k][0]; }
  double apex() const { return -s.radius / s.slope; }
  bool refuse() { return w.refuse(kConeCutAlong.id, kConeCutAlong.text); }
  bool in_any_run(std::uint64_t face) const { return face < w.F() && w.pass.in_gable_runs(w.k, face); }
  double cut_end_angle(std::size_t j) const {
    const Cut& cut = cuts[j / 2];
    return j % 2 == 0 ? cut.phi + cut.half : cut.phi - cut.half;
  }

  std::uint64_t end_face_number(std::size_t e) const {
    const std::size_t end_planes = w.pass.relations.end_planes[w.k].size();
    const bool round = slanted_end ? w.shape.cone_end_and_slanted_cut_along && e == 0 && end_planes == 0 : e >= end_planes;
    return c.cut_ends[e].face + (round ? w.F() : 0);
  }

  // The intact loop, the loop along the cuts, and what runs across each.
  bool read_loops() {
    const bool to_point = w.shape.cone_to_point;
    if (to_point) {
      wide = 0;
    } else if (w.shape.cone_end_and_slanted_cut_along) {
      wide = c.narrow_slanted ? 0 : 1;
    } else {
      wide = radius_at(s, c.cut_ends[1].position) <= radius_at(s, c.cut_ends[0].position) ? 0 : 1;
    }
    narrow = 1 - wide;
    run_cut = c.slanted_end_is_run && !c.narrow_slanted;
    if (run_cut) G = first_run();
    const std::size_t K = sides().size();
    for (std::size_t l = 0; l < w.edge_loops.size(); ++l) {
      const auto& L = w.edge_loops[l];
      const List& N = w.loop_neighbours[l];
      std::size_t corners = 0, joins = 0;
      for (std::size_t p = 0; p < L.size(); ++p) {
        if (w.pass.corner_vertex[L[p]]) ++corners;
        const std::uint64_t before = N[(p + N.size() - 1) % N.size()];
        if (before != N[p] && holds(G, before) && holds(G, N[p])) ++joins;
      }
      const bool along_run = c.slanted_end_is_run && c.narrow_slanted && !N.empty() &&
                             std::all_of(N.begin(), N.end(), [&](std::uint64_t f) { return in_any_run(f); });
      if (corners == 0 || along_run) intact_loop = static_cast<std::int64_t>(l);
      if (!along_run && corners == 2 * K + joins && (!run_cut || joins + 1 >= G.size())) {
        cut_loop = static_cast<std::int64_t>(l);
        join_count = joins;
      }
    }
    if (w.edge_loops.size() != (to_point ? 1u : 2u) || (!to_point && intact_loop < 0) || cut_loop < 0) return refuse();
    if (!to_point) {
      for (std::uint64_t f : w.loop_neighbours[static_cast<std::size_t>(intact_loop)]) {
        const bool fits = c.slanted_end_is_run && c.narrow_slanted ? in_any_run(f) : f == end_face_number(narrow);
        if (!fits) return refuse();
      }
    }
    for (std::uint64_t f : w.loop_neighbours[static_cast<std::size_t>(cut_loop)]) {
      if (f != end_face_number(wide) && !holds(G, f) && !(f < w.F() && holds(sides(), f))) return refuse();
    }
    return true;
  }

  // Where each cut takes its arc from the wide end; no two arcs may touch.
  bool read_cuts() {
    t_wide = c.cut_ends[wide].position;
    for (std::uint64_t f : sides()) {
      Cut cut;
      cut.offset = plane_offset_from_axis(s, w.plane(f));
      const Vec3 dir = cut.offset.towards();
      cut.phi = std::atan2(dot3(dir, s.perp2), dot3(dir, s.perp1));
      cut.half = std::acos(std::clamp(cut.offset.reach() / radius_at(s, t_wide), -1.0, 1.0));
      cuts.push_back(cut);
    }
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      for (std::size_t j = i + 1; j < cuts.size(); ++j) {
        if (!(angle_distance(cuts[i].phi, cuts[j].phi) > cuts[i].half + cuts[j].half + 1e-9)) return refuse();
      }
    }
    return true;
  }

  // Each corner of the cut loop where a cut meets the wide end, placed exactly; each end of each
  // cut must get one.
  bool place_cut_corners() {
    ScanPass& pass = w.pass;
    const auto& L = w.edge_loops[static_cast<std::size_t>(cut_loop)];
    std::vector<std::size_t> count(2 * cuts.size(), 0);
    std::size_t run_corners = 0;
    for (std::size_t p = 0; p < L.size(); ++p) {
      const std::uint32_t v = L[p];
      if (!pass.corner_vertex[v]) continue;
      const Point3& at = pass.vertices[v];
      const double thv = angle_of_point(s, at);
      Point3 placed;
      if (run_cut) {
        std::vector<std::pair<double, std::uint64_t>> near;
        for (std::uint64_t f : sides()) near.emplace_back(std::abs(dot3(w.plane(f).normal, at) - w.plane(f).offset), f);
        for (std::uint64_t g : G) near.emplace_back(std::abs(dot3(w.plane(g).normal, at) - w.plane(g).offset), g);
        std::stable_sort(near.begin(), near.end());
        const std::uint64_t A = near[0].second;
        const std::uint64_t B = near[1].second;
        double th = 0.0;
        if (!corner_angle(s, w.plane(A), w.plane(B), thv, th)) return refuse();
        const double t = ruling_hits_plane(s, w.plane(holds(G, A) ? A : B), th);
        if (!(radius_at(s, t) > T)) return refuse();
        placed = surface_point(s, th, t);
        if (holds(G, A) && holds(G, B)) {
          ++run_corners;
        } else {
          const std::uint64_t cutter = holds(G, A) ? B : A;
          const auto k = static_cast<std::size_t>(std::find(sides().begin(), sides().end(), cutter) - sides().begin());
          if (k == sides().size()) return refuse();
          ++count[2 * k + (angle_between(cuts[k].phi, th) >= pi ? 1 : 0)];
        }
      } else {
        std::size_t j = 0;
        for (std::size_t e = 1; e < count.size(); ++e) {
          if (angle_distance(cut_end_angle(e), thv) < angle_distance(cut_end_angle(j), thv)) j = e;
        }
        if (slanted_end && !c.narrow_slanted) {
          const Region& E = w.plane(c.cut_ends[wide].face);
          const std::size_t k = j / 2;
          double th = 0.0;
          if (!corner_angle(s, E, w.plane(sides()[k]), thv, th)) return refuse();
          const double t = ruling_hits_plane(s, E, th);
          if (!(radius_at(s, t) > T)) return refuse();
          j = 2 * k + (angle_between(cuts[k].phi, th) >= pi ? 1 : 0);
          placed = surface_point(s, th, t);
        } else {
          placed = surface_point(s, cut_end_angle(j), t_wide);
        }
        ++count[j];
      }
      pass.placed_points[v] = placed;
      pass.placed[v] = true;
    }
    if (std::any_of(count.begin(), count.end(), [](std::size_t n) { return n != 1; }) || run_corners != join_count) {
      return refuse();
    }
    return true;
  }

  // The seam in the middle of the widest uncut stretch of the wide end.
  void set_span() {
    double best = -1.0, start = 0.0;
    for (std::size_t i = 0; i < cuts.size(); ++i) {
      const double a = cuts[i].phi + cuts[i].half;
      double gap = 2.0 * pi;
      for (std::size_t j = 0; j < cuts.size(); ++j) {
        gap = std::min(gap, j == i ? 2.0 * pi - 2.0 * cuts[i].half : angle_between(a, cuts[j].phi - cuts[j].half));
      }
      if (gap > best) {
        best = gap;
        start = a + gap * 0.5;
      }
    }
    w.face.span_start = add3(scale3(s.perp1, std::cos(start)), scale3(s.perp2, std::sin(start)));
    w.face.span = 2.0 * pi;
  }

  // The curve of a face of a slanted run: its circle when it is square to the axis.
  bool run_face_curve(std::uint64_t g, double& low, double& high) {
    low = high = axis_hits_plane(s, w.plane(g));
    EdgeCurve curve = axis_circle(s, low);
    if (!holds(w.pass.relations.end_planes[w.k], g) &&
        !plane_curve(s, w.plane(g), T, false, false, curve, low, high)) {
      return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
    }
    w.pass.edge_curves[{g, w.k}] = curve;
    return true;
  }

  // A slanted run the cuts cross: its valley test, its curves and its end.
  bool run_crossed() {
    const auto& L = w.edge_loops[static_cast<std::size_t>(cut_loop)];
    const List& N = w.loop_neighbours[static_cast<std::size_t>(cut_loop)];
    const bool up = c.cut_ends.back().position > apex();
    const RunShape shape = slanted_run_shape(w, G, L, N, up, [&](std::size_t p) {
      return holds(G, N[p]) && !w.pass.corner_vertex[L[p]];
    });
    if (shape.valley && shape.ridge) return refuse();
    double lowest = 0.0, highest = 0.0;
    for (std::size_t i = 0; i < G.size(); ++i) {
      double low = 0.0, high = 0.0;
      if (!run_face_curve(G[i], low, high)) return false;
      lowest = i == 0 ? low : std::min(lowest, low);
      highest = i == 0 ? high : std::max(highest, high);
    }
    w.pass.round_ends.push_back(end_along(w, G, lowest, highest, shape.valley));
    return true;
  }

  // Where the surface line at angle x meets the run's planes: the farthest or the nearest.
  double run_end_height(const List& H, double x, bool upper, bool valley) const {
    double t = ruling_hits_plane(s, w.plane(H[0]), x);
    for (std::uint64_t g : H) {
      const double h = ruling_hits_plane(s, w.plane(g), x);
      t = upper == valley ? std::max(t, h) : std::min(t, h);
    }
    return t;
  }

  // A slanted run forming the intact narrow end: its joints, its valley test, its curves, its
  // reach against the cuts and its end.
  bool run_as_narrow_end() {
    ScanPass& pass = w.pass;
    const List& H = first_run();
    const auto& L = w.edge_loops[static_cast<std::size_t>(intact_loop)];
    const List& N = w.loop_neighbours[static_cast<std::size_t>(intact_loop)];
    const bool upper = c.cut_ends[wide].position < c.cut_ends[narrow].position;
    const auto gable = [&] { return w.refuse(kGable.id, kGable.text); };
    std::vector<std::size_t> joints;
    for (std::size_t p = 0; p < L.size(); ++p) {
      const bool change = N[(p + N.size() - 1) % N.size()] != N[p];
      if (pass.corner_vertex[L[p]] != change) return gable();
      if (change) joints.push_back(p);
    }
    if (joints.size() < H.size()) return gable();
    const RunShape shape = slanted_run_shape(w, H, L, N, upper, [](std::size_t) { return true; });
    if (shape.valley && shape.ridge) return w.refuse(kGableValley.id, kGableValley.text);
    for (std::uint64_t g : H) {
      double low = 0.0, high = 0.0;
      if (!run_face_curve(g, low, high)) return false;
    }
    std::vector<double> heights;
    for (std::size_t p : joints) {
      const std::uint64_t A = N[(p + N.size() - 1) % N.size()];
      const std::uint64_t B = N[p];
      double th = 0.0;
      if (!corner_angle(s, w.plane(A), w.plane(B), angle_of_point(s, pass.vertices[L[p]]), th)) return gable();
      const double t = ruling_hits_plane(s, w.plane(A), th);
      if (!(radius_at(s, t) > T)) return gable();
      pass.placed_points[L[p]] = surface_point(s, th, t);
      pass.placed[L[p]] = true;
      heights.push_back(t);
    }
    double lowest = heights[0], highest = heights[0];
    std::vector<double> reach(cuts.size(), 0.0);
    for (int i = 0; i < 720; ++i) {
      const double x = 2.0 * pi * i / 720.0;
      const double t = run_end_height(H, x, upper, shape.valley);
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
      const Vec3 toward = add3(scale3(s.perp1, std::cos(x)), scale3(s.perp2, std::sin(x)));
      for (std::size_t k = 0; k < cuts.size(); ++k) {
        reach[k] = std::max(reach[k], radius_at(s, t) * dot3(toward, cuts[k].offset.towards()));
      }
    }
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      const double d = cuts[k].offset.reach();
      if (!(reach[k] + T < d && d < radius_at(s, t_wide) - T)) return refuse();
    }
    for (double t : heights) {
      lowest = std::min(lowest, t);
      highest = std::max(highest, t);
    }
    w.pass.round_ends.push_back(end_along(w, H, lowest, highest, shape.valley));
    return true;
  }

  // A single slanted plane at one end gets its curve, whole when the cuts leave it intact.
  bool slanted_end_records() {
    if (run_cut) return run_crossed();
    if (c.slanted_end_is_run && c.narrow_slanted) return run_as_narrow_end();
    if (slanted_end) return record_slanted_end(w, c.cut_ends.back().face, c.narrow_slanted);
    return true;
  }

  // The circles of the end planes, the caps at the plain ends, and a hyperbola and a cap for every
  // cut.
  bool ends_and_cuts() {
    ScanPass& pass = w.pass;
    const std::size_t end_planes = pass.relations.end_planes[w.k].size();
    const std::size_t plain = c.cut_ends.size() - (slanted_end ? 1 : 0);
    for (std::size_t e = 0; e < plain; ++e) {
      const double te = c.cut_ends[e].position;
      const double other = w.shape.cone_to_point ? apex() : c.cut_ends[1 - e].position;
      const Point3 centre = add3(s.axis_point, scale3(s.axis, te));
      if (!slanted_end) w.face.cap_planes.push_back({centre, other > te ? s.axis : scale3(s.axis, -1.0)});
      if (e >= end_planes) continue;
      EdgeCurve circle = axis_circle(s, te);
      if (e == narrow) {
        circle.whole = true;
        circle.start = add3(centre, scale3(w.face.span_start, circle.radius));
      }
      pass.edge_curves[{c.cut_ends[e].face, w.k}] = circle;
    }
    for (std::size_t k = 0; k < cuts.size(); ++k) {
      const AxisOffset& offset = cuts[k].offset;
      const Point3 foot = add3(s.axis_point, scale3(offset.dir, offset.dist));
      w.face.cap_planes.push_back({foot, offset.dist > 0.0 ? scale3(offset.dir, -1.0) : offset.dir});
      const EdgeCurve curve = side_hyperbola(s, offset);
      if (!conic_is_sound(curve)) return refuse();
      pass.edge_curves[{sides()[k], w.k}] = curve;
    }
    return true;
  }
};

}  // namespace cone_cut_across_end_detail

bool fit_cone_cut_across_one_end(RoundWork& w, const LengthwiseCuts& cuts) {
  using namespace cone_cut_across_end_detail;
  AcrossEnd cone(w, cuts);
  if (!cone.read_loops() || !cone.read_cuts() || !cone.place_cut_corners()) return false;
  cone.set_span();
  return cone.slanted_end_records() && cone.ends_and_cuts();
}

}  // namespace kelvo::mesh::scan
