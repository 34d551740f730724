// Replacing the part in a placement on the real kelvo-core over its WebSocket: the new part lands
// where the old one sits relative to its own design, the step is one undo, it reruns through
// feature.edit at the same pose, joints carry across or name what would let the swap through, a
// file's part becomes a new component kept in the document, and every refusal leaves it untouched.
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "base/base64.hpp"
#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The smallest box round the body's corners: {min x, min y, min z, max x, max y, max z}.
std::array<double, 6> corner_bounds(const json& vertices) {
  // Starts inside out, with the minima huge and the maxima hugely negative, so the first corner
  // sets all six numbers. An empty vertex list returns this start value, which cannot match an
  // expected box, so a body without corners fails the comparison.
  std::array<double, 6> box{1e300, 1e300, 1e300, -1e300, -1e300, -1e300};
  for (const json& vertex : vertices) {
    const json& p = vertex["position"];
    const double at[3] = {p["x"], p["y"], p["z"]};
    for (int k = 0; k < 3; ++k) {
      // Slots 0 to 2 hold the minima and 3 to 5 the maxima of the same axes, so k + 3 is the far
      // side of axis k.
      box[k] = std::min(box[k], at[k]);
      box[k + 3] = std::max(box[k + 3], at[k]);
    }
  }
  return box;
}

// Each test gets a fresh core holding one new document, so ids count up from 1 in order of
// creation and the tests can write them out: bd: for bodies, cp: for components, oc: for
// placements, jt: for joints. Creating something extra ahead of existing calls shifts the later
// numbers and breaks those literals.
class ReplaceComponent : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }

  // Puts the box's lowest corner at the origin, so it spans 0 to w, 0 to d and 0 to h. The
  // expected bounds in the tests are worked out from that. Returns the body id.
  std::string box(double w, double d, double h) {
    return result_of("body.box", {{"width", w}, {"depth", d}, {"height", h}, {"origin", xyz(0, 0, 0)}})["bodyId"];
  }
  std::string cylinder(double radius, double height) {
    return result_of("body.cylinder", {{"radius", radius}, {"height", height}, {"origin", xyz(0, 0, 0)}})["bodyId"];
  }
  // One call makes both the component and its first placement, so cp: and oc: numbers advance
  // together as long as nothing else creates placements. The whole reply is returned because
  // callers want different ids from it.
  json component_of(const std::string& body, const std::string& name) {
    return result_of("assembly.create_component", {{"bodies", {body}}, {"name", name}});
  }
  // A quarter turn about z through the origin, then 50 mm along x.
  void turn_and_move(const std::string& occurrence) {
    // The turn has to come first. It is about the world origin, so moving by 50 beforehand would
    // swing the part round to the y axis and give a different pose.
    ok("feature.move", {{"occurrences", {occurrence}},
                        {"type", "rotate"},
                        {"axis", {{"direction", xyz(0, 0, 1)}, {"origin", xyz(0, 0, 0)}}},
                        {"angle", 90}});
    ok("feature.move", {{"occurrences", {occurrence}}, {"type", "translate"}, {"delta", xyz(50, 0, 0)}});
  }
  // Compares bounds of corners, not of surfaces, so it suits boxes; on a round body the corners
  // say little about the extent. A failure prints the body and the slot, where 0 to 2 are minima
  // and 3 to 5 maxima.
  void expect_box(const std::string& body, std::array<double, 6> expected) {
    const std::array<double, 6> got = corner_bounds(result_of("query.vertices", {{"bodyId", body}})["vertices"]);
    for (int k = 0; k < 6; ++k) EXPECT_NEAR(got[k], expected[k], 1e-6) << body << " " << k;
  }
  // The face of a cylinder body whose measured surface is the round one.
  std::string round_face(const std::string& body) {
    // Tries face ids in turn, at most eight, which is more than the boxes and cylinders used here
    // have.
    for (int i = 0; i < 8; ++i) {
      // A face id is built from its body's number and an index: bd:2 gives fc:2.0, fc:2.1 and so
      // on. substr(3) drops the "bd:" prefix.
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      // The first id that cannot be measured is taken as the end of the body's faces, so a gap in
      // the numbering would stop the search early.
      if (!reply["ok"].get<bool>()) break;
      if (reply["result"]["entities"][0].value("surface", "") == "cylinder") return id;
    }
    ADD_FAILURE() << "no round face on " << body;
    return {};
  }
  // Returns the whole timeline entry, so callers still index "arguments" themselves. An unknown id
  // records a failure and returns a null value instead of stopping the test.
  json feature_arguments(const std::string& feature) {
    const json listed = result_of("query.features");
    for (const json& entry : listed["features"]) {
      if (entry["featureId"] == feature) return entry;
    }
    ADD_FAILURE() << "no feature " << feature;
    return {};
  }
  std::uint64_t undo_count() { return result_of("query.history")["undoCount"]; }
  std::string file(const std::string& name) { return (files.path() / name).string(); }

  // googletest builds a new fixture object for each test, so tests do not share this directory or
  // the files written to it.
  TempDir files;
};

