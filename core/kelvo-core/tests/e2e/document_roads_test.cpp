// The road each command takes, as the core's own registry declares it: every command that takes a
// document, sent by one client on a document of a drilled plate, a mesh and a freeform body and
// kept at the start of its work by the test-only release file, leaves another client answered and
// its own later command following it; what stays on the command thread is the one list below.
#include <algorithm>
#include <fstream>
#include <map>
#include <set>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// What answers at once on the command thread, each for the kind of reason the registry gives it:
// the one list of commands that touch no kernel or mesh work.
const std::map<std::string, std::string> stay_on_command_thread = {
    {"core.delete_fit_calibration", "session"}, {"core.delete_printer", "session"},
    {"core.discard_recovery", "session"},       {"core.identify", "session"},
    {"core.install_mcp_config", "session"},     {"core.pause", "session"},
    {"core.resume", "session"},                 {"core.set_fit_calibration", "session"},
    {"core.set_preferences", "session"},        {"core.set_printer", "session"},
    {"core.set_shortcuts", "session"},          {"core.set_thumbnail", "session"},
    {"core.shutdown", "session"},               {"query.activity", "session"},
    {"query.backups", "session"},               {"query.commands", "session"},
    {"query.connections", "session"},           {"query.design_rules", "session"},
    {"query.diagnostics", "session"},           {"query.fit_calibrations", "session"},
    {"query.fit_clearance", "session"},         {"query.fits", "session"},
    {"query.fonts", "session"},                 {"query.hole_standards", "session"},
    {"query.materials", "session"},             {"query.mcp_setup", "session"},
    {"query.open_with", "session"},             {"query.pause_state", "session"},
    {"query.preferences", "session"},           {"query.printer_reachable", "session"},
    {"query.printer_status", "session"},        {"query.printers", "session"},
    {"query.recent", "session"},
    {"query.render_providers", "session"},      {"query.sheet_metal_rules", "session"},
    {"query.sheet_sizes", "session"},           {"query.shortcuts", "session"},
    {"query.templates", "session"},             {"query.thumbnails", "session"},
    {"query.version", "session"},               {"view.provide_image", "session"},
    {"view.register_provider", "session"},      {"query.test_hold", "session"},
    {"query.test_pending", "session"},          {"query.test_roads", "session"},
    {"core.switch_document", "tabs"},           {"core.take_lock", "tabs"},
    {"doc.new", "tabs"},                        {"doc.close", "tabs"},
    {"query.documents", "tabs"},                {"select.set", "view"},
    {"query.selection", "view"},                {"query.camera", "view"},
    {"view.set_camera", "view"},                {"query.history", "records"},
    {"query.features", "records"},              {"query.parameters", "records"},
    {"query.metadata", "records"},              {"doc.set_metadata", "records"},
    {"feature.set_intent", "records"},          {"param.set_intent", "records"},
    {"query.branches", "records"},
    {"doc.branch", "records"},                  {"doc.delete_branch", "records"},
    {"query.named_views", "records"},           {"query.section_states", "records"},
    {"query.rigid_groups", "records"},          {"query.joints", "records"},
    {"query.configurations", "records"},        {"query.provenance", "records"},
};

// The pictures a render provider draws: with none connected, refused at once.
const std::set<std::string> drawn_by_providers = {"view.render", "view.screenshot", "export.video"};

// Arguments the schema takes, each member it requires and nothing more: numbers at their least,
// texts that name nothing the document holds (so most calls are refused once they run), and paths
// in the test's own folder, the files an open and a recovery read among them.
class MinimalArguments {
public:
  MinimalArguments(fs::path folder, std::map<std::string, std::string> files)
      : folder_(std::move(folder)), files_(std::move(files)) {}

