// Placing components again, listing joints and rigid groups, grounding placements and driving
// joints, on the real kelvo-core over its WebSocket: main paths, refusals that leave the document
// untouched, events and undo.
#include <gtest/gtest.h>

#include <cmath>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

json box_step(double size, double x) {
  return {{"command", "body.box"},
          {"args", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, 0, 0)}}}};
}

class AssemblyDrive : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  std::string box_at(double x, double y, double z, double size = 10) {
    return result_of("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, y, z)}})
        ["bodyId"];
  }
  std::string place(std::vector<std::string> bodies, const std::string& name, bool grounded = false) {
    return result_of("assembly.test_placement", {{"bodies", bodies}, {"name", name}, {"grounded", grounded}})
        ["occurrenceId"];
  }
  // Components named as given, the i-th storing the i-th recipe.
  void components(const std::vector<std::string>& names, const json& recipes) {
    ok("assembly.test_components", {{"components", names}, {"recipes", recipes}});
  }
  json vertices(const std::string& body) {
    json positions = json::array();
    const json listed = result_of("query.vertices", {{"bodyId", body}});
    for (const json& vertex : listed["vertices"]) {
      positions.push_back(vertex["position"]);
    }
    return positions;
  }
  static void expect_near(const json& got, const json& want, double tolerance) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      for (const char* axis : {"x", "y", "z"}) {
        EXPECT_NEAR(got[i][axis].get<double>(), want[i][axis].get<double>(), tolerance) << i << axis;
      }
    }
  }
  json joint_row(std::size_t index = 0) { return result_of("query.joints")["joints"][index]; }
  // Plate (oc:1, bd:1 at the origin) and Pin (oc:2, bd:2 20 mm along X), jointed by `type`: the
  // Pin's bottom carried onto the Plate's top.
  std::string jointed(const std::string& type, const std::string& name, const json& limits = nullptr) {
    place({box_at(0, 0, 0)}, "Plate");
    place({box_at(20, 0, 0)}, "Pin");
    json args = {{"parent", "oc:1"},
                 {"child", "oc:2"},
                 {"type", type},
                 {"name", name},
                 {"parentOrigin", face_facing("bd:1", 1)},
                 {"childOrigin", face_facing("bd:2", -1)}};
    if (!limits.is_null()) args["limits"] = limits;
    return result_of("assembly.create_joint", args)["jointId"];
  }
};

TEST_F(AssemblyDrive, PlacingAComponentTwiceGivesTwoCopiesOfTheirOwnWhereTheRecipeBuildsThem) {
  components({"Bracket"}, json::array({json::array({box_step(10, 0)})}));
  const std::size_t steps = history_steps();
  const json first = ok("assembly.place_component", {{"component", "cp:1"}});
  const json second = ok("assembly.place_component", {{"component", "cp:1"}});
  const json& a = first["result"];
  const json& b = second["result"];
  EXPECT_EQ(a["occurrenceId"], "oc:1");
  EXPECT_EQ(b["occurrenceId"], "oc:2");
  EXPECT_NE(a["featureId"], b["featureId"]);
  ASSERT_EQ(a["bodyIds"].size(), 1u);
  ASSERT_EQ(b["bodyIds"].size(), 1u);
  EXPECT_NE(a["bodyIds"][0], b["bodyIds"][0]);
  for (const json& result : {a, b}) {
    const std::string body = result["bodyIds"][0];
    EXPECT_EQ(result["faceIds"].size(), 1u) << result;
    EXPECT_EQ(result["faceIds"][body].size(), 6u) << result;
  }
  EXPECT_EQ(event_types(first), (std::vector<std::string>{"component.changed", "geometry.changed"}));
  EXPECT_EQ(first["events"][0]["payload"]["componentId"], "cp:1");
  EXPECT_EQ(first["events"][0]["payload"]["occurrenceId"], "oc:1");
  EXPECT_EQ(first["events"][1]["payload"]["bodyIds"], a["bodyIds"]);
  EXPECT_EQ(history_steps(), steps + 2);
  EXPECT_EQ(last_step_label(), "Place Bracket");
  EXPECT_EQ(vertices(a["bodyIds"][0]), vertices(b["bodyIds"][0]));

  // The copies share no geometry: moving one leaves the other where it was.
  const json before = vertices(a["bodyIds"][0]);
  ok("feature.move", {{"occurrences", {b["occurrenceId"]}}, {"type", "translate"}, {"delta", xyz(0, 0, 30)}});
  EXPECT_EQ(vertices(a["bodyIds"][0]), before);
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(ask("query.vertices", {{"bodyId", b["bodyIds"][0]}})["ok"], false);
}

