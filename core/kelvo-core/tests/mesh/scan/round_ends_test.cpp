// The ends that finish a round face, step by step on passes put together by hand, so that shapes a
// whole scan never reaches past the earlier phases are tried too: a cylinder cut through along its
// length, its corners placed where its planes meet it, and the loops that are not four such
// corners; a lens, its caps, the notch its faces cut together and the cuts it refuses; a groove
// between two square ends; and the stepped ends whose side loops cannot be matched with its edges.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

#include "scan/round_work.hpp"

namespace kelvo::mesh::scan {
namespace round_ends_test {

using List = std::vector<std::uint64_t>;

Region plane(const Vec3& normal, double offset) {
  Region r;
  const double length = std::sqrt(dot3(normal, normal));
  r.normal = scale3(normal, 1.0 / length);
  r.offset = offset / length;
  return r;
}

// A cylinder of radius 5 about Z (round face 0, face number F) beside the flat faces given, its
// single edge loop through the vertices given, each with the face across the edge leaving it.
struct HandRound {
  MeshPlanes result;
  std::vector<std::uint64_t> given_up;
  ScanPass pass{result, MeshPlanesOptions{}};
  std::unique_ptr<RoundWork> work;

  HandRound(const std::vector<Region>& flats, const std::vector<std::pair<Point3, std::uint64_t>>& loop) {
    pass.newly_skipped = &given_up;
    pass.regions = flats;
    for (std::uint64_t f = 0; f < flats.size(); ++f) pass.flat_face_region.push_back(f);
    pass.flat_face_count = flats.size();
    pass.round_face_count = 1;
    pass.leftover_face = flats.size() + 1;
    pass.round_regions = {{7}};
    pass.subjects = {0};
    RoundSurfaceFit wall;
    wall.axis = {0, 0, 1};
    perpendicular_frame(wall.axis, wall.perp1, wall.perp2);
    wall.radius = 5;
    pass.round_surfaces = pass.aligned_rounds = {wall};
    RoundRelations& rel = pass.relations;
    rel.through_plane = {flats.size()};
    rel.gable_runs = rel.side_loops = {{}};
    rel.end_planes = rel.slanted_planes = {{}};
    work = std::make_unique<RoundWork>(pass, 0);
    std::vector<std::uint32_t> vertices;
    List across;
    for (const auto& [at, face] : loop) {
      vertices.push_back(static_cast<std::uint32_t>(pass.vertices.size()));
      pass.vertices.push_back(at);
      across.push_back(face);
    }
    w().edge_loops = {vertices};
    w().loop_neighbours = {across};
    // A vertex is a corner where the face across changes.
    for (std::size_t i = 0; i < across.size(); ++i) pass.corner_vertex.push_back(across[i] != across[(i + across.size() - 1) % across.size()]);
    pass.placed.assign(pass.vertices.size(), false);
    pass.placed_points.assign(pass.vertices.size(), {});
  }
  RoundWork& w() { return *work; }
  const std::string& reason() const { return result.reason.key; }
};

const double kLean = std::tan(10 * std::acos(-1.0) / 180);

// The plane through (1, y, 20) that runs 10 degrees off the axis, its normal away from the axis.
Region through_plane() { return plane({1, 0, -kLean}, 1 - 20 * kLean); }

// Where the through plane crosses height z on the cylinder, on the side of y's sign.
Point3 on_cut(double z, double side) {
  const double x = 1 + (z - 20) * kLean;
  return {x, side * std::sqrt(25 - x * x), z};
}

// The cylinder between the end planes z = 0 (flat face 0) and z = 40 (flat face 1) cut through by
// that plane (flat face 2): its loop runs round the bottom arc, up the cut, round the top arc and
// down the cut. Each corner is scanned 0.004 off where its faces meet.
struct ThroughCut : HandRound {
  ThroughCut()
      : HandRound({plane({0, 0, -1}, 0), plane({0, 0, 1}, 40), through_plane()},
                  {{add3(on_cut(0, -1), {0.004, 0, 0}), 0},
                   {{-5, 0, 0}, 0},
                   {add3(on_cut(0, 1), {0, -0.004, 0}), 2},
                   {on_cut(20, 1), 2},
                   {add3(on_cut(40, 1), {-0.004, 0, 0}), 1},
                   {{-5, 0, 40}, 1},
                   {add3(on_cut(40, -1), {0, 0.004, 0}), 2},
                   {on_cut(20, -1), 2}}) {
    pass.relations.through_plane = {2};
    w().nb.ends = {0, 1};
    w().nb.slanted = {2};
  }
};

TEST(ThroughCuts, TheFourCornersGoWhereTheEndPlanesAndTheSlantedFaceMeetTheCylinder) {
  ThroughCut cut;
  ASSERT_TRUE(fit_through_cut(cut.w())) << cut.reason();
  const ScanPass& pass = cut.pass;
  for (std::uint32_t v : {0u, 2u, 4u, 6u}) {
    ASSERT_TRUE(pass.placed[v]) << v;
    const Point3& p = pass.placed_points[v];
    EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-12) << v;
    EXPECT_NEAR(dot3(through_plane().normal, p), through_plane().offset, 1e-12) << v;
    EXPECT_NEAR(p.z, v < 4 ? 0 : 40, 1e-12) << v;
    // On the side of its scanned vertex, a few thousandths away.
    EXPECT_LT(length3(sub3(p, pass.vertices[v])), 0.005) << v;
  }
  for (std::uint32_t v : {1u, 3u, 5u, 7u}) EXPECT_FALSE(pass.placed[v]) << v;