TEST_F(ReplaceComponent, TheNewPartLandsAtTheOldPoseAsOneUndoAndRerunsThere) {
  component_of(box(20, 10, 5), "Block");    // bd:1, cp:1, oc:1
  component_of(box(30, 10, 5), "Longer");   // bd:2, cp:2, oc:2
  turn_and_move("oc:1");
  // The quarter turn sends (x, y) to (-y, x), so 0 to 20 by 0 to 10 becomes -10 to 0 by 0 to 20.
  // Adding 50 to x gives 40 to 50.
  expect_box("bd:1", {40, 0, 0, 50, 20, 5});
  const std::uint64_t steps = undo_count();

  const json reply = ok("assembly.replace_component", {{"occurrence", "oc:1"}, {"component", "cp:2"}});
  const json& result = reply["result"];
  EXPECT_EQ(result["occurrenceId"], "oc:1");
  EXPECT_EQ(result["changed"], true);
  // The placement keeps its id through a swap while its bodies do not: the old body is retired and
  // the new part arrives as a new one.
  EXPECT_EQ(result["retiredBodyIds"], json({"bd:1"}));
  EXPECT_EQ(result["retiredOccurrenceIds"], json::array());
  ASSERT_EQ(result["bodyIds"].size(), 1u) << result;
  const std::string made = result["bodyIds"][0];
  EXPECT_EQ(result["faceIds"][made].size(), 6u);
  EXPECT_EQ(result["moved"], xyz(0, 0, 0));
  EXPECT_LE(result["deviation"].get<double>(), 1e-6 * 50);
  EXPECT_FALSE(result.contains("componentId"));
  // The longer box is 30 along its own x, which the pose turns onto world y, so that side now ends
  // at 30 instead of 20. The other bounds match the old part's, which shows that the design
  // origins coincide.
  expect_box(made, {40, 0, 0, 50, 30, 5});
  EXPECT_EQ(event_types(reply), (std::vector<std::string>{"component.changed", "geometry.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["componentId"], "cp:2");
  EXPECT_EQ(reply["events"][0]["payload"]["occurrenceId"], "oc:1");
  // One geometry event carries both the retired and the new body, so a listener can drop the first
  // and fetch the second from the same message.
  EXPECT_EQ(reply["events"][1]["payload"]["bodyIds"], json({"bd:1", made}));
  EXPECT_EQ(undo_count(), steps + 1);
  // The label uses the placement's name, "Block 1", for what was replaced and the component's
  // name, "Longer", for what came in.
  EXPECT_EQ(last_step_label(), "Replace Block 1 with Longer");


  ok("doc.undo");
  EXPECT_EQ(undo_count(), steps);
  // Undo must restore the old body under its old id and at its moved pose, and the new body's id
  // must stop answering.
  expect_box("bd:1", {40, 0, 0, 50, 20, 5});
  EXPECT_FALSE(ask("query.vertices", {{"bodyId", made}})["ok"].get<bool>());
  ok("doc.redo");
  // Redo has to give the new body the same id as before, otherwise references made by later steps
  // would point at nothing.
  expect_box(made, {40, 0, 0, 50, 30, 5});

  // What the timeline keeps: the measured anchors, which a rerun sends back.
  const std::string feature = result["featureId"];
  const json recorded = feature_arguments(feature);
  const json anchors = recorded["arguments"]["anchors"];
  ASSERT_TRUE(anchors.is_array()) << recorded;
  // These limits are the same ones the command puts on anchors sent to it, so whatever it records
  // can be sent back.
  EXPECT_GE(anchors.size(), 3u);
  EXPECT_LE(anchors.size(), 12u);
  // The recorded arguments go back untouched, anchors included. By then the placement holds the
  // new part, so the rerun must take the pose from the replay and the anchors; landing on the same
  // bounds shows that it does not drift.
  const json edited = ok("feature.edit", {{"feature", feature}, {"arguments", recorded["arguments"]}});
  (void)edited;
  expect_box(made, {40, 0, 0, 50, 30, 5});

  // Its own component again changes nothing, even with a joint list that names nothing real.
  const json same = unchanged_result("assembly.replace_component",
                                     {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"dropJoints", {"jt:99"}}});
  // Compared as a whole object, so a no-op reply may not carry a featureId, a moved vector or
  // joint lists. The made-up jt:99 is not refused here, although an unknown joint is refused when
  // the component really differs.
  EXPECT_EQ(same, json({{"occurrenceId", "oc:1"}, {"changed", false}, {"bodyIds", json::array()},
                        {"retiredBodyIds", json::array()}}));
}

// The order of the cases matters. The early ones need oc:1 exactly as placed; the fillet near the
// end alters it for good, so a new case that relies on an intact oc:1 belongs before it.
TEST_F(ReplaceComponent, RefusalsNameWhatIsWrongAndChangeNothing) {
  component_of(box(20, 10, 5), "Block");  // cp:1, oc:1
  component_of(box(30, 10, 5), "Longer");  // cp:2, oc:2
  const std::string both_hint =
      "Name the placement to change (\"oc:2\") and either the component it should become (\"cp:3\" - query.tree lists "
      "both in the Placements folder) or a .kelvo file to make it from (path, or content as base64).";
  const std::string joint_hint = "Name joints as \"jt:<n>\" - query.joints lists every joint.";
  // Each row gives a case name, the arguments, the error code, the full message, the full hint and
  // the ids the refusal reports. Wording is compared exactly, so a change of text in the command
  // has to be made here too. In the last row vx:2.0 is a corner of bd:2, which sits in oc:2 and
  // not in oc:1.
  expect_plain_refusals(
      "assembly.replace_component",
      {
          {"a component and a file", {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"path", file("x.kelvo")}},
           "INVALID_ARGUMENT", "Send component or a file (path or content), not both.", both_hint, json::array()},
          {"no part at all", {{"occurrence", "oc:1"}}, "INVALID_ARGUMENT",
           "occurrence and the part to put there are both required.", both_hint, json::array()},
          {"a name with a component", {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"name", "X"}},
           "INVALID_ARGUMENT", "name is only for a part from a file (path or content).",
           "Leave name out - cp:2 keeps its own name; rename a component with doc.rename.", json::array()},
          {"a component as the placement", {{"occurrence", "cp:1"}, {"component", "cp:2"}}, "INVALID_ARGUMENT",
           "cp:1 is a component, and occurrence wants a placement of one.",
           "Send the oc: of the placement to change - query.tree reports it as the occurrence node's id, with the "
           "cp: it is of as componentId.",
           {"cp:1"}},
          {"a placement as the part", {{"occurrence", "oc:1"}, {"component", "oc:2"}}, "INVALID_ARGUMENT",
           "oc:2 is a placement, and component wants the part itself.",
           "Send the cp: of the part to put there - each placement in query.tree names the one it is of as "
           "componentId.",
           {"oc:2"}},
          {"no such component", {{"occurrence", "oc:1"}, {"component", "cp:7"}}, "UNKNOWN_ENTITY",
           "There is no component cp:7 in this document.",
           "query.tree names every component as the componentId of its placements; send path instead to put a part "
           "from a .kelvo file there.",
           {"cp:7"}},
          {"a body in dropJoints", {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"dropJoints", {"bd:1"}}},
           "INVALID_ARGUMENT", "dropJoints names \"bd:1\", which is not a joint id.", joint_hint, json::array()},
          {"an empty text in resolveJoints", {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"resolveJoints", {""}}},
           "INVALID_ARGUMENT", "resolveJoints names \"\", which is not a joint id.", joint_hint, json::array()},
          {"no such joint", {{"occurrence", "oc:1"}, {"component", "cp:2"}, {"dropJoints", {"jt:4"}}},
           "UNKNOWN_ENTITY", "There is no joint jt:4 in this document.",
           "query.joints lists every joint; leave dropJoints out if none should go.", {"jt:4"}},
          {"thirteen anchors",
           {{"occurrence", "oc:1"},
            {"component", "cp:2"},
            {"anchors", std::vector<json>(13, {{"corner", "vx:1.0"}, {"at", xyz(0, 0, 0)}})}},
           "INVALID_ARGUMENT", "anchors must hold between 3 and 12 corners.",
           "Leave anchors out and Kelvo measures them; they are what a replace records, carried back by feature.edit.",
           json::array()},
          {"an anchor off the placement",
           {{"occurrence", "oc:1"},
            {"component", "cp:2"},
            {"anchors", std::vector<json>(3, {{"corner", "vx:2.0"}, {"at", xyz(0, 0, 0)}})}},
           "RESULT_INVALID", "Anchor vx:2.0 is not a corner of oc:1 as it stands, so where it sits cannot be measured.",
           "Edit this replacement and leave anchors out so they are measured again, or undo what changed the part.",
           {"vx:2.0", "oc:1"}},
      });
  // A component id of no component is not a placement: the registry's guard says so first.
  EXPECT_EQ(refused_unchanged("assembly.replace_component", {{"occurrence", "cp:9"}, {"component", "cp:2"}})["messageId"],
            "wrong_kind.other_kind");
  // Both a path and a content, without a component, is the file reader's own refusal.
  const json twice = refused_unchanged("assembly.replace_component",
                                       {{"occurrence", "oc:1"}, {"path", file("x.kelvo")}, {"content", "AA"}});
  // With two sources given, only the code is pinned here, and the reply is printed on failure.
  EXPECT_EQ(twice["code"], "INVALID_ARGUMENT") << twice;

  // A placement with nothing in it, and a part whose corners lie on one line (a cylinder's seam),
  // cannot be measured.
  const std::string empty = result_of("assembly.test_placement", {{"name", "Empty"}})["occurrenceId"];
  // Ids are taken from the replies from here on, because the extra placements make the numbers
  // harder to predict.
  const std::string rod = component_of(cylinder(2, 10), "Rod")["occurrenceId"];
  // A pose needs three corners that are not in line. The empty placement offers none, and a plain
  // cylinder has just the two ends of its seam, which leave the turn about that line open.
  expect_plain_refusals(
      "assembly.replace_component",
      {{"an empty placement", {{"occurrence", empty}, {"component", "cp:2"}}, "RESULT_INVALID",
        empty + " holds no bodies, so where it sits cannot be measured.",
        "Call query.tree - this placement has nothing in it to replace.", {empty}},
       {"corners on one line", {{"occurrence", rod}, {"component", "cp:2"}}, "RESULT_INVALID",
        rod + "'s corners all lie on one line, so how far it has been turned cannot be measured.",
        "Place the other part with assembly.place_component and move it there with feature.move.", {rod}}});

  // A placed part edited since it was placed no longer matches its own design.
  ok("feature.fillet", {{"edges", {{{"edge", "eg:1.0"}, {"radius", 1}}}}});
  // The fillet rounds one edge of bd:1, so its corner count no longer equals the eight of the box
  // it was placed from, and old and designed corners cannot be paired.
  const json changed = refused_unchanged("assembly.replace_component", {{"occurrence", "oc:1"}, {"component", "cp:2"}});
  EXPECT_EQ(changed["code"], "RESULT_INVALID");
  // The message is checked from both ends, which leaves the actual corner count of the filleted
  // body free.
  EXPECT_TRUE(changed["message"].get<std::string>().starts_with("oc:1 has been changed since it was placed (bd:1 has "))
      << changed;
  EXPECT_TRUE(changed["message"].get<std::string>().ends_with(
      " corners where its part has 8), so where it sits cannot be measured."))
      << changed;
  EXPECT_EQ(changed["entities"], json({"oc:1", "bd:1"}));

  // A placement whose part is a mesh cannot be measured.
  const std::string mesh = result_of("body.to_mesh", {{"body", box(5, 5, 5)}})["bodyId"];
  // The mesh is wrapped in a placement of its own, so the refusal concerns the kind of body and
  // not a missing or empty placement.
  const std::string meshed = result_of("assembly.test_placement", {{"bodies", {mesh}}, {"name", "Meshed"}})["occurrenceId"];
  expect_plain_refusals("assembly.replace_component",
                        {{"a mesh placement", {{"occurrence", meshed}, {"component", "cp:2"}}, "INVALID_ARGUMENT",
                          mesh + " in " + meshed + " is not an exact solid, and only exact parts can be replaced.",
                          "Convert it with body.from_mesh first, or place the other part with "
                          "assembly.place_component and delete this one.",
                          {meshed, mesh}}});
}

