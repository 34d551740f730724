// Each document's kept rebuild states are its own, held by its road as a snapshot every job reads as
// it stands. Work beside the command thread on one document (a change on its road, a parameter's
// rebuild, an open, a recovery) takes nothing from them: that document keeps all it kept while the
// work is held and however it ends, and another document goes on rebuilding from its own. Which
// records ran and which were taken from kept states is read from the rebuild replies' counts, never
// from time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>

#include "bus/command/context.hpp"
#include "bus/session/document_road.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "bus_fixture.hpp"
#include "commands/command_families.hpp"
#include "fake_connection.hpp"
#include "pipeline/command_pipeline.hpp"
#include "replay/rebuild_cache.hpp"
#include "timeline_test_commands.hpp"

namespace kelvo::bus {
namespace {

namespace fs = std::filesystem;
using test::BusFixture;
using test::call;

enum class Ending { answered, refused, thrown, client_gone, stop };

const char* ending_name(Ending ending) {
  switch (ending) {
    case Ending::answered: return "answered";
    case Ending::refused: return "refused";
    case Ending::thrown: return "thrown";
    case Ending::client_gone: return "its client gone";
    case Ending::stop: return "the core stopping";
  }
  return "";
}

// The work a road does on document A, sent with the arguments that end it as asked (for a throw,
// a record it replays throws; for a refusal, the rebuild or the file refuses).
struct Work {
  const char* what;
  std::function<json(Ending ending)> envelope;
  // The steps it records after A's last growth once answered (a parameter's value is one), which
  // A's next edit of that growth runs again beside it.
  int records_after = 0;
};

// A core of its own for each case: the real commands, the test-only timeline records, one that throws
// while a marker file exists, and a reader of the work held and of what each document keeps.
struct Core {
  Core() {
    register_command_families(bus.registry);
    kelvo::test::register_timeline_test_commands(bus.registry);
    bus.registry.add({.name = "feature.test_throw",
                      .schema = json{{"type", "object"}},
                      .handler =
                          [this](Context&) {
                            if (fs::exists(marker)) throw std::runtime_error("the marker is there");
                            return Outcome::success(json::object());
                          },
                      .command_class = CommandClass::recorded});
    bus.registry.add({.name = "test.kept_states",
                      .schema = json{{"type", "object"}},
                      .readOnly = true,
                      .handler =
                          [](Context& context) {
                            Session& session = *context.session;
                            json kept = json::object();
                            for (const DocumentSlot& slot : session.documents) {
                              const DocumentRoad* road = road_of(slot);
                              const std::shared_ptr<const RebuildCache> states = road ? road->states() : nullptr;
                              if (states) kept[slot.document->name()] = states->kept_states();
                            }
                            return Outcome::success({{"kept", std::move(kept)},
                                                     {"holds", session.work().outside_reads.size()}});
                          },
                      .command_class = CommandClass::other,
                      .road = Road::session});
    // Nothing is kept ahead while the core idles: what is kept is what the rebuilds keep.
    bus.options.keeping_records = 0;
    bus.session.settings().journal_folder = bus.dir / "journal";
    fs::create_directories(bus.dir / "journal");
  }

  std::unique_ptr<kelvo::test::WsClient> client_let_through(std::string* id) {
    auto client = bus.connect();
    *id = call(*client, "who", "query.connections")["result"]["self"];
    // This client's own work never waits for the release file.
    std::ofstream(release.string() + "." + *id) << "";
    return client;
  }

