// Exact solids meshed as body.to_mesh meshes them, read back by the scan fitter and built and sewn
// again: one of every shape the walk over the round faces tells apart, each coming back as a solid
// of its source's volume; the corners of a cylinder cut through along its length; the caps and
// notches of slanted, grooved, stepped and lens-shaped ends; and the ends the fitter refuses.
#include <gtest/gtest.h>

#include <BRepPrimAPI_MakeCone.hxx>

#include <algorithm>
#include <cmath>
#include <string>

#include "kernel/mass_properties.hpp"
#include "mesh/mesh_planes.hpp"
#include "scanned_shapes.hpp"

namespace kelvo::kernel::scanned_end_shapes_test {

using mesh::MeshPlanes;
using mesh::MeshPlanesStatus;
using test::cut_beyond;

using test::fitted_scan;

TopoDS_Shape cylinder(double radius, double height) { return BRepPrimAPI_MakeCylinder(radius, height).Shape(); }

// A cylinder of radius 5, 40 long, cut along its whole length by the plane through (1, y, 20) that
// runs 10 degrees off its axis, the side beyond it cut away.
TopoDS_Shape through_cut_cylinder() {
  const double lean = std::tan(10 * M_PI / 180);
  return cut_beyond(cylinder(5, 40), {{1 - 30 * lean, -10}, {1 + 30 * lean, 50}, {20, 50}, {20, -10}});
}
// A cylinder of radius 10, 20 high, its top cut away above the outline (x, z pairs).
TopoDS_Shape topped(const std::vector<std::pair<double, double>>& top) {
  std::vector<std::pair<double, double>> outline = top;
  outline.insert(outline.end(), {{15, 30}, {-15, 30}});
  return cut_beyond(cylinder(10, 20), outline);
}
TopoDS_Shape roofed() { return topped({{-15, 11.25}, {0, 15}, {15, 11.25}}); }
TopoDS_Shape v_notched() { return topped({{-15, 18.75}, {0, 15}, {15, 18.75}}); }
// A cylinder of radius 5, 20 high, stepping down at its top from z = 20 to z = 15 beyond x = 2.
TopoDS_Shape stepped() { return cut_beyond(cylinder(5, 20), {{2, 15}, {10, 15}, {10, 30}, {2, 30}}); }
// A cylinder of radius 5 closed by the two planes |z - 20| = x + 2 alone, meeting across it.
TopoDS_Shape lens() {
  return cut_beyond(cylinder(5, 40), {{-2, 20}, {10, 32}, {10, 50}, {-10, 50}, {-10, -10}, {10, -10}, {10, 8}});
}
// A cylinder of radius 5, 40 long, with a V-groove along Y cut into its side: x > 2 + |z - 20|.
TopoDS_Shape grooved() { return cut_beyond(cylinder(5, 40), {{2, 20}, {10, 28}, {10, 12}}); }
// The roofed cylinder halved along its axis, beyond y = 0.
TopoDS_Shape halved(const TopoDS_Shape& whole) {
  return test::with_cut_away(whole, BRepPrimAPI_MakeBox(gp_Pnt(-20, 0, -5), 40, 20, 40).Shape());
}

struct Kinds {
  std::size_t flats, cylinders, cones, spheres;
};
Kinds kinds_of(const MeshPlanes& fit) {
  Kinds k{fit.flat_faces.size(), 0, 0, fit.spheres.size()};
  for (const mesh::RoundFace& face : fit.round_faces) ++(face.slope == 0.0 ? k.cylinders : k.cones);
  return k;
}

TEST(ScannedEndShapes, EveryShapeTheRoundFaceWalkTellsApartComesBackAsASolidOfTheSourcesVolume) {
  const TopoDS_Shape frustum = BRepPrimAPI_MakeCone(2, 6, 8).Shape();
  const TopoDS_Shape wide_frustum = BRepPrimAPI_MakeCone(4, 8, 8).Shape();
  const std::vector<std::pair<double, double>> beyond_x3 = {{3, -5}, {20, -5}, {20, 30}, {3, 30}};
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    Kinds kinds;
  };
  const std::vector<Case> cases = {
      {"a ball ground flat on three sides", test::ball_cut_by({{gp::DX(), 8}, {gp::DY(), 8}, {gp::DZ(), 8}}), {3, 0, 0, 1}},
      {"a ball bored off its centre, and its bore", test::bored_ball_shape(), {0, 1, 0, 1}},
      {"a ball sliced between two flats", test::ball_cut_by({{gp::DZ(), 6}, {-gp::DZ(), 4}}), {2, 0, 0, 1}},
      {"a peg whose flat top runs into a ball", test::pegged_ball_shape(), {1, 1, 0, 1}},
      {"a hole across a shaft", test::cross_holed_shaft_shape(), {2, 2, 0, 0}},
      {"a cylinder cut through along its length", through_cut_cylinder(), {3, 1, 0, 0}},
      {"a lens", lens(), {2, 1, 0, 0}},
      {"a cylinder with a stepped end", stepped(), {4, 1, 0, 0}},
      {"a half cylinder with a roof", halved(roofed()), {4, 1, 0, 0}},
      {"a frustum cut across its wide end", cut_beyond(frustum, beyond_x3), {3, 0, 1, 0}},
      {"a frustum cut along its length", cut_beyond(wide_frustum, beyond_x3), {3, 0, 1, 0}},
      {"a D-shaft", cut_beyond(cylinder(10, 20), beyond_x3), {3, 1, 0, 0}},
      {"a cylinder", cylinder(10, 20), {2, 1, 0, 0}},
      {"a cylinder grooved between its ends", grooved(), {4, 1, 0, 0}},
      {"a pin with a roof", roofed(), {3, 1, 0, 0}},
      {"a pin with a V-notched end", v_notched(), {3, 1, 0, 0}},
      {"a pin whose end is a ridge notched by a V", topped({{-15, 15}, {-4, 17}, {4, 15}, {15, 17}}), {4, 1, 0, 0}},
  };
  for (const Case& c : cases) {
    const MeshPlanes fit = fitted_scan(c.shape);
    ASSERT_EQ(fit.status, MeshPlanesStatus::fitted) << c.name << ": " << fit.reason.key;
    const Kinds k = kinds_of(fit);
    EXPECT_EQ(k.flats, c.kinds.flats) << c.name;
    EXPECT_EQ(k.cylinders, c.kinds.cylinders) << c.name;
    EXPECT_EQ(k.cones, c.kinds.cones) << c.name;
    EXPECT_EQ(k.spheres, c.kinds.spheres) << c.name;
    EXPECT_LE(fit.max_deviation, 0.01) << c.name;
    KernelError error;
    const Solid solid = test::solid_of(fit, 0.01, error);
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    KernelError measured;
    const MassProperties exact = mass_properties(test::body(c.shape), measured);
    const MassProperties built = mass_properties(solid.shape, measured);
    EXPECT_NEAR(built.volume, exact.volume, 0.01 * exact.area) << c.name;
  }
}

