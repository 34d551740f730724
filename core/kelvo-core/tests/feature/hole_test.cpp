/*
 * Checks the half cross-section that a drilled hole is revolved from, as plain numbers with no
 * solid built. Small builders make pointed, flat, counterbored and countersunk forms, and tables
 * run them through hole_region and check_hole_form, comparing the outline, the tag of each line
 * and the status. Usable forms must give a closed outline in drawing order; unusable ones must
 * give a status naming the number at fault and leave nothing behind. The last test covers the
 * frame that places the section in space, and the entries and axes that allow none.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <string_view>
#include <vector>

#include "feature/hole.hpp"

namespace kelvo::feature {
namespace {

constexpr double kPi = std::numbers::pi;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

double degrees(double d) { return d * kPi / 180.0; }

// One expected section line, from (ua, va) to (ub, vb): u is the distance from the hole's axis and
// v the depth below the entry.
struct Line {
  std::string_view tag;
  double ua, va, ub, vb;
};

// The braces fill HoleForm by position: diameter, depth, tip angle, head, head diameter, head
// depth, head angle. A tip angle of 0 means a flat floor.
HoleForm drilled(double tip_degrees) { return {10, 20, degrees(tip_degrees), HoleHead::none, 0, 0, 0}; }
// Both heads 16 wide on the 10 mm hole: a counterbore 5 deep, a countersink of 90 degrees.
HoleForm counterbored(double tip_degrees) {
  return {10, 20, degrees(tip_degrees), HoleHead::counterbore, 16, 5, 0};
}
HoleForm countersunk(double tip_degrees) {
  return {10, 20, degrees(tip_degrees), HoleHead::countersink, 16, 0, degrees(90)};
}

TEST(HoleSection, LinesRunOutAlongTheEntryDownTheWallsAndBackUpTheAxis) {
  // The tip angle is the full cone, so half of 118 is used: a radius of 5 over tan 59 degrees adds
  // 3.0043 below the 20 deep wall.
  const double point = 20 + 5 / std::tan(degrees(59));
  const struct {
    const char* name;
    HoleForm hole;
    std::vector<Line> lines;
  } cases[] = {
      {"pointed",
       drilled(118),
       {{"hole:rim", 0, 0, 5, 0}, {"hole:shank", 5, 0, 5, 20}, {"hole:point", 5, 20, 0, point},
        {"hole:axis", 0, point, 0, 0}}},
      {"flat", drilled(0),
       {{"hole:rim", 0, 0, 5, 0}, {"hole:shank", 5, 0, 5, 20}, {"hole:floor", 5, 20, 0, 20},
        {"hole:axis", 0, 20, 0, 0}}},
      {"counterbored",
       counterbored(118),
       {{"hole:rim", 0, 0, 8, 0}, {"hole:bore", 8, 0, 8, 5}, {"hole:shoulder", 8, 5, 5, 5},
        {"hole:shank", 5, 5, 5, 20}, {"hole:point", 5, 20, 0, point}, {"hole:axis", 0, point, 0, 0}}},
      {"countersunk",
       countersunk(0),
       {{"hole:rim", 0, 0, 8, 0}, {"hole:sink", 8, 0, 5, 3}, {"hole:shank", 5, 3, 5, 20},
        {"hole:floor", 5, 20, 0, 20}, {"hole:axis", 0, 20, 0, 0}}},
  };
  EXPECT_NEAR(point, 23.0043, 1e-4);
  for (const auto& c : cases) {
    int status = -1;
    // The leftover entry shows that hole_region replaces what the list held; appending would make
    // the count one too many.
    std::vector<std::string_view> tags{"stale"};
    // The axis is 5 long on purpose: depths must still come out as 20, not scaled by its length.
    const SketchRegion region = hole_region(c.hole, {1, 2, 3}, {0, 0, 5}, status, &tags);
    ASSERT_EQ(status, kHoleUsable) << c.name;
    ASSERT_EQ(region.outer.size(), c.lines.size()) << c.name;
    ASSERT_EQ(tags.size(), c.lines.size()) << c.name;
    EXPECT_TRUE(region.holes.empty()) << c.name;
    for (std::size_t i = 0; i < c.lines.size(); ++i) {
      // Coordinates are in the section's own plane, so the expected rows hold whatever the entry
      // and axis.
      const CurveGeometry& g = region.outer[i];
      const Line& want = c.lines[i];
      EXPECT_EQ(tags[i], want.tag) << c.name << " " << i;
      EXPECT_EQ(g.kind, CurveGeometryKind::line);
      EXPECT_TRUE(g.forward);
      EXPECT_NEAR(g.start.x, want.ua, 1e-12) << c.name << " " << i;
      EXPECT_NEAR(g.start.y, want.va, 1e-12) << c.name << " " << i;
      EXPECT_NEAR(g.end.x, want.ub, 1e-12) << c.name << " " << i;
      EXPECT_NEAR(g.end.y, want.vb, 1e-12) << c.name << " " << i;
    }
    EXPECT_EQ(region.frame.origin, (Vec3{1, 2, 3})) << c.name;
  }
}

TEST(HoleSection, NumbersThatDescribeNoHoleAreNamed) {
  const HoleForm bore = counterbored(118);
  const HoleForm sink = countersunk(118);
  // Takes the form by value, so each case changes one number of its own copy and the shared forms
  // stay usable.
  const auto with = [](HoleForm hole, auto change) {
    change(hole);
    return hole;
  };
  const struct {
    const char* name;
    HoleForm hole;
    // 1 is the diameter, 2 the depth, 3 the tip angle, 4 the head diameter, 5 the head depth and 6
    // the head angle. A pointed hole 1e7 - 1 deep ends at about 1e7 + 2 and reports 3, since the
    // same depth with a flat bottom is accepted.
    int status;
  } cases[] = {
      {"a usable counterbore", bore, kHoleUsable},
      {"a usable countersink", sink, kHoleUsable},
      {"diameter below the smallest length", with(drilled(0), [](HoleForm& s) { s.diameter = 5e-7; }), 1},
      {"diameter not a number", with(drilled(0), [](HoleForm& s) { s.diameter = kNaN; }), 1},
      {"depth infinite", with(drilled(0), [](HoleForm& s) { s.depth = INFINITY; }), 2},
      {"a straight tip angle", drilled(180), 3},
      {"a tip angle just short of straight", with(drilled(0), [](HoleForm& s) { s.tip_angle = kPi - 5e-13; }), 3},
      {"a tip angle of 5e-13", with(drilled(0), [](HoleForm& s) { s.tip_angle = 5e-13; }), 3},
      {"a negative tip angle", drilled(-10), 3},
      {"a point past the modelling limit", with(drilled(0), [](HoleForm& s) { s.tip_angle = 1e-9; }), 3},
      {"a tip below the modelling limit", with(drilled(118), [](HoleForm& s) { s.depth = 1e7 - 1; }), 3},
      {"a flat bottom just inside it", with(drilled(0), [](HoleForm& s) { s.depth = 1e7 - 1; }), kHoleUsable},
      {"a head as wide as the hole", with(bore, [](HoleForm& s) { s.head_diameter = 10; }), 4},
      {"a countersink as wide as the hole", with(sink, [](HoleForm& s) { s.head_diameter = 10; }), 4},
      {"a counterbore as deep as the hole", with(bore, [](HoleForm& s) { s.head_depth = 20; }), 5},
      {"a counterbore of no depth", with(bore, [](HoleForm& s) { s.head_depth = 0; }), 5},
      // 16 wide at 90 degrees the cone is 3 deep: a hole 3 deep has no wall left.
      {"a countersink as deep as the hole", with(sink, [](HoleForm& s) { s.depth = 3; }), 6},
      {"a flat countersink", with(sink, [](HoleForm& s) { s.head_angle = kPi; }), 6},
  };
  for (const auto& c : cases) {
    // Both entry points must agree on the status, so a form that passes the check can also be
    // drawn.
    EXPECT_EQ(check_hole_form(c.hole), c.status) << c.name;
    int status = -1;
    std::vector<std::string_view> tags{"stale"};
    const SketchRegion region = hole_region(c.hole, {0, 0, 0}, {0, 0, 1}, status, &tags);
    EXPECT_EQ(status, c.status) << c.name;
    if (c.status != kHoleUsable) {
      EXPECT_EQ(region, SketchRegion{}) << c.name;
      EXPECT_TRUE(tags.empty()) << c.name;
    }
  }
  EXPECT_EQ(check_hole_form(drilled(0)), kHoleUsable) << "a flat bottom";
}

TEST(HoleSection, TheFrameStandsOnTheAxis) {
  // The axis is scaled to unit length as y, x runs outward from it, and x cross y gives the
  // normal.
  const std::optional<PlaneFrame> frame = section_frame({1, 2, 3}, {0, 0, 5});
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->origin, (Vec3{1, 2, 3}));
  EXPECT_EQ(frame->x_axis, (Vec3{0, 1, 0}));
  EXPECT_EQ(frame->y_axis, (Vec3{0, 0, 1}));
  EXPECT_EQ(frame->normal, (Vec3{1, 0, 0}));

  const std::optional<PlaneFrame> slanted = section_frame({0, 0, 0}, {1, -2, 0.5});
  ASSERT_TRUE(slanted);
  const auto dot = [](const Vec3& a, const Vec3& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
  EXPECT_NEAR(dot(slanted->x_axis, slanted->y_axis), 0.0, 1e-15);
  EXPECT_NEAR(dot(slanted->x_axis, slanted->x_axis), 1.0, 1e-15);
  EXPECT_NEAR(dot(slanted->normal, slanted->normal), 1.0, 1e-15);

  const HoleForm hole = drilled(118);
  // No direction can be taken from a zero or infinite axis, nor a place from an entry that is not
  // a number. The components of 1e300 are finite, but their squares overflow a double. The first
  // pair spells out its type so that the rest can be plain braces.
  for (const auto& [entry, axis] : {std::pair<Vec3, Vec3>{{0, 0, 0}, {0, 0, 0}}, {{kNaN, 0, 0}, {0, 0, 1}},
                                    {{0, 0, 0}, {0, INFINITY, 0}}, {{0, 0, 0}, {1e300, 1e300, 0}}}) {
    int status = -1;
    EXPECT_EQ(hole_region(hole, entry, axis, status), SketchRegion{});
    EXPECT_EQ(status, kHoleNoFrame) << axis.x << " " << axis.y;
  }
}

}  // namespace
}  // namespace kelvo::feature
