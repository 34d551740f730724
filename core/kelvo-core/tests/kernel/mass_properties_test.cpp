#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>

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
  const double diagonal[3] = {inertia.ixx, inertia.iyy, inertia.izz};
  for (std::size_t a = 0; a < 3; ++a) {
    const Vec3& axis = inertia.principal_axes[a];
    std::size_t along = 0;
    for (std::size_t k = 1; k < 3; ++k) {
      if (std::fabs(axis[k]) > std::fabs(axis[along])) along = k;
    }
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
  EXPECT_EQ(box.mass, box.volume);
  test::expect_near_point(box.centre, {5, 10, 15}, 1e-9);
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
  EXPECT_NEAR(ell.inertia.ixy, -1.8, 1e-9);
  EXPECT_NEAR(ell.inertia.ixz, 0, 1e-9);
}

TEST(MassProperties, MeasuresSheetsThatInertiaRefuses) {
  const Solid sheet = wrapped(sheet_shape(10));
  KernelError error;
  const MassProperties measured = mass_properties(sheet.shape, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(measured.area, 100, 1e-9);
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
  EXPECT_NEAR(from_mesh.inertia.radii_of_gyration[0], exact.inertia.radii_of_gyration[0], 1e-6);

  test::TestMesh open = mesh;
  open.triangles.resize(33);
  KernelError refused;
  EXPECT_EQ(mesh_inertia_properties(open.positions, open.triangles, refused).volume, 0.0);
  EXPECT_EQ(refused.key, "kernel.mesh_body_not_close_consistently_wound");
}

}  // namespace
}  // namespace kelvo::kernel
