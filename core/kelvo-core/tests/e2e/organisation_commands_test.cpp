// Browser folders, timeline groups, saved pictures and deletion on the real kelvo-core over its
// WebSocket: what each answers, its refusals leaving the document as it was, its events and undo.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test gets its own core and a new document, so the literal ids below (fd:1, ft:1, bd:1)
// depend only on the order in which that test creates things. Adding a cube, sketch or folder
// early in a test shifts the later numbers and breaks the expectations that spell them out.
class Organisation : public CoreSession {
protected:
  // GoogleTest calls this before each test body. The core has to be running before doc.new can be
  // sent, and the helpers below need an open document.
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }
  // Adds one body and one timeline feature per call, which is why the timeline tests can count on
  // ft:1 to ft:5 after five calls. The returned id is the body's, not the feature's.
  std::string cube() {
    return result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  }
  std::string sketch() { return result_of("sketch.new", {{"plane", "XY"}})["sketchId"]; }
  // With no arguments the request is an empty object rather than null, so the core picks the name
  // itself and puts the folder at the top. The whole result object is returned, so callers can
  // check the name and parent as well as the id.
  json folder(json args = json::object()) { return result_of("doc.create_folder", std::move(args)); }
  // The id of the folder each of the ids sits in as query.tree draws it; "" for none of the
  // browser folders.
  std::map<std::string, std::string> filed_in() {
    std::map<std::string, std::string> where;
    // A std::function is used because the lambda calls itself, which a plain auto lambda cannot do
    // by name. It captures by reference, which holds because it runs only while this method is on
    // the stack.
    const std::function<void(const json&, const std::string&)> walk = [&](const json& node, const std::string& in) {
      // A node without an id is recorded under the empty key instead of throwing, and its children
      // are still walked.
      const std::string id = node.value("id", "");
      where[id] = in;
      // Chooses what the children count as sitting in. A folder passes down its own id, an id with
      // a slash in it resets to "", and any other row passes on what it was given. With fd:1
      // holding fd:2 holding bd:1, the map reads fd:2 to fd:1 and bd:1 to fd:2. Calling rfind from
      // position 0 can match only at the start, so it is a prefix test.
      const std::string inside = id.rfind("fd:", 0) == 0 ? id : (id.find('/') != std::string::npos ? "" : in);
      for (const json& child : node.value("children", json::array())) walk(child, inside);
    };
    // The root starts with "", so whatever is reached without passing a folder maps to "".
    walk(result_of("query.tree", {{"depth", 2}})["tree"], "");
    // The map is returned by value, and indexing it with an id the tree does not show also gives
    // "". A test that something is gone must therefore use count, since [] cannot tell a missing
    // row from an unfiled one.
    return where;
  }
};

TEST_F(Organisation, FoldersAreMadeNamedAndNestedAndUndone) {
  // No arguments at all: the name comes from the folder's number and the parent is an explicit
  // null, not a missing key.
  const json reply = ok("doc.create_folder");
  EXPECT_EQ(reply["result"], json::parse(R"({"folder":"fd:1","name":"Folder1","parent":null})"));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"folder.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["folderId"], "fd:1") << reply;
  EXPECT_EQ(last_step_label(), "Create folder Folder1");
  EXPECT_EQ(folder({{"name", "Fasteners"}, {"parent", "fd:1"}}),
            json::parse(R"({"folder":"fd:2","name":"Fasteners","parent":"fd:1"})"));
  // Asks the tree as well as the reply, so the nesting is checked as the browser would draw it.
  EXPECT_EQ(filed_in()["fd:2"], "fd:1");

  const json undone = ok("doc.undo");
  // ASSERT stops the test here if the event is missing, because the next line indexes the first
  // event and indexing past the end of a const JSON array is undefined.
  ASSERT_EQ(event_types(undone), std::vector<std::string>{"folder.changed"}) << undone;
  // An undo announces that folders changed without saying which, so a listener has to read the
  // tree again; a direct edit names its folder.
  EXPECT_EQ(undone["events"][0]["payload"]["folderId"], nullptr);
  EXPECT_EQ(filed_in().count("fd:2"), 0u);
  // An undone creation leaves its number taken: the next folder never repeats it.
  EXPECT_EQ(folder()["folder"], "fd:3");
  result_of("doc.delete_folder", {{"folder", "fd:3"}});
  // Only fd:1 is left at this point, yet the new folder is Folder4 and not Folder2: the default
  // name follows the id number, not a count of the folders present. Deleting fd:3 did not free its
  // number either.
  EXPECT_EQ(folder(), json::parse(R"({"folder":"fd:4","name":"Folder4","parent":null})"));

  const std::string body = cube();
  // Each row gives a label, the arguments, the error code and the message id, then optionally the
  // message arguments, the entities named and the hint id. A well-formed id of the wrong kind is
  // listed among the entities; text that is no id at all, such as Frame, appears only in the
  // message arguments.
  expect_refusals("doc.create_folder",
                  {
                      {"no such parent", {{"parent", "fd:9"}}, "UNKNOWN_ENTITY", "entity.unknown_folder",
                       {{"id", "fd:9"}}, {"fd:9"}},
                      {"a body as parent", {{"parent", body}}, "INVALID_ARGUMENT", "folder.not_folder_id",
                       {{"argument", "parent"}, {"id", body}}, {body}},
                      {"no id at all", {{"parent", "Frame"}}, "INVALID_ARGUMENT", "folder.not_folder_id",
                       {{"argument", "parent"}, {"id", "Frame"}}, json::array()},
                  });
}