// A pin stands on a base block (two bodies, so its corners span more than the pin's seam line),
// jointed by its round face to the top of a plate.
class ReplaceJointedPin : public ReplaceComponent {
protected:
  // The base SetUp must run first, since it starts the core and opens the document. After it the
  // ids are fixed by order: one plate body, three pins of two bodies each, then the cube, which
  // makes the cube bd:8 and its placement oc:5. The joint becomes jt:1.
  void SetUp() override {
    ReplaceComponent::SetUp();
    component_of(box(40, 40, 10), "Plate");  // bd:1, cp:1, oc:1
    pin("Pin", 3, 20);                        // bd:2, bd:3, cp:2, oc:2
    pin("Fat pin", 4, 20);                    // cp:3
    pin("Long pin", 3, 30);                   // cp:4
    component_of(box(6, 6, 6), "Cube");      // cp:5
    // Both faces are looked up after every part exists and before the joint, and are kept because
    // the tests compare them with the faces the replies and refusals name.
    top = face_facing("bd:1", 1);
    pin_face = round_face("bd:2");
    // The plate is the parent and the pin the child. The roles matter later, because re-solving a
    // joint moves its child, so the pin can be re-solved and the plate cannot.
    ok("assembly.create_joint",
       {{"parent", "oc:1"}, {"child", "oc:2"}, {"type", "revolute"}, {"parentOrigin", top}, {"childOrigin", pin_face}});
  }
  // The round body is made and listed first, so it has the lower number and is the first body in a
  // swap's reply. The base is a 10 by 10 block centred on the axis from z = -2 to 0, with the
  // cylinder standing on it from 0 upwards.
  void pin(const std::string& name, double radius, double height) {
    const std::string round = cylinder(radius, height);
    const std::string base =
        result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 2}, {"origin", xyz(-5, -5, -2)}})["bodyId"];
    result_of("assembly.create_component", {{"bodies", {round, base}}, {"name", name}});
  }
  std::string top;
  std::string pin_face;
};