TEST_F(AssemblyDrive, AComponentThatIsItselfAnAssemblyBringsItsNestedPlacementAlong) {
  const json inner = {{"command", "assembly.test_placement"}, {"args", {{"bodies", {"bd:2"}}, {"name", "Inner"}}}};
  components({"Frame"}, json::array({json::array({box_step(10, 0), box_step(4, 20), inner})}));
  const json placed = result_of("assembly.place_component", {{"component", "cp:1"}});
  EXPECT_EQ(placed["bodyIds"], json({"bd:1", "bd:2"}));
  EXPECT_EQ(placed["occurrenceId"], "oc:1");
  // The nested placement came along under the new one: it can be grounded as a placement of its own.
  EXPECT_EQ(result_of("assembly.set_grounded", {{"occurrences", {"oc:2"}}, {"grounded", true}})["changed"], 1);
}

TEST_F(AssemblyDrive, PlacementRefusalsChangeNothingAndAdvanceNoCounter) {
  const json refused_step = {{"command", "body.box"},
                             {"args", {{"width", -1}, {"depth", 1}, {"height", 1}}}};
  components({"Bracket", "Empty", "Broken", "Sketchy"},
             json::array({json::array({box_step(10, 0)}), json::array(), json::array({refused_step}),
                          json::array({{{"command", "sketch.new"}, {"args", {{"plane", "XY"}}}}})}));
  const auto feature_number = [](const json& result) {
    return std::stoull(result["featureId"].get<std::string>().substr(3));
  };
  const std::uint64_t first = feature_number(result_of("assembly.place_component", {{"component", "cp:1"}}));
  const std::uint64_t second = feature_number(result_of("assembly.place_component", {{"component", "cp:1"}}));
  expect_refusals("assembly.place_component",
                  {
                      {"no such component", {{"component", "cp:9"}}, "UNKNOWN_ENTITY", "assembly_edit.component_document",
                       {{"id", "cp:9"}}, {"cp:9"}},
                      {"a placement's id", {{"component", "oc:1"}}, "INVALID_ARGUMENT", "wrong_kind.other_kind"},
                      {"an empty recipe", {{"component", "cp:2"}}, "RESULT_INVALID", "component_result.no_content",
                       {{"id", "cp:2"}}, {"cp:2"}, "component_result.recreate.hint"},
                      {"a recipe that builds nothing", {{"component", "cp:4"}}, "RESULT_INVALID",
                       "component_result.no_geometry", {{"id", "cp:4"}}, {"cp:4"}, "component_result.recreate.hint"},
                      {"a group token", {{"component", "cp:1"}, {"group", "g"}}, "SCHEMA_VALIDATION_FAILED"},
                  });
  const json failed = refused_unchanged("assembly.place_component", {{"component", "cp:3"}});
  EXPECT_EQ(failed["messageId"], "assembly.place_component.replay_failed") << failed;
  EXPECT_EQ(failed["messageArgs"]["failure"]["messageId"], "journal.replay.record_refused") << failed;
  EXPECT_EQ(failed["entities"], json({"cp:3"}));
  const std::uint64_t third = feature_number(result_of("assembly.place_component", {{"component", "cp:1"}}));
  EXPECT_EQ(third - second, second - first);
}

