// The ready-made cages of the freeform primitives. The numbering of points and faces is public (the
// cage element ids), so every formula and loop order here is fixed: changing one renumbers the
// elements every later edit names.
#include <cmath>
#include <functional>

#include "mesh/cage_edit.hpp"

namespace kelvo::mesh {

namespace {

constexpr double kPi = 3.141592653589793;
constexpr double kTwoPi = 6.283185307179586;
constexpr double kQuarterPi = 0.7853981633974483;
constexpr double kHalfPi = 1.5707963267948966;

using LatticeMap = std::function<Vec3(double fx, double fy, double fz)>;

// The faces of an nx by ny by nz box of lattice cells, walked axis by axis (X, Y, Z), low side then
// high; each surface lattice point becomes a cage point the first time a face meets it, placed by
// `place` at its coordinates scaled to -1 .. 1.
WorkingCage lattice_cage(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, const LatticeMap& place) {
  const std::uint64_t n[3] = {nx, ny, nz};
  const std::uint64_t stride_y = nx + 1;
  const std::uint64_t stride_z = (nx + 1) * (ny + 1);
  // One slot for each lattice point, X running fastest, holding the cage point number once it has
  // one. Inner lattice points are not met by any face and keep kNoIndex: a 2 by 2 by 2 box has 27
  // slots but 26 cage points.
  std::vector<std::uint64_t> index((nx + 1) * (ny + 1) * (nz + 1), kNoIndex);
  WorkingCage cage;
  const auto point_of = [&](const std::uint64_t (&at)[3]) {
    // The slot is held by reference so that the number assigned below is remembered for the next
    // face that shares this point.
    std::uint64_t& slot = index[at[0] + at[1] * stride_y + at[2] * stride_z];
    if (slot == kNoIndex) {
      double f[3];
      for (int axis = 0; axis < 3; ++axis) {
        // With 4 cells on an axis, step 0 gives -1, step 1 gives -0.5 and step 4 gives 1.
        f[axis] = static_cast<double>(at[axis]) * (2.0 / static_cast<double>(n[axis])) - 1.0;
      }
      // The number is read before the push, so it is the index the new point is about to take.
      slot = cage.points.size();
      cage.points.push_back(place(f[0], f[1], f[2]));
    }
    return slot;
  };
  for (int a = 0; a < 3; ++a) {
    // b and c follow a in cyclic order (Y, Z for X; Z, X for Y; X, Y for Z), so that turning from
    // b to c runs counter-clockwise when seen from the high side of a.
    const int b = (a + 1) % 3;
    const int c = (a + 2) % 3;
    for (const bool high : {false, true}) {
      for (std::uint64_t u = 0; u < n[b]; ++u) {
        for (std::uint64_t v = 0; v < n[c]; ++v) {
          std::uint64_t corners[4][2] = {{u, v}, {u + 1, v}, {u + 1, v + 1}, {u, v + 1}};
          // The low side is seen from the other direction, so its corners are reversed to keep the
          // winding outward. The swap also settles which corner comes first: in a 1 by 1 by 1 box,
          // point 0 is the one at low X, low Y and high Z.
          if (!high) std::swap(corners[0], corners[3]), std::swap(corners[1], corners[2]);
          std::vector<std::uint64_t> face;
          face.reserve(4);
          for (const auto& corner : corners) {
            std::uint64_t at[3];
            at[a] = high ? n[a] : 0;
            at[b] = corner[0];
            at[c] = corner[1];
            face.push_back(point_of(at));
          }
          cage.faces.push_back(std::move(face));
        }
      }
    }
  }
  return cage;
}

}  // namespace

// The lattice runs from -1 to 1, so half of each size is the scale and the box is centred on the
// origin.
WorkingCage make_box_cage(std::uint64_t nx, std::uint64_t ny, std::uint64_t nz, double width, double depth,
                          double height) {
  return lattice_cage(nx, ny, nz, [&](double fx, double fy, double fz) {
    return Vec3{fx * width * 0.5, fy * depth * 0.5, fz * height * 0.5};
  });
}

// Each point of the cube's surface is pushed along its ray from the centre until it lies at the
// radius, so the faces near the cube's corners come out smaller than those in the middle of a
// side.
WorkingCage make_quadball_cage(std::uint64_t n, double radius) {
  return lattice_cage(n, n, n, [&](double fx, double fy, double fz) {
    const double length = std::sqrt(fy * fy + fx * fx + fz * fz);
    if (length > 0.0) {
      const double inverse = 1.0 / length;
      fx *= inverse;
      fy *= inverse;
      fz *= inverse;
    }
    return Vec3{radius * fx, radius * fy, radius * fz};
  });
}

WorkingCage make_cylinder_cage(std::uint64_t diameter_faces, std::uint64_t height_faces, double radius,
                               double height) {
  // Each square ring of the lattice is laid onto a circle, the outer one onto the wall's.
  return lattice_cage(diameter_faces, diameter_faces, height_faces, [&](double l, double k, double fz) {
    const double z = fz * height * 0.5;
    // The centre has no direction, and both k / l and l / k would divide zero by zero there.
    if (l == 0.0 && k == 0.0) return Vec3{0.0, 0.0, z};
    double r = 0.0;
    double phi = 0.0;
    // The larger coordinate gives the radius and the ratio of the two gives the angle within that
    // quarter. For l = 1, k = 0.5 the radius is 1 and the angle an eighth of pi. On the diagonal l
    // = k = 1 the other branch gives a quarter of pi, where the two quarters meet.
    if (std::abs(l) > std::abs(k)) {
      // r keeps its sign: a negative l with an angle within a quarter of pi of zero lands on the
      // opposite side of the circle, so no extra half turn is needed.
      r = l;
      phi = (k / l) * kQuarterPi;
    } else {
      r = k;
      phi = kHalfPi - (l / k) * kQuarterPi;
    }
    return Vec3{std::cos(phi) * r * radius, std::sin(phi) * r * radius, z};
  });
}

// Points run from the north pole, point 0, down through n - 1 rings of m points to the south pole,
// which is last. With 8 by 4 faces that is 1 + 3 * 8 + 1 = 26 points and 8 + 2 * 8 + 8 = 32 faces.
WorkingCage make_sphere_cage(double radius, std::uint64_t longitude_faces, std::uint64_t latitude_faces) {
  const std::uint64_t m = longitude_faces;
  const std::uint64_t n = latitude_faces;
  WorkingCage cage;
  cage.points.push_back({0.0, 0.0, radius});
  for (std::uint64_t k = 1; k < n; ++k) {
    const double theta = (static_cast<double>(k) * kPi) / static_cast<double>(n);
    for (std::uint64_t j = 0; j < m; ++j) {
      const double phi = (static_cast<double>(j) * kTwoPi) / static_cast<double>(m);
      cage.points.push_back({std::cos(phi) * (std::sin(theta) * radius), std::sin(phi) * (std::sin(theta) * radius),
                             std::cos(theta) * radius});
    }
  }
  const std::uint64_t south = cage.points.size();
  cage.points.push_back({0.0, 0.0, -radius});
  // Ring k starts at 1 + (k - 1) * m, after the pole, and j wraps so the last face closes on the
  // first point: with m = 8, ring(2, 8) is 9, the same as ring(2, 0).
  const auto ring = [m](std::uint64_t k, std::uint64_t j) { return 1 + (k - 1) * m + j % m; };
  for (std::uint64_t j = 0; j < m; ++j) cage.faces.push_back({0, ring(1, j), ring(1, j + 1)});
  // The quads lie between neighbouring rings. With n = 2 there is a single ring, this loop does
  // nothing and the two fans of triangles share that ring.
  for (std::uint64_t k = 1; k + 1 < n; ++k) {
    for (std::uint64_t j = 0; j < m; ++j) {
      cage.faces.push_back({ring(k, j), ring(k + 1, j), ring(k + 1, j + 1), ring(k, j + 1)});
    }
  }
  // The ring is walked backwards here, compared with the north fan, so that these triangles face
  // outward as well.
  for (std::uint64_t j = 0; j < m; ++j) cage.faces.push_back({south, ring(n - 1, j + 1), ring(n - 1, j)});
  return cage;
}

// Point j of tube section i is number i * q + j. Sections turn about Z, and within each one j = 0
// is the outermost point.
WorkingCage make_torus_cage(double major_radius, double minor_radius, std::uint64_t ring_faces,
                            std::uint64_t tube_faces) {
  const std::uint64_t p = ring_faces;
  const std::uint64_t q = tube_faces;
  WorkingCage cage;
  for (std::uint64_t i = 0; i < p; ++i) {
    const double theta = (static_cast<double>(i) * kTwoPi) / static_cast<double>(p);
    for (std::uint64_t j = 0; j < q; ++j) {
      const double phi = (static_cast<double>(j) * kTwoPi) / static_cast<double>(q);
      const double rho = std::cos(phi) * minor_radius + major_radius;
      cage.points.push_back({std::cos(theta) * rho, std::sin(theta) * rho, std::sin(phi) * minor_radius});
    }
  }
  for (std::uint64_t i = 0; i < p; ++i) {
    for (std::uint64_t j = 0; j < q; ++j) {
      const std::uint64_t i1 = (i + 1) % p;
      const std::uint64_t j1 = (j + 1) % q;
      // Both directions wrap. With p = 8 and q = 4 the last face, i = 7 and j = 3, has corners 31,
      // 3, 0 and 28.
      cage.faces.push_back({i * q + j, i1 * q + j, i1 * q + j1, i * q + j1});
    }
  }
  return cage;
}

WorkingCage make_plane_cage(double width, double depth, std::uint64_t width_faces, std::uint64_t depth_faces) {
  const std::uint64_t a = width_faces;
  const std::uint64_t b = depth_faces;
  WorkingCage cage;
  // Both ends are included, giving (a + 1) * (b + 1) points centred on the origin, with Y running
  // fastest.
  for (std::uint64_t i = 0; i <= a; ++i) {
    for (std::uint64_t j = 0; j <= b; ++j) {
      cage.points.push_back({(static_cast<double>(i) / static_cast<double>(a) - 0.5) * width,
                             (static_cast<double>(j) / static_cast<double>(b) - 0.5) * depth, 0.0});
    }
  }
  for (std::uint64_t i = 0; i < a; ++i) {
    for (std::uint64_t j = 0; j < b; ++j) {
      const std::uint64_t c = i * (b + 1) + j;
      // A step in X is b + 1 points and a step in Y is one. With b = 3, the face at i = 1, j = 2
      // starts at c = 6 and has corners 6, 10, 11 and 7, counter-clockwise seen from +Z.
      cage.faces.push_back({c, c + b + 1, c + b + 2, c + 1});
    }
  }
  return cage;
}

}  // namespace kelvo::mesh