// The fat pin has the same axis and height as the pin and differs in radius, 4 against 3. A match
// therefore cannot depend on equal radii.
TEST_F(ReplaceJointedPin, AJointCarriesToACoaxialCylinderOfAnotherRadius) {
  const json reply = ok("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:3"}});
  const json& result = reply["result"];
  ASSERT_EQ(result["joints"].size(), 1u) << result;
  EXPECT_EQ(result["joints"][0]["jointId"], "jt:1");
  EXPECT_EQ(result["joints"][0]["was"], pin_face);
  const std::string now = result["joints"][0]["now"];
  // The first new body is the fat pin's cylinder, so the joint must have gone to its round face
  // and not to some face of the square base.
  EXPECT_EQ(round_face(result["bodyIds"][0]), now);
  EXPECT_EQ(event_types(reply),
            (std::vector<std::string>{"component.changed", "geometry.changed", "joint.changed"}));
  EXPECT_EQ(reply["events"][2]["payload"]["jointId"], "jt:1");
  // The joint now stands on the new part: replacing it back carries it again, from that face.
  const json back = result_of("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:2"}});
  // "was" equals the earlier "now", which shows that the first swap really rewrote the joint's
  // reference and did not just report a new face.
  EXPECT_EQ(back["joints"][0]["was"], now) << back;
}

