// Cage checks, Catmull-Clark refinement with creases, limit positions and normals, and the display
// mesh of a cage.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "mesh/subdivision.hpp"
#include "surface_checks.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::mesh {
namespace {

// Tests cages from their stored form to what is drawn. Small cages made by the helpers below are
// converted and checked, then refined, taken to their limit or tessellated, and the results are
// compared with values worked out from the Catmull-Clark rules. Point and face numbers written out
// in the tests depend on the order in which the helpers add them, so a change to a helper changes
// the expected numbers as well. Infinity serves both as a coordinate to refuse and as a crease
// that never softens.
constexpr double kInf = std::numeric_limits<double>::infinity();
// Every ordered comparison with this value is false, so a plain test for less than zero would let
// it pass as a sharpness. It must be refused under the same key as a negative one.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The cube from -1 to 1, point i at the signs of its bits, faces counter-clockwise from outside.
doc::Cage cube() {
  doc::Cage cage;
  for (int i = 0; i < 8; ++i) {
    // Points are stored as a flat run of x, y and z. Point 5 has bits 0 and 2 set and so lies at
    // (1, -1, 1).
    cage.points.insert(cage.points.end(), {i & 1 ? 1.0 : -1.0, i & 2 ? 1.0 : -1.0, i & 4 ? 1.0 : -1.0});
  }
  // The sides come in the order z = -1, z = 1, y = -1, y = 1, x = -1, x = 1. Edges are numbered as
  // the faces meet them, so this order also decides the edge numbers.
  cage.faces = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
  return cage;
}

// Three by three quads in the plane z = 0, counter-clockwise from +z: an open sheet.
doc::Cage open_grid() {
  doc::Cage cage;
  for (int j = 0; j < 4; ++j) {
    for (int i = 0; i < 4; ++i) cage.points.insert(cage.points.end(), {double(i), double(j), 0.0});
  }
  for (std::uint32_t j = 0; j < 3; ++j) {
    for (std::uint32_t i = 0; i < 3; ++i) {
      // The corner with the lowest x and y. A row holds four points, so a + 4 is the point above
      // it: the middle quad is 5, 6, 10, 9.
      const std::uint32_t a = i + 4 * j;
      cage.faces.push_back({a, a + 1, a + 5, a + 4});
    }
  }
  return cage;
}

// A pentagonal prism: two pentagons and five quads.
doc::Cage pentagonal_prism() {
  doc::Cage cage;
  for (int ring = 0; ring < 2; ++ring) {
    for (int i = 0; i < 5; ++i) {
      const double angle = 2 * M_PI * i / 5;
      cage.points.insert(cage.points.end(), {std::cos(angle), std::sin(angle), double(ring)});
    }
  }
  // The lower pentagon is listed backwards so that it faces down, away from the upper one.
  cage.faces = {{4, 3, 2, 1, 0}, {5, 6, 7, 8, 9}};
  // The remainder closes the ring: the last side, i = 4, is 4, 0, 5, 9.
  for (std::uint32_t i = 0; i < 5; ++i) cage.faces.push_back({i, (i + 1) % 5, 5 + (i + 1) % 5, 5 + i});
  return cage;
}

doc::Cage with_creases(doc::Cage cage, std::vector<doc::CageCrease> creases) {
  cage.creases = std::move(creases);
  return cage;
}

// Takes a stored cage through conversion and check and hands back the mesh, failure and all. It
// asserts nothing, as the refusal tests need to read the failure.
SubdivMesh checked(const doc::Cage& cage) { return validate_cage(cage_from_body(cage)); }

TEST(CageCheck, RefusesTheFirstFaultInItsOrder) {
  doc::Cage no_faces = cube();
  no_faces.faces.clear();
  doc::Cage no_points = cube();
  no_points.points.clear();
  doc::Cage infinite_unused = cube();
  // Becomes point 8, which no face names; coordinates are checked for all points, used or not.
  infinite_unused.points.insert(infinite_unused.points.end(), {0, kInf, 0});
  doc::Cage five_points = cube();
  five_points.points.resize(15);
  five_points.faces = {{0, 1, 5}};
  doc::Cage two_corners = cube();
  // Face 1 has two faults, too few corners and a missing point 99. The expected key shows that the
  // corners are counted first.
  two_corners.faces = {{0, 2, 3, 1}, {0, 99}};
  doc::Cage twice = cube();
  twice.faces = {{0, 1, 0}};
  doc::Cage same_way = cube();
  same_way.faces = {{0, 1, 2}, {0, 1, 3}};
  doc::Cage third_face = cube();
  // The second and third faces both run from 1 to 0, but the edge already has its two faces by
  // then, so the third is reported as one too many and not as running the same way.
  third_face.faces = {{0, 1, 2}, {1, 0, 3}, {1, 0, 4}};
  doc::Cage two_cubes = cube();
  // The second cube spans 1 to 3 and starts at i = 1, because its lowest corner is point 7 of the
  // first. Its other corners become points 8 to 14.
  for (int i = 1; i < 8; ++i) {
    two_cubes.points.insert(two_cubes.points.end(), {i & 1 ? 3.0 : 1.0, i & 2 ? 3.0 : 1.0, i & 4 ? 3.0 : 1.0});
  }
  // Moves a corner number of the first cube to the second. At the shared point 7 three faces of
  // each cube meet without an edge in common, so they form two fans.
  const auto shifted = [](std::uint32_t corner) { return corner == 0 ? 7u : corner + 7u; };
  for (const auto& face : cube().faces) {
    two_cubes.faces.push_back({shifted(face[0]), shifted(face[1]), shifted(face[2]), shifted(face[3])});
  }
  doc::Cage emptied = cube();
  emptied.points.resize(21);  // points 0 to 6
  // The empty face is dropped in conversion, which makes the faulty one third in the working cage.
  // The message must still call it 3, its number in the stored cage.
  emptied.faces = {{0, 1, 2}, {2, 1, 3}, {}, {3, 1, 7}};

  const struct {
    const char* name;
    doc::Cage cage;
    const char* key;
    // The arguments the message must carry. Creases are named in the direction they were stored,
    // so one given as 1, 0 is reported from 1 to 0.
    json args;
  } cases[] = {
      {"no faces", no_faces, "subdiv.cage_empty", json::object()},
      {"no points", no_points, "subdiv.cage_empty", json::object()},
      {"an unused point at infinity", infinite_unused, "subdiv.point_not_finite", {{"point", 8}}},
      {"point 5 of 5", five_points, "subdiv.face_names_missing_point", {{"face", 0}, {"point", 5}, {"points", 5}}},
      {"two corners before a missing point", two_corners, "subdiv.face_too_few_corners", {{"face", 1}, {"corners", 2}}},
      {"a point visited twice", twice, "subdiv.face_visits_point_twice", {{"face", 0}, {"point", 0}}},
      {"an edge run the same way", same_way, "subdiv.faces_run_edge_same_way",
       {{"first", 0}, {"second", 1}, {"from", 0}, {"to", 1}}},
      {"a third face on an edge", third_face, "subdiv.edge_more_than_two_faces", {{"from", 1}, {"to", 0}}},
      {"a crease off the cage", with_creases(cube(), {{0, 7, 1.0}}), "subdiv.crease_not_an_edge", {{"from", 0}, {"to", 7}}},
      {"a crease that is no number", with_creases(cube(), {{0, 1, kNaN}}), "subdiv.crease_below_zero",
       {{"from", 0}, {"to", 1}}},
      {"a negative crease", with_creases(cube(), {{1, 0, -1.0}}), "subdiv.crease_below_zero", {{"from", 1}, {"to", 0}}},
      {"two cubes on one corner", two_cubes, "subdiv.point_not_one_fan", {{"point", 7}}},
      {"a refusal after an emptied face names its stored number", emptied, "subdiv.face_names_missing_point",
       {{"face", 3}, {"point", 7}, {"points", 7}}},
  };
  for (const auto& c : cases) {
    const SubdivMesh mesh = checked(c.cage);
    EXPECT_EQ(mesh.failure.key, c.key) << c.name;
    EXPECT_EQ(message_arguments_json(mesh.failure.args), c.args) << c.name << ": " << mesh.failure.text;
  }
  EXPECT_EQ(checked(two_corners).failure.text, "face 1 has 2 corners; a face needs at least three");
}

TEST(CageCheck, AcceptsCreasesEitherWayRimsAndUnusedPoints) {
  // The first two creases name the same edge in opposite directions and end up as one, with a
  // sharpness of 5.
  const SubdivMesh creased = checked(with_creases(cube(), {{1, 0, 2.0}, {0, 1, 5.0}, {0, 2, kInf}}));
  ASSERT_TRUE(creased.failure.empty()) << creased.failure.text;
  std::vector<double> sharp;
  for (std::size_t e = 0; e < creased.edges.size(); ++e) {
    if (creased.edge_sharpness[e] > 0) sharp.push_back(creased.edge_sharpness[e]);
  }
  EXPECT_EQ(sharp, (std::vector<double>{kInf, 5.0}));  // edge 0-2 is met before 0-1

  doc::Cage grid = open_grid();
  grid.points.insert(grid.points.end(), {9, 9, 9});  // used by no face
  const SubdivMesh sheet = checked(grid);
  ASSERT_TRUE(sheet.failure.empty()) << sheet.failure.text;
  // The unused point is kept, so the points after conversion still have their stored numbers.
  EXPECT_EQ(sheet.points.size(), 17u);
  const CageTopology topology = cage_topology(sheet);
  const PointFan corner = point_fan(sheet, topology, 0);
  EXPECT_TRUE(corner.one_fan && corner.open);
  // Point 0 belongs to a single face, and its fan runs from one rim edge to the other, ending at
  // the neighbours 1 and 4.
  EXPECT_EQ(corner.next_points, (std::vector<std::uint64_t>{1, 4}));
  const PointFan inner = point_fan(sheet, topology, 5);
  EXPECT_TRUE(inner.one_fan && !inner.open);
  EXPECT_EQ(inner.faces.size(), 4u);
  // Every rim edge seen from its only face has no other face.
  for (std::uint64_t e = 0; e < sheet.edges.size(); ++e) {
    if (sheet.on_rim(e)) {
      // A rim edge holds its single face as the first of the pair, which leaves no face on the
      // other side to name.
      EXPECT_EQ(sheet.other_face(e, sheet.edge_faces[e].first), kNoIndex);
    }
  }
}

TEST(CageCheck, PublicFaceNumbersSurviveEmptiedFaces) {
  doc::Cage stored = cube();
  stored.faces[2].clear();
  WorkingCage working = cage_from_body(stored);
  EXPECT_EQ(working.faces.size(), 5u);
  // A table from working index to stored number, with the gap at the emptied face 2. It stays
  // empty when no face was dropped, and then index and number are the same.
  EXPECT_EQ(working.face_numbers, (std::vector<std::uint64_t>{0, 1, 3, 4, 5}));
  EXPECT_EQ(doc::Cage::face_number(working, 2), 3u);
  // An index past the table counts on from the last stored number: the table ends with 5, so index
  // 5 is face 6 and index 6 is face 7.
  EXPECT_EQ(doc::Cage::face_number(working, 5), 6u);  // appended after conversion
  EXPECT_EQ(doc::Cage::face_number(working, 6), 7u);
  const WorkingCage whole = cage_from_body(cube());
  EXPECT_TRUE(whole.face_numbers.empty());
  EXPECT_EQ(doc::Cage::face_number(whole, 4), 4u);
}

double coordinate(const Vec3& p, int axis) { return axis == 0 ? p.x : axis == 1 ? p.y : p.z; }

TEST(Refinement, SemiSharpCreasesBlendBetweenTheSmoothAndTheSharpRules) {
  const auto fine_of = [](const doc::Cage& cage) {
    const SubdivMesh coarse = checked(cage);
    return std::pair{coarse, subdivide_step(coarse, cage_topology(coarse))};
  };
  const auto [smooth_coarse, smooth] = fine_of(cube());
  const auto [half_coarse, half] = fine_of(with_creases(cube(), {{0, 1, 0.5}}));
  const auto [sharp_coarse, sharp] = fine_of(with_creases(cube(), {{0, 1, 1.0}}));
  std::uint64_t edge = 0;
  while (!(half_coarse.edge_sharpness[edge] > 0)) ++edge;
  // A refined mesh holds the coarse points first and then one new point for each edge, in edge
  // order. For the cube, the point of edge e is 8 + e.
  const std::uint64_t at = half_coarse.points.size() + edge;
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(coordinate(half.points[at], axis),
                (coordinate(smooth.points[at], axis) + coordinate(sharp.points[at], axis)) / 2, 1e-15);
  }
  // Edge e is split into the edges 2 * e and 2 * e + 1. Each step takes one from the sharpness and
  // stops at zero, so both 0.5 and 1.0 are used up here.
  EXPECT_EQ(half.edge_sharpness[2 * edge], 0.0);
  EXPECT_EQ(sharp.edge_sharpness[2 * edge + 1], 0.0);

