/*
 * Checks how solids are projected onto a view plane as 2-D curves. project_hidden_lines sorts them
 * into visible, hidden and tangent lists, and project_marked_view keeps separate lists for marked
 * and plain faces. The viewer looks from the frame's +z side, with the frame's x and y as the
 * drawing's axes. Curves are compared through listed_in and same_curve, so the tests do not depend
 * on the order of a list.
 */
#include <gtest/gtest.h>

#include <BRepFilletAPI_MakeFillet.hxx>

#include <algorithm>
#include <cmath>
#include <vector>

#include "kernel/hidden_lines.hpp"
#include "kernel/planar_curves.hpp"
#include "shape/shape_impl.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::kWorld;

// Looking down the diagonal (1, 1, 1) towards the origin.
PlaneFrame diagonal_view() {
  // Dividing by these roots makes each axis unit length. X cross Y comes out as (1, 1, 1) /
  // sqrt(3), so the frame is right-handed with z pointing at the viewer.
  const double r2 = std::sqrt(2.0);
  const double r3 = std::sqrt(3.0);
  const double r6 = std::sqrt(6.0);
  return {{0, 0, 0}, {1 / r2, -1 / r2, 0}, {1 / r6, 1 / r6, -2 / r6}, {1 / r3, 1 / r3, 1 / r3}};
}

std::size_t count_kind(const std::vector<Curve2d>& curves, Curve2dKind kind) {
  return static_cast<std::size_t>(std::count_if(
      curves.begin(), curves.end(), [kind](const Curve2d& curve) { return curve.kind == kind; }));
}

bool listed_in(const Curve2d& curve, const std::vector<Curve2d>& curves) {
  return std::any_of(curves.begin(), curves.end(),
                     [&](const Curve2d& other) { return same_curve(other, curve); });
}

