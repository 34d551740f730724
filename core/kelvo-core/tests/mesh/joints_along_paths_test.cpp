// Joints laid along sampled paths, the geometry a row of links is checked with, points probed
// against a closed mesh, and the sizes and records of the joints a body is cut at.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <vector>

#include "kelvo/curve_geometry.hpp"
#include "mesh/chain_geometry.hpp"
#include "mesh/flexify_joints.hpp"
#include "mesh/joint_placement.hpp"
#include "mesh/mesh_probe.hpp"
#include "solid_shapes.hpp"

namespace kelvo {
namespace {

// Small inputs with answers worked by hand check the geometry under chains and flexi cuts. Sampled
// paths go to the placement calls, which give back joints with their arc lengths, and the flexify
// records take a position, a direction and a station from those. The chain helpers read turns,
// planes and up vectors from lists of joints, while the mesh probe and the joint sizes stand on
// their own. Lists that describe a ring repeat their first point at the end, and several checks
// depend on that.
constexpr double kPi = std::numbers::pi;
double to_degrees(double radians) { return radians * 180 / kPi; }

// Gives `steps` + 1 samples, both ends included.
std::vector<Vec3> straight(double length, int steps) {
  std::vector<Vec3> samples;
  for (int i = 0; i <= steps; ++i) samples.push_back({length * i / steps, 0, 0});
  return samples;
}

// A circle of `circumference` in the XY plane from (r, 0), its last sample its first.
std::vector<Vec3> circle(double circumference, int steps) {
  const double r = circumference / (2 * kPi);
  std::vector<Vec3> samples;
  for (int i = 0; i < steps; ++i) samples.push_back({r * std::cos(2 * kPi * i / steps), r * std::sin(2 * kPi * i / steps), 0});
  // Copies the first sample instead of computing it at a full turn, where rounding would leave a
  // tiny gap in the ring.
  samples.push_back(samples.front());
  return samples;
}

TEST(JointPlacement, ChordsAlongAnOpenPath) {
  const std::vector<Vec3> line = straight(100, 160);
  const mesh::JointRun run = mesh::place_joints_by_chord(line, 30, 1002);
  // Joints fall at 0, 30, 60 and 90. The last 10 is too short for another chord, so `reached`
  // stays at 90 while `total` is the whole path.
  ASSERT_EQ(run.joints.size(), 4u);
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_NEAR(run.joints[i].x, 30.0 * i, 1e-9);
    EXPECT_NEAR(run.arcs[i], 30.0 * i, 1e-9);
  }
  EXPECT_NEAR(run.reached, 90, 1e-9);
  EXPECT_NEAR(run.total, 100, 1e-9);

  // The cap counts joints, the one at the start included, so 2 allows a single link.
  const mesh::JointRun capped = mesh::place_joints_by_chord(line, 30, 2);
  EXPECT_EQ(capped.joints.size(), 2u);
  EXPECT_NEAR(capped.reached, 30, 1e-9);
  // A chord longer than the path leaves just the starting joint, while a zero chord or an empty
  // path gives no joint at all.
  EXPECT_EQ(mesh::place_joints_by_chord(line, 120, 1002).joints.size(), 1u);
  EXPECT_TRUE(mesh::place_joints_by_chord(line, 0, 1002).joints.empty());
  EXPECT_TRUE(mesh::place_joints_by_chord({}, 30, 1002).joints.empty());

  // Round a bend the joints stay one chord apart while their arc lengths run further.
  const mesh::JointRun bent = mesh::place_joints_by_chord(circle(100, 4000), 10, 1002);
  for (std::size_t i = 1; i < bent.joints.size(); ++i) {
    const Vec3& a = bent.joints[i - 1];
    const Vec3& b = bent.joints[i];
    EXPECT_NEAR(std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), 10, 1e-9);
    // On this circle of radius 15.9 a chord of 10 spans an arc of about 10.17.
    EXPECT_GT(bent.arcs[i] - bent.arcs[i - 1], 10);
  }
}