TEST_F(AssemblyDrive, ListingsShowJointsAndGroupsInTheirFreedomOrder) {
  EXPECT_EQ(result_of("query.joints"), json({{"joints", json::array()}}));
  EXPECT_EQ(result_of("query.rigid_groups"), json({{"rigidGroups", json::array()}}));
  const std::string joint = jointed("cylindrical", "Shaft", json::array({nullptr, {{"minimum", 0}, {"maximum", 40}}}));
  const json row = joint_row();
  EXPECT_EQ(row["id"], joint);
  EXPECT_EQ(row["name"], "Shaft");
  EXPECT_EQ(row["type"], "cylindrical");
  EXPECT_EQ(row["parent"], "oc:1");
  EXPECT_EQ(row["child"], "oc:2");
  EXPECT_EQ(row["parentOrigin"], face_facing("bd:1", 1));
  EXPECT_EQ(row["values"], json({0, 0}));
  EXPECT_EQ(row["limits"], json::parse(R"([{"minimum":null,"maximum":null},{"minimum":0,"maximum":40}])"));
  EXPECT_EQ(row["offset"], xyz(0, 0, 0));
  EXPECT_EQ(row["flip"], false);
  EXPECT_TRUE(row["featureId"].get<std::string>().starts_with("ft:"));
  ok("assembly.set_joint_value", {{"joint", joint}, {"values", {90, 12.5}}});
  EXPECT_EQ(joint_row()["values"], json({90, 12.5}));

  place({box_at(50, 0, 0)}, "Left");
  place({box_at(70, 0, 0)}, "Right");
  const json group = result_of("assembly.create_rigid_group", {{"occurrences", {"oc:4", "oc:3"}}, {"name", "Pair"}});
  const json groups = result_of("query.rigid_groups")["rigidGroups"];
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(groups[0], json({{"id", group["groupId"]},
                             {"name", "Pair"},
                             {"occurrences", {"oc:3", "oc:4"}},
                             {"featureId", group["featureId"]}}));
  ok("doc.close", {{"document", result_of("query.documents")["current"]}});
  for (const char* command : {"query.joints", "query.rigid_groups"}) {
    const json error = error_of(command, json::object());
    EXPECT_EQ(error["code"], "NO_DOCUMENT");
    EXPECT_EQ(error["messageId"], "doc.none_open.short");
  }
}

TEST_F(AssemblyDrive, GroundingSetsRatherThanTogglesAndCountsWhatChanged) {
  place({box_at(0, 0, 0)}, "A");
  place({box_at(20, 0, 0)}, "B", true);
  place({box_at(40, 0, 0)}, "C");
  const json all = {{"occurrences", {"oc:1", "oc:2", "oc:3"}}, {"grounded", true}};
  const std::size_t steps = history_steps();
  const json grounded = ok("assembly.set_grounded", all);
  EXPECT_EQ(grounded["result"], json({{"changed", 2}}));
  EXPECT_EQ(event_types(grounded), std::vector<std::string>{"component.changed"});
  json payload = grounded["events"][0]["payload"];
  payload.erase("documentId");
  EXPECT_EQ(payload, json::object());
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Ground");
  EXPECT_EQ(unchanged_result("assembly.set_grounded", all), json({{"changed", 0}}));

  // One undo frees both again; B stays grounded as it was before.
  ok("doc.undo");
  EXPECT_EQ(unchanged_result("assembly.set_grounded", {{"occurrences", {"oc:2"}}, {"grounded", true}}),
            json({{"changed", 0}}));
  EXPECT_EQ(result_of("assembly.set_grounded", {{"occurrences", {"oc:1", "oc:2"}}, {"grounded", false}}),
            json({{"changed", 1}}));
  EXPECT_EQ(last_step_label(), "Unground");

  ok("assembly.test_components", {{"components", {"Loose"}}});
  expect_refusals("assembly.set_grounded",
                  {
                      {"a component", {{"occurrences", {"oc:1", "cp:1"}}, {"grounded", true}}, "INVALID_ARGUMENT",
                       "assembly_edit.placement_id", {{"text", "cp:1"}}, {"cp:1"}},
                      {"no id at all", {{"occurrences", {"one"}}, {"grounded", true}}, "INVALID_ARGUMENT",
                       "assembly_edit.placement_id", {{"text", "one"}}, json::array()},
                      {"an unknown placement after a good one", {{"occurrences", {"oc:1", "oc:9"}}, {"grounded", true}},
                       "UNKNOWN_ENTITY", "entity.unknown_placement", {{"id", "oc:9"}}, {"oc:9"}},
                      {"a placement twice", {{"occurrences", {"oc:1", "oc:1"}}, {"grounded", true}}, "INVALID_ARGUMENT",
                       "assembly_edit.named_twice_occurrences", {{"id", "oc:1"}}, {"oc:1"}},
                      {"an empty list", {{"occurrences", json::array()}, {"grounded", true}}, "SCHEMA_VALIDATION_FAILED"},
                      {"no flag", {{"occurrences", {"oc:1"}}}, "SCHEMA_VALIDATION_FAILED"},
                  });
}