TEST_F(Organisation, FilingMovesRowsOnlyOnceAndRefusesWhatCannotBeFiled) {
  // The declarators are evaluated from left to right, so the two boxes are made before the sketch
  // and the box features come first in the timeline.
  const std::string body = cube(), other = cube(), drawn = sketch();
  folder({{"name", "Frame"}});                       // fd:1
  folder({{"name", "Inner"}, {"parent", "fd:1"}});   // fd:2
  folder({{"name", "Deeper"}, {"parent", "fd:2"}});  // fd:3
  // Taken before filing so that the later comparison can show that moving a row in the browser
  // leaves the geometry alone.
  const double before = volume(body);

  const std::size_t steps = history_steps();
  // The body is named twice but counts once, so changed is 2: the body and the sketch. The whole
  // request is one history step however many rows it moves.
  const json filed = ok("doc.move_to_folder", {{"entities", {body, drawn, body}}, {"folder", "fd:1"}});
  EXPECT_EQ(filed["result"], json::parse(R"({"folder":"fd:1","changed":2})"));
  EXPECT_EQ(filed["events"][0]["payload"]["folderId"], "fd:1") << filed;
  EXPECT_EQ(history_steps(), steps + 1);
  EXPECT_EQ(last_step_label(), "Move to folder");
  EXPECT_EQ(filed_in()[body], "fd:1");
  EXPECT_EQ(filed_in()[drawn], "fd:1");
  EXPECT_DOUBLE_EQ(volume(body), before);
  // The same filing again is a success that moves nothing.
  EXPECT_EQ(unchanged_result("doc.move_to_folder", {{"entities", {body}}, {"folder", "fd:1"}}),
            json::parse(R"({"folder":"fd:1","changed":0})"));
  // Folders go to the top with null, and no cycle test runs there.
  EXPECT_EQ(result_of("doc.move_to_folder", {{"entities", {"fd:3"}}, {"folder", nullptr}}),
            json::parse(R"({"folder":null,"changed":1})"));
  // Moving fd:3 to null takes it out of fd:2 and leaves it at the top; the undo that follows puts
  // it back two levels down, where the grandchild case below needs it.
  EXPECT_EQ(filed_in()["fd:3"], "");
  ok("doc.undo");
  EXPECT_EQ(filed_in()["fd:3"], "fd:2");
  // Already directly inside: accepted, nothing changes.
  EXPECT_EQ(unchanged_result("doc.move_to_folder", {{"entities", {"fd:2"}}, {"folder", "fd:1"}})["changed"], 0);

  // The rows also fix which check wins. An empty list is refused for being empty even though fd:9
  // does not exist. Moving fd:1 into fd:3 is a cycle because fd:3 sits in fd:2, which sits in
  // fd:1. A number given as the folder is reported with an empty id, as there is no text to quote.
  expect_refusals(
      "doc.move_to_folder",
      {
          {"nothing named", {{"entities", json::array()}, {"folder", "fd:9"}}, "INVALID_ARGUMENT",
           "folder.entities_names_nothing_file", json::object(), json::array()},
          {"into itself", {{"entities", {"fd:1"}}, {"folder", "fd:1"}}, "INVALID_ARGUMENT", "folder.inside_itself",
           {{"id", "fd:1"}}, {"fd:1"}},
          {"into its grandchild", {{"entities", {"fd:1"}}, {"folder", "fd:3"}}, "INVALID_ARGUMENT",
           "folder.inside_itself", {{"id", "fd:1"}}, {"fd:1"}},
          {"a face", {{"entities", {"fc:1.3"}}, {"folder", "fd:2"}}, "INVALID_ARGUMENT", "folder.kind_cannot_be_filed",
           {{"id", "fc:1.3"},
            {"kind", {{"message", "a face"}, {"messageId", "entity_kind.face"}}}},
           {"fc:1.3"}},
          {"a feature", {{"entities", {"ft:1"}}, {"folder", "fd:2"}}, "INVALID_ARGUMENT", "folder.kind_cannot_be_filed"},
          {"no id", {{"entities", {"Frame"}}, {"folder", "fd:2"}}, "INVALID_ARGUMENT", "provenance.entity_id",
           {{"id", "Frame"}}, json::array(), "provenance.entity_id.hint_2"},
          {"bad third entry", {{"entities", {other, drawn, "bd:99"}}, {"folder", "fd:2"}}, "UNKNOWN_ENTITY",
           "entity.unknown_body", {{"id", "bd:99"}}, {"bd:99"}, "entity.hint_everything"},
          {"no such placement", {{"entities", {"oc:4"}}, {"folder", "fd:2"}}, "UNKNOWN_ENTITY",
           "entity.unknown_component_placement", {{"id", "oc:4"}}, {"oc:4"}, "entity.hint_everything"},
          {"a number for folder", {{"entities", {other}}, {"folder", 3}}, "INVALID_ARGUMENT", "folder.not_folder_id",
           {{"argument", "folder"}, {"id", ""}}, json::array()},
      });
  // In the refused request with a bad third entry, these two came before bd:99. One is still
  // unfiled and the other is still in fd:1 rather than fd:2, so entries are not filed one by one
  // until an error turns up.
  EXPECT_EQ(filed_in()[other], "");
  EXPECT_EQ(filed_in()[drawn], "fd:1");

  // A component placement is filed like a body.
  const std::string placed =
      result_of("assembly.test_placement", {{"bodies", {other}}, {"occurrences", json::array()}, {"name", "Part"}})
          ["occurrenceId"];
  // The component placement, not the body it was made from, is the row being filed, so the count
  // is 1.
  EXPECT_EQ(result_of("doc.move_to_folder", {{"entities", {placed}}, {"folder", "fd:3"}})["changed"], 1);
  EXPECT_EQ(filed_in()[placed], "fd:3");
}