// The cube has flat faces alone, so there is nothing cylindrical for the pin's joint to go to,
// wherever the cube lands.
TEST_F(ReplaceJointedPin, AJointWithNoFaceToCarryToNamesTheListThatLetsTheSwapThrough) {
  const json refused =
      refused_unchanged("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:5"}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  EXPECT_EQ(refused["messageId"], "replace_joint.no_face");
  EXPECT_EQ(refused["message"], "cp:5 has no face where Revolute1 (jt:1) on " + pin_face +
                                    " stands, so the joint cannot carry across.")
      << refused;
  // The refusal gives its way out as data: this list can be sent back as the dropJoints argument,
  // which the next call does without rewriting it.
  EXPECT_EQ(refused["details"]["dropJoints"], json({"jt:1"}));
  EXPECT_EQ(refused["entities"], json({"oc:2", "cp:5", "jt:1", pin_face}));

  const json reply = ok("assembly.replace_component",
                        {{"occurrence", "oc:2"}, {"component", "cp:5"}, {"dropJoints", refused["details"]["dropJoints"]}});
  // A dropped joint is reported apart from the carried ones, with the face it stood on, and the
  // list of carried joints is present but empty.
  EXPECT_EQ(reply["result"]["droppedJoints"], json({{{"jointId", "jt:1"}, {"was", pin_face}}}));
  EXPECT_EQ(reply["result"]["joints"], json::array());
  EXPECT_EQ(event_types(reply).back(), "joint.changed");
  // Undo brings the joint back, and with it the refusal.
  ok("doc.undo");
  EXPECT_EQ(refused_unchanged("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:5"}})["messageId"],
            "replace_joint.no_face");
}

