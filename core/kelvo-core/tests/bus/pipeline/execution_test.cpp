#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <thread>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/session_work.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "document/naming.hpp"
#include "kernel/operation_budget.hpp"
#include "registry_commands.hpp"
#include "replay/rebuild_cache.hpp"

namespace kelvo::bus {
namespace {

using test::BusFixture;
using test::call;
namespace fs = std::filesystem;

const json open_schema = {{"type", "object"}, {"properties", {{"preview", {{"type", "boolean"}}}}}};

// Answered at once on the command thread, whose road these tests follow.
CommandDef test_command(std::string name, CommandClass command_class, Handler handler, json schema = open_schema) {
  return {.name = std::move(name), .schema = std::move(schema), .handler = std::move(handler),
          .command_class = command_class, .road = Road::records};
}

// Test-only commands: a document edit, a save, a pause switch and handlers that misbehave.
void add_test_commands(Registry& registry) {
  registry.add(test_command("doc.test_new", CommandClass::recorded, [](Context& context) {
    DocumentSlot& slot = context.document_slot();
    slot.document.emplace("Part", "mm");
    ++slot.generation;
    return Outcome::success({{"documentId", slot.document->id()}}, {Event{"document.changed", json::object()}});
  }));
  registry.add(test_command("doc.test_edit", CommandClass::recorded, [](Context& context) {
    DocumentSlot& slot = context.document_slot();
    if (!slot.document) return Outcome::failure(Error{ErrorCode::no_document, "none", "", {}, {}, {}, {}, {}});
    slot.document->set_units(slot.document->units() == "mm" ? "in" : "mm");
    return Outcome::success({{"revision", slot.document->revision()}}, {Event{"geometry.changed", json::object()}});
  }));
  CommandDef road_edit = *registry.find("doc.test_edit");
  road_edit.name = "doc.test_road_edit";
  road_edit.road = Road::document;
  registry.add(std::move(road_edit));
  // Renames face 0 of body 1 out of existence, and labels two ids of its own.
  registry.add(test_command("doc.test_rename_face", CommandClass::recorded, [](Context& context) {
    // The body is put in by the test, not by a recorded step, so the idle keeping's replay of this
    // step from an empty document finds none and must be refused, not handed an index past the end.
    if (context.document_slot().document->bodies().empty())
      return Outcome::failure(Error{ErrorCode::invalid_argument, "no body", "", {}, {}, {}, {}, {}});
    context.document_slot().document->bodies().edit_at(
        0, [](doc::Body& body) { body.face_table.entries.edit(0).name = "ft:9/f#0"; });
    Outcome outcome = Outcome::success(json::object());
    outcome.labels = {{"fc:1.0", "from the handler"}, {"x:1", "label"}};
    return outcome;
  }));
  registry.add(test_command("doc.test_save", CommandClass::journaled, [](Context&) { return Outcome::success({{"saved", true}}); }));
  registry.add(test_command(
      "core.test_pause", CommandClass::other,
      [](Context& context) {
        context.session->work().pause.pause(context.connection->client_id(), "lunch", "");
        return Outcome::success({}, {pause_changed_event(context.session->work().pause, 0)});
      },
      json::object()));
  registry.add(test_command(
      "core.test_resume", CommandClass::other,
      [](Context& context) {
        const std::uint64_t released = context.session->work().pause.held;
        context.session->work().pause.clear();
        return Outcome::success({}, {pause_changed_event(context.session->work().pause, released)});
      },
      json::object()));
  registry.add(test::reading_command("query.test_throw", [](Context&) -> Outcome { throw std::runtime_error("boom"); }));
  registry.add(
      test::reading_command("query.test_echo", [](Context& context) { return Outcome::success({{"args", context.args}}); }));
  registry.add(test::reading_command("core.test_slow", [](Context&) {
    Outcome outcome = Outcome::success({{"answered", true}});
    outcome.logWarnings = {"core.test_slow took 1200 ms to draw"};
    return outcome;
  }));
  registry.add(test::reading_command("core.test_self", [](Context& context) {
    return Outcome::success({{"runsAs", context.command->name}, {"echoFound", context.registry->find("query.test_echo") != nullptr}});
  }));
}

// Frames to one client leave in order, so once the reply to a read-only query has come, every
// frame the server sent that client before it is in hand, and goes.
void drain_after_round_trip(kelvo::test::WsClient& client) {
  call(client, "round-trip", "query.test_echo");
  client.drain();
}

// The result of a command that must be accepted.
json accepted(kelvo::test::WsClient& client, const std::string& id, const std::string& command, json args) {
  const json reply = call(client, id, command, std::move(args));
  EXPECT_EQ(reply["ok"], true) << reply;
  return reply.value("result", json());
}

struct Execution : ::testing::Test {
  BusFixture bus;
  void SetUp() override {
    register_command_families(bus.registry);
    add_test_commands(bus.registry);
  }
};

// A malformed envelope's details name the first member at fault, what it must hold and what it held.
TEST_F(Execution, EnvelopeRefusals) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const auto fault = [](const char* member, const char* expected, const char* got) {
    return json{{"member", member}, {"expected", expected}, {"got", got}};
  };
  struct Case {
    std::string frame;
    std::string id;
    std::string message_id;
    json details = nullptr;  // null: the refusal carries none
  } cases[] = {
      {"not json", "unknown", "bus.envelope.not_json"},
      {"[1,2]", "unknown", "bus.envelope.malformed", {{"expected", "object"}, {"got", "array"}}},
      {R"({"id":5,"cmd":"query.test_echo","args":{}})", "unknown", "bus.envelope.malformed",
       fault("id", "non-empty string", "number")},
      {R"({"id":"","cmd":"query.test_echo","args":{}})", "", "bus.envelope.malformed",
       fault("id", "non-empty string", "empty string")},
      {R"({"cmd":"query.test_echo","args":{}})", "unknown", "bus.envelope.malformed",
       fault("id", "non-empty string", "missing")},
      {R"({"id":"e0","command":"query.test_echo","args":{}})", "e0", "bus.envelope.malformed",
       fault("cmd", "string", "missing")},
      {R"({"id":"e1","cmd":"query.test_echo","args":[]})", "e1", "bus.envelope.malformed",
       fault("args", "object", "array")},
      {R"({"id":"e1","cmd":"query.test_echo"})", "e1", "bus.envelope.malformed", fault("args", "object", "missing")},
      {R"({"id":"e2","cmd":"query.test_echo","args":{},"confirm":false})", "e2", "bus.envelope.retired_confirm"},
      // A member no envelope has is no part a sender's reader and ours could disagree on: refused, named.
      {R"({"id":"u1","cmd":"query.test_echo","args":{},"extra":1})", "u1", "bus.envelope.unknown_member",
       {{"member", "extra"}}},
      {R"({"id":"u2","ID":"x","cmd":"query.test_echo","args":{}})", "u2", "bus.envelope.unknown_member",
       {{"member", "ID"}}},
      {R"({"confirm":true})", "unknown", "bus.envelope.retired_confirm"},
      {R"({"id":"e3","cmd":"nope.nothing","args":{}})", "e3", "bus.command.unknown"},
      {R"({"id":"e4","cmd":"","args":{}})", "e4", "bus.command.unknown"},
      {std::string(100000, '[') + std::string(100000, ']'), "unknown", "bus.envelope.too_deep"},
      // Too deep to be parsed, or cut short: the id is still read where it stands, and the depth named.
      {R"({"id":"d1","cmd":"query.test_echo","args":{"a":)" + std::string(600, '[') + std::string(600, ']') + "}}",
       "d1", "bus.envelope.too_deep"},
      {R"({"args":{"a":)" + std::string(600, '[') + std::string(600, ']') + R"(},"cmd":"query.test_echo","id":"d2"})",
       "d2", "bus.envelope.too_deep"},
      // Just within the depth the core reads, the frame is read and answered.
      {R"({"id":"d0","cmd":"nope.deep","args":{"a":)" + std::string(510, '[') + std::string(510, ']') + "}}",
       "d0", "bus.command.unknown"},
      {R"({"cmd":"query.test_echo","id":"d3","args":{"a":)", "d3", "bus.envelope.not_json"},
      {R"({"args":{"id":"inner"},"id":7,"cmd":[)", "unknown", "bus.envelope.not_json"},
      // A member given twice runs neither, answered under the first id given, naming the member.
      {R"({"id":"t1","id":"t2","cmd":"query.test_echo","args":{}})", "t1", "bus.envelope.member_twice",
       {{"member", "id"}}},
      {R"({"id":"t3","cmd":"query.test_echo","cmd":"doc.test_new","args":{}})", "t3", "bus.envelope.member_twice",
       {{"member", "cmd"}}},
      {R"({"id":"t4","cmd":"query.test_echo","args":{},"args":{"x":1}})", "t4", "bus.envelope.member_twice",
       {{"member", "args"}}},
      {R"({"id":"t5","cmd":"query.test_echo","args":{"width":1,"width":-5}})", "t5", "bus.envelope.member_twice",
       {{"member", "args.width"}}},
      {R"({"id":"t6","cmd":"query.test_echo","args":{"at":[{"x":1,"x":1}]}})", "t6", "bus.envelope.member_twice",
       {{"member", "args.at[0].x"}}},
      // A number no double holds is named where it stands, the frame being otherwise valid JSON.
      {R"({"id":"h1","cmd":"query.test_echo","args":{"x":1e400}})", "h1", "bus.envelope.number_too_large",
       {{"member", "args.x"}}},
      {R"({"id":"h2","cmd":"query.test_echo","args":{"xs":[1,-2E+999]}})", "h2", "bus.envelope.number_too_large",
       {{"member", "args.xs[1]"}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.frame.substr(0, 80));
    client->send_text(c.frame);
    std::optional<json> reply = client->next_json();
    ASSERT_TRUE(reply);
    EXPECT_EQ((*reply)["id"], c.id);
    EXPECT_EQ((*reply)["ok"], false);
    const json& error = (*reply)["error"];
    EXPECT_EQ(error["messageId"], c.message_id);
    EXPECT_EQ(error.value("details", json()), c.details) << error;
    if (c.message_id == "bus.envelope.malformed") {
      EXPECT_EQ(error["message"], "The request was not a well-formed command envelope.");
      EXPECT_EQ(error["code"], "BAD_REQUEST");
    }
    if (c.message_id == "bus.envelope.too_deep") {
      EXPECT_EQ(error["code"], "BAD_REQUEST");
      EXPECT_EQ(error["messageArgs"], json({{"limit", 512}}));
    }
    if (c.message_id == "bus.envelope.member_twice" || c.message_id == "bus.envelope.number_too_large" ||
        c.message_id == "bus.envelope.unknown_member") {
      EXPECT_EQ(error["code"], "BAD_REQUEST");
      EXPECT_NE(error["message"].get<std::string>().find(c.details["member"].get<std::string>()), std::string::npos)
          << error;
    }
  }
  // Nothing a refused frame named ran: doc.test_new, given as a second cmd, made no document.
  EXPECT_EQ(call(*client, "q", "doc.test_edit")["error"]["code"], "NO_DOCUMENT");
  json unknown = call(*client, "e5", "Nope.x");
  EXPECT_EQ(unknown["error"]["code"], "UNKNOWN_COMMAND");
  EXPECT_EQ(unknown["error"]["messageArgs"], json({{"command", "Nope.x"}}));
  EXPECT_EQ(call(*client, "ok", "query.test_echo", {{"x", 1}})["result"]["args"], json({{"x", 1}}));
}

TEST_F(Execution, RateLimitCountsEveryFrameButCoreCommands) {
  std::atomic<std::int64_t> now{1000};
  bus.options.clock_ms = [&] { return now.load(); };
  bus.options.bucket_capacity = 3;
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(call(*client, "c" + std::to_string(i), "core.test_resume")["ok"]);
  client->send_text("not json");
  client->send_text("[]");
  client->send(json{{"id", "u"}, {"cmd", "core.unknown"}, {"args", json::object()}});
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(client->next_json());
  json limited = call(*client, "x", "query.test_echo");
  EXPECT_EQ(limited["error"]["code"], "RATE_LIMITED");
  EXPECT_EQ(limited["error"]["details"], json({{"retryAfterMs", 10}}));
  EXPECT_EQ(limited["error"]["message"], "Too many commands in too short a window; query.test_echo was not run.");
  EXPECT_EQ(limited["error"]["hint"], "Wait 10 ms, then resume. A sustained rate under 100 commands a second is never limited.");
  client->send_text("junk");
  EXPECT_EQ((*client->next_json())["error"]["message"], "Too many commands in too short a window; the frame was not processed.");
  now += 10;
  EXPECT_TRUE(call(*client, "y", "query.test_echo")["ok"]);
}

TEST_F(Execution, ThreeHundredPassThenTheNextWaits) {
  std::atomic<std::int64_t> now{0};
  bus.options.clock_ms = [&] { return now.load(); };
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  for (int i = 0; i < 301; ++i) client->send(json{{"id", std::to_string(i)}, {"cmd", "query.test_echo"}, {"args", json::object()}});
  for (int i = 0; i < 300; ++i) ASSERT_EQ((*client->reply_to(std::to_string(i)))["ok"], true) << i;
  EXPECT_EQ((*client->reply_to("300"))["error"]["details"]["retryAfterMs"], 10);
}

TEST_F(Execution, QueryCommandsPagesTheRegistry) {
  // Filled past the registry, whatever it holds, so that every page is a full one but the last.
  const std::uint64_t filled = bus.registry.size() + 50;
  while (bus.registry.size() < filled) {
    bus.registry.add(test_command("body.filler_" + std::to_string(bus.registry.size()), CommandClass::recorded, nullptr,
                                  json::object()));
  }
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  json page = call(*client, "p1", "query.commands")["result"];
  EXPECT_EQ(page["commandCount"], 50);
  EXPECT_EQ(page["total"], filled);
  EXPECT_EQ(page["truncated"], true);
  std::vector<std::string> names;
  for (int n = 2; page["truncated"] == true; ++n) {
    for (const json& row : page["commands"]) names.push_back(row["name"]);
    page = call(*client, "p" + std::to_string(n), "query.commands", {{"cursor", page["nextCursor"]}, {"limit", 1}})["result"];
  }
  for (const json& row : page["commands"]) names.push_back(row["name"]);
  EXPECT_EQ(names.size(), filled);
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));

