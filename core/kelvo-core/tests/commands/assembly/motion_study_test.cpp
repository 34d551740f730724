// The checks a motion study makes before its first pose, its arguments read as a handler called
// without the schema would read them, and the values its joints and links take at every step.
#include <gtest/gtest.h>

#include <deque>
#include <memory>

#include "assembly/motion_study.hpp"
#include "motion_study_arguments.hpp"
#include "document/body_creation.hpp"
#include "document/document.hpp"
#include "kelvo/messages.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::assembly {
namespace {

using doc::JointKind;

// Placements oc:1 (Frame, bd:1 at the origin) to oc:7, one 10 mm cube each, 20 mm apart along X, but
// oc:6 which holds nothing. Joints on oc:1: jt:1 revolute to oc:2, limited 0..90; jt:2 revolute to
// oc:3 at 10 degrees; jt:4 cylindrical to oc:5, its turn limited both ways, its travel from 0 only;
// jt:5 rigid to oc:7; jt:6 slider to the empty oc:6. jt:3 turns oc:4 on oc:2, which jt:1 carries.
// oc:8 holds only a mesh body, bd:7, which jt:7 slides.
// Every joint origin is the document's XY frame at the origin.
struct Rig {
  doc::Document document{"Rig", "mm"};

  // The order of creation fixes the body numbers the tests use. Placements 1 to 5 get bd:1 to
  // bd:5, oc:6 gets none, so the cube of oc:7 is bd:6 and the mesh made last is bd:7.
  Rig() {
    doc::Component component;
    component.number = 1;
    component.name = "Part";
    document.components().put(component);
    for (std::uint64_t n = 1; n <= 7; ++n) {
      doc::Occurrence placement;
      placement.number = n;
      placement.component = doc::ComponentNumber{1};
      document.occurrences().put(placement);
      // The cube of placement n starts at 20 * (n - 1). Those of oc:1 and oc:2 span 0 to 10 and 20
      // to 30, which leaves the gap of 10 that the contact test measures.
      if (n != 6) cube(n, 20.0 * static_cast<double>(n - 1));
    }
    // A limit is written as minimum, its flag, maximum, its flag.
    joint(1, JointKind::revolute, 1, 2).limits[0] = {0, true, 90, true};
    // A start value other than 0 shows whether a linked joint moves on from where it stands or
    // jumps to ratio times the driver.
    joint(2, JointKind::revolute, 1, 3).values[0] = 10;
    joint(3, JointKind::revolute, 2, 4);
    doc::Joint& cylinder = joint(4, JointKind::cylindrical, 1, 5);
    cylinder.limits[0] = {-45, true, 45, true};
    // The maximum of 0 is not a bound, since its flag is false. A study of jt:4 that gives no ends
    // of its own is refused for lack of it.
    cylinder.limits[1] = {0, true, 0, false};
    joint(5, JointKind::rigid, 1, 7);
    joint(6, JointKind::slider, 1, 6);
    doc::Occurrence meshed;
    meshed.number = 8;
    meshed.component = doc::ComponentNumber{1};
    document.occurrences().put(meshed);
    doc::BodyDraft draft;
    draft.shape_text = "mesh";
    // Four corners and four triangles, a closed tetrahedron with 10 mm edges along the axes.
    draft.mesh = mesh::Triangles{{0, 0, 0, 10, 0, 0, 0, 10, 0, 0, 0, 10}, {0, 2, 1, 0, 1, 3, 0, 3, 2, 1, 2, 3}};
    draft.occurrence = 8;
    draft.feature_number = document.next_entity_number();
    document.create_body(std::move(draft));
    joint(7, JointKind::slider, 1, 8);
  }
  // Adds the joint to the rig's own list, not to the document; `study` copies it over. The
  // returned reference lets the caller set values and limits afterwards.
  doc::Joint& joint(std::uint64_t number, JointKind kind, std::uint64_t parent, std::uint64_t child) {
    doc::Joint made;
    made.number = number;
    made.type = kind;
    made.name = "Joint" + std::to_string(number);
    made.parent = doc::PlacementNumber{parent};
    made.child = doc::PlacementNumber{child};
    joints.push_back(made);
    return joints.back();
  }
  void cube(std::uint64_t placement, double x) {
    kernel::KernelError error;
    kernel::Solid box = kernel::make_box({x, 0, 0}, 10, 10, 10, error);
    doc::BodyDraft draft;
    draft.shape_text = "box";
    // Taken before the solid is moved into the shared pointer on the next line; after that move
    // the labels could no longer be relied on.
    draft.face_names = box.face_labels;
    draft.shape = std::make_shared<const kernel::Solid>(std::move(box));
    draft.occurrence = placement;
    draft.feature_number = document.next_entity_number();
    document.create_body(std::move(draft));
  }
  // The refusal, or the study as the reply writes it.
  struct Studied {
    // After a refusal `result` is null, so a test must look at `refusal` before it reads any step.
    std::optional<AssemblyRefusal> refusal;
    bool origin_refused = false;
    json result;
  };
  // Runs one study the way a handler would: the arguments become a request, the request a study,
  // and the study the reply's JSON. Only the origin reader is supplied by the rig.
  Studied study(const json& args) {
    // The rig's list is written over the document's joints before each study. A test can therefore
    // change `joints` between two studies and have the next one see it, but a change made to the
    // document's joint would be lost.
    for (const doc::Joint& made : joints) {
      if (document.joints().find(made.number)) {
        document.joints().edit(made.number, [&](doc::Joint& held) { held = made; });
      } else {
        document.joints().put(made);
      }
    }
    // Gives each joint the same frame, the origin with the X, Y and Z axes, and always succeeds.
    const OriginFrameReader origin = [](const doc::Joint&, JointFrame& frame) {
      frame = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
      return true;
    };
    StudyAnswer answer = motion_study(document, bus::study_request(args), origin);
    if (answer.refusal || answer.origin_refused) return {std::move(answer.refusal), answer.origin_refused, nullptr};
    return {std::nullopt, false, bus::study_json(answer.study)};
  }
  // In order of creation, so jt:1 is at index 0. A deque keeps references to its elements valid
  // when more are added at the end, which `joint` relies on; a vector could move them.
  std::deque<doc::Joint> joints;
};

// Each case fails one check and passes those before it, so the message shows where the study
// stopped. Nine bare numbers as links, for example, are refused for their count before any of them
// is read as an entry.
TEST(MotionStudyChecks, EachCheckRefusesBeforeTheNext) {
  struct Case {
    const char* what;
    json args;
    const char* message;  // null: the study runs
    json message_args = nullptr;  // null: not compared
    // Most cases are about jt:1, so it is the default. The others list the ids they expect, or
    // none when the argument names nothing usable.
    std::vector<std::string> entities = {"jt:1"};
  };
  json many = json::array();
  // The same pair 65 times over, yet the expected answer is about the list and not about the
  // repeat, so the length is checked before the entries.
  for (int i = 0; i < 65; ++i) many.push_back(json::array({"bd:2", "bd:1"}));
  // Names no ends, so the study takes them from the limits of jt:1, 0 and 90.
  const json sweep = {{"joint", "jt:1"}, {"steps", 2}};
  // Copies the base arguments and sets the given keys over them, so `{"steps", 361}` replaces the
  // 2 while the joint stays.
  const auto with = [&](json more) {
    json args = sweep;
    for (const auto& [key, value] : more.items()) args[key] = value;
    return args;
  };
  // The cases for jt:6 and the cylinder's links send `from` and `to` themselves. Without them
  // those joints would be refused earlier, for having no limits to run between.
  const std::vector<Case> cases = {
      {"no joint", {{"steps", 2}}, "motion_study.joint_missing", {{"example", "{\"joint\": \"jt:1\", \"steps\": 7}"}}, {}},
      {"a placement", {{"joint", "oc:1"}, {"steps", 2}}, "motion_study.joint_id", {{"joint", "oc:1"}}, {"oc:1"}},
      {"no id at all", {{"joint", "hinge"}, {"steps", 2}}, "motion_study.joint_id", {{"joint", "hinge"}}, {}},
      {"no such joint", {{"joint", "jt:9"}, {"steps", 2}}, "motion_study.unknown_joint", {{"id", "jt:9"}}, {"jt:9"}},
      {"a rigid joint", {{"joint", "jt:5"}, {"steps", 2}}, "motion_study.rigid_joint", {{"name", "Joint5"}}, {"jt:5"}},
      {"steps 7.0", with({{"steps", 7.0}}), nullptr},
      {"steps 7.5", with({{"steps", 7.5}}), "motion_study.steps_range", {{"steps", "7.5"}}},
      {"steps 1", with({{"steps", 1}}), "motion_study.steps_range", {{"steps", "1"}}},
      {"steps 361", with({{"steps", 361}}), "motion_study.steps_range", {{"steps", "361"}}},
      {"steps -3", with({{"steps", -3}}), "motion_study.steps_range", {{"steps", "-3"}}},
      {"steps 1e300", with({{"steps", 1e300}}), "motion_study.steps_range", {{"steps", json(1e300).dump()}}},
      {"steps as text", with({{"steps", "7"}}), "motion_study.steps_range", {{"steps", "\"7\""}}},
      {"no steps", {{"joint", "jt:1"}}, "motion_study.steps_range", {{"steps", "nothing"}}},
      {"from alone", with({{"from", 0}}), "motion_study.from_to_together", json::object()},
      {"a bad to", with({{"from", 0}, {"to", "90"}}), "motion_study.end_not_number"},
      {"a travel without its maximum", {{"joint", "jt:4"}, {"steps", 2}}, "motion_study.no_limit", nullptr, {"jt:4"}},
      {"a joint without limits", {{"joint", "jt:2"}, {"steps", 2}}, "motion_study.no_limit", nullptr, {"jt:2"}},
      {"nothing to move", {{"joint", "jt:6"}, {"steps", 2}, {"from", 0}, {"to", 1}}, "motion_study.nothing_moves",
       {{"name", "Joint6"}}, {"jt:6"}},
      {"no links", with({{"links", json::array()}}), "motion_link.shape"},
      {"nine links", with({{"links", json::array({1, 2, 3, 4, 5, 6, 7, 8, 9})}}), "motion_link.shape"},
      {"links on a cylinder", {{"joint", "jt:4"}, {"steps", 2}, {"from", {0, 0}}, {"to", {1, 1}}, {"links", {"x"}}},
       "motion_link.driver_freedoms", {{"name", "Joint4"}, {"count", 2}}, {"jt:4"}},
      {"a third member", with({{"links", {{{"joint", "jt:2"}, {"ratio", 1}, {"gear", 3}}}}}), "motion_link.entry"},
      {"a ratio text", with({{"links", {{{"joint", "jt:2"}, {"ratio", "1"}}}}}), "motion_link.entry"},
      {"a placement as link", with({{"links", {{{"joint", "oc:1"}, {"ratio", 1}}}}}), "motion_link.unknown_joint",
       {{"index", 0}, {"id", "oc:1"}}, {"oc:1"}},
      {"itself", with({{"links", {{{"joint", "jt:1"}, {"ratio", 1}}}}}), "motion_link.self"},
      {"a ratio of 0", with({{"links", {{{"joint", "jt:2"}, {"ratio", 0}}}}}), "motion_link.ratio", nullptr, {"jt:2"}},
      {"a rigid link", with({{"links", {{{"joint", "jt:5"}, {"ratio", 1}}}}}), "motion_link.freedoms",
       {{"index", 0}, {"name", "Joint5"}, {"count", 0}}, {"jt:5"}},
      {"a link twice", with({{"links", {{{"joint", "jt:2"}, {"ratio", 1}}, {{"joint", "jt:2"}, {"ratio", 2}}}}}),
       "motion_link.twice", {{"name", "Joint2"}}, {"jt:2"}},
      {"a link riding on the study", with({{"links", {{{"joint", "jt:3"}, {"ratio", 1}}}}}),
       "motion_link.not_independent", {{"index", 0}, {"name", "Joint3"}, {"other", "Joint1"}}, {"jt:3", "jt:1"}},
      {"65 contact pairs", with({{"contacts", many}}), "motion_study.contacts_shape", nullptr, {}},
      {"a contact of three", with({{"contacts", {{"bd:2", "bd:1", "bd:3"}}}}), "motion_study.contact_entry", nullptr, {}},
      {"a contact with no body", with({{"contacts", json::array({json::array({"bd:2", "bd:99"})})}}),
       "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}},
      {"two moving bodies without links", with({{"contacts", json::array({json::array({"bd:2", "bd:2"})})}}),
       "motion_study.contact_not_across", nullptr, {"bd:2", "bd:2"}},
      {"one motion's bodies", with({{"links", {{{"joint", "jt:2"}, {"ratio", 1}}}},
                                    {"contacts", json::array({json::array({"bd:3", "bd:3"})})}}),
       "motion_link.contact_moves_together", nullptr, {"bd:3", "bd:3"}},
      {"a pair both ways", with({{"contacts", json::array({json::array({"bd:1", "bd:2"}), json::array({"bd:2", "bd:1"})})}}),
       "motion_study.contact_twice", {{"first", "bd:2"}, {"second", "bd:1"}}, {"bd:2", "bd:1"}},
  };
  // One rig serves the whole table, and each case sends only its own arguments.
  Rig rig;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const Rig::Studied answer = rig.study(c.args);
    EXPECT_FALSE(answer.origin_refused);
    // The case that must run is 7.0 steps: a whole number written as a float is accepted, while
    // 7.5 is refused.
    if (!c.message) {
      EXPECT_FALSE(answer.refusal) << answer.refusal->message.id;
      continue;
    }
    ASSERT_TRUE(answer.refusal);
    EXPECT_EQ(answer.refusal->message.id, c.message);
    if (!c.message_args.is_null()) {
      // A refused step count is quoted as the JSON text that was sent, so the string "7" keeps its
      // quotes, and a missing one reads `nothing`.
      EXPECT_EQ(message_arguments_json(answer.refusal->args), c.message_args);
    }
    EXPECT_EQ(answer.refusal->entities, c.entities);
  }
  // The first freedom of jt:4 is limited both ways, so the search gets as far as its travel, where
  // only the maximum is absent. The refusal has to name that bound.
  const Rig::Studied travel = rig.study({{"joint", "jt:4"}, {"steps", 2}});
  ASSERT_TRUE(travel.refusal);
  EXPECT_EQ(message_arguments_json(travel.refusal->args)["bound"], "maximum");
}

// Four steps from 0 to 90 make three intervals of 30. The linked joint starts from its own value
// of 10 and adds the ratio times the driver's movement: at 30 it is 10 - 0.5 * 30 = -5, at 90 it
// is 10 - 45 = -35.
TEST(MotionStudySweep, ValuesRunFromEndToEndAndLinksFollowByTheirRatio) {
  Rig rig;
  const Rig::Studied linked = rig.study({{"joint", "jt:1"}, {"steps", 4}, {"from", 0}, {"to", 90},
                                        {"links", {{{"joint", "jt:2"}, {"ratio", -0.5}}}}});
  ASSERT_FALSE(linked.refusal) << linked.refusal->message.id;
  json values = json::array();
  json links = json::array();
  for (const json& step : linked.result["steps"]) {
    // Both joints are revolute, so index 0 is their only value.
    values.push_back(step["values"][0]);
    links.push_back(step["links"][0]["values"][0]);
    EXPECT_EQ(step["links"][0]["jointId"], "jt:2");
  }
  EXPECT_EQ(values, json({0.0, 30.0, 60.0, 90.0}));
  EXPECT_EQ(links, json({10.0, -5.0, -20.0, -35.0}));
  // The bodies of the studied joint come first: bd:2, then bd:4, which rides on oc:2 through jt:3.
  // The linked joint's bd:3 follows them.
  EXPECT_EQ(linked.result["movingBodyIds"], json({"bd:2", "bd:4", "bd:3"}));
  EXPECT_EQ(linked.result["linkedJoints"],
            json::parse(R"([{"jointId":"jt:2","ratio":-0.5,"movingBodyIds":["bd:3"]}])"));

  // An ignored pair is listed when the study would check it: a moving body against a still one, or
  // bodies of two motions; not two bodies of one motion, nor two still ones.
  for (const auto& [a, b] : {std::pair{2u, 1u}, std::pair{4u, 2u}, std::pair{3u, 2u}, std::pair{5u, 6u}}) {
    // The pairs are put in with the smaller body number first. The reply orders them by motion, so
    // bd:1 and bd:2 come back with the moving bd:2 in front.
    rig.document.ignored_interference_pairs().push_back({std::min(a, b), std::max(a, b)});
  }
  const Rig::Studied ignoring = rig.study({{"joint", "jt:1"}, {"steps", 2}, {"from", 0}, {"to", 90},
                                          {"links", {{{"joint", "jt:2"}, {"ratio", -0.5}}}}});
  ASSERT_FALSE(ignoring.refusal);
  // Two of the four are left out: bd:2 and bd:4 both move with jt:1, and bd:5 and bd:6 both stand
  // still.
  EXPECT_EQ(ignoring.result["ignored"],
            json::parse(R"([{"bodies":[{"body":"bd:2","occurrence":"oc:2"},{"body":"bd:1","occurrence":"oc:1"}]},
                            {"bodies":[{"body":"bd:2","occurrence":"oc:2"},{"body":"bd:3","occurrence":"oc:3"}]}])"));

  // Each end exactly as sent, and every other step on the line between them.
  const Rig::Studied own = rig.study({{"joint", "jt:1"}, {"steps", 7}});
  ASSERT_FALSE(own.refusal);
  EXPECT_EQ(own.result["steps"][6]["values"], json({90.0}));
  // Equal ends are allowed: the joint holds one position, and all three steps are still reported.
  const Rig::Studied still = rig.study({{"joint", "jt:1"}, {"steps", 3}, {"from", 40}, {"to", 40}});
  ASSERT_FALSE(still.refusal);
  for (const json& step : still.result["steps"]) EXPECT_EQ(step["values"], json({40.0}));
}

TEST(MotionStudySweep, APoseOutsideALimitRefusesTheWholeStudy) {
  Rig rig;
  // Eleven steps from 0 to 100 are 10 apart. Index 9 stands exactly on the limit of 90 and passes,
  // and index 10 at 100 is the first one outside.
  const Rig::Studied beyond = rig.study({{"joint", "jt:1"}, {"steps", 11}, {"from", 0}, {"to", 100}});
  ASSERT_TRUE(beyond.refusal);
  EXPECT_EQ(beyond.refusal->message.id, "motion_study.outside_limits");
  EXPECT_EQ(message_arguments_json(beyond.refusal->args),
            json({{"index", 10}, {"value", "100\u00b0"}, {"joint", "Joint1"}, {"one", "yes"}, {"range", "both"},
                  {"minimum", "0\u00b0"}, {"maximum", "90\u00b0"}}));
  ASSERT_EQ(beyond.refusal->phrases.size(), 1u);
  EXPECT_EQ(beyond.refusal->phrases[0].name, "motion");
  // The ten poses inside the limits are not returned either.
  EXPECT_TRUE(beyond.result.is_null());

  // Index 1 is jt:2. It now has a minimum of -20 and no maximum, and the next call to `study`
  // carries that into the document.
  rig.joints[1].limits[0] = {-20, true, 0, false};
  const Rig::Studied link = rig.study({{"joint", "jt:1"}, {"steps", 4}, {"from", 0}, {"to", 90},
                                      {"links", {{{"joint", "jt:2"}, {"ratio", -0.5}}}}});
  ASSERT_TRUE(link.refusal);
  EXPECT_EQ(link.refusal->message.id, "motion_link.outside_limits");
  // The link runs through 10, -5, -20 and -35. The value at index 2 lies on the bound and is
  // allowed, so index 3 is the one reported.
  EXPECT_EQ(message_arguments_json(link.refusal->args)["index"], 3);
  EXPECT_EQ(message_arguments_json(link.refusal->args)["value"], "-35\u00b0");
  EXPECT_EQ(message_arguments_json(link.refusal->args)["range"], "minimum");
  // The studied joint is named first, then the link that left its range.
  EXPECT_EQ(link.refusal->entities, (std::vector<std::string>{"jt:1", "jt:2"}));
}

TEST(MotionStudySweep, AContactPairIsStoredMovingBodyFirstAndCountedPerStep) {
  Rig rig;
  // The still body is sent first here, and the reply has to turn the pair round.
  const Rig::Studied reversed =
      rig.study({{"joint", "jt:1"}, {"steps", 2}, {"from", 0}, {"to", 90}, {"contacts", json::array({json::array({"bd:1", "bd:2"})})}});
  ASSERT_FALSE(reversed.refusal);
  const json& contact = reversed.result["steps"][0]["contacts"][0];
  EXPECT_EQ(contact["bodies"][0]["body"], "bd:2");
  EXPECT_EQ(contact["bodies"][1]["body"], "bd:1");
  EXPECT_EQ(contact["state"], "apart");
  // At step 0 the joint is at 0, where the cubes are as built: one ends at x = 10 and the other
  // starts at x = 20.
  EXPECT_NEAR(contact["gap"].get<double>(), 10, 1e-9);
  // Neither of the two steps touches, so the count stays 0 and there is no first contact to name.
  EXPECT_EQ(reversed.result["contactSteps"], 0);
  EXPECT_EQ(reversed.result["firstContact"], nullptr);

  // An empty contact list is a valid request, unlike an empty list of links. The steps then carry
  // an empty array.
  const Rig::Studied none = rig.study({{"joint", "jt:1"}, {"steps", 2}, {"contacts", json::array()}});
  ASSERT_FALSE(none.refusal);
  EXPECT_EQ(none.result["steps"][1]["contacts"], json::array());
  EXPECT_EQ(none.result["contactSteps"], 0);
  EXPECT_EQ(none.result["firstContact"], nullptr);
  // The field is left out when no links were sent, not written as an empty list.
  EXPECT_FALSE(none.result.contains("linkedJoints"));
}

// A joint whose bodies are all meshes passes the nothing-moves check but moves nothing that can
// clash: every pose is clear.
TEST(MotionStudySweep, MeshBodiesTakeNoPartInTheStudy) {
  Rig rig;
  // jt:7 has no limits, so the ends have to be sent.
  const Rig::Studied meshes = rig.study({{"joint", "jt:7"}, {"steps", 3}, {"from", 0}, {"to", 20}});
  ASSERT_FALSE(meshes.refusal);
  // The mesh is reported under `skipped` and not among the moving bodies, so a reader of the reply
  // can tell that it was left out.
  EXPECT_EQ(meshes.result["movingBodyIds"], json::array());
  EXPECT_EQ(meshes.result["skipped"], json({"bd:7"}));
  // With nothing to test, all three steps count as clear, and each still appears with an empty
  // list of poses.
  EXPECT_EQ(meshes.result["clearSteps"], 3);
  for (const json& step : meshes.result["steps"]) EXPECT_EQ(step["poses"], json::array());
}

}  // namespace
}  // namespace kelvo::assembly
