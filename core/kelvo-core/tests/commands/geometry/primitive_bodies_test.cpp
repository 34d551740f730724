// The primitive bodies built for real by the kernel: their replies, names, steps and numbering, the
// helix's frame, and refusals that leave the document exactly as it was.
#include <gtest/gtest.h>

#include "document/document.hpp"
#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

using test::GeometryFamily;
using test::expect_point;

// What a refusal must leave alone: bodies, the history, and the numbers the next feature and body
// will get.
struct DocumentMarks {
  std::size_t bodies = 0;
  std::size_t steps = 0;
  std::uint64_t revision = 0;
  // Counts the numbers handed out and not the features that stand, so a refusal that took a number
  // and dropped its feature would still show.
  std::uint64_t features_issued = 0;
  std::size_t body_numbers = 0;

  // The values are matched to the fields by position, and several have the same type, so a field
  // that is moved or added must be moved or added here as well.
  static DocumentMarks of(const doc::Document& d) {
    return {d.bodies().size(), d.undo_steps().size(), d.revision(), d.feature_numbers_issued(),
            d.issued_body_numbers().size()};
  }
  // Compares every field, so a mark added above takes part without further code.
  bool operator==(const DocumentMarks&) const = default;
};

TEST_F(GeometryFamily, BoxAnswersTheNewBodyAndOneUndoableStep) {
  const Outcome outcome = run("body.box", {{"width", 10}, {"depth", 20}, {"height", 5}});
  ASSERT_TRUE(outcome.ok) << outcome.error.message;
  const json& result = outcome.result;
  EXPECT_EQ(result["bodyId"], "bd:1");
  EXPECT_EQ(result["name"], "Box1");
  // A face id is the body's number and then the face's index from 0, six for a box.
  EXPECT_EQ(result["faceIds"], json({"fc:1.0", "fc:1.1", "fc:1.2", "fc:1.3", "fc:1.4", "fc:1.5"}));
  // Without an origin the box has its corner at zero and is not centred on it.
  expect_point(result["boundingBox"]["min"], 0, 0, 0);
  expect_point(result["boundingBox"]["max"], 10, 20, 5);
  EXPECT_EQ(result["featureId"], "ft:1");
  // The two flags are left out for a solid, not sent as false.
  EXPECT_FALSE(result.contains("sheet") || result.contains("wire"));
  ASSERT_EQ(outcome.events.size(), 1u);
  EXPECT_EQ(outcome.events[0], (Event{"geometry.changed", {{"bodyIds", {"bd:1"}}}}));

  const doc::UndoStep& step = document().undo_steps().back();
  EXPECT_EQ(step.label, "Create Box1");
  EXPECT_EQ(step.command, "body.box");
  ASSERT_EQ(document().features().size(), 1u);
  EXPECT_EQ(document().features()[0].label, "Create Box1");
  // The density kept when the request gives none; a box has no argument for it.
  EXPECT_EQ(document().find(doc::BodyNumber{1})->segments, 64u);

  ASSERT_TRUE(document().undo_step());
  // Undo takes away the body and its feature together, and redo must bring the body back under the
  // same number and name.
  EXPECT_EQ(document().find(doc::BodyNumber{1}), nullptr);
  EXPECT_TRUE(document().features().empty());
  ASSERT_TRUE(document().redo_step());
  EXPECT_EQ(document().find(doc::BodyNumber{1})->name, "Box1");
}

