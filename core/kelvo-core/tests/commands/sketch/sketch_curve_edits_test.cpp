// The curve-list commands and the spline edit in process, where the sketch's held solve and the
// timeline flag of each answer can be read directly.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "document/document.hpp"
#include "geometry_family.hpp"
#include "sketch/sketch.hpp"

namespace kelvo::bus {
namespace {

// Runs the curve commands against one prepared sketch and inspects the document directly after
// them. The fixture draws the curves by command, then commits a copy carrying a made-up solve
// result, so a test can see whether a command keeps or drops it. Two further tests check which
// calls are flagged as unrecorded, and how a curve linked to model geometry is treated. Stored
// state is changed by copying the sketch, altering the copy and handing it back through
// edit_sketch.
json point_xy(double x, double y) { return {{"x", x}, {"y", y}}; }

// A 20 x 10 rectangle (cu:1.0 .. cu:1.3) and an open fit-point spline (cu:1.4), held as solved.
struct SketchCurveEditsInProcess : test::GeometryFamily {
  // The check at the end is an EXPECT because a fatal googletest assertion cannot be used in a
  // constructor.
  SketchCurveEditsInProcess() {
    made("sketch.new", {{"plane", "XY"}});
    made("sketch.draw",
         {{"sketchId", "sk:1"},
          {"curves",
           {{{"type", "rectangle"}, {"start", point_xy(0, 0)}, {"end", point_xy(20, 10)}},
            {{"type", "spline"},
             {"fitPoints", {point_xy(0, 20), point_xy(10, 25), point_xy(20, 20), point_xy(30, 25)}}}}}});
    sketch::Sketch solved = *document().copy_sketch(doc::SketchNumber{1});
    // Three freedoms remain, and the first two rectangle sides count as fully constrained; the
    // other curves do not.
    solved.record_solve(3, {0, 1});
    EXPECT_TRUE(document().edit_sketch(std::move(solved), {.command = "test.solve", .label = "Solve"}));
  }

  // Looks the sketch up afresh on each call, so an assertion made after a command sees the current
  // state. Take a copy to keep an earlier one.
  const sketch::Sketch& stored() { return *document().find(doc::SketchNumber{1}); }
};

TEST_F(SketchCurveEditsInProcess, FlagsKeepTheHeldSolveWhileDeletingAndReshapingDropIt) {
  // The spline is flagged here as well, so that the last check of this test can show its flag
  // outliving a reshape.
  made("sketch.construction", {{"sketchId", "sk:1"}, {"curves", {"cu:1.0", "cu:1.4"}}, {"construction", true}});
  made("sketch.centerline", {{"sketchId", "sk:1"}, {"curves", {"cu:1.1"}}, {"centerline", true}});
  ASSERT_TRUE(stored().solve_record.has_value());
  EXPECT_EQ(stored().solve_record->dof, 3);
  EXPECT_EQ(stored().curve_fully_constrained(0), true);
  EXPECT_EQ(stored().curve_fully_constrained(2), false);

  // A copy taken while all five curves exist. Committing it later brings back the deleted side and
  // gives the spline edit a held solve to drop.
  sketch::Sketch before_delete = stored();
  made("sketch.delete", {{"sketchId", "sk:1"}, {"curves", {"cu:1.2"}}});
  EXPECT_FALSE(stored().solve_record.has_value());

  // Solved again, then a real spline edit drops the solve too.
  before_delete.record_solve(1, {});
  ASSERT_TRUE(document().edit_sketch(std::move(before_delete), {.command = "test.solve", .label = "Solve"}));
  made("sketch.edit_spline",
       {{"sketchId", "sk:1"}, {"curve", "cu:1.4"}, {"fitTangents", {{{"index", 0}, {"tangent", point_xy(1, 0)}}}}});
  EXPECT_FALSE(stored().solve_record.has_value());
  // The edit kept the curve's flags.
  EXPECT_TRUE(stored().find_curve(4)->construction);
}

TEST_F(SketchCurveEditsInProcess, CallsThatChangeNothingStayOutOfTheTimeline) {
  struct Call {
    std::string command;
    json args;
    bool unrecorded;
  };
  // The rows run in order on one sketch and depend on each other: the first sets the flag, so the
  // second, identical call changes nothing. Clearing a centerline flag that was never set is also
  // unrecorded. An empty tangent list leaves the spline alone and is unrecorded, yet the same call
  // as a preview does not carry that flag. Moving a row can change the expected values of those
  // after it.
  const std::vector<Call> calls = {
      {"sketch.construction", {{"curves", {"cu:1.0"}}, {"construction", true}}, false},
      {"sketch.construction", {{"curves", {"cu:1.0"}}, {"construction", true}}, true},
      {"sketch.centerline", {{"curves", {"cu:1.1"}}, {"centerline", false}}, true},
      {"sketch.centerline", {{"curves", {"cu:1.0"}}, {"centerline", true}}, false},
      {"sketch.centerline", {{"curves", {"cu:1.0"}}, {"centerline", true}}, true},
      {"sketch.edit_spline", {{"curve", "cu:1.4"}, {"fitTangents", json::array()}}, true},
      {"sketch.edit_spline", {{"curve", "cu:1.4"}, {"fitTangents", json::array()}, {"preview", true}}, false},
      {"sketch.delete", {{"curves", {"cu:1.3"}}}, false},
  };
  for (const Call& call : calls) {
    SCOPED_TRACE(call.command + " " + call.args.dump());
    json args = call.args;
    args["sketchId"] = "sk:1";
    const Outcome outcome = run(call.command, std::move(args));
    ASSERT_TRUE(outcome.ok) << outcome.error.message;
    EXPECT_EQ(outcome.unrecorded, call.unrecorded);
    // A call that changed nothing must not announce a change either.
    if (call.unrecorded) {
      EXPECT_TRUE(outcome.events.empty());
    }
  }
}

TEST_F(SketchCurveEditsInProcess, AProjectedCurveIsRefusedAnEditBeforeItsKindButMayBeFlaggedAndDeleted) {
  sketch::Sketch linked = stored();
  ASSERT_TRUE(linked.set_projected_from(0, "eg:1.2"));
  ASSERT_TRUE(document().edit_sketch(std::move(linked), {.command = "test.link", .label = "Link"}));

  // cu:1.0 is a line, so a spline edit would be wrong for its kind too. The message shows that the
  // projection is checked first.
  const Outcome refused =
      run("sketch.edit_spline", {{"sketchId", "sk:1"}, {"curve", "cu:1.0"}, {"fitTangents", json::array()}});
  ASSERT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.message,
            "cu:1.0 is projected from eg:1.2, so its shape is a copy of the model rather than something this sketch "
            "decides.");
  EXPECT_EQ(refused.error.entities, (std::vector<std::string>{"cu:1.0", "sk:1"}));

  made("sketch.construction", {{"sketchId", "sk:1"}, {"curves", {"cu:1.0"}}, {"construction", true}});
  // The sketch had five curves, so a curveCount of 1 is the number deleted and not the number
  // left.
  const json deleted = made("sketch.delete", {{"sketchId", "sk:1"}, {"curves", {"cu:1.0"}}});
  EXPECT_EQ(deleted["curveCount"], 1);
  EXPECT_EQ(stored().find_curve(0), nullptr);
}

}  // namespace
}  // namespace kelvo::bus