  // Creases of 0.4 and 0.6 meeting at point 0: half the crease rule, half the smooth one.
  const auto [both_coarse, both] = fine_of(with_creases(cube(), {{0, 1, 0.4}, {0, 2, 0.6}}));
  // The rule along a crease: six parts the point itself and one part each of its two crease
  // neighbours, here points 1 and 2, over eight. It gives (-0.75, -0.75, -1). The mean of 0.4 and
  // 0.6 is 0.5, hence the even blend with the smooth rule.
  const Vec3 crease_rule{(1 + (-1) + 6 * -1) / 8.0, (-1 + 1 + 6 * -1) / 8.0, -1};
  for (int axis = 0; axis < 3; ++axis) {
    EXPECT_NEAR(coordinate(both.points[0], axis),
                (coordinate(smooth.points[0], axis) + coordinate(crease_rule, axis)) / 2, 1e-15);
  }

  // An infinite crease stays infinite and adds no crease level.
  const auto [inf_coarse, inf_fine] = fine_of(with_creases(cube(), {{0, 1, kInf}}));
  std::uint64_t inf_edge = 0;
  while (!(inf_coarse.edge_sharpness[inf_edge] > 0)) ++inf_edge;
  EXPECT_EQ(inf_fine.edge_sharpness[2 * inf_edge], kInf);
  LimitSurface surface = build_limit_surface(cage_from_body(with_creases(cube(), {{0, 1, kInf}})), 4000000);
  // Finite creases ask for levels until they are used up. An infinite one never is, so counting it
  // would ask for levels without end.
  EXPECT_EQ(surface.crease_levels, 0u);
}

