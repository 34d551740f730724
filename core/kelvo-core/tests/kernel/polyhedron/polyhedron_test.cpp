/*
 * Feeds hand-written face records to polyhedron_solid and polyhedron_sheet and inspects the shapes
 * that come back. Good records must sew into valid shapes whose volume or area matches a formula,
 * or a separately built body, and whose surfaces are of the expected kinds. Bad records must give
 * an empty result, a key and a kind, and where it matters the number of the face at fault. Faces
 * are passed as three lists, flat, round and spherical, and are numbered through them in that
 * order.
 */
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepAlgoAPI_Cut.hxx>
#include <BRepCheck_Analyzer.hxx>
#include <BRepGProp.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <GProp_GProps.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <gp_Ax2.hxx>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "kernel/polyhedron.hpp"
#include "polyhedron_records.hpp"
#include "shape/shape_checks.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"

namespace kelvo::kernel::polyhedron_test {

using test::box_faces;
using test::circle_edge;
using test::cut_cylinder;
using test::disc;
using test::flat_polygon;
using test::kNaN;
using test::shaft_ends;
using test::shaft_with_cross_hole;

// The three face lists of one polyhedron.
struct Faces {
  // Cases that leave out the later lists get them empty.
  std::vector<FlatFace> flat;
  std::vector<RoundFace> round;
  std::vector<SphereFace> spheres;
};

// Faces of a result by the kind of their surface.
struct FaceKinds {
  int planes = 0;
  int cylinders = 0;
  int cones = 0;
  int spheres = 0;

  // Lets a test compare all four counts at once.
  bool operator==(const FaceKinds&) const = default;
};

FaceKinds face_kinds(const TopoDS_Shape& shape) {
  FaceKinds kinds;
  for (TopExp_Explorer explorer(shape, TopAbs_FACE); explorer.More(); explorer.Next()) {
    switch (BRepAdaptor_Surface(TopoDS::Face(explorer.Current())).GetType()) {
      case GeomAbs_Plane:
        ++kinds.planes;
        break;
      case GeomAbs_Cylinder:
        ++kinds.cylinders;
        break;
      case GeomAbs_Cone:
        ++kinds.cones;
        break;
      case GeomAbs_Sphere:
        ++kinds.spheres;
        break;
      // Other surfaces are not counted, so a face built on one shows up as a missing plane,
      // cylinder, cone or sphere.
      default:
        break;
    }
  }
  return kinds;
}

// The result is signed: a solid whose faces point inward measures negative. Comparing it with a
// positive volume therefore also checks the orientation.
double volume(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::VolumeProperties(shape, properties);
  return properties.Mass();
}

double area(const TopoDS_Shape& shape) {
  GProp_GProps properties;
  BRepGProp::SurfaceProperties(shape, properties);
  return properties.Mass();
}

// The three faces on the coordinate planes come first and the slanted one last, so removing the
// last record opens the slanted side. That face's normal is not of unit length.
std::vector<FlatFace> tetrahedron_faces() {
  const Point3 o{0, 0, 0}, x{10, 0, 0}, y{0, 10, 0}, z{0, 0, 10};
  return {flat_polygon({0, 0, -1}, {o, y, x}), flat_polygon({0, -1, 0}, {o, x, z}),
          flat_polygon({-1, 0, 0}, {o, z, y}), flat_polygon({1, 1, 1}, {x, y, z})};
}

// Cuts the same body out of primitives, as crossing cylinders have no simple volume formula. The
// drill runs from x = -8 to 8, past the shaft's radius of 5 on both sides, like the end planes of
// the record it is compared with.
double shaft_with_cross_hole_volume() {
  BRepAlgoAPI_Cut cut(
      BRepPrimAPI_MakeCylinder(5, 20).Shape(),
      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(-8, 0, 10), gp_Dir(1, 0, 0)), 2, 16).Shape());
  return volume(cut.Shape());
}

