// Construction axes, points and coordinate systems on the real kelvo-core over its WebSocket: each
// construction's reply, event and undo step, its preview, the queries that read them back, and the
// refusals of all six commands with their codes and texts, after which nothing has changed.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The assertion leaves this helper on a null point before the members are read; the calling test
// carries on with its next check.
void expect_construction_xyz(const json& point, double x, double y, double z) {
  ASSERT_TRUE(point.is_object()) << point;
  EXPECT_NEAR(point["x"].get<double>(), x, 1e-7) << point;
  EXPECT_NEAR(point["y"].get<double>(), y, 1e-7) << point;
  EXPECT_NEAR(point["z"].get<double>(), z, 1e-7) << point;
}

// The first event's payload without the document id the bus adds to every event.
json construction_event_payload(const json& reply) {
  // A copy, so that erase leaves the caller's reply as it was. The first event is read without a
  // check, which is why the tests assert the list of event types before calling this.
  json payload = reply["events"][0]["payload"];
  payload.erase("documentId");
  return payload;
}

// SetUp starts the core but opens no document: the first test needs that state, and the others
// call doc.new themselves before anything else.
class ConstructionGeometryCommands : public CoreSession {
protected:
  void SetUp() override { start(); }

  // The first element of the body whose measured row has `value` under `key` ("surface" of a
  // face, "curve" of an edge).
  std::string element_where(const std::string& prefix, std::size_t count, const std::string& key,
                            const std::string& value) {
    // Ids are the prefix and a running number, so "fc:1." with 3 asks for fc:1.0, fc:1.1 and
    // fc:1.2 in one query. `count` has to fit the body: three faces or edges for a cylinder, six
    // faces for a box.
    json ids = json::array();
    for (std::size_t i = 0; i < count; ++i) ids.push_back(prefix + std::to_string(i));
    const json rows = result_of("query.measure", {{"entities", ids}})["entities"];
    for (const json& row : rows) {
      // A row without the key reads as empty and is passed over. Searching by kind spares the
      // tests from knowing which number the curved side or a rim was given.
      if (row.value(key, "") == value) return row["id"];
    }
    // A fatal assertion cannot be used in a function that returns a value, so the failure is
    // recorded and the empty id goes back to the caller.
    ADD_FAILURE() << "no " << key << " " << value << " among " << rows;
    return "";
  }

};

// The arguments are complete but their ids name nothing. The answer must be about the missing
// document, so that check comes before any lookup of ids.
TEST_F(ConstructionGeometryCommands, EveryCommandNeedsAnOpenDocument) {
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"construct.axis", {{"type", "cylinder"}, {"cylinder", "fc:1.0"}}},
           {"construct.point", {{"type", "midpoint"}, {"entity", "eg:1.0"}}},
           {"construct.coordinate_system", {{"type", "coordinates"}, {"origin", xyz(0, 0, 0)}}},
           {"query.axis", {{"axisId", "ax:1"}}},
           {"query.point", {{"pointId", "pt:1"}}},
           {"query.coordinate_system", {{"coordinateSystemId", "cs:1"}}}}) {
    EXPECT_EQ(error_of(command, args)["code"], "NO_DOCUMENT") << command;
  }
}