TEST(JointPlacement, ARingClosesWithWholeLinksOfOneChord) {
  struct Case {
    const char* name;
    double pitch, minimum;
    std::uint64_t links;
    double chord;
  };
  const double r = 100 / (2 * kPi);
  // A chord of 24 goes about 3.7 times round this circle, so four links are taken and the chord
  // shrinks to 22.5. That is under the minimum of 23 in the second case, so one link is dropped
  // and the chord grows to 27.6.
  for (const Case& c : std::vector<Case>{{"four links", 24, 0, 4, 2 * r * std::sin(kPi / 4)},
                                         {"one fewer above the minimum", 24, 23, 3, 2 * r * std::sin(kPi / 3)}}) {
    SCOPED_TRACE(c.name);
    // Starts at a value the call should not leave behind, so the check after it proves that the
    // call wrote its answer. The refusals below start from `spaced` for the same reason.
    mesh::RingSpacing spacing = mesh::RingSpacing::not_even;
    const mesh::RingJoints ring = mesh::space_ring_joints(circle(100, 20000), c.pitch, c.minimum, spacing);
    ASSERT_EQ(spacing, mesh::RingSpacing::spaced);
    EXPECT_EQ(ring.links, c.links);
    EXPECT_NEAR(ring.pitch, c.chord, 1e-3);
    // There is one joint more than there are links, because the last repeats the first exactly.
    // The arcs have no such repeat, so the two lists must not be walked with one shared length.
    ASSERT_EQ(ring.joints.size(), c.links + 1);
    EXPECT_EQ(ring.joints.back(), ring.joints.front());
    EXPECT_EQ(ring.arcs.size(), c.links);
    EXPECT_NEAR(ring.length, 100, 1e-3);
  }
  // A chord of 31 spans about 42.7 of the 100 round: 2.3 links, too few for a ring.
  for (const double pitch : {31.0, 40.0}) {
    // A pitch of 40 is more than the circle's diameter of 31.8, so no two points on it are that
    // far apart.
    mesh::RingSpacing spacing = mesh::RingSpacing::spaced;
    EXPECT_TRUE(mesh::space_ring_joints(circle(100, 2000), pitch, 0, spacing).joints.empty());
    EXPECT_EQ(spacing, mesh::RingSpacing::too_few_links) << pitch;
  }
  mesh::RingSpacing spacing = mesh::RingSpacing::spaced;
  // Two points in one place make a path of no length, which is reported as too few links.
  mesh::space_ring_joints({{0, 0, 0}, {0, 0, 0}}, 1, 0, spacing);
  EXPECT_EQ(spacing, mesh::RingSpacing::too_few_links);
}