// Two joints without a face: the refusal's arguments keep each joint as a phrase of its own, joined
// into one list phrase, and the lists to send name both.
TEST_F(ReplaceJointedPin, TwoFacelessJointsAreJoinedPhrasesInTheRefusal) {
  // bd:3 is the square base of the first pin. Using its top face gives oc:2 a second joint on a
  // different body, this time as the parent, with the cube as the child.
  const std::string base_top = face_facing("bd:3", 1);
  ok("assembly.create_joint", {{"parent", "oc:2"},
                               {"child", "oc:5"},
                               {"type", "revolute"},
                               {"parentOrigin", base_top},
                               {"childOrigin", face_facing("bd:8", -1)}});
  const json refused = refused_unchanged("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:5"}});
  // Builds the phrase expected for one joint: the finished English text together with the message
  // id and arguments it came from, so that another language can compose it afresh.
  const auto on_face = [](const std::string& name, const std::string& id, const std::string& face) {
    return json{{"message", name + " (" + id + ") on " + face},
                {"messageId", "replace_joint.on_face"},
                {"messageArgs", {{"name", name}, {"id", id}, {"face", face}}}};
  };
  const json first = on_face("Revolute1", "jt:1", pin_face);
  const json last = on_face("Revolute2", "jt:2", base_top);
  // Two phrases are nested inside a third. The outer text is the two inner texts with " and "
  // between them, and the outer arguments hold the whole phrases, not just their texts.
  const json joined{{"message", first["message"].get<std::string>() + " and " + last["message"].get<std::string>()},
                    {"messageId", "id_list.and"},
                    {"messageArgs", {{"first", first}, {"last", last}}}};
  // The complete argument set is pinned, and apart from the nested joints phrase its values are
  // strings, even the distance and the lists. "offer" is "no" and "resolvable" is empty, because
  // neither joint can be saved by moving the cube.
  EXPECT_EQ(refused["messageArgs"], json({{"moved", "no"},
                                          {"source", "named"},
                                          {"subject", "cp:5"},
                                          {"joints", joined},
                                          {"distance", "0"},
                                          {"resolved", ""},
                                          {"spelled", "[\"jt:1\", \"jt:2\"]"},
                                          {"offer", "no"},
                                          {"resolvable", "[]"}}))
      << refused;
  // Equality on the whole object also shows that resolveJoints is not offered, unlike for the
  // longer pin, where moving the part would help.
  EXPECT_EQ(refused["details"], json({{"dropJoints", {"jt:1", "jt:2"}}}));
  EXPECT_EQ(refused["hintId"], "replace_joint.no_face.hint");
  // The placement and the new part come first, then each joint directly followed by its face.
  EXPECT_EQ(refused["entities"], json({"oc:2", "cp:5", "jt:1", pin_face, "jt:2", base_top}));
}

TEST_F(ReplaceJointedPin, ResolvingOntoALongerPinMovesItByTheDifferenceOfTheFacePoints) {
  // The round face's point is the middle of its axis: 5 mm higher on a pin 10 mm longer.
  const json refused =
      refused_unchanged("assembly.replace_component", {{"occurrence", "oc:2"}, {"component", "cp:4"}});
  EXPECT_EQ(refused["messageId"], "replace_joint.no_face");
  // The message id is the same as for the cube, where no round face exists at all. What tells the
  // cases apart is this list: here a suitable face exists but sits 5 mm off, so re-solving is
  // offered.
  EXPECT_EQ(refused["details"]["resolveJoints"], json({"jt:1"}));
  const json reply = ok("assembly.replace_component",
                        {{"occurrence", "oc:2"}, {"component", "cp:4"}, {"resolveJoints", {"jt:1"}}});
  const json& moved = reply["result"]["moved"];
  EXPECT_NEAR(moved["x"].get<double>(), 0, 1e-9) << moved;
  EXPECT_NEAR(moved["y"].get<double>(), 0, 1e-9) << moved;
  // The face points lie at half height, 10 on the 20 mm pin and 15 on the 30 mm one, so the new
  // part goes down by 5 to bring its point to where the old one was.
  EXPECT_NEAR(moved["z"].get<double>(), -5, 1e-9) << moved;
  EXPECT_EQ(reply["result"]["resolvedJoints"], json({"jt:1"}));
  EXPECT_EQ(reply["result"]["joints"][0]["jointId"], "jt:1");
}

TEST_F(ReplaceJointedPin, ResolvingRefusesToMoveAPartInsideAGroundedOne) {
  // Wraps the pin in a grounded placement. The pin is not grounded itself; the refusal has to come
  // from looking at what holds it.
  const std::string holder = result_of("assembly.test_placement", {{"occurrences", {"oc:2"}}, {"grounded", true}})["occurrenceId"];
  // The 5 mm is the same shift as in the unwrapped case. It is worked out before refusing, so the
  // message can say what would have moved.
  expect_plain_refusals("assembly.replace_component",
                        {{"a grounded holder",
                          {{"occurrence", "oc:2"}, {"component", "cp:4"}, {"resolveJoints", {"jt:1"}}},
                          "INVALID_ARGUMENT",
                          "oc:2 is inside " + holder + ", which is grounded, and re-solving jt:1 would move it 5 mm.",
                          "Unground " + holder + " with assembly.set_grounded first, or send the joint in dropJoints "
                                                 "instead.",
                          {"oc:2", holder}}});
}