// A sphere of radius 10 about the origin, cut by the XY plane, keeping the side of `own`.
SphereFace capped_sphere(const Point3& own) {
  SphereFace sphere;
  sphere.axis = {0, 0, 1};
  sphere.seam = {1, 0, 0};
  sphere.radius = 10;
  // The latitudes run from pole to pole, so the cut comes from the circle below and not from this
  // range.
  sphere.lowest = -M_PI / 2;
  sphere.highest = M_PI / 2;
  // A whole circle needs just one corner, where it starts and ends. The plane of that circle cuts
  // the sphere, and `own` decides which side stays: (0, 6, 8) keeps the upper half and (0, 6, -8)
  // the lower.
  sphere.loops = {{{10, 0, 0}}};
  sphere.edges = {{circle_edge({0, 0, 0}, {0, 0, 1}, 10)}};
  sphere.own_point = own;
  return sphere;
}

TEST(PolyhedronSolid, SewsFaceRecordsIntoValidSolidsOfTheRightVolume) {
  struct Case {
    const char* name;
    Faces faces;
    double volume;
    std::size_t solids;
    FaceKinds kinds;
  };
  std::vector<FlatFace> nested = box_faces({0, 0, 0}, {10, 10, 10});
  // The inner box is given with outward normals as well, yet it must come out as a hollow: 1000 -
  // 8, one solid, twelve faces.
  for (const FlatFace& face : box_faces({3, 3, 3}, {5, 5, 5})) nested.push_back(face);
  std::vector<FlatFace> apart = box_faces({0, 0, 0}, {10, 10, 10});
  // The boxes leave a gap of 10 between them, so they must become two solids instead of one with a
  // cavity.
  for (const FlatFace& face : box_faces({20, 0, 0}, {30, 10, 10})) apart.push_back(face);
  // The discs start a quarter turn away from the cut cylinder's seam; the rims it left move them.
  const std::vector<FlatFace> cylinder_ends{disc({0, 0, 0}, {0, 0, -1}, 5, {0, 5, 0}),
                                            disc({0, 0, 10}, {0, 0, 1}, 5, {0, 5, 10})};
  RoundFace plain_cylinder = cut_cylinder(5, 10);
  // Without end planes the cylinder runs from 0 to its end by itself, and the discs must start at
  // the seam point (5, 0).
  plain_cylinder.end_planes.clear();
  plain_cylinder.sweep = 7;  // more than a turn is a turn
  const std::vector<FlatFace> plain_ends{disc({0, 0, 0}, {0, 0, -1}, 5, {5, 0, 0}),
                                         disc({0, 0, 10}, {0, 0, 1}, 5, {5, 0, 10})};
  RoundFace frustum = plain_cylinder;
  // The radius changes by the slope for each millimetre of height: 5 - 0.2 * 10 = 3 at the top,
  // hence the smaller upper disc. The volume is 10 * pi / 3 * (25 + 15 + 9) = 490 * pi / 3.
  frustum.slope = -0.2;
  RoundFace pointed = plain_cylinder;
  // Here the radius reaches 5 - 0.5 * 10 = 0 exactly at the end, so the cone closes itself and
  // needs only the lower disc.
  pointed.slope = -0.5;
  const std::vector<FlatFace> frustum_ends{disc({0, 0, 0}, {0, 0, -1}, 5, {5, 0, 0}),
                                           disc({0, 0, 10}, {0, 0, 1}, 3, {3, 0, 10})};
  SphereFace ball = capped_sphere({0, 6, 8});
  ball.loops.clear();
  ball.edges.clear();
  // Latitudes beyond a quarter turn stop at the poles: 2 is more than pi / 2, about 1.57, and the
  // result must still be one whole ball.
  ball.lowest = -2;
  ball.highest = 2;
  // A cylinder whose top is a whole ball it meets along a curve: the ball's lower half is its own.
  RoundFace post = cut_cylinder(5, 10);
  SphereFace dome = ball;
  dome.radius = 5;
  dome.centre = {0, 0, 10};
  // Crossings are indices into the list of round faces; 0 is the post.
  dome.crossings = {0};

  // The closing disc faces away from the half that is kept: down under the upper half, up over the
  // lower one.
  const FlatFace equator_down = disc({0, 0, 0}, {0, 0, -1}, 10, {10, 0, 0});
  const FlatFace equator_up = disc({0, 0, 0}, {0, 0, 1}, 10, {10, 0, 0});

  // Expected kinds are in the order planes, cylinders, cones, spheres. The domed post gets no top
  // disc: the lower half of its ball lies inside the post, so the cylinder's 250 * pi grows by
  // half a ball of radius 5, 250 * pi / 3.
  const Case cases[] = {
      {"a cube", {box_faces({0, 0, 0}, {10, 10, 10})}, 1000, 1, {6, 0, 0, 0}},
      {"a cube inside out", {box_faces({0, 0, 0}, {10, 10, 10}, true)}, 1000, 1, {6, 0, 0, 0}},
      {"a cube within a cube", {nested}, 1000 - 8, 1, {12, 0, 0, 0}},
      {"two cubes apart", {apart}, 2000, 2, {12, 0, 0, 0}},
      {"a cylinder cut by its end faces", {cylinder_ends, {cut_cylinder(5, 10)}}, 250 * M_PI, 1,
       {2, 1, 0, 0}},
      {"a plain cylinder", {plain_ends, {plain_cylinder}}, 250 * M_PI, 1, {2, 1, 0, 0}},
      {"a plain cone", {frustum_ends, {frustum}}, 490 * M_PI / 3, 1, {2, 0, 1, 0}},
      {"a plain cone up to its point", {{plain_ends[0]}, {pointed}}, 250 * M_PI / 3, 1,
       {1, 0, 1, 0}},
      {"a hemisphere", {{equator_down}, {}, {capped_sphere({0, 6, 8})}}, 2000 * M_PI / 3, 1,
       {1, 0, 0, 1}},
      {"the other hemisphere", {{equator_up}, {}, {capped_sphere({0, 6, -8})}}, 2000 * M_PI / 3,
       1, {1, 0, 0, 1}},
      {"a ball from pole to pole", {{}, {}, {ball}}, 4000 * M_PI / 3, 1, {0, 0, 0, 1}},
      {"a shaft with a cross hole", {shaft_ends(), shaft_with_cross_hole()},
       shaft_with_cross_hole_volume(), 1, {2, 2, 0, 0}},
      {"a post with a domed top", {{plain_ends[0]}, {post}, {dome}}, 250 * M_PI + 250 * M_PI / 3,
       1, {1, 1, 0, 1}},
  };
  for (const Case& c : cases) {
    KernelError error;
    const Solid solid =
        polyhedron_solid(c.faces.flat, c.faces.round, c.faces.spheres, 1e-4, error);
    // Stops at the first failed case, since an empty result has no shape to measure.
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    const TopoDS_Shape& shape = occt_shape(solid.shape);
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << c.name;
    // The tolerance is relative, one part in a million, because the volumes range from about 260
    // to over 4000.
    EXPECT_NEAR(volume(shape), c.volume, 1e-6 * c.volume) << c.name;
    EXPECT_EQ(count_solids(shape), c.solids) << c.name;
    EXPECT_EQ(face_kinds(shape), c.kinds) << c.name;
  }
}