TEST(ChainGeometry, TurnsPlanesAndDistances) {
  EXPECT_NEAR(mesh::joint_turn_angle({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1), 0, 1e-12);
  EXPECT_NEAR(mesh::joint_turn_angle({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, 1), kPi / 2, 1e-12);
  // A link that doubles straight back turns by half a circle. A link of no length has no
  // direction, and the next line reads it as no turn.
  EXPECT_NEAR(mesh::joint_turn_angle({{0, 0, 0}, {1, 0, 0}, {0, 0, 0}}, 1), kPi, 1e-12);
  EXPECT_EQ(mesh::joint_turn_angle({{0, 0, 0}, {0, 0, 0}, {1, 0, 0}}, 1), 0);
  // The turn is taken where the last link meets the first, which needs the closing point at the
  // end of the list. A single link has no such corner and gives 0.
  EXPECT_NEAR(mesh::ring_closing_turn_angle({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {0, 0, 0}}), kPi / 2, 1e-12);
  EXPECT_EQ(mesh::ring_closing_turn_angle({{0, 0, 0}, {1, 0, 0}}), 0);

  struct PlaneCase {
    const char* name;
    std::vector<Vec3> joints;
    std::optional<Vec3> preferred;
    Vec3 normal;
    bool leaves;
    std::uint64_t index;
  };
  // A straight chain fits many planes, so the normal is z with its part along the line removed:
  // for the diagonal that leaves (-0.5, 0, 0.5) before scaling. A line along z leaves nothing of
  // z, and x is used. A preferred normal is scaled to length 1 and keeps its sign.
  const std::vector<PlaneCase> planes = {
      {"a line along x", {{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, std::nullopt, {0, 0, 1}, false, 0},
      {"a line along z", {{0, 0, 0}, {0, 0, 1}, {0, 0, 2}}, std::nullopt, {1, 0, 0}, false, 0},
      {"a diagonal line", {{0, 0, 0}, {1, 0, 1}}, std::nullopt, {-std::sqrt(0.5), 0, std::sqrt(0.5)}, false, 0},
      {"the widest turn", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {2, 1, 0}}, std::nullopt, {0, 0, 1}, false, 0},
      {"the third link rises", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {1, 2, 1}}, std::nullopt, {0, 0, 1}, true, 2},
      {"a preferred normal", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}}, Vec3{0, 0, -3}, {0, 0, -1}, false, 0},
  };
  for (const PlaneCase& c : planes) {
    SCOPED_TRACE(c.name);
    const mesh::ChainPlane plane = mesh::fit_chain_plane(c.joints, c.preferred);
    EXPECT_NEAR(plane.normal.x, c.normal.x, 1e-12);
    EXPECT_NEAR(plane.normal.y, c.normal.y, 1e-12);
    EXPECT_NEAR(plane.normal.z, c.normal.z, 1e-12);
    EXPECT_EQ(plane.leaves, c.leaves);
    EXPECT_EQ(plane.index, c.index);
    // The one chain that leaves its plane does so on link 2, which runs along (0, 1, 1) and so
    // leans 45 degrees out of the XY plane.
    EXPECT_NEAR(plane.lean, c.leaves ? kPi / 4 : 0, 1e-12);
  }

  struct DistanceCase {
    const char* name;
    Vec3 a0, a1, b0, b1;
    double distance;
  };
  // The nearest points have to be held to the segments' ends: in "past the end of one" the lines
  // cross at x = 3, but the first segment stops at 1, so the distance is 2. The last two rows have
  // segments of no length, where dividing by the length would fail.
  const std::vector<DistanceCase> distances = {
      {"parallel side by side", {0, 0, 0}, {10, 0, 0}, {2, 5, 0}, {8, 5, 0}, 5},
      {"parallel end to end", {0, 0, 0}, {1, 0, 0}, {4, 0, 0}, {6, 0, 0}, 3},
      {"crossing skew", {-1, 0, 0}, {1, 0, 0}, {0, -1, 2}, {0, 1, 2}, 2},
      {"touching", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, {1, 3, 0}, 0},
      {"past the end of one", {0, 0, 0}, {1, 0, 0}, {3, -1, 0}, {3, 1, 0}, 2},
      {"a point and a segment", {0, 4, 0}, {0, 4, 0}, {-1, 0, 0}, {1, 0, 0}, 4},
      {"two points", {0, 0, 0}, {0, 0, 0}, {3, 4, 0}, {3, 4, 0}, 5},
  };
  for (const DistanceCase& c : distances) {
    EXPECT_NEAR(mesh::segment_distance(c.a0, c.a1, c.b0, c.b1), c.distance, 1e-12) << c.name;
    // Swapping the segments must not change the distance; it takes the same pair through the
    // calculation in the other role.
    EXPECT_NEAR(mesh::segment_distance(c.b0, c.b1, c.a0, c.a1), c.distance, 1e-12) << c.name;
  }
}

