/*
 * Projects edges, faces and whole chains of curves between bodies and planes, and checks both
 * directions. project_edge turns one edge into a 2D curve in a view basis, project_to_plane does
 * so for a face or an edge picked from a body, and imprint_projection goes the other way,
 * splitting a sheet along 2D curves. The expected kinds, radii and poles follow from the geometry
 * of the tilt. The imprint tests also check the CombineHistory and that untouched faces keep their
 * measured records.
 */
#include <gtest/gtest.h>

#include <BRepAdaptor_Surface.hxx>
#include <BRepBuilderAPI_MakeEdge.hxx>
#include <BRep_Builder.hxx>
#include <TopExp_Explorer.hxx>
#include <TopoDS.hxx>
#include <TopoDS_Shell.hxx>
#include <GC_MakeArcOfCircle.hxx>
#include <Geom_BSplineCurve.hxx>
#include <TColStd_Array1OfInteger.hxx>
#include <TColStd_Array1OfReal.hxx>
#include <TColgp_Array1OfPnt.hxx>
#include <gp_Ax2.hxx>
#include <gp_Pln.hxx>
#include <gp_Circ.hxx>
#include <gp_Elips.hxx>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <optional>
#include <vector>

#include "hidden_lines/edge_projection.hpp"
#include "kernel/projection.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kWorld;

constexpr double kProjectionPi = 3.141592653589793;
// An origin and the two directions that become the drawing's x and y; seen this way a point simply
// loses its z.
const ProjectionBasis kTopView{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};

TopoDS_Edge circle_edge(const gp_Ax2& axes, double radius) {
  return BRepBuilderAPI_MakeEdge(gp_Circ(axes, radius)).Edge();
}

// The angles are in radians, counted from the x direction of `axes` and turning about its main
// direction, so an axis along -Z runs clockwise as seen from above.
TopoDS_Edge arc_edge(const gp_Ax2& axes, double radius, double from, double to) {
  return BRepBuilderAPI_MakeEdge(gp_Circ(axes, radius), from, to).Edge();
}

// A circle of radius 5 about (1, 2, 0) whose plane is turned by `tilt` about the world's x axis.
gp_Ax2 tilted_axes(double tilt) {
  return gp_Ax2(gp_Pnt(1, 2, 0), gp_Dir(0, -std::sin(tilt), std::cos(tilt)), gp_Dir(1, 0, 0));
}

// A single cubic span: four poles, with both end knots repeated degree + 1 = 4 times so that the
// curve starts and ends on its outer poles. The knot count has to fit, 4 + 4 = 4 poles + degree 3
// + 1. The uneven heights make a side view differ from the top view.
TopoDS_Edge cubic_edge() {
  TColgp_Array1OfPnt poles(1, 4);
  poles.SetValue(1, gp_Pnt(0, 0, 0));
  poles.SetValue(2, gp_Pnt(1, 2, 7));
  poles.SetValue(3, gp_Pnt(3, 2, -1));
  poles.SetValue(4, gp_Pnt(4, 0, 2));
  TColStd_Array1OfReal knots(1, 2);
  knots.SetValue(1, 0);
  knots.SetValue(2, 1);
  TColStd_Array1OfInteger multiplicities(1, 2);
  multiplicities.SetValue(1, 4);
  multiplicities.SetValue(2, 4);
  // The edge maker takes a counted handle, which takes over the curve made with new.
  return BRepBuilderAPI_MakeEdge(new Geom_BSplineCurve(poles, knots, multiplicities, 3)).Edge();
}