TEST_F(Organisation, DeletingAFolderReleasesWhatItHeldAndOneUndoRefilesIt) {
  // Builds a chain of three folders with the contents in the middle one, so that deleting it has
  // both a parent above and a child folder below to deal with.
  const std::string a = cube(), b = cube(), drawn = sketch();
  folder({{"name", "Outer"}});                      // fd:1
  folder({{"name", "Frame"}, {"parent", "fd:1"}});  // fd:2
  folder({{"name", "Bolts"}, {"parent", "fd:2"}});  // fd:3
  ok("doc.move_to_folder", {{"entities", {a, b, drawn}}, {"folder", "fd:2"}});

  const json reply = ok("doc.delete_folder", {{"folder", "fd:2"}});
  // Released counts direct contents of every kind: two bodies, one sketch and the child folder
  // fd:3 make 4.
  EXPECT_EQ(reply["result"], json::parse(R"({"folder":"fd:2","released":4})"));
  EXPECT_EQ(reply["events"][0]["payload"]["folderId"], "fd:2") << reply;
  EXPECT_EQ(last_step_label(), "Delete folder Frame");
  // A snapshot of the tree, so the checks below share one query. It has to be taken again after
  // the undo, because the map does not follow the document.
  auto where = filed_in();
  EXPECT_EQ(where.count("fd:2"), 0u);
  // Bodies and sketches drop out of folders altogether; they do not move up into fd:1. Only the
  // child folder is handed to the deleted folder's parent, as the fd:3 check below shows.
  EXPECT_EQ(where[a], "");
  EXPECT_EQ(where[drawn], "");
  EXPECT_EQ(where["fd:3"], "fd:1");

  ok("doc.undo");
  where = filed_in();
  // One undo brings back the folder, its own place in fd:1 and all of its contents, so the
  // deletion and the releases are a single step.
  for (const std::string& id : {a, b, drawn}) EXPECT_EQ(where[id], "fd:2") << id;
  EXPECT_EQ(where["fd:3"], "fd:2");
  EXPECT_EQ(where["fd:2"], "fd:1");

  // An empty folder still goes as a step and an event.
  const json empty = ok("doc.delete_folder", {{"folder", "fd:3"}});
  // The undo put fd:3 back in fd:2 with nothing inside, so there is nothing to release. Unlike a
  // filing that moves nothing, this still changes the document.
  EXPECT_EQ(empty["result"]["released"], 0);
  EXPECT_EQ(event_types(empty), std::vector<std::string>{"folder.changed"});
  EXPECT_EQ(last_step_label(), "Delete folder Bolts");

  // fd:3 was deleted just above, so its well-formed id is now unknown, while a body id is refused
  // for its kind.
  expect_refusals("doc.delete_folder",
                  {
                      {"no such folder", {{"folder", "fd:3"}}, "UNKNOWN_ENTITY", "entity.unknown_folder",
                       {{"id", "fd:3"}}, {"fd:3"}},
                      {"a body", {{"folder", a}}, "INVALID_ARGUMENT", "folder.not_folder_id",
                       {{"argument", "folder"}, {"id", a}}, {a}},
                  });
}


// ft:1 to ft:5, each a box.
class TimelineGroups : public Organisation {
protected:
  // The base set-up has to come first, since it starts the core and opens the document in which
  // the boxes are made.
  void SetUp() override {
    Organisation::SetUp();
    for (int i = 0; i < 5; ++i) cube();
  }
  // Each feature's group as query.features lists it, "" for none.
  std::vector<std::string> groups() {
    std::vector<std::string> each;
    // The reply is kept in a named variable so that the rows stay alive through the loop;
    // iterating straight over a member of a temporary would leave the loop reading freed data.
    const json listed = result_of("query.features");
    // A row without a group key reads as "". The key has to be absent for that, because value()
    // throws when the key is present but null.
    for (const json& row : listed["features"]) each.push_back(row.value("group", ""));
    return each;
  }
  // Wraps ids as the argument object for requests that need nothing else; the order and any
  // repeats are passed on unchanged, which the first test relies on.
  static json features(std::vector<std::string> ids) { return {{"features", std::move(ids)}}; }
};

TEST_F(TimelineGroups, AGroupIsARunOfAdjacentFeaturesNamedInAnyOrder) {
  // No group exists yet, so these rows fail on the ids or on the gap. For ft:2 and ft:4 the
  // refusal names ft:3, the feature missing between them. These refusals use up no number: the
  // next group is still tg:1.
  expect_refusals("doc.create_timeline_group",
                  {
                      {"a gap", features({"ft:2", "ft:4"}), "INVALID_ARGUMENT", "timeline_group.gap_in_run",
                       {{"feature", "ft:3"}}, {"ft:3"}},
                      {"a folder", features({"fd:1"}), "INVALID_ARGUMENT", "timeline_group.not_feature_id",
                       {{"id", "fd:1"}}, {"fd:1"}},
                      {"a sub-entity form", features({"ft:1.2"}), "INVALID_ARGUMENT", "timeline_group.not_feature_id"},
                      {"not in the timeline", features({"ft:99"}), "UNKNOWN_ENTITY",
                       "intent.feature_document_timeline", {{"id", "ft:99"}}, {"ft:99"}},
                  });
  // Adjacency is judged on the set and not on the order given: ft:4, ft:2, ft:3 cover positions 2
  // to 4 without a gap. The second ft:2 is dropped, and the reply keeps the order of first mention
  // rather than timeline order.
  const json made = ok("doc.create_timeline_group", features({"ft:4", "ft:2", "ft:3", "ft:2"}));
  EXPECT_EQ(made["result"], json::parse(R"({"timelineGroup":"tg:1","name":"Group1","features":["ft:4","ft:2","ft:3"]})"));
  EXPECT_EQ(made["events"][0]["payload"]["timelineGroupId"], "tg:1") << made;
  EXPECT_EQ(last_step_label(), "Create timeline group Group1");
  EXPECT_EQ(groups(), (std::vector<std::string>{"", "tg:1", "tg:1", "tg:1", ""}));
  EXPECT_EQ(result_of("query.features")["groups"], json::parse(R"([{"groupId":"tg:1","name":"Group1"}])"));

  // The first grouped feature in timeline order is named, before any adjacency test.
  expect_refusals("doc.create_timeline_group",
                  {{"already grouped", features({"ft:5", "ft:3", "ft:1"}), "INVALID_ARGUMENT",
                    "timeline_group.already_in_group", {{"feature", "ft:3"}, {"group", "tg:1"}}, {"ft:3", "tg:1"}}});
  // The undo both removes the group and frees its features, and its event carries a null id, as
  // undoing a folder does.
  const json undone = ok("doc.undo");
  ASSERT_EQ(event_types(undone), std::vector<std::string>{"timeline_group.changed"}) << undone;
  EXPECT_EQ(undone["events"][0]["payload"]["timelineGroupId"], nullptr);
  EXPECT_EQ(groups(), std::vector<std::string>(5, ""));
  // A single feature is a valid run. The group is tg:2 because the undone tg:1 keeps its number.
  EXPECT_EQ(result_of("doc.create_timeline_group", {{"features", {"ft:5"}}, {"name", "Cosmetics"}})["timelineGroup"],
            "tg:2");
}

