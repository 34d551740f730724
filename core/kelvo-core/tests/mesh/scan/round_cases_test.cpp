// The round faces worked out apart from the general case, on small passes written out by hand: the
// loops and corners of a ground sphere and what it refuses, the notch ground into one, a piece of a
// shaft between cross holes, and the curves flat faces cut from a cross hole.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "scan/round_cases.hpp"

namespace kelvo::mesh::scan {
namespace round_cases_test {

using List = std::vector<std::uint64_t>;
const double kPi = std::acos(-1.0);

Vec3 unit(const Vec3& v) { return scale3(v, 1.0 / length3(v)); }

// A pass of F flat faces and the round faces given, sized for `vertices` welded vertices later.
struct HandPass {
  MeshPlanes result;
  std::vector<std::uint64_t> given_up;
  ScanPass pass{result, MeshPlanesOptions{}};

  HandPass(const std::vector<std::pair<Vec3, double>>& planes, std::vector<RoundSurfaceFit> rounds) {
    for (const auto& [n, d] : planes) {
      Region region;
      region.normal = n;
      region.offset = d;
      pass.regions.push_back(region);
      pass.flat_face_region.push_back(pass.flat_face_region.size());
    }
    pass.flat_face_count = planes.size();
    pass.round_face_count = rounds.size();
    pass.leftover_face = pass.flat_face_count + rounds.size();
    for (RoundSurfaceFit& s : rounds) perpendicular_frame(s.axis, s.perp1, s.perp2);
    pass.aligned_rounds = rounds;
    pass.round_surfaces = rounds;
    pass.newly_skipped = &given_up;
    pass.subjects = {0};
    for (std::size_t k = 0; k < rounds.size(); ++k) pass.round_regions.push_back({100 + k});
    const std::size_t n = rounds.size();
    RoundRelations& rel = pass.relations;
    for (List* link : {&rel.cross_partner, &rel.shaft_of, &rel.only_sphere, &rel.end_partner}) link->assign(n, n);
    for (auto* lists : {&rel.end_planes, &rel.run_in_by, &rel.shared_planes, &rel.paired_spheres}) lists->assign(n, {});
    rel.starts_on_flat.assign(n, false);
    pass.neighbour_faces.assign(n, {});
    pass.round_index.assign(n, n);
    pass.sphere_index.assign(n, n);
    pass.boundary_edges.assign(pass.leftover_face + 1, {});
  }

  std::uint32_t add_vertex(const Point3& p, List faces, bool corner) {
    pass.vertices.push_back(p);
    pass.vertex_faces.push_back(std::move(faces));
    pass.corner_vertex.push_back(corner);
    pass.placed.push_back(false);
    pass.placed_points.emplace_back();
    return static_cast<std::uint32_t>(pass.vertices.size() - 1);
  }
  // A small facet of `face` about p, its normal along `out`.
  void add_facet(const Point3& p, const Vec3& out, std::uint64_t face) {
    Vec3 u, v;
    perpendicular_frame(unit(out), u, v);
    const std::uint32_t a = add_vertex(add3(p, scale3(u, 0.3)), {face}, false);
    const std::uint32_t b = add_vertex(add3(p, scale3(v, 0.3)), {face}, false);
    const std::uint32_t c = add_vertex(sub3(p, scale3(add3(u, v), 0.3)), {face}, false);
    pass.triangles.push_back({a, b, c});
    const Vec3 n = cross3(sub3(pass.vertices[b], pass.vertices[a]), sub3(pass.vertices[c], pass.vertices[a]));
    pass.area_normals.push_back(n);
    pass.double_areas.push_back(length3(n));
    pass.face_of.push_back(face);
  }
};

RoundSurfaceFit ball_of(double radius) {
  RoundSurfaceFit s;
  s.sphere = true;
  s.radius = radius;
  s.axis = {0, 0, 1};
  return s;
}

// A ball of radius 10 about the origin, round face 0, beside the flat faces of the planes given,
// with the circles of those that cut it.
struct GroundBall : HandPass {
  std::unique_ptr<GroundSphere> g;
  explicit GroundBall(const std::vector<std::pair<Vec3, double>>& planes) : HandPass(planes, {ball_of(10)}) {
    g = std::make_unique<GroundSphere>(pass, 0);
    for (std::uint64_t f = 0; f < planes.size(); ++f) {
      CutCircle circle;
      if (sphere_cut_circle(pass.aligned_rounds[0], planes[f].first, planes[f].second, 0.01, circle)) {
        g->cut_circles[f] = circle;
      }
    }
  }
  std::uint64_t ball() const { return pass.flat_face_count; }