// A point's limit, reckoned from any level, is the same point; and each refined mesh is itself a
// valid cage of the same shape of surface. Smooth, dart, crease, corner and rim points alike.
TEST(Refinement, LimitPositionsAgreeAcrossLevels) {
  const struct {
    const char* name;
    doc::Cage cage;
  } cases[] = {
      {"smooth cube", cube()},
      {"dart ends of one sharp edge", with_creases(cube(), {{0, 1, kInf}})},
      {"crease loop", with_creases(cube(), {{0, 2, kInf}, {2, 3, kInf}, {3, 1, kInf}, {1, 0, kInf}})},
      {"corner of three creases", with_creases(cube(), {{0, 1, kInf}, {0, 2, kInf}, {0, 4, kInf}})},
      {"open sheet", open_grid()},
      {"pentagonal prism", pentagonal_prism()},
  };
  for (const auto& c : cases) {
    LimitSurface surface = build_limit_surface(cage_from_body(c.cage), 4000000);
    ASSERT_TRUE(surface.failure.empty()) << c.name;
    const std::vector<Vec3> first = surface.level(0).limit;
    const SubdivLevel& third = surface.level(3);
    // Coarse points keep their index at every finer level, so point k can be compared with point k
    // directly.
    for (std::size_t k = 0; k < first.size(); ++k) {
      for (int axis = 0; axis < 3; ++axis) {
        EXPECT_NEAR(coordinate(first[k], axis), coordinate(third.limit[k], axis), 1e-12) << c.name << " point " << k;
      }
    }
    // Rebuilt from points and faces alone, without the creases: this part tests the connections of
    // the mesh. The corners of face f lie between its offset and the next in one flat list.
    WorkingCage refined;
    refined.points = third.mesh.points;
    for (std::uint64_t f = 0; f < third.mesh.face_count(); ++f) {
      refined.faces.emplace_back(third.mesh.corner_points.begin() + third.mesh.face_offsets[f],
                                 third.mesh.corner_points.begin() + third.mesh.face_offsets[f + 1]);
    }
    const SubdivMesh again = validate_cage(refined);
    EXPECT_TRUE(again.failure.empty()) << c.name << ": " << again.failure.text;
    const auto euler = [](const SubdivMesh& m) {
      // The terms are made signed before subtracting, as points less edges may well be below zero.
      return long(m.points.size()) - long(m.edges.size()) + long(m.face_count());
    };
    // One step turns the cube's 8 points, 12 edges and 6 faces into 26, 48 and 24. Both give 2; a
    // lost or doubled point, edge or face would change that number.
    EXPECT_EQ(euler(again), euler(surface.base)) << c.name;
  }
}