TEST_F(TimelineGroups, MovesKeepEveryGroupOneRunAndNeverEmptyOne) {
  // Leaves ft:1 free, ft:2 to ft:4 in tg:1 and ft:5 alone in tg:2, so there is a free neighbour, a
  // run with a middle and a group that a single move would empty.
  result_of("doc.create_timeline_group", {{"features", {"ft:2", "ft:3", "ft:4"}}, {"name", "Base"}});  // tg:1
  result_of("doc.create_timeline_group", features({"ft:5"}));                                        // tg:2
  // The target is taken as JSON rather than as a string so that the same helper can send null for
  // no group and a number for the malformed case.
  const auto move = [](std::vector<std::string> ids, json to) {
    return json{{"features", std::move(ids)}, {"timelineGroup", std::move(to)}};
  };
  // Taking ft:3 out would leave ft:2 and ft:4, so ft:3 is named as the break. Putting ft:1 beside
  // ft:5 in tg:2 would leave ft:2 to ft:4 between them, and the first of these, ft:2, is named.
  // Emptying a group is refused as well; removing one is the job of doc.delete_timeline_group.
  expect_refusals("doc.move_to_timeline_group", {
                                                    {"out of the middle",
                                                     move({"ft:3"}, nullptr),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.would_break_run",
                                                     {{"group", "tg:1"}, {"name", "Base"}, {"feature", "ft:3"}},
                                                     {"tg:1", "ft:3"}},
                                                    {"every member out",
                                                     move({"ft:2", "ft:3", "ft:4"}, nullptr),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.would_leave_empty",
                                                     {{"group", "tg:1"}, {"name", "Base"}},
                                                     {"tg:1"}},
                                                    {"emptied into another group even when a run breaks too",
                                                     move({"ft:5"}, "tg:1"),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.would_leave_empty",
                                                     {{"group", "tg:2"}, {"name", "Group2"}},
                                                     {"tg:2"}},
                                                    {"not beside the run",
                                                     move({"ft:1", "ft:5"}, "tg:2"),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.would_break_run",
                                                     {{"group", "tg:2"}, {"name", "Group2"}, {"feature", "ft:2"}},
                                                     {"tg:2", "ft:2"}},
                                                    {"a number for the group",
                                                     move({"ft:1"}, 3),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.not_group_id",
                                                     {{"argument", "timelineGroup"}, {"id", ""}},
                                                     json::array()},
                                                    {"a folder for the group",
                                                     move({"ft:1"}, "fd:1"),
                                                     "INVALID_ARGUMENT",
                                                     "timeline_group.not_group_id",
                                                     {{"argument", "timelineGroup"}, {"id", "fd:1"}},
                                                     {"fd:1"}},
                                                    {"no such group",
                                                     move({"ft:1"}, "tg:7"),
                                                     "UNKNOWN_ENTITY",
                                                     "entity.unknown_timeline_group",
                                                     {{"id", "tg:7"}},
                                                     {"tg:7"}},
                                                });
  // ft:1 touches the front of the run, so tg:1 grows to ft:1 to ft:4 and stays in one piece.
  const json moved = ok("doc.move_to_timeline_group", move({"ft:1"}, "tg:1"));
  EXPECT_EQ(moved["result"], json::parse(R"({"timelineGroup":"tg:1","changed":1})"));
  EXPECT_EQ(moved["events"][0]["payload"]["timelineGroupId"], "tg:1") << moved;
  EXPECT_EQ(last_step_label(), "Move to timeline group");
  // Both are members already, so the request succeeds with a count of 0 and leaves no change
  // behind.
  EXPECT_EQ(unchanged_result("doc.move_to_timeline_group", move({"ft:1", "ft:2"}, "tg:1"))["changed"], 0);
  // Features may leave from either end, even both ends in one request: without ft:1 and ft:4 the
  // group is still the run ft:2, ft:3.
  EXPECT_EQ(result_of("doc.move_to_timeline_group", move({"ft:4", "ft:1"}, nullptr)),
            json::parse(R"({"timelineGroup":null,"changed":2})"));
  EXPECT_EQ(groups(), (std::vector<std::string>{"", "tg:1", "tg:1", "", "tg:2"}));
  ok("doc.undo");
  EXPECT_EQ(groups(), (std::vector<std::string>{"tg:1", "tg:1", "tg:1", "tg:1", "tg:2"}));
}

