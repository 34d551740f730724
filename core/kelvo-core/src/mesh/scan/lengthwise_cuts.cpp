// A cone cut along its length by flat faces parallel to its axis. Such a cut is a hyperbola on the
// cone, which the fitter builds in two shapes only: a plane that crosses one end of the cone and
// not the other, or one that runs the whole length between two ends. Here the cone's two ends are
// found for those shapes, a cone with one plain end and one slanted end whose cuts all cross the
// slanted end alone is read as a cone between two ends, and every other lengthwise cut is refused.
#include <algorithm>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace lengthwise_cuts_detail {

using List = std::vector<std::uint64_t>;

constexpr int kSamples = 720;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

Vec3 radial_at(const RoundSurfaceFit& s, int k) {
  const double theta = 2.0 * std::acos(-1.0) * k / kSamples;
  return add3(scale3(s.perp1, std::cos(theta)), scale3(s.perp2, std::sin(theta)));
}

// Where a slanted flat face crosses the cone, one point per half degree about the axis, each
// measured from the axis square to it.
std::vector<Vec3> slanted_profile(const RoundSurfaceFit& s, const Region& plane) {
  std::vector<Vec3> profile;
  profile.reserve(kSamples);
  const double lift = plane.offset - dot3(plane.normal, s.axis_point);
  for (int k = 0; k < kSamples; ++k) {
    const Vec3 radial = radial_at(s, k);
    const double nr = dot3(plane.normal, radial);
    const double t = (lift - s.radius * nr) / (dot3(plane.normal, s.axis) + s.slope * nr);
    profile.push_back(scale3(radial, radius_at(s, t)));
  }
  return profile;
}

// How far the profile reaches along `dir`, and never less than the axis itself.
double profile_extent(const std::vector<Vec3>& profile, const Vec3& dir) {
  double reach = 0.0;
  for (const Vec3& p : profile) reach = std::max(reach, dot3(p, dir));
  return reach;
}

// The cone being read, with its first end and the slanted run when it has one.
struct ConeRead {
  RoundWork& w;
  LengthwiseCuts& c;
  double T;
  const List& sides;

  ConeRead(RoundWork& work, LengthwiseCuts& cuts)
      : w(work), c(cuts), T(work.tolerance()), sides(work.nb.side) {}

  const RoundSurfaceFit& s() const { return w.s; }
  double r(double t) const { return radius_at(w.s, t); }
  const List& run() const { return w.pass.relations.gable_runs[w.k][0]; }

  // The plain end of a cone with one plain end: its end plane, or its coaxial round neighbour.
  bool first_end(CutEnd& end, bool& flat) {
    if (w.nb.ends.size() == 1) {
      end = {axis_hits_plane(s(), w.plane(w.nb.ends[0])), w.nb.ends[0]};
      flat = true;
      return true;
    }
    double t = 0.0;
    if (w.nb.round.empty() || !meeting_height(w.pass, w.k, w.nb.round[0], t)) {
      return w.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
    }
    end = {t, w.nb.round[0]};
    flat = false;
    return true;
  }

  // The cut positions of the run's faces along the surface line in direction `radial`; false when
  // one of them runs parallel to that line.
  bool run_cuts_at(const Vec3& radial, std::vector<double>& positions) const {
    positions.clear();
    for (std::uint64_t q : run()) {
      const Region& plane = w.plane(q);
      const double nr = dot3(plane.normal, radial);
      const double along = dot3(plane.normal, s().axis) + s().slope * nr;
      if (std::abs(along) <= 1e-9) return false;
      positions.push_back((plane.offset - dot3(plane.normal, s().axis_point) - s().radius * nr) / along);
    }
    return true;
  }

  // Whether every face of the run crosses the cone inside the side plane at distance x along dir.
  bool run_cuts_inside(const Vec3& dir, double x) const {
    std::vector<double> positions;
    for (int k = 0; k < kSamples; ++k) {
      const Vec3 radial = radial_at(s(), k);
      if (!run_cuts_at(radial, positions)) return false;
      for (double t : positions) {
        const double rc = r(t);
        if (!(rc > 0.0 && dot3(radial, dir) * rc + T < x)) return false;
      }
    }
    return true;
  }

  // Whether the run's end reaches beyond the side plane at distance x along dir somewhere.
  bool run_cut_reaches(const Vec3& dir, double x, double first_position) const {
    std::vector<double> positions;
    for (int k = 0; k < kSamples; ++k) {
      const Vec3 radial = radial_at(s(), k);
      if (!run_cuts_at(radial, positions)) return false;
      // The end lies where the nearest face cuts the line, or for a valley the farthest.
      double end = positions[0];
      for (double t : positions) {
        const double gap = std::abs(t - first_position);
        const double kept = std::abs(end - first_position);
        if (c.run_is_valley ? gap > kept : gap < kept) end = t;
      }
      const double rc = r(end);
      if (rc > 0.0 && dot3(radial, dir) * rc > x + T) return true;
    }
    return false;
  }

