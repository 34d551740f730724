// query.sketch on sketches the drawing commands cannot make yet: long curve lists paged, the last
// solve's record, and constraints in their reported form.
#include <gtest/gtest.h>

#include "geometry_family.hpp"
#include "sketch/sketch_error.hpp"

namespace kelvo::bus {
namespace {

// Puts sketches straight into the document through a draft, so their size and solve state can be
// chosen freely, and then reads them back with query.sketch. Paging is checked on both sides of
// the 200-item limit, with curves and constraints sharing one start index but ending separately.
// The solve test copies a stored sketch, records a result on the copy and commits it, because the
// query reads what the document holds.
struct QuerySketch : test::GeometryFamily {
  // A sketch on XY with `curves` points and `constraints` lock dimensions on the first point.
  std::string add_sketch(std::size_t curves, std::size_t constraints) {
    doc::SketchDraft draft;
    draft.support.frame = sketch::base_plane_frame(sketch::Plane::xy);
    draft.command = "sketch.new";
    // Captures the counts by value, so the callback does not depend on this function's locals when
    // the document runs it.
    draft.fill = [=](sketch::Sketch& sketch) {
      for (std::size_t i = 0; i < curves; ++i) sketch.add_point(static_cast<double>(i), 0, false);
      for (std::size_t i = 0; i < constraints; ++i) {
        // The first point already lies at x = 0, so each repeated lock agrees with the geometry.
        // The empty selector is reported as "start" in the reply.
        sketch::SketchConstraint lock{.kind = sketch::ConstraintKind::lock_x, .points = {{0, {}}}, .value = 0.0};
        std::uint64_t number = 0;
        // A fatal assertion returns from the callback only; add_sketch still goes on to return an
        // id.
        ASSERT_EQ(sketch.add_constraint(lock, number).code, "") << i;
      }
    };
    return "sk:" + std::to_string(document().add_sketch(std::move(draft)));
  }
};

TEST_F(QuerySketch, CurvesAndConstraintsPageIndependently) {
  const std::string id = add_sketch(250, 10);
  const json first = made("query.sketch", {{"sketchId", id}});
  EXPECT_EQ(first["curves"].size(), 200u);
  EXPECT_EQ(first["curves"][199]["id"], "cu:1.199");
  EXPECT_EQ(first["nextCurveIndex"], 200);
  EXPECT_EQ(first["constraints"].size(), 10u);
  EXPECT_FALSE(first.contains("nextConstraintIndex"));
  EXPECT_EQ(first["curveTotal"], 250);
  EXPECT_EQ(first["constraintTotal"], 10);
  EXPECT_EQ(first["constraints"][3],
            json::parse(R"({"id": "cn:1.3", "type": "lockX", "points": [{"curve": "cu:1.0", "point": "start"}],
                            "curves": [], "driving": true, "value": 0.0})"));

  // The start index applies to both lists. 200 is past the end of the 10 constraints, so that page
  // is empty and offers no index to resume from, while the totals still count the whole sketch.
  const json rest = made("query.sketch", {{"sketchId", id}, {"start", 200}});
  EXPECT_EQ(rest["curves"].size(), 50u);
  EXPECT_EQ(rest["curves"][0]["id"], "cu:1.200");
  EXPECT_EQ(rest["constraints"], json::array());
  EXPECT_FALSE(rest.contains("nextCurveIndex"));
  EXPECT_FALSE(rest.contains("nextConstraintIndex"));
  EXPECT_EQ(rest["curveTotal"], 250);

  // A list that exactly fills the page must not promise another one; a limit check off by one
  // would show here.
  const std::string exact = add_sketch(200, 0);
  EXPECT_FALSE(made("query.sketch", {{"sketchId", exact}}).contains("nextCurveIndex"));
}

TEST_F(QuerySketch, TheLastSolveIsReportedUntilTheSketchChanges) {
  const std::string id = add_sketch(3, 0);
  sketch::Sketch solved = *document().find(doc::parse_number<doc::SketchNumber>(id));
  // Four freedoms are left and curve 1 alone is listed as fully constrained, which is why curve 0
  // reads false rather than null below.
  solved.record_solve(4, {1});
  solved.record_conflicts({});
  ASSERT_TRUE(document().edit_sketch(solved, {.command = "sketch.constrain"}));
  const json reply = made("query.sketch", {{"sketchId", id}});
  EXPECT_EQ(reply["dof"], 4);
  EXPECT_EQ(reply["conflicting"], json::array());
  EXPECT_EQ(reply["curves"][0]["fullyConstrained"], false);
  EXPECT_EQ(reply["curves"][1]["fullyConstrained"], true);
}

}  // namespace
}  // namespace kelvo::bus
