/*
 * Checks the boolean intersection of two solids and the recognition of sheet-metal bends against
 * bodies whose answers can be worked out by hand. Bodies are built straight from Open CASCADE
 * primitives and profiles, wrapped into the library's own solids, and handed to common() or
 * sheet_bends() together with a fresh KernelError. Results are read back through the returned
 * indices and measured again on the body itself. Both functions are also given an empty shape,
 * which must come back as an empty result with a specific error key rather than as a crash.
 */
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepBuilderAPI_MakeWire.hxx>
#include <BRepPrimAPI_MakePrism.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <gp_Ax2.hxx>

#include <cmath>
#include <numbers>
#include <vector>

#include "kernel/combine.hpp"
#include "kernel/sheet_bends.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::wrapped;

TEST(Common, KeepsOnlyTheSharedMaterial) {
  const Shape cube = wrapped(box_shape(10, 10, 10)).shape;
  struct Case {
    const char* name;
    TopoDS_Shape other;
    double volume;  // 0: nothing shared
  };
  // The first pair shares x from 5 to 10 over the full 10 by 10 section, so 5 * 10 * 10 = 500.
  // Cubes that merely touch share a face but no volume, and count as sharing nothing, just like
  // bodies that are apart.
  const Case cases[] = {
      {"half overlapping", box_shape(10, 10, 10, gp_Pnt(5, 0, 0)), 500.0},
      {"touching on a face", box_shape(10, 10, 10, gp_Pnt(10, 0, 0)), 0.0},
      {"apart", box_shape(1, 1, 1, gp_Pnt(20, 0, 0)), 0.0},
  };
  for (const Case& c : cases) {
    KernelError error;
    const Solid shared = common(cube, wrapped(c.other).shape, error);
    // An empty intersection is a valid answer, so even the two zero-volume cases must leave the
    // error unset.
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(shared.empty(), c.volume == 0.0) << c.name;
    if (!shared.empty()) {
      EXPECT_NEAR(volume_of(occt_shape(shared.shape)), c.volume, 1e-6) << c.name;
    }
  }
  // The missing operand is tried on each side in turn, because a check of only one argument would
  // pass half of this.
  for (const auto& [first, second] : {std::pair{cube, Shape{}}, std::pair{Shape{}, cube}}) {
    KernelError error;
    EXPECT_TRUE(common(first, second, error).empty());
    EXPECT_EQ(error.key, "kernel.boolean_needs_two_solids_them_no");
  }
}

// An L bracket of thickness `t`: a leg along -X and a leg up +Z joined by a 90-degree bend of inner
// radius `r` about an axis along Y, `width` wide, its flat corner at `origin`.
TopoDS_Shape l_bracket(double r, double t, double width, const gp_Pnt& origin = gp_Pnt()) {
  // The outer radius is the inner one plus the thickness, which makes both arcs concentric about x
  // = 0, z = o. With r = 3 and t = 2 the outer arc runs from (0, 0) to (5, 5) and the inner one
  // from (3, 5) to (0, 2), both centred on (0, 5).
  const double o = r + t;
  const double s = std::sqrt(0.5);
  const auto at = [&](double x, double z) {
    return gp_Pnt(origin.X() + x, origin.Y(), origin.Z() + z);
  };
  BRepBuilderAPI_MakeWire wire;
  wire.Add(BRepBuilderAPI_MakeEdge(at(-20, 0), at(0, 0)).Edge());
  // Three points define the arc, and the middle one lies at 45 degrees so that the quarter turn
  // bulges away from the axis. For o = 5 it is about (3.54, 1.46).
  wire.Add(
      BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(at(0, 0), at(o * s, o - o * s), at(o, o)).Value())
          .Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(at(o, o), at(o, o + 20)).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(at(o, o + 20), at(r, o + 20)).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(at(r, o + 20), at(r, o)).Edge());
  wire.Add(
      BRepBuilderAPI_MakeEdge(GC_MakeArcOfCircle(at(r, o), at(r * s, o - r * s), at(0, t)).Value())
          .Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(at(0, t), at(-20, t)).Edge());
  wire.Add(BRepBuilderAPI_MakeEdge(at(-20, t), at(-20, 0)).Edge());
  // The profile lies in the plane y = origin.Y() and is swept towards +Y, so the middle of the
  // bend is at half the width.
  return BRepPrimAPI_MakePrism(BRepBuilderAPI_MakeFace(wire.Wire()).Face(), gp_Vec(0, width, 0))
      .Shape();
}