  EXPECT_EQ(call(*client, "f1", "query.commands", {{"filter", "QUERY.TEST"}})["result"]["matched"], 2);
  json quoted = call(*client, "f2", "query.commands", {{"filter", "\"\\"}, {"limit", 1}})["result"];
  EXPECT_EQ(quoted["matched"], 0);
  const std::string cursor = encode_commands_cursor({"\"\\", filled, 1, 0});
  EXPECT_EQ(call(*client, "f3", "query.commands", {{"cursor", cursor}})["result"]["matched"], 0);
  EXPECT_EQ(call(*client, "f4", "query.commands", {{"cursor", "forged!"}})["error"]["messageId"], "page_cursor.not_issued");
  // A page of none would name itself as the next page: a client following cursors would never stop.
  const std::string empty_pages = encode_commands_cursor({"", filled, 0, 0});
  EXPECT_EQ(call(*client, "f4b", "query.commands", {{"cursor", empty_pages}})["error"]["messageId"],
            "page_cursor.not_issued");
  json changed = call(*client, "f5", "query.commands", {{"cursor", encode_commands_cursor({"", 7, 50, 0})}})["error"];
  EXPECT_EQ(changed["messageId"], "page_cursor.command_set_changed");
  EXPECT_EQ(changed["messageArgs"], json({{"issued", 7}, {"now", filled}}));
  EXPECT_EQ(call(*client, "f6", "query.commands", {{"limit", 201}})["error"]["code"], "SCHEMA_VALIDATION_FAILED");
}

