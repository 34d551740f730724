// The assembly commands on the real kelvo-core over its WebSocket: joints that carry a child
// placement onto its parent, rigid groups, interference bodies and face alignment, with their
// refusals leaving the document untouched, their events, and undo.
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The example arguments that the grounding refusals quote, compared as text, so spacing and key
// order count. Both tests that use it make oc:3 their grounded placement.
const char* const unground_oc3 = "{\"occurrences\": [\"oc:3\"], \"grounded\": false}";

// Each test gets its own session and new document, so ids count up from 1 and are written out in
// the tests as bd:1, oc:2 or jt:1. Adding, removing or reordering a creating call shifts the ids
// after it.
class AssemblyCommands : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  // The origin is the box's lowest corner, not its centre: a 10 mm box at x = 20 spans 20 to 30
  // and has its centre at 25.
  std::string box_at(double x, double y, double z, double size = 10) {
    return result_of("body.box", {{"width", size}, {"depth", size}, {"height", size}, {"origin", xyz(x, y, z)}})
        ["bodyId"];
  }
  // Bodies given as box_at calls in a braced list are created from left to right, so their ids
  // follow the order in which they are written.
  std::string place(std::vector<std::string> bodies, const std::string& name, bool grounded = false) {
    return result_of("assembly.test_placement", {{"bodies", bodies}, {"name", name}, {"grounded", grounded}})
        ["occurrenceId"];
  }
  // Plate (oc:1 holding bd:1 at the origin) and Pin (oc:2 holding bd:2, 20 mm along X).
  void plate_and_pin() {
    place({box_at(0, 0, 0)}, "Plate");
    place({box_at(20, 0, 0)}, "Pin");
  }
  // Asks for a single entity, a body or a face, and so reads the first and only entry of the
  // reply.
  json measured(const std::string& entity) {
    return result_of("query.measure", {{"entities", {entity}}})["entities"][0];
  }
  // Where the 10 mm cube stands, by its centre of volume.
  void expect_centre(const std::string& body, double x, double y, double z) {
    const json centre = measured(body)["centroid"];
    EXPECT_NEAR(centre["x"].get<double>(), x, 1e-6) << body << centre;
    EXPECT_NEAR(centre["y"].get<double>(), y, 1e-6) << body << centre;
    EXPECT_NEAR(centre["z"].get<double>(), z, 1e-6) << body << centre;
  }
  std::uint64_t undo_count() { return result_of("query.history")["undoCount"].get<std::uint64_t>(); }
  // The origins are fixed as the top face of bd:1 and the bottom face of bd:2, whatever placements
  // are named. A call for other placements therefore carries faces that do not belong to them, and
  // its refusal has to come from a check made before the origins are looked at.
  json revolute(const std::string& parent, const std::string& child) {
    return {{"parent", parent},
            {"child", child},
            {"type", "revolute"},
            {"parentOrigin", face_facing("bd:1", 1)},
            {"childOrigin", face_facing("bd:2", -1)}};
  }
  // Replaces whole top-level values in a copy and does not merge into nested ones: new "limits"
  // take the place of the old ones entirely. The caller's arguments stay as they were and can be
  // used again.
  static json with(json args, const json& more) {
    for (const auto& [key, value] : more.items()) args[key] = value;
    return args;
  }
};