// Follows one axis through preview, creation, query, hiding and undo, comparing the later answers
// with the first. The sign of the direction is left open, since both ways lie along the same axis.
TEST_F(ConstructionGeometryCommands, AnAxisDownACylinderIsPreviewedMadeQueriedAndUndone) {
  ok("doc.new");
  ok("body.cylinder", {{"radius", 3}, {"height", 10}});
  const std::string side = element_where("fc:1.", 3, "surface", "cylinder");
  const json args = {{"type", "cylinder"}, {"cylinder", side}};

  // Changed in a copy, because the real run below must send the same arguments without the preview
  // flag.
  json preview_args = args;
  preview_args["preview"] = true;
  const json preview = ok("construct.axis", preview_args);
  EXPECT_TRUE(event_types(preview).empty());
  // A preview has no id or name to give, yet both keys are there, set to null.
  EXPECT_TRUE(preview["result"]["axisId"].is_null());
  EXPECT_TRUE(preview["result"]["name"].is_null());
  const std::size_t steps = history_steps();

  const json made = ok("construct.axis", args);
  EXPECT_EQ(history_steps(), steps + 1);
  const json& axis = made["result"];
  EXPECT_EQ(axis["axisId"], "ax:1");  // the preview took no number
  EXPECT_EQ(axis["name"], "Axis1");
  EXPECT_EQ(axis["type"], "cylinder");
  EXPECT_EQ(axis["cylinder"], side);
  expect_construction_xyz(axis["origin"], 0, 0, 5);  // on the axis at mid-height
  EXPECT_NEAR(std::abs(axis["direction"]["z"].get<double>()), 1, 1e-12);
  EXPECT_TRUE(axis["cylinderIssue"].is_null());
  // Display state and units belong to query.axis, not to the reply that creates the axis.
  EXPECT_FALSE(axis.contains("visible"));
  EXPECT_FALSE(axis.contains("units"));
  ASSERT_EQ(event_types(made), std::vector<std::string>{"axis.changed"});
  EXPECT_EQ(construction_event_payload(made), json({{"axisId", "ax:1"}}));
  // Id and name aside, the preview must foretell the result.
  for (const char* key : {"type", "cylinder", "origin", "direction", "cylinderIssue"}) {
    EXPECT_EQ(preview["result"][key], axis[key]) << key;
  }

  json queried = result_of("query.axis", {{"axisId", "ax:1"}});
  EXPECT_EQ(queried["visible"], true);
  EXPECT_EQ(queried["units"], "mm");
  // With the two extra keys gone, the query must equal the creation reply member for member.
  queried.erase("visible");
  queried.erase("units");
  EXPECT_EQ(queried, axis);
  ok("doc.set_visible", {{"entities", {"ax:1"}}, {"visible", false}});
  EXPECT_EQ(result_of("query.axis", {{"axisId", "ax:1"}})["visible"], false);
  ok("doc.set_visible", {{"entities", {"ax:1"}}, {"visible", true}});

  // Two visibility changes came after the axis, yet the latest step is still its creation: showing
  // and hiding add no step, so the single undo below removes the axis itself.
  EXPECT_EQ(result_of("query.history")["steps"].back()["label"], "Create Axis1");
  ok("doc.undo");
  EXPECT_EQ(error_of("query.axis", {{"axisId", "ax:1"}})["messageId"], "entity.unknown_construction_axis");
}

// bd:1, bd:2 and bd:3 are the box, the cylinder and the sphere, in the order made. Midpoint is
// tried on a straight edge, center on a circle, a cylinder's side and a sphere.
TEST_F(ConstructionGeometryCommands, PointsStandAtCentresAndMiddles) {
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("body.cylinder", {{"radius", 3}, {"height", 10}});
  ok("body.sphere", {{"radius", 4}});
  const json edges = result_of("query.edges", {{"bodyId", "bd:1"}})["edges"];
  std::string along_x;
  for (const json& edge : edges) {
    // A flat list of x, y, z triples, so six numbers are the two ends of a straight edge.
    const std::vector<double> p = edge["points"];
    // The size test comes first and guards the indexes after it. Zero y and z at both ends put the
    // edge on the X axis, where the box, which spans 0 to 10, has a single edge.
    const bool on_x_axis = p.size() == 6 && std::abs(p[1]) + std::abs(p[2]) + std::abs(p[4]) + std::abs(p[5]) < 1e-9;
    // The length is compared without its sign, as the edge may be listed from either end.
    if (on_x_axis && std::abs(std::abs(p[3] - p[0]) - 10) < 1e-9) along_x = edge["id"];
  }
  ASSERT_FALSE(along_x.empty()) << edges;
  const std::string rim = element_where("eg:2.", 3, "curve", "circle");
  const std::string side = element_where("fc:2.", 3, "surface", "cylinder");

  const json middle = ok("construct.point", {{"type", "midpoint"}, {"entity", along_x}, {"name", "Mid"}});
  EXPECT_EQ(middle["result"]["pointId"], "pt:1");
  EXPECT_EQ(middle["result"]["name"], "Mid");
  EXPECT_EQ(middle["result"]["type"], "midpoint");
  EXPECT_EQ(middle["result"]["entity"], along_x);
  expect_construction_xyz(middle["result"]["position"], 5, 0, 0);
  EXPECT_TRUE(middle["result"]["entityIssue"].is_null());
  ASSERT_EQ(event_types(middle), std::vector<std::string>{"point.changed"});
  EXPECT_EQ(construction_event_payload(middle), json({{"pointId", "pt:1"}}));

  struct Case {
    std::string entity;
    double x, y, z;
  };
  // The search may return the top rim or the bottom one, so the height is read and not assumed.
  const double rim_z = result_of("query.measure", {{"entities", {rim}}})["entities"][0]["centroid"]["z"];
  // The side's centre is on the axis at half the height, z = 5, and the sphere's is its own centre
  // at the origin.
  for (const Case& c : std::vector<Case>{{rim, 0, 0, rim_z}, {side, 0, 0, 5}, {"fc:3.0", 0, 0, 0}}) {
    const json centre = result_of("construct.point", {{"type", "center"}, {"entity", c.entity}});
    expect_construction_xyz(centre["position"], c.x, c.y, c.z);
  }
  // pt:1 went to Mid, so the first centre is pt:2. Its default name follows that number: Point2,
  // although there is no Point1.
  json queried = result_of("query.point", {{"pointId", "pt:2"}});
  EXPECT_EQ(queried["name"], "Point2");
  EXPECT_EQ(queried["entity"], rim);
  EXPECT_EQ(queried["visible"], true);
  EXPECT_EQ(queried["units"], "mm");
}