TEST(ChainGeometry, UpVectorsCarryOverWithoutTwisting) {
  // Along a planar curve with the plane's normal, every up is that normal.
  const std::vector<Vec3> planar = {{0, 0, 0}, {1, 0, 0}, {2, 1, 0}, {2, 2, 0}};
  for (const Vec3& up : mesh::transport_up_vectors(planar, {0, 0, 1})) EXPECT_EQ(up, (Vec3{0, 0, 1}));
  // A link along the normal takes Z's place from the candidates; each up is square to its link.
  const std::vector<Vec3> rising = {{0, 0, 0}, {0, 0, 1}, {1, 0, 2}};
  const std::vector<Vec3> ups = mesh::transport_up_vectors(rising, {0, 0, 1});
  // There is one up for each link, so one fewer than there are points.
  ASSERT_EQ(ups.size(), 2u);
  EXPECT_EQ(ups[0], (Vec3{1, 0, 0}));
  // The second link runs along (1, 0, 1), so this sum is the dot of the up and the link. The first
  // up carried over unchanged would give 1.
  EXPECT_NEAR(ups[1].x * 1 + ups[1].z * 1, 0, 1e-12);
  EXPECT_NEAR(std::hypot(ups[1].x, ups[1].y, ups[1].z), 1, 1e-12);
}

TEST(ChainGeometry, SectionReachAndRecentring) {
  const auto region_of = [](std::vector<CurveGeometry> outer) {
    SketchRegion region;
    region.outer = std::move(outer);
    return region;
  };
  CurveGeometry round;
  round.kind = CurveGeometryKind::circle;
  round.center = {1, 0};
  round.radius = 3;
  // The centre is 1 away and the radius adds 3.
  EXPECT_NEAR(mesh::section_reach(region_of({round}), {0, 0}), 4, 1e-12);
  // Seen from above, the far side of the circle is outside the upper half's sweep: its ends are the
  // farthest. Seen from below, the far side is on it.
  EXPECT_NEAR(mesh::section_reach(region_of({arc_geometry({1, 0}, 3, 0, kPi, true)}), {1, 5}), std::hypot(3, 5),
              1e-12);
  // From (1, -1) the far point is (1, 3), at the top of the arc: 1 to the centre and 3 beyond it.
  // In the check above, the ends (4, 0) and (-2, 0) are 3 across and 5 down from the point.
  EXPECT_NEAR(mesh::section_reach(region_of({arc_geometry({1, 0}, 3, 0, kPi, true)}), {1, -1}), 4, 1e-12);
  CurveGeometry oval;
  oval.kind = CurveGeometryKind::ellipse;
  oval.radius = 4;
  oval.minor_radius = 1;
  oval.rotation = kPi / 2;
  // The quarter turn stands the long axis along y, and the reach is still the long radius.
  EXPECT_NEAR(mesh::section_reach(region_of({oval}), {0, 0}), 4, 1e-9);
  EXPECT_NEAR(mesh::section_reach(region_of({line_geometry({0, 0}, {3, 4}), line_geometry({3, 4}, {0, 0})}), {0, 0}), 5,
              1e-12);

  // A line is moved by its two ends and an arc by its centre, so the region holds one of each. The
  // hole shows that inner loops move by the same amount.
  SketchRegion square = region_of({line_geometry({1, 1}, {3, 1}), arc_geometry({2, 2}, 1, 0, kPi, true)});
  square.holes.push_back({round});
  square.centroid = {2, 1.5};
  const SketchRegion moved = mesh::recentre_region(square, {2, 1.5});
  EXPECT_EQ(moved.outer[0].start, (Vec2{-1, -0.5}));
  EXPECT_EQ(moved.outer[0].end, (Vec2{1, -0.5}));
  EXPECT_EQ(moved.outer[1].center, (Vec2{0, 0.5}));
  EXPECT_EQ(moved.outer[1].radius, 1);
  EXPECT_EQ(moved.outer[1].start, (Vec2{}));  // not an arc's to move
  EXPECT_EQ(moved.holes[0][0].center, (Vec2{-1, -1.5}));
  EXPECT_EQ(moved.centroid, (Vec2{}));

  // Radians become degrees with at most one decimal: 0.1234 is 7.07 and prints as 7.1. A tiny
  // negative angle prints without a minus sign.
  EXPECT_EQ(mesh::degrees_text(kPi / 2), "90");
  EXPECT_EQ(mesh::degrees_text(0.1234), "7.1");
  EXPECT_EQ(mesh::degrees_text(-1e-4), "0");
}