  // One boundary loop of the ball: each stop a vertex, the face across the edge leaving it, and,
  // for a corner, the faces beside the ball there.
  struct Stop {
    Point3 at;
    std::uint64_t across;
    List corner_faces;
  };
  void add_loop(const std::vector<Stop>& stops) {
    std::vector<std::uint32_t> loop;
    List across;
    for (const Stop& s : stops) {
      List faces = s.corner_faces.empty() ? List{s.across} : s.corner_faces;
      faces.push_back(ball());
      loop.push_back(add_vertex(s.at, faces, !s.corner_faces.empty()));
      across.push_back(s.across);
    }
    g->loops.push_back(loop);
    g->across.push_back(across);
    g->beside_cutter.push_back(false);
  }
};

const Vec3 kX{1, 0, 0}, kY{0, 1, 0}, kZ{0, 0, 1};

TEST(GroundSphereLoops, ArcsRunBetweenCornersOnBothPlanesAndTheSphereNearestTheScan) {
  GroundBall ball({{kX, 6}, {kY, 6}});
  // Cut by x = 6 and y = 6: the loop runs along the first cut's circle from the upper corner, round
  // below, to the lower corner, and back along the second.
  const double z = std::sqrt(28.0);
  ball.add_loop({{{6.01, 6.0, z - 0.02}, 0, {0, 1}},
                 {{6, -8, 0}, 0, {}},
                 {{5.99, 6.01, -z + 0.01}, 1, {1, 0}},
                 {{-8, 6, 0}, 1, {}}});
  ASSERT_TRUE(read_ground_sphere_loops(*ball.g)) << ball.result.reason.key;
  const Sphere& sphere = ball.g->sphere;
  ASSERT_EQ(sphere.loops.size(), 1u);
  ASSERT_EQ(sphere.loops[0].size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    const Point3& p = sphere.loops[0][i];
    EXPECT_LE(std::abs(p.x - 6.0), 1e-9);
    EXPECT_LE(std::abs(p.y - 6.0), 1e-9);
    EXPECT_LE(std::abs(length3(p) - 10.0), 1e-9);
    EXPECT_GT(p.z * (i == 0 ? 1.0 : -1.0), 0.0) << "the root nearer the scanned corner";
    EXPECT_EQ(ball.pass.placed_points[i == 0 ? 0 : 2], p);
  }
  // Each arc runs about its plane's normal the way the loop turns about it.
  EXPECT_EQ(sphere.loop_edges[0][0].axis, kX);
  EXPECT_EQ(sphere.loop_edges[0][1].axis, kY);
  EXPECT_NEAR(sphere.loop_edges[0][0].radius, 8.0, 1e-12);
  const EdgeCurve& arc = ball.pass.edge_curves.at({0, 0});
  EXPECT_FALSE(arc.whole);
  EXPECT_EQ(arc.normal, kX);
}

TEST(GroundSphereLoops, LoopsThatAreNotCircleArcsOfItsCutsAreRefused) {
  const double z = std::sqrt(28.0);
  struct Case {
    const char* name;
    std::vector<std::pair<Vec3, double>> planes;
    std::vector<std::vector<GroundBall::Stop>> loops;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"an edge across a face that does not cut it",
       {{kX, 6}, {kY, 20}},
       {{{{6, 8, 0}, 0, {}}, {{6, 0, 8}, 1, {}}, {{6, -8, 0}, 0, {}}}},
       "mesh_planes.ground_sphere_edge_cut"},
      {"no corner where the edge passes to another face",
       {{kX, 6}, {kY, 6}},
       {{{{6, 6, 0}, 0, {}}, {{6, -8, 0}, 0, {}}, {{-8, 6, 0}, 1, {}}}},
       "mesh_planes.ground_sphere_edge_passes"},
      {"one face closing two loops",
       {{kX, 6}},
       {{{{6, 8, 0}, 0, {}}, {{6, -8, 0}, 0, {}}}, {{{6, 0, 8}, 0, {}}, {{6, 0, -8}, 0, {}}}},
       "mesh_planes.flat_cuts_sphere_edge"},
      {"a corner three faces meet beside the sphere",
       {{kX, 6}, {kY, 6}, {kZ, 6}},
       {{{{6, 6, z}, 0, {0, 1, 2}}, {{6, -8, 0}, 0, {}}, {{6, 6, -z}, 1, {1, 0}}, {{-8, 6, 0}, 1, {}}}},
       "mesh_planes.ground_sphere_corner_misplaced"},
      {"two parallel planes at a corner",
       {{kX, 6}, {kX, 5}},
       {{{{6, 6, 5}, 0, {0, 1}}, {{6, -8, 0}, 0, {}}, {{5, 6, -5}, 1, {1, 0}}, {{5, 8, 0}, 1, {}}}},
       "mesh_planes.two_parallel_flat_corner"},
      {"two planes meeting beside the sphere",
       {{kX, 8}, {kY, 8}},
       {{{{8, 8, 0}, 0, {0, 1}}, {{8, -6, 0}, 0, {}}, {{8, 8, 0.1}, 1, {1, 0}}, {{-6, 8, 0}, 1, {}}}},
       "mesh_planes.two_flat_cut_sphere"},
  };
  for (const Case& c : cases) {
    GroundBall ball(c.planes);
    for (const auto& loop : c.loops) ball.add_loop(loop);
    EXPECT_FALSE(read_ground_sphere_loops(*ball.g)) << c.name;
    EXPECT_EQ(ball.result.reason.key, c.reason) << c.name;
    EXPECT_EQ(ball.result.status, MeshPlanesStatus::round_unfitted) << c.name;
    EXPECT_FALSE(ball.given_up.empty()) << c.name;
  }