TEST_F(TimelineGroups, DeletingAGroupReleasesItsFeaturesWhereTheyStand) {
  result_of("doc.create_timeline_group", {{"features", {"ft:2", "ft:3", "ft:4"}}, {"name", "Base"}});
  const json reply = ok("doc.delete_timeline_group", {{"timelineGroup", "tg:1"}});
  EXPECT_EQ(reply["result"], json::parse(R"({"timelineGroup":"tg:1","released":3})"));
  EXPECT_EQ(reply["events"][0]["payload"]["timelineGroupId"], "tg:1") << reply;
  EXPECT_EQ(last_step_label(), "Delete timeline group Base");
  const json listed = result_of("query.features");
  EXPECT_EQ(listed["groups"], json::array());
  // Deleting the group deletes no features; all five rows are still listed, only without a group.
  EXPECT_EQ(listed["features"].size(), 5u);
  EXPECT_EQ(groups(), std::vector<std::string>(5, ""));
  ok("doc.undo");
  EXPECT_EQ(groups(), (std::vector<std::string>{"", "tg:1", "tg:1", "tg:1", ""}));
  // The undo has restored tg:1, so the unknown id used here is tg:2, which this test has not
  // created.
  expect_refusals("doc.delete_timeline_group",
                  {
                      {"a folder id", {{"timelineGroup", "fd:1"}}, "INVALID_ARGUMENT", "timeline_group.not_group_id",
                       {{"argument", "timelineGroup"}, {"id", "fd:1"}}, {"fd:1"}},
                      {"no such group", {{"timelineGroup", "tg:2"}}, "UNKNOWN_ENTITY", "entity.unknown_timeline_group",
                       {{"id", "tg:2"}}, {"tg:2"}},
                  });
}

TEST_F(TimelineGroups, AFeatureInsertedInsideAGroupJoinsItsRun) {
  result_of("doc.create_timeline_group", {{"features", {"ft:2", "ft:3", "ft:4"}}, {"name", "Base"}});
  // Moves the insertion point inside the group, so the next box lands between its members instead
  // of at the end of the timeline.
  result_of("feature.set_rollback", {{"to", "ft:3"}});
  cube();
  result_of("feature.set_rollback", {{"to", "end"}});
  // Six rows now, with four in a row in tg:1. Had the new box stayed ungrouped, it would have
  // split the group into two runs.
  EXPECT_EQ(groups(), (std::vector<std::string>{"", "tg:1", "tg:1", "tg:1", "tg:1", ""}));
}


// Builds a camera aimed at the origin. Azimuth comes first because it is what the tests vary, and
// nothing is clamped here, so values such as 540 or an elevation of 90.5 reach the core as given.
json camera(double azimuth, double distance = 250, double elevation = 30, const char* projection = "perspective") {
  return {{"target", xyz(0, 0, 0)}, {"distance", distance}, {"azimuth", azimuth}, {"elevation", elevation},
          {"projection", projection}};
}

TEST_F(Organisation, SectionStatesKeepAUnitNormalAndNeverTakeAnUndoStep) {
  EXPECT_EQ(unchanged_result("query.section_states", json::object()), json::parse(R"({"sectionStates":[]})"));
  cube();  // a step for the undo below to take, leaving the states be
  // Counted after the cube, so the equality further down shows that creating section states adds
  // nothing to the history.
  const std::size_t steps = history_steps();
  // The normal (3, 0, 4) has length 5, so it is stored as (0.6, 0, 0.8).
  const json made = ok("assembly.create_section_state", {{"origin", xyz(0, 0, 10)}, {"normal", xyz(3, 0, 4)}});
  EXPECT_EQ(made["result"],
            json::parse(R"({"sectionState":"sx:1","name":"Section1","normal":{"x":0.6,"y":0.0,"z":0.8}})"));
  EXPECT_EQ(event_types(made), std::vector<std::string>{"section.changed"});
  EXPECT_EQ(made["events"][0]["payload"]["sectionStateId"], "sx:1");
  // So small a component squares to nothing, yet it still names a side.
  EXPECT_EQ(result_of("assembly.create_section_state",
                      {{"name", "Through the bore"}, {"origin", xyz(0, 0, 0)}, {"normal", xyz(1e-200, 0, 0)}}),
            json::parse(R"({"sectionState":"sx:2","name":"Through the bore","normal":{"x":1.0,"y":0.0,"z":0.0}})"));
  EXPECT_EQ(history_steps(), steps);

  const json moved = ok("assembly.set_section_plane",
                        {{"sectionState", "sx:1"}, {"origin", xyz(0, 0, 5)}, {"normal", xyz(0, 0, 5)}});
  EXPECT_EQ(moved["result"],
            json::parse(R"({"sectionState":"sx:1","normal":{"x":0.0,"y":0.0,"z":1.0},"changed":true})"));
  EXPECT_EQ(event_types(moved), std::vector<std::string>{"section.changed"});
  // The same plane again, its normal twice as long: compared at unit length, so nothing moves.
  EXPECT_EQ(unchanged_result("assembly.set_section_plane",
                             {{"sectionState", "sx:1"}, {"origin", xyz(0, 0, 5)}, {"normal", xyz(0, 0, 10)}})["changed"],
            false);
  // This takes back the cube, the only step the test has added. The plane keeps its moved origin
  // at z 5, which shows that the edit of the section was not what got undone.
  ok("doc.undo");
  EXPECT_EQ(result_of("query.section_states")["sectionStates"][0],
            json::parse(R"({"id":"sx:1","name":"Section1","origin":{"x":0.0,"y":0.0,"z":5.0},
                            "normal":{"x":0.0,"y":0.0,"z":1.0}})"));

  // This is text that happens to hold JSON, compared character for character as a message
  // argument, so its spaces matter.
  const json zero_example = "{\"x\": 0, \"y\": 0, \"z\": 1}";
  // The x component is negative zero, which must count as zero length like the plain zeros beside
  // it.
  expect_refusals("assembly.create_section_state",
                  {{"a zero normal", {{"origin", xyz(0, 0, 0)}, {"normal", {{"x", -0.0}, {"y", 0}, {"z", 0}}}},
                    "INVALID_ARGUMENT", "section.normal_zero_length_name", {{"example", zero_example}}}});
  expect_refusals("assembly.set_section_plane",
                  {
                      {"an explode state", {{"sectionState", "ex:1"}, {"origin", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}},
                       "INVALID_ARGUMENT", "section.not_state_id", {{"id", "ex:1"}}, {"ex:1"}},
                      {"no id", {{"sectionState", "cut"}, {"origin", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}},
                       "INVALID_ARGUMENT", "section.not_state_id", {{"id", "cut"}}, json::array()},
                      {"no such state", {{"sectionState", "sx:99"}, {"origin", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}},
                       "UNKNOWN_ENTITY", "entity.unknown_section_state", {{"id", "sx:99"}}, {"sx:99"}},
                      {"a zero normal", {{"sectionState", "sx:1"}, {"origin", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 0)}},
                       "INVALID_ARGUMENT", "section.normal_zero_length_name"},
                  });
}

