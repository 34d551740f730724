// The sections the sheet-metal features extrude: each one closed loop whose area is the shape it
// claims to be, its curves meeting end to end, and its faces named after the curves.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "feature/sheet_metal_sections.hpp"
#include "feature/tool_origins.hpp"
#include "kernel/mass_properties.hpp"

namespace kelvo::feature {
namespace {

constexpr double kSectionPi = std::numbers::pi;

// Where a curve begins and ends along its run.
Vec2 run_start(const CurveGeometry& curve) {
  if (curve.kind == CurveGeometryKind::line) return curve.forward ? curve.start : curve.end;
  const double angle = curve.forward ? curve.start_angle : curve.end_angle;
  return {curve.center.x + curve.radius * std::cos(angle), curve.center.y + curve.radius * std::sin(angle)};
}
Vec2 run_end(const CurveGeometry& curve) {
  if (curve.kind == CurveGeometryKind::line) return curve.forward ? curve.end : curve.start;
  const double angle = curve.forward ? curve.end_angle : curve.start_angle;
  return {curve.center.x + curve.radius * std::cos(angle), curve.center.y + curve.radius * std::sin(angle)};
}

const PlaneFrame kSectionPlane{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};

TEST(SheetMetalSections, EachIsOneClosedLoopOfTheAreaItDraws) {
  struct Case {
    const char* what;
    Section section;
    double area;
  };
  const double hem = kSectionPi / 2 * (2.5 * 2.5 - 0.5 * 0.5) + 2 * 10;
  const Case cases[] = {
      {"a bend zone", bend_zone_section(1, 2, kSectionPi / 2), kSectionPi / 4 * (9 - 4)},
      {"a rectangle", rectangle_section(-1, 2, 0, 3), 9},
      {"a quarter sector", sector_section(1, kSectionPi / 2, 2), kSectionPi},
      {"a right-angle flange", flange_section_profile(2, 1.5, kSectionPi / 2, 20), kSectionPi / 4 * (3.5 * 3.5 - 1.5 * 1.5) + 40},
      {"a shallow flange", flange_section_profile(2, 1, kSectionPi / 4, 5), kSectionPi / 8 * (9 - 1) + 10},
      {"a hem", flange_section_profile(2, 0.5, kSectionPi, 10), hem},
      {"a square notch", relief_notch_profile(4, 2, false, 0, 2), 12},
      {"a round notch", relief_notch_profile(4, 2, true, 0, 2), 10 + kSectionPi / 2},
      // Fold lines crossing at (0, -2): 3 back into the wall, out to x 6 and y 4.
      {"a square corner notch", corner_notch_section(3, -2, 4, 6, false), 9 * 9},
      {"a round corner notch", corner_notch_section(3, -2, 4, 6, true), 9 * 9 - 9 + kSectionPi * 9 / 4},
      {"a mitred quad", quad_section({{{0, 0}, {3, 0}, {4, 1}, {0, 1}}}), 3.5},
      // Two quarter turns of 1.5 inside and 3 outside, and a run of 5.5 of 1.5 stock between them.
      {"a square jog", jog_section(1.5, 1.5, kSectionPi / 2, 5.5), kSectionPi / 2 * (9 - 2.25) + 1.5 * 5.5},
      {"a ramped jog", jog_section(1.5, 1.5, kSectionPi / 4, 2), kSectionPi / 4 * (9 - 2.25) + 1.5 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<CurveGeometry>& loop = c.section.outer;
    for (std::size_t i = 0; i < loop.size(); ++i) {
      const Vec2 end = run_end(loop[i]);
      const Vec2 next = run_start(loop[(i + 1) % loop.size()]);
      EXPECT_NEAR(end.x, next.x, 1e-12) << i;
      EXPECT_NEAR(end.y, next.y, 1e-12) << i;
    }
    kernel::KernelError error;
    const kernel::Solid prism = extrude_section(kSectionPlane, error, c.section, 0, 1, nullptr);
    ASSERT_FALSE(prism.empty()) << error.message;
    // Integrated, so within a hair.
    EXPECT_NEAR(kernel::mass_properties(prism.shape, error).volume, c.area, 1e-7);
  }
}

TEST(SheetMetalSections, ABendZoneRunsRoundItsAxis) {
  // t 1, r 2, a quarter turn: (0,0) down to (0,-1), round 3 about (0,2) to (3,2), in to (2,2), and
  // round 2 back to (0,0).
  const Section zone = bend_zone_section(1, 2, kSectionPi / 2);
  ASSERT_EQ(zone.outer.size(), 4u);
  const Vec2 expected[] = {{0, -1}, {3, 2}, {2, 2}, {0, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(run_end(zone.outer[i]).x, expected[i].x, 1e-12) << i;
    EXPECT_NEAR(run_end(zone.outer[i]).y, expected[i].y, 1e-12) << i;
  }
  EXPECT_NEAR(zone.outer[1].radius, 3, 0);
  EXPECT_FALSE(zone.outer[3].forward);
}

TEST(SheetMetalSections, AJogEndsOnTheMovedWallItsHeightUp) {
  // Stock 1.5 at radius 1.5 stepping 10 square: a floor of 4.5 and a run of 5.5, the moved wall
  // 4.5 along and between 8.5 and 10 up.
  const Section jog = jog_section(1.5, 1.5, kSectionPi / 2, 5.5);
  ASSERT_EQ(jog.outer.size(), jog_section_names().size());
  EXPECT_NEAR(run_start(jog.outer[4]).x, 4.5, 1e-12);
  EXPECT_NEAR(run_start(jog.outer[4]).y, 8.5, 1e-12);
  EXPECT_NEAR(run_end(jog.outer[4]).y, 10, 1e-12);
  EXPECT_EQ(corner_notch_names(true).size(), corner_notch_section(3, -2, 4, 6, true).outer.size());
  EXPECT_EQ(corner_notch_names(false).size(), corner_notch_section(3, -2, 4, 6, false).outer.size());
}

TEST(SheetMetalSections, AnExtrudedFlangeNamesItsFacesAfterItsCurvesAndCaps) {
  kernel::KernelError error;
  kernel::NamingHistory history;
  // Placed standing on a rim along x: the section's x axis out of the rim (+y), its y axis up.
  const PlaneFrame frame{{0, 50, 2}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const kernel::Solid wall =
      extrude_section(frame, error, flange_section_profile(2, 1.5, kSectionPi / 2, 20), 0, 100, &history);
  ASSERT_FALSE(wall.empty()) << error.message;
  const Box box = wall.bounds();
  EXPECT_NEAR(box.min.y, 50, 1e-9);
  EXPECT_NEAR(box.max.y, 53.5, 1e-9);
  EXPECT_NEAR(box.min.z, 0, 1e-9);
  EXPECT_NEAR(box.max.z, 23.5, 1e-9);
  const ToolOriginLists names = name_cap_faces(wall, &history, flange_section_names());
  std::vector<std::string> faces;
  for (const std::vector<std::string>& list : names.faces) faces.insert(faces.end(), list.begin(), list.end());
  std::sort(faces.begin(), faces.end());
  EXPECT_EQ(faces, (std::vector<std::string>{"cap:end", "cap:start", "flange:end", "flange:inner-bend", "flange:inside",
                                             "flange:outer-bend", "flange:outside", "flange:rim"}));
}

}  // namespace
}  // namespace kelvo::feature