TEST(PolyhedronSheet, BuildsFlatFacesWithEveryKindOfEdge) {
  struct Case {
    const char* name;
    std::vector<FlatFace> flat;
    double area;
  };
  // The hyperbola x * x - y * y = 1 meets the chord x = 2 at y = sqrt(3) and y = -sqrt(3).
  const double h = std::sqrt(3.0);
  LoopEdge hyperbola;
  hyperbola.curved = true;
  hyperbola.hyperbola = true;
  hyperbola.axis = {0, 0, 1};
  hyperbola.direction = {1, 0, 0};
  hyperbola.radius = 1;
  hyperbola.minor = 1;
  LoopEdge ellipse = hyperbola;
  // The copy keeps the hyperbola's axis and direction; with the flag cleared, radius and minor are
  // the half lengths 4 and 2, giving an area of 8 * pi.
  ellipse.hyperbola = false;
  ellipse.radius = 4;
  ellipse.minor = 2;
  FlatFace holed = flat_polygon({0, 0, 1}, {{-5, -5, 0}, {5, -5, 0}, {5, 5, 0}, {-5, 5, 0}});
  holed.loops.push_back({{2, 0, 0}});
  // Once arcs are given, each loop needs its own list with one edge for each corner. A default
  // LoopEdge is straight, so the square gets four of those and the hole its circle.
  holed.edges = {std::vector<LoopEdge>(4), {circle_edge({0, 0, 0}, {0, 0, 1}, 2)}};
  std::vector<FlatFace> open_box = box_faces({0, 0, 0}, {10, 10, 10});
  // Drops the +X face, which leaves five sides of 100 each.
  open_box.pop_back();
  // An edge runs from its own corner to the next one, and the last returns to the first. In the
  // hyperbola case the curve goes up from (2, -h) to (2, h) and the straight edge comes back. The
  // area between them is 2 * h - acosh(2), about 2.15.
  const Case cases[] = {
      {"a triangle", {flat_polygon({0, 0, 1}, {{0, 0, 0}, {4, 0, 0}, {0, 3, 0}})}, 6},
      {"an open box", open_box, 500},
      {"a square with a round hole", {holed}, 100 - 4 * M_PI},
      {"two corners joined by two arcs",
       {{{0, 0, 1},
         {{{3, 0, 0}, {-3, 0, 0}}},
         {{circle_edge({0, 0, 0}, {0, 0, 1}, 3), circle_edge({0, 0, 0}, {0, 0, 1}, 3)}}}},
       9 * M_PI},
      {"a whole ellipse", {{{0, 0, 1}, {{{4, 0, 0}}}, {{ellipse}}}}, 8 * M_PI},
      {"a hyperbola closed by a chord",
       {{{0, 0, 1}, {{{2, -h, 0}, {2, h, 0}}}, {{hyperbola, LoopEdge{}}}}},
       2 * h - std::acosh(2.0)},
  };
  for (const Case& c : cases) {
    KernelError error;
    const Solid sheet = polyhedron_sheet(c.flat, {}, {}, 1e-4, error);
    ASSERT_FALSE(error.reports_failure()) << c.name << ": " << error.message;
    const TopoDS_Shape& shape = occt_shape(sheet.shape);
    EXPECT_TRUE(BRepCheck_Analyzer(shape).IsValid()) << c.name;
    // A valid shape of the right area could still be marked as a solid, so the kind of body is
    // checked as well.
    EXPECT_EQ(sheet.shape.solidity(), Solidity::sheet) << c.name;
    EXPECT_NEAR(area(shape), c.area, 1e-6 * c.area) << c.name;
  }
}