TEST_F(Organisation, NamedViewsHoldTheStatesTheyShow) {
  ok("assembly.create_section_state", {{"origin", xyz(0, 0, 10)}, {"normal", xyz(0, 0, 1)}});  // sx:1
  // An azimuth of 270 lies outside the stored range and comes back as 270 - 360 = -90.
  const json first = ok("assembly.create_named_view", {{"camera", camera(270)}});
  EXPECT_EQ(first["result"]["namedView"], "nv:1");
  EXPECT_EQ(first["result"]["name"], "View1");
  // Written as floating-point numbers, the azimuth wrapped into (-180, 180].
  EXPECT_EQ(first["result"]["camera"].dump(),
            R"({"azimuth":-90.0,"distance":250.0,"elevation":30.0,"projection":"perspective",)"
            R"("target":{"x":0.0,"y":0.0,"z":0.0}})");
  EXPECT_EQ(first["events"][0]["payload"]["namedViewId"], "nv:1");
  const std::string body = cube();
  // 540 - 360 = 180, and 180 itself belongs to the range, so it does not turn into -180. The body
  // is hidden twice on purpose; the query below shows that the repeat is kept.
  EXPECT_EQ(result_of("assembly.create_named_view", {{"name", "Front cut"}, {"camera", camera(540)},
                                                     {"section", "sx:1"}, {"hiddenIds", {body, body}},
                                                     {"displayStyle", "wireframe"}})["camera"]["azimuth"],
            180.0);
  // An empty name is treated like a missing one and gives View3, from the view's number.
  ok("assembly.create_named_view", {{"camera", camera(-190)}, {"name", ""}});  // nv:3, View3
  // JSON numbers compare by value, so the 250 written here equals a stored 250.0. Only the dump
  // comparison above pins down how the numbers are written.
  EXPECT_EQ(result_of("query.named_views")["namedViews"][1],
            json::parse(R"({"id":"nv:2","name":"Front cut","camera":{"target":{"x":0,"y":0,"z":0},"distance":250,
                            "azimuth":180,"elevation":30,"projection":"perspective"},"displayStyle":"wireframe",
                            "section":"sx:1","explode":null,"hiddenIds":["bd:1","bd:1"]})"));

  // Both views without a section leave sx:1 alone, so nv:2 is the only holder reported, by id and
  // name.
  expect_refusals("assembly.delete_display_state",
                  {
                      {"held by a view", {{"state", "sx:1"}}, "INVALID_ARGUMENT", "named_view.state_held_by_view",
                       {{"id", "sx:1"}, {"holders", "nv:2 (Front cut)"}}, {"sx:1"}},
                      {"a coordinate system", {{"state", "cs:1"}}, "INVALID_ARGUMENT",
                       "named_view.not_display_state_id", {{"id", "cs:1"}}, {"cs:1"}},
                      {"no id", {{"state", "Front"}}, "INVALID_ARGUMENT", "named_view.not_display_state_id",
                       {{"id", "Front"}}, json::array()},
                      {"no such view", {{"state", "nv:99"}}, "UNKNOWN_ENTITY", "entity.unknown_named_view",
                       {{"id", "nv:99"}}, {"nv:99"}, "entity.unknown_display_state.hint"},
                  });
  // An update that changes nothing still answers the stored camera; 360 degrees more is the same camera.
  EXPECT_EQ(unchanged_result("assembly.update_named_view", {{"namedView", "nv:2"}, {"camera", camera(180 + 360)},
                                                            {"explode", nullptr}, {"hiddenIds", {body, body}}}),
            json({{"namedView", "nv:2"}, {"camera", first["result"]["camera"]}, {"changed", false}})
                .patch(json::parse(R"([{"op":"replace","path":"/camera/azimuth","value":180.0}])")));
  // An explicit null clears the section, whereas the update before it left the key out and kept
  // sx:1. This has to happen before sx:1 can be deleted, since a state shown by a view is refused.
  const json uncut = ok("assembly.update_named_view", {{"namedView", "nv:2"}, {"section", nullptr}});
  EXPECT_EQ(uncut["result"]["changed"], true);
  EXPECT_EQ(event_types(uncut), std::vector<std::string>{"named_view.changed"});
  const json deleted = ok("assembly.delete_display_state", {{"state", "sx:1"}});
  EXPECT_EQ(deleted["result"], json::parse(R"({"state":"sx:1","deleted":true})"));
  // One command deletes several kinds of state, so the event type follows the kind: a section
  // here, a view below.
  EXPECT_EQ(deleted["events"][0]["type"], "section.changed");
  EXPECT_EQ(deleted["events"][0]["payload"]["sectionStateId"], "sx:1");
  const json view_gone = ok("assembly.delete_display_state", {{"state", "nv:2"}});
  EXPECT_EQ(view_gone["events"][0]["type"], "named_view.changed");
  // Numbers are never handed out twice.
  EXPECT_EQ(result_of("assembly.create_named_view", {{"camera", camera(0)}})["namedView"], "nv:4");
  // No section state is left, yet the new one is sx:2: the number of the deleted sx:1 is not
  // reused.
  EXPECT_EQ(result_of("assembly.create_section_state", {{"origin", xyz(0, 0, 0)}, {"normal", xyz(1, 0, 0)}})
                ["sectionState"],
            "sx:2");

  // An elevation of 90.5 is turned down by the schema. The other rows pass it and fail on the ids
  // they refer to, with a different answer for a wrong kind, a missing entity and text that is no
  // id.
  expect_refusals(
      "assembly.create_named_view",
      {
          {"a pole and a half", {{"camera", camera(0, 250, 90.5)}}, "SCHEMA_VALIDATION_FAILED"},
          {"an explode state as section", {{"camera", camera(0)}, {"section", "ex:1"}}, "INVALID_ARGUMENT",
           "section.not_state_id", {{"id", "ex:1"}}, {"ex:1"}},
          {"no such explode state", {{"camera", camera(0)}, {"explode", "ex:4"}}, "UNKNOWN_ENTITY",
           "entity.unknown_explode_state", {{"id", "ex:4"}}, {"ex:4"}},
          {"hiding nothing there", {{"camera", camera(0)}, {"hiddenIds", {"bd:7"}}}, "UNKNOWN_ENTITY",
           "entity.unknown_entity", {{"id", "bd:7"}}, {"bd:7"}, "entity.unknown_entity.hint_2"},
          {"hiding no id", {{"camera", camera(0)}, {"hiddenIds", {"lid"}}}, "INVALID_ARGUMENT",
           "named_view.hiddenids_holds_entity_id", {{"id", "lid"}}},
      });
  // Both nv:2 and sx:1 were deleted above, so these rows show that a deleted id is unknown both as
  // the view to update and as a section to show.
  expect_refusals("assembly.update_named_view",
                  {
                      {"a section state", {{"namedView", "sx:2"}}, "INVALID_ARGUMENT", "named_view.not_view_id",
                       {{"id", "sx:2"}}, {"sx:2"}},
                      {"a deleted view", {{"namedView", "nv:2"}}, "UNKNOWN_ENTITY", "entity.unknown_named_view",
                       {{"id", "nv:2"}}, {"nv:2"}},
                      {"a section no longer there", {{"namedView", "nv:1"}, {"section", "sx:1"}}, "UNKNOWN_ENTITY",
                       "entity.unknown_section_state", {{"id", "sx:1"}}, {"sx:1"}},
                  });
}