TEST_F(Execution, RecordsJournalsAndRoutesByDocument) {
  // cl:1 and cl:2 share the first slot; cl:3 works on a second slot without a document.
  bus.session.documents.emplace_back();
  bus.session.slot_index["cl:3"] = 1;
  ASSERT_TRUE(bus.start());
  auto editor = bus.connect();
  auto watcher = bus.connect();
  auto elsewhere = bus.connect();
  // A client joins the roster only after its handshake has answered it: until the first has heard of
  // the third, the roster's news could still reach it after its drain below.
  for (std::optional<json> roster = editor->next_event("connections.changed");
       roster && (*roster)["payload"]["clients"].size() < 3; roster = editor->next_event("connections.changed")) {
  }
  const std::string document_id = call(*editor, "n", "doc.test_new")["result"]["documentId"];
  for (auto* client : {editor.get(), watcher.get(), elsewhere.get()}) drain_after_round_trip(*client);

  json edited = call(*editor, "e1", "doc.test_edit", {{"expressions", json::object()}});
  EXPECT_EQ(edited["events"][0]["payload"]["documentId"], document_id);
  std::vector<std::string> watcher_saw, elsewhere_saw;
  for (int i = 0; i < 3; ++i) watcher_saw.push_back((*watcher->next_json())["type"]);
  for (int i = 0; i < 2; ++i) elsewhere_saw.push_back((*elsewhere->next_json())["type"]);
  EXPECT_EQ(watcher_saw, (std::vector<std::string>{"ai.activity_changed", "ai.activity_changed", "geometry.changed"}));
  EXPECT_EQ(elsewhere_saw, (std::vector<std::string>{"ai.activity_changed", "ai.activity_changed"}));
  EXPECT_EQ(editor->drain(), std::vector<std::string>{});

  call(*editor, "e2", "doc.test_edit", {{"preview", true}});
  call(*editor, "e3", "doc.test_save");
  bus.stop();

  const auto& timeline = bus.session.documents[0].timeline;
  ASSERT_EQ(timeline.size(), 2u);
  EXPECT_EQ(timeline[1].command, "doc.test_edit");
  EXPECT_EQ(timeline[1].seq, 2u);
  EXPECT_EQ(timeline[1].clientId, "cl:1");
  EXPECT_EQ(timeline[1].revision, 1u);
  EXPECT_EQ(timeline[1].args, json({{"expressions", json::object()}}));
  std::vector<std::string> commands;
  for (const auto& record : bus.journaled()) commands.push_back(record.command);
  EXPECT_EQ(commands, (std::vector<std::string>{"doc.test_new", "doc.test_edit", "doc.test_save"}));
}

