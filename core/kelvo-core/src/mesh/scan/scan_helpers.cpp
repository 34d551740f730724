// The vocabulary the phases after face numbering share: refusals of a pass, the boundary-loop walk,
// the round-surface distance, and angles and positions on the round face being fitted.
#include <algorithm>
#include <cmath>

#include "mesh/stopping.hpp"
#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace scan_helpers_detail {

Vec3 minus(const Point3& a, const Point3& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
double two_pi() { return 2.0 * std::acos(-1.0); }

// What the corner-angle equation needs of one plane.
struct PlaneTerms {
  // From the plane equation at a surface point: at angle theta and axial position t, with N the
  // part of the normal along the radial direction, t * A + (radius + slope * t) * N = D. K gathers
  // what multiplies N once t is eliminated between two planes.
  double D, A, K;
};
PlaneTerms plane_terms(const RoundSurfaceFit& s, const Region& plane) {
  const double D = plane.offset - dot3(plane.normal, s.axis_point);
  const double A = dot3(plane.normal, s.axis);
  return {D, A, s.slope * D + s.radius * A};
}

}  // namespace scan_helpers_detail

bool ScanPass::stopped() {
  if (!gauge.ask()) return false;
  result->status = MeshPlanesStatus::tangled;
  stopped_reason(result->reason);
  return true;
}

// True means stop, the opposite of the phases' own results. It can be const because the gauge is
// mutable and the result is reached through a pointer.
bool ScanPass::step(std::uint64_t units) const {
  if (!gauge.step(units)) return false;
  result->status = MeshPlanesStatus::tangled;
  stopped_reason(result->reason);
  return true;
}

void ScanPass::tangle(std::string_view id, std::string_view text, MessageArguments arguments) {
  result->status = MeshPlanesStatus::tangled;
  result->reason.set(id, text, std::move(arguments));
}

// `subjects` and `newly_skipped` must be set before this runs. The list is replaced, not added to,
// so it holds the regions of this refusal alone.
void ScanPass::give_up_round_face(std::string_view id, std::string_view text) {
  result->status = MeshPlanesStatus::round_unfitted;
  result->reason.set(id, text);
  newly_skipped->clear();
  for (std::uint64_t k : subjects) {
    // A link to no round face holds the round face count, so an index past the end is passed over
    // instead of read.
    if (k < round_regions.size()) {
      newly_skipped->insert(newly_skipped->end(), round_regions[k].begin(), round_regions[k].end());
    }
  }
}

double round_surface_distance(const RoundSurfaceFit& s, const Point3& p) {
  using namespace scan_helpers_detail;
  const Vec3 w = minus(p, s.axis_point);
  if (s.sphere) return std::abs(std::sqrt(dot3(w, w)) - s.radius);
  const double t = dot3(w, s.axis);
  const Vec3 radial{w.x - t * s.axis.x, w.y - t * s.axis.y, w.z - t * s.axis.z};
  const double rho = std::sqrt(dot3(radial, radial));
  // The gap square to the axis is longer than the one square to a cone's side. With slope 0.75 a
  // radial gap of 1 gives 1 / 1.25 = 0.8; on a cylinder the divisor is 1.
  return std::abs(rho - (s.radius + s.slope * t)) / std::sqrt(1.0 + s.slope * s.slope);
}

bool solve_3x3(const std::array<double, 9>& a, const std::array<double, 3>& b, std::array<double, 3>& x) {
  const auto det = [](const std::array<double, 9>& m) {
    return m[0] * (m[4] * m[8] - m[5] * m[7]) - m[1] * (m[3] * m[8] - m[5] * m[6]) + m[2] * (m[3] * m[7] - m[4] * m[6]);
  };
  const double d = det(a);
  // Written as a negated comparison so that a NaN determinant is refused too.
  if (!(std::abs(d) > 1e-300)) return false;
  std::array<double, 3> solution{};
  for (std::size_t column = 0; column < 3; ++column) {
    std::array<double, 9> replaced = a;
    for (std::size_t row = 0; row < 3; ++row) replaced[3 * row + column] = b[row];
    solution[column] = det(replaced) / d;
  }
  x = solution;
  return true;
}

