/*
 * Checks kernel measurements of volume, area, centre and inertia against values worked out by hand
 * or measured a second way. The bodies are small shapes built in place, wrapped as solids and
 * passed to the measuring functions together with a KernelError that receives any refusal.
 * Successful calls are checked for a clean error before or after their numbers are compared.
 * Refused calls are checked for the message key and for a zeroed result. Most comparisons use a
 * tolerance, since the values come from integration.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <tuple>

#include "kernel/combine.hpp"
#include "kernel/mass_properties.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_meshes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::cube_mesh;
using test::sheet_shape;
using test::wrapped;

// Each principal axis lies along a world axis, and its moment is the matching diagonal entry.
void expect_axes_along_world(const InertiaPart& inertia) {
  // The order of the principal axes is not assumed: each axis is matched to the world axis where
  // its largest component lies, and its moment is compared with that diagonal entry. For the 10 x
  // 20 x 30 box, an axis along z must carry 250000 wherever it stands in the array. This works
  // only for bodies whose products of inertia vanish.
  const double diagonal[3] = {inertia.ixx, inertia.iyy, inertia.izz};
  for (std::size_t a = 0; a < 3; ++a) {
    const Vec3& axis = inertia.principal_axes[a];
    std::size_t along = 0;
    for (std::size_t k = 1; k < 3; ++k) {
      if (std::fabs(axis[k]) > std::fabs(axis[along])) along = k;
    }
    // The absolute value is taken because an axis and its opposite describe the same principal
    // direction.
    EXPECT_NEAR(std::fabs(axis[along]), 1.0, 1e-9) << "axis " << a;
    EXPECT_NEAR(inertia.principal_moments[a], diagonal[along], 1e-6 * diagonal[along]) << a;
  }
}

TEST(InertiaProperties, ReportsABoxsTensorAboutItsCentre) {
  KernelError error;
  const InertiaProperties box = inertia_properties(wrapped(box_shape(10, 20, 30)).shape, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(box.volume, 6000, 1e-6);
  EXPECT_NEAR(box.area, 2200, 1e-6);
  // No density is passed in, so mass is volume at density one. The comparison is exact because no
  // separate calculation should stand between the two.
  EXPECT_EQ(box.mass, box.volume);
  test::expect_near_point(box.centre, {5, 10, 15}, 1e-9);
  // For a box about its centre, ixx = m (b² + c²) / 12: 6000 x (400 + 900) / 12 = 650000. In the
  // same way iyy uses 100 + 900 and izz uses 100 + 400. Three different sides give three different
  // moments, so a swapped axis shows up.
  EXPECT_NEAR(box.inertia.ixx, 650000, 1e-3);
  EXPECT_NEAR(box.inertia.iyy, 500000, 1e-3);
  EXPECT_NEAR(box.inertia.izz, 250000, 1e-3);
  EXPECT_NEAR(box.inertia.ixy, 0, 1e-3);
  EXPECT_NEAR(box.inertia.ixz, 0, 1e-3);
  EXPECT_NEAR(box.inertia.iyz, 0, 1e-3);
  expect_axes_along_world(box.inertia);
  for (std::size_t a = 0; a < 3; ++a) {
    EXPECT_NEAR(box.inertia.radii_of_gyration[a],
                std::sqrt(box.inertia.principal_moments[a] / box.mass), 1e-9);
  }
}

TEST(InertiaProperties, TheProductsAreTheIntegralsOfTheOffCentreCoordinates) {
  // An L of two boxes: its x y product about the centre is negative (material at low x sits at
  // high y, and the reverse).
  KernelError error;
  const InertiaProperties ell = inertia_properties(
      wrapped(test::compound_of({box_shape(1, 3, 1), box_shape(2, 1, 1, gp_Pnt(1, 0, 0))})).shape,
      error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // The boxes have volumes 3 and 2 and centres (0.5, 1.5) and (2, 0.5), so the shared centre is
  // (1.1, 1.1). The product is 3 x (-0.6) x 0.4 + 2 x 0.9 x (-0.6) = -0.72 - 1.08 = -1.8. This
  // fixes the sign convention: ixy is the plain integral of x times y, not the negated entry of a
  // tensor matrix.
  EXPECT_NEAR(ell.inertia.ixy, -1.8, 1e-9);
  EXPECT_NEAR(ell.inertia.ixz, 0, 1e-9);
}

TEST(MassProperties, MeasuresSheetsThatInertiaRefuses) {
  const Solid sheet = wrapped(sheet_shape(10));
  KernelError error;
  const MassProperties measured = mass_properties(sheet.shape, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(measured.area, 100, 1e-9);
  // A sheet has area but encloses nothing, so mass_properties succeeds with zero volume, while
  // inertia_properties refuses the same shape below.
  EXPECT_NEAR(measured.volume, 0, 1e-9);

  struct Case {
    const char* name;
    Shape body;
    bool inertia;
    const char* key;
  };
  const Case cases[] = {
      {"mass of nothing", Shape{}, false, "kernel.body_no_solid_nothing_measure"},
      {"inertia of nothing", Shape{}, true, "kernel.body_no_solid_no_mass_properties"},
      {"inertia of a sheet", sheet.shape, true, "kernel.body_no_solid_no_mass_properties"},
  };
  for (const Case& c : cases) {
    KernelError refused;
    // The kind is set beforehand to show that a refusal fills in the key and leaves the caller's
    // kind as it was.
    refused.kind = KernelError::Kind::no_effect;
    if (c.inertia) {
      EXPECT_EQ(inertia_properties(c.body, refused).volume, 0.0) << c.name;
    } else {
      EXPECT_EQ(mass_properties(c.body, refused).area, 0.0) << c.name;
    }
    EXPECT_EQ(refused.key, c.key) << c.name;
    EXPECT_EQ(refused.kind, KernelError::Kind::no_effect) << c.name;
  }
}

// What a feature weighs its own solids by: the volume and centre, and the volume a cut took, which
// integrates only the faces the cut changed and agrees with the two bodies measured whole.
TEST(MassProperties, TheVolumeACutTookIsWeighedByTheFacesItChanged) {
  KernelError error;
  const MassProperties drum = volume_and_centre(wrapped(test::cylinder_shape(2, 5)).shape, error);
  EXPECT_NEAR(drum.volume, M_PI * 4 * 5, 1e-6);
  test::expect_near_point(drum.centre, {0, 0, 2.5}, 1e-9);
  const MassProperties block = volume_and_centre(wrapped(box_shape(10, 20, 30, gp_Pnt(1, 2, 3))).shape, error);
  EXPECT_NEAR(block.volume, 6000, 1e-9);
  test::expect_near_point(block.centre, {6, 12, 18}, 1e-9);

  // A plate far from the origin with a round boss, cut by a pocket and by a square hole through the boss.
  const TopoDS_Shape round = BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(350, 225, 96), gp_Dir(0, 0, 1)), 5, 20).Shape();
  const Solid boss =
      combine(wrapped(box_shape(100, 50, 4, gp_Pnt(300, 200, 100))), wrapped(round), combine_fuse, error, nullptr);
  // The pocket tool fills z 102 to 104, the top half of the plate and clear of the boss, so it
  // takes 10 x 10 x 2 = 200.
  const Solid pocket = combine(boss, wrapped(box_shape(10, 10, 2, gp_Pnt(310, 210, 102))), combine_cut, error, nullptr);
  // The tool is 40 long but meets material only over the boss's height of 20, so the hole takes 2
  // x 2 x 20 = 80.
  const Solid hole = combine(boss, wrapped(box_shape(2, 2, 40, gp_Pnt(349, 224, 90))), combine_cut, error, nullptr);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  const double whole = mass_properties(boss.shape, error).volume;
  for (const auto& [name, after, taken] : {std::tuple{"a pocket", &pocket, 200.0}, std::tuple{"a hole", &hole, 4.0 * 20}}) {
    const double removed = volume_removed(boss.shape, after->shape, error);
    EXPECT_NEAR(removed, taken, 1e-6) << name;
    EXPECT_NEAR(removed, whole - mass_properties(after->shape, error).volume, 1e-6) << name;
  }
  // An empty result means that everything was cut away, so the whole volume comes back without an
  // error. Only an empty starting body is refused, as the last two checks show.
  EXPECT_NEAR(volume_removed(boss.shape, Shape{}, error), whole, 1e-6);
  EXPECT_NEAR(volume_removed(boss.shape, boss.shape, error), 0, 1e-12);
  // This has to come before the next call, which fills the same error on purpose.
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_EQ(volume_removed(Shape{}, boss.shape, error), 0.0);
  EXPECT_EQ(error.key, "kernel.body_no_solid_nothing_measure");
}

TEST(MeshInertiaProperties, MatchesTheExactBodyOfTheSameShape) {
  const test::TestMesh mesh = cube_mesh(10, {1, 2, 3});
  KernelError error;
  const InertiaProperties from_mesh =
      mesh_inertia_properties(mesh.positions, mesh.triangles, error);
  const InertiaProperties exact =
      inertia_properties(wrapped(box_shape(10, 10, 10, gp_Pnt(1, 2, 3))).shape, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(from_mesh.volume, exact.volume, 1e-6);
  EXPECT_NEAR(from_mesh.area, exact.area, 1e-6);
  test::expect_near_point(from_mesh.centre, exact.centre, 1e-9);
  EXPECT_NEAR(from_mesh.inertia.ixx, exact.inertia.ixx, 1e-3);
  EXPECT_NEAR(from_mesh.inertia.izz, exact.inertia.izz, 1e-3);
  // All three principal moments of a cube are equal, so index 0 can be compared without knowing
  // how either side orders its axes.
  EXPECT_NEAR(from_mesh.inertia.radii_of_gyration[0], exact.inertia.radii_of_gyration[0], 1e-6);

  test::TestMesh open = mesh;
  // Shortening the triangle list leaves the surface open, so it bounds no volume and the call must
  // refuse it.
  open.triangles.resize(33);
  KernelError refused;
  EXPECT_EQ(mesh_inertia_properties(open.positions, open.triangles, refused).volume, 0.0);
  EXPECT_EQ(refused.key, "kernel.mesh_body_not_close_consistently_wound");
}

}  // namespace
}  // namespace kelvo::kernel
