/*
 * Exercises the queries that turn a solid and a plane frame into 2D curves, and the one that flags
 * seam edges. Sections and silhouettes share a signature, so one table-driven helper runs both and
 * compares the curves in the frame's own coordinates. Refusals are matched by message key,
 * together with an empty result. Seam flags are indexed like the body's edges, which lets a
 * flagged edge be measured to see what kind of curve it is.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "kernel/plane_sections.hpp"
#include "kernel/silhouette.hpp"
#include "shape_probes.hpp"
#include "test_regions.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using test::circle_curve;
using test::line_curve;
using test::same_curve_set;
using test::wrapped;

// Seen from +X: u along Y, v along Z.
const PlaneFrame kSideOn{{0, 0, 0}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};

// One body seen through one frame; `expected` is written in the frame's u, v coordinates, not in
// world ones.
struct CurvesCase {
  const char* name;
  TopoDS_Shape shape;
  PlaneFrame frame;
  std::vector<Curve2d> expected;
};

// Takes the query as a function pointer, so section_of and silhouette_curves go through the same
// checks. An empty `expected` means the query must succeed and find nothing, which is different
// from a refusal.
void expect_curves(const std::vector<CurvesCase>& cases,
                   std::vector<Curve2d> (*query)(const Solid&, const PlaneFrame&, KernelError&)) {
  for (const CurvesCase& c : cases) {
    SCOPED_TRACE(c.name);
    KernelError error;
    const std::vector<Curve2d> curves = query(wrapped(c.shape), c.frame, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    EXPECT_TRUE(same_curve_set(curves, c.expected));
  }
}

TEST(SectionOf, CurvesWhereThePlaneCutsInItsOwnCoordinates) {
  const TopoDS_Shape box = test::box_shape(10, 20, 30);
  // The first frame starts at the box centre (5, 10, 15), so x from 0 to 10 becomes u from -5 to
  // 5, and y from 0 to 20 becomes v from -10 to 10.
  const std::vector<CurvesCase> cases{
      {"box at mid height, from its centre",
       box,
       {{5, 10, 15}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       test::rectangle_loop(-5, -10, 10, 20)},
      {"a plane that misses", box, {{0, 0, 50}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {}},
      // Measured along Z, the lines along Y are points and are left out; the two along X land
      // on one another and both stay.
      {"seen edge-on",
       box,
       {{0, 0, 15}, {1, 0, 0}, {0, 0, 1}, {0, 0, 1}},
       {line_curve(0, 0, 10, 0), line_curve(0, 0, 10, 0)}},
      {"cylinder across its axis",
       test::cylinder_shape(5, 20),
       {{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}},
       {circle_curve(0, 0, 5)}},
  };
  expect_curves(cases, section_of);
}

TEST(Silhouette, OutlinesWhereSurfacesTurnAwayOnlyOnce) {
  // Side-on, the cylinder of radius 5 turns away at y = 5 and y = -5, giving two upright lines
  // from v = 0 to 20. End-on, those same lines run along the view and shrink to points, so nothing
  // is left.
  const std::vector<CurvesCase> cases{
      {"flat faces have none", test::box_shape(10, 20, 30), kSideOn, {}},
      {"cylinder side-on",
       test::cylinder_shape(5, 20),
       kSideOn,
       {line_curve(5, 0, 5, 20), line_curve(-5, 0, -5, 20)}},
      {"cylinder end-on: its outlines are points", test::cylinder_shape(5, 20), test::kWorld, {}},
      {"sphere", test::sphere_shape(5), test::kWorld, {circle_curve(0, 0, 5)}},
  };
  expect_curves(cases, silhouette_curves);
}

TEST(SectionOfAndSilhouette, RefuseBodiesWithoutGeometryAndFramesWithoutANormal) {
  const Solid cylinder = wrapped(test::cylinder_shape(5, 20));
  const Solid nothing;
  const PlaneFrame no_normal{{0, 0, 10}, {1, 0, 0}, {0, 1, 0}, {0, 0, 0}};
  struct Refusal {
    // A reference, so the solids named in the table must outlive it; both are locals declared
    // above.
    const Solid& body;
    PlaneFrame frame;
    const char* section_key;
    const char* silhouette_key;
  };
  const Refusal refusals[] = {
      {nothing, test::kWorld, "kernel.which_body_no_solid_nothing_measure",
       "kernel.which_body_no_solid_nothing_measure"},
      {cylinder, no_normal, "kernel.not_section_body", "kernel.not_work_out_silhouette"},
  };
  // Each query gets a fresh error, so a key left by the section cannot pass for the silhouette's.
  for (const Refusal& r : refusals) {
    SCOPED_TRACE(r.section_key);
    KernelError section_error;
    EXPECT_TRUE(section_of(r.body, r.frame, section_error).empty());
    EXPECT_EQ(section_error.key, r.section_key);
    KernelError silhouette_error;
    EXPECT_TRUE(silhouette_curves(r.body, r.frame, silhouette_error).empty());
    EXPECT_EQ(silhouette_error.key, r.silhouette_key);
  }
}

TEST(SeamEdges, FlagsOnlyEdgesAlongWhichAFaceMeetsItself) {
  struct Case {
    const char* name;
    TopoDS_Shape shape;
    std::size_t seams;
    const char* seam_curve;
  };
  const Case cases[] = {
      {"box", test::box_shape(10, 20, 30), 0, ""},
      {"cylinder: the line down its side, not its rims", test::cylinder_shape(5, 20), 1, "line"},
      {"sphere: its meridian, not its poles", test::sphere_shape(5), 1, "circle"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Solid body = wrapped(c.shape);
    KernelError error;
    const std::vector<bool> flags = seam_edges(body.shape, error);
    EXPECT_FALSE(error.reports_failure()) << error.message;
    // Fatal on purpose: the loop below uses a flag's index as an edge index, which makes sense
    // only if there is one flag for each edge.
    ASSERT_EQ(flags.size(), body.shape.edge_count());
    std::size_t seams = 0;
    for (std::uint64_t i = 0; i < flags.size(); ++i) {
      if (!flags[i]) continue;
      ++seams;
      // An edge count alone would accept a rim in place of the side line, so the curve kind is
      // checked too.
      EXPECT_EQ(measure_edge(body.shape, i, error).curve, c.seam_curve);
    }
    EXPECT_EQ(seams, c.seams);
  }
  KernelError error;
  // An empty flag list is also what a body without edges could give, so the key below is what
  // shows the refusal.
  EXPECT_TRUE(seam_edges(Shape{}, error).empty());
  EXPECT_EQ(error.key, "kernel.body_no_solid_no_edges_read");
}

}  // namespace
}  // namespace kelvo::kernel