double off_plane(const mesh::FlatFace& face, const Point3& p) { return std::abs(dot3(face.normal, p) - face.offset); }

TEST(ScannedEndShapes, AThroughCutsFourCornersLieOnTheCylinderAndTheirTwoPlanes) {
  const MeshPlanes fit = fitted_scan(through_cut_cylinder());
  ASSERT_EQ(fit.status, MeshPlanesStatus::fitted) << fit.reason.key;
  ASSERT_EQ(fit.round_faces.size(), 1u);
  EXPECT_EQ(fit.corner_count, 4u);
  const mesh::RoundFace& wall = fit.round_faces[0];
  EXPECT_NEAR(wall.span, 2 * M_PI, 1e-12);
  EXPECT_EQ(wall.cap_planes.size(), 3u);  // the slanted face and both ends, each facing the kept side
  EXPECT_TRUE(wall.notches.empty());
  const double s10 = std::sin(10 * M_PI / 180);
  const mesh::FlatFace* slanted = nullptr;
  for (const mesh::FlatFace& face : fit.flat_faces) {
    if (std::abs(face.normal.z) < 0.5) slanted = &face;
  }
  ASSERT_NE(slanted, nullptr);
  ASSERT_EQ(slanted->loops.size(), 1u);
  ASSERT_EQ(slanted->loops[0].size(), 4u);
  std::size_t ellipses = 0;
  for (const mesh::LoopEdge& edge : slanted->loop_edges[0]) {
    if (!edge.is_curve) continue;
    ++ellipses;
    EXPECT_NEAR(edge.minor_radius, 5, 1e-6);
    EXPECT_NEAR(edge.radius, 5 / s10, 1e-6);  // the plane runs 10 degrees off the axis
    EXPECT_NEAR(std::hypot(edge.major_direction.x, edge.major_direction.y, edge.major_direction.z), 1, 1e-12);
  }
  EXPECT_EQ(ellipses, 2u);
  for (const Point3& p : slanted->loops[0]) {
    EXPECT_NEAR(std::hypot(p.x, p.y), 5, 1e-9);
    EXPECT_LE(off_plane(*slanted, p), 1e-9);
    EXPECT_TRUE(std::abs(p.z) < 1e-9 || std::abs(p.z - 40) < 1e-9) << p.z;
  }
  // Each end is bounded by an arc of its circle and the straight line the slanted face cuts.
  for (const mesh::FlatFace& end : fit.flat_faces) {
    if (&end == slanted) continue;
    ASSERT_EQ(end.loops.size(), 1u);
    ASSERT_EQ(end.loops[0].size(), 2u);
    const auto arc = std::find_if(end.loop_edges[0].begin(), end.loop_edges[0].end(),
                                  [](const mesh::LoopEdge& e) { return e.is_curve; });
    ASSERT_NE(arc, end.loop_edges[0].end());
    EXPECT_EQ(arc->minor_radius, 0.0);
    EXPECT_NEAR(arc->radius, 5, 1e-6);
    for (const Point3& p : end.loops[0]) {
      EXPECT_TRUE(std::find(slanted->loops[0].begin(), slanted->loops[0].end(), p) != slanted->loops[0].end());
    }
  }
}

