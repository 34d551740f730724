// Round faces in scans: faceted cylinders, cones and spheres gathered into round faces, the end
// shapes the fitter refuses, coaxial groups given one axis, corners relaxed onto several faces,
// and a partial conversion leaving the round faces it gives up as mesh.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "mesh/mesh_planes.hpp"
#include "scan/round_work.hpp"
#include "scan/scan_pass.hpp"
#include "scan_fixtures.hpp"

namespace kelvo::mesh::scan {
namespace round_faces_test {

using fixtures::IndexedMesh;
using Profile = std::vector<std::pair<double, double>>;

IndexedMesh cylinder(double r, double h, std::uint32_t segments) { return fixtures::lathe({{0, 0}, {r, 0}, {r, h}, {0, h}}, segments); }

// A mesh with noise of a third of the tolerance 0.05.
IndexedMesh noisy(IndexedMesh mesh) {
  fixtures::add_noise(mesh, 0.3 * 0.05, 3);
  return mesh;
}

// The 24-strip cylinder of radius 10 and height 20, noisy.
IndexedMesh noisy_cylinder() { return noisy(cylinder(10, 20, 24)); }

// A pin of radius 5 and length 10 standing on a flat end, domed by a hemisphere.
Profile domed_pin() {
  Profile p{{0, 0}, {5, 0}, {5, 10}};
  fixtures::add_arc(p, 0, 10, 5, 0, 90, 6);
  return p;
}

// A pass run through its phases up to the round faces' relations, or on to the coaxial groups.
struct Run {
  explicit Run(const MeshPlanesOptions& options) : pass(result, options) { pass.newly_skipped = &newly_skipped; }
  MeshPlanes result;
  std::vector<std::uint64_t> newly_skipped;
  ScanPass pass;
};
enum class Upto { detection, groups };

std::unique_ptr<Run> run(const IndexedMesh& mesh, Upto upto, MeshPlanesOptions options = {}) {
  auto r = std::make_unique<Run>(options);
  ScanPass& pass = r->pass;
  EXPECT_TRUE(weld_mesh(pass, mesh.positions, mesh.indices) && find_flat_regions(pass));
  find_round_faces(pass);
  if (upto == Upto::detection) return r;
  EXPECT_TRUE(number_faces(pass) && relate_round_faces(pass) && align_coaxial_groups(pass)) << r->result.reason.key;
  return r;
}

RoundKind kind_of(const RoundSurfaceFit& s) {
  return s.sphere ? RoundKind::sphere : s.is_cone() ? RoundKind::cone : RoundKind::cylinder;
}

TEST(RoundFaceDetection, FacetedSurfacesBecomeOneRoundFaceEach) {
  Profile ball{{0, -5}};
  fixtures::add_arc(ball, 0, 0, 5, -90, 90, 12);
  const IndexedMesh noisy = noisy_cylinder();
  struct Case {
    const char* name;
    IndexedMesh mesh;
    double tolerance;
    std::vector<RoundKind> kinds;
    std::vector<std::size_t> regions;
    std::size_t flat;  // regions left flat
  };
  const std::vector<Case> cases = {
      {"a 24-strip cylinder between two caps", cylinder(10, 20, 24), 0.01, {RoundKind::cylinder}, {24}, 2},
      {"a 24-strip frustum", fixtures::lathe({{0, 0}, {10, 0}, {5, 20}, {0, 20}}, 24), 0.01, {RoundKind::cone}, {24}, 2},
      {"a 24 x 12 sphere", fixtures::lathe(ball, 24), 0.01, {RoundKind::sphere}, {24 * 12}, 0},
      {"a cylinder with noise of a third of the tolerance", noisy, 0.05, {RoundKind::cylinder}, {24}, 2},
      {"a box", fixtures::grid_box(2, 2, 2, 5), 0.01, {}, {}, 6},
  };
  for (const Case& c : cases) {
    MeshPlanesOptions options;
    options.tolerance = c.tolerance;
    const auto r = run(c.mesh, Upto::detection, options);
    const ScanPass& pass = r->pass;
    ASSERT_EQ(pass.round_regions.size(), c.kinds.size()) << c.name;
    std::size_t flat = 0;
    for (std::int64_t k : pass.region_round) flat += k == kNone ? 1 : 0;
    EXPECT_EQ(flat, c.flat) << c.name;
    for (std::size_t k = 0; k < c.kinds.size(); ++k) {
      EXPECT_EQ(kind_of(pass.round_surfaces[k]), c.kinds[k]) << c.name;
      EXPECT_EQ(pass.round_regions[k].size(), c.regions[k]) << c.name;
      EXPECT_LE(pass.round_surfaces[k].deviation, c.tolerance) << c.name;
    }
  }

  // The noisy cylinder's radius, fitted to its vertices, is within the tolerance of the true one.
  const auto noisy_run = run(noisy, Upto::detection, [] {
    MeshPlanesOptions o;
    o.tolerance = 0.05;
    return o;
  }());
  EXPECT_NEAR(noisy_run->pass.round_surfaces[0].radius, 10.0, 0.05);

  // With every fit switched off, nothing is round.
  MeshPlanesOptions off;
  off.fit_cylinders = off.fit_cones = off.fit_spheres = false;
  EXPECT_TRUE(run(cylinder(10, 20, 24), Upto::detection, off)->pass.round_regions.empty());
  // Strips turning by more than the crease angle never meet smoothly, so are never gathered.
  EXPECT_TRUE(run(cylinder(10, 20, 16), Upto::detection)->pass.round_regions.empty());
}

// A cylinder of radius 10 and height 20 whose top is cut by the plane z = 20 + 0.3 x.
IndexedMesh slanted_pin() {
  IndexedMesh slanted = cylinder(10, 20, 24);
  for (std::uint32_t v = 0; v < slanted.vertex_count(); ++v) {
    const Vec3 p = slanted.vertex(v);
    if (p.z > 10) slanted.move_vertex(v, {p.x, p.y, p.z + 0.3 * p.x});
  }
  return slanted;
}

// A ball of radius 5 about the origin between flat cuts at heights `low` and `high` (a cut at 5 or
// above is none).
IndexedMesh ball_between(double low, double high) {
  const double degree = 180.0 / std::acos(-1.0);
  Profile p{{0, low}, {std::sqrt(25 - low * low), low}};
  const double top = high >= 5 ? 90 : std::asin(high / 5) * degree;
  fixtures::add_arc(p, 0, 0, 5, std::asin(low / 5) * degree, top, 12);
  if (high < 5) p.emplace_back(0, high);
  return fixtures::lathe(p, 24);
}

// A pin of radius 10 standing 20 high on a flat end, its top the four flats z = 20 + 0.3 | |x| - 5 |
// that fall into two valleys at x = -5 and x = 5 with a ridge between them at x = 0: an end along
// flats meeting in valleys, which the fitter does not build. The flats' creases run through
// vertices of the 24-strip wall, and each flat is one polygon of the top ring fanned from its
// first corner.
IndexedMesh w_topped_pin() {
  IndexedMesh pin;
  const double pi = std::acos(-1.0);
  for (double top : {0.0, 1.0}) {
    for (std::uint32_t i = 0; i < 24; ++i) {
      const double x = 10 * std::cos(2 * pi * i / 24), y = 10 * std::sin(2 * pi * i / 24);
      pin.positions.insert(pin.positions.end(), {x, y, top * (20 + 0.3 * std::abs(std::abs(x) - 5))});
    }
  }
  pin.positions.insert(pin.positions.end(), {0, 0, 0});
  for (std::uint32_t i = 0; i < 24; ++i) {
    const std::uint32_t j = (i + 1) % 24;
    pin.indices.insert(pin.indices.end(), {48, j, i, i, j, 24 + j, i, 24 + j, 24 + i});
  }
  // The top ring's positions between the creases, counter-clockwise seen from above.
  const std::vector<std::vector<std::uint32_t>> flats = {
      {20, 21, 22, 23, 0, 1, 2, 3, 4}, {4, 5, 6, 18, 19, 20}, {6, 7, 8, 16, 17, 18}, {8, 9, 10, 11, 12, 13, 14, 15, 16}};
  for (const auto& flat : flats) {
    for (std::size_t k = 1; k + 1 < flat.size(); ++k) {
      pin.indices.insert(pin.indices.end(), {24 + flat[0], 24 + flat[k], 24 + flat[k + 1]});
    }
  }
  return pin;
}

TEST(RoundFaceEnds, EndShapesTheFitterCannotBuildAreRefusedWithTheirReason) {
  Profile capsule{{0, -5}};
  fixtures::add_arc(capsule, 0, 0, 5, -90, 0, 6);
  fixtures::add_arc(capsule, 0, 10, 5, 0, 90, 6);
  capsule.insert(capsule.begin() + 7, {5, 10});

  struct Case {
    const char* name;
    IndexedMesh mesh;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a capsule with no flat end", fixtures::lathe(capsule, 24), "mesh_planes.rounds_end_to_end_no_flat"},
      {"a pin whose top falls into two valleys", w_topped_pin(), "mesh_planes_gable.valley"},
  };
  for (const Case& c : cases) {
    const MeshPlanes result = fit_mesh_faces(c.mesh.positions, c.mesh.indices, {});
    ASSERT_EQ(result.status, MeshPlanesStatus::round_unfitted) << c.name << ": " << result.reason.key;
    EXPECT_EQ(result.reason.key, c.reason) << c.name << ": " << result.reason.text;
  }
}

// A scanned flat that close to a ball lies on the ball within the tolerance, so only a pass put
// together by hand shows a sphere's neighbour that does not cut it.
TEST(SphereZones, AFlatMustCutTheSphereItBounds) {
  struct Case {
    const char* name;
    double height;  // of the flat z = height over a ball of radius 5
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"a flat within the tolerance of touching", 4.995, "mesh_planes.flat_beside_sphere_cut"},
      {"a flat beyond the ball", 6, "mesh_planes.flat_beside_sphere_cut"},
      {"a flat that cuts it but whose circle the mesh lacks", 4.98, "mesh_planes.sphere_edge_circle_for"},
  };
  for (const Case& c : cases) {
    MeshPlanes result;
    std::vector<std::uint64_t> given_up;
    ScanPass pass(result, MeshPlanesOptions{});
    pass.newly_skipped = &given_up;
    Region top;
    top.normal = {0, 0, 1};
    top.offset = c.height;
    pass.regions = {top};
    pass.flat_face_region = {0};
    pass.flat_face_count = 1;
    pass.round_face_count = 1;
    pass.leftover_face = 2;
    pass.round_regions = {{}};
    RoundSurfaceFit ball;
    ball.sphere = true;
    ball.radius = 5;
    ball.axis = {0, 0, 1};
    perpendicular_frame(ball.axis, ball.perp1, ball.perp2);
    pass.round_surfaces = pass.aligned_rounds = {ball};
    pass.neighbour_faces = {{0}};
    pass.boundary_edges.assign(2, {});
    RoundRelations& rel = pass.relations;
    rel.ground_sphere = rel.sphere_end_loop = {false};
    rel.run_in_by = {{}};
    rel.end_planes = {{0}};
    EXPECT_FALSE(fit_round_faces(pass)) << c.name;
    EXPECT_EQ(result.status, MeshPlanesStatus::round_unfitted) << c.name;
    EXPECT_EQ(result.reason.key, c.reason) << c.name;
  }
}

TEST(WholeRoundFaces, PlainRoundSolidsConvertIntoRecordsOfTheirKind) {
  const IndexedMesh rough = noisy_cylinder();
  struct Case {
    const char* name;
    IndexedMesh mesh;
    double tolerance;
    std::size_t flats, cylinders, cones, spheres, holes;
  };
  const std::vector<Case> cases = {
      {"a cylinder between two flat ends", cylinder(10, 20, 24), 0.01, 2, 1, 0, 0, 0},
      {"the same with noise of a third of the tolerance", rough, 0.05, 2, 1, 0, 0, 0},
      {"a noisy cone running to its point", noisy(fixtures::lathe({{0, 0}, {10, 0}, {0, 20}}, 24)), 0.05, 1, 0, 1, 0, 0},
      {"a noisy dome on a flat base", noisy(ball_between(0, 5)), 0.05, 1, 0, 0, 1, 0},
      {"a cone running to its point", fixtures::lathe({{0, 0}, {10, 0}, {0, 20}}, 24), 0.01, 1, 0, 1, 0, 0},
      {"a frustum", fixtures::lathe({{0, 0}, {10, 0}, {5, 20}, {0, 20}}, 24), 0.01, 2, 0, 1, 0, 0},
      {"a tube, its bore a hole", fixtures::lathe({{5, 0}, {10, 0}, {10, 20}, {5, 20}, {5, 0}}, 24), 0.01, 2, 2, 0, 0, 1},
      {"a pin with one slanted end", slanted_pin(), 0.01, 2, 1, 0, 0, 0},
      {"a stepped shaft", fixtures::lathe({{0, 0}, {10, 0}, {10, 10}, {5, 15}, {5, 25}, {0, 25}}, 24), 0.01, 2, 2, 1, 0,
       0},
      {"a pin with a domed end", fixtures::lathe(domed_pin(), 24), 0.01, 1, 1, 0, 1, 0},
      {"a whole ball", ball_between(-5, 5), 0.01, 0, 0, 0, 1, 0},
      {"a dome on a flat base", ball_between(0, 5), 0.01, 1, 0, 0, 1, 0},
      {"a ball sliced by two parallel flats", ball_between(-3, 4), 0.01, 2, 0, 0, 1, 0},
      {"a tube countersunk at the top", fixtures::lathe({{5, 0}, {10, 0}, {10, 20}, {8, 20}, {5, 17}, {5, 0}}, 24), 0.01,
       2, 2, 1, 0, 2},
  };
  for (const Case& c : cases) {
    MeshPlanesOptions options;
    options.tolerance = c.tolerance;
    const MeshPlanes fitted = fit_mesh_faces(c.mesh.positions, c.mesh.indices, options);
    ASSERT_EQ(fitted.status, MeshPlanesStatus::fitted) << c.name << ": " << fitted.reason.key;
    std::size_t cones = 0, holes = 0;
    for (const RoundFace& face : fitted.round_faces) {
      cones += face.slope != 0.0 ? 1 : 0;
      holes += face.hole ? 1 : 0;
      EXPECT_NEAR(face.span, 2 * std::acos(-1.0), 1e-15) << c.name;
      EXPECT_GT(face.axial_max, face.axial_min + c.tolerance) << c.name;
    }
    EXPECT_EQ(fitted.flat_faces.size(), c.flats) << c.name;
    EXPECT_EQ(fitted.round_faces.size() - cones, c.cylinders) << c.name;
    EXPECT_EQ(cones, c.cones) << c.name;
    EXPECT_EQ(fitted.spheres.size(), c.spheres) << c.name;
    EXPECT_EQ(holes, c.holes) << c.name;
    EXPECT_LE(fitted.max_deviation, c.tolerance) << c.name;
    EXPECT_EQ(fitted.corner_count, 0u) << c.name;
    // Every flat face's loops close on the round faces' curves alone.
    for (const FlatFace& flat : fitted.flat_faces) {
      for (const auto& edges : flat.loop_edges) {
        ASSERT_EQ(edges.size(), 1u) << c.name;
        EXPECT_TRUE(edges[0].is_curve) << c.name;
      }
    }
  }
}

TEST(WholeRoundFaces, RecordsReachFromEndToEnd) {
  // A cylinder's range is its length, without caps.
  const IndexedMesh plain = cylinder(10, 20, 24);
  const MeshPlanes puck = fit_mesh_faces(plain.positions, plain.indices, {});
  ASSERT_EQ(puck.round_faces.size(), 1u);
  EXPECT_NEAR(puck.round_faces[0].axial_max - puck.round_faces[0].axial_min, 20.0, 1e-9);
  EXPECT_NEAR(puck.round_faces[0].radius, 10, 1e-9);
  EXPECT_TRUE(puck.round_faces[0].cap_planes.empty());

  // A cone on its base starts at its point, radius 0, whichever way its axis runs.
  const IndexedMesh pointed = fixtures::lathe({{0, 0}, {10, 0}, {0, 20}}, 24);
  const MeshPlanes cone = fit_mesh_faces(pointed.positions, pointed.indices, {});
  ASSERT_EQ(cone.round_faces.size(), 1u);
  const RoundFace& c = cone.round_faces[0];
  EXPECT_EQ(c.axial_min, 0.0);
  EXPECT_NEAR(c.axial_max, 20.0, 0.01);
  const double apex_radius = c.slope > 0 ? c.radius : c.radius + c.slope * c.axial_max;
  EXPECT_NEAR(apex_radius, 0.0, 1e-9);
  const Point3 apex = c.slope > 0 ? c.base : add3(c.base, scale3(c.axis, c.axial_max));
  EXPECT_NEAR(apex.z, 20.0, 0.01);

  // A pin with a slanted end is capped by its flat end and its slanted cut, each facing the other;
  // the slanted face is bounded by one whole ellipse.
  const IndexedMesh slanted = slanted_pin();
  const MeshPlanes pin = fit_mesh_faces(slanted.positions, slanted.indices, {});
  ASSERT_EQ(pin.round_faces.size(), 1u);
  const RoundFace& p = pin.round_faces[0];
  ASSERT_EQ(p.cap_planes.size(), 2u);
  for (const PlaneItem& cap : p.cap_planes) {
    const Point3 middle = add3(p.base, scale3(p.axis, (p.axial_min + p.axial_max) / 2));
    EXPECT_GT(dot3(sub3(middle, cap.point), cap.normal), 0.0);
  }
  std::size_t ellipses = 0;
  for (const FlatFace& flat : pin.flat_faces) {
    const LoopEdge& e = flat.loop_edges[0][0];
    if (e.minor_radius == 0.0) continue;
    ++ellipses;
    EXPECT_NEAR(e.minor_radius, 10, 1e-9);
    EXPECT_NEAR(e.radius, e.minor_radius * std::sqrt(1 + 0.09), 0.01);
  }
  EXPECT_EQ(ellipses, 1u);

  // A whole ball reaches from pole to pole.
  const IndexedMesh whole = ball_between(-5, 5);
  const MeshPlanes ball = fit_mesh_faces(whole.positions, whole.indices, {});
  ASSERT_EQ(ball.spheres.size(), 1u);
  EXPECT_EQ(ball.spheres[0].latitude_min, -std::acos(-1.0) / 2);
  EXPECT_EQ(ball.spheres[0].latitude_max, std::acos(-1.0) / 2);

  // A ball slice runs between the latitudes of its two cuts, in ascending order.
  const IndexedMesh slice = ball_between(-3, 4);
  const MeshPlanes zone = fit_mesh_faces(slice.positions, slice.indices, {});
  ASSERT_EQ(zone.spheres.size(), 1u);
  const Sphere& s = zone.spheres[0];
  const double low = std::asin(-3.0 / 5.0), high = std::asin(4.0 / 5.0);
  const bool up = s.pole.z > 0;
  EXPECT_NEAR(s.latitude_min, up ? low : -high, 1e-3);
  EXPECT_NEAR(s.latitude_max, up ? high : -low, 1e-3);
  EXPECT_FALSE(s.hole);
}

TEST(WholeRoundFaces, MeetingHeightsOfRoundFacesOnOneAxis) {
  const auto surface = [](double radius, double slope, const Point3& at, bool sphere = false) {
    RoundSurfaceFit s;
    s.axis = {0, 0, 1};
    perpendicular_frame(s.axis, s.perp1, s.perp2);
    s.axis_point = at;
    s.radius = radius;
    s.slope = slope;
    s.sphere = sphere;
    return s;
  };
  struct Case {
    const char* name;
    RoundSurfaceFit first, second;
    std::vector<Point3> samples;  // the second's sample points
    bool met;
    double height;
  };
  const std::vector<Case> cases = {
      {"two coaxial cylinders", surface(5, 0, {}), surface(8, 0, {}), {}, false, 0},
      {"a cylinder meeting a cone", surface(5, 0, {}), surface(10, -0.5, {}), {}, true, 10},
      {"a ball wider than a pin above it", surface(5, 0, {0, 0, 2}, true), surface(3, 0, {}), {{3, 0, 6}, {3, 0, 10}},
       true, 6},
      {"the same pin below the ball", surface(5, 0, {0, 0, 2}, true), surface(3, 0, {}), {{3, 0, -6}, {3, 0, -2}},
       true, -2},
      {"a ball of the pin's radius exactly", surface(3, 0, {0, 0, 2}, true), surface(3, 0, {}), {{3, 0, 0}}, true, 2},
      {"a ball narrower than the pin", surface(2, 0, {0, 0, 2}, true), surface(3, 0, {}), {{3, 0, 0}}, false, 0},
      {"two spheres", surface(5, 0, {}, true), surface(5, 0, {0, 0, 6}, true), {}, true, -3},
      {"two spheres at one centre", surface(5, 0, {}, true), surface(4, 0, {}, true), {}, false, 0},
  };
  for (const Case& c : cases) {
    MeshPlanes result;
    ScanPass pass(result, MeshPlanesOptions{});
    pass.round_face_count = 2;
    pass.aligned_rounds = {c.first, c.second};
    pass.round_samples = {{}, c.samples};
    double t = 0.0;
    EXPECT_EQ(meeting_height(pass, 0, 1, t), c.met) << c.name;
    if (c.met) {
      EXPECT_NEAR(t, c.height, 1e-12) << c.name;
    }
  }
}

// A cylinder of radius 5 about Z (round face 0) between the flats z = 0 and z = 20 (flat faces 0
// and 1), beside a second round face (round face 1, face number 3), worked by hand from its ends on:
// the loops and what lies across them are the case's own, so that shapes a whole mesh never reaches
// past the earlier phases are tried too.
struct HandMadeRound {
  MeshPlanes result;
  std::vector<std::uint64_t> given_up;
  ScanPass pass{result, MeshPlanesOptions{}};
  explicit HandMadeRound(const RoundSurfaceFit& other) {
    pass.newly_skipped = &given_up;
    Region bottom, top;
    bottom.normal = {0, 0, -1};
    top.normal = {0, 0, 1};
    top.offset = 20;
    pass.regions = {bottom, top};
    pass.flat_face_region = {0, 1};
    pass.flat_face_count = 2;
    pass.round_face_count = 2;
    pass.leftover_face = 4;
    RoundSurfaceFit wall;
    wall.axis = {0, 0, 1};
    perpendicular_frame(wall.axis, wall.perp1, wall.perp2);
    wall.radius = 5;
    pass.round_surfaces = pass.aligned_rounds = {wall, other};
    pass.round_regions = {{0}, {1}};
    pass.round_samples = {{{5, 0, 0}, {5, 0, 20}}, {}};
    pass.subjects = {0};
    RoundRelations& rel = pass.relations;
    rel.cross_partner.assign(2, 2);
    rel.end_partner.assign(2, 2);
    rel.partner_marked = rel.ends_on_partner = rel.starts_on_flat = {false, false};
    for (auto* lists : {&rel.crossing_holes, &rel.shared_planes, &rel.run_in_by, &rel.runs_into, &rel.partner_list,
                        &rel.sphere_flats}) {
      lists->assign(2, {});
    }
    rel.side_loops.assign(2, {});
    rel.gable_runs.assign(2, {});
  }
};

TEST(WholeRoundFaces, LoopsThatAreNotOneCircleAtEachEndAreRefused) {
  RoundSurfaceFit wider;  // a cylinder of radius 8 on the same axis
  wider.axis = {0, 0, 1};
  perpendicular_frame(wider.axis, wider.perp1, wider.perp2);
  wider.radius = 8;
  using Loops = std::vector<std::vector<std::uint64_t>>;
  struct Case {
    const char* name;
    Loops across;  // the faces across each loop's edges, three edges a loop
    std::uint32_t corner;  // a vertex of the first loop marked a corner, or 6 for none
    const char* reason;  // nullptr: the face is worked out
  };
  const std::vector<Case> cases = {
      {"a flat at each end", {{0, 0, 0}, {1, 1, 1}}, 6, nullptr},
      {"a coaxial cylinder met end to end", {{0, 0, 0}, {3, 3, 3}}, 6, "mesh_planes.two_rounds_edge_not_circle"},
      {"both ends on one flat (an annular gap)", {{0, 0, 0}, {0, 0, 0}}, 6, "mesh_planes.whole_round_edge_circle"},
      {"three loops for two ends", {{0, 0, 0}, {1, 1, 1}, {1, 1, 1}}, 6, "mesh_planes.whole_round_edge_circle"},
      {"an end passing over two flats", {{0, 0, 1}, {1, 1, 1}}, 6, "mesh_planes.whole_round_end_more"},
      {"an end with a corner on it", {{0, 0, 0}, {1, 1, 1}}, 1, "mesh_planes.whole_round_end_more"},
  };
  for (const Case& c : cases) {
    HandMadeRound made(wider);
    ScanPass& pass = made.pass;
    pass.corner_vertex.assign(3 * c.across.size(), false);
    if (c.corner < pass.corner_vertex.size()) pass.corner_vertex[c.corner] = true;
    pass.vertices.assign(3 * c.across.size(), {5, 0, 0});
    RoundWork w(pass, 0);
    w.nb.ends = {0, 1};
    for (std::uint32_t l = 0; l < c.across.size(); ++l) w.edge_loops.push_back({3 * l, 3 * l + 1, 3 * l + 2});
    w.loop_neighbours = c.across;
    EXPECT_EQ(fit_whole_round_face(w), c.reason == nullptr) << c.name << ": " << made.result.reason.key;
    if (c.reason == nullptr) {
      for (std::uint64_t f : {0, 1}) {
        const auto circle = pass.edge_curves.find({f, 0});
        ASSERT_NE(circle, pass.edge_curves.end()) << c.name;
        EXPECT_TRUE(circle->second.whole) << c.name;
        EXPECT_EQ(circle->second.radius, 5) << c.name;
      }
      continue;
    }
    EXPECT_EQ(made.result.status, MeshPlanesStatus::round_unfitted) << c.name;
    EXPECT_EQ(made.result.reason.key, c.reason) << c.name;
    EXPECT_EQ(made.given_up, std::vector<std::uint64_t>{0}) << c.name;
  }
}

// The ends are read from a list the shape cases fill; one that holds fewer than two, or two that
// lie on top of one another, leave the face no length.
TEST(RoundFaceEnds, AFaceWithoutTwoEndsApartHasNoLength) {
  struct Case {
    const char* name;
    std::vector<double> heights;  // of the flats square to the axis
    bool found;
  };
  const std::vector<Case> cases = {
      {"two flats 20 apart", {0, 20}, true},
      {"a single flat", {0}, false},
      {"two flats half a tolerance apart", {0, 0.005}, false},
  };
  for (const Case& c : cases) {
    HandMadeRound made(RoundSurfaceFit{});
    ScanPass& pass = made.pass;
    pass.regions.resize(c.heights.size());
    pass.flat_face_region.resize(c.heights.size());
    RoundWork w(pass, 0);
    for (std::uint64_t f = 0; f < c.heights.size(); ++f) {
      pass.regions[f].normal = {0, 0, 1};
      pass.regions[f].offset = c.heights[f];
      pass.flat_face_region[f] = f;
      w.nb.ends.push_back(f);
    }
    ASSERT_EQ(find_round_ends(w), c.found) << c.name;
    if (c.found) {
      EXPECT_EQ(w.end_positions, c.heights) << c.name;
      continue;
    }
    EXPECT_EQ(made.result.reason.key, "mesh_planes.round_no_length_between") << c.name;
    EXPECT_EQ(made.result.reason.template_text, "A round face has no length between its ends") << c.name;
  }
}

TEST(SphereZones, APlaneCutsASphereInACircleOrNotAtAll) {
  RoundSurfaceFit ball;
  ball.sphere = true;
  ball.radius = 5;
  ball.axis_point = {1, 2, 3};
  struct Case {
    const char* name;
    Vec3 normal;
    double offset;
    bool cut;
    double radius;
  };
  const std::vector<Case> cases = {
      {"a plane 3 above the centre", {0, 0, 1}, 6, true, 4},
      {"a plane 4 beside it, its normal along x", {-1, 0, 0}, 3, true, 3},
      {"a plane within the tolerance of touching", {0, 0, 1}, 7.995, false, 0},
      {"a plane beyond the sphere", {0, 0, 1}, 9, false, 0},
  };
  for (const Case& c : cases) {
    CutCircle circle;
    ASSERT_EQ(sphere_cut_circle(ball, c.normal, c.offset, 0.01, circle), c.cut) << c.name;
    if (!c.cut) continue;
    EXPECT_NEAR(circle.radius, c.radius, 1e-12) << c.name;
    EXPECT_NEAR(dot3(circle.centre, c.normal), c.offset, 1e-12) << c.name;
    EXPECT_NEAR(length3(sub3(circle.start, ball.axis_point)), 5, 1e-12) << c.name;
    EXPECT_NEAR(dot3(circle.start, c.normal), c.offset, 1e-12) << c.name;
    EXPECT_EQ(circle.normal, c.normal) << c.name;
  }
}

TEST(WholeRoundFaces, PlaneCurvesOfSlantedCuts) {
  const double pi = std::acos(-1.0);
  const auto plane = [](const Vec3& n, double d) {
    Region r;
    r.normal = unit_vector_or_zero(n);
    r.offset = d;
    return r;
  };
  RoundSurfaceFit cylinder5;
  cylinder5.axis = {0, 0, 1};
  perpendicular_frame(cylinder5.axis, cylinder5.perp1, cylinder5.perp2);
  cylinder5.radius = 5;
  RoundSurfaceFit cone = cylinder5;  // radius 5 at z = 0, its point at z = 10
  cone.slope = -0.5;
  const Vec3 tilted{std::sin(pi / 6), 0, std::cos(pi / 6)};
  struct Case {
    const char* name;
    const RoundSurfaceFit* surface;
    Region cut;
    bool whole, hyperbola_allowed, made, hyperbola;
    double radius, minor;
  };
  const std::vector<Case> cases = {
      {"a cylinder cut at 30 degrees", &cylinder5, plane(tilted, 0), true, false, true, false, 5 / std::cos(pi / 6), 5},
      {"a plane along the axis", &cylinder5, plane({1, 0, 0}, 2), false, true, false, false, 0, 0},
      {"a plane square to the axis", &cylinder5, plane({0, 0, 1}, 2), false, true, false, false, 0, 0},
      {"a cone cut past its point", &cone, plane({1, 0, 0.2}, 0), false, true, true, true, 0, 0},
      {"the same cut as a whole end", &cone, plane({1, 0, 0.2}, 0), true, true, false, false, 0, 0},
  };
  for (const Case& c : cases) {
    EdgeCurve curve;
    double low = 0.0, high = 0.0;
    ASSERT_EQ(plane_curve(*c.surface, c.cut, 0.01, c.whole, c.hyperbola_allowed, curve, low, high), c.made) << c.name;
    if (!c.made) continue;
    EXPECT_EQ(curve.hyperbola, c.hyperbola) << c.name;
    EXPECT_EQ(curve.whole, c.whole) << c.name;
    if (c.hyperbola) {
      EXPECT_EQ(low, high) << c.name;
      continue;
    }
    EXPECT_NEAR(curve.radius, c.radius, 1e-12) << c.name;
    EXPECT_NEAR(curve.minor_radius, c.minor, 1e-12) << c.name;
    EXPECT_NEAR(length3(sub3(curve.start, curve.centre)), c.radius, 1e-12) << c.name;
    EXPECT_NEAR(high - low, 2 * 5 * std::tan(pi / 6), 1e-12) << c.name;
  }
}

TEST(CoaxialGroups, MembersShareOneAxisAndSnapToOneAnother) {
  // A shaft stepping down from radius 10 to 5 through a cone: one group on the bottom's normal.
  const auto shaft = run(fixtures::lathe({{0, 0}, {10, 0}, {10, 10}, {5, 15}, {5, 25}, {0, 25}}, 24), Upto::groups);
  const ScanPass& stepped = shaft->pass;
  ASSERT_EQ(stepped.round_face_count, 3u);
  for (std::uint64_t k = 0; k < 3; ++k) {
    const RoundSurfaceFit& s = stepped.aligned_rounds[k];
    EXPECT_EQ(s.axis, stepped.aligned_rounds[0].axis);
    EXPECT_EQ(s.axis_point, stepped.aligned_rounds[0].axis_point);
    EXPECT_NEAR(std::abs(s.axis.z), 1.0, 1e-15);
    EXPECT_LE(s.deviation, 0.01);
  }

  // A pin with a domed end: the dome's centre moves onto the pin's axis and its radius is the
  // pin's, the very same double.
  const auto pin = run(fixtures::lathe(domed_pin(), 24), Upto::groups);
  const ScanPass& domed = pin->pass;
  ASSERT_EQ(domed.round_face_count, 2u);
  const RoundSurfaceFit& wall = domed.aligned_rounds[domed.round_surfaces[0].sphere ? 1 : 0];
  const RoundSurfaceFit& dome = domed.aligned_rounds[domed.round_surfaces[0].sphere ? 0 : 1];
  ASSERT_TRUE(dome.sphere);
  EXPECT_EQ(dome.radius, wall.radius);
  EXPECT_NEAR(length3(sub3(sub3(dome.axis_point, wall.axis_point),
                           scale3(wall.axis, dot3(sub3(dome.axis_point, wall.axis_point), wall.axis)))),
              0.0, 1e-12);
}

TEST(SphereNeighbours, FlatCutsAndCoaxialFacesSortedAndJoined) {
  Profile flat_dome = domed_pin();
  flat_dome.resize(flat_dome.size() - 2);  // the dome stops short of its pole...
  flat_dome.emplace_back(0, flat_dome.back().second);  // ...at a flat square to the pin
  struct Case {
    const char* name;
    IndexedMesh mesh;
    std::size_t flats;  // end planes of the sphere
    std::size_t group;  // round faces in the sphere's axis group
  };
  const std::vector<Case> cases = {
      {"a dome on a base", ball_between(-3, 5), 1, 1},
      {"a ball sliced by two parallel flats", ball_between(-3, 4), 2, 1},
      {"a pin with a domed end", fixtures::lathe(domed_pin(), 24), 0, 2},
      {"a domed pin cut flat at the top", fixtures::lathe(flat_dome, 24), 1, 2},
  };
  for (const Case& c : cases) {
    const auto r = run(c.mesh, Upto::groups);
    const ScanPass& pass = r->pass;
    std::uint64_t sphere = pass.round_face_count;
    for (std::uint64_t k = 0; k < pass.round_face_count; ++k) {
      if (pass.round_surfaces[k].sphere) sphere = k;
    }
    ASSERT_LT(sphere, pass.round_face_count) << c.name;
    EXPECT_FALSE(pass.relations.ground_sphere[sphere]) << c.name;
    EXPECT_EQ(pass.relations.end_planes[sphere].size(), c.flats) << c.name;
    std::size_t group = 0;
    std::vector<std::uint64_t> parent = pass.relations.axis_parent;
    const auto root = [&](std::uint64_t k) { return axis_group_root(parent, k); };
    for (std::uint64_t k = 0; k < pass.round_face_count; ++k) group += root(k) == root(sphere) ? 1 : 0;
    EXPECT_EQ(group, c.group) << c.name;
  }
}

// A shaft of radius 5 about Z between end caps at z = 0 and z = 20 (flat faces 1 and 2; round face
// 1), and a hole of radius 1 (round face 0) drilled into its side along `hole_axis` with a flat
// bottom square to it (flat face 0). One triangle per round face tells which way each faces.
struct DrilledShaft {
  MeshPlanes result;
  ScanPass pass{result, MeshPlanesOptions{}};
  explicit DrilledShaft(const Vec3& hole_axis, std::vector<std::uint64_t> hole_flats = {0}) {
    const auto plane = [](const Vec3& n, double d) {
      Region r;
      r.normal = n;
      r.offset = d;
      return r;
    };
    pass.regions = {plane(hole_axis, 3), plane({0, 0, -1}, 0), plane({0, 0, 1}, 20), plane(hole_axis, 2)};
    pass.flat_face_region = {0, 1, 2, 3};
    pass.flat_face_count = 4;
    pass.round_face_count = 2;
    pass.leftover_face = 6;
    RoundSurfaceFit hole, shaft;
    hole.axis = hole_axis;
    hole.radius = 1;
    shaft.axis = {0, 0, 1};
    shaft.radius = 5;
    perpendicular_frame(hole.axis, hole.perp1, hole.perp2);
    perpendicular_frame(shaft.axis, shaft.perp1, shaft.perp2);
    pass.round_surfaces = {hole, shaft};
    hole_flats.push_back(5);
    pass.neighbour_faces = {hole_flats, {1, 2, 4}};
    pass.round_samples = {{{3, 1, 0}}, {{5, 0, 0}, {5, 0, 20}}};
    pass.round_area = {1, 10};
    // The hole's triangle faces its axis, the shaft's faces away from its own.
    const Vec3 side = cross3(hole_axis, {0, 1, 0});
    pass.vertices = {add3({0, 0, 10}, side), add3(add3({0, 0, 10}, side), hole_axis), add3({0, 1, 10}, side),
                     {5, 0, 0}, {5, 1, 0}, {5, 0, 1}};
    pass.triangles = {{0, 1, 2}, {3, 4, 5}};
    pass.area_normals = {scale3(side, -1.0), {1, 0, 0}};
    pass.face_of = {4, 5};
    pass.boundary_edges.assign(6, {});
  }
};

TEST(CrossHoles, AHoleRunningIntoAShaftsSideIsPairedWithIt) {
  struct Case {
    const char* name;
    Vec3 hole_axis;
    std::vector<std::uint64_t> hole_flats;
    bool paired;
  };
  const std::vector<Case> cases = {
      {"a radial blind hole", {1, 0, 0}, {0}, true},
      {"a hole with two flat ends clear of the shaft", {1, 0, 0}, {0, 3}, false},
      {"a hole on the shaft's axis", {0, 0, 1}, {0}, false},
  };
  for (const Case& c : cases) {
    DrilledShaft drilled(c.hole_axis, c.hole_flats);
    ScanPass& pass = drilled.pass;
    std::vector<std::uint64_t> given_up;
    pass.newly_skipped = &given_up;
    relate_round_faces(pass);
    const RoundRelations& rel = pass.relations;
    EXPECT_FALSE(rel.convex[0]) << c.name;
    EXPECT_TRUE(rel.convex[1]) << c.name;
    EXPECT_EQ(rel.cross_partner[0], c.paired ? 1u : 2u) << c.name;
    EXPECT_EQ(rel.crossing_holes[1], c.paired ? std::vector<std::uint64_t>{0} : std::vector<std::uint64_t>{}) << c.name;
    if (c.paired) EXPECT_EQ(rel.end_planes[0], std::vector<std::uint64_t>{0}) << c.name;
  }
}

// The same shaft with a pin of radius 1 along X standing out of its side to a flat end at x = 8:
// the pin's boundary where it meets the shaft runs once round the pin's axis.
struct PinnedShaft : DrilledShaft {
  PinnedShaft() : DrilledShaft({1, 0, 0}) {
    pass.round_surfaces[0].axis_point = {0, 0, 10};
    pass.regions[0].offset = 8;
    pass.neighbour_faces[0] = {0, 5};
    pass.vertices.clear();
    const double pi = std::acos(-1.0);
    for (double x : {4.9, 8.0}) {
      for (int k = 0; k < 8; ++k) pass.vertices.push_back({x, std::cos(pi * k / 4), 10 + std::sin(pi * k / 4)});
    }
    // One triangle of the pin facing away from its axis, one of the shaft facing away from its own.
    pass.vertices.insert(pass.vertices.end(), {{6, 0, 11}, {7, 0, 11}, {6, 1, 11}, {5, 0, 0}, {5, 1, 0}, {5, 0, 1}});
    pass.triangles = {{16, 17, 18}, {19, 20, 21}};
    pass.area_normals = {{0, 0, 1}, {1, 0, 0}};
    for (std::uint32_t k = 0; k < 8; ++k) {
      const std::uint32_t next = (k + 1) % 8;
      pass.boundary_edges[4][k] = {next, 5};           // the pin along the shaft
      pass.boundary_edges[4][8 + next] = {8 + k, 0};   // the pin along its end
      pass.boundary_edges[5][next] = {k, 4};           // the shaft round the pin
    }
  }
};

TEST(CrossingRoundFaces, APinRunsIntoTheShaftsSideAndBothReadItAlike) {
  PinnedShaft pinned;
  ScanPass& pass = pinned.pass;
  std::vector<std::uint64_t> given_up;
  pass.newly_skipped = &given_up;
  ASSERT_TRUE(relate_round_faces(pass)) << pinned.result.reason.key;
  const RoundRelations& rel = pass.relations;
  EXPECT_TRUE(rel.convex[0]);
  EXPECT_EQ(rel.cross_partner[0], 2u);
  EXPECT_EQ(rel.runs_into[0], std::vector<std::uint64_t>{1});
  EXPECT_EQ(rel.run_in_by[1], std::vector<std::uint64_t>{0});
  EXPECT_TRUE(rel.runs_into[1].empty());
  EXPECT_EQ(rel.end_planes[0], std::vector<std::uint64_t>{0});

  // Read from one side only, the crossing is refused naming both faces.
  PinnedShaft one_sided;
  for (std::uint32_t k = 0; k < 8; ++k) one_sided.pass.boundary_edges[5].erase(k);
  one_sided.pass.neighbour_faces[1] = {1, 2};
  one_sided.pass.newly_skipped = &given_up;
  EXPECT_FALSE(relate_round_faces(one_sided.pass));
  EXPECT_EQ(one_sided.result.status, MeshPlanesStatus::round_unfitted);
  EXPECT_EQ(one_sided.result.reason.key, "mesh_planes_crossing.not_fitted");
  EXPECT_EQ(one_sided.pass.subjects, (std::vector<std::uint64_t>{0, 1}));
}

// Two planes, z = 0 and x = 3, a cylinder of radius 5 about Z and a piece of it fitted 0.2 wide.
struct CornerPass {
  MeshPlanes result;
  ScanPass pass{result, MeshPlanesOptions{}};
  CornerPass() {
    Region floor, wall;
    floor.normal = {0, 0, 1};
    wall.normal = {1, 0, 0};
    wall.offset = 3;
    pass.regions = {floor, wall};
    pass.flat_face_region = {0, 1};
    pass.flat_face_count = 2;
    pass.round_face_count = 2;
    pass.leftover_face = 4;
    RoundSurfaceFit shaft;
    shaft.axis = {0, 0, 1};
    shaft.radius = 5;
    RoundSurfaceFit piece = shaft;
    piece.radius = 5.2;
    pass.aligned_rounds = {shaft, piece};
    pass.relations.shaft_of = {2, 2};
    pass.vertices = {{3.1, 3.9, 0.05}};
    pass.vertex_faces = {{0, 1, 2}};
  }
};

TEST(CornerRelaxation, ACornerSettlesWhereItsFacesMeetOrIsRefused) {
  struct Case {
    const char* name;
    std::vector<std::uint64_t> faces;
    std::uint64_t extra;
    bool placed;
  };
  const std::vector<Case> cases = {
      {"two planes and a cylinder", {0, 1, 2}, 2, true},
      {"the same with the cylinder as the extra face", {0, 1}, 2, true},
      {"a piece of a shaft stands for the shaft", {0, 1, 3}, 3, true},
      {"two faces only", {0, 2}, 2, false},
      {"a face left as mesh", {0, 1, 2}, 4, false},
  };
  for (const Case& c : cases) {
    CornerPass corner;
    if (std::string(c.name).find("piece") != std::string::npos) corner.pass.relations.shaft_of = {2, 0};
    corner.pass.vertex_faces = {c.faces};
    Point3 at;
    EXPECT_EQ(relax_corner(corner.pass, 0, c.extra, at), c.placed) << c.name;
    if (!c.placed) continue;
    EXPECT_NEAR(at.x, 3.0, 1e-9) << c.name;
    EXPECT_NEAR(at.y, 4.0, 1e-9) << c.name;
    EXPECT_NEAR(at.z, 0.0, 1e-9) << c.name;
  }
}

TEST(RoundFaceDriver, APartialConversionLeavesTheRoundFacesItGivesUpAsMesh) {
  const IndexedMesh shaft = w_topped_pin();
  MeshPlanesOptions options;
  options.partial = true;
  MeshPlanes first;
  std::vector<std::uint64_t> given_up;
  mesh_planes(first, shaft.positions, shaft.indices, options, {}, given_up);
  ASSERT_EQ(first.status, MeshPlanesStatus::round_unfitted);
  EXPECT_EQ(given_up.size(), 24u);

  // The second pass, with the wall's regions skipped, numbers the regions as the first did.
  MeshPlanes second;
  std::vector<std::uint64_t> again;
  mesh_planes(second, shaft.positions, shaft.indices, options, given_up, again);
  EXPECT_EQ(second.region_count, first.region_count);
  ASSERT_EQ(second.status, MeshPlanesStatus::partial) << second.reason.key;
  const MeshPlanes driven = fit_mesh_faces(shaft.positions, shaft.indices, options);
  EXPECT_EQ(driven.flat_faces, second.flat_faces);
  EXPECT_EQ(driven.leftover_positions, second.leftover_positions);
  EXPECT_EQ(second.flat_faces.size(), 5u);
  EXPECT_EQ(second.leftover_triangles, 48u);
  EXPECT_TRUE(second.round_faces.empty());

  // Without partial the driver runs one pass only.
  options.partial = false;
  const MeshPlanes refused = fit_mesh_faces(shaft.positions, shaft.indices, options);
  EXPECT_EQ(refused.status, MeshPlanesStatus::round_unfitted);
  EXPECT_EQ(refused.reason.key, first.reason.key);
}

}  // namespace round_faces_test
}  // namespace kelvo::mesh::scan
