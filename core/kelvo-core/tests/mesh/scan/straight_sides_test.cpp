// Round faces with straight sides: faceted half shafts, D-shafts and a plate with rounded edges
// converted whole; then step by step on a pass put together by hand, a half cylinder's boundary read
// as end, side, end, side, its corners put on the lines its flat side cuts and its span run through
// its facets, the shapes of boundary those steps refuse, and the boundary of one with a roof at one
// end read as a polygon of faces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "mesh/mesh_planes.hpp"
#include "scan/straight_sides.hpp"
#include "scan_fixtures.hpp"

namespace kelvo::mesh::scan {
namespace straight_sides_test {

using List = std::vector<std::uint64_t>;

using fixtures::IndexedMesh;
using Profile = std::vector<std::pair<double, double>>;

// A shaft of radius 5 along Y, 20 long, with its side flat on the plane x = `flat`: its round side
// in strips of at most 15 degrees.
IndexedMesh shaft_with_flat(double flat) {
  const double degree = std::acos(-1.0) / 180.0;
  const double from = std::acos(flat / 5) / degree;
  Profile profile{{flat, 5 * std::sin(from * degree)}};
  fixtures::add_arc(profile, 0, 0, 5, from, 360 - from, static_cast<int>(std::ceil((360 - 2 * from) / 15)));
  profile.back().first = flat;
  return fixtures::prism(profile, 20);
}

// A 20 x 20 square in XZ with its corners rounded to radius 3 in six strips each, 20 deep along Y.
IndexedMesh rounded_plate() {
  Profile profile{{17, 0}};
  fixtures::add_arc(profile, 17, 3, 3, -90, 0, 6);
  profile.emplace_back(20, 17);
  fixtures::add_arc(profile, 17, 17, 3, 0, 90, 6);
  profile.emplace_back(3, 20);
  fixtures::add_arc(profile, 3, 17, 3, 90, 180, 6);
  profile.emplace_back(0, 3);
  fixtures::add_arc(profile, 3, 3, 3, 180, 270, 6);
  return fixtures::prism(profile, 20);
}

// The turn about `axis` from `from` to `to`, in [0, 2 pi).
double turn_about(const Vec3& axis, const Vec3& from, const Vec3& to) {
  return angle_between(0.0, std::atan2(dot3(cross3(from, to), axis), dot3(from, to)));
}

TEST(StraightSidedScans, HalfShaftsAndDShaftsSpanTheTurnBetweenTheLinesTheirFlatCuts) {
  const double pi = std::acos(-1.0);
  struct Case {
    const char* name;
    double flat;
    double span;
  };
  const std::vector<Case> cases = {
      {"a half shaft", 0, pi},
      {"a D-shaft, its flat 3 from the axis", 3, 2 * pi - 2 * std::acos(3.0 / 5.0)},
  };
  for (const Case& c : cases) {
    const IndexedMesh shaft = shaft_with_flat(c.flat);
    const MeshPlanes fitted = fit_mesh_faces(shaft.positions, shaft.indices, {});
    ASSERT_EQ(fitted.status, MeshPlanesStatus::fitted) << c.name << ": " << fitted.reason.key;
    ASSERT_EQ(fitted.round_faces.size(), 1u) << c.name;
    EXPECT_EQ(fitted.flat_faces.size(), 3u) << c.name;
    EXPECT_EQ(fitted.corner_count, 4u) << c.name;
    const RoundFace& wall = fitted.round_faces[0];
    EXPECT_NEAR(wall.span, c.span, 1e-9) << c.name;
    EXPECT_TRUE(wall.cap_planes.empty()) << c.name;
    // The span starts on a line of the flat and turns through the round side, whose middle lies
    // along -x, half way.
    const Point3 start = add3(wall.base, scale3(wall.span_start, wall.radius));
    EXPECT_NEAR(start.x, c.flat, 1e-9) << c.name;
    EXPECT_NEAR(turn_about(wall.axis, wall.span_start, {-1, 0, 0}), c.span / 2, 1e-9) << c.name;
  }
}

TEST(StraightSidedScans, AnEdgeRoundedBetweenTwoFlatsIsAQuarterCylinderWithItsCornersOnTheTangentLines) {
  const double pi = std::acos(-1.0);
  const IndexedMesh plate = rounded_plate();
  const MeshPlanes fitted = fit_mesh_faces(plate.positions, plate.indices, {});
  ASSERT_EQ(fitted.status, MeshPlanesStatus::fitted) << fitted.reason.key;
  EXPECT_EQ(fitted.flat_faces.size(), 6u);
  ASSERT_EQ(fitted.round_faces.size(), 4u);
  EXPECT_EQ(fitted.corner_count, 16u);
  for (const RoundFace& fillet : fitted.round_faces) {
    EXPECT_NEAR(fillet.radius, 3, 1e-9);
    EXPECT_NEAR(fillet.span, pi / 2, 1e-9);
  }
  const std::vector<std::pair<double, double>> tangent_points = {{3, 0},  {17, 0}, {20, 3}, {20, 17},
                                                                 {17, 20}, {3, 20}, {0, 17}, {0, 3}};
  std::size_t caps = 0;
  for (const FlatFace& face : fitted.flat_faces) {
    if (std::abs(face.normal.y) < 0.5) continue;
    ++caps;
    ASSERT_EQ(face.loops.size(), 1u);
    ASSERT_EQ(face.loops[0].size(), 8u);
    std::size_t arcs = 0;
    for (const LoopEdge& edge : face.loop_edges[0]) {
      if (!edge.is_curve) continue;
      ++arcs;
      EXPECT_NEAR(edge.radius, 3, 1e-9);
    }
    EXPECT_EQ(arcs, 4u);
    for (const Point3& corner : face.loops[0]) {
      const auto at = std::find_if(tangent_points.begin(), tangent_points.end(), [&](const auto& p) {
        return std::hypot(corner.x - p.first, corner.z - p.second) < 1e-9;
      });
      EXPECT_NE(at, tangent_points.end()) << corner.x << ", " << corner.z;
    }
  }
  EXPECT_EQ(caps, 2u);
}

Region plane(const Vec3& normal, double offset) {
  Region r;
  r.normal = normal;
  r.offset = offset;
  return r;
}

// A half cylinder of radius 5 about Z between the end planes z = 0 (flat face 0) and z = 20 (flat
// face 1), its flat side the plane x = 0 (flat face 2), the round face (face 3) on the side x < 0.
// Its loop runs round the bottom arc, up the side at y = 5, round the top arc and down the side at
// y = -5, each stretch through one vertex between its corners. Flat faces 4 and 5, two halves of a
// roof over the top, stand in for the top when `roof` is set; the roof's ridge meets the arc at
// (-5, 0, 20).
struct HalfCylinder {
  MeshPlanes result;
  std::vector<std::uint64_t> given_up;
  ScanPass pass{result, MeshPlanesOptions{}};
  std::unique_ptr<RoundWork> work;

