/*
 * Builds document records by hand and compares the JSON written for them with literal replies. No
 * document or bus is involved, so a failure points at the writers themselves. The cases
 * concentrate on what a reader of the reply relies on when a value is missing: a null, an empty
 * list or a key left out each belong to particular fields.
 */
#include <gtest/gtest.h>

#include "document/bill_of_materials.hpp"
#include "document/construction.hpp"
#include "modelling/record_json.hpp"

namespace kelvo::doc {
namespace {

// The record is given no normal. The expected one is the cross product of its axes: (1, 0, 0) x
// (0, 1, 0) = (0, 0, 1).
TEST(RecordReplies, CoordinateSystemWritesItsNormal) {
  CoordinateSystem system;
  system.number = 1;
  system.name = "Frame1";
  system.type = "three_points";
  system.origin = {1, 2, 3};
  system.x_axis = {1, 0, 0};
  system.y_axis = {0, 1, 0};
  EXPECT_EQ(coordinate_system_to_json(system),
            json::parse(R"({"coordinateSystemId": "cs:1", "name": "Frame1", "type": "three_points",
              "frame": {"origin": {"x": 1.0, "y": 2.0, "z": 3.0},
                        "xAxis": {"x": 1.0, "y": 0.0, "z": 0.0},
                        "yAxis": {"x": 0.0, "y": 1.0, "z": 0.0},
                        "normal": {"x": 0.0, "y": 0.0, "z": 1.0}}})"));
}

TEST(RecordReplies, PlaneWritesAbsentValuesAsNull) {
  ConstructionPlane plane;
  plane.number = 2;
  plane.name = "Plane2";
  plane.type = "offset";
  plane.distance = 5.0;
  plane.frame = {{0, 0, 5}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
  const json written = construction_plane_to_json(plane);
  EXPECT_EQ(written.at("distance"), 5.0);
  // Each unset value keeps its key and is written as null. That includes points, whose empty list
  // becomes null and not an empty array.
  for (const char* key : {"angle", "edge", "cylinder", "point", "normal", "points"}) {
    ASSERT_TRUE(written.contains(key)) << key;
    EXPECT_TRUE(written.at(key).is_null()) << key;
  }
  EXPECT_EQ(written.at("frame").at("origin"), json::parse(R"({"x": 0.0, "y": 0.0, "z": 5.0})"));
  plane.angle = 30.0;
  plane.points = {"vx:1.0", "pt:3"};
  EXPECT_EQ(construction_plane_to_json(plane).at("angle"), 30.0);
  EXPECT_EQ(construction_plane_to_json(plane).at("points"), json::parse(R"(["vx:1.0", "pt:3"])"));
}

TEST(RecordReplies, ReferenceIssues) {
  EXPECT_EQ(reference_issue_json(std::nullopt), nullptr);
  // A default issue means the reference is gone, and it has no candidates key. An ambiguous one
  // always writes that key, even when the list is empty.
  EXPECT_EQ(reference_issue_json(ReferenceIssue{}), json::parse(R"({"code": "TOPOLOGY_REFERENCE_GONE"})"));
  EXPECT_EQ(reference_issue_json(ReferenceIssue{.ambiguous = true}),
            json::parse(R"({"code": "TOPOLOGY_REFERENCE_AMBIGUOUS", "candidates": []})"));
  EXPECT_EQ(reference_issue_json(ReferenceIssue{.ambiguous = true, .candidates = {"eg:3.7", "eg:3.8"}}),
            json::parse(R"({"code": "TOPOLOGY_REFERENCE_AMBIGUOUS", "candidates": ["eg:3.7", "eg:3.8"]})"));
}

TEST(RecordReplies, PartsListRows) {
  const BomRow bolt{.component = ComponentNumber{2}, .item = 1, .name = "Bolt", .quantity = 4,
                    .metadata = {.partNumber = "B-4"}};
  // The bolt is nested in the plate, so the flag passed below decides whether it shows up at all.
  const BomRow plate{.component = ComponentNumber{1}, .item = 2, .name = "Plate", .quantity = 1, .children = {bolt}};
  // With false the children key is left out entirely. With true it is written at each level, so
  // the childless bolt gets an empty array. Metadata stays an object even when nothing in it is
  // set.
  EXPECT_EQ(bom_rows_json({plate}, false), json::parse(R"([{"component": "cp:1", "item": 2, "name": "Plate",
                                                           "quantity": 1, "metadata": {}}])"));
  EXPECT_EQ(bom_rows_json({plate}, true), json::parse(R"([{"component": "cp:1", "item": 2, "name": "Plate",
      "quantity": 1, "metadata": {}, "children": [{"component": "cp:2", "item": 1, "name": "Bolt", "quantity": 4,
      "metadata": {"partNumber": "B-4"}, "children": []}]}])"));
  EXPECT_EQ(bom_excluded_json({{ComponentNumber{3}, "Jig"}}), json::parse(R"([{"component": "cp:3", "name": "Jig"}])"));
}

}  // namespace
}  // namespace kelvo::doc