// Each journal line names the document it ran in, and the lines that open, copy, save, close or
// move between documents say so; commands that move nothing leave no line of their own.
// A change whose work went on its document's road is active to the others from its start to its
// answer, and they are told so once each way, as for the same change answered at once.
TEST_F(Execution, AChangeOnItsRoadIsAnnouncedAsOneAnsweredAtOnce) {
  ASSERT_TRUE(bus.start());
  auto editor = bus.connect();
  auto watcher = bus.connect();
  for (std::optional<json> roster = editor->next_event("connections.changed");
       roster && (*roster)["payload"]["clients"].size() < 2; roster = editor->next_event("connections.changed")) {
  }
  accepted(*editor, "n", "doc.test_new", json::object());
  std::map<std::string, std::vector<json>> seen;
  for (const std::string command : {"doc.test_edit", "doc.test_road_edit"}) {
    for (auto* client : {editor.get(), watcher.get()}) drain_after_round_trip(*client);
    accepted(*editor, command, command, {{"expressions", json::object()}});
    drain_after_round_trip(*editor);
    // The watcher's frames before its own round trip's reply are all those the change sent it.
    watcher->send(json{{"id", "after-" + command}, {"cmd", "query.test_echo"}, {"args", json::object()}});
    for (std::optional<json> frame = watcher->next_json(); frame && !frame->contains("id"); frame = watcher->next_json()) {
      seen[command].push_back({(*frame)["type"], (*frame)["payload"].value("active", json())});
    }
  }
  ASSERT_EQ(seen["doc.test_edit"].size(), 3u) << json(seen["doc.test_edit"]);
  EXPECT_EQ(seen["doc.test_road_edit"], seen["doc.test_edit"]);
}

TEST_F(Execution, JournalLinesSayWhereAmongTheOpenDocumentsTheyRan) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const auto made = [&](const std::string& id, const std::string& command, json args = json::object()) {
    return accepted(*client, id, command, std::move(args)).value("documentId", std::string());
  };
  const std::string first = made("n1", "doc.new");
  const std::string second = made("n2", "doc.new", {{"keepCurrent", true}});
  made("s1", "core.switch_document", {{"document", first}});
  made("s2", "core.switch_document", {{"document", first}});
  const std::string copy = made("c", "core.duplicate_document", {{"name", "Copy"}});
  const std::string file = (bus.dir / "copy.kelvo").string();
  made("v", "doc.save", {{"path", file}});
  // A checkpoint copy leaves the document its own file: it moves nothing.
  made("k", "doc.save", {{"path", (bus.dir / "checkpoint.kelvo").string()}, {"keepName", true}});
  made("x", "doc.close", {{"document", second}});
  made("q", "query.documents");
  bus.stop();

  using Tabs = std::optional<std::vector<std::string>>;
  const std::vector<std::pair<std::string, journal::Placement>> expected = {
      {"doc.new", {first, Tabs({first}), "", "", ""}},
      {"doc.new", {second, Tabs({first, second}), "", "", ""}},
      {"core.switch_document", {first, std::nullopt, "", "", ""}},
      {"core.duplicate_document", {copy, Tabs({first, second, copy}), first, "", ""}},
      {"doc.save", {copy, std::nullopt, "", file, "copy"}},
      {"doc.close", {copy, Tabs({first, copy}), "", "", ""}},
  };
  std::vector<std::pair<std::string, journal::Placement>> lines;
  for (const journal::Record& record : bus.journaled()) {
    // Every line here leaves its document writable and with nothing unsaved; the marks are compared
    // on their own, the placement beside them.
    EXPECT_EQ(record.place.readOnly, false) << record.command;
    EXPECT_EQ(record.place.unsaved, false) << record.command;
    journal::Placement place = record.place;
    place.readOnly.reset();
    place.unsaved.reset();
    lines.emplace_back(record.command, std::move(place));
  }
  EXPECT_EQ(lines, expected);
  EXPECT_EQ(bus.journaled()[3].args, json({{"name", "Copy"}}));
}

// What the caller's document's road kept ahead of its next edit, as the document stands now (null
// while nothing is), how many documents' keepings are under way and how many idle documents wait for
// their turn, and with {"states": true} the states their rebuilds may start from.
CommandDef kept_ahead_command() {
  return test::reading_command("query.test_kept_ahead", [](Context& context) {
    const Session& session = *context.session;
    const DocumentSlot& slot = context.document_slot();
    json now = nullptr;
    const DocumentRoad* road = road_of(slot);
    if (road && road->idle.kept_at == standing_of(slot)) now = {{"records", road->idle.records}, {"kept", road->idle.kept}};
    // Open documents neither kept ahead as they stand nor being kept, and what all of them keep.
    std::size_t waiting = 0;
    std::size_t states = 0;
    for (const DocumentSlot& open : session.documents) {
      if (!open.document || open.held) continue;
      const DocumentRoad* kept = road_of(open);
      if (const std::shared_ptr<const RebuildCache> snapshot = kept ? kept->states() : nullptr) states += snapshot->kept_states();
      if (!kept || (!kept->idle.under_way && kept->idle.kept_at != standing_of(open))) ++waiting;
    }
    json result = {{"now", now}, {"underWay", session.work().states_ahead.under_way}, {"waiting", waiting}};
    if (context.args.value("states", false)) result["states"] = states;
    return Outcome::success(std::move(result));
  });
}

