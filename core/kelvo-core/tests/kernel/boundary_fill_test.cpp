#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRepBuilderAPI_MakeFace.hxx>
#include <BRepClass3d_SolidClassifier.hxx>
#include <BRepPrimAPI_MakeTorus.hxx>

#include <numbers>

#include "kernel/boundary_fill.hpp"
#include "kelvo/messages.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::wrapped;

constexpr double kPi = std::numbers::pi;

// The skins of two spheres of radius 10, centred at the origin and at (10, 0, 0).
std::vector<Shape> two_sphere_skins() {
  return {wrapped(BRepPrimAPI_MakeSphere(gp_Pnt(0, 0, 0), 10).Shell()).shape,
          wrapped(BRepPrimAPI_MakeSphere(gp_Pnt(10, 0, 0), 10).Shell()).shape};
}

// The six faces of a box from the origin to (dx, 10, 10) as six sheets, and with `wall_at` above 0 a
// seventh across it at that x.
std::vector<Shape> box_sheets(double dx, double wall_at = 0) {
  std::vector<Shape> sheets;
  const Solid box = wrapped(test::box_shape(dx, 10, 10));
  for (const TopoDS_Face& face : box.shape.impl()->faces) {
    sheets.push_back(wrapped(face).shape);
  }
  if (wall_at > 0) {
    const TopoDS_Wire square = test::closed_polygon(
        {gp_Pnt(wall_at, 0, 0), gp_Pnt(wall_at, 10, 0), gp_Pnt(wall_at, 10, 10), gp_Pnt(wall_at, 0, 10)});
    sheets.push_back(wrapped(BRepBuilderAPI_MakeFace(square).Face()).shape);
  }
  return sheets;
}

// The lens two spheres of radius r share when their centres are d apart.
constexpr double lens_volume(double r, double d) { return kPi * (4 * r + d) * (2 * r - d) * (2 * r - d) / 12; }

TEST(BoundaryFill, FindsEveryEnclosedCellLargestFirst) {
  const double sphere = 4.0 / 3 * kPi * 1000;
  const double lens = lens_volume(10, 10);
  const struct {
    const char* name;
    std::vector<Shape> sheets;
    std::vector<Vec3> keep;
    std::vector<double> volumes;
    std::vector<Vec3> inside;  // a point inside each cell, in the order they come back
  } cases[] = {
      {"six box sheets", box_sheets(10), {}, {1000}, {{5, 5, 5}}},
      {"a torus skin", {wrapped(BRepPrimAPI_MakeTorus(10, 2).Shell()).shape}, {}, {2 * kPi * kPi * 10 * 4}, {{10, 0, 0}}},
      // The crescents are mirror images; the one at lower x comes first.
      {"two spheres", two_sphere_skins(), {}, {sphere - lens, sphere - lens, lens}, {{-5, 0, 0}, {15, 0, 0}, {5, 0, 0}}},
      {"two spheres, the lens kept", two_sphere_skins(), {{5, 0, 0}}, {lens}, {{5, 0, 0}}},
      {"two spheres, a crescent kept twice", two_sphere_skins(), {{15, 0, 0}, {18, 1, 0}}, {sphere - lens}, {{15, 0, 0}}},
      {"a box halved across x", box_sheets(20, 10), {}, {1000, 1000}, {{5, 5, 5}, {15, 5, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::vector<double>> tolerances;
    for (const Shape& sheet : c.sheets) tolerances.push_back(test::tolerances_of(occt_shape(sheet)));
    KernelError error;
    const std::vector<Solid> cells = boundary_fill(c.sheets, c.keep, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    ASSERT_EQ(cells.size(), c.volumes.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
      EXPECT_TRUE(test::valid_solid(cells[i])) << i;
      EXPECT_NEAR(volume_of(occt_shape(cells[i].shape)), c.volumes[i], 1e-4 * c.volumes[i]) << i;
      const gp_Pnt probe(c.inside[i].x, c.inside[i].y, c.inside[i].z);
      EXPECT_EQ(BRepClass3d_SolidClassifier(occt_shape(cells[i].shape), probe, 1e-7).State(), TopAbs_IN) << i;
    }
    // The sheets belong to their bodies and come out as they went in.
    for (std::size_t s = 0; s < c.sheets.size(); ++s) {
      EXPECT_EQ(test::tolerances_of(occt_shape(c.sheets[s])), tolerances[s]) << "sheet " << s;
    }
  }
}

TEST(BoundaryFill, RefusesSheetsThatNameNoCell) {
  const Solid wire = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge());
  const std::vector<Shape> crossing_planes{
      wrapped(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 0, 1)), -5, 5, -5, 5).Face()).shape,
      wrapped(BRepBuilderAPI_MakeFace(gp_Pln(gp_Pnt(0, 0, 0), gp_Dir(0, 1, 0)), -5, 5, -5, 5).Face()).shape};
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto ambiguous = KernelError::Kind::ambiguous_point;
  const struct {
    const char* name;
    std::vector<Shape> sheets;
    std::vector<Vec3> keep;
    std::string_view key;
    KernelError::Kind kind;
  } cases[] = {
      {"no sheets", {}, {}, "kernel.boundary_fill_needs_least_sheet_body", failed},
      {"a wire among them", {two_sphere_skins()[0], wire.shape}, {}, "kernel.boundary_fill_operand_no", failed},
      {"an empty body", {Shape{}}, {}, "kernel.boundary_fill_operand_no", failed},
      {"two crossing planes", crossing_planes, {}, "kernel.sheets_enclose_no_volume_no_cell",
       KernelError::Kind::no_enclosed_cell},
      // On the second sphere's skin, inside the first: touching two cells is not naming one.
      {"on a wall inside another cell", two_sphere_skins(), {{0, 0, 0}}, "kernel.keep_point_does_not_name_exactly_one_cell",
       ambiguous},
      {"outside every cell", two_sphere_skins(), {{5, 0, 0}, {40, 0, 0}}, "kernel.keep_point_does_not_name_exactly_one_cell",
       ambiguous},
      {"on the wall between equal cells", box_sheets(20, 10), {{10, 5, 5}}, "kernel.keep_point_does_not_name_exactly_one_cell",
       ambiguous},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_TRUE(boundary_fill(c.sheets, c.keep, error).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
  KernelError error;
  boundary_fill(two_sphere_skins(), {{40.5, -2, 1e-7}}, error);
  EXPECT_EQ(message_record_json(error.to_message())["messageArgs"], (json{{"x", "40.5"}, {"y", "-2"}, {"z", "1e-07"}}));
}

}  // namespace
}  // namespace kelvo::kernel
