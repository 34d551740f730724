// Corners where faces meet: each corner vertex moved from its scanned point to where its fitted
// faces meet, which is where the exact body's edges will end.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "scan/scan_pass.hpp"

namespace kelvo::mesh::scan {
namespace corners_detail {

double distance(const Point3& a, const Point3& b) {
  const Vec3 d{a.x - b.x, a.y - b.y, a.z - b.z};
  return std::sqrt(dot3(d, d));
}

double plane_distance(const Region& plane, const Point3& p) { return std::abs(dot3(plane.normal, p) - plane.offset); }

// Measures the scanned point, not the placed one: place_corners uses the answer to excuse a long
// shift when the scan already agreed with each face there. A vertex touching leftover mesh fails
// at once, since that has no surface to measure against.
bool vertex_on_its_faces(const ScanPass& pass, std::uint32_t v) {
  const Point3& p = pass.vertices[v];
  for (std::uint64_t face : pass.vertex_faces[v]) {
    if (face == pass.leftover_face) return false;
    const double off = face < pass.flat_face_count
                           ? plane_distance(pass.flat_plane(face), p)
                           : round_surface_distance(pass.round_surface(face - pass.flat_face_count), p);
    // Written as a negated "<=" so that a distance that is not a number fails too.
    if (!(off <= pass.options.tolerance)) return false;
  }
  return true;
}

// No closed formula places a corner on one round face and several planes: project in turn until
// the point settles where they meet.
bool relax_onto_round_corner(const ScanPass& pass, std::uint32_t v, const RoundSurfaceFit& s, Point3& x) {
  // Starting from the scan matters, as planes and a round face can meet in more than one point and
  // the projections tend to settle near where they began.
  x = pass.vertices[v];
  const Vec3 a = unit_vector_or_zero(s.axis);
  // The planes come first and the round face last in each round, so what remains after the final
  // round shows up as distance from the planes. There is no early exit; all 400 rounds run.
  for (int round = 0; round < 400; ++round) {
    for (std::uint64_t face : pass.vertex_faces[v]) {
      if (face >= pass.flat_face_count) continue;
      const Region& plane = pass.flat_plane(face);
      const double off = dot3(plane.normal, x) - plane.offset;
      x = {x.x - off * plane.normal.x, x.y - off * plane.normal.y, x.z - off * plane.normal.z};
    }
    const Vec3 w{x.x - s.axis_point.x, x.y - s.axis_point.y, x.z - s.axis_point.z};
    if (s.sphere) {
      const double length = std::sqrt(dot3(w, w));
      // A point on the centre or axis has no outward direction, and dividing by its length would
      // blow up, so it stays where it is for this round.
      if (length > 1e-12) {
        const double k = s.radius / length;
        x = {s.axis_point.x + w.x * k, s.axis_point.y + w.y * k, s.axis_point.z + w.z * k};
      }
    } else {
      const double t = dot3(w, a);
      const Vec3 radial{w.x - t * a.x, w.y - t * a.y, w.z - t * a.z};
      const double length = std::sqrt(dot3(radial, radial));
      if (length > 1e-12) {
        // The radius is taken at the point's own axial position t, which the step leaves
        // unchanged. With radius 5, slope 0.5 and t = 2 the target is 6; a point 3 from the axis
        // gets k = 2.
        const double k = (s.radius + s.slope * t) / length;
        x = {s.axis_point.x + t * a.x + radial.x * k, s.axis_point.y + t * a.y + radial.y * k,
             s.axis_point.z + t * a.z + radial.z * k};
      }
    }
  }
  // By now x has been overwritten whatever the result, so a caller may use it only after true.
  if (!(round_surface_distance(s, x) <= pass.options.tolerance)) return false;
  for (std::uint64_t face : pass.vertex_faces[v]) {
    if (face < pass.flat_face_count && !(plane_distance(pass.flat_plane(face), x) <= pass.options.tolerance)) return false;
  }
  return true;
}

std::string six_decimals(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace corners_detail

// Corners that arrive with `placed` set keep their point; the others are solved here from their
// planes. False means a problem was passed to `tangle`, and the corners after it are left
// untouched.
bool place_corners(ScanPass& pass) {
  using namespace corners_detail;
  MeshPlanes& result = *pass.result;
  const double tolerance = pass.options.tolerance;
  for (std::uint32_t v = 0; v < pass.vertices.size(); ++v) {
    if (!pass.corner_vertex[v]) continue;
    const Point3& p = pass.vertices[v];
    const std::vector<std::uint64_t>& faces = pass.vertex_faces[v];

    bool any_leftover = false;
    std::size_t flats = 0;
    std::size_t rounds = 0;
    std::uint64_t round = 0;
    for (std::uint64_t face : faces) {
      if (face == pass.leftover_face) {
        any_leftover = true;
      } else if (face >= pass.flat_face_count) {
        ++rounds;
        // Overwritten by each round face found, so it names the right one only when `rounds` ends
        // at 1.
        round = face - pass.flat_face_count;
      } else {
        ++flats;
      }
    }
    // If the relaxation does not settle, `placed` stays false and the branch below reports the
    // corner as misplaced.
    if (!pass.placed[v] && !any_leftover && rounds == 1 && flats >= 2) {
      Point3 x;
      if (relax_onto_round_corner(pass, v, pass.round_surface(round), x)) {
        pass.placed_points[v] = x;
        pass.placed[v] = true;
      }
    }

    Point3 x = p;
    if (pass.placed[v]) {
      x = pass.placed_points[v];
    } else {
      // The small pull towards the scanned point keeps the system solvable where fewer than three
      // independent planes meet (two faces and the leftover mesh): x is then the point of their
      // common line nearest the scan.
      std::array<double, 9> a{1e-6, 0, 0, 0, 1e-6, 0, 0, 0, 1e-6};
      // The right side of the same pull. For three perpendicular planes at 1 and a scanned
      // coordinate of 1.1, the solution is (1 + 1.1e-6) / (1 + 1e-6), only about 1e-7 off the
      // planes.
      std::array<double, 3> b{1e-6 * p.x, 1e-6 * p.y, 1e-6 * p.z};
      double farthest = 0.0;
      for (std::uint64_t face : faces) {
        if (face == pass.leftover_face) continue;
        if (face >= pass.flat_face_count) {
          pass.tangle("mesh_planes.round_corner_misplaced",
                      "A corner of a round face is not where its ends and sides meet");
          return false;
        }
        const Region& plane = pass.flat_plane(face);
        // Adds the plane's least-squares equation: normal times normal on the left, offset times
        // normal on the right. Planes repeating a direction add weight but no new constraint.
        for (std::size_t i = 0; i < 3; ++i) {
          for (std::size_t j = 0; j < 3; ++j) a[3 * i + j] += plane.normal[i] * plane.normal[j];
          b[i] += plane.offset * plane.normal[i];
        }
        farthest = std::max(farthest, plane_distance(plane, p));
      }
      // A scanned point already on its planes is kept exactly, free of solver rounding. It is also
      // kept when the solver fails.
      if (farthest > 1e-9) {
        std::array<double, 3> solved{};
        if (solve_3x3(a, b, solved)) x = {solved[0], solved[1], solved[2]};
      }
    }

    const double shift = distance(x, p);
    result.max_corner_shift = std::max(result.max_corner_shift, shift);
    // With a tolerance of 0.01, a shift up to 0.1 passes. Beyond that, the corner must have been
    // placed by projection and its scanned point must also fit its faces, as happens where faces
    // meet at a shallow angle and their meeting point is poorly fixed.
    if (shift > 10.0 * tolerance && !(pass.placed[v] && vertex_on_its_faces(pass, v))) {
      pass.tangle("mesh_planes.corner_shifted", "The faces meeting at one corner put it {shift} mm from the scanned point",
                  {{"shift", six_decimals(shift)}});
      return false;
    }
    // Stored for plane-only corners too, although their `placed` flag stays false.
    pass.placed_points[v] = x;
    for (std::uint64_t face : faces) {
      if (face < pass.flat_face_count) {
        result.max_deviation = std::max(result.max_deviation, plane_distance(pass.flat_plane(face), x));
      }
    }
  }

  // The loop above measured moved corners; this one measures the scanned vertices of the flat
  // faces' triangles, so the deviation covers the interior of a face as well as its corners.
  for (std::size_t t = 0; t < pass.triangles.size(); ++t) {
    const std::uint64_t face = pass.face_of[t];
    if (face >= pass.flat_face_count) continue;
    const Region& plane = pass.flat_plane(face);
    for (std::uint32_t v : pass.triangles[t]) {
      result.max_deviation = std::max(result.max_deviation, plane_distance(plane, pass.vertices[v]));
    }
  }
  result.flat_faces.reserve(pass.flat_face_count);
  return true;
}

}  // namespace kelvo::mesh::scan
