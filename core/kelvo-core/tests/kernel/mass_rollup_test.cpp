/*
 * Checks that mass_rollup combines several bodies, each with an optional weight, into one volume,
 * area, mass, centre and inertia tensor. A RollupMember points at a solid, a mesh or an earlier
 * measurement and owns none of them, so whatever it points at must outlive the call. Expected
 * values come from the parallel axis rule on 10 mm cubes, or from a second rollup of the same
 * bodies given in another form. The last test lists the refusals and which of them wins when a
 * member is wrong in two ways.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/mass_rollup.hpp"
#include "shape/shape_impl.hpp"
#include "test_meshes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::cube_mesh;
using test::TestMesh;
using test::wrapped;

// Only two positions exist: 0 gives the cube at the origin, and every other argument gives the one
// at x = 100. The solids are static because members keep their addresses, so the returned
// reference has to stay valid after the call.
const Solid& cube_at(double x) {
  static const Solid at_origin = wrapped(box_shape(10, 10, 10));
  static const Solid at_100 = wrapped(box_shape(10, 10, 10, gp_Pnt(100, 0, 0)));
  return x == 0 ? at_origin : at_100;
}

// Stores the address of the solid, so a temporary must not be passed here unless the member is
// used up within the same full expression.
RollupMember exact(const Solid& solid) { return {&solid, nullptr, nullptr}; }
// Points into the mesh's own arrays, so resizing or destroying the mesh while the member is in use
// would leave it dangling. Both pointers have to be set for the member to count as a mesh.
RollupMember mesh_member(const TestMesh& mesh) {
  return {nullptr, &mesh.positions, &mesh.triangles};
}

TEST(MassRollup, MeasuresOneCube) {
  KernelError error;
  // An empty weight list weighs every member at one, so mass equals volume.
  const MassRollup one = mass_rollup({exact(cube_at(0))}, {}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(one.volume, 1000, 1e-6);
  EXPECT_NEAR(one.mass, 1000, 1e-6);
  EXPECT_NEAR(one.area, 600, 1e-6);
  for (std::size_t k = 0; k < 3; ++k) EXPECT_NEAR(one.centre[k], 5, 1e-9);
  // A cube's moment about its centre is m (a² + b²) / 12 = 1000 x 200 / 12, about 16666.7, and is
  // the same for every axis.
  const double moment = 1000.0 * (100 + 100) / 12;
  EXPECT_NEAR(one.inertia.ixx, moment, 1e-6);
  EXPECT_NEAR(one.inertia.iyy, moment, 1e-6);
  EXPECT_NEAR(one.inertia.izz, moment, 1e-6);
  EXPECT_NEAR(one.inertia.ixy, 0, 1e-6);
  for (double principal : one.inertia.principal_moments) EXPECT_NEAR(principal, moment, 1e-6);

  // A weight acts like a density: it scales mass and inertia but leaves volume and area alone.
  const MassRollup heavy = mass_rollup({exact(cube_at(0))}, {2}, error);
  EXPECT_NEAR(heavy.volume, 1000, 1e-6);
  EXPECT_NEAR(heavy.mass, 2000, 1e-6);
  EXPECT_NEAR(heavy.area, 600, 1e-6);
  EXPECT_NEAR(heavy.inertia.ixx, 2 * moment, 1e-6);
}

TEST(MassRollup, WeighsMembersIntoOneCentreAndTensor) {
  KernelError error;
  const MassRollup pair = mass_rollup({exact(cube_at(0)), exact(cube_at(100))}, {1, 3}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(pair.mass, 4000, 1e-6);
  // The weighted centre is (1000 x 5 + 3000 x 105) / 4000 = 80, so the cubes' own centres lie 75
  // and 25 away from it.
  EXPECT_NEAR(pair.centre[0], 5 + 0.75 * 100, 1e-9);
  // About the shared centre: each cube's own moment plus its mass times the offset squared.
  const double own = 1000.0 * 200 / 12;
  // In numbers: 66666.7 + 5625000 + 1875000, about 7566666.7.
  EXPECT_NEAR(pair.inertia.izz, own * 4 + 1000 * 75.0 * 75 + 3000 * 25.0 * 25, 1e-3);
  // The cubes are offset along x only, and a shift along an axis adds nothing to the moment about
  // it. So ixx is just the sum of the weighted own moments.
  EXPECT_NEAR(pair.inertia.ixx, own * 4, 1e-3);

  // A mesh member counts as the exact body it outlines, wherever the two sit.
  const TestMesh mesh = cube_mesh(10, {100, 0, 0});
  const MassRollup mixed = mass_rollup({exact(cube_at(0)), mesh_member(mesh)}, {1, 3}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(mixed.volume, pair.volume, 1e-6);
  EXPECT_NEAR(mixed.area, pair.area, 1e-6);
  EXPECT_NEAR(mixed.centre[0], pair.centre[0], 1e-9);
  EXPECT_NEAR(mixed.inertia.izz, pair.inertia.izz, 1e-3);
  EXPECT_NEAR(mixed.inertia.iyy, pair.inertia.iyy, 1e-3);
}

TEST(MassRollup, MembersMeasuredAlreadySumAsIfIntegratedAgain) {
  KernelError error;
  const InertiaProperties first = inertia_properties(cube_at(0).shape, error);
  const InertiaProperties second = inertia_properties(cube_at(100).shape, error);
  RollupMember known_first = exact(cube_at(0));
  // Points at a local result, which must stay alive until the rollup below has run. The
  // measurement was taken without a weight, so the rollup still has to apply 7.85 to it.
  known_first.measured = &first;
  RollupMember known_second = exact(cube_at(100));
  known_second.measured = &second;
  const MassRollup integrated = mass_rollup({exact(cube_at(0)), exact(cube_at(100))}, {7.85, 1.04}, error);
  const MassRollup summed = mass_rollup({known_first, known_second}, {7.85, 1.04}, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  EXPECT_NEAR(summed.mass, integrated.mass, 1e-9);
  EXPECT_NEAR(summed.area, integrated.area, 1e-9);
  EXPECT_NEAR(summed.centre.x, integrated.centre.x, 1e-9);
  // The tolerance is relative because the moments here run into the millions, where a fixed one
  // would be stricter than the rounding allows.
  EXPECT_NEAR(summed.inertia.iyy, integrated.inertia.iyy, 1e-6 * integrated.inertia.iyy);
  EXPECT_NEAR(summed.inertia.principal_moments[1], integrated.inertia.principal_moments[1], 1e-6 * integrated.inertia.iyy);
  const InertiaProperties empty;
  RollupMember nothing = exact(cube_at(0));
  // The shape behind this member is a proper cube, so the refusal can only come from the empty
  // measurement: the rollup reads that instead of integrating the shape again.
  nothing.measured = &empty;
  mass_rollup({nothing}, {}, error);
  EXPECT_EQ(error.key, "kernel.body_no_solid_no_mass_properties");
}

TEST(MassRollup, RefusesBadMembersAndWeightsBeforeMeasuring) {
  const Solid sheet = wrapped(test::sheet_shape(5));
  const Solid empty_body;
  const TestMesh closed = cube_mesh(1);
  TestMesh open = cube_mesh(1);
  open.triangles.resize(33);
  // Wrong in two ways: it sets both a shape and a mesh, and its shape is a sheet that would be
  // refused on its own. The expected key is the one about setting exactly one, so that check runs
  // before anything is measured.
  const RollupMember both{&sheet, &closed.positions, &closed.triangles};
  // Positions without triangles do not make a mesh, so this member is reported as having no solid.
  const RollupMember half_mesh{nullptr, &closed.positions, nullptr};
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    const char* name;
    std::vector<RollupMember> members;
    std::vector<double> weights;
    const char* key;
  };
  // A NaN weight gets the same key as zero, since NaN is not greater than zero. Infinity is
  // greater than zero and so needs a key of its own. A weight list that is not empty must have one
  // entry per member.
  const Case cases[] = {
      {"no members", {}, {}, "kernel.no_body_measure"},
      {"a shape and a mesh, though the shape alone fails too",
       {exact(cube_at(0)), both},
       {},
       "kernel.member_rollup_must_exactly_shape_mesh"},
      {"a sheet", {exact(sheet)}, {}, "kernel.body_no_solid_no_mass_properties"},
      {"an empty body", {exact(empty_body)}, {}, "kernel.body_no_solid_no_mass_properties"},
      {"half a mesh", {half_mesh}, {}, "kernel.body_no_solid_no_mass_properties"},
      {"an open mesh", {mesh_member(open)}, {}, "kernel.mesh_body_not_close_consistently_wound"},
      {"one weight for two",
       {exact(cube_at(0)), exact(cube_at(100))},
       {1},
       "kernel.not_weight_each_body_measure"},
      {"a zero weight",
       {exact(cube_at(0)), exact(cube_at(100))},
       {1, 0},
       "kernel.body_weight_must_greater_zero"},
      {"a NaN weight", {exact(cube_at(0))}, {nan}, "kernel.body_weight_must_greater_zero"},
      {"an infinite weight", {exact(cube_at(0))}, {INFINITY}, "kernel.body_weight_must_finite"},
  };
  for (const Case& c : cases) {
    KernelError error;
    // The refusal must keep the kind the caller chose, so it is set to a recognisable value first.
    error.kind = KernelError::Kind::degenerate;
    const MassRollup refused = mass_rollup(c.members, c.weights, error);
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::degenerate) << c.name;
    EXPECT_EQ(refused.mass, 0.0) << c.name;
    EXPECT_EQ(refused.centre, Vec3{}) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::kernel
