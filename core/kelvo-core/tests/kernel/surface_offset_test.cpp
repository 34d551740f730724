/*
 * Offsets chosen faces, or a whole sheet when no face is named, and checks the result by area and
 * bounding box. The sign of the distance follows the outward normal of the solid, so the same sign
 * shrinks the wall of a bore and grows the side of a cylinder. The refusal cases then pin which
 * error is reported for each bad input, and in what order. Both tests run a table whose rows refer
 * to bodies by reference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>

#include <cmath>
#include <limits>
#include <numbers>

#include "kernel/surface_offset.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::cylinder_face;
using test::wrapped;

// A tube of inner radius 10 and outer radius 20, 10 long.
const Solid& tube() {
  // Built on the first call and kept, so the reference stays valid for the table rows that hold
  // it.
  static const Solid solid =
      wrapped(BRepAlgoAPI_Cut(test::cylinder_shape(20, 10), test::cylinder_shape(10, 10)).Shape());
  return solid;
}

TEST(OffsetSurface, BuildsASheetAtTheDistanceAlongTheOutwardNormal) {
  const Solid& cube = test::ten_mm_cube();
  const Solid sheet = wrapped(test::sheet_shape(10));
  const Solid cylinder = wrapped(test::cylinder_shape(10, 10));
  const std::uint64_t top = test::face_near(cube, {5, 5, 10});
  const std::uint64_t right = test::face_near(cube, {10, 5, 5});
  const struct {
    const char* name;
    const Solid& body;
    // Indices into the faces of the body; an empty list stands for the whole body, which is
    // accepted for a sheet and refused for a solid.
    std::vector<std::uint64_t> faces;
    double distance;
    // For the cube pair, the top grows to 11 x 10 and the right side to 10 x 11, 110 each and 220
    // together. Both cylindrical cases end at radius 1 and length 10, so 2 x pi x 10.
    double area;
    Box box;
  } cases[] = {
      // One face alone takes the simple offset.
      {"cube top up 2", cube, {top}, 2, 100, {{0, 0, 12}, {10, 10, 12}}},
      // Two faces sharing an edge are offset together, each stretched to meet the other.
      {"cube top and right out 1", cube, {top, right}, 1, 220, {{0, 0, 0}, {11, 10, 11}}},
      {"whole sheet down 3", sheet, {}, -3, 100, {{0, 0, -3}, {10, 10, -3}}},
      // The inside of the tube faces the axis: 9 towards it leaves a radius of 1.
      {"tube inside 9 inward", tube(), {cylinder_face(tube(), 10)}, 9, 2 * std::numbers::pi * 10,
       {{-1, -1, 0}, {1, 1, 10}}},
      {"cylinder side 9 in", cylinder, {cylinder_face(cylinder, 10)}, -9, 2 * std::numbers::pi * 10,
       {{-1, -1, 0}, {1, 1, 10}}},
  };
  for (const auto& c : cases) {
    // Names the row in each failure below, including those raised inside the box helper, which is
    // not given the name.
    SCOPED_TRACE(c.name);
    KernelError error;
    const Solid offset = offset_surface(c.body, c.faces, c.distance, error);
    ASSERT_FALSE(offset.empty()) << error.message;
    EXPECT_FALSE(error.reports_failure());
    EXPECT_TRUE(offset.shape.is_sheet());
    // The tolerance is relative, one part in a million of the expected area.
    EXPECT_NEAR(area_of(occt_shape(offset.shape)), c.area, 1e-6 * c.area);
    test::expect_near_box(offset.bounds(), c.box, 1e-6);
  }
}

TEST(OffsetSurface, RefusesInOrderAndLeavesNothingBehind) {
  const Solid& cube = test::ten_mm_cube();
  const Solid cylinder = wrapped(test::cylinder_shape(10, 10));
  const Solid wire = wrapped(BRepBuilderAPI_MakeEdge(gp_Pnt(0, 0, 0), gp_Pnt(1, 0, 0)).Edge());
  constexpr auto kInfinity = std::numeric_limits<double>::infinity();
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto invalid = KernelError::Kind::result_invalid;
  const struct {
    const char* name;
    // The temporary Solid{} in the first row lives as long as the array because it binds to a
    // reference member in a braced aggregate. Moving the rows into a vector or behind a
    // constructor would leave that reference dangling.
    const Solid& body;
    std::vector<std::uint64_t> faces;
    double distance;
    std::string_view key;
    // Rejected arguments give failed, while a distance that uses up the radius gives
    // result_invalid: 10 takes the bore of radius 10 to zero, and 25 would take it to -15.
    KernelError::Kind kind;
  } cases[] = {
      {"no body", Solid{}, {}, 1, "kernel.offset_needs_body_faces_offset_operand", failed},
      {"a wire", wire, {}, 1, "kernel.offset_needs_body_faces_offset_operand", failed},
      {"distance 0", cube, {0}, 0, "kernel.must_be_at_least_minimum_feature", failed},
      {"not a number", cube, {0}, test::kNaN, "kernel.must_be_finite_millimetres", failed},
      {"minus infinity", cube, {0}, -kInfinity, "kernel.must_be_finite_millimetres", failed},
      {"whole solid", cube, {}, 1, "kernel.whole_body_offset_starts_sheet_body", failed},
      {"index past the faces after valid ones", cube, {0, 1, 6}, 1, "kernel.offset_asked_face_body_not_hold", failed},
      {"tube inside to its axis", tube(), {cylinder_face(tube(), 10)}, 10,
       "kernel.distance_reaches_passes_surface_centre_curvature", invalid},
      {"tube inside past its axis", tube(), {cylinder_face(tube(), 10)}, 25,
       "kernel.distance_reaches_passes_surface_centre_curvature", invalid},
      {"cylinder side in to its axis", cylinder, {cylinder_face(cylinder, 10)}, -10,
       "kernel.distance_reaches_passes_surface_centre_curvature", invalid},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    EXPECT_TRUE(offset_surface(c.body, c.faces, c.distance, error).empty());
    EXPECT_EQ(error.key, c.key);
    EXPECT_EQ(error.kind, c.kind);
  }
  KernelError error;
  // Two faults at once: a whole solid and a distance of 0. The error names the distance, so the
  // distance is checked before the whole-solid rule.
  offset_surface(cube, {}, 0, error);
  EXPECT_EQ(test::argument_text(error, "what"), "offset_distance");
}

}  // namespace
}  // namespace kelvo::kernel