  // A single corner is the sphere's own edge misread, not a round face to leave as mesh: a partial
  // conversion has no region to retry without.
  GroundBall one({{kX, 6}, {kY, 6}});
  one.add_loop({{{6, 6, z}, 0, {0, 1}}, {{6, -8, 0}, 0, {}}, {{-8, 6, 0}, 1, {}}});
  EXPECT_FALSE(read_ground_sphere_loops(*one.g));
  EXPECT_EQ(one.result.status, MeshPlanesStatus::tangled);
  EXPECT_EQ(one.result.reason.key, "mesh_planes.sphere_edge_only_corner");
  EXPECT_TRUE(one.given_up.empty());
}

// The ball with facets about the given points of its surface.
void add_ball_facets(GroundBall& ball, const std::vector<Point3>& at) {
  for (const Point3& p : at) ball.add_facet(scale3(unit(p), 10.0), p, ball.ball());
}

TEST(GroundSphereNotch, FacetsOnBothSidesOfTwoToSixCutsAreOneNotch) {
  // A V-groove along Y: the wedge above both planes through the line x = 0, z = 4.
  const double s = std::sqrt(0.5);
  const std::vector<std::pair<Vec3, double>> groove = {{{-s, 0, s}, 4 * s}, {{s, 0, s}, 4 * s}};
  const std::vector<Point3> beside_groove = {{-8, 0, 6}, {8, 0, 6}, {0, 0, -10}, {0, 10, 0}, {0, -10, 0}};
  GroundBall grooved(groove);
  add_ball_facets(grooved, beside_groove);
  ASSERT_TRUE(find_sphere_notch(*grooved.g)) << grooved.result.reason.key;
  EXPECT_EQ(grooved.g->notch_planes, (List{0, 1}));
  ASSERT_EQ(grooved.g->sphere.notches.size(), 1u);
  const std::vector<PlaneItem>& notch = grooved.g->sphere.notches[0];
  ASSERT_EQ(notch.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(notch[i].normal, groove[i].first);  // cut away above both planes
    EXPECT_EQ(notch[i].point, scale3(groove[i].first, groove[i].second));
  }
  EXPECT_EQ(grooved.g->triangle_count, beside_groove.size());
  EXPECT_GT(grooved.g->orientation, 0.0);

  // Cuts the facets keep to one side of are no notch.
  GroundBall flat({{kX, 8}, {kY, 8}});
  add_ball_facets(flat, {{-8, 0, 6}, {0, 0, -10}, {0, -10, 0}});
  ASSERT_TRUE(find_sphere_notch(*flat.g));
  EXPECT_TRUE(flat.g->sphere.notches.empty());

  std::vector<std::pair<Vec3, double>> seven;
  std::vector<Point3> round_the_equator;
  for (int i = 0; i < 7; ++i) seven.push_back({{std::cos(2 * kPi * i / 7), std::sin(2 * kPi * i / 7), 0}, 0.0});
  for (int i = 0; i < 28; ++i) round_the_equator.push_back({std::cos(2 * kPi * (i + 0.5) / 28), std::sin(2 * kPi * (i + 0.5) / 28), 0});
  struct Case {
    const char* name;
    std::vector<std::pair<Vec3, double>> planes;
    std::vector<Point3> facets;
    bool meets_coaxial_round;
  };
  const std::vector<Case> refused = {
      {"one plane with facets on both sides", {{kZ, 5}}, {{0, 0, 10}, {0, 0, -10}, {10, 0, 0}}, false},
      {"seven planes with facets on both sides", seven, round_the_equator, false},
      {"a groove in a sphere on the axis of a round face", groove, beside_groove, true},
  };
  for (const Case& c : refused) {
    GroundBall ball(c.planes);
    add_ball_facets(ball, c.facets);
    ball.g->meets_coaxial_round = c.meets_coaxial_round;
    EXPECT_FALSE(find_sphere_notch(*ball.g)) << c.name;
    EXPECT_EQ(ball.result.reason.key, "mesh_planes.sphere_ground_into_notch") << c.name;
    EXPECT_EQ(ball.result.status, MeshPlanesStatus::round_unfitted) << c.name;
  }
}

RoundSurfaceFit cylinder_of(const Vec3& axis, const Point3& through, double radius, double slope = 0.0) {
  RoundSurfaceFit s;
  s.axis = axis;
  s.axis_point = through;
  s.radius = radius;
  s.slope = slope;
  return s;
}

// A piece (round face 0) of a shaft of radius 5 about Z (round face 1), its facets at the angles
// given between z = 2 and z = 8, beside a hole (round face 2) drilled into the shaft and the shaft's
// end z = 0 (flat face 0).
struct ShaftPiece : HandPass {
  ShaftPiece(const std::vector<double>& degrees, bool outward, bool hole_beside)
      : HandPass({{{0, 0, -1}, 0}}, {cylinder_of(kZ, {0, 0, 0}, 5.02), cylinder_of(kZ, {0, 0, 0}, 5),
                                     cylinder_of(kX, {0, 0, 5}, 1)}) {
    pass.relations.shaft_of[0] = 1;
    pass.relations.cross_partner[2] = 1;
    pass.relations.end_planes[0] = {0};
    pass.neighbour_faces[0] = hole_beside ? List{0, 3} : List{0};
    for (double degree : degrees) {
      const double a = degree * kPi / 180.0;
      const Vec3 radial{std::cos(a), std::sin(a), 0};
      for (double z : {2.3, 7.7}) add_facet(add3(scale3(radial, 5), {0, 0, z}), scale3(radial, outward ? 1 : -1), 1);
    }
  }
};

TEST(ShaftPieces, APieceSpansItsFacetsAnglesOnTheShaftsSurface) {
  ShaftPiece quarter({0, 30, 60, 90}, true, true);
  ASSERT_TRUE(fit_shaft_piece(quarter.pass, 0)) << quarter.result.reason.key;
  ASSERT_EQ(quarter.result.round_faces.size(), 1u);
  const RoundFace& face = quarter.result.round_faces[0];
  // The facets' corners reach a little past the angles and heights they stand at.
  double first = 2 * kPi, last = -2 * kPi, low = 10, high = -10;
  for (const auto& t : quarter.pass.triangles) {
    for (std::uint32_t v : t) {
      const Point3& p = quarter.pass.vertices[v];
      first = std::min(first, std::atan2(p.y, p.x));
      last = std::max(last, std::atan2(p.y, p.x));
      low = std::min(low, p.z);
      high = std::max(high, p.z);
    }
  }
  EXPECT_NEAR(face.span, last - first + 0.04, 1e-12);
  EXPECT_NEAR(std::atan2(face.span_start.y, face.span_start.x), first - 0.02, 1e-12);
  EXPECT_EQ(face.radius, 5.0);  // on the shaft's surface, not the piece's own fit
  EXPECT_NEAR(face.base.z, low - 0.1, 1e-12);
  EXPECT_NEAR(face.axial_max, high - low + 0.2, 1e-12);
  EXPECT_FALSE(face.hole);
  EXPECT_EQ(face.crossings, List{2});
  ASSERT_EQ(face.cap_planes.size(), 3u);
  EXPECT_EQ(face.cap_planes[2].normal, kZ);  // the end plane faces the piece
  EXPECT_EQ(quarter.pass.edge_curves.at({0, 0}).radius, 5.0);
  EXPECT_EQ(quarter.pass.round_index[0], 0u);

  std::vector<double> all_round;
  for (int i = 0; i < 240; ++i) all_round.push_back(1.5 * i);
  struct Case {
    const char* name;
    std::vector<double> degrees;
    bool outward, hole_beside;
  };
  const std::vector<Case> refused = {
      {"a piece facing its axis", {0, 30, 60, 90}, false, true},
      {"a piece no cross hole touches", {0, 30, 60, 90}, true, false},
      {"a piece with no gap wider than 0.04", all_round, true, true},
  };
  for (const Case& c : refused) {
    ShaftPiece piece(c.degrees, c.outward, c.hole_beside);
    EXPECT_FALSE(fit_shaft_piece(piece.pass, 0)) << c.name;
    EXPECT_EQ(piece.result.reason.key, "mesh_planes_crossing.not_fitted") << c.name;
    EXPECT_EQ(piece.given_up, List{100}) << c.name;  // the piece's own regions
    EXPECT_TRUE(piece.result.round_faces.empty()) << c.name;
  }
}

// A hole (round face 0) along X through (0, 0, 5) into a shaft of radius 5 about Z (round face 1),
// facing its axis between x = 3 and x = 6 unless `inward` is false, beside the flat face given (face
// 0), which does not end it.
struct CrossHole : HandPass {
  CrossHole(const RoundSurfaceFit& hole, const Vec3& n, double d, bool inward = true)
      : HandPass({{unit(n), d}}, {hole, cylinder_of(kZ, {0, 0, 0}, 5)}) {
    pass.relations.cross_partner[0] = 1;
    pass.neighbour_faces[0] = {0, 2};
    for (double x : {3.0, 6.0}) {
      for (double a : {0.0, 2.0, 4.0}) {
        const Vec3 radial{0, std::cos(a), std::sin(a)};
        add_facet(add3({x, 0, 5}, scale3(radial, radius_at(hole, x))), scale3(radial, inward ? -1 : 1), 1);
      }
    }
  }
};

TEST(CrossHoleCurves, FlatFacesCutACrossHoleInACircleAnEllipseOrABranchOfAHyperbola) {
  const RoundSurfaceFit hole = cylinder_of(kX, {0, 0, 5}, 1);
  const RoundSurfaceFit cone = cylinder_of(kX, {0, 0, 5}, 1, 0.2);
  const double c30 = std::cos(kPi / 6), s30 = std::sin(kPi / 6);
  enum class Kind { circle, ellipse, hyperbola };
  struct Case {
    const char* name;
    RoundSurfaceFit surface;
    Vec3 n;
    double d;
    Kind kind;
    double radius, minor;  // minor 0: not checked
  };
  const std::vector<Case> cases = {
      {"a plane square to a cylinder", hole, kX, 8, Kind::circle, 1, 0},
      {"a plane across a cylinder at a slant", hole, {c30, 0, s30}, 8 * c30 + 5 * s30, Kind::ellipse, 1 / c30, 1},
      {"a plane square to a cone", cone, kX, 5, Kind::circle, 2, 0},
      {"a plane across a cone at a slant", cone, {c30, 0, s30}, 5 * c30 + 5 * s30, Kind::ellipse, 0, 0},
      {"a plane cutting a cone on both sides of its point", cone, {std::cos(1.5), 0, std::sin(1.5)},
       5 * std::cos(1.5) + 5 * std::sin(1.5), Kind::hyperbola, 0, 0},
  };
  for (const Case& c : cases) {
    CrossHole drilled(c.surface, c.n, c.d);
    ASSERT_TRUE(fit_cross_hole(drilled.pass, 0)) << c.name << " " << drilled.result.reason.key;
    const EdgeCurve& curve = drilled.pass.edge_curves.at({0, 0});
    EXPECT_EQ(curve.hyperbola, c.kind == Kind::hyperbola) << c.name;
    EXPECT_EQ(length3(curve.major_direction) > 0.5, c.kind != Kind::circle) << c.name;
    EXPECT_FALSE(curve.whole) << c.name;
    if (c.radius > 0) EXPECT_NEAR(curve.radius, c.radius, 1e-12) << c.name;
    if (c.minor > 0) EXPECT_NEAR(curve.minor_radius, c.minor, 1e-12) << c.name;
    EXPECT_GT(curve.radius, 0.0) << c.name;
    if (c.kind != Kind::circle) EXPECT_GT(curve.minor_radius, 0.0) << c.name;
    // Every point of an ellipse's major axis lies on the plane.
    if (c.kind == Kind::ellipse) {
      const Point3 end = add3(curve.centre, scale3(curve.major_direction, curve.radius));
      EXPECT_NEAR(dot3(unit(c.n), end), c.d, 1e-9) << c.name;
      EXPECT_NEAR(round_surface_distance(c.surface, end), 0.0, 1e-9) << c.name;
    }
    const RoundFace& face = drilled.result.round_faces.at(0);
    EXPECT_TRUE(face.hole) << c.name;
    EXPECT_EQ(face.crossings, List{1}) << c.name;
  }

  // The hole reaches the shaft's radius plus one past its facets' corners on either end.
  CrossHole plain(hole, kX, 8);
  ASSERT_TRUE(fit_cross_hole(plain.pass, 0));
  double low = 10, high = -10;
  for (const Point3& p : plain.pass.vertices) {
    low = std::min(low, p.x);
    high = std::max(high, p.x);
  }
  EXPECT_NEAR(plain.result.round_faces[0].base.x, low - 6, 1e-12);
  EXPECT_NEAR(plain.result.round_faces[0].axial_max, high - low + 12, 1e-12);

  // The plane x = 1 / slope (cos, 0, sin) meets the cone's line on one side only where it runs
  // parallel to it; a plane along the axis never ends it; a solid pin is no cross hole.
  const double along_line = std::atan(1 / 0.2);
  struct Refusal {
    const char* name;
    RoundSurfaceFit surface;
    Vec3 n;
    double d;
    bool inward;
  };
  const std::vector<Refusal> refused = {
      {"a plane parallel to a line of the cone", cone, {std::cos(along_line), 0, std::sin(along_line)}, 7, true},
      {"a plane along the axis", hole, kY, 0.5, true},
      {"a solid pin marked as a cross hole", hole, kX, 8, false},
  };
  for (const Refusal& c : refused) {
    CrossHole drilled(c.surface, c.n, c.d, c.inward);
    EXPECT_FALSE(fit_cross_hole(drilled.pass, 0)) << c.name;
    EXPECT_EQ(drilled.result.reason.key, "mesh_planes_crossing.not_fitted") << c.name;
    EXPECT_EQ(drilled.pass.subjects, List{0}) << c.name;
    EXPECT_TRUE(drilled.result.round_faces.empty()) << c.name;
  }
}

}  // namespace round_cases_test
}  // namespace kelvo::mesh::scan
