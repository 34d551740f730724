// Solids built from primitives: the closed shapes themselves, segments joined by balls or hinges,
// and strut lattices.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <numbers>

#include "flexify_cuts.hpp"
#include "mesh/flexify.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/lattice.hpp"
#include "mesh/mesh_primitives.hpp"
#include "mesh/solid.hpp"
#include "solid_shapes.hpp"
#include "surface_checks.hpp"

namespace kelvo {
namespace {

using mesh::Triangles;
using mesh_flexify::HingeSizes;
using mesh_flexify::Joint;
using mesh_flexify::JointSizes;

bool closes_up(const Triangles& mesh) { return test::count_surface(mesh.positions, mesh.triangles).closed_oriented; }

// Volumes are compared with the exact volume of the faceted solid, not of the round one, which is
// why most cases can be held to 1e-9. The sphere is the exception: it is measured against the true
// ball, which its flat faces do not fill.
TEST(MeshPrimitives, AreClosedAndHoldTheirVolume) {
  const double pi = std::numbers::pi;
  // An n-gon of circumradius r has area n r^2 sin(2 pi / n) / 2.
  const auto polygon_area = [pi](double r, double n) { return n * r * r * std::sin(2 * pi / n) / 2; };
  struct Case {
    const char* name;
    Triangles mesh;
    double volume;
    double tolerance;
  };
  // The tapered cylinder with a top radius of 0 is a cone of height 9, so its volume is a third of
  // that height times the base, area * 3. The prism's triangle has area 4 * 3 / 2 = 6 and is 2
  // deep, giving 12.
  const std::vector<Case> cases = {
      {"sphere", mesh::sphere_triangles(5, 64), 4.0 / 3 * pi * 125, 0.01},
      {"cylinder", mesh::cylinder_triangles(10, 2, 2, 32), polygon_area(2, 32) * 10, 1e-9},
      {"cone", mesh::cylinder_triangles(9, 3, 0, 32), polygon_area(3, 32) * 3, 1e-9},
      {"cylinder along x", mesh::cylinder_along_x(1, -2, 3, 24), polygon_area(1, 24) * 5, 1e-9},
      {"revolved rectangle with its axis side", mesh::revolve_triangles({{0, 0}, {2, 0}, {2, 1}, {0, 1}}, 40),
       polygon_area(2, 40), 1e-9},
      {"revolved ring", mesh::revolve_triangles({{1, 0}, {2, 0}, {2, 1}, {1, 1}}, 40),
       polygon_area(2, 40) - polygon_area(1, 40), 1e-9},
      {"prism", mesh::extrude_triangles({{0, 0}, {4, 0}, {4, 3}}, 2), 12, 1e-9},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_TRUE(closes_up(c.mesh));
    // The tolerance is a share of the expected volume, so 0.01 means one percent.
    EXPECT_NEAR(test::enclosed_volume(c.mesh), c.volume, c.volume * c.tolerance);
  }
  // Mirrored, a solid still faces outward.
  RigidMotion mirror;
  // Negating x reverses handedness: moving the points alone would leave the triangles facing
  // inward. The transform therefore has to turn the winding as well, which the signed volume of
  // the triangles below would reveal.
  mirror.linear = {-1, 0, 0, 0, 1, 0, 0, 0, 1};
  const mesh::Solid cone = mesh::Solid::from_triangles(mesh::cylinder_triangles(9, 3, 0, 32));
  EXPECT_NEAR(cone.transformed(mirror).volume(), cone.volume(), 1e-9);
  EXPECT_GT(test::enclosed_volume(cone.transformed(mirror).to_triangles()), 0);
}

// A chord of an n-gon strays from its circle by r * (1 - cos(pi / n)). For radius 10 and tolerance
// 0.01 that takes 71 sides, since 70 still miss by 0.01007, and the result is 72.
TEST(MeshPrimitives, CountSidesFromTheChordTolerance) {
  struct Case {
    double radius, tolerance;
    std::uint32_t cap, sides;
  };
  // A circle smaller than its tolerance still gets 24 sides. The cap is not a strict maximum: 130
  // yields 132, so a caller sizing a buffer must use the returned count.
  for (const Case& c : std::vector<Case>{{10, 0.01, 128, 72}, {0.005, 0.01, 64, 24}, {1e6, 0.01, 192, 192},
                                         {1e6, 0.02, 130, 132}}) {
    EXPECT_EQ(mesh::circle_segments(c.radius, c.tolerance, c.cap), c.sides) << c.radius;
  }
  struct LatticeCase {
    double radius;
    std::uint32_t sides;
  };
  // Struts use far fewer sides than a single circle would, from 8 for thin ones to 32 at radius
  // 20, since a lattice repeats them many times.
  for (const LatticeCase& c : std::vector<LatticeCase>{{0.05, 8}, {0.5, 8}, {1, 12}, {2, 16}, {5, 24}, {20, 32}}) {
    EXPECT_EQ(mesh::lattice_sides(c.radius), c.sides) << c.radius;
  }
}

// A consistent set of ball joint sizes, which the refusal test below breaks one value at a time.
JointSizes ball_sizes() {
  JointSizes s;
  s.ball_radius = 1.5;
  s.clearance = 0.4;
  // The ball's radius plus the clearance: 1.5 + 0.4.
  s.cavity_radius = 1.9;
  s.socket_radius = 2.8;
  s.neck_radius = 0.8;
  s.opening_angle = 0.7;
  // The socket's outer radius plus the clearance: 2.8 + 0.4.
  s.room_radius = 3.2;
  // Must exceed the room radius of 3.2. A neck that ends at or inside its room is refused.
  s.neck_length = 3.6;
  s.bend_angle = 0.4;
  return s;
}

// The hinge sizes keep the same clearance of 0.3 twice: bore over pin, 0.8 + 0.3 = 1.1, and room
// over knuckle, 2 + 0.3 = 2.3.
HingeSizes hinge_sizes() {
  HingeSizes s;
  s.pin_radius = 0.8;
  s.clearance = 0.3;
  s.bore_radius = 1.1;
  s.knuckle_radius = 2;
  s.room_radius = 2.3;
  s.half_width = 3.5;
  s.bend_angle = 0.5;
  return s;
}

// Holds 100 * 8 * 8 = 6400.
const Triangles kLongBar = test::block({0, -4, -4}, {100, 4, 4});
// Both joints face along the bar and split it roughly in thirds, so an open chain of two joints
// gives three segments.
const std::vector<Joint> kTwoJoints = {{{33, 0, 0}, {1, 0, 0}, 33}, {{66, 0, 0}, {1, 0, 0}, 66}};

TEST(Flexify, BallJointsCutABarIntoClosedSegments) {
  const mesh::FlexifyResult result = mesh::flexify_segments(kLongBar, kTwoJoints, ball_sizes(), false);
  ASSERT_TRUE(result.ok) << result.reason.text;
  ASSERT_EQ(result.segments.size(), 3u);
  EXPECT_NEAR(result.body_volume, 6400, 1e-9);
  for (std::size_t i = 0; i < 3; ++i) {
    EXPECT_TRUE(closes_up(result.segments[i])) << i;
    // The reported volume is checked against the segment's own triangles.
    EXPECT_NEAR(test::enclosed_volume(result.segments[i]), result.volumes[i], 1e-6);
  }
  // A hollow bar keeps its cavity in the segments.
  Triangles hollow = kLongBar;
  // The cavity lies at x 5..25, short of the first joint at 33, so only the first segment contains
  // it. It is turned over so that its skin faces the void. Its 20 * 4 * 4 = 320 must be missing
  // from that segment, and filling it in would go unnoticed if only closedness were tested.
  mesh::append_triangles(hollow, test::turned_over(test::block({5, -2, -2}, {25, 2, 2})));
  const mesh::FlexifyResult hollowed = mesh::flexify_segments(hollow, kTwoJoints, ball_sizes(), false);
  ASSERT_TRUE(hollowed.ok) << hollowed.reason.text;
  EXPECT_NEAR(hollowed.volumes[0], result.volumes[0] - 320, 1e-6);
}

TEST(Flexify, HingesCutABarIntoClosedSegments) {
  // The hinge axis is y, across the bar's own direction.
  const mesh::FlexifyResult result = mesh::flexify_hinged(kLongBar, kTwoJoints, {0, 1, 0}, hinge_sizes(), false);
  ASSERT_TRUE(result.ok) << result.reason.text;
  ASSERT_EQ(result.segments.size(), 3u);
  for (const Triangles& segment : result.segments) EXPECT_TRUE(closes_up(segment));
  // Sized as the command sizes them, tools of one side count cross each other's caps where their
  // corners line up unless each is turned apart: the rounded segments would fold.
  const mesh::FlexifyResult sized = mesh::flexify_hinged(test::block({0, -5, -10}, {100, 5, 10}), kTwoJoints,
                                                         {0, 0, 1}, mesh_flexify::hinge_sizes(2.5, 0.4, 0.26), false);
  ASSERT_TRUE(sized.ok) << sized.reason.text;
  for (const Triangles& segment : sized.segments) EXPECT_TRUE(closes_up(segment));
  // An axis a hair longer than unit is still one.
  EXPECT_TRUE(mesh::flexify_hinged(kLongBar, kTwoJoints, {0, 1 + 1e-7, 0}, hinge_sizes(), false).ok);
}

// Both gap tools at once with the socket put on the segment it belongs to, or every segment's region
// first and the body cut by all of them together: the same segments as cutting tool by tool, with a
// fraction of the work on the whole body.
TEST(Flexify, CuttingOncePerJointMakesTheSameSegments) {
  namespace cuts = mesh::flexify_cuts;
  // 15 degrees in radians, about 0.26.
  const double bend = 15 * std::numbers::pi / 180;
  const mesh_flexify::JointSizes ball = mesh_flexify::joint_sizes(4, 0.4, bend);
  // Three joints round a quarter turn: the last region reaches behind the first joint.
  std::vector<Joint> turn;
  for (const double degrees : {45.0, 90.0, 135.0}) {
    const double a = degrees * std::numbers::pi / 180;
    // The joints sit on a circle of radius 40 around (50, -40), which puts the middle one at (50,
    // 0). Each faces along the tangent, in the direction of growing angle, so the chain runs in
    // the order of the list.
    turn.push_back({{50 + 40 * std::cos(a), -40 + 40 * std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, 0});
  }
  std::vector<Joint> round;
  std::vector<Vec2> tube;
  // A 12-sided profile of radius 6 centred 30 from the axis. Revolved, it makes a ring that stays
  // 24 clear of the axis at its nearest.
  for (int k = 0; k < 12; ++k) tube.push_back({30 + 6 * std::cos(k * std::numbers::pi / 6), 6 * std::sin(k * std::numbers::pi / 6)});
  for (int k = 0; k < 4; ++k) {
    const double a = k * std::numbers::pi / 2;
    // Four joints a quarter turn apart on the ring's centre line, again facing along the tangent.
    // This case passes true for a closed chain, where the last segment leads back to the first
    // joint.
    round.push_back({{30 * std::cos(a), 30 * std::sin(a), 0}, {-std::sin(a), std::cos(a), 0}, 0});
  }
  Triangles hollow = kLongBar;
  // A small cavity off the bar's axis, in the middle segment, so each order of cutting has to
  // carry an inner skin along.
  mesh::append_triangles(hollow, test::turned_over(test::block({45, 1, -1}, {55, 3, 1})));
  struct Case {
    const char* name;
    // Takes the order as its argument so that the same body, joints and sizes run through all
    // three ways of cutting.
    std::function<mesh::FlexifyResult(cuts::CutOrder)> cut;
  };
  const std::vector<Case> cases = {
      {"balls along a bar",
       [&](cuts::CutOrder order) { return cuts::ball_segments(hollow, kTwoJoints, {ball, ball}, false, order); }},
      {"balls round a turn",
       [&](cuts::CutOrder order) {
         return cuts::ball_segments(test::block({0, -30, -5}, {100, 10, 5}), turn, {ball, ball, ball}, false, order);
       }},
      {"hinges along a bar",
       [&](cuts::CutOrder order) {
         return cuts::hinged_segments(test::block({0, -5, -10}, {100, 5, 10}), kTwoJoints, {0, 0, 1},
                                      mesh_flexify::hinge_sizes(2.5, 0.4, bend), false, order);
       }},
      {"a ring of balls",
       [&](cuts::CutOrder order) {
         return cuts::ball_segments(mesh::revolve_triangles(tube, 48), round, {ball, ball, ball, ball}, true, order);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Cutting tool by tool is the plain reference that the two quicker orders are held to.
    const mesh::FlexifyResult by_tool = c.cut(cuts::CutOrder::tool_by_tool);
    ASSERT_TRUE(by_tool.ok) << by_tool.reason.text;
    for (const cuts::CutOrder order : {cuts::CutOrder::one_cut_per_joint, cuts::CutOrder::slabs}) {
      SCOPED_TRACE(order == cuts::CutOrder::slabs ? "by slabs" : "once per joint");
      const mesh::FlexifyResult cut = c.cut(order);
      ASSERT_TRUE(cut.ok) << cut.reason.text;
      ASSERT_EQ(cut.segments.size(), by_tool.segments.size());
      for (std::size_t k = 0; k < cut.segments.size(); ++k) {
        EXPECT_TRUE(closes_up(cut.segments[k])) << k;
        // Relative to the reference volume, so large and small segments are held equally tightly.
        EXPECT_NEAR(cut.volumes[k], by_tool.volumes[k], 1e-9 * by_tool.volumes[k]) << k;
        // The same solid, though its surfaces are cut into other triangles.
        const mesh::Solid a = mesh::Solid::from_triangles(cut.segments[k]);
        const mesh::Solid b = mesh::Solid::from_triangles(by_tool.segments[k]);
        for (std::size_t axis = 0; axis < 3; ++axis) {
          EXPECT_NEAR(a.bounds().min[axis], b.bounds().min[axis], 1e-9) << k;
          EXPECT_NEAR(a.bounds().max[axis], b.bounds().max[axis], 1e-9) << k;
        }
        // Triangles cannot be compared directly here, so sameness rests on volume, bounding box
        // and surface area together. Area catches a difference that leaves the other two alone,
        // such as a sliver or an inner face left behind.
        EXPECT_NEAR(test::surface_area(cut.segments[k]), test::surface_area(by_tool.segments[k]),
                    1e-9 * test::surface_area(by_tool.segments[k]))
            << k;
      }
    }
  }
}

// Each result is computed while the table is being built, and the loop only inspects it. A refusal
// must name its reason and return no segments, not even those that came out whole.
TEST(Flexify, RefusesSizesThatMakeNoJointAndSegmentsThatAreNotOne) {
  JointSizes wider = ball_sizes();
  // Only the clearance changes. The two joints then disagree, and one chain has to use a single
  // clearance.
  wider.clearance = 0.5;
  JointSizes no_neck = ball_sizes();
  // Equal to the room radius, which is the boundary case: the neck has to be longer, not merely as
  // long.
  no_neck.neck_length = no_neck.room_radius;
  struct Case {
    const char* name;
    mesh::FlexifyResult result;
    const char* key;
    // Set only when a particular segment is at fault. Sizes refused up front, and a body that
    // cannot be read, leave it empty.
    std::optional<std::uint64_t> failed_segment;
  };
  // The hinge axis may stray from unit length only by rounding: 1 + 1e-7 passes in the hinge test
  // above, while 1.00001 is refused here. In the case past the end, the bar stops at x 100 and the
  // joint's ball at 150 floats free, so segment 1 would consist of the bar's remainder and a loose
  // ball.
  const std::vector<Case> cases = {
      {"a ring of two joints", mesh::flexify_segments(kLongBar, kTwoJoints, ball_sizes(), true),
       "mesh.flexify.sizes_unjointable", std::nullopt},
      {"no joints", mesh::flexify_segments(kLongBar, {}, ball_sizes(), false), "mesh.flexify.sizes_unjointable",
       std::nullopt},
      {"clearances that differ", mesh::flexify_segments(kLongBar, kTwoJoints, {ball_sizes(), wider}, false),
       "mesh.flexify.sizes_unjointable", std::nullopt},
      {"a neck inside its room", mesh::flexify_segments(kLongBar, kTwoJoints, no_neck, false),
       "mesh.flexify.sizes_unjointable", std::nullopt},
      {"a hinge axis too long", mesh::flexify_hinged(kLongBar, kTwoJoints, {0, 1.00001, 0}, hinge_sizes(), false),
       "mesh.flexify.sizes_unjointable", std::nullopt},
      // The ball still grows out of the segment behind it, out in the open.
      {"a joint past the end", mesh::flexify_segments(kLongBar, {{{33, 0, 0}, {1, 0, 0}, 33}, {{150, 0, 0}, {1, 0, 0}, 150}},
                                                      ball_sizes(), false),
       "mesh.flexify.segment_in_pieces", 1},
      {"an open body", mesh::flexify_segments(Triangles{}, kTwoJoints, ball_sizes(), false), "mesh.boolean.no_volume",
       std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(c.result.ok);
    EXPECT_EQ(c.result.reason.key, c.key);
    EXPECT_EQ(c.result.failed_segment, c.failed_segment);
    EXPECT_TRUE(c.result.segments.empty());
  }
}

TEST(Flexify, ReportsASegmentThatFallsApart) {
  // Two lumps side by side: the middle segment holds a piece of each.
  Triangles lumps = test::block({0, -4, -4}, {100, 4, 4});
  // The second block lies between the joints at 33 and 66 and is 6 away from the bar in y, so the
  // middle segment, index 1, ends up with two bodies that do not touch.
  mesh::append_triangles(lumps, test::block({40, 10, -4}, {60, 18, 4}));
  const mesh::FlexifyResult result = mesh::flexify_segments(lumps, kTwoJoints, ball_sizes(), false);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.failed_segment, std::optional<std::uint64_t>(1));
  // The count is also set into the reason's text, so both must agree.
  EXPECT_EQ(result.piece_count, 2u);
  EXPECT_EQ(result.reason.key, "mesh.flexify.segment_in_pieces");
  EXPECT_EQ(result.reason.text, "a segment would print as 2 separate pieces");
}

// Thicknesses and the graph are checked before anything is united. Unlike a flexified segment, a
// lattice in several pieces is not refused, only counted.
TEST(StrutLattice, UnitesStrutsAndBalls) {
  struct Case {
    const char* name;
    mesh::StrutGraph graph;
    double strut, node;
    const char* key;  // empty when the lattice is made
    std::uint64_t pieces;
  };
  const mesh::StrutGraph corner{{{0, 0, 0}, {10, 0, 0}, {0, 10, 0}}, {{0, 1}, {0, 2}}};
  // The second strut runs 30 away in y, far beyond the ball radius of 1, so nothing joins the two.
  const mesh::StrutGraph apart{{{0, 0, 0}, {10, 0, 0}, {0, 30, 0}, {10, 30, 0}}, {{0, 1}, {2, 3}}};
  // A ball may be exactly as thick as its strut but not thinner. A strut from a node to itself has
  // no length, and when no other strut is left the reason differs from that of a graph with no
  // struts at all.
  const std::vector<Case> cases = {
      {"two struts sharing a node", corner, 0.5, 1, "", 1},
      {"two struts far apart", apart, 0.5, 1, "", 2},
      {"struts as thick as the balls", corner, 1, 1, "", 1},
      {"balls thinner than the struts", corner, 1, 0.5, "mesh.lattice.sizes_unstruttable", 0},
      {"no strut radius", corner, 0, 1, "mesh.lattice.sizes_unstruttable", 0},
      {"only a strut from a node to itself", {{{0, 0, 0}}, {{0, 0}}}, 0.5, 1, "mesh.lattice.struts_lengthless", 0},
      {"no struts", {{{0, 0, 0}}, {}}, 0.5, 1, "mesh.lattice.no_edges", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const mesh::LatticeResult result = mesh::strut_lattice(c.graph, c.strut, c.node);
    EXPECT_EQ(result.ok, std::string(c.key).empty()) << result.reason.text;
    EXPECT_EQ(result.reason.key, c.key);
    // Stays 0 when the lattice is refused.
    EXPECT_EQ(result.piece_count, c.pieces);
    if (result.ok) {
      EXPECT_TRUE(closes_up(result.triangles));
      EXPECT_NEAR(test::enclosed_volume(result.triangles), result.volume, 1e-6);
    }
  }
  // A node no strut names gets no ball: the lattice is no larger for it.
  mesh::StrutGraph extra = corner;
  // Lies far from both struts. If it did get a ball of radius 1, that would add roughly 4 to the
  // volume, far more than the tolerance below.
  extra.nodes.push_back({50, 50, 50});
  EXPECT_NEAR(mesh::strut_lattice(extra, 0.5, 1).volume, mesh::strut_lattice(corner, 0.5, 1).volume, 1e-9);
}

}  // namespace
}  // namespace kelvo