// Once its document stood unchanged for a poll, its road keeps the states the next edit's rebuild
// starts from, every record of them, while a client asking without a pause leaves the core never
// idle: that edit then runs only the record it changed.
TEST_F(Execution, AnIdleDocumentKeepsTheStatesItsNextEditStartsFrom) {
  bus.registry.add(kept_ahead_command());
  // Asked again and again until it is so, however long that takes.
  bus.options.rate_limit = false;
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const auto box = [](double size) {
    return json{{"width", size}, {"depth", size}, {"height", size}, {"origin", {{"x", 3 * size}, {"y", 0}, {"z", 0}}}};
  };
  int asked = 0;
  const auto kept_ahead = [&](json args = json::object()) {
    return call(*client, "k" + std::to_string(++asked), "query.test_kept_ahead", std::move(args))["result"];
  };
  const json all_four = {{"records", 4}, {"kept", 4}};
  ASSERT_EQ(call(*client, "n", "doc.new")["ok"], true);
  for (int i = 1; i <= 3; ++i) ASSERT_EQ(call(*client, "b" + std::to_string(i), "body.box", box(i))["ok"], true);
  ASSERT_TRUE(kelvo::test::eventually([&] { return kept_ahead()["now"] == all_four; }));
  EXPECT_EQ(kept_ahead({{"states", true}})["states"], 4u);
  const json edited = call(*client, "e", "feature.edit", {{"feature", "ft:3"}, {"arguments", box(4)}});
  ASSERT_EQ(edited["ok"], true) << edited;
  EXPECT_EQ(edited["result"]["replayed"], 4u);
  EXPECT_EQ(edited["result"]["ran"], 1u) << edited;
  // Keeping after the rebuild finds every state the rebuild kept: an edit costs one replay, not two.
  ASSERT_TRUE(kelvo::test::eventually([&] { return kept_ahead()["now"] == all_four; }));
  EXPECT_EQ(kept_ahead({{"states", true}})["states"], 5u);
}

// How often a replay ran feature.test_counted, by its mark.
struct Replays {
  std::mutex mutex;
  std::map<std::string, int> of;
};

// A recorded step that does nothing live; replayed, it counts itself under its mark, and one marked
// "held" lasts while the `hold` file is there, until its work is asked to stop; one marked
// "stubborn" lasts while the file is there whatever is asked, as kernel work that looks at its stop
// seldom.
CommandDef counted_replays_command(const fs::path& hold, std::shared_ptr<Replays> replays) {
  return test_command("feature.test_counted", CommandClass::recorded, [hold, replays](Context& context) {
    if (!context.replay) return Outcome::success(json::object());
    const std::string mark = context.args.value("mark", std::string());
    {
      std::lock_guard lock(replays->mutex);
      ++replays->of[mark];
    }
    while ((mark == "held" || mark == "stubborn") && fs::exists(hold)) {
      if (mark == "held" && kernel::budget_spent("the test hold")) return Outcome::failure(Error{ErrorCode::cancelled, "stopped", "", {}, {}, {}, {}, {}});
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return Outcome::success(json::object());
  }, json{{"type", "object"}});
}

// Documents left idle together take turns at being kept ahead, a few at once, until every one is.
TEST_F(Execution, DocumentsLeftIdleTogetherAreKeptAheadAFewAtATime) {
  const fs::path hold = bus.dir / "hold";
  std::ofstream(hold) << "";
  bus.registry.add(counted_replays_command(hold, std::make_shared<Replays>()));
  bus.registry.add(kept_ahead_command());
  // Asked again and again until it is so, however long that takes.
  bus.options.rate_limit = false;
  ASSERT_TRUE(bus.start());
  std::vector<std::unique_ptr<kelvo::test::WsClient>> clients;
  int asked = 0;
  const auto ask = [&](kelvo::test::WsClient& on, const std::string& command, json args = json::object()) {
    return call(on, "r" + std::to_string(++asked), command, std::move(args));
  };
  for (int i = 0; i < 6; ++i) {
    clients.push_back(bus.connect());
    ASSERT_EQ(ask(*clients.back(), "doc.new", {{"keepCurrent", true}})["ok"], true);
    ASSERT_EQ(ask(*clients.back(), "feature.test_counted", {{"mark", "held"}})["ok"], true);
  }
  // Each keeping lasts while the hold file is there: as many as may run at once are under way, and
  // the other documents wait for their turn.
  std::size_t most_at_once = 0;
  json turns;
  const auto under_way = [&] {
    turns = ask(*clients.front(), "query.test_kept_ahead")["result"];
    most_at_once = std::max(most_at_once, turns["underWay"].get<std::size_t>());
    return turns["underWay"].get<std::size_t>();
  };
  ASSERT_TRUE(kelvo::test::eventually([&] { return under_way() == 2 && turns["waiting"] == 4; })) << turns;
  fs::remove(hold);
  const json all = {{"records", 2}, {"kept", 2}};
  ASSERT_TRUE(kelvo::test::eventually([&] {
    under_way();
    return std::all_of(clients.begin(), clients.end(),
                       [&](const auto& client) { return ask(*client, "query.test_kept_ahead")["result"]["now"] == all; });
  }));
  EXPECT_EQ(most_at_once, 2u);
}

// A change of the document takes the states its road's keeping kept so far at once, without
// waiting for the record that keeping has in flight, which is dropped; the next idle spell goes on
// from that record, running none of those it kept before.
TEST_F(Execution, AKeepingOvertakenByAChangeGoesOnWhereItEnded) {
  const fs::path hold = bus.dir / "hold";
  std::ofstream(hold) << "";
  // However the test ends, the stubborn record lets its worker go before the bus stops.
  const std::shared_ptr<void> released(nullptr, [hold](void*) { fs::remove(hold); });
  auto replays = std::make_shared<Replays>();
  bus.registry.add(counted_replays_command(hold, replays));
  bus.registry.add(test::reading_command("query.test_replays", [=](Context&) {
    std::lock_guard lock(replays->mutex);
    return Outcome::success(json(replays->of));
  }));
  bus.registry.add(kept_ahead_command());
  // Asked again and again until it is so, however long that takes.
  bus.options.rate_limit = false;
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  int asked = 0;
  const auto ask = [&](const std::string& command, json args = json::object()) {
    return call(*client, "r" + std::to_string(++asked), command, std::move(args));
  };
  const json box = {{"width", 1}, {"depth", 1}, {"height", 1}};
  ASSERT_EQ(ask("doc.new")["ok"], true);
  ASSERT_EQ(ask("feature.test_counted", {{"mark", "once"}})["ok"], true);
  ASSERT_EQ(ask("feature.test_counted", {{"mark", "stubborn"}})["ok"], true);
  ASSERT_EQ(ask("body.box", box)["ok"], true);
  ASSERT_TRUE(kelvo::test::eventually([&] { return ask("query.test_replays")["result"].value("stubborn", 0) >= 1; }));
  const json changed = ask("body.box", box);
  ASSERT_EQ(changed["ok"], true) << changed;
  // The record is still in flight, and the states of the two before it are home.
  const json meanwhile = ask("query.test_kept_ahead", {{"states", true}})["result"];
  EXPECT_EQ(meanwhile["underWay"], 1u) << meanwhile;
  EXPECT_EQ(meanwhile["states"], 2u) << meanwhile;
  fs::remove(hold);
  const json all = {{"records", 5}, {"kept", 5}};
  ASSERT_TRUE(kelvo::test::eventually([&] { return ask("query.test_kept_ahead")["result"]["now"] == all; }));
  const json counts = ask("query.test_replays")["result"];
  EXPECT_EQ(counts["once"], 1) << counts;
  EXPECT_EQ(counts["stubborn"], 2) << counts;
}

TEST_F(Execution, RecordsTheReferenceKeysOfItsArgumentsBeforeTheHandlerRuns) {
  doc::Document& document = bus.session.documents[0].document.emplace("Part", "mm");
  doc::Body body;
  body.number = 1;
  body.id = "bd:1";
  body.face_names = {"Top"};
  body.apply_face_step(naming::new_body_step(5, 1, naming::ElementKind::face));
  document.bodies().put(std::move(body));
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  EXPECT_TRUE(call(*client, "r", "doc.test_rename_face", {{"faces", {"fc:1.0", "fc:7.0"}}})["ok"]);
  EXPECT_TRUE(call(*client, "p", "doc.test_rename_face", {{"faces", {"fc:1.0"}}, {"preview", true}})["ok"]);
  bus.stop();

  const auto& timeline = bus.session.documents[0].timeline;
  ASSERT_EQ(timeline.size(), 1u);
  const std::map<std::string, std::string> expected = {{"fc:1.0", "ft:5/f:a30331a0f8db7e69"}, {"x:1", "label"}};
  EXPECT_EQ(timeline[0].refs, expected);
  ASSERT_EQ(bus.journaled().size(), 1u);
  EXPECT_EQ(bus.journaled()[0].refs, expected);
}

TEST_F(Execution, LongArgumentsAreCutInTheDebugLog) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  call(*client, "long", "query.test_echo", {{"x", std::string(3000, 'a')}});
  bus.stop();
  bool found = false;
  for (const std::string& line : bus.log_lines()) {
    if (!line.starts_with("query.test_echo args=")) continue;
    found = true;
    EXPECT_EQ(line.size(), std::string("query.test_echo args=").size() + 2000 + std::string("...(truncated)").size());
    EXPECT_TRUE(line.ends_with("...(truncated)"));
  }
  EXPECT_TRUE(found);
}