TEST_F(Organisation, SavedPicturesAndTheirDeletionsComeBackFromTheFile) {
  ok("assembly.create_section_state", {{"origin", xyz(0, 0, 10)}, {"normal", xyz(0, 0, 1)}});
  // The normal (0, 1, 1) becomes about 0.7071 in y and z, which has no short decimal form, so the
  // exact comparison after reopening would catch digits lost in the file.
  ok("assembly.create_section_state", {{"name", "Bore"}, {"origin", xyz(1, 2, 3)}, {"normal", xyz(0, 1, 1)}});
  ok("assembly.create_section_state", {{"origin", xyz(0, 0, 0)}, {"normal", xyz(1, 0, 0)}});
  ok("assembly.create_named_view", {{"name", "Cut"}, {"camera", camera(45)}, {"section", "sx:2"}});
  // Leaves a gap at the front: sx:2 and sx:3 must come back under their own numbers, because the
  // view refers to sx:2 by id.
  ok("assembly.delete_display_state", {{"state", "sx:1"}});
  const json states = result_of("query.section_states");
  const json views = result_of("query.named_views");

  TempDir files;
  const fs::path saved = files.path() / "pictures.kelvo";
  ok("doc.save", {{"path", saved.string()}});
  // The root of the tree carries the document's id, which doc.close asks for. Closing before
  // opening means the later answers come from the saved file and not from the document still in
  // memory.
  ok("doc.close", {{"document", result_of("query.tree", {{"depth", 1}})["tree"]["id"]}});
  ok("doc.open", {{"path", saved.string()}});
  EXPECT_EQ(result_of("query.section_states"), states);
  EXPECT_EQ(result_of("query.named_views"), views);
  // Guards the two comparisons above, which would also hold if both replies were empty.
  EXPECT_EQ(states["sectionStates"].size(), 2u);
}