TEST_F(ReplaceJointedPin, ASubAssemblyIsReplacedWholeOnceTheJointsInsideItAreDropped) {
  // Grouping both placements puts the joint between them inside the new one. The fixture made five
  // components, so this one is cp:6.
  const json made = result_of("assembly.create_component", {{"occurrences", {"oc:1", "oc:2"}}, {"name", "Pair"}});
  const std::string pair = made["occurrenceId"];
  ASSERT_EQ(made["componentId"], "cp:6");
  const json refused = refused_unchanged("assembly.replace_component", {{"occurrence", pair}, {"component", "cp:5"}});
  // This has a message id of its own because the reason differs: both ends of the joint disappear
  // with the swap, so no face of the new part could help.
  EXPECT_EQ(refused["messageId"], "replace_joint.internal_retired");
  EXPECT_EQ(refused["message"], "Revolute1 (jt:1) joins two parts inside " + pair +
                                    ", which the swap retires, so there is nothing left for it to join.");
  EXPECT_EQ(refused["details"]["dropJoints"], json({"jt:1"}));
  // Re-solving is refused for the same reason. The second row guards against a cycle: cp:6
  // contains oc:2, so placing cp:6 there would nest it in itself without end.
  expect_plain_refusals(
      "assembly.replace_component",
      {{"a joint inside it to re-solve", {{"occurrence", pair}, {"component", "cp:5"}, {"resolveJoints", {"jt:1"}}},
        "INVALID_ARGUMENT",
        "jt:1 joins two parts inside " + pair + ", which the swap retires, so there is nothing to re-solve it onto.",
        "Send it in dropJoints instead.", {"jt:1", pair}},
       {"a part inside itself", {{"occurrence", "oc:2"}, {"component", "cp:6"}}, "INVALID_ARGUMENT",
        "oc:2 is inside " + pair + ", a placement of cp:6, so cp:6 cannot go in its place - it would sit inside itself.",
        "Pick a part that is not one of the sub-assemblies holding oc:2.", {"oc:2", pair, "cp:6"}}});

  const json result = result_of("assembly.replace_component",
                                {{"occurrence", pair}, {"component", "cp:5"}, {"dropJoints", {"jt:1"}}});
  // The two inner placements are retired with their bodies, one from the plate and two from the
  // pin. The outer placement is not in the list, since it stays and now holds the cube's single
  // body.
  EXPECT_EQ(result["retiredOccurrenceIds"], json({"oc:1", "oc:2"}));
  EXPECT_EQ(result["retiredBodyIds"], json({"bd:1", "bd:2", "bd:3"}));
  EXPECT_EQ(result["bodyIds"].size(), 1u);
}

TEST_F(ReplaceJointedPin, JointListsAreCheckedBeforeAnythingIsBuilt) {
  // oc:3 is the fat pin, which has no joints, so naming jt:1 for it must fail in either list. The
  // plate, oc:1, is joined by jt:1 but as its parent, so that joint may be dropped there but not
  // re-solved. In the last row each list would be valid alone; the clash is naming the joint in
  // both.
  expect_plain_refusals(
      "assembly.replace_component",
      {
          {"a joint that does not join it", {{"occurrence", "oc:3"}, {"component", "cp:5"}, {"dropJoints", {"jt:1"}}},
           "INVALID_ARGUMENT", "jt:1 does not join oc:3, so replacing it cannot delete that joint.",
           "Name only joints on oc:3 in dropJoints - query.joints reports each joint's parent and child.",
           {"jt:1", "oc:3"}},
          {"a joint whose parent it is", {{"occurrence", "oc:1"}, {"component", "cp:5"}, {"resolveJoints", {"jt:1"}}},
           "INVALID_ARGUMENT",
           "jt:1 holds oc:1 as its PARENT, and a joint moves its child, never its parent, so re-solving it cannot "
           "move the new part.",
           "Send it in dropJoints instead and joint the new part afresh with assembly.create_joint, or replace the "
           "child of jt:1.",
           {"jt:1", "oc:1"}},
          {"a joint to re-solve that does not join it",
           {{"occurrence", "oc:3"}, {"component", "cp:5"}, {"resolveJoints", {"jt:1"}}}, "INVALID_ARGUMENT",
           "jt:1 does not join oc:3, so replacing it cannot re-solve that joint.",
           "Name only joints on oc:3 in resolveJoints - query.joints reports each joint's parent and child.",
           {"jt:1", "oc:3"}},
          {"one joint in both lists",
           {{"occurrence", "oc:2"}, {"component", "cp:4"}, {"dropJoints", {"jt:1"}}, {"resolveJoints", {"jt:1"}}},
           "INVALID_ARGUMENT", "jt:1 is in both dropJoints and resolveJoints, and a joint cannot be deleted and kept.",
           "Name it in one list: dropJoints deletes it, resolveJoints moves the new part onto it.", {"jt:1"}},
      });
}