// Sent axes come back as unit vectors at right angles. X keeps its direction, Y gives up its part
// along X, and the normal is X cross Y.
TEST_F(ConstructionGeometryCommands, CoordinateSystemsKeepTheFrameAsSentSquaredUp) {
  ok("doc.new");
  struct Case {
    json args;
    json x_axis, y_axis, normal;
  };
  // No axes gives the world frame. In the second row (2, 0, 0) shrinks to length 1 and (1, 1, 0)
  // loses its X part, leaving (0, 1, 0). In the third, Z cross X gives Y as the normal.
  const std::vector<Case> cases = {
      {{}, xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, 1)},
      {{{"xAxis", xyz(2, 0, 0)}, {"yAxis", xyz(1, 1, 0)}}, xyz(1, 0, 0), xyz(0, 1, 0), xyz(0, 0, 1)},
      {{{"xAxis", xyz(0, 0, 1)}, {"yAxis", xyz(1, 0, 0)}}, xyz(0, 0, 1), xyz(1, 0, 0), xyz(0, 1, 0)},
  };
  int n = 0;
  for (const Case& c : cases) {
    // The {} in the first row makes a null value, replaced here by an object before the shared
    // keys are added.
    json args = c.args.is_object() ? c.args : json::object();
    args["type"] = "coordinates";
    args["origin"] = xyz(1, 2, 3);
    const json made = ok("construct.coordinate_system", args);
    const std::string id = "cs:" + std::to_string(++n);
    SCOPED_TRACE(id);
    EXPECT_EQ(made["result"]["coordinateSystemId"], id);
    EXPECT_EQ(made["result"]["name"], "CS" + std::to_string(n));
    ASSERT_EQ(event_types(made), std::vector<std::string>{"coordinate_system.changed"});
    EXPECT_EQ(construction_event_payload(made), json({{"coordinateSystemId", id}}));
    const json frame = result_of("query.coordinate_system", {{"coordinateSystemId", id}})["frame"];
    EXPECT_EQ(frame, made["result"]["frame"]);
    EXPECT_EQ(frame["origin"], xyz(1, 2, 3));
    EXPECT_EQ(frame["xAxis"], c.x_axis);
    EXPECT_EQ(frame["yAxis"], c.y_axis);
    EXPECT_EQ(frame["normal"], c.normal);
  }
  // A preview takes no number.
  const json preview = result_of("construct.coordinate_system",
                                 {{"type", "coordinates"}, {"origin", xyz(0, 0, 0)}, {"preview", true}});
  EXPECT_TRUE(preview["coordinateSystemId"].is_null());
  // An empty name is no name: the default is given.
  const json unnamed = {{"type", "coordinates"}, {"origin", xyz(0, 0, 0)}, {"name", ""}};
  // The loop made three systems and the preview took no number, so the next is 4.
  EXPECT_EQ(result_of("construct.coordinate_system", unnamed)["name"], "CS4");
  EXPECT_EQ(result_of("query.history")["steps"].back()["label"], "Create CS4");
}

