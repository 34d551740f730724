// Where two pieces meet: the shared plane of hand-made face lists (ties, tolerances, faces facing
// the wrong way), the planar faces and flattened faces of real kernel solids, and the shared plane
// of two mesh pieces.
#include <gtest/gtest.h>

#include <cstdint>
#include <numbers>
#include <vector>

#include "feature/dowel_layout.hpp"
#include "feature/joint_faces.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::feature {
namespace {

PlanarFace face(std::uint64_t index, Vec3 normal, Vec3 centroid, double area) { return {index, normal, centroid, area}; }

TEST(FindSharedPlane, TheMostContactWinsAndTheEarliestSeedOnATie) {
  const Vec3 up{0, 0, 1}, down{0, 0, -1};
  // The first piece's top at z 10 is split into two faces (5 and 3), the second's underside is one
  // face of 6: the contact is the smaller sum, 6. A side face meeting a side face with 7 wins.
  const std::vector<PlanarFace> first = {face(0, up, {0, 0, 10}, 5), face(1, {1, 0, 0}, {5, 0, 5}, 7),
                                         face(2, up, {3, 3, 10}, 3)};
  const std::vector<PlanarFace> second = {face(0, down, {0, 0, 10}, 6), face(1, {-1, 0, 0}, {5, 2, 5}, 7)};
  const std::optional<SharedPlane> best = find_shared_plane(first, second);
  ASSERT_TRUE(best);
  EXPECT_EQ(best->normal, (Vec3{1, 0, 0}));
  EXPECT_EQ(best->contact, 7);

  const std::vector<PlanarFace> tied = {face(0, {-1, 0, 0}, {5, 2, 5}, 6), face(1, down, {0, 0, 10}, 6)};
  const std::optional<SharedPlane> top = find_shared_plane(first, tied);
  ASSERT_TRUE(top);
  EXPECT_EQ(top->origin, (Vec3{0, 0, 10}));  // the seed's centre, not the group's
  EXPECT_EQ(top->normal, up);
  EXPECT_EQ(top->first_faces, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(top->second_faces, (std::vector<std::uint64_t>{1}));
  EXPECT_EQ(top->contact, 6);
}

TEST(FindSharedPlane, FacesMustLieOnThePlaneAndFaceEachOther) {
  const std::vector<PlanarFace> first = {face(4, {0, 0, 1}, {0, 0, 10}, 8)};
  struct Case {
    const char* what;
    PlanarFace other;
    bool shared;
  };
  const Case cases[] = {
      {"facing it on the plane", face(0, {0, 0, -1}, {7, 7, 10}, 8), true},
      {"a centre within 1e-5 of the plane", face(0, {0, 0, -1}, {7, 7, 10 + 9e-6}, 8), true},
      {"1e-4 apart", face(0, {0, 0, -1}, {7, 7, 10 + 1e-4}, 8), false},
      {"on the plane facing the same way", face(0, {0, 0, 1}, {7, 7, 10}, 8), false},
      {"tilted", face(0, unit_vector_or_zero({0, 0.01, -1}), {0, 0, 10}, 8), false},
  };
  for (const Case& c : cases) EXPECT_EQ(find_shared_plane(first, {c.other}).has_value(), c.shared) << c.what;
  EXPECT_FALSE(find_shared_plane({}, first));
}

TEST(PlanarFaces, OnlyPlanesAreListedWithTheirOutwardNormals) {
  kernel::KernelError error;
  const kernel::Solid box = kernel::make_box({0, 0, 0}, 20, 40, 10, error);
  const kernel::Solid cylinder = kernel::make_cylinder({0, 0, 0}, 3, 5, error);
  ASSERT_FALSE(error.reports_failure());
  const std::vector<PlanarFace> faces = list_planar_faces(box, error);
  ASSERT_EQ(faces.size(), 6u);
  double area = 0;
  for (const PlanarFace& f : faces) {
    area += f.area;
    // Out of the material: the centre of area lies on the side the normal points to.
    EXPECT_GT(dot3(sub3(f.centroid, {10, 20, 5}), f.normal), 0) << f.index;
  }
  EXPECT_NEAR(area, 2 * (800 + 200 + 400), 1e-6);
  const std::vector<PlanarFace> caps = list_planar_faces(cylinder, error);
  ASSERT_EQ(caps.size(), 2u);
  EXPECT_NEAR(caps[0].area, 9 * std::numbers::pi, 1e-6);
  EXPECT_TRUE(list_planar_faces(kernel::Solid{}, error).empty());
  EXPECT_FALSE(error.reports_failure());
}

TEST(FlattenFaces, TheSharedFacesOfTwoStackedBoxesInTheJointFrame) {
  kernel::KernelError error;
  const kernel::Solid bottom = kernel::make_box({0, 0, 0}, 20, 40, 10, error);
  const kernel::Solid top = kernel::make_box({0, 0, 10}, 20, 40, 10, error);
  const std::optional<SharedPlane> plane =
      find_shared_plane(list_planar_faces(bottom, error), list_planar_faces(top, error));
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->normal, (Vec3{0, 0, 1}));
  EXPECT_NEAR(plane->origin.x, 10, 1e-9);
  EXPECT_NEAR(plane->origin.y, 20, 1e-9);
  EXPECT_NEAR(plane->contact, 800, 1e-6);
  const JointAxes axes = joint_frame(plane->normal);
  const PlaneFrame frame{plane->origin, axes.u, axes.v, plane->normal};
  const FaceRegion2d region = flatten_faces(top, 1, plane->second_faces, frame, error);
  ASSERT_FALSE(error.reports_failure());
  ASSERT_FALSE(region.empty());
  // u is +Y and v is -X: the face spans 40 along x and 20 along y, about the origin.
  const std::optional<RegionBox> box = region_bounds(region);
  EXPECT_NEAR(box->min.x, -20, 1e-9);
  EXPECT_NEAR(box->max.x, 20, 1e-9);
  EXPECT_NEAR(box->min.y, -10, 1e-9);
  EXPECT_NEAR(box->max.y, 10, 1e-9);
  const auto [low, high] = region_extent_along(region, {0, 0}, {0, 1});
  EXPECT_NEAR(low, -10, 1e-9);
  EXPECT_NEAR(high, 10, 1e-9);
  EXPECT_EQ(region_extent_along({}, {0, 0}, {1, 0}), (std::pair<double, double>{0, 0}));
  EXPECT_TRUE(flatten_faces(top, 64, {}, frame, error).empty());
  EXPECT_TRUE(flatten_faces(top, 64, {99}, frame, error).empty());
}

// A closed box of 12 outward triangles from `low` to `high`.
mesh::Triangles box_mesh(Vec3 low, Vec3 high) {
  mesh::Triangles box;
  for (int i = 0; i < 8; ++i) {
    box.positions.insert(box.positions.end(),
                         {i & 1 ? high.x : low.x, i & 2 ? high.y : low.y, i & 4 ? high.z : low.z});
  }
  box.triangles = {0, 2, 3, 0, 3, 1, 4, 5, 7, 4, 7, 6, 0, 1, 5, 0, 5, 4,
                   2, 6, 7, 2, 7, 3, 0, 4, 6, 0, 6, 2, 1, 3, 7, 1, 7, 5};
  return box;
}

TEST(MeshSharedPlane, TheLargestFacingPlaneOfTwoMeshes) {
  const mesh::Triangles bottom = box_mesh({0, 0, 0}, {20, 40, 10});
  const mesh::Triangles top = box_mesh({0, 0, 10}, {20, 40, 20});
  const std::optional<SharedPlane> plane = find_mesh_shared_plane(bottom, top);
  ASSERT_TRUE(plane);
  EXPECT_EQ(plane->normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(plane->origin.z, 10);
  EXPECT_EQ(plane->first_faces, (std::vector<std::uint64_t>{2, 3}));
  EXPECT_EQ(plane->second_faces, (std::vector<std::uint64_t>{0, 1}));
  EXPECT_EQ(plane->contact, 800);
  const JointAxes axes = joint_frame(plane->normal);
  const FaceRegion2d region = project_triangles(top, plane->second_faces, {plane->origin, axes.u, axes.v, plane->normal});
  ASSERT_EQ(region.size(), 2u);
  const DowelLayout layout = layout_dowels(region, region, 5.2, 7.9, 2);
  EXPECT_EQ(layout.status, LayoutStatus::placed);

  // Raised a little more than the tolerance, the pieces no longer meet.
  EXPECT_FALSE(find_mesh_shared_plane(bottom, box_mesh({0, 0, 10.0001}, {20, 40, 20})));
  // A smaller top meets on the smaller area.
  const std::optional<SharedPlane> small = find_mesh_shared_plane(bottom, box_mesh({0, 0, 10}, {10, 10, 20}));
  ASSERT_TRUE(small);
  EXPECT_EQ(small->contact, 100);

  const std::vector<TrianglePlane> planes = triangle_planes(bottom);
  ASSERT_EQ(planes.size(), 12u);
  EXPECT_EQ(planes[2].normal, (Vec3{0, 0, 1}));
  EXPECT_EQ(planes[2].area, 400);
  mesh::Triangles broken = bottom;
  broken.triangles[0] = 99;
  EXPECT_EQ(triangle_planes(broken)[0].area, 0);
}

}  // namespace
}  // namespace kelvo::feature