TEST(MeshProbe, InsideAndDistanceWhicheverWayTheTrianglesWind) {
  const mesh::Triangles cube = test::block({0, 0, 0}, {10, 10, 10});
  // Turning the triangles over flips the sign of the volume below, but it must not change what
  // counts as inside or how far away the skin is.
  for (const mesh::Triangles& mesh : {cube, test::turned_over(cube)}) {
    const mesh::MeshProbe centre = mesh::probe_mesh_point(mesh, {5, 5, 5});
    EXPECT_TRUE(centre.inside);
    EXPECT_NEAR(centre.distance, 5, 1e-12);
    const mesh::MeshProbe outside = mesh::probe_mesh_point(mesh, {5, 5, 11});
    EXPECT_FALSE(outside.inside);
    EXPECT_NEAR(outside.distance, 1, 1e-12);
  }
  EXPECT_NEAR(mesh::mesh_signed_volume(cube), 1000, 1e-9);
  EXPECT_NEAR(mesh::mesh_signed_volume(test::turned_over(cube)), -1000, 1e-9);

  // A lone triangle encloses nothing, so a point just above it is still outside, though its
  // distance is measured as usual.
  const mesh::Triangles one{{0, 0, 0, 10, 0, 0, 0, 10, 0}, {0, 1, 2}};
  EXPECT_FALSE(mesh::probe_mesh_point(one, {1, 1, 0.001}).inside);
  EXPECT_NEAR(mesh::probe_mesh_point(one, {1, 1, 2}).distance, 2, 1e-12);
  // A triangle naming a missing corner, and a trailing index, count for nothing.
  mesh::Triangles broken = cube;
  broken.triangles.insert(broken.triangles.end(), {0, 1, 99, 4});
  EXPECT_NEAR(mesh::mesh_signed_volume(broken), 1000, 1e-9);
  EXPECT_NEAR(mesh::probe_mesh_point(broken, {5, 5, 5}).distance, 5, 1e-12);
  // An empty mesh gives 0, the same answer as a point lying on the skin, so a caller has to tell
  // the two apart by other means.
  EXPECT_EQ(mesh::probe_mesh_point(mesh::Triangles{}, {0, 0, 0}).distance, 0);

  // The first point is right above the face, so only its height counts: 3 squared. The second is
  // nearest to the corner at the origin: 1 + 4 = 5.
  EXPECT_NEAR(mesh::point_triangle_distance_squared({1, 1, 3}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}), 9, 1e-12);
  EXPECT_NEAR(mesh::point_triangle_distance_squared({-1, -2, 0}, {0, 0, 0}, {4, 0, 0}, {0, 4, 0}), 5, 1e-12);
}