Vec3 least_spread_direction(std::array<double, 9> m, const Vec3& start, double ridge, int rounds) {
  const double trace = m[0] + m[4] + m[8];
  // The ridge scales with the trace, so it means the same for large and small spreads. An all-zero
  // m still fails to solve, as 1e-300 cubed underflows to 0, and the start direction is returned.
  for (std::size_t i = 0; i < 3; ++i) m[4 * i] += ridge * trace + 1e-300;
  Vec3 x = unit_vector_or_zero(start);
  for (int round = 0; round < rounds; ++round) {
    std::array<double, 3> y{};
    if (!solve_3x3(m, {x.x, x.y, x.z}, y)) break;
    const Vec3 next = unit_vector_or_zero({y[0], y[1], y[2]});
    if (!(length3(next) > 0.5)) break;
    // A direction and its opposite count as the same, so a flip of sign alone does not keep the
    // iteration going.
    const double change = std::min(length3(sub3(next, x)), length3(add3(next, x)));
    x = next;
    if (change < 1e-15) break;
  }
  return x;
}

std::vector<std::uint32_t> region_vertices(const ScanPass& pass, const std::vector<std::uint64_t>& regions) {
  std::vector<std::uint32_t> all;
  for (std::uint64_t r : regions) {
    const auto& vertices = pass.regions[r].vertices;
    all.insert(all.end(), vertices.begin(), vertices.end());
  }
  // Counted only: a caller that goes on asks the pass again.
  pass.step(4 * all.size());
  // Adjoining regions share vertices; sorting brings the repeats together, which `unique` needs to
  // drop them.
  std::sort(all.begin(), all.end());
  all.erase(std::unique(all.begin(), all.end()), all.end());
  return all;
}

std::vector<Point3> region_points(const ScanPass& pass, const std::vector<std::uint64_t>& regions) {
  const std::vector<std::uint32_t> all = region_vertices(pass, regions);
  std::vector<Point3> points;
  points.reserve(all.size());
  for (std::uint32_t v : all) points.push_back(pass.vertices[v]);
  return points;
}

bool face_edge_loops(const ScanPass& pass, std::uint64_t face, std::vector<std::vector<std::uint32_t>>& vertex_loops,
                     std::vector<std::vector<std::uint64_t>>& across_loops) {
  // A copy, because the walk uses up edges as it goes. The map is keyed by start vertex, so edges
  // 2 to 5, 5 to 9 and 9 to 2 give the loop {2, 5, 9}, and entry i of `across` belongs to the edge
  // leaving vertex i.
  std::map<std::uint32_t, BoundaryEdge> edges = pass.boundary_edges[face];
  vertex_loops.clear();
  across_loops.clear();
  while (!edges.empty()) {
    const std::uint32_t first = edges.begin()->first;
    std::vector<std::uint32_t> loop;
    std::vector<std::uint64_t> across;
    std::uint32_t at = first;
    do {
      const auto edge = edges.find(at);
      // Also reached when the walk returns to a vertex other than `first`, whose edge is already
      // erased, so it cannot circle forever. Loops closed before that stay in the outputs.
      if (edge == edges.end()) return false;
      loop.push_back(at);
      across.push_back(edge->second.across);
      at = edge->second.end;
      edges.erase(edge);
    } while (at != first);
    vertex_loops.push_back(std::move(loop));
    across_loops.push_back(std::move(across));
  }
  return true;
}

double radius_at(const RoundSurfaceFit& s, double t) { return s.radius + s.slope * t; }

// The plane must not run along the axis: the divisor would be 0 and the result infinite or NaN.
double axis_hits_plane(const RoundSurfaceFit& s, const Region& plane) {
  return (plane.offset - dot3(plane.normal, s.axis_point)) / dot3(plane.normal, s.axis);
}

double angle_of_point(const RoundSurfaceFit& s, const Point3& p) {
  const Vec3 w = scan_helpers_detail::minus(p, s.axis_point);
  return std::atan2(dot3(w, s.perp2), dot3(w, s.perp1));
}