TEST(PolyhedronSolid, CutCylinderEndsShareTheRimVertices) {
  // Discs that started where they were told would leave a second vertex on each rim.
  const std::vector<FlatFace> ends{disc({0, 0, 0}, {0, 0, -1}, 5, {0, 5, 0}),
                                   disc({0, 0, 10}, {0, 0, 1}, 5, {0, 5, 10})};
  KernelError error;
  const Solid solid = polyhedron_solid(ends, {cut_cylinder(5, 10)}, {}, 1e-4, error);
  ASSERT_FALSE(error.reports_failure()) << error.message;
  // One vertex on each of the two rims, where the cylinder's seam meets it.
  EXPECT_EQ(solid.shape.vertex_count(), 2u);
}

TEST(PolyhedronRefusals, NameTheCauseAndTheFace) {
  struct Case {
    const char* name;
    Faces faces;
    double tolerance;
    bool sheet;
    std::string_view key;
    KernelError::Kind kind;
    MessageArguments arguments;  // each must be among the refusal's
  };
  // Despite its name, this stands for result_invalid, not for Kind::failed.
  const auto failed = KernelError::Kind::result_invalid;
  const auto invalid = KernelError::Kind::invalid_argument;
  // Face numbers start at 1 and `faces` is the total over all three lists.
  const auto numbered = [](std::uint64_t face, std::uint64_t faces) {
    return MessageArguments{{"face", face}, {"faces", faces}};
  };
  const std::vector<FlatFace> cube = box_faces({0, 0, 0}, {10, 10, 10});
  FlatFace two_loops = cube[0];
  two_loops.loops.push_back({{1, 1, 0}, {2, 1, 0}, {2, 2, 0}});
  // One list of edges for two loops, which is the mismatch under test.
  two_loops.edges = {std::vector<LoopEdge>(4)};
  LoopEdge fat_ellipse;
  fat_ellipse.curved = true;
  fat_ellipse.axis = {0, 0, 1};
  fat_ellipse.direction = {1, 0, 0};
  fat_ellipse.radius = 2;
  // The half length across, 3, exceeds the one along the direction, 2.
  fat_ellipse.minor = 3;
  RoundFace no_height = cut_cylinder(5, 10);
  no_height.end_planes.clear();
  no_height.end = 0;
  RoundFace cone_through_point = cut_cylinder(5, 10);
  // The radius falls from 5 to 0 at z = 5, so the point lies inside the height of 10.
  cone_through_point.slope = -1;
  RoundFace unbounded_crossing = cut_cylinder(5, 10);
  unbounded_crossing.end_planes.clear();
  unbounded_crossing.crossings = {0};
  SphereFace astray = capped_sphere({0, 6, 8});
  // There is one round face in that case, so index 5 points at nothing.
  astray.crossings = {5};
  SphereFace slabbed = capped_sphere({0, 6, 8});
  // At z = -5 a sphere of radius 10 has a circle of radius sqrt(100 - 25).
  slabbed.edges = {{circle_edge({0, 0, -5}, {0, 0, 1}, std::sqrt(75.0))}};
  // The two planes at x = -1 and x = 1 face each other, and the notch between them takes out a
  // slab through the middle. A piece remains on either side, hence the expected count of two.
  slabbed.notches = {{{{-1, 0, 0}, {1, 0, 0}}, {{1, 0, 0}, {-1, 0, 0}}}};
  SphereFace beyond = capped_sphere({0, 0, 30});
  // The cutting plane z = 20 passes above the sphere, whose top is at z = 10, and the own point
  // lies beyond it. No part of the sphere is on the side to keep.
  beyond.edges = {{circle_edge({0, 0, 20}, {0, 0, 1}, 1)}};
  SphereFace straight = capped_sphere({0, 6, 8});
  straight.edges = {{LoopEdge{}}};
  std::vector<FlatFace> not_finite = cube;
  // Index 2 is reported as face 3.
  not_finite[2].loops[0][1].y = kNaN;
  std::vector<FlatFace> open_tetrahedron = tetrahedron_faces();
  // Without the slanted face its three edges each belong to one face only, which gives the count
  // of 3.
  open_tetrahedron.pop_back();
  std::vector<FlatFace> zero_normal = cube;
  zero_normal[0].normal = {0, 0, 0};
  constexpr bool as_sheet = true;
  constexpr bool as_solid = false;

  // Some cases also fix which check comes first: no faces at tolerance 0 is refused for the faces.
  // The flat round face is number 8 of 9, after six flat faces and one good cylinder. The own
  // point (5, 0, 0) lies in the cutting plane z = 0, so it names no side.
  const Case cases[] = {
      {"no faces, tolerance 0", {}, 0, as_solid, "kernel.polyhedron_no_faces_build_solid", failed},
      {"no faces for a sheet", {}, 1, as_sheet, "kernel.polyhedron_no_faces_build_sheet", failed},
      {"a tolerance not a number", {cube}, kNaN, as_solid,
       "kernel.sewing_tolerance_must_positive_number_millimetres", invalid},
      {"a negative tolerance", {cube}, -1, as_sheet,
       "kernel.sewing_tolerance_must_positive_number_millimetres", invalid},
      {"a corner not a number", {not_finite}, 1e-4, as_solid,
       "kernel.polyhedron_face_number_not_finite", invalid, numbered(3, 6)},
      {"a closed set as a sheet", {cube}, 1e-4, as_sheet,
       "kernel.polyhedron_faces_close_up_solid_not_sheet", failed},
      {"an open set as a solid", {open_tetrahedron}, 1e-4, as_solid,
       "kernel.polyhedron_faces_leave_edges_unmatched", failed, {{"edges", std::int64_t{3}}}},
      {"one arc list for two loops", {{cube[1], two_loops}}, 1e-4, as_sheet,
       "kernel.polyhedron_face_arcs_not_match_loops", failed, numbered(2, 2)},
      {"two corners joined straight", {{flat_polygon({0, 0, 1}, {{0, 0, 0}, {1, 0, 0}})}}, 1e-4,
       as_sheet, "kernel.polyhedron_face_loop_fewer_three_corners", failed},
      {"an ellipse wider across than along", {{{{0, 0, 1}, {{{2, 0, 0}}}, {{fat_ellipse}}}}}, 1e-4,
       as_sheet, "kernel_slanted_round.ellipse_not_drawn", failed},
      {"a zero normal", {zero_normal}, 1e-4, as_solid, "kernel.polyhedron_could_not_build_solid",
       failed},
      {"a round face of no height, after the flat faces",
       {cube, {cut_cylinder(5, 10), no_height}, {capped_sphere({0, 6, 8})}}, 1e-4, as_solid,
       "kernel.polyhedron_face_round_no_extent", failed, numbered(8, 9)},
      {"a cone through its point", {{}, {cone_through_point}}, 1e-4, as_solid,
       "kernel.polyhedron_face_cone_runs_to_point", failed, numbered(1, 1)},
      {"a crossing round face without end planes", {{}, {unbounded_crossing}}, 1e-4, as_solid,
       "kernel_crossing_round.not_fused", failed, numbered(1, 1)},
      {"a sphere meeting a round face that is not there",
       {cube, {cut_cylinder(5, 10)}, {astray}}, 1e-4, as_solid, "kernel_crossing_round.not_fused",
       failed, numbered(8, 8)},
      {"a sphere cut in two", {{}, {}, {slabbed}}, 1e-4, as_solid,
       "kernel.polyhedron_sphere_cut_into_pieces", failed,
       {{"pieces", std::uint64_t{2}}, {"face", std::uint64_t{1}}, {"faces", std::uint64_t{1}}}},
      {"a sphere cut away", {{}, {}, {beyond}}, 1e-4, as_solid,
       "kernel.polyhedron_sphere_cut_away_entirely", failed},
      {"an own point on the cutting face", {{}, {}, {capped_sphere({5, 0, 0})}}, 1e-4, as_solid,
       "kernel.polyhedron_sphere_point_on_cutting_face", failed},
      {"a straight edge on a sphere", {{}, {}, {straight}}, 1e-4, as_solid,
       "kernel.polyhedron_sphere_edge_not_arc", failed},
  };
  for (const Case& c : cases) {
    const Faces& f = c.faces;
    KernelError error;
    const Solid result = c.sheet ? polyhedron_sheet(f.flat, f.round, f.spheres, c.tolerance, error)
                                 : polyhedron_solid(f.flat, f.round, f.spheres, c.tolerance, error);
    // An empty result is required along with the key, so a refusal cannot hand over a half-built
    // shape.
    EXPECT_TRUE(result.empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name << ": " << error.message;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    // Looks for each expected argument by name and value, in whatever order. Cases that list none
    // leave the arguments unchecked.
    for (const MessageArgument& expected : c.arguments) {
      EXPECT_NE(std::find(error.arguments.begin(), error.arguments.end(), expected),
                error.arguments.end())
          << c.name << ": no " << expected.name << " as expected in " << error.message;
    }
  }
}

}  // namespace kelvo::kernel::polyhedron_test