// Writes the text of a part file by hand, with the generator and save time left empty, so that the
// tests control its operations exactly. The list is turned into a JSON array that keeps its order.
std::string part_file_text(const std::vector<json>& operations) {
  return json{{"kelvo", 1}, {"generator", ""}, {"savedAt", ""}, {"operations", json(operations)}}.dump(2);
}

// One entry for the operations list, with the command and its arguments under the same two keys
// that the saved assembly is read by below. The size and origin match the box helper's, so the
// same bounds can be expected.
json box_step(double w, double d, double h) {
  return {{"command", "body.box"},
          {"args", {{"width", w}, {"depth", d}, {"height", h}, {"origin", xyz(0, 0, 0)}}}};
}

TEST_F(ReplaceComponent, AFilesPartBecomesAComponentKeptInTheDocumentWithoutItsPath) {
  component_of(box(20, 10, 5), "Block");  // bd:1, cp:1, oc:1
  turn_and_move("oc:1");
  test::write_text(file("longer.kelvo"), part_file_text({box_step(30, 10, 5)}));

  const json result = result_of("assembly.replace_component", {{"occurrence", "oc:1"}, {"path", file("longer.kelvo")}});
  // The document held just cp:1, so the file's part takes the next number. For a part from a file
  // the reply names the new component, which it leaves out when an existing one is swapped in.
  EXPECT_EQ(result["componentId"], "cp:2");
  const std::string made = result["bodyIds"][0];
  expect_box(made, {40, 0, 0, 50, 30, 5});
  // The component takes its name from the file name without the extension, and the label shows it.
  EXPECT_EQ(last_step_label(), "Replace Block 1 with longer");
  const json feature = feature_arguments(result["featureId"]);
  EXPECT_EQ(feature["arguments"]["path"], file("longer.kelvo"));
  // The timeline listing gives the size of the content in place of the content itself, which could
  // be long.
  EXPECT_EQ(feature["arguments"]["bytes"], test::read_text(file("longer.kelvo")).size());
  EXPECT_FALSE(feature["arguments"].contains("content"));

  // The timeline keeps the bytes and the file's name, not the path.
  ok("doc.save", {{"path", file("assembly.kelvo")}});
  // The swap was the last step before saving, so it is the last entry in the saved operations.
  const json saved = json::parse(test::read_text(file("assembly.kelvo")))["operations"].back();
  EXPECT_EQ(saved["command"], "assembly.replace_component");
  EXPECT_FALSE(saved["args"].contains("path")) << saved;
  EXPECT_EQ(saved["args"]["name"], "longer");
  // Decoding must give back the file byte for byte, so the saved assembly carries the whole part
  // and not a rewritten version of it.
  EXPECT_EQ(base64_decode(saved["args"]["content"].get<std::string>()), test::read_text(file("longer.kelvo")));
  EXPECT_GE(saved["args"]["anchors"].size(), 3u);

  // With the part file gone, reopening can succeed just from the content stored in the assembly.
  // The body must come back under the same id and at the same pose.
  std::filesystem::remove(file("longer.kelvo"));
  ok("doc.open", {{"path", file("assembly.kelvo")}});
  expect_box(made, {40, 0, 0, 50, 30, 5});

  // Sent as content without a name, the part is numbered and the label says where it came from.
  const json unnamed = result_of(
      "assembly.replace_component",
      {{"occurrence", "oc:1"}, {"content", base64url_encode(part_file_text({box_step(25, 10, 5)}))}});
  EXPECT_EQ(unnamed["componentId"], "cp:3");
  // "longer 1" shows that the placement's own name followed the earlier swap, since it began as
  // "Block 1".
  EXPECT_EQ(last_step_label(), "Replace longer 1 with a part from a file");
  // The pose has now survived a move, a swap, a reopening and a second swap. The new box is 25
  // long, so world y ends at 25.
  expect_box(unnamed["bodyIds"][0], {40, 0, 0, 50, 25, 5});
}

}  // namespace
}  // namespace kelvo