TEST_F(Execution, AHandlersWarningsFollowItsLineInTheLog) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  EXPECT_EQ(call(*client, "slow", "core.test_slow")["result"], json({{"answered", true}}));
  ASSERT_TRUE(bus.wait_for_log("took 1200 ms to draw"));
  bus.stop();
  const std::vector<log::Record> records = bus.log_records();
  const auto at = [&](std::string_view part) {
    return std::find_if(records.begin(), records.end(),
                        [&](const log::Record& record) { return record.message.find(part) != std::string::npos; });
  };
  const auto ok = at("core.test_slow ok in");
  const auto warned = at("took 1200 ms to draw");
  ASSERT_NE(ok, records.end());
  ASSERT_NE(warned, records.end());
  EXPECT_LT(ok, warned);
  EXPECT_EQ(ok->level, log::info);
  EXPECT_EQ(warned->level, log::warning);
  EXPECT_EQ(warned->source, "slow");
}

// A change whose journal lines cannot be written is no step: the command is refused in the
// journal's words, and the caller's slot, its tabs included, is as it was; reads go on, and once the
// journal takes lines again so do changes.
TEST_F(Execution, AChangeTheJournalCannotTakeIsRefusedAndUndone) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const auto okay = [&](const std::string& id, const std::string& command, json args = json::object()) {
    return accepted(*client, id, command, std::move(args));
  };
  const std::string second = okay("n2", "doc.new", {{"name", "Second"}})["documentId"];
  okay("b2", "body.box", {{"width", 2}, {"depth", 2}, {"height", 2}});
  const std::string first = okay("n", "doc.new", {{"keepCurrent", true}})["documentId"];
  okay("b", "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
  const json before = {okay("d1", "query.documents"), okay("f1", "query.features"), okay("h1", "query.history")};
  const std::size_t lines = bus.journaled().size();
  bus.fail_journal("no space left on the device");
  struct Case {
    const char* command;
    json args;
  } cases[] = {
      {"body.box", {{"width", 4}, {"depth", 4}, {"height", 4}}},
      {"doc.undo", json::object()},
      {"doc.save", {{"path", (bus.dir / "named.kelvo").string()}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const json refused = call(*client, c.command, c.command, c.args);
    EXPECT_EQ(refused["ok"], false) << refused;
    EXPECT_EQ(refused["error"]["code"], "KERNEL_OP_FAILED");
    EXPECT_EQ(refused["error"]["messageId"], "bus.journal_not_written");
    EXPECT_EQ(refused["error"]["message"],
              std::string(c.command) + " was undone: the journal could not be written: no space left on the device");
    EXPECT_FALSE(refused.contains("events")) << refused;
    EXPECT_EQ(json({okay("d2", "query.documents"), okay("f2", "query.features"), okay("h2", "query.history")}), before);
  }
  EXPECT_EQ(bus.journaled().size(), lines);
  bus.fail_journal("");
  okay("b2", "body.box", {{"width", 4}, {"depth", 4}, {"height", 4}});
  EXPECT_EQ(okay("h3", "query.history")["steps"].size(), before[2]["steps"].size() + 1);
}

// A move between tabs only changes where its caller stands and which documents are open: while the
// journal takes no line it keeps its answer (one that opened or closed a document says it is not
// journaled yet), and its lines go in, in order, ahead of the next the journal takes.
TEST_F(Execution, AMoveBetweenTabsKeepsItsAnswerWhileTheJournalTakesNoLine) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const auto okay = [&](const std::string& id, const std::string& command, json args = json::object()) {
    return accepted(*client, id, command, std::move(args));
  };
  const std::string first = okay("n", "doc.new", {{"name", "First"}})["documentId"];
  okay("b", "body.box", {{"width", 1}, {"depth", 2}, {"height", 3}});
  const std::size_t lines = bus.journaled().size();
  bus.fail_journal("no space left on the device");
  const json made = okay("n2", "doc.new", {{"keepCurrent", true}});
  EXPECT_EQ(made["notJournaled"],
            "The journal could not be written (no space left on the device), so this change of which documents are "
            "open goes into it only once it can be: should the core stop before that, a recovery opens the documents "
            "as they were before it.");
  EXPECT_FALSE(okay("s", "core.switch_document", {{"document", first}}).contains("notJournaled"));
  EXPECT_TRUE(okay("c", "doc.close", {{"document", made["documentId"]}}).contains("notJournaled"));
  EXPECT_EQ(call(*client, "b2", "body.box", {{"width", 4}, {"depth", 4}, {"height", 4}})["error"]["messageId"],
            "bus.journal_not_written");
  EXPECT_EQ(bus.journaled().size(), lines);
  bus.fail_journal("");
  okay("b3", "body.box", {{"width", 5}, {"depth", 5}, {"height", 5}});
  const std::vector<journal::Record> after = bus.journaled();
  std::vector<std::string> commands;
  for (std::size_t i = lines; i < after.size(); ++i) commands.push_back(after[i].command);
  EXPECT_EQ(commands, (std::vector<std::string>{"doc.new", "core.switch_document", "doc.close", "body.box"}));
  EXPECT_EQ(after.back().place.document, first);
}

// Two cores may recover one recording at once: the one whose line the journal finds claimed by the
// other is undone and told which core has the work, not that its journal failed.
TEST_F(Execution, ARecoveryThatLosesItsRecordingToAnotherCoreNamesThatCore) {
  const std::filesystem::path folder = bus.dir / "journal";
  bus.session.settings().journal_folder = folder;
  std::filesystem::path recording;
  {
    auto lost = journal::open(journal::Options{folder, "", "test", 1});
    journal::Record made;
    made.command = "doc.new";
    made.place.document = "doc:1";
    made.place.tabs = std::vector<std::string>{"doc:1"};
    journal::Record box;
    box.command = "body.box";
    box.args = {{"width", 1}, {"depth", 1}, {"height", 1}};
    box.place.document = "doc:1";
    lost->append(std::vector<journal::Record>{made, box});
    recording = lost->path();
    journal::Writer::close(std::move(lost));
  }
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  const json before = accepted(*client, "d", "query.documents", json::object());
  bus.claim_recordings(LockFileInfo{LockState::held, "elsewhere", "ann", 4242, "2026-01-01T00:00:00Z", {}});
  const json refused = call(*client, "r", "doc.recover", {{"path", recording.string()}});
  EXPECT_EQ(refused["error"]["messageId"], "recovery_file.claimed") << refused;
  EXPECT_EQ(refused["error"]["messageArgs"]["host"], "elsewhere");
  EXPECT_EQ(refused["error"]["messageArgs"]["pid"], 4242);
  EXPECT_EQ(accepted(*client, "d2", "query.documents", json::object()), before);
}

// A line that only adds its record to the recipe costs a recovery what a later checkpoint's rebuild
// of that record would: a steady build of more records than the fewest lines between checkpoints
// writes none, however costly. Edits that rebuild the document are what a checkpoint spares, and a
// quiet core writes one after them.
TEST_F(Execution, ASteadyBuildWritesNoCheckpointAndAQuietCoreOneAfterEdits) {
  bus.options.checkpoint_lines = 4;
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  accepted(*client, "n", "doc.new", json::object());
  for (int i = 0; i < 12; ++i) {
    accepted(*client, "b" + std::to_string(i), "body.box", {{"width", 1}, {"depth", 1}, {"height", 1 + i}});
  }
  const auto checkpoints = [&] {
    const std::vector<journal::Record> lines = bus.journaled();
    return std::count_if(lines.begin(), lines.end(), [](const journal::Record& line) { return journal::is_checkpoint(line); });
  };
  EXPECT_EQ(checkpoints(), 0);
  accepted(*client, "s", "feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  EXPECT_TRUE(kelvo::test::eventually([&] { return checkpoints() == 1; }));
  const std::vector<journal::Record> lines = bus.journaled();
  EXPECT_TRUE(journal::is_checkpoint(lines.back()));
}

// A checkpoint the journal refuses (a full disk) is tried again once another line of its document
// is written, not at every idle moment: each try serialises and writes the whole document.
TEST_F(Execution, ARefusedQuietCheckpointIsTriedAgainOnlyAfterTheNextLine) {
  bus.options.checkpoint_lines = 4;
  bus.refuse_checkpoints(true);
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  accepted(*client, "n", "doc.new", json::object());
  accepted(*client, "b", "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  accepted(*client, "s1", "feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  EXPECT_TRUE(kelvo::test::eventually([&] { return bus.checkpoints_refused() == 1; }));
  bus.wait_for_polls(20);
  EXPECT_EQ(bus.checkpoints_refused(), 1);
  accepted(*client, "s2", "feature.suppress", {{"feature", "ft:1"}, {"suppressed", false}});
  EXPECT_TRUE(kelvo::test::eventually([&] { return bus.checkpoints_refused() == 2; }));
  bus.wait_for_polls(20);
  EXPECT_EQ(bus.checkpoints_refused(), 2);
  bus.refuse_checkpoints(false);
  accepted(*client, "s3", "feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  EXPECT_TRUE(kelvo::test::eventually([&] {
    const std::vector<journal::Record> lines = bus.journaled();
    return !lines.empty() && journal::is_checkpoint(lines.back());
  }));
  EXPECT_EQ(bus.checkpoints_refused(), 2);
}

TEST_F(Execution, AThrowingHandlerIsAnsweredAndNothingIsRecorded) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  json reply = call(*client, "t", "query.test_throw");
  EXPECT_EQ(reply["error"], json({{"code", "KERNEL_OP_FAILED"},
                                  {"hint", "Try smaller values or simpler inputs; the details field names the inputs involved."},
                                  {"message", "query.test_throw threw: boom"}}));
  EXPECT_TRUE(call(*client, "after", "query.test_echo")["ok"]);
}