TEST(HiddenLines, SplitsABoxSeenAlongItsDiagonal) {
  const Solid box = test::wrapped(test::box_shape(10, 20, 30));
  KernelError error;
  const ViewCurves view = project_hidden_lines({&box}, diagonal_view(), error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  // The three faces turned to the viewer meet at corner (10, 20, 30) and have nine edges between
  // them. The other three edges meet at the origin, behind the box.
  EXPECT_EQ(view.visible.size(), 9u);
  EXPECT_EQ(count_kind(view.visible, Curve2dKind::line), 9u);
  EXPECT_EQ(view.hidden.size(), 3u);
  EXPECT_TRUE(view.tangent.empty());
}

TEST(HiddenLines, ListsEachCurveOnceAndConicsSeenEdgeOnAsSegments) {
  const Solid cylinder = test::wrapped(test::cylinder_shape(5, 10));
  KernelError error;
  // Along the axis: the far end circle lies under the near one, the seam is a point.
  const ViewCurves along = project_hidden_lines({&cylinder}, kWorld, error);
  // ASSERT guards the access to visible[0] below, which would read past the end of an empty list.
  ASSERT_EQ(along.visible.size(), 1u) << error.message;
  EXPECT_EQ(along.visible[0].kind, Curve2dKind::circle);
  EXPECT_TRUE(along.hidden.empty());
  // Across the axis: two outlines, and the end circles as segments.
  const PlaneFrame side{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
  const ViewCurves across = project_hidden_lines({&cylinder}, side, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  // Every visible curve must be a line: an end circle seen edge-on may not come back as a flat
  // conic.
  EXPECT_EQ(count_kind(across.visible, Curve2dKind::line), across.visible.size());
  // In this frame the drawing's x is world Y and its y is world Z, so the radius-5 cylinder of
  // height 10 has its outlines at x = 5 and x = -5, from 0 to 10.
  EXPECT_TRUE(listed_in(test::line_curve(5, 0, 5, 10), across.visible));
  EXPECT_TRUE(listed_in(test::line_curve(-5, 10, -5, 0), across.visible));
  // The near halves of the end circles, each drawn as the segment it covers.
  EXPECT_TRUE(listed_in(test::line_curve(0, 10, 5, 10), across.visible));
  // The far half of an end circle projects onto the same segment as the near half. It must not be
  // listed again as hidden.
  for (const Curve2d& hidden : across.hidden) EXPECT_FALSE(listed_in(hidden, across.visible));
}

TEST(HiddenLines, KeepsSmoothEdgesOnlyWhereNoOtherLineIs) {
  TopoDS_Shape block = test::box_shape(20, 20, 20);
  BRepFilletAPI_MakeFillet fillet(block);
  // The explorer reaches an edge once for each face it borders, so the box's 12 edges come up 24
  // times. Adding an edge that is already in a contour changes nothing.
  for (TopExp_Explorer explorer(block, TopAbs_EDGE); explorer.More(); explorer.Next()) {
    fillet.Add(3, TopoDS::Edge(explorer.Current()));
  }
  // Shape() runs the fillet build itself if that has not been done yet.
  const Solid rounded = test::wrapped(fillet.Shape());
  KernelError error;
  const ViewCurves view = project_hidden_lines({&rounded}, diagonal_view(), error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  // The flat faces run smoothly into the 3 mm rounds, so the edges between them are the tangent
  // curves. The check for a non-empty list keeps the loop below from passing without comparing
  // anything.
  EXPECT_FALSE(view.tangent.empty());
  for (const Curve2d& curve : view.tangent) {
    EXPECT_FALSE(listed_in(curve, view.visible));
    EXPECT_FALSE(listed_in(curve, view.hidden));
  }
}

TEST(HiddenLines, EmptyListsAndBodiesWithoutGeometry) {
  const Solid box = test::wrapped(test::box_shape(10, 10, 10));
  const Solid nothing;
  KernelError error;
  EXPECT_EQ(project_hidden_lines({}, kWorld, error), ViewCurves{});
  // Null pointers are skipped as if they were not listed, with no failure reported.
  EXPECT_EQ(project_hidden_lines({nullptr, nullptr}, kWorld, error), ViewCurves{});
  EXPECT_FALSE(error.reports_failure());
  // One solid without geometry refuses the whole view: nothing of the two good boxes comes back.
  // This differs from a null pointer, which is only passed over.
  EXPECT_EQ(project_hidden_lines({&box, &nothing, &box}, kWorld, error), ViewCurves{});
  EXPECT_EQ(error.key, "kernel.which_body_no_solid_nothing_measure");
  EXPECT_EQ(error.arguments, (MessageArguments{{"which", std::string("that")}}));
  // A fresh error, so the key checked below can only come from project_marked_view.
  KernelError marked_error;
  EXPECT_EQ(project_marked_view({{&nothing, {}}}, kWorld, marked_error), MarkedViewCurves{});
  EXPECT_EQ(marked_error.key, "kernel.which_body_no_solid_nothing_measure");
}

std::vector<std::uint64_t> every_face_and_more(const Solid& body) {
  // Index 99 is past the six faces of the boxes used here. It stands first, so a bad index that
  // stopped the marking would leave the real faces unmarked.
  std::vector<std::uint64_t> faces{99};
  for (std::uint64_t i = 0; i < body.shape.face_count(); ++i) faces.push_back(i);
  return faces;
}

TEST(MarkedView, MarkedAndPlainFacesHideEachOther) {
  // From above, the base covers 0 to 20 in x and y. The cover and the floor both span -5 to 25,
  // one higher and one lower, so each sticks out 5 mm all round.
  const Solid base = test::wrapped(test::box_shape(20, 20, 10));
  const Solid cover = test::wrapped(test::box_shape(30, 30, 5, gp_Pnt(-5, -5, 20)));
  const Solid floor = test::wrapped(test::box_shape(30, 30, 5, gp_Pnt(-5, -5, -20)));
  KernelError error;
  // The marked cover above hides the whole base; marked faces past the end are ignored.
  const MarkedViewCurves covered =
      project_marked_view({{&base, {}}, {&cover, every_face_and_more(cover)}}, kWorld, error);
  EXPECT_FALSE(error.reports_failure()) << error.message;
  EXPECT_TRUE(covered.plain.visible.empty());
  // The cover's upper and lower outlines fall on the same four lines, which are listed once.
  EXPECT_EQ(covered.marked.visible.size(), 4u);
  // Marked below the plain base: only the base's top and the floor's rim outside it show.
  const MarkedViewCurves over =
      project_marked_view({{&base, {}}, {&floor, every_face_and_more(floor)}}, kWorld, error);
  EXPECT_EQ(over.plain.visible.size(), 4u);
  EXPECT_EQ(over.marked.visible.size(), 4u);
  // One body split: its top face marked, the rest plain.
  const std::uint64_t top = test::face_near(base, {10, 10, 10});
  const MarkedViewCurves split = project_marked_view({{&base, {top}}}, kWorld, error);
  // The four edges round the top also border the plain side faces, yet they must be listed as
  // marked.
  EXPECT_EQ(split.marked.visible.size(), 4u);
  for (const MarkedViewCurves& view : {covered, over, split}) {
    // Covered curves are left out and not listed as hidden: in the first view the base is wholly
    // covered, yet plain.hidden stays empty.
    EXPECT_TRUE(view.plain.hidden.empty());
    EXPECT_TRUE(view.marked.hidden.empty());
  }
}

}  // namespace
}  // namespace kelvo::kernel