double angle_between(double x, double y) {
  const double turn = scan_helpers_detail::two_pi();
  double m = std::fmod(y - x, turn);
  // `fmod` keeps the sign of its first argument. From 3 to -3 it gives -6, which becomes about
  // 0.283, the short way on through pi.
  if (m < 0.0) m += turn;
  return m;
}

double angle_distance(double x, double y) { return std::min(angle_between(y, x), angle_between(x, y)); }

Point3 surface_point(const RoundSurfaceFit& s, double angle, double t) {
  const double r = radius_at(s, t);
  const double c = std::cos(angle);
  const double n = std::sin(angle);
  return {s.axis_point.x + t * s.axis.x + r * (c * s.perp1.x + n * s.perp2.x),
          s.axis_point.y + t * s.axis.y + r * (c * s.perp1.y + n * s.perp2.y),
          s.axis_point.z + t * s.axis.z + r * (c * s.perp1.z + n * s.perp2.z)};
}

double ruling_hits_plane(const RoundSurfaceFit& s, const Region& plane, double angle) {
  const Vec3 w{std::cos(angle) * s.perp1.x + std::sin(angle) * s.perp2.x,
               std::cos(angle) * s.perp1.y + std::sin(angle) * s.perp2.y,
               std::cos(angle) * s.perp1.z + std::sin(angle) * s.perp2.z};
  const double nw = dot3(plane.normal, w);
  // The surface point at this angle put into the plane equation and solved for t. For a cylinder
  // of radius 2 about z, normal (0.6, 0, 0.8), offset 0.6 and angle 0, t = (0.6 - 1.2) / 0.8 =
  // -0.75. A line parallel to the plane makes the divisor 0.
  return (plane.offset - dot3(plane.normal, s.axis_point) - s.radius * nw) / (dot3(plane.normal, s.axis) + s.slope * nw);
}

double axial_side(const RoundSurfaceFit& s, const Region& plane, const Point3& p) {
  const double signed_distance = dot3(plane.normal, p) - plane.offset;
  return dot3(plane.normal, s.axis) > 0.0 ? signed_distance : -signed_distance;
}

// Setting the two planes' axial positions equal at one angle cancels the product terms and leaves
// lu * cos(angle) + lv * sin(angle) = j, or h * cos(angle - centre) = j. For radius 2 about z, g
// at z = 0 and k with normal (0.6, 0, 0.8) and offset 0.6: lu = 1.2, lv = 0, j = 0.6, so the
// angles are 60 degrees either side of 0, where x = 1.
CornerAngles corner_angles(const RoundSurfaceFit& s, const Region& g, const Region& k) {
  using namespace scan_helpers_detail;
  const PlaneTerms pg = plane_terms(s, g);
  const PlaneTerms pk = plane_terms(s, k);
  const double lu = dot3(k.normal, s.perp1) * pg.K - dot3(g.normal, s.perp1) * pk.K;
  const double lv = dot3(k.normal, s.perp2) * pg.K - dot3(g.normal, s.perp2) * pk.K;
  const double h = std::hypot(lu, lv);
  const double j = pg.A * pk.D - pk.A * pg.D;
  // With h near 0 the equation no longer depends on the angle, and with |j| above h no angle meets
  // it. The small slack keeps planes that just touch at one angle, and the clamp below then keeps
  // `acos` defined.
  if (h <= 1e-12 || std::abs(j) > h * 1.000000001) return {};
  return {true, std::atan2(lv, lu), std::acos(std::clamp(j / h, -1.0, 1.0))};
}

bool corner_angle(const RoundSurfaceFit& s, const Region& g, const Region& k, double near, double& angle) {
  const CornerAngles found = corner_angles(s, g, k);
  if (!found.ok) return false;
  const double plus = found.centre + found.half;
  const double minus = found.centre - found.half;
  // The candidates can lie outside one turn, from -2 pi to 2 pi, so they are compared by the
  // shorter turn and not by plain difference. The angle returned is not folded back.
  angle = angle_distance(minus, near) < angle_distance(plus, near) ? minus : plus;
  return true;
}

}  // namespace kelvo::mesh::scan