TEST_F(Execution, PauseHoldsOthersReleasesInOrderAndChecksTheModel) {
  ASSERT_TRUE(bus.start());
  auto person = bus.connect();
  auto ai = bus.connect();
  call(*person, "n", "doc.test_new");
  person->drain();
  ai->drain();
  EXPECT_TRUE(call(*person, "p", "core.test_pause")["ok"]);
  ai->drain();

  ai->send(json{{"id", "h1"}, {"cmd", "doc.test_edit"}, {"args", json::object()}});
  std::optional<json> queued = ai->next_event("ai.command_queued");
  ASSERT_TRUE(queued);
  EXPECT_EQ((*queued)["payload"]["queued"], 1);
  EXPECT_EQ((*queued)["payload"]["queueLimit"], 64);
  EXPECT_EQ((*queued)["payload"]["pausedBy"], "cl:1");
  EXPECT_TRUE(call(*ai, "q", "query.test_echo")["ok"]);  // queries still run

  // The person edits meanwhile: commands held before the edit must not run on the changed model.
  EXPECT_TRUE(call(*person, "pe", "doc.test_edit")["ok"]);
  for (int i = 2; i <= 64; ++i) ai->send(json{{"id", "h" + std::to_string(i)}, {"cmd", "doc.test_edit"}, {"args", json::object()}});
  json refused = call(*ai, "h65", "doc.test_edit");
  EXPECT_EQ(refused["error"]["code"], "PAUSED_BY_USER");
  EXPECT_EQ(refused["error"]["message"], "AI control is paused and this client already has 64 commands queued.");

  call(*person, "r", "core.test_resume");
  json first = *ai->reply_to("h1");
  EXPECT_EQ(first["error"]["code"], "MODEL_CHANGED");
  EXPECT_EQ(first["error"]["details"], json({{"currentRevision", 1}, {"documentReplaced", false}, {"heldAtRevision", 0}}));
  for (int i = 2; i <= 64; ++i) {
    json reply = *ai->reply_to("h" + std::to_string(i));
    ASSERT_EQ(reply["ok"], true) << i;
    EXPECT_EQ(reply["result"]["revision"], i) << i;  // in arrival order, each on the last one's model
  }
}

