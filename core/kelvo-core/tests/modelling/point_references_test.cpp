// Points named by id turned into document positions, on real bodies and sketches, and the refusal
// of each way a name can fail.
#include <gtest/gtest.h>

#include "document/construction_steps.hpp"
#include "geometry_family.hpp"
#include "modelling/point_references.hpp"

namespace kelvo::bus {
namespace {

// GoogleTest builds this fixture afresh for each TEST_F, so both tests start from the same
// numbering: box bd:1, plane pl:1, point pt:1 and sketches sk:1 to sk:3. The tests spell those ids
// out, so reordering the steps here, or adding one before them, changes what the ids mean.
struct PointReferences : test::GeometryFamily {
  PointReferences() {
    made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
    doc::PlaneDraft tilted;
    tilted.type = "coordinates";
    // Origin, X axis, Y axis, then normal. The sketch X runs along world Y and the sketch Y along
    // world Z, so (3, 4) on this plane lies at (1, 2 + 3, 3 + 4) = (1, 5, 7). The off-origin,
    // turned frame exposes a reader that ignores either part.
    tilted.frame = {{1, 2, 3}, {0, 1, 0}, {0, 0, 1}, {1, 0, 0}};
    document().add_construction_plane(tilted);
    doc::PointDraft marker;
    marker.type = "coordinates";
    marker.position = {7, 8, 9};
    document().add_construction_point(marker);
    // sk:1 on XY, sk:2 on XZ, sk:3 on pl:1, each with the point (3, 4) as cu:<n>.0 and, on sk:1,
    // a line as cu:1.1.
    for (const json& support : {json{{"plane", "XY"}}, json{{"plane", "XZ"}}, json{{"constructionPlane", "pl:1"}}}) {
      const std::string sketch = made("sketch.new", support)["sketchId"];
      json curves = {{{"type", "point"}, {"start", {{"x", 3}, {"y", 4}}}}};
      // Only sk:1 gets a curve that is not a point. The refusal cases need cu:1.1 to exist and yet
      // be unusable as a position.
      if (sketch == "sk:1") {
        curves.push_back({{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 5}, {"y", 0}}}});
      }
      made("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    }
  }

