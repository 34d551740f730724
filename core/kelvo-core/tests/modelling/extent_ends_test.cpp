// Resolving the two ends of an extent against a document of real Open CASCADE boxes, with a 2 x 2
// square profile on the sketch plane.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "bus/schema/schema.hpp"
#include "kernel/primitives.hpp"
#include "modelling/extent_ends.hpp"
#include "part_document.hpp"
#include "test_shapes.hpp"

namespace kelvo::bus {
namespace {

// The ends as a client sends them, read as the command reads them.
std::optional<Outcome> resolve_end(const ExtentScene& scene, const json& end, const feature::ExtentSlot& slot,
                                   ExtentEnd& out) {
  // An empty result means the end was resolved into out; otherwise it holds the refusal. Since the
  // JSON goes through read_extent_end and not through the schema, ends the schema would reject
  // still reach the resolver and get its own words.
  return resolve_extent_end(scene, read_extent_end(end), slot, out);
}

using feature::kEndSlot;
using feature::kStartSlot;

// The normal is +Z, so a position along it is the world height less z: a face at height 10 is at
// -5 for a sketch at 15.
PlaneFrame level_sketch(double z) { return {{0, 0, z}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}; }

// Bodies are numbered from bd:1 in the order they are added, so the order of the add calls in a
// test fixes the ids its cases name. Adding a box in front of the others shifts them.
struct ExtentEnds : ::testing::Test, test::PartDocument {
  std::string add(kernel::Solid solid) { return PartDocument::add("", std::move(solid)); }
  std::string add_box(const Vec3& corner, double dx, double dy, double dz) {
    kernel::KernelError error;
    return add(kernel::make_box(corner, dx, dy, dz, error));
  }

  // The scene points at the fixture's document and profile, so it must not outlive the test. It is
  // built afresh for each use, after the test's bodies have been added.
  ExtentScene scene(const PlaneFrame& frame) { return {&document(), every_body(), frame, &profile}; }