TEST(ProjectEdge, KeepsLinesAndConicsExactWherePossible) {
  struct Case {
    const char* name;
    TopoDS_Edge edge;
    Curve2dKind kind;
    double radius;
    double minor_radius;
  };
  // Tilting by 60 degrees shortens one radius by cos 60 = 0.5, so 5 becomes 5 by 2.5. The
  // ellipse's major axis leans so that its 10 also shrinks to 5 along x, while its minor 5 lies
  // flat along y, and the outline lands as a circle. Splines leave both radii at 0.
  const Case cases[] = {
      {"a circle face-on", circle_edge(tilted_axes(0), 5), Curve2dKind::circle, 5, 0},
      {"a circle tilted by 60 degrees", circle_edge(tilted_axes(kProjectionPi / 3), 5),
       Curve2dKind::ellipse, 5, 2.5},
      {"an ellipse whose major axis shrinks to its minor",
       BRepBuilderAPI_MakeEdge(gp_Elips(gp_Ax2(gp_Pnt(), gp_Dir(-std::sqrt(3.0) / 2, 0, 0.5),
                                               gp_Dir(0.5, 0, std::sqrt(3.0) / 2)),
                                        10, 5))
           .Edge(),
       Curve2dKind::circle, 5, 0},
      {"an open arc that lands as a true ellipse arc",
       arc_edge(tilted_axes(kProjectionPi / 3), 5, 0, 1), Curve2dKind::spline, 0, 0},
      {"a cubic spline", cubic_edge(), Curve2dKind::spline, 0, 0},
  };
  for (const Case& c : cases) {
    Curve2d curve;
    KernelError error;
    ASSERT_TRUE(project_edge(kTopView, c.edge, curve, error)) << c.name << ": " << error.message;
    EXPECT_EQ(curve.kind, c.kind) << c.name;
    EXPECT_NEAR(curve.radius, c.radius, 1e-9) << c.name;
    EXPECT_NEAR(curve.minor_radius, c.minor_radius, 1e-9) << c.name;
    EXPECT_TRUE(curve.forward) << c.name;
  }
  // The tilted circle's major axis lies along the line it was turned about.
  Curve2d tilted;
  KernelError error;
  ASSERT_TRUE(
      project_edge(kTopView, circle_edge(tilted_axes(kProjectionPi / 3), 5), tilted, error));
  // The sine is compared because a rotation of 0 and one of π describe the same ellipse.
  EXPECT_NEAR(std::sin(tilted.rotation), 0.0, 1e-9);
  EXPECT_NEAR(tilted.center.x, 1.0, 1e-12);
  EXPECT_NEAR(tilted.center.y, 2.0, 1e-12);
}

TEST(ProjectEdge, MapsSplinePolesExactly) {
  Curve2d curve;
  KernelError error;
  // Looks along x with the origin raised by 1, so a pole (x, y, z) lands at (y, z - 1): the second
  // one, (1, 2, 7), becomes (2, 6).
  const ProjectionBasis side{{0, 0, 1}, {0, 1, 0}, {0, 0, 1}};
  ASSERT_TRUE(project_edge(side, cubic_edge(), curve, error));
  EXPECT_EQ(curve.degree, 3u);
  // Compared without a tolerance, since whole-number poles under this basis need only exact
  // arithmetic.
  EXPECT_EQ(curve.poles, (std::vector<double>{0, -1, 2, 6, 2, -2, 0, 1}));
  EXPECT_EQ(curve.weights, (std::vector<double>{1, 1, 1, 1}));
  EXPECT_EQ(curve.multiplicities, (std::vector<std::int32_t>{4, 4}));
}

TEST(ProjectEdge, ReadsAnArcSeenFromBehindCounterClockwise) {
  // About -Z: the quarter from (5, 0) runs clockwise as seen from above, to (0, -5).
  const TopoDS_Edge edge =
      arc_edge(gp_Ax2(gp_Pnt(), gp_Dir(0, 0, -1), gp_Dir(1, 0, 0)), 5, 0, kProjectionPi / 2);
  Curve2d curve;
  KernelError error;
  ASSERT_TRUE(project_edge(kTopView, edge, curve, error));
  EXPECT_EQ(curve.kind, Curve2dKind::arc);
  // A 2D arc is stored counter-clockwise, so its ends are swapped: it starts at (0, -5), 3π/2, and
  // ends at (5, 0), angle 0. The cleared flag keeps the fact that the edge itself runs the other
  // way.
  EXPECT_FALSE(curve.forward);
  EXPECT_NEAR(curve.start_angle, 3 * kProjectionPi / 2, 1e-12);
  EXPECT_EQ(curve.end_angle, 0.0);
  // Negative zero compares equal to 0.0, so the line above would let it through; the sign is
  // checked by itself.
  EXPECT_FALSE(std::signbit(curve.end_angle));
}