  // Takes the reader as a function pointer so that one helper serves them all. A refusal is
  // reported with its message but does not stop the test; the -1 start value is then what the
  // caller compares, unless the reader wrote something.
  Vec3 position_of(bool (*reader)(const doc::Document&, std::string_view, Vec3&, Outcome&), const std::string& text) {
    Vec3 at{-1, -1, -1};
    Outcome refusal;
    EXPECT_TRUE(reader(document(), text, at, refusal)) << text << ": " << refusal.error.message;
    return at;
  }
};

void expect_at(const Vec3& v, double x, double y, double z) {
  EXPECT_NEAR(v.x, x, 1e-9);
  EXPECT_NEAR(v.y, y, 1e-9);
  EXPECT_NEAR(v.z, z, 1e-9);
}

TEST_F(PointReferences, EachKindOfPointLandsWhereItLies) {
  expect_at(position_of(sketch_point_position, "cu:1.0"), 3, 4, 0);
  // On XZ the sketch's second coordinate becomes world Z, so (3, 4) gives y = 0 and z = 4.
  expect_at(position_of(sketch_point_position, "cu:2.0"), 3, 0, 4);
  // The construction plane's origin, 3 along its X axis and 4 along its Y axis.
  expect_at(position_of(sketch_point_position, "cu:3.0"), 1, 5, 7);
  // This reader takes sketch points and body corners but refuses pt:1, as the table in the next
  // test shows; point_position takes that one too.
  expect_at(position_of(plane_point_position, "cu:2.0"), 3, 0, 4);
  expect_at(position_of(point_position, "pt:1"), 7, 8, 9);

  const json corners = made("query.vertices", {{"bodyId", "bd:1"}})["vertices"];
  // Without a fixed count, an empty reply would let the loop pass without comparing a single
  // corner.
  ASSERT_EQ(corners.size(), 8u);
  for (const json& corner : corners) {
    const std::string id = corner["id"];
    SCOPED_TRACE(id);
    const json& at = corner["position"];
    // The expected place comes from query.vertices, so the three readers must agree with the query
    // as well as with each other.
    for (auto reader : {corner_position, plane_point_position, point_position}) {
      expect_at(position_of(reader, id), at["x"], at["y"], at["z"]);
    }
  }
}

TEST_F(PointReferences, EachWrongNameIsRefusedWithWhatWasExpected) {
  using Reader = bool (*)(const doc::Document&, std::string_view, Vec3&, Outcome&);
  struct Case {
    Reader reader;
    std::string text, code, message_id, message;
    std::vector<std::string> entities;
  };
  // A well-formed id is reported as an entity even when it is the wrong kind, while "nonsense" and
  // the empty string report none. An id whose owner is absent adds the owner: cu:9.0 also reports
  // sk:9. The box's eight corners are numbered from 0, so vx:1.8 is the first number past the
  // last.
  const std::vector<Case> cases = {
      {sketch_point_position, "vx:1.4", "INVALID_ARGUMENT", "sketch.point_not_curve_id",
       "\"vx:1.4\" is not a sketch curve ID.", {"vx:1.4"}},
      {sketch_point_position, "nonsense", "INVALID_ARGUMENT", "sketch.point_not_curve_id",
       "\"nonsense\" is not a sketch curve ID.", {}},
      {sketch_point_position, "cu:9.0", "UNKNOWN_ENTITY", "entity.unknown_sketch",
       "No sketch sk:9 exists in this document.", {"cu:9.0", "sk:9"}},
      {sketch_point_position, "cu:1.7", "UNKNOWN_ENTITY", "sketch.curve_exists", "No curve cu:1.7 exists in sk:1.",
       {"cu:1.7"}},
      {sketch_point_position, "cu:1.1", "INVALID_ARGUMENT", "sketch.plane_needs_point",
       "Curve cu:1.1 is a line, and a plane stands on a point.", {"cu:1.1"}},
      {corner_position, "vx:4.0", "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:4 exists in this document.",
       {"vx:4.0", "bd:4"}},
      {corner_position, "vx:1.8", "UNKNOWN_ENTITY", "sketch.body_corner", "Body bd:1 has no corner vx:1.8.",
       {"vx:1.8", "bd:1"}},
      {plane_point_position, "eg:1.3", "INVALID_ARGUMENT", "sketch.point", "\"eg:1.3\" is not a point.", {"eg:1.3"}},
      {plane_point_position, "pt:1", "INVALID_ARGUMENT", "sketch.point", "\"pt:1\" is not a point.", {"pt:1"}},
      {plane_point_position, "", "INVALID_ARGUMENT", "sketch.point", "\"\" is not a point.", {}},
      {plane_point_position, "vx:4.0", "UNKNOWN_ENTITY", "entity.unknown_body", "No body bd:4 exists in this document.",
       {"vx:4.0", "bd:4"}},
      {point_position, "pt:2", "UNKNOWN_ENTITY", "entity.unknown_construction_point",
       "No construction point pt:2 exists in this document.", {"pt:2"}},
      {point_position, "cu:1.1", "INVALID_ARGUMENT", "sketch.plane_needs_point",
       "Curve cu:1.1 is a line, and a plane stands on a point.", {"cu:1.1"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    Vec3 at{-1, -1, -1};
    Outcome refusal;
    ASSERT_FALSE(c.reader(document(), c.text, at, refusal));
    // A refused name leaves the output position as the caller set it.
    expect_at(at, -1, -1, -1);
    EXPECT_EQ(wire_code(refusal.error.code), c.code);
    EXPECT_EQ(refusal.error.messageMark->id, c.message_id);
    EXPECT_EQ(refusal.error.message, c.message);
    EXPECT_EQ(refusal.error.entities, c.entities);
  }
}

}  // namespace
}  // namespace kelvo::bus