  json make(const std::string& command, const json& schema, const std::string& member = "", int depth = 0) const {
    if (!schema.is_object() || depth > 8) return nullptr;
    if (schema.contains("const")) return schema["const"];
    if (schema.contains("enum") && schema["enum"].is_array() && !schema["enum"].empty()) return schema["enum"][0];
    for (const char* choice : {"oneOf", "anyOf"}) {
      if (!schema.contains("properties") && schema.contains(choice) && schema[choice].is_array()) {
        return make(command, schema[choice][0], member, depth + 1);
      }
    }
    std::string type = "object";
    if (schema.contains("type")) {
      const json& declared = schema["type"];
      type = declared.is_array() ? declared[0].get<std::string>() : declared.get<std::string>();
    }
    if (type == "number" || type == "integer") {
      double value = 1;
      if (schema.contains("minimum")) value = std::max(schema["minimum"].get<double>(), 1.0);
      if (schema.contains("exclusiveMinimum")) value = std::max(schema["exclusiveMinimum"].get<double>() + 1, 1.0);
      if (schema.contains("maximum")) value = std::min(value, schema["maximum"].get<double>());
      if (schema.contains("exclusiveMaximum")) value = std::min(value, schema["exclusiveMaximum"].get<double>() / 2);
      if (type == "integer") return static_cast<std::int64_t>(std::ceil(value));
      return value;
    }
    if (type == "boolean") return false;
    if (type == "null") return nullptr;
    if (type == "string") {
      std::string lowered = member;
      std::transform(lowered.begin(), lowered.end(), lowered.begin(), [](unsigned char c) { return std::tolower(c); });
      if (lowered.find("path") != std::string::npos || lowered.find("file") != std::string::npos) {
        const auto file = files_.find(command);
        return file != files_.end() ? file->second : (folder_ / (command + ".none")).string();
      }
      std::string text = "x";
      if (schema.contains("minLength")) text.resize(std::max<std::size_t>(1, schema["minLength"].get<std::size_t>()), 'x');
      return text;
    }
    if (type == "array") {
      json items = json::array();
      for (std::size_t i = 0; i < schema.value("minItems", 0u); ++i) {
        items.push_back(make(command, schema.value("items", json::object()), member, depth + 1));
      }
      return items;
    }
    json object = json::object();
    const json properties = schema.value("properties", json::object());
    for (const json& name : schema.value("required", json::array())) {
      if (properties.contains(name)) object[name] = make(command, properties[name], name, depth + 1);
    }
    return object;
  }

private:
  fs::path folder_;
  std::map<std::string, std::string> files_;
};

class DocumentRoads : public CoreSession {
protected:
  void SetUp() override {
    std::ofstream(release) << "";
    core = std::make_unique<Core>(std::map<std::string, std::string>{{"KELVO_TEST_BESIDE_RELEASE", release.string()}},
                                  geometry_core_binary());
    launch({"--allow-remote-shutdown"});
  }

  // A plate drilled with a grid of holes, the mesh of a sphere and a freeform box, saved; the
  // document the commands are tried on.
  void build_document() {
    result_of("doc.new", {{"name", "Roads"}});
    const std::string plate = result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 5}})["bodyId"];
    const std::string top = result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 5}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", top}})["sketchId"];
    json points = json::array();
    for (int i = 0; i < 12; ++i) points.push_back({{"type", "point"}, {"start", xy(6 + 9 * (i % 6), 12 + 16 * (i / 6))}});
    result_of("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
    json drilled = json::array();
    for (int i = 0; i < 12; ++i) drilled.push_back("cu:" + sketch.substr(3) + "." + std::to_string(i));
    result_of("feature.hole", {{"points", drilled}, {"diameter", 3}, {"depth", -5}});
    const std::string sphere = result_of("body.sphere", {{"radius", 8}, {"origin", xyz(0, 80, 0)}})["bodyId"];
    result_of("body.to_mesh", {{"body", sphere}, {"tolerance", 0.5}});
    result_of("body.subdiv_box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(0, -40, 0)}});
    EXPECT_EQ(plate, "bd:1");
    result_of("doc.save", {{"path", saved.string()}});
  }

  // The holds of work beside the command thread, as another client is told of them.
  json holds(test::WsClient& watcher) { return ok(watcher, "query.test_pending")["result"]["holds"]; }

  test::TempDir scratch;
  fs::path release = scratch / "release";
  fs::path saved = scratch / "roads.kelvo";
};