TEST(ProjectEdge, RefusesEdgesSeenEdgeOnAsDegenerate) {
  struct Case {
    const char* name;
    TopoDS_Edge edge;
    const char* key;
  };
  // At a tilt of π/2 the cosine comes out near 6e-17 and not as 0, so the edge-on cases hold only
  // if the view is judged within a tolerance.
  const Case cases[] = {
      {"a line along the view", BRepBuilderAPI_MakeEdge(gp_Pnt(1, 1, 0), gp_Pnt(1, 1, 9)).Edge(),
       "kernel.edge_runs_straight_along_direction_being"},
      {"a circle edge-on", circle_edge(tilted_axes(kProjectionPi / 2), 5),
       "kernel.edge_circle_ellipse_seen_exactly_edge"},
      {"an arc edge-on", arc_edge(tilted_axes(kProjectionPi / 2), 5, 0, 1),
       "kernel.edge_circle_ellipse_seen_exactly_edge"},
  };
  for (const Case& c : cases) {
    Curve2d curve;
    KernelError error;
    EXPECT_FALSE(project_edge(kTopView, c.edge, curve, error)) << c.name;
    EXPECT_EQ(error.kind, KernelError::Kind::degenerate) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
  }
}

TEST(ProjectToPlane, DrawsFacesAndEdgesOfABody) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  // The side face is found by its centre, which lies on the axis and not on the face.
  const std::uint64_t side = test::face_near(cylinder, {0, 0, 5});
  KernelError error;
  // Seen along its axis the seam vanishes and both end circles fall on one.
  const std::vector<Curve2d> along =
      project_to_plane(cylinder, {sub_shape_face, side}, kWorld, error);
  ASSERT_EQ(along.size(), 1u) << error.message;
  EXPECT_EQ(along[0].kind, Curve2dKind::circle);
  EXPECT_NEAR(along[0].radius, 5, 1e-9);
  // The seam runs along the view, which project_edge refuses as degenerate, yet dropping it here
  // must not leave a failure in the error.
  EXPECT_FALSE(error.reports_failure());

  const Solid box = test::wrapped(test::box_shape(10, 20, 30));
  const std::uint64_t top = test::face_near(box, {5, 10, 30});
  EXPECT_EQ(project_to_plane(box, {sub_shape_face, top}, kWorld, error).size(), 4u);
  const std::vector<Curve2d> edge =
      project_to_plane(box, {sub_shape_edge, test::edge_near(box, {5, 20, 30})}, kWorld, error);
  ASSERT_EQ(edge.size(), 1u);
  EXPECT_EQ(edge[0].kind, Curve2dKind::line);
}

