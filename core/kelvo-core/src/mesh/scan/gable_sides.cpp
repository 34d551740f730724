// A round face with two straight sides whose ends, or one of them, are slanted runs of flat faces:
// its single boundary loop read as a polygon of faces, the two straight sides found in it, the
// ends between them matched with the slanted runs, and the angle about the axis of each side; then
// the corners of both ends placed, the span run from one side through the facets to the other, and
// each end's curves and its reach along the axis recorded.
#include <algorithm>
#include <array>
#include <cmath>

#include "scan/straight_sides.hpp"

namespace kelvo::mesh::scan {
namespace gable_sides_detail {

using List = std::vector<std::uint64_t>;

bool holds(const List& list, std::uint64_t x) { return std::find(list.begin(), list.end(), x) != list.end(); }

constexpr int kSpanSamples = 720;

// The ends between the two straight sides, worked out one after the other.
struct SidedEnds {
  RoundWork& w;
  ScanPass& pass;
  const RoundSurfaceFit& s;
  const GableSides& sides;
  const double T;
  // Per end: towards the end the axis points to, its planes meet in a valley, its corner heights.
  std::array<bool, 2> upper{};
  std::array<bool, 2> valley{};
  std::array<std::vector<double>, 2> heights;
  double span_from = 0.0;  // the angle the span starts at

  SidedEnds(RoundWork& work, const GableSides& read)
      : w(work), pass(work.pass), s(work.s), sides(read), T(work.tolerance()) {}

  const std::vector<std::uint32_t>& L() const { return w.edge_loops[0]; }
  const List& run(std::size_t x) const {
    return pass.relations.gable_runs[w.k][static_cast<std::size_t>(sides.ends[x].run)];
  }
  // The angle of the side before end x and of the side after it.
  double angle_in(std::size_t x) const { return x == 0 ? sides.first_angle : sides.second_angle; }
  double angle_out(std::size_t x) const { return x == 0 ? sides.second_angle : sides.first_angle; }

  void place_corner(std::size_t j, double theta, double t) {
    const std::uint32_t v = L()[sides.start[j]];
    pass.placed_points[v] = surface_point(s, theta, t);
    pass.placed[v] = true;
  }

  // The corners of end x: where the sides meet its first and last faces, and where each two of its
  // faces meet one another.
  bool corners(std::size_t x) {
    const GableSides::EndRun& end = sides.ends[x];
    const double t1 = ruling_hits_plane(s, w.plane(sides.face[end.first]), angle_in(x));
    place_corner(end.first, angle_in(x), t1);
    const double t2 = ruling_hits_plane(s, w.plane(sides.face[end.last - 1]), angle_out(x));
    place_corner(x == 0 ? sides.second : 0, angle_out(x), t2);
    if (end.run < 0) return true;

    const List& faces = run(x);
    double mean = 0.0;
    for (std::uint64_t f : faces) mean += axis_hits_plane(s, w.plane(f));
    upper[x] = mean / static_cast<double>(faces.size()) > (w.end_positions[0] + w.end_positions[1]) / 2.0;
    bool outside = false, inside = false;
    const double reach = 10.0 * T;
    for (std::size_t j = end.first; j < end.last; ++j) {
      for (std::size_t p = sides.start[j];; p = (p + 1) % L().size()) {
        for (std::uint64_t f : faces) {
          if (f == sides.face[j]) continue;
          const double sigma = (upper[x] ? 1.0 : -1.0) * axial_side(s, w.plane(f), pass.vertices[L()[p]]);
          outside = outside || sigma > reach;
          inside = inside || sigma < -reach;
        }
        if (p == sides.end[j]) break;
      }
    }
    if (outside && inside) return w.refuse(kGableValley.id, kGableValley.text);
    valley[x] = outside;

    heights[x] = {t1};
    for (std::size_t j = end.first + 1; j < end.last; ++j) {
      const Region& before = w.plane(sides.face[j - 1]);
      double theta = 0.0;
      if (!corner_angle(s, before, w.plane(sides.face[j]), angle_of_point(s, pass.vertices[L()[sides.start[j]]]),
                        theta)) {
        return w.refuse(kGable.id, kGable.text);
      }
      const double t = ruling_hits_plane(s, before, theta);
      if (!(radius_at(s, t) > T)) return w.refuse(kGable.id, kGable.text);
      place_corner(j, theta, t);
      heights[x].push_back(t);
    }
    heights[x].push_back(t2);
    return true;
  }

  // From one side, through the largest facet, to the other.
  bool span() {
    const auto& c = pass.triangles[w.largest_triangle];
    const Point3 middle =
        scale3(add3(pass.vertices[c[0]], add3(pass.vertices[c[1]], pass.vertices[c[2]])), 0.3333333333333333);
    const double a = sides.first_angle;
    const double b = sides.second_angle;
    const double start = angle_between(a, b) > angle_between(a, angle_of_point(s, middle)) ? a : b;
    const double other = start == a ? b : a;
    w.face.span = angle_between(start, other);
    if (!(w.face.span > 0.0)) return w.refuse(kTwoSidesOneLine.id, kTwoSidesOneLine.text);
    w.face.span_start = add3(scale3(s.perp1, std::cos(start)), scale3(s.perp2, std::sin(start)));
    span_from = start;
    return true;
  }