TEST_F(DocumentRoads, WhatStaysOnTheCommandThreadIsTheOneList) {
  std::map<std::string, std::string> staying;
  std::set<std::string> roads;
  const json commands = result_of("query.test_roads")["commands"];
  for (const json& command : commands) {
    roads.insert(command["road"].get<std::string>());
    if (command["road"] != "document" && command["road"] != "own") staying[command["name"]] = command["road"];
  }
  EXPECT_EQ(staying, stay_on_command_thread);
  EXPECT_EQ(roads, (std::set<std::string>{"document", "own", "session", "tabs", "view", "records"}));
}

TEST_F(DocumentRoads, EveryCommandOfADocumentLeavesOthersAnsweredAndItsOwnLaterCommandsInOrder) {
  build_document();
  // A recording of this very session, as a crashed one's would lie beside it, for a recovery to
  // bring back.
  ASSERT_FALSE(core->journals().empty());
  const fs::path recording = core->journal / "crashed.jsonl";
  fs::copy_file(core->journals().front(), recording);
  const MinimalArguments arguments(scratch.path(), {{"doc.open", saved.string()}, {"doc.recover", recording.string()}});
  const json commands = result_of("query.test_roads")["commands"];
  for (const json& listed : commands) {
    const std::string name = listed["name"];
    const std::string road = listed["road"];
    if (road != "document" && road != "own") continue;
    // The test core's own commands are no part of the table: one of them waits minutes by design.
    if (name.find(".test_") != std::string::npos) continue;
    SCOPED_TRACE(name);
    // Each on connections of their own, which land on the document: no rate limit adds up.
    const std::unique_ptr<test::WsClient> working = core->connect();
    const std::unique_ptr<test::WsClient> other = core->connect();
    const std::string self = ok(*working, "query.connections")["result"]["self"];
    fs::remove(release);
    const std::string id = "road " + name;
    working->send(json{{"id", id}, {"cmd", name}, {"args", arguments.make(name, listed["schema"])}});
    working->send(json{{"id", "after " + name}, {"cmd", "query.version"}, {"args", json::object()}});
    // Its work is under way, and waits for the release file; a picture waits on a render provider,
    // and with none it is refused at once.
    if (!drawn_by_providers.contains(name)) {
      bool held = false;
      std::optional<json> early;
      ASSERT_TRUE(test::eventually([&] {
        const json pending = ask(*other, "query.test_pending")["result"]["holds"];
        for (const json& hold : pending) held = held || (hold["client"] == self && hold["command"] == name);
        if (!held) early = working->reply_to(id, std::chrono::milliseconds(0));
        return held || early;
      })) << "its work never started";
      ASSERT_FALSE(early) << "answered at once: " << *early;
    }
    // Another connection, on the document the work may be changing, is answered meanwhile.
    EXPECT_EQ(ask(*other, "query.version")["ok"], true);
    EXPECT_EQ(ask(*other, "query.documents")["ok"], true);
    const json made = ask(*other, "doc.new", {{"keepCurrent", true}});
    ASSERT_EQ(made["ok"], true) << made;
    EXPECT_EQ(ask(*other, "doc.close", {{"document", made["result"]["documentId"]}})["ok"], true);
    std::ofstream(release) << "";
    const std::vector<json> replies = next_replies(*working, 2);
    ASSERT_EQ(replies.size(), 2u) << "no answer";
    EXPECT_EQ(replies[0]["id"], id);
    EXPECT_EQ(replies[1]["id"], "after " + name);
    // Arguments the schema let through run to the handler: never a refusal of their shape.
    EXPECT_NE(replies[0].value("error", json::object()).value("code", ""), "SCHEMA_VALIDATION_FAILED") << replies[0];
  }
}