TEST_F(GeometryFamily, CurvedSolidsArePlacedByTheirOriginAndKeepTheirDensity) {
  // The origin gives z alone, and x and y count as 0. A radius of 2 about that axis reaches from
  // -2 to 2, and the height of 5 goes from z 10 to 15.
  const json cylinder = made("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", {{"z", 10}}}, {"segments", 8}});
  expect_point(cylinder["boundingBox"]["min"], -2, -2, 10, 1e-6);
  expect_point(cylinder["boundingBox"]["max"], 2, 2, 15, 1e-6);
  // The side is one face, whatever the density, and the two ends make three.
  EXPECT_EQ(cylinder["faceIds"].size(), 3u);
  EXPECT_EQ(document().find(doc::BodyNumber{1})->segments, 8u);

  const json ball = made("body.sphere", {{"radius", 3}, {"name", "Ball"}, {"origin", {{"x", 1}, {"y", 1}, {"z", 1}}}});
  EXPECT_EQ(ball["name"], "Ball");
  expect_point(ball["boundingBox"]["max"], 4, 4, 4, 1e-6);
  // An empty name counts as none. The number in the name is that of the body, the third in this
  // document, and not a count of spheres.
  EXPECT_EQ(made("body.sphere", {{"radius", 3}, {"name", ""}})["name"], "Sphere3");

  // The radii may come this close but not be equal, which is refused further down. The outer reach
  // is their sum, 10.000001.
  const json ring = made("body.torus", {{"majorRadius", 5.000001}, {"minorRadius", 5}});
  EXPECT_EQ(ring["name"], "Torus4");
  expect_point(ring["boundingBox"]["max"], 10.000001, 10.000001, 5, 1e-6);
  EXPECT_EQ(ring["featureId"], "ft:4");
}

