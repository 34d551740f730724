// The planes a mesh is its own mirror image across, found from what matches.
#include "analysis/mirror_planes.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "symmetry_meshes.hpp"

namespace kelvo::analysis {
namespace {

// A tolerance of zero leaves the choice to the finder, which then derives it from the size of the
// mesh.
MirrorPlanesResult planes_of(const mesh::Triangles& mesh, double tolerance = 0.0) {
  return find_mirror_planes(mesh.positions, mesh.triangles, tolerance);
}

mesh::Triangles turned(const mesh::Triangles& mesh, double degrees) {
  // The turn is about the z axis through the origin, not through the mesh's middle, so a box away
  // from the origin also shifts. Heights stay as they were.
  return mesh::transform_triangles(mesh, RigidMotion::rotation({0, 0, 0}, {0, 0, 1}, degrees * test::kPi / 180.0));
}

TEST(MirrorPlanes, AnAxisAlignedBoxMirrorsAcrossItsThreeMidPlanes) {
  const MirrorPlanesResult found = planes_of(test::box_mesh({-3, 4, 1}, {10, 20, 30}));
  // The faces add up to 2 x (10 x 20 + 10 x 30 + 20 x 30) = 2200, and the comparison is exact.
  EXPECT_EQ(found.area, 2200.0);
  // The chosen tolerance is 0.5 % of the box's diagonal: sqrt(100 + 400 + 900) is about 37.4,
  // giving about 0.187.
  EXPECT_EQ(found.tolerance, 0.005 * std::sqrt(1400.0));
  EXPECT_EQ(found.samples, 4096u);
  EXPECT_FALSE(found.truncated);
  ASSERT_EQ(found.planes.size(), 3u);
  // Corner plus half the size: -3 + 5, 4 + 10 and 1 + 15.
  const double centre[3] = {2, 14, 16};
  std::vector<std::int32_t> bases;
  for (const MirrorPlane& plane : found.planes) {
    // The base plane is used as an index below, and a plane square to no axis carries -1, so the
    // test has to stop here in that case.
    ASSERT_GE(plane.base_plane, 0);
    bases.push_back(plane.base_plane);
    Vec3 axis;
    axis[plane.base_plane] = 1.0;
    EXPECT_EQ(plane.normal, axis);
    EXPECT_NEAR(plane.offset, centre[plane.base_plane], 1e-9);
    EXPECT_NEAR(plane.origin[plane.base_plane], centre[plane.base_plane], 1e-9);
    EXPECT_GT(plane.coverage, 0.999);
    EXPECT_LT(plane.deviation, 1e-9);
    EXPECT_NEAR(plane.matched_area + plane.unmatched_area, 2200.0, 1e-9);
  }
  // The three planes match almost equally well, so their order rests on rounding; sorting the axes
  // leaves just the question whether each occurs once.
  std::sort(bases.begin(), bases.end());
  EXPECT_EQ(bases, (std::vector<std::int32_t>{0, 1, 2}));
  for (std::size_t i = 1; i < found.planes.size(); ++i) {
    // Results run from the highest coverage down, and equal coverage puts the smaller deviation
    // first.
    EXPECT_TRUE(found.planes[i - 1].coverage > found.planes[i].coverage ||
                (found.planes[i - 1].coverage == found.planes[i].coverage &&
                 found.planes[i - 1].deviation <= found.planes[i].deviation));
  }
}

TEST(MirrorPlanes, ATurnedBoxKeepsItsFloorPlaneSquareAndTheOthersFree) {
  const MirrorPlanesResult found = planes_of(turned(test::box_mesh({0, 0, 0}, {10, 20, 30}), 30));
  ASSERT_EQ(found.planes.size(), 3u);
  int square = 0;
  for (const MirrorPlane& plane : found.planes) {
    // A turn about z leaves the floor and top where they were, so the plane halfway up is still
    // exactly square, at 30 / 2 = 15.
    if (plane.base_plane == 2) {
      ++square;
      EXPECT_EQ(plane.normal, (Vec3{0, 0, 1}));
      EXPECT_NEAR(plane.offset, 15, 1e-9);
      continue;
    }
    EXPECT_EQ(plane.base_plane, -1);
    EXPECT_NEAR(plane.normal.z, 0.0, 1e-6);
    // The box's own sides turned by 30 degrees: (cos 30, sin 30) or (-sin 30, cos 30), canonical.
    const double along = std::max(std::abs(plane.normal.x), std::abs(plane.normal.y));
    // Taking the larger of the two components accepts either side plane and either sign, since
    // both have cos 30, about 0.866, as their larger one.
    EXPECT_NEAR(along, std::cos(test::kPi / 6), 1e-6);
    EXPECT_GT(plane.coverage, 0.99);
  }
  EXPECT_EQ(square, 1);
}

// Turned a tenth of a degree, its side planes are still matched within tolerance when held square,
// so they are reported square, and the turn does not show.
TEST(MirrorPlanes, APlaneAHairOffAnAxisIsReportedSquareToIt) {
  // The box is centred on the turning axis, so its corners, about 11.2 away, move by 11.2 x sin
  // 0.1°, some 0.02. That is far below the tolerance of about 0.187, so a square plane still
  // matches.
  const MirrorPlanesResult found = planes_of(turned(test::box_mesh({-5, -10, 0}, {10, 20, 30}, 2), 0.1));
  ASSERT_EQ(found.planes.size(), 3u);
  for (const MirrorPlane& plane : found.planes) {
    ASSERT_GE(plane.base_plane, 0);
    Vec3 axis;
    axis[plane.base_plane] = 1.0;
    EXPECT_EQ(plane.normal, axis);
    EXPECT_GT(plane.coverage, 0.99);
  }
}

TEST(MirrorPlanes, ABallQualifiesOnMoreThanTwelvePlanes) {
  const MirrorPlanesResult found = planes_of(test::ball_mesh(10, 48, 24));
  // Any plane through the axis of the ball would nearly do, so the list is cut at its limit and
  // the flag says that more qualified.
  EXPECT_EQ(found.planes.size(), kMostMirrorPlanes);
  EXPECT_TRUE(found.truncated);
}

TEST(MirrorPlanes, ABrokenCornerLowersCoverageButNotThePlanes) {
  // The surface within a 6 mm corner of the 10 x 20 x 30 box is gone.
  const mesh::Triangles broken = test::without(test::box_mesh({0, 0, 0}, {10, 20, 30}, 12), [](const Vec3& c) {
    return c.x > 4 && c.y > 14 && c.z > 24;
  });
  const MirrorPlanesResult found = planes_of(broken);
  ASSERT_EQ(found.planes.size(), 3u);
  const double centre[3] = {5, 10, 15};
  for (const MirrorPlane& plane : found.planes) {
    ASSERT_GE(plane.base_plane, 0);
    // The offsets must be those of the whole box. A plane placed by the average of the remaining
    // surface would be drawn away from the missing corner.
    EXPECT_NEAR(plane.offset, centre[plane.base_plane], 1e-6);
    EXPECT_GE(plane.coverage, 0.6);
    EXPECT_LT(plane.coverage, 1.0);
  }
}

// A backwards triangle is sampled from its other corner, so the samples move; the planes the part
// really has stay, to the sampling's precision.
TEST(MirrorPlanes, WindingDoesNotMatter) {
  const mesh::Triangles box = turned(test::box_mesh({1, 2, 3}, {10, 20, 30}, 2), 12);
  const MirrorPlanesResult ahead = planes_of(box);
  const MirrorPlanesResult backwards = planes_of(test::flipped(box));
  // Weaker planes may come and go as the samples move, so just the nearly complete ones are
  // compared.
  const auto whole = [](const MirrorPlanesResult& found) {
    std::vector<MirrorPlane> planes;
    for (const MirrorPlane& plane : found.planes) {
      if (plane.coverage > 0.99) planes.push_back(plane);
    }
    return planes;
  };
  const std::vector<MirrorPlane> first = whole(ahead), second = whole(backwards);
  ASSERT_EQ(first.size(), 3u);
  ASSERT_EQ(second.size(), 3u);
  // Pairing by index also requires both runs to rank the three planes alike, and a dot product of
  // +1 rather than -1 requires the same sign of normal.
  for (std::size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(dot3(first[i].normal, second[i].normal), 1.0, 1e-12);
    EXPECT_NEAR(first[i].offset, second[i].offset, 1e-9);
    EXPECT_EQ(first[i].base_plane, second[i].base_plane);
  }
}

TEST(MirrorPlanes, TwoRunsAreBitIdentical) {
  const mesh::Triangles box = turned(test::box_mesh({0, 0, 0}, {10, 20, 30}, 3), 30);
  const MirrorPlanesResult first = planes_of(box);
  const MirrorPlanesResult second = planes_of(box);
  ASSERT_EQ(first.planes.size(), second.planes.size());
  for (std::size_t i = 0; i < first.planes.size(); ++i) {
    // Exact equality is intended from here on: a result that depended on thread timing or
    // container order could differ in the last bits, which a tolerance would hide.
    EXPECT_EQ(first.planes[i].normal, second.planes[i].normal);
    EXPECT_EQ(first.planes[i].offset, second.planes[i].offset);
    EXPECT_EQ(first.planes[i].origin, second.planes[i].origin);
    EXPECT_EQ(first.planes[i].deviation, second.planes[i].deviation);
  }
}

TEST(MirrorPlanes, AMeshWithoutAreaHasNothingToAnalyse) {
  // The triangle names vertex 1 twice, so it has positions and indices but no area to sample.
  const MirrorPlanesResult found = find_mirror_planes({0, 0, 0, 1, 0, 0}, {0, 1, 1}, 0.0);
  EXPECT_EQ(found.area, 0.0);
  EXPECT_TRUE(found.planes.empty());
  EXPECT_FALSE(found.truncated);
}

TEST(MirrorPlanes, SolvingPivotsOnTheLargestEntryAndRefusesASingularMatrix) {
  // The rows read 2y = 4, x = 3 and 4z = 8. The first diagonal entry is zero, so elimination has
  // to swap rows before it can divide.
  const std::optional<std::array<double, 3>> x = solve3x3({0, 2, 0, 1, 0, 0, 0, 0, 4}, {4, 3, 8});
  ASSERT_TRUE(x);
  EXPECT_EQ(*x, (std::array<double, 3>{3, 2, 2}));
  // The second row is twice the first, which leaves no usable pivot, and the solver returns
  // nothing instead of dividing by zero.
  EXPECT_FALSE(solve3x3({1, 2, 0, 2, 4, 0, 0, 0, 1}, {1, 1, 1}));
}

}  // namespace
}  // namespace kelvo::analysis