// Each row fixes the code, message id, text and entities of one refusal. The step count and the
// number of the point made at the end show that none of them left a trace.
TEST_F(ConstructionGeometryCommands, RefusalsNameWhatIsWrongAndChangeNothing) {
  ok("doc.new");
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("body.cylinder", {{"radius", 3}, {"height", 10}});
  const std::string circle = element_where("eg:2.", 3, "curve", "circle");
  const std::string flat = element_where("fc:1.", 6, "surface", "plane");
  const std::size_t steps = history_steps();
  struct Case {
    std::string command;
    json args;
    std::string code, message_id, message;
    json entities;
  };
  const json origin = xyz(0, 0, 0);
  // An unknown face is reported through its body: fc:9.0 brings back both itself and bd:9. A
  // circle has a centre but, being closed, no middle. A yAxis of (3, 0, 0) against an xAxis of (1,
  // 0, 0) has nothing left once its part along X is taken away.
  const std::vector<Case> cases = {
      {"construct.axis", {{"type", "cylinder"}}, "INVALID_ARGUMENT", "sketch.construction_axis_type_cylinder",
       "A construction axis of type cylinder needs a cylinder, and none was given.", json::array()},
      {"construct.axis", {{"type", "cylinder"}, {"cylinder", flat}}, "INVALID_ARGUMENT",
       "sketch.axis_face_not_cylinder", "Face " + flat + " is a plane.", {flat}},
      {"construct.axis", {{"type", "cylinder"}, {"cylinder", "fc:9.0"}}, "UNKNOWN_ENTITY", "entity.unknown_body",
       "No body bd:9 exists in this document.", {"fc:9.0", "bd:9"}},
      {"construct.point", {{"type", "center"}}, "INVALID_ARGUMENT", "sketch.point_needs_entity",
       "A construction point of type center needs an entity, and none was given.", json::array()},
      {"construct.point", {{"type", "center"}, {"entity", "vx:1.0"}}, "INVALID_ARGUMENT", "sketch.round_edge_face",
       "\"vx:1.0\" is not a round edge or a face.", {"vx:1.0"}},
      {"construct.point", {{"type", "center"}, {"entity", flat}}, "INVALID_ARGUMENT",
       "sketch.point_center_needs_round", "Face " + flat + " is a plane.", {flat}},
      {"construct.point", {{"type", "midpoint"}, {"entity", circle}}, "INVALID_ARGUMENT", "sketch.edge_closed_middle",
       "Edge " + circle + " is closed, so it has no middle.", {circle}},
      {"construct.point", {{"type", "midpoint"}, {"entity", flat}}, "INVALID_ARGUMENT", "sketch.edge",
       "\"" + flat + "\" is not an edge.", {flat}},
      {"construct.coordinate_system", {{"type", "coordinates"}, {"origin", origin}, {"xAxis", xyz(1, 0, 0)}},
       "INVALID_ARGUMENT", "sketch.coordinates_axes_together",
       "A coordinate system needs xAxis and yAxis together, and only xAxis was given.", json::array()},
      {"construct.coordinate_system",
       {{"type", "coordinates"}, {"origin", origin}, {"xAxis", xyz(0, 0, 0)}, {"yAxis", xyz(0, 1, 0)}},
       "INVALID_ARGUMENT", "sketch.xaxis_sent_length", "The xAxis sent has no length.", json::array()},
      {"construct.coordinate_system",
       {{"type", "coordinates"}, {"origin", origin}, {"xAxis", xyz(1, 0, 0)}, {"yAxis", xyz(3, 0, 0)}},
       "INVALID_ARGUMENT", "sketch.yaxis_sent_parallel_xaxis",
       "The yAxis sent is parallel to xAxis, so it cannot fix the +Y direction.", json::array()},
      {"query.axis", {{"axisId", "ax:7"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_axis",
       "No construction axis ax:7 exists in this document.", {"ax:7"}},
      {"query.point", {{"pointId", "pt:7"}}, "UNKNOWN_ENTITY", "entity.unknown_construction_point",
       "No construction point pt:7 exists in this document.", {"pt:7"}},
      {"query.coordinate_system", {{"coordinateSystemId", "cs:7"}}, "UNKNOWN_ENTITY",
       "entity.unknown_coordinate_system", "No coordinate system cs:7 exists in this document.", {"cs:7"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command + " " + c.args.dump());
    const json error = error_of(c.command, c.args);
    EXPECT_EQ(error["code"], c.code);
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error["message"], c.message);
    // An error that lists no entities counts as an empty list, to match the rows that expect none.
    EXPECT_EQ(error.value("entities", json::array()), c.entities);
  }
  // The schema keeps out what the handlers would refuse for themselves.
  for (const auto& [command, args] : std::vector<std::pair<std::string, json>>{
           {"construct.axis", {{"type", "cone"}, {"cylinder", flat}}},
           {"construct.point", {{"type", "corner"}, {"entity", circle}}},
           {"construct.coordinate_system", {{"type", "coordinates"}}},
           {"construct.coordinate_system", {{"type", "coordinates"}, {"origin", {{"x", 1}, {"y", 2}}}}},
           {"query.axis", json::object()}}) {
    // In turn these are an unknown type for an axis and for a point, no origin, an origin without
    // z, and no axisId.
    EXPECT_EQ(error_of(command, args)["code"], "SCHEMA_VALIDATION_FAILED") << command << " " << args;
  }
  // An id of another kind finds nothing, and the bus says which kind it is.
  ok("construct.coordinate_system", {{"type", "coordinates"}, {"origin", origin}});
  // cs:1 does exist, made by the line above, so the refusal rests on its kind; an axis id that is
  // merely unknown gives UNKNOWN_ENTITY.
  EXPECT_EQ(error_of("query.axis", {{"axisId", "cs:1"}})["code"], "INVALID_ARGUMENT");
  // The one extra step is the coordinate system made just above.
  EXPECT_EQ(history_steps(), steps + 1);
  // Still number 1, since the refused points used up none.
  EXPECT_EQ(result_of("construct.point", {{"type", "center"}, {"entity", circle}})["pointId"], "pt:1");
}

}  // namespace
}  // namespace kelvo
