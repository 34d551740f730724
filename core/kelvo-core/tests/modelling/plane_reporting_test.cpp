// A plane's references reported against the document as it is now: once the body it was built on
// is gone, each reference into that body says so, while the stored frame stays as it was made.
#include <gtest/gtest.h>

#include "geometry_family.hpp"

namespace kelvo::bus {
namespace {

struct PlaneReporting : test::GeometryFamily {};

TEST_F(PlaneReporting, ReferencesIntoADeletedBodyReportGoneAndTheFrameStays) {
  made("body.box", {{"width", 10}, {"depth", 20}, {"height", 30}});
  made("sketch.new", {{"plane", "XY"}});
  made("sketch.draw", {{"sketchId", "sk:1"},
                              {"curves", {{{"type", "point"}, {"start", {{"x", 3}, {"y", 4}}}},
                                          {{"type", "point"}, {"start", {{"x", 8}, {"y", 1}}}}}}});
  const std::string corner = made("query.vertices", {{"bodyId", "bd:1"}})["vertices"][0]["id"];
  const json on_face = made("construct.plane", {{"type", "offset"}, {"face", "fc:1.5"}, {"distance", 2}});
  const json on_points =
      made("construct.plane", {{"type", "three_point"}, {"points", {corner, "cu:1.0", "cu:1.1"}}});
  const json gone = {{"code", "TOPOLOGY_REFERENCE_GONE"}};

  ASSERT_TRUE(document().delete_entities({"bd:1"}, {"doc.delete", "", "cl:1", ""}));
  const json face_plane = made("query.plane", {{"planeId", "pl:1"}});
  EXPECT_EQ(face_plane["base"], json({{"face", "fc:1.5"}}));
  EXPECT_EQ(face_plane["baseIssue"], gone);
  EXPECT_EQ(face_plane["frame"], on_face["frame"]);
  const json point_plane = made("query.plane", {{"planeId", "pl:2"}});
  EXPECT_EQ(point_plane["pointIssues"], json::array({gone, nullptr, nullptr}));
  EXPECT_EQ(point_plane["frame"], on_points["frame"]);

  // Undoing the deletion brings the references back to life.
  ASSERT_TRUE(document().undo_step());
  EXPECT_TRUE(made("query.plane", {{"planeId", "pl:1"}})["baseIssue"].is_null());
}

}  // namespace
}  // namespace kelvo::bus