  // One plain end and one slanted plane: every side plane runs the whole length or crosses the
  // slanted end alone, which then makes the slanted plane the cone's second end.
  bool end_and_slanted_plane(bool& converted) {
    CutEnd first;
    bool flat = false;
    if (!first_end(first, flat)) return false;
    const double r_end = r(first.position);
    const std::uint64_t slanted = w.nb.slanted[0];
    const std::vector<Vec3> profile = slanted_profile(s(), w.plane(slanted));
    const double t_slanted = axis_hits_plane(s(), w.plane(slanted));
    const double r_axis = r(t_slanted);
    List collected;
    for (std::uint64_t p : sides) {
      const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
      if (!offset.ok) return true;
      const double d = offset.reach();
      const double ext = profile_extent(profile, offset.towards());
      const bool whole = T < d && d < r_end - T && d < ext - T;
      const bool wide = (r_axis + T < r_end && ext + T < d && d < r_end - T) ||
                        (flat && r_end + T < r_axis && r_end + T < d && d < ext - T);
      if (wide) {
        collected.push_back(p);
      } else if (!whole) {
        return true;
      }
    }
    if (collected.size() >= sides.size()) return true;
    c.end_from_slanted_plane = true;
    c.cut_ends = {first, {t_slanted, slanted}};
    c.wide_end_cuts = collected;
    converted = true;
    return true;
  }

  // One plain end and a slanted run: the same, the run taking the slanted plane's place.
  bool end_and_slanted_run(bool& converted) {
    CutEnd first;
    bool flat = false;
    if (!first_end(first, flat)) return false;
    const double r_end = r(first.position);
    double t_run = 0.0;
    for (std::uint64_t q : run()) t_run += axis_hits_plane(s(), w.plane(q));
    t_run /= static_cast<double>(run().size());
    const double r_run = r(t_run);
    std::vector<std::vector<std::uint32_t>> loops;
    std::vector<List> across;
    const bool read = face_edge_loops(w.pass, w.F() + w.k, loops, across);
    const bool narrow_run = r_run < r_end - T && read && loops.size() == 1;
    if (r_end + T < r_run && flat && read) {
      for (std::size_t l = 0; l < loops.size(); ++l) {
        const RunShape shape = slanted_run_shape(w, run(), loops[l], across[l], t_run > first.position,
                                                 [&](std::size_t i) { return holds(run(), across[l][i]); });
        c.run_is_valley = c.run_is_valley || shape.valley;
      }
    }
    List collected;
    bool acceptable = true;
    for (std::uint64_t p : sides) {
      const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
      const double d = offset.reach();
      const bool along = offset.ok && T < d && d < r_end - T;
      const bool inside = along && narrow_run && run_cuts_inside(offset.towards(), d);
      const bool reaches = offset.ok && r_end + T < r_run && flat && d > r_end + T &&
                           run_cut_reaches(offset.towards(), d, first.position);
      if (inside || reaches) collected.push_back(p);
      if (!along && !reaches) acceptable = false;
    }
    if (!((r_end + T < r_run || narrow_run) && acceptable && collected.size() < sides.size())) return true;
    c.end_from_gable_run = true;
    c.cut_ends = {first, {t_run, run()[0]}};
    c.wide_end_cuts = collected;
    converted = true;
    return true;
  }

  // Two ends: side planes between the two end radii cross the wider end only; every other one must
  // run the whole length inside the narrower.
  bool two_ends() {
    const double a = r(c.cut_ends[0].position);
    const double b = r(c.cut_ends[1].position);
    const double r_min = std::min(a, b);
    const double r_max = std::max(a, b);
    List wide;
    for (std::uint64_t p : sides) {
      const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
      if (offset.ok && r_min + T < offset.reach() && offset.reach() < r_max - T) wide.push_back(p);
    }
    if (!sides.empty() && wide.size() == sides.size()) {
      c.cuts_across_one_end = true;
      return true;
    }
    for (std::uint64_t p : sides) {
      if (holds(wide, p)) continue;
      const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
      if (!(offset.ok && T < offset.reach() && offset.reach() < r_min - T)) {
        return w.refuse(kConeCutAlong.id, kConeCutAlong.text);
      }
    }
    c.wide_end_cuts = wide;
    return true;
  }

  // One end plane, the cone running to its point: every side plane crosses the end plane.
  bool one_end_to_point() {
    const std::uint64_t end = w.nb.ends[0];
    c.cut_ends = {{axis_hits_plane(s(), w.plane(end)), end}};
    const double r_end = r(c.cut_ends[0].position);
    for (std::uint64_t p : sides) {
      const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
      if (!(offset.ok && T < offset.reach() && offset.reach() < r_end - T)) {
        return w.refuse(kConeRunsPoint.id, kConeRunsPoint.text);
      }
    }
    c.cuts_across_one_end = true;
    return true;
  }