TEST(FlexifyJoints, SizesFollowFromOneDiameterAndTheClearance) {
  // The sizes build outward from the ball: radius 3, plus clearance 0.4 for the cavity, plus wall
  // 0.9 for the socket at 4.3, plus clearance again for the room of 4.7.
  const mesh_flexify::JointSizes ball = mesh_flexify::joint_sizes(6, 0.4, 0.25);
  EXPECT_DOUBLE_EQ(ball.ball_radius, 3);
  EXPECT_DOUBLE_EQ(ball.cavity_radius, 3.4);
  EXPECT_NEAR(ball.wall, 0.9, 1e-12);
  EXPECT_NEAR(ball.socket_radius, 4.3, 1e-12);
  EXPECT_NEAR(ball.neck_radius, 0.9, 1e-12);
  EXPECT_NEAR(ball.opening_angle, std::asin(0.75), 1e-12);
  // The swing is what the neck leaves of the opening. The opening is 48.59 degrees; the neck with
  // its clearance takes asin((0.9 + 0.4) / 3.4), or 22.48.
  EXPECT_NEAR(to_degrees(ball.swing_angle), 26.11, 5e-3);
  EXPECT_NEAR(ball.socket_span, 9.0, 1e-12);
  EXPECT_NEAR(ball.room_radius, 4.7, 1e-12);
  EXPECT_NEAR(ball.neck_length, 5.6, 1e-12);
  EXPECT_NEAR(ball.min_pitch, 9.9, 1e-12);
  EXPECT_EQ(ball.bend_angle, 0.25);
  // A clearance large against the ball narrows the opening below the neck.
  EXPECT_NEAR(to_degrees(mesh_flexify::joint_sizes(2, 1, 0).swing_angle), -15.4, 0.05);
  // The chain's ball link of 8 mm.
  const mesh_flexify::JointSizes link = mesh_flexify::joint_sizes(8, 0.4, 0);
  EXPECT_NEAR(to_degrees(link.opening_angle), 50.5994, 1e-4);
  EXPECT_NEAR(to_degrees(link.swing_angle), 29.2757, 1e-4);
  EXPECT_NEAR(link.socket_span, 11.6, 1e-12);

  // A hinge builds up in the same way: pin 1.25, bore 1.65, then a wall as thick as the pin's
  // radius to 2.9, and clearance to 3.3.
  const mesh_flexify::HingeSizes hinge = mesh_flexify::hinge_sizes(2.5, 0.4, 0.25);
  EXPECT_DOUBLE_EQ(hinge.pin_radius, 1.25);
  EXPECT_NEAR(hinge.bore_radius, 1.65, 1e-12);
  EXPECT_NEAR(hinge.knuckle_radius, 2.9, 1e-12);
  EXPECT_NEAR(hinge.width, 12.4, 1e-12);
  EXPECT_NEAR(hinge.room_radius, 3.3, 1e-12);
  EXPECT_NEAR(hinge.half_width, 6.2, 1e-12);
  EXPECT_NEAR(hinge.min_pitch, 9.5, 1e-12);
  // The chain's hinge link of 3 mm: the second term of the minimum pitch wins.
  const mesh_flexify::HingeSizes pin = mesh_flexify::hinge_sizes(3, 0.4, 0);
  EXPECT_NEAR(to_degrees(pin.check_angle), 125.6028, 1e-4);
  EXPECT_NEAR(pin.check_length, 11.656735, 1e-6);

  // This runs the sizes backward: the 6 mm ball above has a socket of 4.3. Room no larger than the
  // clearance gives 0 and not a negative diameter.
  EXPECT_NEAR(mesh_flexify::largest_ball_for_room(4.3, 0.4), 6, 1e-12);
  EXPECT_EQ(mesh_flexify::largest_ball_for_room(0.4, 0.4), 0);
  EXPECT_EQ(mesh_flexify::largest_ball_for_room(0.1, 0.4), 0);
}