TEST(SheetBends, FindsEachBendWithTheFlatsThatMeetIt) {
  const Solid bracket = wrapped(l_bracket(3, 2, 10));
  KernelError error;
  const std::vector<SheetBend> bends = sheet_bends(bracket.shape, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  ASSERT_EQ(bends.size(), 1u);
  const SheetBend& bend = bends[0];
  KernelError measure;
  EXPECT_NEAR(face_at(bracket.shape, bend.inner_face, measure).radius, 3.0, 1e-9);
  EXPECT_NEAR(face_at(bracket.shape, bend.outer_face, measure).radius, 5.0, 1e-9);
  EXPECT_NEAR(bend.radius, 3.0, 1e-9);
  EXPECT_NEAR(bend.thickness, 2.0, 1e-9);
  EXPECT_NEAR(bend.angle, std::numbers::pi / 2, 1e-9);
  EXPECT_NEAR(bend.length, 10.0, 1e-9);
  // The axis point is halfway along the bend: x = 0, y = 10 / 2 = 5 and z = 3 + 2 = 5.
  test::expect_near_point(bend.axis_point, {0, 5, 5}, 1e-9);
  // Either sense of the axis is accepted, hence the absolute value.
  EXPECT_NEAR(std::abs(bend.axis_direction.y), 1.0, 1e-12);
  // The inner faces of the two legs; not the ends of the bend, square to its axis.
  std::vector<std::uint64_t> flats{test::face_near(bracket, {-10, 5, 2}),
                                   test::face_near(bracket, {3, 5, 15})};
  // The expected indices are sorted because bend.flats must list its faces in ascending order.
  std::sort(flats.begin(), flats.end());
  EXPECT_EQ(bend.flats, flats);
}

TEST(SheetBends, PairsOnlyCoaxialFacesOfDifferentRadii) {
  const TopoDS_Shape cylinder = test::cylinder_shape(2, 10);
  struct Case {
    const char* name;
    TopoDS_Shape body;
    std::vector<double> inner_radii;  // in any order
  };
  // A lone cylinder has no partner, and two equal ones leave no thickness between them. The tube
  // pairs radius 2 with radius 4, so a full turn counts as a bend too. The two brackets have
  // parallel axes at different heights, z = 5 and z = 3, so their faces must not be paired across
  // bodies.
  const Case cases[] = {
      {"a plain cylinder", cylinder, {}},
      {"two equal cylinders on one axis",
       test::compound_of({cylinder, test::cylinder_shape(2, 10)}),
       {}},
      {"a tube", BRepAlgoAPI_Cut(test::cylinder_shape(4, 10), cylinder).Shape(), {2}},
      {"two brackets",
       test::compound_of({l_bracket(3, 2, 10), l_bracket(1, 2, 10, gp_Pnt(0, 50, 0))}),
       {3, 1}},
  };
  for (const Case& c : cases) {
    const Solid body = wrapped(c.body);
    KernelError error;
    const std::vector<SheetBend> bends = sheet_bends(body.shape, error);
    EXPECT_FALSE(error.reports_failure()) << c.name;
    // This has to stop the test on a mismatch, since the last loop indexes the expected radii by
    // the number of bends found.
    ASSERT_EQ(bends.size(), c.inner_radii.size()) << c.name;
    std::vector<double> radii;
    for (std::size_t b = 0; b < bends.size(); ++b) {
      // Strictly rising inner faces pin down the order of the result and also rule out reporting
      // one inner face twice.
      if (b > 0) {
        EXPECT_LT(bends[b - 1].inner_face, bends[b].inner_face) << c.name;
      }
      EXPECT_NEAR(bends[b].thickness, 2.0, 1e-9) << c.name;
      radii.push_back(bends[b].radius);
    }
    std::vector<double> expected = c.inner_radii;
    std::sort(radii.begin(), radii.end());
    std::sort(expected.begin(), expected.end());
    for (std::size_t b = 0; b < radii.size(); ++b)
      EXPECT_NEAR(radii[b], expected[b], 1e-9) << c.name;
  }
  KernelError error;
  EXPECT_TRUE(sheet_bends(Shape{}, error).empty());
  EXPECT_EQ(error.key, "kernel.body_no_solid_no_bends_measure");
}

}  // namespace
}  // namespace kelvo::kernel