  // A slanted end, after a plain end or with the cone running to its point: every side plane
  // crosses one end only.
  bool slanted_end() {
    const bool plain_end = w.shape.cone_end_and_slanted_cut_along;
    double r_end = 0.0;
    if (plain_end) {
      CutEnd first;
      bool flat = false;
      if (!first_end(first, flat)) return false;
      c.cut_ends.push_back(first);
      r_end = r(first.position);
    }
    const bool by_run = !w.pass.relations.gable_runs[w.k].empty();
    const List& end_faces = by_run ? run() : w.nb.slanted;
    double t_slanted = 0.0;
    for (std::uint64_t q : end_faces) t_slanted += axis_hits_plane(s(), w.plane(q));
    t_slanted /= static_cast<double>(end_faces.size());
    c.cut_ends.push_back({t_slanted, end_faces[0]});
    c.narrow_slanted = plain_end && r(t_slanted) < r_end;
    if (c.narrow_slanted && !by_run) {
      const std::vector<Vec3> profile = slanted_profile(s(), w.plane(w.nb.slanted[0]));
      for (std::uint64_t p : sides) {
        const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
        const double d = offset.reach();
        if (!(offset.ok && d > profile_extent(profile, offset.towards()) + T && d < r_end - T)) {
          return w.refuse(kConeCutAlong.id, kConeCutAlong.text);
        }
      }
    }
    if (!c.narrow_slanted) {
      const double apex = -s().radius / s().slope;
      const bool above = t_slanted > apex;
      double r_side = 0.0;
      for (std::size_t t = 0; t < w.pass.triangles.size(); ++t) {
        if (w.pass.face_of[t] != w.F() + w.k) continue;
        for (std::uint32_t v : w.pass.triangles[t]) {
          const double x = w.axial(w.pass.vertices[v]);
          if ((x > apex) == above) r_side = std::max(r_side, r(x));
        }
      }
      for (std::uint64_t p : sides) {
        const AxisOffset offset = plane_offset_from_axis(s(), w.plane(p));
        const double d = offset.reach();
        if (!(offset.ok && r_end + T < d && d < r_side - T)) {
          return plain_end ? w.refuse(kConeCutAlong.id, kConeCutAlong.text)
                           : w.refuse(kConeRunsPoint.id, kConeRunsPoint.text);
        }
      }
    }
    c.cuts_across_one_end = true;
    return true;
  }
};

}  // namespace lengthwise_cuts_detail

AxisOffset plane_offset_from_axis(const RoundSurfaceFit& s, const Region& plane) {
  const Vec3 m = sub3(plane.normal, scale3(s.axis, dot3(plane.normal, s.axis)));
  const double length = length3(m);
  if (length <= 1e-9) return {};
  AxisOffset offset;
  offset.ok = true;
  offset.dir = scale3(m, 1.0 / length);
  offset.dist = (plane.offset - dot3(plane.normal, s.axis_point)) / dot3(plane.normal, offset.dir);
  return offset;
}

bool read_lengthwise_cuts(RoundWork& w, LengthwiseCuts& cuts) {
  using namespace lengthwise_cuts_detail;
  cuts = LengthwiseCuts{};
  if (!w.s.is_cone()) return true;
  RoundShape& shape = w.shape;
  const bool runs = !w.pass.relations.gable_runs[w.k].empty();
  cuts.slanted_end_is_run = (shape.cone_slanted_point_cut_along || shape.cone_end_and_slanted_cut_along) && runs;
  ConeRead read(w, cuts);

  if (shape.cone_two_ends_cut_along) {
    for (std::uint64_t f : w.nb.ends) cuts.cut_ends.push_back({axis_hits_plane(w.s, w.plane(f)), f});
    for (std::uint64_t j : w.nb.round) {
      double t = 0.0;
      if (!meeting_height(w.pass, w.k, j, t)) return w.refuse(kMeetAlongEdge.id, kMeetAlongEdge.text);
      cuts.cut_ends.push_back({t, j});
    }
  }
  bool converted = false;
  if (shape.cone_end_and_slanted_cut_along) {
    if (!(runs ? read.end_and_slanted_run(converted) : read.end_and_slanted_plane(converted))) return false;
    if (converted) {
      shape.cone_end_and_slanted_cut_along = false;
      shape.cone_two_ends_cut_along = true;
    } else {
      cuts.cut_ends.clear();
      cuts.wide_end_cuts.clear();
      cuts.end_from_slanted_plane = cuts.end_from_gable_run = false;
    }
  }
  if (shape.cone_two_ends_cut_along && !converted && !read.two_ends()) return false;
  if (shape.cone_one_end_cut_along && !read.one_end_to_point()) return false;
  if (shape.cone_slanted_point_cut_along || shape.cone_end_and_slanted_cut_along) {
    if (!read.slanted_end()) return false;
  }

  const bool cut_shape = shape.cone_two_ends_cut_along || shape.cone_one_end_cut_along ||
                         shape.cone_slanted_point_cut_along || shape.cone_end_and_slanted_cut_along;
  if (w.nb.tangent.size() < w.nb.side.size() && !cut_shape && w.pass.relations.side_loops[w.k].empty()) {
    return w.refuse(kConeCutAlong.id, kConeCutAlong.text);
  }
  return true;
}

}  // namespace kelvo::mesh::scan