TEST(FlexifyJoints, RecordsFromPlacedJoints) {
  // The start of an open run is the body's end and gets no joint, so of these four points only the
  // second and the last give one.
  mesh::JointRun run;
  run.joints = {{0, 0, 0}, {10, 0, 0}, {10, 0, 0}, {10, 10, 0}};
  run.arcs = {0, 10, 10, 20};
  const std::vector<mesh_flexify::Joint> joints = mesh_flexify::joints_from_run(run);
  // The repeated point gives no joint, and the next one's direction comes from it.
  ASSERT_EQ(joints.size(), 2u);
  EXPECT_EQ(joints[0].position, (Vec3{10, 0, 0}));
  EXPECT_EQ(joints[0].direction, (Vec3{1, 0, 0}));
  EXPECT_EQ(joints[1].direction, (Vec3{0, 1, 0}));
  EXPECT_EQ(joints[1].station, 20);
  // The path is now an L with its corner at the first joint. The joint's direction there halves
  // the turn between +x and +y.
  run.joints[2] = {10, 10, 0};
  run.joints[3] = {10, 20, 0};
  const std::vector<mesh_flexify::Joint> bent = mesh_flexify::joints_from_run(run);
  ASSERT_EQ(bent.size(), 3u);
  EXPECT_NEAR(bent[0].direction.x, std::sqrt(0.5), 1e-12);
  EXPECT_NEAR(bent[0].direction.y, std::sqrt(0.5), 1e-12);
  // A negative distance steps back against the joint's direction.
  EXPECT_EQ(mesh_flexify::point_along_joint(bent[0], -2), (Vec3{10 - 2 * bent[0].direction.x, -2 * bent[0].direction.y, 0}));

  mesh::RingJoints ring;
  ring.links = 4;
  ring.joints = {{1, 0, 0}, {0, 1, 0}, {-1, 0, 0}, {0, -1, 0}, {1, 0, 0}};
  ring.arcs = {0, 1, 2, 3};
  const std::vector<mesh_flexify::Joint> round = mesh_flexify::joints_from_ring(ring);
  // A ring has no end, so its first point does give a joint. Its direction comes from the closing
  // link and the first link together, which makes it run along the ring at (1, 0, 0).
  ASSERT_EQ(round.size(), 4u);
  EXPECT_NEAR(round[0].direction.x, 0, 1e-12);
  EXPECT_NEAR(round[0].direction.y, 1, 1e-12);
  EXPECT_EQ(round[3].station, 3);
  // Where an open run just drops a repeated point, a ring with one gives no joints at all.
  ring.joints[2] = ring.joints[1];
  EXPECT_TRUE(mesh_flexify::joints_from_ring(ring).empty());
  ring.links = 2;
  EXPECT_TRUE(mesh_flexify::joints_from_ring(ring).empty());
}

TEST(FlexifyJoints, CrowdingIsTheFirstPairInScanOrder) {
  // A spine that folds back: 0 .. 4 along x, then back above joints 2 and 1.
  std::vector<mesh_flexify::Joint> joints;
  for (const Vec3 p : std::vector<Vec3>{{0, 0, 0}, {10, 0, 0}, {20, 0, 0}, {20, 8, 0}, {10, 6, 0}, {0, 12, 0}}) {
    joints.push_back({p, {1, 0, 0}, 0});
  }
  // Joint 0 has nothing within 9.9 apart from its neighbours, so the scan moves on to joint 1 and
  // stops at joint 4.
  const mesh_flexify::JointCrowding crowded = mesh_flexify::find_crowded_joints(joints, 9.9, false);
  ASSERT_TRUE(crowded.found);
  // Joints 2 and 3 (8 apart) are neighbours; 1 and 4 (6 apart) are the first pair that crowds.
  EXPECT_EQ(crowded.first, 1u);
  EXPECT_EQ(crowded.second, 4u);
  EXPECT_NEAR(crowded.gap, 6, 1e-12);
  // The closest pair that counts is 6 apart, so a limit just below that finds nothing.
  EXPECT_FALSE(mesh_flexify::find_crowded_joints(joints, 5.9, false).found);
  // Round a ring the first and the last are neighbours.
  const std::vector<mesh_flexify::Joint> square = {
      {{0, 0, 0}, {1, 0, 0}, 0}, {{10, 0, 0}, {1, 0, 0}, 0}, {{10, 10, 0}, {1, 0, 0}, 0}, {{0, 1, 0}, {1, 0, 0}, 0}};
  // The first and last joints are 1 apart. On an open spine they crowd each other; round a ring
  // they are neighbours and are skipped, and the remaining pairs are about 10 or more apart.
  EXPECT_TRUE(mesh_flexify::find_crowded_joints(square, 5, false).found);
  EXPECT_FALSE(mesh_flexify::find_crowded_joints(square, 5, true).found);
}

}  // namespace
}  // namespace kelvo