  explicit HalfCylinder(bool roof = false) {
    pass.newly_skipped = &given_up;
    pass.regions = {plane({0, 0, -1}, 0), plane({0, 0, 1}, 20), plane({1, 0, 0}, 0),
                    plane(unit_vector_or_zero({-0.1, 0, 1}), 20 / std::sqrt(1.01)),
                    plane(unit_vector_or_zero({0.1, 0, 1}), 20 / std::sqrt(1.01))};
    pass.flat_face_region = {0, 1, 2, 3, 4};
    pass.flat_face_count = 5;
    pass.round_face_count = 1;
    pass.leftover_face = 6;
    pass.round_regions = {{0}};
    RoundSurfaceFit wall;
    wall.axis = {0, 0, 1};
    perpendicular_frame(wall.axis, wall.perp1, wall.perp2);
    wall.radius = 5;
    pass.round_surfaces = pass.aligned_rounds = {wall};
    pass.vertices = {{0, -5, 0}, {-5, 0, 0}, {0, 5, 0}, {0, 5, 10}, {0, 5, 20}, {-5, 0, 20}, {0, -5, 20}, {0, -5, 10}};
    pass.corner_vertex = {true, false, true, false, true, roof, true, false};
    pass.triangles = {{1, 5, 3}};
    pass.placed_points.assign(pass.vertices.size(), {});
    pass.placed.assign(pass.vertices.size(), false);
    RoundRelations& rel = pass.relations;
    rel.end_planes = {roof ? List{0} : List{0, 1}};
    rel.slanted_planes = {roof ? List{3, 4} : List{}};
    rel.gable_runs = {roof ? std::vector<List>{{3, 4}} : std::vector<List>{}};
    rel.side_loops = {{}};
    rel.shared_planes = rel.sphere_flats = {{}};

    work = std::make_unique<RoundWork>(pass, 0);
    RoundWork& w = *work;
    w.nb.ends = rel.end_planes[0];
    w.nb.side = {2};
    w.nb.slanted = rel.slanted_planes[0];
    w.end_positions = {0, 20};
    w.largest_triangle = 0;
    w.edge_loops = {{0, 1, 2, 3, 4, 5, 6, 7}};
    w.loop_neighbours = {roof ? List{0, 0, 2, 2, 3, 4, 2, 2} : List{0, 0, 2, 2, 1, 1, 2, 2}};
  }
  RoundWork& w() { return *work; }
};

TEST(StraightSides, AHalfCylindersCornersLieOnTheLinesItsFlatSideCutsAndItsSpanRunsThroughItsFacets) {
  const double pi = std::acos(-1.0);
  HalfCylinder half;
  RoundWork& w = half.w();
  FourSides sides;
  ASSERT_TRUE(read_four_sides(w, {}, sides)) << half.result.reason.key;
  EXPECT_EQ(sides.side_corners, (std::array<std::size_t, 4>{0, 2, 4, 6}));
  EXPECT_EQ(sides.side_is_end, (std::array<bool, 4>{true, false, true, false}));
  EXPECT_EQ(sides.value[0], 0.0);
  EXPECT_EQ(sides.value[2], 20.0);
  // The flat side meets the cylinder along two lines; each side takes the one its vertices lie on.
  EXPECT_NEAR(std::cos(sides.value[1]) * w.s.perp1.y + std::sin(sides.value[1]) * w.s.perp2.y, 1.0, 1e-12);
  EXPECT_NEAR(std::cos(sides.value[3]) * w.s.perp1.y + std::sin(sides.value[3]) * w.s.perp2.y, -1.0, 1e-12);

  ASSERT_TRUE(fit_round_between_generators(w, sides)) << half.result.reason.key;
  EXPECT_NEAR(w.face.span, pi, 1e-12);
  // Counter-clockwise from +y by half a turn: through -x, where the facets are.
  EXPECT_NEAR(w.face.span_start.y, 1.0, 1e-12);
  for (std::uint32_t v : {0u, 2u, 4u, 6u}) {
    ASSERT_TRUE(half.pass.placed[v]) << v;
    EXPECT_NEAR(length3(sub3(half.pass.placed_points[v], half.pass.vertices[v])), 0.0, 1e-12) << v;
  }
  // Each end plane is bounded by an arc of its circle, which closes no loop by itself.
  for (std::uint64_t f : {0u, 1u}) {
    const EdgeCurve& circle = half.pass.edge_curves.at({f, 0});
    EXPECT_EQ(circle.radius, 5.0);
    EXPECT_FALSE(circle.whole);
  }
}

TEST(StraightSides, BoundariesThatAreNotTwoEndsAndTwoStraightSidesAreRefused) {
  struct Case {
    const char* name;
    std::function<void(HalfCylinder&)> change;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a second loop", [](HalfCylinder& h) { h.w().edge_loops.push_back({}); }, "mesh_planes.round_straight_sides_more"},
      {"two straight sides on one line",
       [](HalfCylinder& h) {
         // The side at y = -5 along a plane touching the cylinder at y = 5, where the other side runs.
         h.pass.regions.push_back(plane({0, 1, 0}, 5));
         h.pass.flat_face_region.push_back(5);
         ++h.pass.flat_face_count;
         ++h.pass.leftover_face;
         h.w().nb.side.push_back(5);
         h.w().loop_neighbours[0][6] = h.w().loop_neighbours[0][7] = 5;
       },
       "mesh_planes.round_two_straight_sides"},
      {"a flat side beyond the radius", [](HalfCylinder& h) { h.pass.regions[2].offset = 6; },
       "mesh_planes.flat_beside_round_reach"},
      {"three corners", [](HalfCylinder& h) { h.pass.corner_vertex[6] = false; }, "mesh_planes.round_edge_not_ends_and_sides"},
      {"end, end, side, side",
       [](HalfCylinder& h) {
         h.w().loop_neighbours[0] = {0, 0, 1, 1, 2, 2, 2, 2};
         h.pass.corner_vertex[6] = false;
         h.pass.corner_vertex[7] = true;
       },
       "mesh_planes.round_edge_not_ends_and_sides"},
  };
  for (const Case& c : cases) {
    HalfCylinder half;
    c.change(half);
    FourSides sides;
    const bool read = read_four_sides(half.w(), {}, sides);
    EXPECT_FALSE(read && fit_round_between_generators(half.w(), sides)) << c.name;
    EXPECT_EQ(half.result.status, MeshPlanesStatus::round_unfitted) << c.name;
    EXPECT_EQ(half.result.reason.key, c.reason) << c.name;
  }
}

TEST(StraightSides, ASideAngleIsATangentLineOrTheCutLineNearerItsVertices) {
  HalfCylinder half;
  RoundWork& w = half.w();
  const auto angle_of = [&](const Vec3& d) { return std::atan2(dot3(d, w.s.perp2), dot3(d, w.s.perp1)); };
  struct Case {
    const char* name;
    Region side;
    std::size_t first, last;  // loop positions beside the side
    bool reaches;
    double angle;
  };
  const std::vector<Case> cases = {
      {"a plane touching the cylinder within the tolerance", plane({-1, 0, 0}, 5.005), 2, 4, true, angle_of({-1, 0, 0})},
      {"a plane through the axis, beside y = 5", plane({1, 0, 0}, 0), 2, 4, true, angle_of({0, 1, 0})},
      {"the same plane beside y = -5", plane({1, 0, 0}, 0), 6, 0, true, angle_of({0, -1, 0})},
      {"a plane 3 from the axis", plane({1, 0, 0}, -3), 2, 4, true, angle_of({-3, 4, 0})},
      {"a plane beyond the cylinder", plane({1, 0, 0}, 5.02), 2, 4, false, 0},
  };
  for (const Case& c : cases) {
    half.pass.regions[2] = c.side;
    double angle = 0.0;
    ASSERT_EQ(side_angle(w, 2, w.edge_loops[0], c.first, c.last, angle), c.reaches) << c.name;
    if (c.reaches) {
      EXPECT_NEAR(angle_distance(angle, c.angle), 0.0, 1e-12) << c.name;
    }
  }
}

TEST(GableSides, AHalfCylinderWithARoofReadsAsAPolygonWhoseEndsMatchItsRuns) {
  HalfCylinder roofed(true);
  GableSides sides;
  ASSERT_TRUE(read_gable_sides(roofed.w(), sides)) << roofed.result.reason.key;
  // Started at the first side, the polygon runs side, top (two roof halves), side, bottom.
  EXPECT_EQ(sides.face, (List{2, 3, 4, 2, 0}));
  EXPECT_EQ(sides.second, 3u);
  EXPECT_EQ(sides.ends[0].run, 0);
  EXPECT_EQ(sides.ends[1].run, -1);
  EXPECT_NEAR(angle_distance(sides.first_angle, sides.second_angle), std::acos(-1.0), 1e-12);

  struct Case {
    const char* name;
    std::function<void(HalfCylinder&)> change;
  };
  const std::vector<Case> cases = {
      {"a corner the loop does not turn at", [](HalfCylinder& h) { h.pass.corner_vertex[1] = true; }},
      {"the bottom in a run it does not end", [](HalfCylinder& h) { h.pass.relations.gable_runs[0].push_back({0, 1}); }},
      {"the two sides next to each other",
       [](HalfCylinder& h) {
         h.w().nb.side.push_back(0);
         h.pass.corner_vertex[4] = false;
         h.w().loop_neighbours[0] = {0, 0, 2, 2, 2, 3, 4, 4};
       }},
  };
  for (const Case& c : cases) {
    HalfCylinder half(true);
    c.change(half);
    EXPECT_FALSE(read_gable_sides(half.w(), sides)) << c.name;
    EXPECT_EQ(half.result.reason.key, "mesh_planes_gable.not_fitted") << c.name;
  }
}

// A frustum about Z from radius 2 at z = 0 (flat face 0) to radius 6 at z = 8 (flat face 1), or a
// cone standing on z = 0 and running to its point, and the planes along its axis that cut it.
struct CutCone {
  MeshPlanes result;
  std::vector<std::uint64_t> given_up;
  ScanPass pass{result, MeshPlanesOptions{}};
  std::unique_ptr<RoundWork> work;

