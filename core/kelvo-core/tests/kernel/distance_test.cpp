/*
 * Checks the shortest distance between two bodies, or between chosen parts of them, and the
 * distance from a body to a point. The measured values come from a shared unit cube set against
 * boxes and points whose distances can be worked out by hand. The refusals are tables of cases,
 * each run with its own KernelError and compared by key. A refusal returns a distance of zero,
 * which is also what touching bodies give, so the error is what tells the two apart.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kernel/distance.hpp"
#include "shape/shape_impl.hpp"
#include "shape/sub_shape.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::near_point;
using test::sheet_shape;
using test::wrapped;

// Built on the first call and handed out by const reference, so the tests here measure against the
// same body without rebuilding it.
const Solid& unit_cube() {
  static const Solid solid = wrapped(box_shape(1, 1, 1));
  return solid;
}

TEST(MinimumDistance, MeasuresBetweenBodiesAndTheirParts) {
  const Solid touching = wrapped(box_shape(1, 1, 1, gp_Pnt(1, 0, 0)));
  const Solid apart = wrapped(box_shape(1, 1, 1, gp_Pnt(0, 0, 5)));
  KernelError error;
  const DistanceResult contact = minimum_distance(unit_cube(), {}, touching, {}, error);
  EXPECT_NEAR(contact.distance, 0.0, 1e-9);
  // The cubes share the whole face at x = 1, so many pairs of points are equally near. The test
  // therefore pins only that both points coincide and that x is 1, not where on the face they lie.
  EXPECT_TRUE(near_point(contact.from, contact.to));
  EXPECT_NEAR(contact.from[0], 1.0, 1e-9);

  const DistanceResult gap = minimum_distance(unit_cube(), {}, apart, {}, error);
  // The cube spans z from 0 to 1 and the far box z from 5 to 6, so the gap is 5 - 1 = 4. The
  // points must come back in argument order, with from on the first body and to on the second.
  EXPECT_NEAR(gap.distance, 4.0, 1e-9);
  EXPECT_NEAR(gap.from[2], 1.0, 1e-9);
  EXPECT_NEAR(gap.to[2], 5.0, 1e-9);

  // The cube's lowest corner to the far box's top face (index 5, z = 6).
  const DistanceResult corner_to_face =
      minimum_distance(unit_cube(), {sub_shape_vertex, 0}, apart, {sub_shape_face, 5}, error);
  EXPECT_NEAR(corner_to_face.distance, 6.0, 1e-9);
  EXPECT_TRUE(near_point(corner_to_face.to, {0, 0, 6}));
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(MinimumDistance, RefusesTheFirstBadReferenceOnly) {
  const Solid one_face = wrapped(sheet_shape(2));
  struct Case {
    const char* name;
    Solid first;
    SubShapeRef first_ref;
    Solid second;
    SubShapeRef second_ref;
    const char* key;
    const char* message;
  };
  // The first case has two faults, an empty first body and a kind of 9 on the second; the expected
  // message is about the first body, which fixes the order of the checks. Indices start at zero,
  // so 6 is the lowest bad face index on a cube and 1 the lowest on the sheet, whose message also
  // needs the singular "1 face".
  const Case cases[] = {
      {"no first body, a bad second",
       Solid{},
       {},
       Solid{},
       {9, 0},
       "kernel.which_body_no_solid_nothing_measure",
       "the first body has no solid, so there is nothing to measure"},
      {"no second body",
       unit_cube(),
       {},
       Solid{},
       {},
       "kernel.which_body_no_solid_nothing_measure",
       "the second body has no solid, so there is nothing to measure"},
      {"a face one past the end",
       unit_cube(),
       {sub_shape_face, 6},
       unit_cube(),
       {},
       "kernel.body_only_faces_no_face_index_measure",
       "the first body has only 6 faces, so there is no face at index 6"},
      {"a sheet's one face",
       unit_cube(),
       {},
       one_face,
       {sub_shape_face, 1},
       "kernel.body_only_faces_no_face_index_measure",
       "the second body has only 1 face, so there is no face at index 1"},
      {"an edge past the end",
       unit_cube(),
       {sub_shape_edge, 40},
       unit_cube(),
       {},
       "kernel.body_only_edges_no_edge_index_measure",
       "the first body has only 12 edges, so there is no edge at index 40"},
      {"a corner past the end",
       unit_cube(),
       {sub_shape_vertex, 8},
       unit_cube(),
       {},
       "kernel.not_part_body_measure",
       "that is not a part of a body this kernel can measure"},
      {"an unknown kind",
       unit_cube(),
       {},
       unit_cube(),
       {4, 0},
       "kernel.not_part_body_measure",
       "that is not a part of a body this kernel can measure"},
  };
  for (const Case& c : cases) {
    KernelError error;
    const DistanceResult result =
        minimum_distance(c.first, c.first_ref, c.second, c.second_ref, error);
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.message, c.message) << c.name;
    // A refusal leaves the result at zeros rather than at a half-finished measurement.
    EXPECT_EQ(result.distance, 0.0) << c.name;
    EXPECT_EQ(result.to, Vec3{}) << c.name;
  }
  // The word passed in picks the subject of the sentence. One that is neither the first nor the
  // second body gives the neutral "that body".
  KernelError other_word;
  resolve_sub_shape(Solid{}, {}, "elsewhere", other_word);
  EXPECT_EQ(other_word.message, "that body has no solid, so there is nothing to measure");
}

TEST(PointDistance, MeasuresToTheNearestPointOrRefuses) {
  KernelError error;
  EXPECT_NEAR(point_distance(unit_cube(), {0.5, 0.5, 4}, error), 3.0, 1e-9);
  // The nearest point is the corner (1, 1, 1), so the offset is (3, 4, 0) and the distance 5. The
  // point before it sits above the top face, where the distance is 4 - 1 = 3.
  EXPECT_NEAR(point_distance(unit_cube(), {4, 5, 1}, error), 5.0, 1e-9);
  EXPECT_FALSE(error.reports_failure()) << error.message;

  struct Case {
    const char* name;
    Solid body;
    Vec3 point;
    const char* key;
  };
  // One bad coordinate is enough for a refusal, wherever it stands, and NaN and infinity share a
  // key.
  const Case cases[] = {
      {"no body", Solid{}, {0, 0, 0}, "kernel.body_no_solid_nothing_measure_distance"},
      {"not a number",
       unit_cube(),
       {0, std::nan(""), 0},
       "kernel.point_three_coordinates_millimetres_given_coordinate"},
      {"infinite",
       unit_cube(),
       {-INFINITY, 0, 0},
       "kernel.point_three_coordinates_millimetres_given_coordinate"},
  };
  for (const Case& c : cases) {
    KernelError refused;
    EXPECT_EQ(point_distance(c.body, c.point, refused), 0.0) << c.name;
    EXPECT_EQ(refused.key, c.key) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::kernel