  json ok(kelvo::test::WsClient& client, const std::string& command, json args = json::object()) {
    const json reply = call(client, "r" + std::to_string(++requests), command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return reply.value("result", json::object());
  }

  // A box grown twice; with `parameter`, the first growth by its value, and a record between them
  // that throws while the marker exists.
  void build(kelvo::test::WsClient& client, const std::string& name, bool parameter) {
    ok(client, "doc.new", {{"name", name}});
    if (parameter) ok(client, "param.create", {{"name", "w"}, {"expression", "1"}});
    ok(client, "body.test_box", {{"size", 10}});
    json grow = {{"body", "bd:1"}, {"by", 1}};
    if (parameter) grow["expressions"] = {{"by", "w"}};
    ok(client, "feature.test_grow", grow);
    if (parameter) ok(client, "feature.test_throw");
    ok(client, "feature.test_grow", {{"body", "bd:1"}, {"by", 1}});
  }

  // B's last growth edited to a new size: a rebuild from the states B kept runs that record alone.
  json edit_b(kelvo::test::WsClient& client) {
    return ok(client, "feature.edit", {{"feature", "ft:3"}, {"arguments", {{"body", "bd:1"}, {"by", ++b_growth}}}});
  }

  // The same edit run at once in the session, once the bus has stopped.
  json edit_b_at_once(const std::string& b) {
    test::FakeConnection connection(b);
    Context context;
    context.args = {{"feature", "ft:3"}, {"arguments", {{"body", "bd:1"}, {"by", ++b_growth}}}};
    context.session = &bus.session;
    context.connection = &connection;
    context.registry = &bus.registry;
    const DocumentStatesScope states(bus.session, bus.session.slot_for(b));
    const Outcome outcome = run_handler(*bus.registry.find("feature.edit"), context).outcome;
    EXPECT_TRUE(outcome.ok) << outcome.error.message;
    return outcome.result;
  }

  json kept(kelvo::test::WsClient& client) { return ok(client, "test.kept_states"); }
  std::string file(const std::string& name) const { return (bus.dir / name).string(); }

  // Files for the open and the recovery, made of A as it stands: its saved recipe, the same with
  // another first value (whose replay runs the record that throws, kept states or not), one that
  // makes no document, and a recording of A's work and one of nothing that builds.
  void write_files(kelvo::test::WsClient& a) {
    ok(a, "doc.save", {{"path", file("a.kelvo")}});
    const json saved = json::parse(kelvo::test::read_text(file("a.kelvo")));
    json other = saved;
    other["operations"][1]["args"]["expression"] = "5";
    std::ofstream(file("other.kelvo")) << other.dump();
    json nothing = saved;
    nothing["operations"] = json::array({saved["operations"][3]});
    std::ofstream(file("nothing.kelvo")) << nothing.dump();
    const std::string head =
        json{{"coreVersion", "1.0.0"}, {"journal", 1}, {"pid", 1}, {"startedAt", "2025-01-01T00:00:00Z"}}.dump() + "\n";
    std::string recording = head;
    std::string empty = head;
    for (std::size_t i = 0; i < saved["operations"].size(); ++i) {
      json line = saved["operations"][i];
      line["seq"] = i + 1;
      line["at"] = "2025-01-01T00:00:00.000Z";
      line["clientId"] = "cl:1";
      line["document"] = "dc:1";
      line["revision"] = i + 1;
      recording += line.dump() + "\n";
      if (i == 3) empty += line.dump() + "\n";
    }
    std::ofstream(bus.dir / "journal" / "crashed.jsonl") << recording;
    std::ofstream(bus.dir / "journal" / "nothing.jsonl") << empty;
  }

  BusFixture bus;
  fs::path release = std::getenv("KELVO_TEST_BESIDE_RELEASE");
  fs::path marker = bus.dir / "marker";
  int requests = 0;
  double b_growth = 1;
};

// The release file of whichever case runs, named by the one variable every core of this process
// reads: set before any bus starts, cleared after the last has stopped.
class DocumentStates : public ::testing::Test {
protected:
  static void SetUpTestSuite() { ::setenv("KELVO_TEST_BESIDE_RELEASE", released().c_str(), 1); }
  static void TearDownTestSuite() { ::unsetenv("KELVO_TEST_BESIDE_RELEASE"); }
  static const std::string& released() {
    static const kelvo::test::TempDir folder;
    static const std::string path = (folder / "release").string();
    return path;
  }
};

TEST_F(DocumentStates, WorkOnADocumentTakesNothingOfItsStatesOrAnothersWhileHeldAndHoweverItEnds) {
  const std::vector<Work> roads = {
      {"a change on its road",
       [](Ending ending) {
         // An edit of the first growth replays the throwing record after it.
         const json edit = ending == Ending::thrown
                               ? json{{"feature", "ft:2"}, {"arguments", {{"body", "bd:1"}, {"by", 3}}}}
                               : json{{"feature", "ft:3"},
                                      {"arguments", {{"body", "bd:1"}, {"by", ending == Ending::refused ? -1000 : 3}}}};
         return json{{"cmd", "feature.edit"}, {"args", edit}};
       }},
      {"a parameter's rebuild",
       [](Ending ending) {
         return json{{"cmd", "param.set"}, {"args", {{"name", "w"}, {"expression", ending == Ending::refused ? "-1000" : "2"}}}};
       },
       1},
      {"an open", [](Ending ending) {
         return json{{"cmd", "doc.open"},
                     {"args", {{"file", ending == Ending::refused ? "nothing.kelvo" : ending == Ending::thrown ? "other.kelvo" : "a.kelvo"}}}};
       }},
      {"a recovery", [](Ending ending) {
         return json{{"cmd", "doc.recover"}, {"args", {{"file", ending == Ending::refused ? "nothing.jsonl" : "crashed.jsonl"}}}};
       }},
  };
  for (const Work& road : roads) {
    for (const Ending ending : {Ending::answered, Ending::refused, Ending::thrown, Ending::client_gone, Ending::stop}) {
      SCOPED_TRACE(std::string(road.what) + ", " + ending_name(ending));
      Core core;
      ASSERT_TRUE(core.bus.start());
      std::string a_id;
      std::string b_id;
      auto a = core.client_let_through(&a_id);
      auto b = core.client_let_through(&b_id);
      core.build(*a, "A", true);
      core.build(*b, "B", false);
      core.write_files(*a);
      // Both documents keep the states of one rebuild (B's those its live changes left, A's, whose
      // growth reads a parameter, those of a rebuild): the next runs only what it changes.
      core.ok(*a, "feature.edit", {{"feature", "ft:3"}, {"arguments", {{"body", "bd:1"}, {"by", 2}}}});
      EXPECT_EQ(core.edit_b(*b)["ran"], 1);

      // A's work waits at its start; A's states stand as they were meanwhile.
      const json kept_before = core.kept(*b)["kept"];
      fs::remove(core.release.string() + "." + a_id);
      fs::remove(core.release);
      if (ending == Ending::thrown) std::ofstream(core.marker) << "";
      json envelope = road.envelope(ending);
      envelope["id"] = "work";
      json& args = envelope["args"];
      if (args.contains("file")) {
        const std::string name = args["file"];
        args.erase("file");
        args["path"] = name.ends_with(".jsonl") ? (core.bus.dir / "journal" / name).string() : core.file(name);
      }
      a->send(envelope);
      ASSERT_TRUE(kelvo::test::eventually([&] { return core.kept(*b)["holds"] == 1; }));
      EXPECT_EQ(core.kept(*b)["kept"], kept_before);
      const json during = core.edit_b(*b);
      EXPECT_EQ(during["ran"], 1) << during;
      EXPECT_EQ(during["reused"], 3) << during;

      if (ending == Ending::client_gone) a.reset();
      if (ending == Ending::stop) core.bus.stop();
      std::ofstream(core.release) << "";
      if (a && ending != Ending::stop) {
        const std::optional<json> answer = a->reply_to("work");
        ASSERT_TRUE(answer.has_value());
        if (ending == Ending::answered || ending == Ending::refused) {
          EXPECT_EQ((*answer)["ok"], ending == Ending::answered) << *answer;
        }
      }
      if (ending == Ending::stop) {
        // Nothing of B's was out to come back: its next edit, once the core stopped, rebuilds from all
        // it kept.
        const json after = core.edit_b_at_once(b_id);
        EXPECT_EQ(after["ran"], 1) << after;
        EXPECT_EQ(after["reused"], 3) << after;
        continue;
      }
      ASSERT_TRUE(kelvo::test::eventually([&] { return core.kept(*b)["holds"] == 0; }));
      const json after = core.edit_b(*b);
      EXPECT_EQ(after["ran"], 1) << after;
      EXPECT_EQ(after["reused"], 3) << after;
      // A kept its states however the work ended: its next edit of its last growth runs that record
      // alone, and what the work recorded after it.
      const std::string what = road.what;
      if (a && what != "an open" && what != "a recovery") {
        const json again = core.ok(*a, "feature.edit", {{"feature", "ft:3"}, {"arguments", {{"body", "bd:1"}, {"by", 7}}}});
        EXPECT_EQ(again["ran"], 1 + (ending == Ending::answered ? road.records_after : 0)) << again;
      }
    }
  }
}

}  // namespace
}  // namespace kelvo::bus
