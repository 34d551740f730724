// feature.pattern in process, where the bus cannot reach: placements built through the document
// itself (no command makes them yet), and mesh bodies too large to send over the wire.
#include <gtest/gtest.h>

#include <string>
#include <utility>

#include "document/body_creation.hpp"
#include "document/component_steps.hpp"
#include "document/document.hpp"
#include "timeline_fixture.hpp"

namespace kelvo::bus::test {
namespace {

json box_at(double x) {
  return {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", {{"x", x}, {"y", 0}, {"z", 0}}}};
}

json row_of(std::string operand, int count) {
  return {{"occurrence", std::move(operand)}, {"type", "rectangular"}, {"count", count},
          {"direction", {{"x", 0}, {"y", 1}, {"z", 0}}}, {"spacing", 20}};
}

// bd:1 to bd:3 are 10 mm cubes at x 0, 20 and 40. Placement 1 holds bd:2 and 2 holds bd:3; 3 holds
// bd:1 with 1 and 2 nested in it: a sub-assembly of two placements and three bodies.
struct PatternInProcess : TimelineFixture {
  PatternInProcess() {
    build({record("body.box", box_at(0)), record("body.box", box_at(20)), record("body.box", box_at(40))});
    place({2}, {});
    place({3}, {});
    place({1}, {1, 2});
  }

  std::uint64_t place(std::vector<std::uint64_t> bodies, std::vector<std::uint64_t> nested) {
    doc::ComponentDraft draft;
    draft.bodies = std::move(bodies);
    draft.occurrences = std::move(nested);
    return create_component(document(), std::move(draft)).occurrence;
  }
  std::string add_mesh(mesh::Triangles triangles) {
    doc::BodyDraft draft;
    draft.shape_text = "scan";
    draft.mesh = std::move(triangles);
    draft.command = "test.scan";
    return document().create_body(std::move(draft)).id;
  }
  // What a refusal must leave alone.
  std::pair<std::uint64_t, std::size_t> state() {
    return {document().revision(), document().bodies().size() + document().occurrences().size()};
  }
};

TEST_F(PatternInProcess, ASubAssemblyIsRepeatedWholeAsFurtherPlacementsOfItsComponents) {
  const Outcome made = run("feature.pattern", row_of("oc:3", 3));
  ASSERT_TRUE(made.ok) << made.error.to_json();
  EXPECT_EQ(made.result["occurrenceIds"], json::array({"oc:4", "oc:7"}));
  const json bodies = made.result["bodyIds"];
  ASSERT_EQ(bodies.size(), 6u);
  for (const json& id : bodies) EXPECT_EQ(made.result["faceIds"][id.get<std::string>()].size(), 6u) << id;
  ASSERT_EQ(made.events.size(), 2u);
  EXPECT_EQ(made.events[0].type, "component.changed");
  EXPECT_EQ(made.events[0].payload, json({{"componentId", "cp:3"}, {"occurrenceIds", {"oc:4", "oc:7"}}}));
  EXPECT_EQ(made.events[1].type, "geometry.changed");
  EXPECT_EQ(made.events[1].payload["bodyIds"], bodies);

  // Instance 2, in subtree-body order: bd:1's copy in the top copy, then bd:2's and bd:3's in the
  // copies of placements 1 and 2 nested under it, all 40 mm along y.
  doc::Document& d = document();
  const doc::Occurrence& top = *d.find(doc::PlacementNumber{7});
  EXPECT_EQ(top.component.value, 3u);
  EXPECT_EQ(top.parent.value, 0u);
  const std::string expected_holders[] = {"oc:7", "oc:8", "oc:9"};
  const double expected_x[] = {0, 20, 40};
  for (std::size_t i = 0; i < 3; ++i) {
    const doc::Body& body = *d.find(doc::parse_number<doc::BodyNumber>(bodies[3 + i].get<std::string>()));
    EXPECT_EQ(doc::id_text(*d.occurrences().find(body.occurrence)), expected_holders[i]);
    EXPECT_NEAR(body.brep_solid().bounds().min.x, expected_x[i], 1e-9);
    EXPECT_NEAR(body.brep_solid().bounds().min.y, 40, 1e-9);
  }
  EXPECT_EQ(d.find(doc::PlacementNumber{8})->parent.value, 7u);
  EXPECT_EQ(d.find(doc::PlacementNumber{8})->component.value, 1u);
  EXPECT_EQ(d.occurrences().size(), 9u);
  EXPECT_EQ(d.last_done_step()->label, "Pattern Component3");

  // One undo takes every copy away; the source is as it was.
  ASSERT_TRUE(run("doc.undo").ok);
  EXPECT_EQ(d.occurrences().size(), 3u);
  EXPECT_EQ(d.bodies().size(), 3u);
  EXPECT_NEAR(d.find(doc::BodyNumber{1})->brep_solid().bounds().min.y, 0, 1e-9);

  json skipping = row_of("oc:1", 3);
  skipping["skipInstances"] = {1};
  const Outcome one = run("feature.pattern", skipping);
  ASSERT_TRUE(one.ok) << one.error.to_json();
  EXPECT_EQ(one.result["occurrenceIds"].size(), 1u);
  EXPECT_NEAR(d.find(doc::parse_number<doc::BodyNumber>(
      one.result["bodyIds"][0].get<std::string>()))->brep_solid().bounds().min.y, 40, 1e-9);
}

TEST_F(PatternInProcess, APlacementWithNothingToMoveIsRefusedAndNothingChanges) {
  const std::uint64_t empty = place({}, {});
  const std::string scan = add_mesh({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}});
  const std::uint64_t scanned = place({document().find(doc::parse_number<doc::BodyNumber>(scan))->number}, {});
  struct Case {
    const char* what;
    json args;
    const char* code;
    const char* message_id;
  };
  const Case cases[] = {
      {"an empty placement", row_of("oc:" + std::to_string(empty), 2), "RESULT_INVALID",
       "sketch.holds_geometry_nothing_repeat"},
      {"a placement holding a mesh", row_of("oc:" + std::to_string(scanned), 2), "KERNEL_OP_FAILED",
       "kernel.pattern_needs_body_move_body_no"},
      {"a name for a placement", [] {
         json args = row_of("oc:3", 2);
         args["name"] = "Row";
         return args;
       }(),
       "INVALID_ARGUMENT", "sketch.pattern_key_not_component"},
      {"new_body with a placement, though it is the default", [] {
         json args = row_of("oc:3", 2);
         args["operation"] = "new_body";
         return args;
       }(),
       "INVALID_ARGUMENT", "sketch.pattern_key_not_component"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto before = state();
    const Outcome refused = run("feature.pattern", c.args);
    ASSERT_FALSE(refused.ok);
    const json error = refused.error.to_json();
    EXPECT_EQ(error["code"], c.code) << error;
    if (c.message_id) {
      EXPECT_EQ(error["messageId"], c.message_id) << error;
    }
    EXPECT_EQ(state(), before);
  }
}

TEST_F(PatternInProcess, AMeshPatternIsBoundedByMemoryBeforeAnythingIsMade) {
  // 1,000 vertices in a strip of triangles: 99 copies are made.
  mesh::Triangles strip;
  for (int i = 0; i < 1000; ++i) strip.positions.insert(strip.positions.end(), {double(i), double(i % 2), 0});
  for (std::uint32_t i = 0; i + 2 < 1000; ++i) strip.triangles.insert(strip.triangles.end(), {i, i + 1, i + 2});
  const std::string small = add_mesh(strip);
  const json row = {{"body", small}, {"type", "circular"}, {"count", 100}, {"axis", {{"direction", {{"x", 1}}}}},
                    {"angle", 3}};
  const Outcome made = run("feature.pattern", row);
  ASSERT_TRUE(made.ok) << made.error.to_json();
  EXPECT_EQ(made.result["triangles"], 99 * 998);
  EXPECT_EQ(document().find(doc::parse_number<doc::BodyNumber>(
      made.result["bodyId"].get<std::string>()))->mesh.positions.size(), 99u * 3000u);
  EXPECT_EQ(document().find(doc::parse_number<doc::BodyNumber>(small))->mesh, strip);

  // 600,000 vertices and 100 instances: well within what indices reach, far past what memory holds.
  mesh::Triangles scan;
  scan.positions.assign(600000 * 3, 1.0);
  scan.triangles = {0, 1, 2};
  const std::string large = add_mesh(std::move(scan));
  json many = row;
  many["body"] = large;
  const auto before = state();
  const Outcome refused = run("feature.pattern", many);
  ASSERT_FALSE(refused.ok);
  const json error = refused.error.to_json();
  EXPECT_EQ(error["code"], "RESULT_INVALID");
  EXPECT_EQ(error["messageId"], "sketch.many_copies_would_hold");
  EXPECT_EQ(error["messageArgs"], json({{"body", large}}));
  EXPECT_EQ(state(), before);
  // Skipping copies brings it within bounds: 600,000 vertices, 24 bytes each, twice.
  many["count"] = 3;
  EXPECT_TRUE(run("feature.pattern", many).ok);
}

}  // namespace
}  // namespace kelvo::bus::test