TEST(CageDisplay, ACubeCageIsDrawnAtLevelFourRoundAndClosed) {
  const CageDisplay display = cage_display_mesh(cube(), 64);
  ASSERT_TRUE(display.failure.empty()) << display.failure.text;
  EXPECT_EQ(display.level, 4u);
  // Four levels cut each side into 4^4 = 256 quads, or 512 triangles, and six sides make 3072.
  EXPECT_EQ(display.mesh.indices.size(), 3u * 3072);
  EXPECT_EQ(display.mesh.faceTriangleCounts, std::vector<std::uint32_t>(6, 512));
  const test::SurfaceCount count = test::count_surface(display.mesh.positions, display.mesh.indices);
  // 1536 quads on a closed surface like a sphere need 1538 points, which holds just when points
  // along the seams between sides are counted once.
  EXPECT_EQ(count.points, 1538u);
  EXPECT_EQ(count.euler(), 2);
  EXPECT_TRUE(count.closed_oriented);
  double extent = 0;
  bool corner_limit = false;
  for (std::size_t i = 0; i < display.mesh.positions.size(); i += 3) {
    const Vec3 p{display.mesh.positions[i], display.mesh.positions[i + 1], display.mesh.positions[i + 2]};
    const Vec3 n{display.mesh.normals[i], display.mesh.normals[i + 1], display.mesh.normals[i + 2]};
    extent = std::max({extent, std::abs(p.x), std::abs(p.y), std::abs(p.z)});
    // Three quads meet at a cube corner, and its limit is (9 * corner + 4 * edge neighbours + face
    // neighbours) / 24. For a coordinate of 1 that is (9 + 4 * 1 - 1) / 24 = 0.5.
    corner_limit = corner_limit || (std::abs(p.x - 0.5) + std::abs(p.y - 0.5) + std::abs(p.z - 0.5) < 1e-12);
    EXPECT_NEAR(dot3(n, n), 1.0, 1e-12);
    // The body surrounds the origin, so a normal that agrees with its point's direction looks
    // outward.
    EXPECT_GT(dot3(n, p), 0.0);
  }
  // The surface reaches farthest at the middle of a side. After one step that point is at 1, its
  // four side neighbours at 3/4 and its diagonals at 5/9, so its limit is (16 + 4 * 3 + 4 * 5/9) /
  // 36 = 68/81.
  EXPECT_NEAR(extent, 68.0 / 81.0, 1e-12);
  EXPECT_TRUE(corner_limit);
  const LimitSurface surface = build_limit_surface(cage_from_body(cube()), 4000000);
  EXPECT_EQ(surface.smooth_extraordinary_points, 8u);
  EXPECT_TRUE(surface.closed);
}

