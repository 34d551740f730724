/*
 * Checks emboss, which turns a sketch region and a body's face into a tool solid lying between two
 * distances from that face. The cylinder tests share a radius 5 pin, a matching bore and one
 * sketch frame, while the flat tests use a cube. Most calls go through emboss_on, which gathers
 * the tool, error, diagnosis and naming of one call so that a test can compare them together.
 * Successful tools are judged by volume, bounds and the origins of their faces, refusals by an
 * empty tool and an error key.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepBuilderAPI_NurbsConvert.hxx>
#include <BRepPrimAPI_MakeCone.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/emboss.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using test::box_shape;
using test::expect_near_box;
using test::kNaN;
using test::rectangle_loop;
using test::region_on;
using test::wrapped;

// The sketch plane y = -10 faces the pin from -Y: x across the axis, y up the axis.
const PlaneFrame kFacingPin{{0, -10, 10}, {1, 0, 0}, {0, 0, 1}, {0, -1, 0}};

// A picture `width` across the axis and 4 mm up it, centred on where the sketch faces the pin.
Region picture(double width, double low = -2, double high = 2) {
  // rectangle_loop takes a corner and a size, so the upper limit is passed as a height. picture(4,
  // 8, 14) starts at (-2, 8) and is 4 by 6; with the frame's origin at z = 10 it spans z 18 to 24.
  return region_on(kFacingPin, rectangle_loop(-width / 2, low, width, high - low));
}

// A pin of radius 5 standing 20 mm on the origin; its cylindrical face is face 2.
const Solid& pin() {
  // Built on first use and kept until the program ends, so tests may hold references to it.
  static const Solid solid = wrapped(test::cylinder_shape(5, 20));
  return solid;
}

// A 40 mm block with a bore of radius 5 through it along Z.
const Solid& bored_block() {
  // The bore has the pin's radius, axis and height, so the same sketch frame and picture serve
  // both bodies.
  static const Solid solid = wrapped(
      BRepAlgoAPI_Cut(box_shape(40, 40, 20, gp_Pnt(-20, -20, 0)), test::cylinder_shape(5, 20)).Shape());
  return solid;
}

std::uint64_t cylindrical_face(const Solid& solid) {
  for (std::uint64_t i = 0; i < solid.shape.face_count(); ++i) {
    KernelError error;
    if (face_at(solid.shape, i, error).surface == "cylinder") return i;
  }
  // ADD_FAILURE marks the test failed but does not leave the function, so an index must still be
  // returned.
  ADD_FAILURE() << "no cylindrical face";
  return 0;
}

struct Embossed {
  Solid tool;
  KernelError error;
  EmbossDiagnosis diagnosis;
  NamingHistory naming;
};

// The distances are signed from the face, positive away from the material: 0 to 1 spans radii 5 to
// 6 on the pin but 5 down to 4 in the bore.
Embossed emboss_on(const Solid& body, std::uint64_t face, const Region& region, double start,
                   double end) {
  Embossed result;
  result.tool = emboss(body.shape, face, region, start, end, result.error, result.diagnosis, result.naming);
  return result;
}

TEST(Emboss, WrapsAPictureRoundAPinAndIntoABore) {
  const struct {
    const char* name;
    const Solid& body;
    double inner, outer;
  } cases[] = {{"pin", pin(), 5, 6}, {"bore", bored_block(), 4, 5}};
  for (const auto& c : cases) {
    const Embossed made = emboss_on(c.body, cylindrical_face(c.body), picture(4), 0, 1);
    ASSERT_FALSE(made.tool.empty()) << c.name << ": " << made.error.message;
    // Four millimetres across at radius 5 is 0.8 rad; the shell spans it between the two radii.
    EXPECT_NEAR(volume_of(occt_shape(made.tool.shape)), 0.4 * (c.outer * c.outer - c.inner * c.inner) * 4,
                1e-6)
        << c.name;
    // The picture is centred on the -Y side, so the middle of the outer arc touches y = -outer.
    // Its height is not bent: 2 mm either side of z = 10 gives 8 and 12.
    EXPECT_NEAR(made.tool.bounds().min.y, -c.outer, 1e-6) << c.name;
    EXPECT_NEAR(made.tool.bounds().min.z, 8, 1e-6) << c.name;
    EXPECT_NEAR(made.tool.bounds().max.z, 12, 1e-6) << c.name;
    EXPECT_EQ(made.diagnosis, EmbossDiagnosis{});
  }
}

TEST(Emboss, WrappedPictureKeepsItsHoles) {
  const Region ring = region_on(kFacingPin, rectangle_loop(-3, -2, 6, 4), {rectangle_loop(-1, -1, 2, 2)});
  const Embossed made = emboss_on(pin(), 2, ring, 0, 1);
  ASSERT_FALSE(made.tool.empty()) << made.error.message;
  // 6 mm across is 1.2 rad and the hole's 2 mm is 0.4 rad, between radii 5 and 6.
  EXPECT_NEAR(volume_of(occt_shape(made.tool.shape)), 0.6 * 11 * 4 - 0.2 * 11 * 2, 1e-6);
  // Two caps, four walls from the outer loop and four from the hole.
  EXPECT_EQ(made.naming.faces.size(), 10u);
}

TEST(Emboss, WrappedToolIsNamedAfterItsCapsAndCurves) {
  const Embossed made = emboss_on(pin(), 2, picture(4), 0, 1);
  ASSERT_FALSE(made.tool.empty()) << made.error.message;
  const NamingHistory& naming = made.naming;
  ASSERT_EQ(naming.faces.size(), 6u);
  std::vector<std::uint64_t> walls;
  int starts = 0, ends = 0;
  for (const ElementOrigins& face : naming.faces) {
    // The flags are added as 0 or 1, so the totals also catch a cap that is missing or marked
    // twice.
    starts += face.at_start;
    ends += face.at_end;
    if (face.at_start || face.at_end) {
      EXPECT_THAT(face.origins, IsEmpty());
    } else {
      ASSERT_EQ(face.origins.size(), 1u);
      walls.push_back(face.origins[0]);
    }
  }
  EXPECT_EQ(starts, 1);
  EXPECT_EQ(ends, 1);
  // Sorting keeps the test independent of face order. The four indices must then be exactly 0 to
  // 3, so each curve of the rectangle has made one wall.
  std::sort(walls.begin(), walls.end());
  EXPECT_THAT(walls, ElementsAre(0, 1, 2, 3));
  ASSERT_EQ(naming.edges.size(), made.tool.shape.edge_count());
  for (const ElementOrigins& edge : naming.edges) EXPECT_FALSE(edge.origins.empty());
}

TEST(Emboss, RefusesPicturesTheCylinderCannotCarry) {
  struct Case {
    const char* name;
    Region region;
    double start, end;
    EmbossDiagnosis flags;
    std::string_view key;
  };
  // Each case sets a single flag and the whole diagnosis is compared, so a refusal that also
  // raises another flag fails.
  EmbossDiagnosis through_axis, past_half_turn, off_face;
  through_axis.through_axis = true;
  past_half_turn.past_half_turn = true;
  off_face.off_face = true;
  const Case cases[] = {
      {"deboss deeper than the radius", picture(4), -6, 0, through_axis,
       "kernel.depth_carry_wrapped_wall_through_cylinder"},
      {"picture 32 mm wide", picture(32), 0, 1, past_half_turn,
       "kernel.picture_reaches_more_half_turn_round"},
      {"picture over the pin's end", picture(4, 8, 14), 0, 1, off_face,
       "kernel.part_picture_lands_off_face_once"},
  };
  for (const Case& c : cases) {
    const Embossed made = emboss_on(pin(), 2, c.region, c.start, c.end);
    EXPECT_TRUE(made.tool.empty()) << c.name;
    EXPECT_EQ(made.error.key, c.key) << c.name;
    EXPECT_EQ(made.error.kind, KernelError::Kind::invalid_argument) << c.name;
    EXPECT_EQ(made.diagnosis, c.flags) << c.name;
    EXPECT_THAT(made.naming.faces, IsEmpty()) << c.name;
  }
  // The half turn is counted to each side of the picture's centre, not over its full width. At
  // radius 5, 16 mm reaches 1.6 rad each way and passes, although its 3.2 rad in all exceeds pi;
  // 32 mm reaches 3.2 rad each way and is refused.
  const Embossed wide = emboss_on(pin(), 2, picture(16), 0, 1);
  EXPECT_FALSE(wide.tool.empty()) << wide.error.message;
}

TEST(Emboss, LaysAPictureOnAFlatFaceFromAnyParallelPlane) {
  const Solid cube = wrapped(box_shape(10, 10, 10));
  const std::uint64_t top = 5;
  const PlaneFrame above{{0, 0, 30}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  // Y is flipped along with the normal to keep the frame right-handed. The tool must still rise
  // from z 10 to 11, so the distances follow the face's normal, and neither the sketch's normal
  // nor its height of 30 matters.
  const PlaneFrame facing_down{{0, 0, 30}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  for (const PlaneFrame& frame : {above, facing_down}) {
    const Embossed raised = emboss_on(cube, top, region_on(frame, rectangle_loop(2, 2, 3, 3)), 0, 1);
    ASSERT_FALSE(raised.tool.empty()) << raised.error.message;
    EXPECT_NEAR(raised.tool.bounds().min.z, 10, 1e-9);
    EXPECT_NEAR(raised.tool.bounds().max.z, 11, 1e-9);
    EXPECT_EQ(raised.naming.faces.size(), 6u);
  }
  // A range may straddle the face: -2 to 0.01 about z = 10 gives 8 to 10.01.
  const Embossed sunk = emboss_on(cube, top, region_on(above, rectangle_loop(2, 2, 3, 3)), -2, 0.01);
  ASSERT_FALSE(sunk.tool.empty()) << sunk.error.message;
  EXPECT_NEAR(sunk.tool.bounds().min.z, 8, 1e-9);
  EXPECT_NEAR(sunk.tool.bounds().max.z, 10.01, 1e-9);

  // One degree in radians, already too much tilt to count as parallel.
  const double tilt = 3.141592653589793 / 180;
  const PlaneFrame tilted{{0, 0, 30}, {1, 0, 0}, {0, std::cos(tilt), -std::sin(tilt)},
                          {0, std::sin(tilt), std::cos(tilt)}};
  const Embossed leaning = emboss_on(cube, top, region_on(tilted, rectangle_loop(2, 2, 3, 3)), 0, 1);
  EXPECT_TRUE(leaning.tool.empty());
  EXPECT_EQ(leaning.error.key, "kernel.sketch_plane_not_parallel_flat_face");
  EXPECT_TRUE(leaning.diagnosis.not_parallel);
}

TEST(Emboss, RefusesBodiesFacesAndDepthsBeforeLookingAtGeometry) {
  const Region square = picture(4);
  struct Case {
    const char* name;
    Shape body;
    std::uint64_t face;
    Region region;
    double start, end;
    std::string_view key;
    std::string message;
  };
  // The pin's faces are 0 to 2, so 3 is the first index past the end. The shallow case reaches
  // 5e-7 mm, half the minimum. NaN makes every ordered comparison false, so a plain "less than the
  // minimum" check would let it through.
  const Case cases[] = {
      {"no body", Shape{}, 0, square, 0, 1, "kernel.emboss_needs_body_lay_picture_no",
       "an emboss needs a body to lay its picture on, and this one has no faces"},
      {"face past the end", pin().shape, 3, square, 0, 1, "kernel.body_faces_no_face",
       "that body has 3 faces and no face 3"},
      {"too shallow", pin().shape, 2, square, 0, 0.0000005, "kernel.emboss_deboss_must_reach_least_mm",
       "an emboss or a deboss must reach at least 1e-06 mm off its face"},
      {"start not a number", pin().shape, 2, square, kNaN, 1, "kernel.emboss_deboss_must_reach_least_mm",
       "an emboss or a deboss must reach at least 1e-06 mm off its face"},
      {"deeper than the largest extent", pin().shape, 2, square, 0, 2e7,
       "kernel.must_be_at_most_maximum_extent", "the emboss depth must be at most 1e+07 mm"},
      {"picture without boundary", pin().shape, 2, Region{kFacingPin, {}, {}}, 0, 1,
       "kernel.region_no_boundary_lay_face", "that region has no boundary to lay on the face"},
  };
  for (const Case& c : cases) {
    KernelError error;
    EmbossDiagnosis diagnosis;
    NamingHistory naming;
    // Called directly because these cases hold a bare Shape, which may be empty, where emboss_on
    // takes a Solid.
    EXPECT_TRUE(emboss(c.body, c.face, c.region, c.start, c.end, error, diagnosis, naming).empty())
        << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_THAT(error.message, ::testing::StartsWith(c.message)) << c.name;
  }
}

// The surface's type decides, not its geometry: the converted box is still flat, but its faces are
// splines and are refused.
TEST(Emboss, RefusesSurfacesOtherThanPlanesAndCylindersByKind) {
  const struct {
    TopoDS_Shape body;
    std::string kind;
  } cases[] = {
      {BRepPrimAPI_MakeCone(5, 2, 10).Shape(), "cone"},
      {test::sphere_shape(5), "sphere"},
      {BRepBuilderAPI_NurbsConvert(box_shape(5, 5, 5)).Shape(), "spline surface"},
  };
  for (const auto& c : cases) {
    const Solid body = wrapped(c.body);
    // The cone also has flat ends, which emboss would accept as planes, so the face is looked up
    // by kind. If several match, the last is used.
    std::uint64_t curved = 0;
    for (std::uint64_t i = 0; i < body.shape.face_count(); ++i) {
      KernelError error;
      if (face_at(body.shape, i, error).surface_kind == c.kind) curved = i;
    }
    const Embossed made = emboss_on(body, curved, picture(2), 0, 1);
    EXPECT_EQ(made.error.key, "kernel.emboss_lies_flat_cylindrical_face_kind") << c.kind;
    EXPECT_EQ(made.error.kind, KernelError::Kind::invalid_argument) << c.kind;
    EXPECT_THAT(made.error.message, ::testing::EndsWith("is of kind \"" + c.kind + "\"")) << c.kind;
  }
}

}  // namespace
}  // namespace kelvo::kernel