TEST_F(AssemblyCommands, ARevoluteJointCarriesTheChildOntoTheParentAndOneUndoTakesItBack) {
  plate_and_pin();
  // Gathered into a set, so that the comparison is about which faces exist and not about the order
  // they are listed in.
  const auto face_ids = [&] {
    const json listed = result_of("query.tessellate", {{"bodyId", "bd:2"}})["faceIds"];
    return std::set<std::string>(listed.begin(), listed.end());
  };
  const std::set<std::string> faces_before = face_ids();
  const std::uint64_t steps = undo_count();
  const json args = revolute("oc:1", "oc:2");
  // Kept from before the joint, so that the very same face id can be measured once the body has
  // moved.
  const std::string child_origin = args["childOrigin"];

  const json reply = ok("assembly.create_joint", args);
  EXPECT_EQ(reply["result"]["jointId"], "jt:1");
  EXPECT_EQ(reply["result"]["name"], "Revolute1");
  EXPECT_EQ(reply["result"]["bodyIds"], json({"bd:2"}));
  EXPECT_TRUE(reply["result"]["featureId"].get<std::string>().starts_with("ft:")) << reply;
  EXPECT_EQ(event_types(reply), (std::vector<std::string>{"joint.changed", "geometry.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["jointId"], "jt:1");
  EXPECT_EQ(reply["events"][1]["payload"]["bodyIds"], json({"bd:2"}));
  // The joint and the move of its child are recorded as one step, which is why the single undo
  // below takes both back.
  EXPECT_EQ(undo_count(), steps + 1);
  EXPECT_EQ(last_step_label(), "Revolute joint Pin 1 to Plate 1");

  // The child's bottom face now sits on the parent's top face, facing the same way, so the two overlap.
  const json landed = measured(child_origin);
  // The bottom face of bd:2 had its centre at (25, 5, 0) and now has it at (5, 5, 10), the centre
  // of the plate's top face. Its normal has turned from -Z to +Z, so the cube hangs below that
  // face, from z = 0 to 10, with its centre at z = 5.
  EXPECT_NEAR(landed["centroid"]["x"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(landed["centroid"]["y"].get<double>(), 5, 1e-9);
  EXPECT_NEAR(landed["centroid"]["z"].get<double>(), 10, 1e-9);
  EXPECT_NEAR(landed["normal"]["z"].get<double>(), 1, 1e-12);
  expect_centre("bd:2", 5, 5, 5);
  // The move keeps the face ids, so ids a client took earlier still name the same faces.
  EXPECT_EQ(face_ids(), faces_before);

  ok("doc.undo");
  expect_centre("bd:2", 25, 5, 5);
  EXPECT_EQ(undo_count(), steps);
  // The joint went with the pose: the child is free to be jointed again, and face to face this time.
  const json flipped = ok("assembly.create_joint", with(args, {{"flip", true}}));
  EXPECT_EQ(flipped["result"]["bodyIds"], json({"bd:2"}));
  // With flip the bottom face keeps looking down and meets the plate's top face at z = 10. The
  // cube stands on it, which puts the centre at 10 + 5 = 15.
  expect_centre("bd:2", 5, 5, 15);
}

TEST_F(AssemblyCommands, JointRefusalsComeInTheirOrderAndChangeNothing) {
  plate_and_pin();
  place({box_at(50, 0, 0)}, "Base", true);  // oc:3, grounded
  // The sphere is in no placement. Its face, fc:4.0, serves below as an origin that a joint cannot
  // use.
  result_of("body.sphere", {{"radius", 4}, {"origin", xyz(80, 0, 0)}});  // bd:4, loose
  // Makes jt:1, which the loop and the second parent joint below run into.
  ok("assembly.create_joint", revolute("oc:1", "oc:2"));
  const json joint = revolute("oc:1", "oc:2");

  // These are refused for the placements they name, ahead of any look at the origins: with oc:3 as
  // the child, the child origin is still a face of bd:2, yet the answer is about grounding.
  expect_refusals(
      "assembly.create_joint",
      {
          {"the same placement twice", revolute("oc:1", "oc:1"), "INVALID_ARGUMENT",
           "assembly_edit.joint_between_itself", {{"id", "oc:1"}}, {"oc:1"}},
          {"a body for the parent", revolute("bd:1", "oc:2"), "INVALID_ARGUMENT", "joint.not_placement_id",
           {{"text", "bd:1"}}, {"bd:1"}},
          {"a grounded child", revolute("oc:1", "oc:3"), "INVALID_ARGUMENT", "joint.child_grounded",
           {{"child", "oc:3"}, {"how", "itself"}, {"holder", "oc:3"}, {"example", unground_oc3}}, {"oc:3"}},
          {"the way back up the tree", revolute("oc:2", "oc:1"), "INVALID_ARGUMENT", "joint.would_close_loop",
           {{"child", "oc:1"}, {"parent", "oc:2"}, {"through", "jt:1"}}, {"oc:2", "oc:1", "jt:1"}},
          {"a second parent joint", revolute("oc:3", "oc:2"), "INVALID_ARGUMENT", "joint.child_already_jointed",
           {{"child", "oc:2"}, {"how", "itself"}, {"joint", "jt:1"}, {"welded", "oc:2"}, {"parent", "oc:1"},
            {"first", "oc:3"}},
           {"oc:2", "jt:1"}},
      });
  // Frees oc:2 again. With jt:1 in place the requests below would meet the refusal for a child
  // that is already jointed and not reach their limits and origins.
  ok("doc.undo");
  // Bounds are measured from the pose the joint starts in, so 0 has to lie within them: a minimum
  // of 5 alone is refused for that. A minimum of 5 with a maximum of 1 leaves 0 out as well, but
  // is answered as the wrong way round, so that check comes first.
  expect_refusals(
      "assembly.create_joint",
      {
          {"a lower bound above 0", with(joint, {{"limits", {{"minimum", 5}}}}), "INVALID_ARGUMENT",
           "joint.limits_exclude_zero"},
          {"bounds the wrong way round", with(joint, {{"limits", {{"minimum", 5}, {"maximum", 1}}}}),
           "INVALID_ARGUMENT", "joint.limits_minimum_above_maximum"},
          {"one bound pair for two freedoms",
           with(joint, {{"type", "cylindrical"}, {"limits", {{"minimum", -5}, {"maximum", 5}}}}), "INVALID_ARGUMENT",
           "joint.limits_count"},
          {"limits null", with(joint, {{"limits", nullptr}}), "INVALID_ARGUMENT", "joint.limits_not_object"},
          {"limits on a rigid joint", with(joint, {{"type", "rigid"}, {"limits", json::array()}}), "INVALID_ARGUMENT",
           "assembly_edit.rigid_joint_value_have"},
          {"a sphere face", with(joint, {{"childOrigin", "fc:4.0"}}), "INVALID_ARGUMENT",
           "joint.origin_face_unusable"},
          {"a face of another part", with(joint, {{"childOrigin", face_facing("bd:1", -1)}}), "INVALID_ARGUMENT",
           "joint.origin_not_on_placement"},
          {"a type in other letter case", with(joint, {{"type", "Revolute"}}), "SCHEMA_VALIDATION_FAILED"},
      });
  // The same refusal can concern either origin, so the message has to say whose face it was.
  const json sphere = error_of("assembly.create_joint", with(joint, {{"childOrigin", "fc:4.0"}}));
  EXPECT_EQ(sphere["messageArgs"]["whose"], "child") << sphere;
  const json counted = error_of("assembly.create_joint",
                                with(joint, {{"type", "cylindrical"}, {"limits", {{"minimum", -5}, {"maximum", 5}}}}));
  // A cylindrical joint has two freedoms and wants a bound pair for each. A bare object counts as
  // one pair, hence 2 wanted and 1 arrived.
  EXPECT_EQ(counted["messageArgs"]["count"], 2);
  EXPECT_EQ(counted["messageArgs"]["arrived"], 1);
  // Accepted bounds: a cylindrical joint bounding its travel only.
  ok("assembly.create_joint",
     with(joint, {{"type", "cylindrical"}, {"limits", json::array({nullptr, {{"minimum", 0}, {"maximum", 40}}})}}));
}

TEST_F(AssemblyCommands, JointsAndAlignmentsRefuseWhatWeldsAndNestingAlreadyHold) {
  plate_and_pin();
  // Created in this order because the ids in the comments and in the expected refusals depend on
  // it.
  place({box_at(50, 0, 0)}, "Base", true);  // oc:3 holding bd:3, grounded
  place({box_at(80, 0, 0)}, "Arm");         // oc:4 holding bd:4
  // Welding oc:4 to the grounded oc:3 holds it too, although oc:4 is not grounded itself.
  ok("assembly.create_rigid_group", {{"occurrences", {"oc:3", "oc:4"}}});  // rg:1
  // Wraps an existing placement instead of bodies, so oc:2 is now nested inside oc:5.
  const std::string outer =
      result_of("assembly.test_placement", {{"occurrences", {"oc:2"}}, {"name", "Outer"}})["occurrenceId"];  // oc:5
  const std::string empty = place({}, "Empty");  // oc:6

  // The first pair breaks two rules, since oc:4 is also welded to a grounded placement. The shared
  // group is what gets reported; the grounding answer appears once the parent is oc:1, outside the
  // group. Nesting is refused in both directions, with inner and outer named by how they nest and
  // not by which is parent or child.
  expect_refusals(
      "assembly.create_joint",
      {
          {"two of one rigid group", revolute("oc:3", "oc:4"), "INVALID_ARGUMENT", "joint.both_in_rigid_group",
           {{"first", "oc:3"}, {"second", "oc:4"}, {"group", "rg:1"}}, {"oc:3", "oc:4"}},
          {"a child welded to a grounded placement", revolute("oc:1", "oc:4"), "INVALID_ARGUMENT",
           "joint.child_welded_to_grounded",
           {{"child", "oc:4"}, {"holder", "oc:3"}, {"welded", "oc:3"}, {"group", "rg:1"}, {"example", unground_oc3}},
           {"oc:4", "oc:3"}},
          {"a child nested in the parent", revolute(outer, "oc:2"), "INVALID_ARGUMENT", "joint.nested_placements",
           {{"inner", "oc:2"}, {"outer", outer}}, {outer, "oc:2"}},
          {"a parent nested in the child", revolute("oc:2", outer), "INVALID_ARGUMENT", "joint.nested_placements",
           {{"inner", "oc:2"}, {"outer", outer}}, {"oc:2", outer}},
      });
  // The moving face belongs to bd:2, which the empty placement does not hold. The answer is still
  // that there is nothing to align, so emptiness is checked before the face's owner.
  expect_refusals("feature.align",
                  {{"a placement that holds nothing",
                    {{"moving", empty}, {"movingFace", face_facing("bd:2", -1)}, {"targetFace", face_facing("bd:1", 1)}},
                    "RESULT_INVALID", "assembly_edit.holds_geometry_nothing_align", {{"moving", empty}}, {empty}}});
}

TEST_F(AssemblyCommands, JointLimitsRefuseEntriesTheyCannotRead) {
  plate_and_pin();
  // Cylindrical, because it takes two entries in its limits. The faulty one can then stand in
  // either position, with null, which means no bound, in the other.
  const json joint = with(revolute("oc:1", "oc:2"), {{"type", "cylindrical"}});
  // The key "min" is refused and not ignored; a client that misspells a bound would otherwise get
  // a joint without it. Numbers sent as text are refused too and not converted.
  expect_refusals(
      "assembly.create_joint",
      {
          {"an entry that is a number", with(joint, {{"limits", {nullptr, 5}}}), "INVALID_ARGUMENT",
           "assembly_edit.each_entry_limits_must", {{"example", "{\"minimum\": 0, \"maximum\": 40}"}}, json::array()},
          {"a bound under another name", with(joint, {{"limits", {nullptr, {{"min", 0}}}}}), "INVALID_ARGUMENT",
           "joint.limits_unknown_key", {{"key", "min"}}, json::array()},
          {"a minimum that is text", with(joint, {{"limits", {{{"minimum", "0"}}, nullptr}}}), "INVALID_ARGUMENT",
           "assembly_edit.limits_minimum_must_number", json::object(), json::array()},
          {"a maximum that is text", with(joint, {{"limits", {nullptr, {{"maximum", "40"}}}}}), "INVALID_ARGUMENT",
           "assembly_edit.limits_maximum_must_number", json::object(), json::array()},
      });
}

TEST_F(AssemblyCommands, AsBuiltCapturesThePoseTheyAlreadyHaveAndMovesNothing) {
  plate_and_pin();
  const json args = with(revolute("oc:1", "oc:2"), {{"asBuilt", true}});
  // Flip is refused even when it is false: what counts is that the key was sent, since a joint
  // that moves nothing has nothing to turn over.
  expect_refusals("assembly.create_joint",
                  {
                      {"flip beside asBuilt", with(args, {{"flip", false}}), "INVALID_ARGUMENT",
                       "joint.key_with_as_built", {{"key", "flip"}}},
                      {"crossed axes", with(args, {{"childOrigin", "fc:2.0"}}), "INVALID_ARGUMENT",
                       "assembly_edit.two_joint_origins_coaxial"},
                  });
  const json reply = ok("assembly.create_joint", args);
  // The body list is empty and no geometry event follows, as the joint records the pose without
  // moving anything. bd:2 keeps its centre at x = 25, where the same joint without asBuilt would
  // bring it to 5.
  EXPECT_EQ(reply["result"]["bodyIds"], json::array());
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"joint.changed"});
  expect_centre("bd:2", 25, 5, 5);
}

TEST_F(AssemblyCommands, ARigidGroupWeldsFreePlacementsWhereTheyStand) {
  plate_and_pin();
  place({box_at(50, 0, 0)}, "Base");
  // A group needs two different placements. A repeated id is refused as a repeat and not folded
  // into one, which would have given the answer for a placement alone.
  expect_refusals("assembly.create_rigid_group",
                  {
                      {"one named twice", {{"occurrences", {"oc:1", "oc:1"}}}, "INVALID_ARGUMENT",
                       "assembly_edit.named_twice_occurrences", {{"id", "oc:1"}}, {"oc:1"}},
                      {"one alone", {{"occurrences", {"oc:1"}}}, "INVALID_ARGUMENT",
                       "assembly_edit.rigid_group_placement_welds", json::object(), {"oc:1"},
                       "assembly_edit.occurrences_empty.hint_2"},
                      {"a body", {{"occurrences", {"oc:1", "bd:2"}}}, "INVALID_ARGUMENT", "assembly_edit.placement_id",
                       {{"text", "bd:2"}}, {"bd:2"}, "assembly_edit.placement_id.hint_assembly"},
                  });
  ok("assembly.create_joint", revolute("oc:1", "oc:2"));
  // Two placements joined directly by a joint cannot also be welded together. The refusal names
  // the joint, so the user can find what stands in the way.
  expect_refusals("assembly.create_rigid_group",
                  {{"a jointed pair", {{"occurrences", {"oc:1", "oc:2"}}}, "INVALID_ARGUMENT",
                    "assembly_edit.group_already_jointed",
                    {{"first", "oc:1"}, {"second", "oc:2"}, {"jointed", "yes"}, {"joint", "jt:1"}},
                    {"oc:1", "oc:2", "jt:1"}}});
  // Takes jt:1 away, without which the group below would hold a jointed pair.
  ok("doc.undo");

  // Sent out of number order to show that the reply keeps the order of the request.
  const json reply = ok("assembly.create_rigid_group", {{"occurrences", {"oc:3", "oc:1", "oc:2"}}});
  EXPECT_EQ(reply["result"]["groupId"], "rg:1");
  EXPECT_EQ(reply["result"]["name"], "Group1");
  EXPECT_EQ(reply["result"]["occurrences"], json({"oc:3", "oc:1", "oc:2"}));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"component.changed"});
  EXPECT_EQ(last_step_label(), "Group 3 placements");
  expect_centre("bd:2", 25, 5, 5);
  // Both placements are in rg:1; the one reported is oc:2, the first in the request.
  expect_refusals("assembly.create_rigid_group",
                  {{"already in a group", {{"occurrences", {"oc:2", "oc:1"}}}, "INVALID_ARGUMENT",
                    "assembly_edit.already", {{"text", "oc:2"}, {"group", "rg:1"}}, {"oc:2", "rg:1"}}});
  // One undo frees the members again.
  ok("doc.undo");
  // Succeeds because the undo released both placements, and a name that is sent takes the place of
  // a numbered one such as Group1.
  EXPECT_EQ(result_of("assembly.create_rigid_group", {{"occurrences", {"oc:2", "oc:1"}}, {"name", "Pair"}})["name"], "Pair");
}

TEST_F(AssemblyCommands, AnInterferenceBodyIsTheSharedMaterialAndAPairWithoutOneIsRefused) {
  // Along X the boxes span 0 to 10, 5 to 15, 15 to 25 and 26 to 36, which gives one overlapping
  // pair, one touching pair and one pair with a gap.
  box_at(0, 0, 0);
  box_at(5, 0, 0);
  box_at(15, 0, 0);  // touches bd:2 face to face
  box_at(26, 0, 0);  // 1 mm beyond bd:3
  const std::uint64_t steps = undo_count();
  // Touching and apart share one code and message, and the "touching" argument tells them apart.
  // Faces that meet enclose no volume, so contact alone makes no interference body.
  expect_refusals("assembly.create_interference_body",
                  {
                      {"a body with itself", {{"bodies", {"bd:1", "bd:1"}}}, "INVALID_ARGUMENT",
                       "assembly_edit.named_twice_body_clash", {{"id", "bd:1"}}, {"bd:1"},
                       "assembly_edit.named_twice_body_clash.hint_assembly"},
                      {"one body", {{"bodies", {"bd:1"}}}, "SCHEMA_VALIDATION_FAILED"},
                      {"touching", {{"bodies", {"bd:2", "bd:3"}}}, "NOTHING_TO_MEET", "interference_body.no_volume",
                       {{"touching", "yes"}, {"first", "bd:2"}, {"second", "bd:3"}}, {"bd:2", "bd:3"}},
                      {"apart", {{"bodies", {"bd:3", "bd:4"}}}, "NOTHING_TO_MEET", "interference_body.no_volume",
                       {{"touching", "no"}, {"first", "bd:3"}, {"second", "bd:4"}}, {"bd:3", "bd:4"}},
                  });
  // Made after the step count was taken and never undone, so it accounts for one step in the last
  // count.
  const std::string mesh = result_of("body.test_mesh")["bodyId"];  // bd:5
  EXPECT_EQ(refused_unchanged("assembly.create_interference_body", {{"bodies", {"bd:1", mesh}}})["messageId"],
            "not_exact.untaught");
  const json reply = ok("assembly.create_interference_body", {{"bodies", {"bd:1", "bd:2"}}, {"name", "Clash"}});
  EXPECT_EQ(reply["result"]["bodyId"], "bd:6");
  EXPECT_EQ(reply["result"]["name"], "Clash");
  ok("doc.undo");
  // The undo does not hand the number bd:6 out again: the second body is bd:7, and its default
  // name takes the same number.
  const json named = ok("assembly.create_interference_body", {{"bodies", {"bd:1", "bd:2"}}});
  EXPECT_EQ(named["result"]["bodyId"], "bd:7");
  EXPECT_EQ(named["result"]["name"], "Interference7");
  EXPECT_EQ(event_types(named), std::vector<std::string>{"geometry.changed"});
  // The boxes share x from 5 to 10 over the full depth and height: 5 x 10 x 10 = 500. The box it
  // was made from keeps its 1000, so nothing is cut out of it.
  EXPECT_NEAR(volume("bd:7"), 500, 1e-6);
  EXPECT_NEAR(volume("bd:1"), 1000, 1e-6);
  ok("doc.undo");
  EXPECT_EQ(undo_count(), steps + 1);  // the mesh body's step is still there
  // The undone body is gone for queries as well, not just hidden.
  EXPECT_EQ(error_of("query.measure", {{"entities", {"bd:7"}}})["code"], "UNKNOWN_ENTITY");
}

TEST_F(AssemblyCommands, AnInterferenceBodyIsBornInThePlacementItsBodiesShare) {
  // bd:1 and bd:2 share oc:1, while bd:3 stands in oc:2. bd:3 starts at y = 5 and so overlaps bd:1
  // by half, which gives a valid interference body across two placements.
  place({box_at(0, 0, 0), box_at(5, 0, 0)}, "Pair");  // oc:1
  place({box_at(0, 5, 0)}, "Other");                 // oc:2
  const std::string inside = result_of("assembly.create_interference_body", {{"bodies", {"bd:1", "bd:2"}}})["bodyId"];
  const std::string loose = result_of("assembly.create_interference_body", {{"bodies", {"bd:1", "bd:3"}}})["bodyId"];
  // Moving a placement carries every body inside it: the first overlap went in, the second did not.
  const json moved = result_of("feature.move",
                               {{"occurrences", {"oc:1"}}, {"type", "translate"}, {"delta", xyz(0, 0, 50)}})["bodyIds"];
  // Compared as a set because the order of the moved bodies is of no interest here.
  EXPECT_EQ(std::set<std::string>(moved.begin(), moved.end()), (std::set<std::string>{"bd:1", "bd:2", inside}));
  EXPECT_EQ(std::find(moved.begin(), moved.end(), loose), moved.end());
}

TEST_F(AssemblyCommands, AlignMatesFacesOnceAndARepeatRecordsNothing) {
  box_at(0, 0, 0);
  box_at(20, 0, 0);
  // bd:1 and bd:2 stay outside any placement, so they can be aligned as plain bodies; bd:3 is held
  // by the grounded oc:1.
  place({box_at(50, 0, 0)}, "Base", true);  // oc:1 holding bd:3
  // Kept for the rest of the test: sent twice, altered for the refusals, and sent once more after
  // the document is closed.
  const json args = {{"moving", "bd:2"},
                     {"movingFace", face_facing("bd:2", -1)},
                     {"targetFace", face_facing("bd:1", 1)},
                     {"flip", true}};
  const json reply = ok("feature.align", args);
  EXPECT_EQ(reply["result"]["bodyIds"], json({"bd:2"}));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"geometry.changed"});
  // The bottom of bd:2 rests on the top of bd:1 at z = 10, so its centre is at 15.
  expect_centre("bd:2", 5, 5, 15);
  EXPECT_EQ(last_step_label(), "Align Box2 to Box1");

  // The faces already meet, so there is no move to record. The call still succeeds, with a null
  // feature and empty lists, and a client has to be ready for that null.
  const json again = unchanged_result("feature.align", args);
  EXPECT_EQ(again, json({{"featureId", nullptr}, {"bodyIds", json::array()}, {"boundingBoxes", json::object()}}));

  expect_refusals("feature.align",
                  {
                      {"a component", with(args, {{"moving", "cp:1"}}), "INVALID_ARGUMENT",
                       "assembly_edit.component_placement_body_id", {{"moving", "cp:1"}}, {"cp:1"}},
                      {"a body in a grounded placement",
                       with(args, {{"moving", "bd:3"}, {"movingFace", face_facing("bd:3", -1)}}), "INVALID_ARGUMENT",
                       "align.body_in_grounded_placement",
                       {{"body", "bd:3"},
                        {"placement", "oc:1"},
                        {"example", "{\"occurrences\": [\"oc:1\"], \"grounded\": false}"}},
                       {"bd:3", "oc:1"}},
                      {"a moving face on another body", with(args, {{"movingFace", face_facing("bd:1", -1)}}),
                       "INVALID_ARGUMENT", "assembly_edit.align_face_not_on_mover"},
                      {"a target on the mover", with(args, {{"targetFace", face_facing("bd:2", 1)}}),
                       "INVALID_ARGUMENT", "assembly_edit.face_part_being_moved"},
                  });
  // One undo reaches the alignment, which it could not if the repeat or a refusal had added a step
  // of its own.
  ok("doc.undo");
  expect_centre("bd:2", 25, 5, 5);

  // A placement welded to the grounded one is held by it.
  const std::string welded = place({"bd:2"}, "Arm");  // oc:2
  // The aligned body now sits in oc:2, welded to the grounded oc:1, so moving it would have to
  // pull the grounded placement along.
  ok("assembly.create_rigid_group", {{"occurrences", {"oc:1", welded}}});
  // The moving face is still one of bd:2, which oc:2 now holds, so the weld is the reason for the
  // refusal and not the face.
  expect_refusals("feature.align", {{"a placement welded to a grounded one", with(args, {{"moving", welded}}),
                                     "INVALID_ARGUMENT", "assembly_edit.align_holds_grounded",
                                     {{"how", "weld"}, {"moving", welded}, {"holding", "oc:1"}}, {welded, "oc:1"}}});
  ok("doc.close", {{"document", "doc:1"}});
  // With its one document closed, the session answers that none is open before it looks at the ids
  // in the arguments.
  EXPECT_EQ(error_of("feature.align", args)["messageId"], "doc.none_open.short");
}

}  // namespace
}  // namespace kelvo