TEST_F(AssemblyDrive, DrivingAHingeTurnsItsChildAndUndoRestoresShapeAndValue) {
  const std::string joint = jointed("revolute", "Hinge", {{"minimum", -90}, {"maximum", 90}});
  const json at_rest = vertices("bd:2");
  const json plate = vertices("bd:1");
  const std::size_t steps = history_steps();

  const json driven = ok("assembly.set_joint_value", {{"joint", joint}, {"value", 30}});
  EXPECT_EQ(driven["result"], json({{"jointId", joint}, {"values", {30}}, {"bodyIds", {"bd:2"}}}));
  EXPECT_EQ(event_types(driven), (std::vector<std::string>{"joint.changed", "geometry.changed"}));
  EXPECT_EQ(driven["events"][0]["payload"]["jointId"], joint);
  EXPECT_EQ(driven["events"][1]["payload"]["bodyIds"], json({"bd:2"}));
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Drive Hinge to 30\u00b0");
  const json turned = vertices("bd:2");
  EXPECT_NE(turned, at_rest);
  EXPECT_EQ(vertices("bd:1"), plate);
  EXPECT_EQ(unchanged_result("assembly.set_joint_value", {{"joint", joint}, {"value", 30}}),
            json({{"jointId", joint}, {"values", {30}}, {"bodyIds", json::array()}}));

  const json outside = refused_unchanged("assembly.set_joint_value", {{"joint", joint}, {"value", 90.5}});
  EXPECT_EQ(outside["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(outside["messageId"], "joint.drive_value_outside_limits");
  EXPECT_EQ(outside["message"], "90.5\u00b0 is outside Hinge's limits.");
  EXPECT_NE(outside["hint"].get<std::string>().find("limited to -90\u00b0 to 90\u00b0 there."), std::string::npos)
      << outside;
  EXPECT_EQ(outside["entities"], json({joint}));
  EXPECT_EQ(vertices("bd:2"), turned);
  EXPECT_EQ(result_of("assembly.set_joint_value", {{"joint", joint}, {"value", 90}})["values"], json({90}));

  ok("assembly.set_joint_value", {{"joint", joint}, {"value", 0}});
  expect_near(vertices("bd:2"), at_rest, 1e-9);
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(vertices("bd:2"), turned);
  EXPECT_EQ(joint_row()["values"], json({30}));
  ok("doc.undo");
  EXPECT_EQ(vertices("bd:2"), at_rest);
  EXPECT_EQ(joint_row()["values"], json({0}));
  ok("doc.redo");
  EXPECT_EQ(vertices("bd:2"), turned);
}

TEST_F(AssemblyDrive, ACylindricalJointTakesOneValuePerFreedomAndGroupedDrivesUndoAsOne) {
  const std::string joint = jointed("cylindrical", "Shaft", json::array({nullptr, {{"maximum", 40}}}));
  const json at_rest = vertices("bd:2");
  expect_refusals(
      "assembly.set_joint_value",
      {
          {"too few values", {{"joint", joint}, {"values", {90}}}, "INVALID_ARGUMENT", "joint_drive.values_count",
           nullptr, {joint}},
          {"a bare value", {{"joint", joint}, {"value", 90}}, "INVALID_ARGUMENT", "joint_drive.takes_values", nullptr,
           {joint}},
          {"both value and values", {{"joint", joint}, {"values", {90, 1}}, {"value", 90}}, "INVALID_ARGUMENT",
           "assembly_edit.send_value_values_both", json::object(), {joint}},
          {"a bad list before both", {{"joint", joint}, {"values", {90}}, {"value", 90}}, "INVALID_ARGUMENT",
           "joint_drive.values_count"},
          {"a placement for the joint", {{"joint", "oc:2"}, {"value", 1}}, "INVALID_ARGUMENT", "assembly_edit.joint_id",
           {{"joint", "oc:2"}}, {"oc:2"}},
          {"no id at all", {{"joint", "hinge"}, {"value", 1}}, "INVALID_ARGUMENT", "assembly_edit.joint_id",
           {{"joint", "hinge"}}, json::array()},
          {"no such joint", {{"joint", "jt:9"}, {"value", 1}}, "UNKNOWN_ENTITY", "entity.unknown_joint", {{"id", "jt:9"}},
           {"jt:9"}},
          {"no value", {{"joint", joint}}, "INVALID_ARGUMENT", "joint_drive.missing",
           {{"missing", "value"}, {"example", "{\"joint\": \"jt:1\", \"value\": 30}"}}, json::array()},
      });
  const json counted = refused_unchanged("assembly.set_joint_value", {{"joint", joint}, {"values", {90}}});
  EXPECT_EQ(counted["messageArgs"]["count"], 2);
  EXPECT_EQ(counted["messageArgs"]["arrived"], 1);
  EXPECT_EQ(counted["messageArgs"]["freedoms"]["messageId"], "joint_freedoms.cylindrical");
  const json beyond = refused_unchanged("assembly.set_joint_value", {{"joint", joint}, {"values", {0, 41}}});
  EXPECT_EQ(beyond["message"], "41 mm is outside Shaft's limits for the travel along the joint axis.");
  EXPECT_NE(beyond["hint"].get<std::string>().find("limited to no more than 40 mm there."), std::string::npos)
      << beyond;

  const std::size_t steps = history_steps();
  ok("assembly.set_joint_value", {{"joint", joint}, {"values", {90, 12.5}}, {"group", "g1"}});
  EXPECT_EQ(last_step_label(), "Drive Shaft to 90\u00b0, 12.5 mm");
  ok("assembly.set_joint_value", {{"joint", joint}, {"values", {45, 40}}, {"group", "g1"}});
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Drive Shaft to 90\u00b0, 12.5 mm");
  EXPECT_EQ(joint_row()["values"], json({45, 40}));
  ok("doc.undo");
  EXPECT_EQ(joint_row()["values"], json({0, 0}));
  EXPECT_EQ(vertices("bd:2"), at_rest);
}

TEST_F(AssemblyDrive, ADriveRefusesToMoveWhatIsGroundedOrWhatTheKernelCannotPlace) {
  const std::string joint = jointed("revolute", "Hinge");
  ok("assembly.set_grounded", {{"occurrences", {"oc:2"}}, {"grounded", true}});
  expect_refusals("assembly.set_joint_value",
                  {{"a grounded child", {{"joint", joint}, {"value", 10}}, "INVALID_ARGUMENT", "joint.child_grounded",
                    {{"child", "oc:2"},
                     {"how", "itself"},
                     {"holder", "oc:2"},
                     {"example", "{\"occurrences\": [\"oc:2\"], \"grounded\": false}"}},
                    {joint, "oc:2"}}});
  ok("doc.undo");

  // A mesh welded to the child travels with it, and the kernel cannot place a mesh.
  const std::string mesh = result_of("body.test_mesh")["bodyId"];
  place({box_at(20, 40, 0), mesh}, "Meshy");
  const std::string welded =
      result_of("assembly.create_rigid_group", {{"occurrences", {"oc:2", "oc:3"}}})["groupId"];
  EXPECT_FALSE(welded.empty());
  const json failed = refused_unchanged("assembly.set_joint_value", {{"joint", joint}, {"value", 10}});
  EXPECT_EQ(failed["code"], "KERNEL_OP_FAILED") << failed;
  EXPECT_EQ(failed["messageId"], "assembly.drive_failed") << failed;
  EXPECT_EQ(failed["entities"], json({joint}));

  ok("doc.undo");  // the group
  const std::string rigid = result_of("assembly.create_joint", {{"parent", "oc:1"},
                                                                {"child", "oc:3"},
                                                                {"type", "rigid"},
                                                                {"asBuilt", true},
                                                                {"parentOrigin", face_facing("bd:1", 1)},
                                                                {"childOrigin", face_facing("bd:4", 1)}})["jointId"];
  expect_refusals("assembly.set_joint_value",
                  {{"a rigid joint", {{"joint", rigid}, {"values", {1, 2}}}, "INVALID_ARGUMENT",
                    "assembly_edit.rigid_joint_value_set", nullptr, {rigid}}});
}

}  // namespace
}  // namespace kelvo