TEST_F(GeometryFamily, RefusalsChangeNothingAndUseNoNumber) {
  // Uses up body 1 and feature 1, so the numbers checked at the end can tell a refusal that took
  // one from a refusal that did not.
  made("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  struct Case {
    const char* command;
    json args;
    const char* code;
    const char* message_id;  // empty: refused by the schema
  };
  // Some cases fix which check speaks first: the torus with an occurrence is refused for its
  // radii. The long helix has turns and pitch that each pass the schema, but together they climb
  // 1000 x 1e6 = 1e9, which is left to the kernel to refuse.
  const std::vector<Case> cases = {
      {"body.torus", {{"majorRadius", 5}, {"minorRadius", 5}}, "INVALID_ARGUMENT", "body.torus_radii_crossed"},
      {"body.torus", {{"majorRadius", 2}, {"minorRadius", 5}, {"occurrence", "oc:1"}}, "INVALID_ARGUMENT",
       "body.torus_radii_crossed"},
      {"body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"occurrence", "bd:1"}}, "INVALID_ARGUMENT",
       "registry.component_placement_id"},
      {"body.sphere", {{"radius", 1}, {"occurrence", "oc:9"}}, "UNKNOWN_ENTITY", "placement.not_found"},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 0}}, "INVALID_ARGUMENT",
       "kernel.helix_no_radius_either_end_straight"},
      {"body.helix", {{"turns", 1000}, {"pitch", 1e6}, {"radius", 1}}, "INVALID_ARGUMENT",
       "kernel.helix_beyond_maximum_extent"},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 1}, {"axis", {{"x", 0}, {"y", 0}, {"z", 0}}}},
       "INVALID_ARGUMENT", "body.helix_axis_zero"},
      {"body.box", {{"width", 0}, {"depth", 1}, {"height", 1}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.box", {{"width", -3}, {"depth", 1}, {"height", 1}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.box", {{"width", 1e8}, {"depth", 1}, {"height", 1}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"segments", 8}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"preview", true}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.cylinder", {{"radius", 1}, {"height", 1}, {"segments", 2}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.helix", {{"turns", 0}, {"pitch", 1}, {"radius", 1}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", -1}}, "SCHEMA_VALIDATION_FAILED", ""},
      {"body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 1}, {"axis", {{"x", 1}}}}, "SCHEMA_VALIDATION_FAILED", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    // Taken afresh for each case, so a change is reported under the case that made it and not
    // under those after it.
    const DocumentMarks before = DocumentMarks::of(document());
    const Outcome outcome = run(c.command, c.args);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(wire_code(outcome.error.code), c.code);
    if (*c.message_id) {
      // Stops before the mark is read, as it is optional and a refusal without one has no id.
      ASSERT_TRUE(outcome.error.messageMark) << outcome.error.message;
      EXPECT_EQ(outcome.error.messageMark->id, c.message_id);
    }
    EXPECT_EQ(DocumentMarks::of(document()), before);
  }
  // The next body and feature are the ones the first refusal would have taken.
  const json next = made("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  EXPECT_EQ(next["bodyId"], "bd:2");
  EXPECT_EQ(next["featureId"], "ft:2");
}

TEST_F(GeometryFamily, HelixIsAWireStartingWhereItsFrameSays) {
  // The height is turns times pitch, 2.5 x 4 = 10. With no frame given the axis is z and the curve
  // starts at the radius along x.
  const json plain = made("body.helix", {{"turns", 2.5}, {"pitch", 4}, {"radius", 10}});
  EXPECT_EQ(plain["name"], "Helix1");
  EXPECT_DOUBLE_EQ(plain["height"].get<double>(), 10);
  expect_point(plain["startPoint"], 10, 0, 0);
  EXPECT_EQ(plain["wire"], true);
  // A wire has no faces, yet the key is still sent, as an empty list.
  EXPECT_EQ(plain["faceIds"], json::array());
  EXPECT_NEAR(plain["boundingBox"]["max"]["z"].get<double>(), 10, 1e-6);

  struct Case {
    json args;
    Vec3 start;
  };
  // About the x axis the default start lies along y. A start direction of (1, 0, 5) loses its part
  // along the axis and leaves x; (0, -2, 0) gives a direction alone, so the start is at the radius
  // of 10 and not at 2, raised by the origin to z 3. The hand does not move the start.
  const std::vector<Case> cases = {
      {{{"axis", {{"x", 1}, {"y", 0}, {"z", 0}}}}, {0, 10, 0}},
      {{{"startDirection", {{"x", 1}, {"y", 0}, {"z", 5}}}}, {10, 0, 0}},
      {{{"startDirection", {{"x", 0}, {"y", -2}, {"z", 0}}}, {"origin", {{"z", 3}}}}, {0, -10, 3}},
      {{{"rightHanded", false}}, {10, 0, 0}},
  };
  for (const Case& c : cases) {
    json args = {{"turns", 2.5}, {"pitch", 4}, {"radius", 10}};
    // Lays the case's frame over the common size, so each case differs from the plain helix in its
    // frame alone.
    args.update(c.args);
    const json helix = made("body.helix", args);
    expect_point(helix["startPoint"], c.start.x, c.start.y, c.start.z);
  }
  // Both hands climb the same height from the same start; only the winding differs.
  const json left = made("body.helix", {{"turns", 0.25}, {"pitch", 4}, {"radius", 10}, {"rightHanded", false}});
  const json right = made("body.helix", {{"turns", 0.25}, {"pitch", 4}, {"radius", 10}});
  EXPECT_NEAR(left["boundingBox"]["max"]["z"].get<double>(), right["boundingBox"]["max"]["z"].get<double>(), 1e-6);
  // A quarter turn from (10, 0) ends at y 10 for the right hand and at y -10 for the left, so the
  // lowest y of one mirrors the highest of the other.
  EXPECT_NEAR(left["boundingBox"]["min"]["y"].get<double>(), -right["boundingBox"]["max"]["y"].get<double>(), 1e-6);

  // A radius of 0 is accepted at one end as long as the other end has one. Three whole turns
  // finish in the starting direction, so the curve reaches x 5 at its end radius.
  const json spiral = made("body.helix", {{"turns", 3}, {"pitch", 2}, {"radius", 0}, {"endRadius", 5}});
  expect_point(spiral["startPoint"], 0, 0, 0);
  EXPECT_NEAR(spiral["boundingBox"]["max"]["x"].get<double>(), 5, 1e-3);

  // The start direction lies wholly along the axis, so nothing is left of it across the axis to
  // start from. Its length of 3 makes no difference.
  const Outcome along = run("body.helix", {{"turns", 1}, {"pitch", 1}, {"radius", 1},
                                           {"axis", {{"x", 0}, {"y", 0}, {"z", 1}}},
                                           {"startDirection", {{"x", 0}, {"y", 0}, {"z", 3}}}});
  ASSERT_FALSE(along.ok);
  EXPECT_EQ(along.error.messageMark->id, "body.startdirection_points_along_axis");
}

}  // namespace
}  // namespace kelvo::bus