TEST_F(Execution, PausingClientsDisconnectReleasesAndShutdownCancels) {
  ASSERT_TRUE(bus.start());
  auto person = bus.connect();
  auto ai = bus.connect();
  call(*ai, "n", "doc.test_new");
  call(*person, "p", "core.test_pause");
  ASSERT_TRUE(ai->next_event("ai.pause_changed"));
  ai->send(json{{"id", "h1"}, {"cmd", "doc.test_edit"}, {"args", json::object()}});
  ASSERT_TRUE(ai->next_event("ai.command_queued"));
  person->close();
  std::optional<json> lifted = ai->next_event("ai.pause_changed");
  ASSERT_TRUE(lifted);
  EXPECT_EQ(*lifted, json({{"payload", {{"paused", false}, {"released", 1}}}, {"type", "ai.pause_changed"}}));
  EXPECT_EQ((*ai->reply_to("h1"))["ok"], true);

  auto person2 = bus.connect();
  call(*person2, "p2", "core.test_pause");
  ai->send(json{{"id", "h2"}, {"cmd", "doc.test_edit"}, {"args", json::object()}});
  std::optional<json> queued = ai->next_event("ai.command_queued");
  ASSERT_TRUE(queued);
  EXPECT_EQ((*queued)["payload"]["commandId"], "h2");
  bus.stop();
  std::optional<json> cancelled = ai->reply_to("h2");
  ASSERT_TRUE(cancelled);
  EXPECT_EQ((*cancelled)["error"]["code"], "CANCELLED");
  EXPECT_EQ((*cancelled)["error"]["messageId"], "bus_server.shut_down_while_paused");
}

// Who is on which tab is kept per connection; one that left is forgotten there, or what every
// command copies would grow with each connection ever made.
TEST_F(Execution, AClientThatLeftIsForgottenAmongTheTabs) {
  ASSERT_TRUE(bus.start());
  auto watcher = bus.connect();
  drain_after_round_trip(*watcher);
  for (int i = 0; i < 3; ++i) {
    auto visitor = bus.connect();
    EXPECT_EQ(call(*visitor, "n" + std::to_string(i), "doc.new", {{"keepCurrent", true}})["ok"], true);
    visitor->close();
  }
  // The watcher is told of each arrival and each departure as the command thread takes it.
  for (int told = 0; told < 6; ++told) ASSERT_TRUE(watcher->next_event("connections.changed")) << told;
  bus.stop();
  EXPECT_TRUE(bus.session.slot_index.empty()) << bus.session.slot_index.size();
}

// A handler knows the command it runs as and every command of the core, for those that run others.
TEST_F(Execution, AHandlerSeesItsCommandAndTheRegistry) {
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  EXPECT_EQ(call(*client, "s", "core.test_self")["result"], json({{"runsAs", "core.test_self"}, {"echoFound", true}}));
}

TEST_F(Execution, RemoteShutdownAnswersThenStops) {
  std::atomic<bool> stop{false};
  bus.session.settings().stop_core = [&] { stop = true; };
  bus.registry.add(core_shutdown());
  ASSERT_TRUE(bus.start());
  auto client = bus.connect();
  EXPECT_EQ(call(*client, "s", "core.shutdown")["result"], json({{"stopping", true}}));
  EXPECT_TRUE(stop);
}

}  // namespace
}  // namespace kelvo::bus