  // The slanted face meets it along an ellipse that closes no loop by itself, the ends along circles.
  const EdgeCurve& ellipse = pass.edge_curves.at({2, 0});
  EXPECT_FALSE(ellipse.whole);
  EXPECT_FALSE(ellipse.hyperbola);
  EXPECT_NEAR(ellipse.minor_radius, 5, 1e-12);
  EXPECT_NEAR(ellipse.radius, 5 / std::sin(10 * std::acos(-1.0) / 180), 1e-9);
  for (std::uint64_t end : {0u, 1u}) {
    const EdgeCurve& circle = pass.edge_curves.at({end, 0});
    EXPECT_FALSE(circle.whole);
    EXPECT_EQ(circle.radius, 5.0);
    EXPECT_EQ(circle.minor_radius, 0.0);
    EXPECT_EQ(circle.normal, (Vec3{0, 0, 1}));
  }
  // The slanted face keeps the side away from its normal.
  const RoundFace& face = cut.w().face;
  ASSERT_EQ(face.cap_planes.size(), 1u);
  EXPECT_EQ(face.cap_planes[0].normal, scale3(through_plane().normal, -1.0));
  EXPECT_EQ(face.span, 2 * std::acos(-1.0));
}

TEST(ThroughCuts, LoopsThatAreNotFourCornersBetweenTheEndsAndTheSlantedFaceAreRefused) {
  struct Case {
    const char* name;
    std::function<void(ThroughCut&)> change;
  };
  const std::vector<Case> cases = {
      {"three corners", [](ThroughCut& c) { c.pass.corner_vertex[6] = false; }},
      {"a corner where the loop goes on along one face", [](ThroughCut& c) { c.pass.corner_vertex[1] = true; }},
      {"the ends meeting without the slanted face between",
       [](ThroughCut& c) { c.w().loop_neighbours[0][6] = c.w().loop_neighbours[0][7] = 0; }},
      {"a second loop", [](ThroughCut& c) { c.w().edge_loops.push_back({}); }},
      {"a flat face along its side", [](ThroughCut& c) { c.w().nb.side = {2}; }},
      {"a crossing round face", [](ThroughCut& c) { c.w().shape.paired = true; }},
  };
  for (const Case& c : cases) {
    ThroughCut cut;
    c.change(cut);
    EXPECT_FALSE(fit_through_cut(cut.w())) << c.name;
    EXPECT_EQ(cut.result.status, MeshPlanesStatus::round_unfitted) << c.name;
    EXPECT_EQ(cut.reason(), "mesh_planes_through.not_fitted") << c.name;
    EXPECT_EQ(cut.result.reason.template_text,
              "A round face is cut along its length by a flat face at a slant in a way this conversion does not fit yet")
        << c.name;
    EXPECT_EQ(cut.given_up, List{7}) << c.name;
  }
}

// A lens: the cylinder closed by the planes z = x + 22 (flat face 0) and z = 18 - x (flat face 1)
// alone, which meet across it along x = -2, z = 20; its facets lie between them on the side x > -2.
struct Lens : HandRound {
  explicit Lens(std::vector<Point3> extra_samples = {})
      : HandRound({plane({-1, 0, 1}, 22), plane({-1, 0, -1}, -18)},
                  {{{-2, -std::sqrt(21.0), 20}, 0}, {{5, 0, 27}, 0}, {{-2, std::sqrt(21.0), 20}, 1}, {{5, 0, 13}, 1}}) {
    pass.relations.gable_runs = {{{0, 1}}};
    pass.relations.slanted_planes = {{0, 1}};
    w().nb.slanted = {0, 1};
    std::vector<Point3> samples = pass.vertices;
    samples.insert(samples.end(), {{5, 0, 26}, {5, 0, 14}, {3, 4, 20}, {3, -4, 20}, {4, 3, 25}, {4, -3, 25}});
    samples.insert(samples.end(), extra_samples.begin(), extra_samples.end());
    pass.round_samples = {samples};
  }
};

TEST(Lenses, TheFacesMeetingAcrossTheCylinderCapItAndOpenItOppositeItsFacets) {
  Lens lens;
  ASSERT_TRUE(fit_lens(lens.w())) << lens.reason();
  const RoundFace& face = lens.w().face;
  ASSERT_EQ(face.cap_planes.size(), 2u);
  EXPECT_TRUE(face.notches.empty());
  for (const PlaneItem& cap : face.cap_planes) EXPECT_GT(dot3(cap.normal, sub3({3, 0, 20}, cap.point)), 0.0);
  EXPECT_EQ(face.axial_min, 13.0);
  EXPECT_EQ(face.axial_max, 27.0);
  EXPECT_NEAR(face.span_start.x, -1, 1e-12);
  for (std::uint32_t v : {0u, 2u}) {
    ASSERT_TRUE(lens.pass.placed[v]);
    EXPECT_NEAR(length3(sub3(lens.pass.placed_points[v], lens.pass.vertices[v])), 0.0, 1e-12);
  }
  for (std::uint64_t f : {0u, 1u}) {
    const EdgeCurve& curve = lens.pass.edge_curves.at({f, 0});
    EXPECT_NEAR(curve.minor_radius, 5, 1e-12);
    EXPECT_NEAR(curve.radius, 5 * std::sqrt(2.0), 1e-12);
  }

  // Facets beyond each plane, but beyond no two at once: the planes are one notch and no caps.
  Lens notched({{5, 0, 28}, {5, 0, 12}});
  ASSERT_TRUE(fit_lens(notched.w())) << notched.reason();
  EXPECT_TRUE(notched.w().face.cap_planes.empty());
  ASSERT_EQ(notched.w().face.notches.size(), 1u);
  EXPECT_EQ(notched.w().face.notches[0].size(), 2u);
  // A bore has no cuts: the same facets leave both planes caps.
  Lens bore({{5, 0, 28}, {5, 0, 12}});
  bore.w().face.hole = true;
  ASSERT_TRUE(fit_lens(bore.w())) << bore.reason();
  EXPECT_EQ(bore.w().face.cap_planes.size(), 2u);
  EXPECT_TRUE(bore.w().face.notches.empty());
}

TEST(Lenses, CutsAndLoopsALensCannotHaveAreRefused) {
  struct Case {
    const char* name;
    std::vector<Point3> samples;
    std::function<void(Lens&)> change;
  };
  const auto none = [](Lens&) {};
  const std::vector<Case> cases = {
      {"a single cut plane", {{5, 0, 28}}, none},
      {"a facet beyond both cut planes at once", {{5, 0, 28}, {5, 0, 12}, {-4, 3, 20}}, none},
      {"a loop meeting a third face",
       {},
       [](Lens& l) {
         l.pass.regions.push_back(plane({1, 0, 0}, 5));
         l.pass.flat_face_region.push_back(2);
         ++l.pass.flat_face_count;
         ++l.pass.leftover_face;
         l.w().loop_neighbours[0][3] = 2;
         l.pass.corner_vertex[0] = true;
         l.pass.corner_vertex[3] = true;
       }},
      {"a corner where the loop goes on along one face", {}, [](Lens& l) { l.pass.corner_vertex[1] = true; }},
      {"facets all at one height", {}, [](Lens& l) { l.pass.round_samples = {{{5, 0, 20}, {3, 4, 20}}}; }},
      {"a second loop", {}, [](Lens& l) { l.w().edge_loops.push_back({}); }},
  };
  for (const Case& c : cases) {
    Lens lens(c.samples);
    c.change(lens);
    EXPECT_FALSE(fit_lens(lens.w())) << c.name;
    EXPECT_EQ(lens.reason(), "mesh_planes_lens.not_fitted") << c.name;
    EXPECT_EQ(lens.result.status, MeshPlanesStatus::round_unfitted) << c.name;
  }
}

// A V-groove x > 2 + |z - 20| cut into the side of the cylinder between its ends z = 0 and z = 40:
// its loop runs along the upper plane x - z = -18 (flat face 0) and the lower x + z = 22 (flat face
// 1), which meet on the cylinder at (2, +-sqrt 21, 20).
struct Groove : HandRound {
  Groove()
      : HandRound({plane({1, 0, -1}, -18), plane({1, 0, 1}, 22)},
                  {{{2, -std::sqrt(21.0), 20}, 0}, {{5, 0, 23}, 0}, {{2, std::sqrt(21.0), 20}, 1}, {{5, 0, 17}, 1}}) {
    pass.relations.gable_runs = {{{0, 1}}};
    pass.relations.slanted_planes = {{0, 1}};
    w().nb.slanted = {0, 1};
    w().shape.cylinder_two_ends_and_gable = true;
    w().end_positions = {0, 40};
    w().gable_loops = {0};
  }
};

TEST(Grooves, AGrooveBetweenTwoSquareEndsIsANotchOfItsPlanesOnItsSideOfTheAxis) {
  Groove groove;
  ASSERT_TRUE(fit_gable_loops(groove.w())) << groove.reason();
  const RoundFace& face = groove.w().face;
  ASSERT_EQ(face.notches.size(), 1u);
  const std::vector<PlaneItem>& notch = face.notches[0];
  ASSERT_EQ(notch.size(), 3u);  // the two planes and the plane through the axis
  const auto cut_away = [&](const Point3& p) {
    return std::all_of(notch.begin(), notch.end(),
                       [&](const PlaneItem& q) { return dot3(q.normal, sub3(p, q.point)) > 0.0; });
  };
  EXPECT_TRUE(cut_away({4, 0, 20}));
  EXPECT_FALSE(cut_away({1, 0, 20}));
  EXPECT_FALSE(cut_away({4, 0, 24}));
  // The seam turns a quarter away from the groove.
  EXPECT_NEAR(std::abs(face.span_start.y), 1, 1e-12);
  for (std::uint32_t v : {0u, 2u}) {
    ASSERT_TRUE(groove.pass.placed[v]);
    EXPECT_NEAR(length3(sub3(groove.pass.placed_points[v], groove.pass.vertices[v])), 0.0, 1e-12);
  }

  // A corner within the tolerance of an end would lie on it as well.
  Groove at_end;
  at_end.w().end_positions = {0, 20.005};
  EXPECT_FALSE(fit_gable_loops(at_end.w()));
  EXPECT_EQ(at_end.reason(), "mesh_planes_gable.not_fitted");
  // A corner where the loop goes on along one face is no corner of the groove.
  Groove unturned;
  unturned.pass.corner_vertex[1] = true;
  EXPECT_FALSE(fit_gable_loops(unturned.w()));
  EXPECT_EQ(unturned.reason(), "mesh_planes_gable.not_fitted");
}

TEST(SteppedEnds, SideLoopsThatAreNotOneStepPerEdgeLoopAreRefused) {
  struct Case {
    const char* name;
    std::vector<List> side_loops;
    std::vector<List> across;  // per edge loop
  };
  const std::vector<Case> cases = {
      {"three side loops", {{0, 1, 2}, {0, 1, 3}, {0, 2, 3}}, {{0, 1, 2}, {0, 1, 3}}},
      {"two side loops matching one edge loop", {{0, 1, 2}, {0, 1, 2}}, {{0, 1, 2}, {3}}},
      {"a side loop no edge loop runs along", {{0, 1, 2}}, {{0, 1, 3}, {3}}},
      {"three edge loops", {{0, 1, 2}}, {{0, 1, 2}, {3}, {3}}},
  };
  for (const Case& c : cases) {
    HandRound round({plane({0, 0, 1}, 20), plane({0, 0, 1}, 15), plane({1, 0, 0}, 2), plane({0, 0, -1}, 0)}, {});
    round.pass.relations.side_loops = {c.side_loops};
    round.w().edge_loops.assign(c.across.size(), {0});
    round.w().loop_neighbours = c.across;
    EXPECT_FALSE(fit_stepped_ends(round.w())) << c.name;
    EXPECT_EQ(round.reason(), "mesh_planes_step.not_fitted") << c.name;
  }
}

}  // namespace round_ends_test
}  // namespace kelvo::mesh::scan
