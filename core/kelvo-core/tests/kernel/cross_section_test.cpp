/*
 * Cuts solids with a plane and compares the resulting section with hand-computed piece counts,
 * areas and numbers of boundary curves. The first test covers usable input, including planes that
 * find nothing and slot boxes removed from the section, and then checks which coordinates the
 * curves are expressed in. The second covers refusals, where the section must stay completely
 * empty while the error carries the expected key and kind. Frames are written as origin, x axis, y
 * axis and normal.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>

#include <cmath>
#include <limits>

#include "kernel/cross_section.hpp"
#include "shape_probes.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::box_shape;
using test::kNaN;
using test::wrapped;

// Level with the world's XY plane at height z.
PlaneFrame level_at(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

TEST(CrossSection, DrawsEveryPieceOfTheCutWithTheSlotsTakenOut) {
  const Solid box = wrapped(box_shape(10, 20, 30));
  // Component of a unit vector at 45 degrees, used for the plane that grazes an edge. With its
  // normal along (1, 0, 1), that plane is x + z = 40, which the box reaches only along the edge x
  // = 10, z = 30.
  const double kHalf = std::sqrt(0.5);
  // A U: a 30 x 10 x 10 block with its middle third cut away above z = 5.
  const Solid u = wrapped(BRepAlgoAPI_Cut(box_shape(30, 10, 10), box_shape(10, 12, 10, gp_Pnt(10, -1, 5))).Shape());
  struct Case {
    const char* name;
    const Solid* body;
    PlaneFrame frame;
    std::vector<SlotBox> slots;
    std::uint64_t pieces;
    double area;
    std::size_t curves;
  };
  // At z = 15 the box gives 10 * 20 = 200. The slot overlaps it by x 0..3 and y 8..12, removing 12
  // and leaving 188; the notch splits one side in two and adds three more, so 4 curves become 8.
  // Swapped slot corners must give the same, while a slot with no extent in y removes nothing. The
  // U has two separate 10 by 10 arms at z = 7.5, hence two pieces and 8 curves.
  const Case cases[] = {
      {"through the middle", &box, level_at(15), {}, 1, 200, 4},
      {"across the box", &box, {{5, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {}, 1, 600, 4},
      {"a plane that misses", &box, level_at(40), {}, 0, 0, 0},
      {"a plane touching only an edge", &box, {{10, 0, 30}, {kHalf, 0, -kHalf}, {0, 1, 0}, {kHalf, 0, kHalf}}, {}, 0, 0, 0},
      {"a slot notching the edge", &box, level_at(15), {{{-1, 8, 10}, {3, 12, 20}}}, 1, 188, 8},
      {"a slot given corner first", &box, level_at(15), {{{3, 12, 20}, {-1, 8, 10}}}, 1, 188, 8},
      {"a slot flat in one axis", &box, level_at(15), {{{-1, 8, 10}, {3, 8, 20}}}, 1, 200, 4},
      {"two arms of a U", &u, level_at(7.5), {}, 2, 200, 8},
  };
  for (const Case& c : cases) {
    KernelError error;
    const CrossSection section = cross_section(c.body->shape, c.frame, c.slots, error);
    // Missing the body or only touching it is not an error: the section is just empty.
    EXPECT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    EXPECT_EQ(section.face_count, c.pieces) << c.name;
    EXPECT_NEAR(section.area, c.area, 1e-6) << c.name;
    EXPECT_EQ(section.curves.size(), c.curves) << c.name;
  }

  // In the frame's own axes: the section of the box across x lies at y 0..20, z 0..30.
  KernelError error;
  for (const Curve2d& curve : cross_section(box.shape, {{5, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, error).curves) {
    for (const Vec2& end : {curve.start, curve.end}) {
      // Swapped axes would be caught here, because the 30 long side would then run along x and
      // exceed 20.
      EXPECT_TRUE(end.x > -1e-9 && end.x < 20 + 1e-9 && end.y > -1e-9 && end.y < 30 + 1e-9);
    }
  }
}

TEST(CrossSection, RefusesWithoutMaterialOrWithAFrameItCannotUse) {
  const Solid box = wrapped(box_shape(10, 20, 30));
  constexpr double kInfinity = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    Shape body;
    PlaneFrame frame;
    std::vector<SlotBox> slots;
    const char* key;
    KernelError::Kind kind;
  };
  constexpr auto failed = KernelError::Kind::failed;
  constexpr auto invalid = KernelError::Kind::invalid_argument;
  // Non-finite input is reported as an invalid argument, whereas a missing body, a sheet without
  // volume or a zero normal counts as a failed operation. The bad slot is paired with a good
  // plane, so the refusal can only come from the slot.
  const Case cases[] = {
      {"no shape", Shape{}, level_at(1), {}, "kernel.body_no_solid_nothing_cut", failed},
      {"a sheet", wrapped(test::sheet_shape(5)).shape, level_at(0), {}, "kernel.body_no_material_plane_pass_through", failed},
      {"no normal", box.shape, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, {}, "kernel.not_cut_body", failed},
      {"an origin that is not a number", box.shape, {{kNaN, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {},
       "kernel.cutting_plane_needs_finite_frame", invalid},
      {"a slot reaching infinity", box.shape, level_at(15), {{{0, 0, 0}, {kInfinity, 1, 1}}},
       "kernel.slot_box_needs_finite_corners", invalid},
  };
  for (const Case& c : cases) {
    KernelError error;
    const CrossSection section = cross_section(c.body, c.frame, c.slots, error);
    EXPECT_TRUE(section.curves.empty() && section.face_count == 0 && section.area == 0) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
  // The zero normal is cut once more because the table does not look at arguments: this failure
  // must also give a non-empty reason.
  KernelError no_normal;
  cross_section(box.shape, {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}}, no_normal);
  EXPECT_NE(test::argument_text(no_normal, "because"), "");
}

}  // namespace
}  // namespace kelvo::kernel