// Whether p lies in the region a notch cuts away: on the side every one of its planes points to.
bool in_notch(const std::vector<mesh::PlaneItem>& notch, const Point3& p) {
  return std::all_of(notch.begin(), notch.end(), [&](const mesh::PlaneItem& plane) {
    return dot3(plane.normal, {p.x - plane.point.x, p.y - plane.point.y, p.z - plane.point.z}) > 0.0;
  });
}

TEST(ScannedEndShapes, ValleysGroovesAndNearerLevelsOfStepsAreNotchesWhereRidgesAndLensesAreCaps) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::size_t caps;
    std::vector<std::size_t> notch_sizes;
    std::vector<Point3> cut_away, kept;  // points in the notch, and points on the face's own side
  };
  const std::vector<Case> cases = {
      {"a pin with a roof", roofed(), 3, {}, {}, {}},
      {"a pin with a V-notched end", v_notched(), 1, {2}, {{0, 0, 18}, {9, 0, 19}, {0, 0, 30}}, {{0, 0, 14}, {9, 0, 17}}},
      {"a cylinder grooved between its ends", grooved(), 2, {3}, {{4.5, 0, 20}, {4, 0, 21}}, {{1, 0, 20}, {-4.5, 0, 20}, {4, 0, 24}}},
      {"a cylinder with a stepped end", stepped(), 2, {2}, {{4, 0, 18}, {3, 2, 19}}, {{1, 0, 18}, {4, 0, 12}}},
      {"a lens", lens(), 2, {}, {}, {}},
  };
  for (const Case& c : cases) {
    const MeshPlanes fit = fitted_scan(c.shape);
    ASSERT_EQ(fit.status, MeshPlanesStatus::fitted) << c.name << ": " << fit.reason.key;
    ASSERT_EQ(fit.round_faces.size(), 1u) << c.name;
    const mesh::RoundFace& wall = fit.round_faces[0];
    EXPECT_EQ(wall.cap_planes.size(), c.caps) << c.name;
    ASSERT_EQ(wall.notches.size(), c.notch_sizes.size()) << c.name;
    for (std::size_t n = 0; n < wall.notches.size(); ++n) {
      EXPECT_EQ(wall.notches[n].size(), c.notch_sizes[n]) << c.name;
      for (const Point3& p : c.cut_away) EXPECT_TRUE(in_notch(wall.notches[n], p)) << c.name << " " << p.x << " " << p.z;
      for (const Point3& p : c.kept) EXPECT_FALSE(in_notch(wall.notches[n], p)) << c.name << " " << p.x << " " << p.z;
    }
  }
  // A lens is open where its facets are not: its span starts on the far side of the axis from them.
  const MeshPlanes lens_fit = fitted_scan(lens());
  EXPECT_LT(lens_fit.round_faces[0].span_start.x, -0.99);
}

TEST(ScannedEndShapes, EndsTheFitterCannotReadAreRefusedWithTheirReason) {
  const std::vector<std::pair<double, double>> w_top = {{-15, 17}, {-5, 15}, {0, 17}, {5, 15}, {15, 17}};
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    const char* reason;
  };
  const std::vector<Case> cases = {
      {"an end of two valleys and a ridge", topped(w_top), "mesh_planes_gable.valley"},
      {"the same end on a half cylinder", halved(topped(w_top)), "mesh_planes_gable.valley"},
      {"a step whose two risers are two planes, each met once",
       test::with_cut_away(cylinder(5, 20), BRepPrimAPI_MakeBox(gp_Pnt(2, 1, 15), 10, 10, 10).Shape()),
       "mesh_planes_step.not_fitted"},
  };
  for (const Case& c : cases) {
    const MeshPlanes fit = fitted_scan(c.shape);
    ASSERT_EQ(fit.status, MeshPlanesStatus::round_unfitted) << c.name << ": " << fit.reason.key;
    EXPECT_EQ(fit.reason.key, c.reason) << c.name;
  }
}

}  // namespace kelvo::kernel::scanned_end_shapes_test