  // The curve where flat face f of an end meets the round face, and for a slanted face the end it
  // makes.
  bool end_face_curve(std::uint64_t f, RoundEnd* end) {
    const Region& plane = w.plane(f);
    if (!holds(pass.relations.slanted_planes[w.k], f)) {
      pass.edge_curves[{f, w.k}] = axis_circle(s, axis_hits_plane(s, plane));
      return true;
    }
    EdgeCurve curve;
    double low = 0.0, high = 0.0;
    if (!plane_curve(s, plane, T, false, false, curve, low, high)) return false;
    pass.edge_curves[{f, w.k}] = curve;
    if (end != nullptr) *end = end_along(w, {f}, low, high, false);
    return true;
  }

  bool ends() {
    for (std::size_t x = 0; x < 2; ++x) {
      const GableSides::EndRun& end = sides.ends[x];
      if (end.run < 0) {
        const std::uint64_t f = sides.face[end.first];
        RoundEnd single;
        if (!end_face_curve(f, &single)) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
        if (holds(pass.relations.slanted_planes[w.k], f)) pass.round_ends.push_back(std::move(single));
        continue;
      }
      const List& faces = run(x);
      for (std::uint64_t f : faces) {
        if (!end_face_curve(f, nullptr)) return w.refuse(kFlatAngleAxis.id, kFlatAngleAxis.text);
      }
      // The end's reach over the span, both sides included, and at its corners.
      const bool largest = upper[x] == valley[x];
      double lowest = heights[x][0], highest = heights[x][0];
      for (int k = 0; k <= kSpanSamples; ++k) {
        const double theta = span_from + w.face.span * k / kSpanSamples;
        double h = 0.0;
        for (std::size_t i = 0; i < faces.size(); ++i) {
          const double t = ruling_hits_plane(s, w.plane(faces[i]), theta);
          h = i == 0 ? t : largest ? std::max(h, t) : std::min(h, t);
        }
        lowest = std::min(lowest, h);
        highest = std::max(highest, h);
      }
      for (double t : heights[x]) {
        lowest = std::min(lowest, t);
        highest = std::max(highest, t);
      }
      pass.round_ends.push_back(end_along(w, faces, lowest, highest, valley[x]));
    }
    return true;
  }
};

}  // namespace gable_sides_detail

bool read_gable_sides(RoundWork& w, GableSides& out) {
  using namespace gable_sides_detail;
  const ScanPass& pass = w.pass;
  const std::vector<List>& runs = pass.relations.gable_runs[w.k];
  const auto not_fitted = [&] { return w.refuse(kGable.id, kGable.text); };
  if (w.edge_loops.size() != 1 || runs.size() >= 3) return not_fitted();
  const std::vector<std::uint32_t>& L = w.edge_loops[0];
  const List& N = w.loop_neighbours[0];

  std::vector<std::size_t> corners;
  for (std::size_t i = 0; i < L.size(); ++i) {
    const bool change = N[(i + L.size() - 1) % L.size()] != N[i];
    if (pass.corner_vertex[L[i]] != change) return not_fitted();
    if (change) corners.push_back(i);
  }
  const std::size_t n = corners.size();
  const auto side = [&](std::uint64_t face) { return holds(w.nb.side, face); };
  std::size_t rotation = n;
  for (std::size_t i = 0; i < n && rotation == n; ++i) {
    if (side(N[corners[i]]) && !side(N[corners[(i + n - 1) % n]])) rotation = i;
  }
  if (n < 4 || rotation == n) return not_fitted();
  out = GableSides{};
  for (std::size_t j = 0; j < n; ++j) {
    out.start.push_back(corners[(j + rotation) % n]);
    out.end.push_back(corners[(j + rotation + 1) % n]);
    out.face.push_back(N[out.start.back()]);
  }

  std::size_t found = 0;
  for (std::size_t j = 1; j < n; ++j) {
    if (!side(out.face[j])) continue;
    if (found++ == 0) out.second = j;
  }
  if (found != 1 || out.second < 2 || out.second + 1 >= n) return not_fitted();

  out.ends = {GableSides::EndRun{1, out.second, -1}, GableSides::EndRun{out.second + 1, n, -1}};
  std::vector<bool> matched(runs.size(), false);
  for (GableSides::EndRun& end : out.ends) {
    List faces(out.face.begin() + static_cast<std::ptrdiff_t>(end.first),
               out.face.begin() + static_cast<std::ptrdiff_t>(end.last));
    std::sort(faces.begin(), faces.end());
    faces.erase(std::unique(faces.begin(), faces.end()), faces.end());
    for (std::size_t g = 0; g < runs.size(); ++g) {
      if (!matched[g] && runs[g] == faces) end.run = static_cast<std::int64_t>(g);
    }
    if (end.run >= 0) {
      matched[static_cast<std::size_t>(end.run)] = true;
    } else if (faces.size() != 1 || pass.in_gable_runs(w.k, faces[0])) {
      return not_fitted();
    }
  }
  if (std::find(matched.begin(), matched.end(), false) != matched.end()) return not_fitted();

  const std::size_t m = out.second;
  if (!side_angle(w, out.face[0], L, out.start[0], out.end[0], out.first_angle) ||
      !side_angle(w, out.face[m], L, out.start[m], out.end[m], out.second_angle)) {
    return w.refuse(kFlatBesideRound.id, kFlatBesideRound.text);
  }
  return true;
}

bool fit_gable_sides(RoundWork& w, const GableSides& sides) {
  using namespace gable_sides_detail;
  // Every corner is placed on the planes of the faces beside it, so each must be flat.
  if (!std::all_of(sides.face.begin(), sides.face.end(), [&](std::uint64_t f) { return w.is_flat(f); })) {
    return w.refuse(kGable.id, kGable.text);
  }
  SidedEnds ends(w, sides);
  return ends.corners(0) && ends.corners(1) && ends.span() && ends.ends();
}

}  // namespace kelvo::mesh::scan