  CutCone(bool to_point, const std::vector<Region>& cuts) {
    pass.newly_skipped = &given_up;
    pass.regions = {plane({0, 0, -1}, 0), plane({0, 0, 1}, 8)};
    pass.regions.insert(pass.regions.end(), cuts.begin(), cuts.end());
    for (std::uint64_t f = 0; f < pass.regions.size(); ++f) pass.flat_face_region.push_back(f);
    pass.flat_face_count = pass.regions.size();
    pass.round_face_count = 1;
    pass.leftover_face = pass.flat_face_count + 1;
    pass.round_regions = {{0}};
    RoundSurfaceFit cone;
    cone.axis = {0, 0, 1};
    perpendicular_frame(cone.axis, cone.perp1, cone.perp2);
    cone.radius = to_point ? 6 : 2;
    cone.slope = to_point ? -0.5 : 0.5;
    pass.round_surfaces = pass.aligned_rounds = {cone};
    RoundRelations& rel = pass.relations;
    rel.gable_runs = {{}};
    rel.side_loops = {{}};
    work = std::make_unique<RoundWork>(pass, 0);
    RoundWork& w = *work;
    w.nb.ends = to_point ? List{0} : List{0, 1};
    for (std::uint64_t f = 2; f < pass.flat_face_count; ++f) w.nb.side.push_back(f);
    (to_point ? w.shape.cone_one_end_cut_along : w.shape.cone_two_ends_cut_along) = true;
    w.shape.cone_to_point = to_point;
  }
};

TEST(LengthwiseCuts, ACutAcrossTheWideEndOnlyOrAlongTheWholeLengthIsBuiltAndAnyOtherRefused) {
  struct Case {
    const char* name;
    bool to_point;
    std::vector<Region> cuts;
    const char* reason;  // empty when read
    bool across_one_end;
    List wide_end_cuts;
  };
  const std::vector<Case> cases = {
      {"a cut between the end radii", false, {plane({1, 0, 0}, 3)}, "", true, {}},
      {"that cut and one inside the narrow radius", false, {plane({1, 0, 0}, 3), plane({0, -1, 0}, 1)}, "", false, {2}},
      {"a cut within the tolerance of the wide radius", false, {plane({1, 0, 0}, 5.995)},
       "mesh_planes.cone_cut_along_length", false, {}},
      {"a cut within the tolerance of the narrow radius", false, {plane({1, 0, 0}, 2.005)},
       "mesh_planes.cone_cut_along_length", false, {}},
      {"a plane square to the axis among the sides", false, {plane({1, 0, 0}, 3), plane({0, 0, 1}, 4)},
       "mesh_planes.cone_cut_along_length", false, {}},
      {"a cone to its point cut 3 from its axis", true, {plane({1, 0, 0}, 3)}, "", true, {}},
      {"the same cut within the tolerance of its axis", true, {plane({1, 0, 0}, 0.005)}, "mesh_planes.cone_runs_point",
       false, {}},
  };
  for (const Case& c : cases) {
    CutCone cone(c.to_point, c.cuts);
    LengthwiseCuts cuts;
    const bool read = read_lengthwise_cuts(*cone.work, cuts);
    ASSERT_EQ(read, std::string(c.reason).empty()) << c.name << ": " << cone.result.reason.key;
    if (!read) {
      EXPECT_EQ(cone.result.reason.key, c.reason) << c.name;
      continue;
    }
    EXPECT_EQ(cuts.cuts_across_one_end, c.across_one_end) << c.name;
    EXPECT_EQ(cuts.wide_end_cuts, c.wide_end_cuts) << c.name;
    ASSERT_EQ(cuts.cut_ends.size(), c.to_point ? 1u : 2u) << c.name;
    EXPECT_EQ(cuts.cut_ends[0].position, 0.0) << c.name;
    EXPECT_EQ(cuts.cut_ends[0].face, 0u) << c.name;
  }
}

TEST(LengthwiseCuts, APlanesOffsetIsItsDistanceFromTheAxisTowardsIt) {
  RoundSurfaceFit s;
  s.axis = {0, 0, 1};
  s.axis_point = {1, 0, 0};
  struct Case {
    const char* name;
    Region cut;
    bool ok;
    Vec3 towards;
    double reach;
  };
  const std::vector<Case> cases = {
      {"a plane along the axis", plane({1, 0, 0}, 4), true, {1, 0, 0}, 3},
      {"the same plane, its normal turned", plane({-1, 0, 0}, -4), true, {1, 0, 0}, 3},
      {"a plane on the other side", plane({0, 1, 0}, -2), true, {0, -1, 0}, 2},
      {"a plane square to the axis", plane({0, 0, 1}, 4), false, {}, 0},
  };
  for (const Case& c : cases) {
    const AxisOffset offset = plane_offset_from_axis(s, c.cut);
    ASSERT_EQ(offset.ok, c.ok) << c.name;
    if (!offset.ok) continue;
    EXPECT_NEAR(length3(sub3(offset.towards(), c.towards)), 0.0, 1e-15) << c.name;
    EXPECT_NEAR(offset.reach(), c.reach, 1e-15) << c.name;
  }
}

TEST(LengthwiseCuts, OnlyACurveWithEveryNumberFiniteAndItsSemiAxesAboveZeroGoesToTheKernel) {
  EdgeCurve hyperbola;
  hyperbola.normal = {1, 0, 0};
  hyperbola.radius = 6;
  hyperbola.major_direction = {0, 0, 1};
  hyperbola.minor_radius = 3;
  hyperbola.hyperbola = true;
  // The circle at height 1 of a cone of radius 2 at 0 with the given slope.
  const auto circle_at = [](double slope) {
    RoundSurfaceFit s;
    s.axis = {0, 0, 1};
    s.radius = 2;
    s.slope = slope;
    return axis_circle(s, 1);
  };
  struct Case {
    const char* name;
    std::function<void(EdgeCurve&)> change;
    bool sound;
  };
  const std::vector<Case> cases = {
      {"a hyperbola", [](EdgeCurve&) {}, true},
      {"a circle", [&](EdgeCurve& e) { e = circle_at(0); }, true},
      {"a circle of no radius", [&](EdgeCurve& e) { e = circle_at(-2); }, false},
      {"no imaginary semi-axis", [](EdgeCurve& e) { e.minor_radius = 0; }, false},
      {"a real semi-axis not a number", [](EdgeCurve& e) { e.radius = std::nan(""); }, false},
      {"an infinite real semi-axis", [](EdgeCurve& e) { e.radius = INFINITY; }, false},
      {"no major direction", [](EdgeCurve& e) { e.major_direction = {}; }, false},
      {"a centre not a number", [](EdgeCurve& e) { e.centre.y = std::nan(""); }, false},
  };
  for (const Case& c : cases) {
    EdgeCurve curve = hyperbola;
    c.change(curve);
    EXPECT_EQ(conic_is_sound(curve), c.sound) << c.name;
  }
}

}  // namespace straight_sides_test
}  // namespace kelvo::mesh::scan