  // Reaches from -1 to 1 both ways, so its diagonal is the hypotenuse of 2 and 2. The conformal
  // tests count on both figures.
  SketchRegion profile = kernel::test::square_region(1);
};

struct PositionCase {
  const char* what;
  double sketch_z;
  json end;
  const feature::ExtentSlot& slot;
  // Signed along the sketch normal and measured from the sketch plane, so a stop behind the sketch
  // is negative in either slot.
  double position;
  double taper;
};

TEST_F(ExtentEnds, FlatEndsResolveToPositionsAlongTheNormal) {
  add_box({-5, -5, 10}, 10, 10, 10);  // bd:1, z 10..20
  // An offset pushes the stop farther the way the slot looks. dp:1 lies at z 0: from a sketch at
  // -20 it is at 20 and the end stops at 22, from a sketch at 20 it is at -20 and the start stops
  // at -22. A typed distance is taken with its sign as it is. From z 15, inside the box, to_next
  // looking backward meets the underside at 10, which is -5. through_all goes to the top at 20 and
  // a tenth of a percent beyond, 20.02.
  const PositionCase cases[] = {
      {"a distance", 0, {{"type", "distance"}, {"distance", 10}}, kEndSlot, 10, 0},
      {"a distance is a position in either slot", 0, {{"type", "distance"}, {"distance", -5}, {"taper", 3}}, kStartSlot,
       -5, 3},
      {"a base plane 20 below, end, offset 2", -20, {{"type", "to_object"}, {"target", "dp:1"}, {"offset", 2}}, kEndSlot,
       22, 0},
      {"a base plane 20 above, start, offset 2", 20, {{"type", "to_object"}, {"target", "dp:1"}, {"offset", 2}},
       kStartSlot, -22, 0},
      {"a body above", 0, {{"type", "to_object"}, {"target", "bd:1"}, {"offset", 2}}, kEndSlot, 12, 0},
      {"to_next", 0, {{"type", "to_next"}}, kEndSlot, 10, 0},
      {"to_next from inside the body, backward", 15, {{"type", "to_next"}}, kStartSlot, -5, 0},
      {"through_all", 0, {{"type", "through_all"}}, kEndSlot, 20.02, 0},
  };
  for (const PositionCase& c : cases) {
    ExtentEnd out;
    // A value no case expects, so an end that resolved without writing its position would fail.
    out.position = 99;
    const std::optional<Outcome> refusal = resolve_end(scene(level_sketch(c.sketch_z)), c.end, c.slot, out);
    ASSERT_FALSE(refusal) << c.what << ": " << refusal->error.message;
    EXPECT_NEAR(out.position, c.position, 1e-9) << c.what;
    EXPECT_DOUBLE_EQ(out.taper, c.taper) << c.what;
    EXPECT_FALSE(out.conformal.active) << c.what;
  }
}

TEST_F(ExtentEnds, AReversedTargetNormalIsParallel) {
  // The normal points down, and Y is turned with it to keep the frame right-handed. dp:1, 20 above
  // the sketch, is therefore behind it at -20, which is why the start slot finds it and the end
  // slot would not.
  const PlaneFrame upside_down{{0, 0, -20}, {1, 0, 0}, {0, -1, 0}, {0, 0, -1}};
  ExtentEnd out;
  ASSERT_FALSE(resolve_end(scene(upside_down), {{"type", "to_object"}, {"target", "dp:1"}}, kStartSlot, out));
  EXPECT_DOUBLE_EQ(out.position, -20);
}

TEST_F(ExtentEnds, ThroughAllClearsTheFarthestBoxByATenthOfAPercentAndAtLeastAHundredth) {
  add_box({-5, -5, 0}, 10, 10, 50);
  ExtentEnd out;
  ASSERT_FALSE(resolve_end(scene(level_sketch(0)), {{"type", "through_all"}}, kEndSlot, out));
  // The box is 50 high, and a tenth of a percent of that is 0.05.
  EXPECT_NEAR(out.position, 50.05, 1e-9);
  ASSERT_FALSE(resolve_end(scene(level_sketch(45)), {{"type", "through_all"}}, kEndSlot, out));
  // From z 45 only 5 mm are left. A tenth of a percent would be 0.005, less than the smallest
  // clearance, so 0.01 is added instead.
  EXPECT_NEAR(out.position, 5.01, 1e-9);
  ASSERT_FALSE(resolve_end(scene(level_sketch(45)), {{"type", "through_all"}}, kStartSlot, out));
  // Backward there are 45 mm to clear, and 0.045 is above the smallest clearance again. The
  // clearance is added away from the sketch, so the negative position grows more negative.
  EXPECT_NEAR(out.position, -45.045, 1e-9);
}

// One bad end and the whole refusal it must give: code, message id, finished sentence and the
// entities in order.
struct RefusalCase {
  const char* what;
  double sketch_z;
  json end;
  const feature::ExtentSlot& slot;
  std::string code;
  std::string message_id;
  std::string message;
  std::vector<std::string> entities;
  json args = nullptr;  // checked when given
};

TEST_F(ExtentEnds, EachWrongEndIsRefusedInItsOwnWords) {
  add_box({-5, -5, 10}, 10, 10, 10);              // bd:1, z 10..20
  add(kernel::test::wrapped(kernel::test::sheet_shape(5)));  // bd:2, a sheet
  // Its top is 1 mm square under a 2 mm profile, so part of the sweep runs past it and there is no
  // single flat face to stop the whole profile.
  add_box({-0.5, -0.5, -20}, 1, 1, 10);           // bd:3, narrower than the profile, z -20..-10
  // INVALID_ARGUMENT goes to ends that are malformed or whose target cannot serve as a stop.
  // NOTHING_TO_MEET goes to well-formed ends that find nothing the way the slot looks: for a
  // sketch at 5, dp:1 is at -5, behind the end slot. A sketch 1e-7 above dp:1 counts as lying in
  // it, since that gap is too small to be a distance. An end that is not an object is read as one
  // with an empty type, hence the empty quotes in its message.
  const RefusalCase cases[] = {
      {"through_all with an offset", 0, {{"type", "through_all"}, {"offset", 1}}, kEndSlot, "INVALID_ARGUMENT",
       "sketch.extent_extra_field", "extent.end is a \"through_all\" end and carries a `offset`.", {}},
      {"to_next with a distance", 0, {{"type", "to_next"}, {"distance", 1}}, kStartSlot, "INVALID_ARGUMENT",
       "sketch.extent_extra_field", "extent.start is a \"to_next\" end and carries a `distance`.", {}},
      {"distance with a target", 0, {{"type", "distance"}, {"distance", 1}, {"target", "dp:1"}}, kEndSlot,
       "INVALID_ARGUMENT", "sketch.extent_extra_field", "extent.end is a \"distance\" end and carries a `target`.", {}},
      {"to_object with a taper", 0, {{"type", "to_object"}, {"target", "dp:1"}, {"taper", 2}}, kEndSlot,
       "INVALID_ARGUMENT", "sketch.extent_end_carries_taper_2",
       "extent.end is a \"to_object\" end and carries a `taper`, which this build drafts on \"distance\" ends only.", {},
       {{"name", "end"}, {"type", "to_object"}}},
      {"distance without one", 0, {{"type", "distance"}}, kEndSlot, "INVALID_ARGUMENT",
       "sketch.extent_distance_distance", "extent.end is a distance and has no `distance`.", {}},
      {"to_object without a target", 0, {{"type", "to_object"}}, kStartSlot, "INVALID_ARGUMENT",
       "sketch.extent_to_object_target", "extent.start is a to_object and has no `target`.", {}},
      {"a plane at right angles", 0, {{"type", "to_object"}, {"target", "dp:2"}}, kEndSlot, "INVALID_ARGUMENT",
       "sketch.extent_target_parallel_sketch",
       "extent.end's target dp:2 is not parallel to the sketch plane, so the sweep would have to be cut at an angle.",
       {"dp:2"}},
      {"a plane a ten-millionth off", 1e-7, {{"type", "to_object"}, {"target", "dp:1"}}, kEndSlot, "NOTHING_TO_MEET",
       "sketch.extent_target_lies_sketch",
       "extent.end's target dp:1 lies in the sketch plane itself, so there is no distance to travel.", {"dp:1"}},
      {"a plane below in end", 5, {{"type", "to_object"}, {"target", "dp:1"}}, kEndSlot, "NOTHING_TO_MEET",
       "sketch.extent_target_other_side",
       "extent.end's target dp:1 is on the other side of the sketch plane from where end looks.", {"dp:1"},
       {{"slot", "end"}, {"target", "dp:1"}, {"other", "start"}}},
      {"a conformal body with an offset", 0, {{"type", "to_object"}, {"target", "bd:1"}, {"conformal", true}, {"offset", 1}},
       kEndSlot, "INVALID_ARGUMENT", "sketch.extent_conformal_against_body",
       "extent.end is conformal against a body and carries an `offset`.", {}},
      {"an unknown body", 0, {{"type", "to_object"}, {"target", "bd:9"}}, kEndSlot, "UNKNOWN_ENTITY",
       "entity.unknown_body", "No body bd:9 exists in this document.", {"bd:9"}},
      {"a sheet body", 0, {{"type", "to_object"}, {"target", "bd:2"}}, kEndSlot, "INVALID_ARGUMENT",
       "sketch.extent_target_sheet_body",
       "extent.end's target bd:2 is a sheet body, which encloses no material for the sweep to stop in.", {"bd:2"}},
      {"a body on the other side", 0, {{"type", "to_object"}, {"target", "bd:1"}}, kStartSlot, "NOTHING_TO_MEET",
       "sweep_extent.target_never_reached",
       "extent.start stops at bd:1, and the sweep never reaches it on the side start looks.", {"bd:1"}},
      {"a body narrower than the profile", 0, {{"type", "to_object"}, {"target", "bd:3"}}, kStartSlot,
       "INVALID_ARGUMENT", "sketch.extent_stop_not_flat",
       "extent.start stops at bd:3, and the sweep does not meet it in one flat face square to itself.", {"bd:3"}},
      {"the next body narrower than the profile", -5, {{"type", "to_next"}}, kStartSlot, "INVALID_ARGUMENT",
       "sketch.extent_stop_not_flat",
       "extent.start stops at the next body in the way, and the sweep does not meet it in one flat face square to "
       "itself.",
       {},
       {{"slot", "start"}, {"next", "yes"}, {"target", ""}}},
      {"a conformal to_next with an offset", 0, {{"type", "to_next"}, {"conformal", true}, {"offset", 1}}, kEndSlot,
       "INVALID_ARGUMENT", "sketch.extent_conformal_carries_offset",
       "extent.end is conformal and carries an `offset`.", {}},
      {"to_next past every body", 30, {{"type", "to_next"}}, kEndSlot, "NOTHING_TO_MEET",
       "sweep_extent.to_next_meets_nothing", "extent.end is to_next and the sweep meets no body on the side it looks.",
       {}},
      {"through_all with nothing on its side", 30, {{"type", "through_all"}}, kEndSlot, "NOTHING_TO_MEET",
       "sketch.extent_through_all_none_on_side",
       "extent.end is through_all and none of the bodies in `targets` \u2014 which is also what a through_all sees "
       "\u2014 lies on that side of the sketch plane.",
       {}},
      {"an end type from elsewhere", 0, {{"type", "up_to"}}, kEndSlot, "INVALID_ARGUMENT",
       "sketch.extent_end_condition_core", "extent.end has an end condition (\"up_to\") this core does not implement.",
       {}},
      {"an end that is no object", 0, json(5), kEndSlot, "INVALID_ARGUMENT", "sketch.extent_end_condition_core",
       "extent.end has an end condition (\"\") this core does not implement.", {}},
      {"a conformal target that is no id", 0, {{"type", "to_object"}, {"target", "top"}, {"conformal", true}}, kEndSlot,
       "INVALID_ARGUMENT", "provenance.entity_id", "\"top\" is not an entity ID.", {"top"}},
      {"a conformal target of another kind", 0, {{"type", "to_object"}, {"target", "sk:1"}, {"conformal", true}},
       kEndSlot, "INVALID_ARGUMENT", "sketch.something_conformal_end_follow",
       "\"sk:1\" is not something a conformal end can follow.", {"sk:1"}},
      {"a conformal face of no body", 0, {{"type", "to_object"}, {"target", "fc:9.1"}, {"conformal", true}}, kEndSlot,
       "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:9 exists in this document.", {"fc:9.1", "bd:9"}},
      {"a conformal face its body lacks", 0, {{"type", "to_object"}, {"target", "fc:1.99"}, {"conformal", true}},
       kEndSlot, "UNKNOWN_ENTITY", "body_face.missing", "Body bd:1 has no face fc:1.99.", {"fc:1.99", "bd:1"}},
      {"a conformal plane at right angles", 0, {{"type", "to_object"}, {"target", "dp:3"}, {"conformal", true}},
       kEndSlot, "INVALID_ARGUMENT", "sketch.extent_target_square_sketch",
       "extent.end's target dp:3 is square to the sketch plane, so the sweep runs along it and can never be capped by "
       "it.",
       {"dp:3"}},
  };
  for (const RefusalCase& c : cases) {
    ExtentEnd out;
    // A marker: a refused end must leave the caller's position alone, which the last check in the
    // loop confirms.
    out.position = 7;
    const std::optional<Outcome> refusal = resolve_end(scene(level_sketch(c.sketch_z)), c.end, c.slot, out);
    ASSERT_TRUE(refusal) << c.what;
    const Error& error = refusal->error;
    EXPECT_EQ(wire_code(error.code), c.code) << c.what;
    // Stops the test here when there is no mark, because the next line reads through it.
    ASSERT_TRUE(error.messageMark) << c.what;
    EXPECT_EQ(error.messageMark->id, c.message_id) << c.what;
    EXPECT_EQ(error.message, c.message) << c.what;
    EXPECT_EQ(error.entities, c.entities) << c.what;
    if (!c.args.is_null()) {
      EXPECT_EQ(error.messageArgs, c.args) << c.what;
    }
    EXPECT_DOUBLE_EQ(out.position, 7) << c.what;
  }
  ExtentEnd out;
  // The document still holds three bodies, but the scene lists none, and the list is what
  // through_all looks at. This has a message of its own, apart from the one for bodies that lie on
  // the other side.
  const std::optional<Outcome> nothing =
      resolve_end(ExtentScene{&document(), {}, level_sketch(0), &profile}, {{"type", "through_all"}}, kEndSlot, out);
  ASSERT_TRUE(nothing);
  EXPECT_EQ(nothing->error.messageMark->id, "sketch.extent_through_all_nothing_feature");
}

TEST_F(ExtentEnds, AConformalPlaneAtFortyFiveDegreesTravelsUntilEveryCornerIsPastItsStandOff) {
  // Tilted about x so that the nearest corner of the profile lies 5 mm past dp:1, behind the end.
  const double s = std::sqrt(0.5);
  // A corner at height v on the sketch's Y axis meets z 0 after a travel of -(6 + v): -5 for v =
  // -1 and -7 for v = 1. To reach a plane in front, the corners at v = -1 have the longest way, so
  // they set the travel.
  const PlaneFrame tilted{{0, 0, 6 * s}, {1, 0, 0}, {0, s, s}, {0, -s, s}};
  struct Case {
    double offset;
    std::string message_id;
    std::string offset_text;
    double travel;
  };
  // The offset lifts the capping plane to that height, and dividing by s turns height into travel
  // along the tilted normal. Offset 1 gives 1.414 - 5, still behind the sketch; offset 10 gives
  // 14.142 - 5 = 9.142. A tenth of a percent of that is about 0.009, so the smallest clearance of
  // 0.01 is added.
  const Case cases[] = {
      {0, "sketch.extent_target_behind", "0.000000", 0},
      {1, "sketch.extent_target_stood_off_behind", "1.000000", 0},
      {10, "", "", 10 / s - 5 + 0.01},
  };
  for (const Case& c : cases) {
    ExtentEnd out;
    out.position = 3;
    const std::optional<Outcome> refusal = resolve_end(
        scene(tilted), {{"type", "to_object"}, {"target", "dp:1"}, {"conformal", true}, {"offset", c.offset}}, kEndSlot,
        out);
    EXPECT_DOUBLE_EQ(out.position, 3) << "a conformal end never writes a position";
    // Holds for the refused cases too: the offset is on record even when the end is turned down.
    EXPECT_DOUBLE_EQ(out.conformal.offset, c.offset);
    if (!c.message_id.empty()) {
      ASSERT_TRUE(refusal) << c.offset;
      EXPECT_EQ(wire_code(refusal->error.code), "NOTHING_TO_MEET");
      EXPECT_EQ(refusal->error.messageMark->id, c.message_id);
      // The message argument carries the offset as text with six decimals, not as a number.
      EXPECT_EQ(refusal->error.messageArgs["offset"], c.offset_text);
      EXPECT_EQ(refusal->error.hintMark->id, "sketch.extent_target_behind.hint");
      continue;
    }
    ASSERT_FALSE(refusal) << refusal->error.message;
    EXPECT_TRUE(out.conformal.active);
    EXPECT_NEAR(out.conformal.travel, c.travel, 1e-9);
    // The same travel as a plain number, so that a slip in the table's formula cannot hide.
    EXPECT_NEAR(out.conformal.travel, 9.152, 1e-3);
    EXPECT_EQ(out.conformal.target, "dp:1");
    EXPECT_DOUBLE_EQ(out.conformal.plane_normal.z, 1.0);
  }
}

TEST_F(ExtentEnds, ConformalBodiesAndFacesRecordWhatTheCapFollows) {
  const std::string above = add_box({-5, -5, 10}, 10, 10, 10);
  add(kernel::test::wrapped(kernel::test::sheet_shape(5)));
  // The checks below compare addresses, so the pointer is taken once both bodies are in the
  // document.
  const doc::Body* body = document().find(doc::parse_number<doc::BodyNumber>(above));
  ExtentEnd out;
  ASSERT_FALSE(resolve_end(scene(level_sketch(0)), {{"type", "to_next"}, {"conformal", true}}, kEndSlot, out));
  EXPECT_TRUE(out.conformal.active);
  EXPECT_EQ(out.conformal.follow, std::vector<const doc::Body*>{body}) << "the sheet is not followed";
  // The travel goes past the far side of the body at 20, not to the near side at 10 where a flat
  // to_next stops, with 0.02 of clearance.
  EXPECT_NEAR(out.conformal.travel, 20.02, 1e-9);
  // to_next names no target, so there is no id to record.
  EXPECT_TRUE(out.conformal.target.empty());

  ExtentEnd below;
  ASSERT_FALSE(resolve_end(scene(level_sketch(30)), {{"type", "to_object"}, {"target", above}, {"conformal", true}},
                                  kStartSlot, below));
  EXPECT_EQ(below.conformal.follow, std::vector<const doc::Body*>{body});
  // From z 30 the underside at 10 is 20 away. The start slot looks backward, so travel and
  // clearance are both negative.
  EXPECT_NEAR(below.conformal.travel, -(20 + 0.02), 1e-9);

  ExtentEnd face;
  ASSERT_FALSE(resolve_end(scene(level_sketch(0)),
                                  {{"type", "to_object"}, {"target", "fc:1.0"}, {"conformal", true}, {"offset", 1}},
                                  kEndSlot, face));
  EXPECT_EQ(face.conformal.body, body);
  EXPECT_EQ(face.conformal.face, 0u);
  // The travel to a face allows for the offset of 1, the body's far side at 20 and the profile's
  // diagonal of 2.828. That makes 23.828, and a tenth of a percent is added on top.
  const double reach = 1 + 20 + std::hypot(2.0, 2.0);
  EXPECT_NEAR(face.conformal.travel, reach + reach * 0.001, 1e-9);
}

TEST_F(ExtentEnds, AConstructionPlaneStopsAFlatEndOrCapsAConformalOne) {
  doc::ConstructionPlane plane;
  // The number makes this plane pl:1, the id the ends below refer to.
  plane.number = 1;
  plane.frame = level_sketch(30);
  // Put straight into the document, without running a command.
  document().planes().put(plane);
  ExtentEnd flat;
  ASSERT_FALSE(resolve_end(scene(level_sketch(0)), {{"type", "to_object"}, {"target", "pl:1"}}, kEndSlot, flat));
  EXPECT_DOUBLE_EQ(flat.position, 30);
  ExtentEnd capped;
  ASSERT_FALSE(resolve_end(scene(level_sketch(0)), {{"type", "to_object"}, {"target", "pl:1"}, {"conformal", true}},
                                  kEndSlot, capped));
  // The flat end stops exactly at 30. The conformal one runs 0.03 beyond, so that the sweep passes
  // the plane that caps it.
  EXPECT_NEAR(capped.conformal.travel, 30.03, 1e-9);
  EXPECT_DOUBLE_EQ(capped.conformal.plane_origin.z, 30);
  ExtentEnd unknown;
  const std::optional<Outcome> refusal = resolve_end(
      scene(level_sketch(0)), {{"type", "to_object"}, {"target", "pl:4"}, {"conformal", true}}, kEndSlot, unknown);
  ASSERT_TRUE(refusal);
  EXPECT_EQ(wire_code(refusal->error.code), "UNKNOWN_ENTITY");
  // The refusal comes before the end is marked conformal, so a caller sees no half-filled cap.
  EXPECT_FALSE(unknown.conformal.active);
}

TEST(ExtentSchema, AdmitsTheFourEndKindsWithinTheirBounds) {
  const json extent = extent_schema();
  struct Case {
    const char* what;
    json extent;
    bool valid;
  };
  // An end is required and a start is not, so a lone start fails. Distances may be negative but
  // stop at 1e7 mm, and 10000001 is just over. A taper of -89.9 passes where 90 does not. Unknown
  // members are refused both inside an end and beside it.
  const Case cases[] = {
      {"a lone distance end", {{"end", {{"type", "distance"}, {"distance", -10}}}}, true},
      {"a drafted start and a stop at a body",
       {{"start", {{"type", "distance"}, {"distance", -5}, {"taper", -89.9}}},
        {"end", {{"type", "to_object"}, {"target", "bd:1"}, {"offset", 2}, {"conformal", false}}}},
       true},
      {"through_all", {{"end", {{"type", "through_all"}}}}, true},
      {"no end", {{"start", {{"type", "to_next"}}}}, false},
      {"an end without a type", {{"end", {{"distance", 3}}}}, false},
      {"an end type from elsewhere", {{"end", {{"type", "up_to"}}}}, false},
      {"a taper of 90 degrees", {{"end", {{"type", "distance"}, {"distance", 3}, {"taper", 90}}}}, false},
      {"a distance past ten kilometres", {{"end", {{"type", "distance"}, {"distance", 10000001}}}}, false},
      {"a member the end does not have", {{"end", {{"type", "to_next"}, {"flip", true}}}}, false},
      {"a member the extent does not have", {{"end", {{"type", "to_next"}}}, {"middle", 1}}, false},
  };
  for (const Case& c : cases) EXPECT_EQ(schema::validate(c.extent, extent).empty(), c.valid) << c.what;
}

}  // namespace
}  // namespace kelvo::bus
