// Browser folders, timeline groups, saved pictures and deletion on the real kelvo-core over its
// WebSocket: what each answers, its refusals leaving the document as it was, its events and undo.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class Organisation : public CoreSession {
protected:
  void SetUp() override {
    start(geometry_core_binary());
    ok("doc.new");
  }
  std::string cube() {
    return result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  }
  std::string sketch() { return result_of("sketch.new", {{"plane", "XY"}})["sketchId"]; }
  json folder(json args = json::object()) { return result_of("doc.create_folder", std::move(args)); }
  // The id of the folder each of the ids sits in as query.tree draws it; "" for none of the
  // browser folders.
  std::map<std::string, std::string> filed_in() {
    std::map<std::string, std::string> where;
    const std::function<void(const json&, const std::string&)> walk = [&](const json& node, const std::string& in) {
      const std::string id = node.value("id", "");
      where[id] = in;
      const std::string inside = id.rfind("fd:", 0) == 0 ? id : (id.find('/') != std::string::npos ? "" : in);
      for (const json& child : node.value("children", json::array())) walk(child, inside);
    };
    walk(result_of("query.tree", {{"depth", 2}})["tree"], "");
    return where;
  }
};

TEST_F(Organisation, FoldersAreMadeNamedAndNestedAndUndone) {
  const json reply = ok("doc.create_folder");
  EXPECT_EQ(reply["result"], json::parse(R"({"folder":"fd:1","name":"Folder1","parent":null})"));
  EXPECT_EQ(event_types(reply), std::vector<std::string>{"folder.changed"});
  EXPECT_EQ(reply["events"][0]["payload"]["folderId"], "fd:1") << reply;
  EXPECT_EQ(last_step_label(), "Create folder Folder1");
  EXPECT_EQ(folder({{"name", "Fasteners"}, {"parent", "fd:1"}}),
            json::parse(R"({"folder":"fd:2","name":"Fasteners","parent":"fd:1"})"));
  EXPECT_EQ(filed_in()["fd:2"], "fd:1");

  ok("doc.undo");
  EXPECT_EQ(filed_in().count("fd:2"), 0u);
  // An undone creation leaves its number taken: the next folder never repeats it.
  EXPECT_EQ(folder()["folder"], "fd:3");
  result_of("doc.delete_folder", {{"folder", "fd:3"}});
  EXPECT_EQ(folder(), json::parse(R"({"folder":"fd:4","name":"Folder4","parent":null})"));

  const std::string body = cube();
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
  const std::string body = cube(), other = cube(), drawn = sketch();
  folder({{"name", "Frame"}});                       // fd:1
  folder({{"name", "Inner"}, {"parent", "fd:1"}});   // fd:2
  folder({{"name", "Deeper"}, {"parent", "fd:2"}});  // fd:3
  const double before = volume(body);

  const std::size_t steps = history_steps();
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
  EXPECT_EQ(filed_in()["fd:3"], "");
  ok("doc.undo");
  EXPECT_EQ(filed_in()["fd:3"], "fd:2");
  // Already directly inside: accepted, nothing changes.
  EXPECT_EQ(unchanged_result("doc.move_to_folder", {{"entities", {"fd:2"}}, {"folder", "fd:1"}})["changed"], 0);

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
  EXPECT_EQ(filed_in()[other], "");
  EXPECT_EQ(filed_in()[drawn], "fd:1");
}

TEST_F(Organisation, DeletingAFolderReleasesWhatItHeldAndOneUndoRefilesIt) {
  const std::string a = cube(), b = cube(), drawn = sketch();
  folder({{"name", "Outer"}});                      // fd:1
  folder({{"name", "Frame"}, {"parent", "fd:1"}});  // fd:2
  folder({{"name", "Bolts"}, {"parent", "fd:2"}});  // fd:3
  ok("doc.move_to_folder", {{"entities", {a, b, drawn}}, {"folder", "fd:2"}});

  const json reply = ok("doc.delete_folder", {{"folder", "fd:2"}});
  EXPECT_EQ(reply["result"], json::parse(R"({"folder":"fd:2","released":4})"));
  EXPECT_EQ(reply["events"][0]["payload"]["folderId"], "fd:2") << reply;
  EXPECT_EQ(last_step_label(), "Delete folder Frame");
  auto where = filed_in();
  EXPECT_EQ(where.count("fd:2"), 0u);
  EXPECT_EQ(where[a], "");
  EXPECT_EQ(where[drawn], "");
  EXPECT_EQ(where["fd:3"], "fd:1");

  ok("doc.undo");
  where = filed_in();
  for (const std::string& id : {a, b, drawn}) EXPECT_EQ(where[id], "fd:2") << id;
  EXPECT_EQ(where["fd:3"], "fd:2");
  EXPECT_EQ(where["fd:2"], "fd:1");

  // An empty folder still goes as a step and an event.
  const json empty = ok("doc.delete_folder", {{"folder", "fd:3"}});
  EXPECT_EQ(empty["result"]["released"], 0);
  EXPECT_EQ(event_types(empty), std::vector<std::string>{"folder.changed"});
  EXPECT_EQ(last_step_label(), "Delete folder Bolts");

  expect_refusals("doc.delete_folder",
                  {
                      {"no such folder", {{"folder", "fd:3"}}, "UNKNOWN_ENTITY", "entity.unknown_folder",
                       {{"id", "fd:3"}}, {"fd:3"}},
                      {"a body", {{"folder", a}}, "INVALID_ARGUMENT", "folder.not_folder_id",
                       {{"argument", "folder"}, {"id", a}}, {a}},
                  });
}

}  // namespace
}  // namespace kelvo