// A connection that arrives while another client's change works on the current document gets
// its own document whatever it asks, and only a change of that document is refused, naming it.
TEST_F(DocumentRoads, ANewcomerOnADocumentAChangeHoldsIsServed) {
  build_document();
  const std::string held = result_of("query.documents")["current"];
  fs::remove(release);
  client->send(json{{"id", "change"}, {"cmd", "body.box"}, {"args", {{"width", 1}, {"depth", 1}, {"height", 1}}}});
  const std::unique_ptr<test::WsClient> newcomer = core->connect();
  ASSERT_TRUE(test::eventually([&] { return !holds(*newcomer).empty(); }));
  EXPECT_EQ(ok(*newcomer, "query.documents")["result"]["current"], held);
  const json busy = ask(*newcomer, "body.box", {{"width", 2}, {"depth", 2}, {"height", 2}});
  EXPECT_EQ(busy["error"]["code"], "DOCUMENT_BUSY") << busy;
  EXPECT_EQ(busy["error"]["details"]["pending"], "body.box") << busy;
  EXPECT_EQ(busy["error"]["details"]["documentId"], held) << busy;
  // In place of the held document, a new one is opened beside it, which stays open.
  const json replaced = ok(*newcomer, "doc.new", {{"name", "Mine"}})["result"];
  EXPECT_EQ(replaced["replaced"], nullptr);
  EXPECT_EQ(replaced["kept"]["documentId"], held);
  EXPECT_NE(replaced["kept"]["message"].get<std::string>().find("body.box"), std::string::npos) << replaced;
  EXPECT_EQ(ok(*newcomer, "query.documents")["result"]["current"], replaced["documentId"]);
  ok(*newcomer, "core.switch_document", {{"document", held}});
  EXPECT_FALSE(client->reply_to("change", std::chrono::milliseconds(0)).has_value());
  std::ofstream(release) << "";
  const std::optional<json> change = client->reply_to("change");
  ASSERT_TRUE(change.has_value());
  EXPECT_EQ((*change)["ok"], true) << *change;
}

// The threads of a process now.
std::size_t threads_of(pid_t pid) {
  std::size_t count = 0;
  std::error_code ec;
  for (auto task = fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec);
       !ec && task != fs::directory_iterator(); task.increment(ec)) {
    ++count;
  }
  return count;
}

// Clients that came, changed a document each at once and left, closing their documents, leave the
// core idle with the threads it held before them: their documents' road workers go with them.
TEST_F(DocumentRoads, TheRoadWorkersOfDocumentsGoWithThem) {
  ok("doc.new", {{"name", "Before"}});
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const std::size_t before = threads_of(core->pid());
  constexpr int clients = 40;
  std::vector<std::unique_ptr<test::WsClient>> crowd;
  std::vector<std::string> documents;
  for (int i = 0; i < clients; ++i) {
    crowd.push_back(core->connect());
    documents.push_back(ok(*crowd.back(), "doc.new", {{"name", "Crowd"}, {"keepCurrent", true}})["result"]["documentId"]);
  }
  fs::remove(release);
  for (int i = 0; i < clients; ++i) {
    crowd[i]->send(json{{"id", "change"}, {"cmd", "body.box"}, {"args", {{"width", 2}, {"depth", 2}, {"height", 2}}}});
  }
  // All of them at work at once, each on a worker of its own.
  ASSERT_TRUE(test::eventually([&] {
    const json pending = ask("query.test_pending");
    return pending["result"].value("holds", json::array()).size() == static_cast<std::size_t>(clients);
  }));
  std::ofstream(release) << "";
  for (int i = 0; i < clients; ++i) {
    const std::optional<json> change = crowd[i]->reply_to("change");
    ASSERT_TRUE(change.has_value());
    EXPECT_EQ((*change)["ok"], true) << *change;
    ok(*crowd[i], "doc.close", {{"document", documents[i]}});
  }
  crowd.clear();
  ASSERT_TRUE(test::eventually([&] { return threads_of(core->pid()) == before; }))
      << threads_of(core->pid()) << " threads, " << before << " before";
  // The road is there still for the document left open.
  EXPECT_EQ(ask("body.box", {{"width", 3}, {"depth", 3}, {"height", 3}})["ok"], true);
}

}  // namespace
}  // namespace kelvo::e2e