TEST_F(Organisation, DeletionIsOneStepInRequestOrderAndRefusesWhatAPictureShows) {
  const std::string body = cube(), drawn = sketch(), other = cube();
  const std::string plane = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 25}})["planeId"];
  // Together with the drawing view of the same body below, this gives the second box two holders,
  // while the first box has none and can be deleted freely.
  ok("assembly.create_explode_state", {{"bodies", {other}}, {"offset", xyz(0, 0, 40)}});  // ex:1 offsets bd:2
  ok("assembly.create_section_state", {{"origin", xyz(0, 0, 0)}, {"normal", xyz(0, 0, 1)}});
  // vw:1 draws whatever the model holds, so it holds no body; vw:2 is drawn of bd:2 alone.
  const std::string drawing = result_of("drawing.create", {{"standard", "iso"}})["drawing"];
  const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}})["sheet"];
  ok("drawing.place_view", {{"sheet", sheet}, {"name", "Side"}});
  ok("drawing.place_view", {{"sheet", sheet}, {"name", "Front"}, {"bodies", {other}}, {"x", 60}});
  folder();

  // Builds the row for an id whose kind doc.delete does not accept and which names nothing in the
  // document. It is reported as unknown rather than as the wrong kind, but its hint still belongs
  // to that kind.
  const auto none_called = [](const char* id, const char* hint) {
    return RefusalCase{"no such entity", {{"entities", {id}}}, "UNKNOWN_ENTITY", "entity.none_called",
                       {{"id", id}}, {id}, hint};
  };
  // A request is refused as a whole: in the first row the free body comes before the held one and
  // still survives, as the deletion below needs it. Naming an entity twice is an error here, while
  // doc.move_to_folder merely counts it once.
  expect_refusals(
      "doc.delete",
      {
          {"held by an explode state", {{"entities", {body, other}}}, "INVALID_ARGUMENT", "delete.held_by_picture",
           {{"id", other}, {"holders", "ex:1 (Explode1), vw:2 (Front)"}}, {other}},
          {"a base plane", {{"entities", {"dp:1"}}}, "INVALID_ARGUMENT", "delete.base_plane", {{"id", "dp:1"}}, {"dp:1"}},
          none_called("dp:4", "delete.base_plane.hint"),
          {"a section state", {{"entities", {"sx:1"}}}, "INVALID_ARGUMENT", "delete.saved_picture", {{"id", "sx:1"}},
           {"sx:1"}},
          none_called("nv:1", "delete.saved_picture.hint"),
          {"a folder", {{"entities", {"fd:1"}}}, "INVALID_ARGUMENT", "delete.folder", {{"id", "fd:1"}}, {"fd:1"}},
          none_called("tg:1", "delete.timeline_group.hint"),
          {"a feature", {{"entities", {"ft:1"}}}, "INVALID_ARGUMENT", "delete.timeline_feature", {{"id", "ft:1"}},
           {"ft:1"}},
          {"a face", {{"entities", {"fc:1.0"}}}, "INVALID_ARGUMENT", "delete.kind_not_deleted",
           {{"id", "fc:1.0"}, {"kind", {{"message", "a face"}, {"messageId", "entity_kind.face"}}}}, {"fc:1.0"}},
          none_called("fc:9.0", "delete.kind_not_deleted.hint"),
          {"twice", {{"entities", {body, drawn, body}}}, "INVALID_ARGUMENT", "delete.entities_names_twice",
           {{"id", body}}, {body}},
          {"one missing", {{"entities", {body, "bd:9"}}}, "UNKNOWN_ENTITY", "entity.unknown_body", {{"id", "bd:9"}},
           {"bd:9"}, "entity.unknown_body.hint_requery"},
          {"no id", {{"entities", {"Lid"}}}, "INVALID_ARGUMENT", "delete.entities_not_entity_id", {{"id", "Lid"}},
           json::array()},
          {"nothing named", {{"entities", json::array()}}, "SCHEMA_VALIDATION_FAILED"},
      });

  const json reply = ok("doc.delete", {{"entities", {body, drawn, plane}}});
  EXPECT_EQ(reply["result"], json({{"deleted", {body, drawn, plane}}}));
  // The events follow the order of the request, one for each kind touched, so the indexed checks
  // below depend on body, sketch and plane being named in that order.
  EXPECT_EQ(event_types(reply), (std::vector<std::string>{"geometry.changed", "sketch.changed", "plane.changed"}));
  EXPECT_EQ(reply["events"][0]["payload"]["bodyIds"], json({body}));
  EXPECT_EQ(reply["events"][1]["payload"]["sketchId"], drawn);
  EXPECT_EQ(reply["events"][2]["payload"]["planeId"], plane);
  // Several entities are summed up as a count; a single one is labelled with its own name, as the
  // last line of this test checks.
  EXPECT_EQ(last_step_label(), "Delete 3 items");
  EXPECT_EQ(filed_in().count(body), 0u);
  ok("doc.undo");
  EXPECT_EQ(filed_in().count(body), 1u);
  EXPECT_EQ(filed_in().count(drawn), 1u);

  // Two deletions under one group token undo together.
  ok("doc.delete", {{"entities", {body}}, {"group", "drag"}});
  ok("doc.delete", {{"entities", {drawn}}, {"group", "drag"}});
  // A single undo has to bring back both the body and the sketch; without the shared token it
  // would restore only the sketch, the later of the two deletions.
  ok("doc.undo");
  EXPECT_EQ(filed_in().count(body), 1u);
  EXPECT_EQ(filed_in().count(drawn), 1u);

  // Once the explode state and the view let it go, the body can be deleted, under its own name.
  ok("assembly.delete_display_state", {{"state", "ex:1"}});
  // With ex:1 gone the drawing view alone still holds the body, so the list of holders shrinks to
  // that one entry and the deletion is still refused.
  const json still_drawn = refused_unchanged("doc.delete", {{"entities", {other}}});
  EXPECT_EQ(still_drawn["messageArgs"]["holders"], "vw:2 (Front)");
  ok("drawing.remove_view", {{"view", "vw:2"}});
  // Read before the deletion, because afterwards there is no body left to ask. The check for an
  // empty name keeps the label comparison from passing on the bare word Delete.
  const std::string name = name_of(other);
  ASSERT_FALSE(name.empty());
  ok("doc.delete", {{"entities", {other}}});
  EXPECT_EQ(last_step_label(), "Delete " + name);
}

}  // namespace
}  // namespace kelvo