TEST(ProjectToPlane, Refusals) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  // Drawing x and y are the world's y and z and the view runs along x, so the end disc at z = 10
  // collapses into a line.
  const PlaneFrame side_view{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  struct Case {
    const char* name;
    SubShapeRef ref;
    PlaneFrame frame;
    const char* key;
    KernelError::Kind kind;
  };
  // The cylinder has three faces, 0 to 2, so index 3 is the first past the end.
  const Case cases[] = {
      {"a whole body",
       {sub_shape_body, 0},
       kWorld,
       "kernel.whole_body_no_single_projection_you",
       KernelError::Kind::failed},
      {"a disc seen edge-on",
       {sub_shape_face, test::face_near(cylinder, {0, 0, 10})},
       side_view,
       "kernel.face_seen_exactly_edge_none_edges",
       KernelError::Kind::degenerate},
      {"a face past the end",
       {sub_shape_face, 3},
       kWorld,
       "kernel.body_only_faces_no_face_index_measure",
       KernelError::Kind::failed},
      {"a frame without axes",
       {sub_shape_face, 0},
       PlaneFrame{},
       "kernel.not_project",
       KernelError::Kind::failed},
  };
  for (const Case& c : cases) {
    KernelError error;
    EXPECT_TRUE(project_to_plane(cylinder, c.ref, c.frame, error).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
  }
}

TEST(ImprintProjection, SplitsTheSheetAlongTheCurves) {
  const Solid sheet = test::wrapped(test::sheet_shape(20));
  // The frame floats 5 above the sheet; the curves drop along its normal, and the circle ends up
  // at z = 0.
  const PlaneFrame above{{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CombineHistory history;
  KernelError error;
  const Solid imprinted =
      imprint_projection(sheet, above, {test::circle_curve(10, 10, 3)}, error, history);
  ASSERT_FALSE(imprinted.empty()) << error.message;
  EXPECT_EQ(imprinted.shape.face_count(), 2u);
  ASSERT_EQ(history.faces.size(), 2u);
  // The disc and the remainder around it both trace back to the sheet's one face, index 0.
  for (const CombineOrigins& face : history.faces) EXPECT_EQ(face.first, IndexList{0});
  // The circle is new: it names the face it cut, and no edge of the sheet.
  const std::uint64_t circle = test::edge_near(imprinted, {10, 10, 0});
  // Asserted, not just expected, because the next lines index the history with this number.
  ASSERT_LT(circle, history.edges_from_faces.size());
  EXPECT_EQ(history.edges_from_faces[circle].first, IndexList{0});
  EXPECT_TRUE(history.edges[circle].first.empty());
}

// Every number of a face record, written exactly.
std::string exact_record(const Face& face) {
  // The %a format writes a double's exact value in hexadecimal, so equal strings mean equal
  // numbers with no rounding in between, and 0 and -0 differ. The longest such number takes 24
  // characters, which leaves room in the 40 for the bar and the terminator. The letters at the end
  // tell a vector that is absent from one that is present.
  std::string text = face.key + "|" + face.surface + "|" + face.surface_kind;
  const double numbers[] = {face.area, face.centroid.x, face.centroid.y, face.centroid.z, face.normal.x,
                            face.normal.y, face.normal.z, face.axis.x, face.axis.y, face.axis.z,
                            face.axis_point.x, face.axis_point.y, face.axis_point.z, face.radius,
                            face.sphere_centre.x, face.sphere_centre.y, face.sphere_centre.z, face.sphere_radius,
                            face.box.min.x, face.box.min.y, face.box.min.z, face.box.max.x, face.box.max.y,
                            face.box.max.z};
  for (const double number : numbers) {
    char written[40];
    std::snprintf(written, sizeof written, "|%a", number);
    text += written;
  }
  return text + (face.has_normal ? "n" : "") + (face.has_axis ? "a" : "") + (face.has_sphere ? "s" : "");
}

TEST(ImprintProjection, FacesItLeavesAsTheyWereKeepTheirMeasuresExactly) {
  // A box without its lid: the circle lands on the floor alone, and the four walls come through the
  // split untouched.
  const TopoDS_Shape box = test::box_shape(20, 20, 20);
  BRep_Builder builder;
  TopoDS_Shell open;
  builder.MakeShell(open);
  for (TopExp_Explorer faces(box, TopAbs_FACE); faces.More(); faces.Next()) {
    const gp_Pln plane = BRepAdaptor_Surface(TopoDS::Face(faces.Current())).Plane();
    // Leaves out the one face that is both level and at z = 10 or higher, the lid at z = 20. The
    // floor is level too but lies at 0, so it stays.
    if (!plane.Axis().Direction().IsParallel(gp::DZ(), 1e-9) || plane.Location().Z() < 10) builder.Add(open, faces.Current());
  }
  const Solid sheet = test::wrapped(open);
  ASSERT_EQ(sheet.shape.face_count(), 5u);
  KernelError error;
  // Called for its side effect: measuring a face stores its record with the shape, and the imprint
  // can hand on only records that exist by then.
  for (std::uint64_t f = 0; f < sheet.shape.face_count(); ++f) face_at(sheet.shape, f, error);
  const PlaneFrame above{{0, 0, 25}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  CombineHistory history;
  const Solid imprinted = imprint_projection(sheet, above, {test::circle_curve(10, 10, 3)}, error, history);
  ASSERT_FALSE(imprinted.empty()) << error.message;
  // The four walls, the disc and the rest of the floor.
  ASSERT_EQ(imprinted.shape.face_count(), 6u);
  const auto& kept = imprinted.shape.impl()->face_records;
  // The walls bring their records along, while the two pieces of the floor have none yet. The
  // count has to come before the loop below, which measures the remaining faces.
  EXPECT_EQ(std::count_if(kept.begin(), kept.end(), [](const std::optional<Face>& r) { return r.has_value(); }), 4);
  // The same shape wrapped afresh holds no records and measures every face itself.
  const Solid fresh = test::wrapped(occt_shape(imprinted.shape));
  for (std::uint64_t f = 0; f < imprinted.shape.face_count(); ++f) {
    EXPECT_EQ(exact_record(face_at(imprinted.shape, f, error)), exact_record(face_at(fresh.shape, f, error))) << f;
  }
  EXPECT_FALSE(error.reports_failure()) << error.message;
}

TEST(ImprintProjection, Refusals) {
  const Solid sheet = test::wrapped(test::sheet_shape(20));
  const Solid box = test::wrapped(test::box_shape(20, 20, 20));
  // The four edges of the 20 x 20 sheet as a closed ring; they land on the sheet but part nothing,
  // which is told apart from missing it altogether.
  const std::vector<Curve2d> rim{test::line_curve(0, 0, 20, 0), test::line_curve(20, 0, 20, 20),
                                 test::line_curve(20, 20, 0, 20), test::line_curve(0, 20, 0, 0)};
  struct Case {
    const char* name;
    const Solid& target;
    std::vector<Curve2d> curves;
    const char* key;
    KernelError::Kind kind;
  };
  // Declared ahead of the cases because they hold their targets by reference.
  const Solid nothing;
  // Input that cannot be used has the kind `failed`, while sound curves that change nothing have
  // `no_effect`: the circle about (100, 100) misses a sheet that ends at 20.
  const Case cases[] = {
      {"no geometry",
       nothing,
       {test::circle_curve(10, 10, 3)},
       "kernel.projection_needs_sheet_body_land_operand",
       KernelError::Kind::failed},
      {"a solid",
       box,
       {test::circle_curve(10, 10, 3)},
       "kernel.projection_imprints_sheet_bodies_faces_no",
       KernelError::Kind::failed},
      {"no curves",
       sheet,
       {},
       "kernel.owner_needs_chain_no_curves_given",
       KernelError::Kind::failed},
      {"curves beside the sheet",
       sheet,
       {test::circle_curve(100, 100, 3)},
       "kernel.projection_lands_nowhere_sheet",
       KernelError::Kind::no_effect},
      {"curves along the sheet's rim", sheet, rim,
       "kernel.projection_lands_only_along_existing_boundaries", KernelError::Kind::no_effect},
  };
  for (const Case& c : cases) {
    CombineHistory history;
    // Three leftover entries go in, so the comparison with an empty history at the end shows that
    // a refusal clears what was there.
    history.faces.resize(3);
    KernelError error;
    EXPECT_TRUE(imprint_projection(c.target, kWorld, c.curves, error, history).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    EXPECT_EQ(error.kind, c.kind) << c.name;
    EXPECT_EQ(history, CombineHistory{}) << c.name;
  }
}

}  // namespace
}  // namespace kelvo::kernel