TEST(CageDisplay, CreaseLevelsBudgetsRimsAndMixedFaces) {
  // A sharpness of 12 lasts twelve levels, and 6 * 4^12 is about a hundred million quads, far past
  // the budget of four million samples.
  const CageDisplay deep = cage_display_mesh(with_creases(cube(), {{0, 1, 12.0}}), 64);
  EXPECT_EQ(deep.failure.key, "subdiv.crease_too_deep");
  EXPECT_EQ(message_arguments_json(deep.failure.args), json({{"sharpness", "12"}, {"samples", 4000000}}));
  EXPECT_TRUE(deep.mesh.positions.empty());
  const CageDisplay absurd = cage_display_mesh(with_creases(cube(), {{0, 1, 1e300}}), 64);
  // The sharpness goes into the message as text, so even an absurd one stays short. Its levels
  // must be refused without being counted out one by one.
  EXPECT_EQ(message_arguments_json(absurd.failure.args)["sharpness"], "1e+300");

  LimitSurface creased = build_limit_surface(cage_from_body(with_creases(cube(), {{0, 1, 2.5}})), 4000000);
  // 2.5 falls to 1.5, then 0.5, then zero: three levels. Asking for level 1 is therefore raised to
  // 3, since a coarser mesh would stop while the crease is still at work.
  EXPECT_EQ(creased.crease_levels, 3u);
  EXPECT_EQ(tessellate_limit(creased, 1).level, 3u);

  // A rim corner of one face stays where it is; rim points have no limit normal.
  LimitSurface sheet = build_limit_surface(cage_from_body(open_grid()), 4000000);
  EXPECT_FALSE(sheet.closed);
  EXPECT_EQ(sheet.level(0).limit[0], (Vec3{0, 0, 0}));
  // Point 1 lies on the rim and point 5 inside the sheet.
  EXPECT_FALSE(sheet.base_normals[1].exists);
  EXPECT_TRUE(sheet.base_normals[5].exists);
  EXPECT_EQ(sheet.base_normals[5].z, 1.0);

  const CageDisplay prism = cage_display_mesh(pentagonal_prism(), 16);
  ASSERT_TRUE(prism.failure.empty());
  EXPECT_EQ(prism.level, 2u);
  // The triangles go by corners: each corner of a face gives 16 quads, or 32 triangles. A pentagon
  // has 160 and a side quad 128, in the order of the cage's faces.
  std::vector<std::uint32_t> expected{2 * 16 * 5, 2 * 16 * 5};
  expected.insert(expected.end(), 5, 2 * 16 * 4);
  EXPECT_EQ(prism.mesh.faceTriangleCounts, expected);
  EXPECT_TRUE(test::count_surface(prism.mesh.positions, prism.mesh.indices).closed_oriented);

  const struct {
    std::int32_t segments;
    std::uint64_t base_faces;
    std::uint64_t level;
  } levels[] = {{64, 6, 4}, {16, 6, 2}, {0, 6, 0}, {-3, 6, 0}, {512, 6, 7}, {512, 1, 7}, {64, 50000, 1},
                {64, 250001, 0}};
  for (const auto& l : levels) {
    EXPECT_EQ(cage_display_level(l.segments, l.base_faces), l.level) << l.segments << " " << l.base_faces;
  }
}

}  // namespace
}  // namespace kelvo::mesh
