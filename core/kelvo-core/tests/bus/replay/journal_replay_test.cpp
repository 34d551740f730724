/*
 * Feeds hand-made records to replay() with a registry of test-only commands, then checks three
 * things: the counts and per-record lists in the result, the document left in the session, and
 * what the handlers saw. Each test builds its own Commands and Session, so numbering starts at 1
 * and nothing carries over between tests. The handlers write into the Commands object that
 * registered them, which therefore has to outlive the replay. Lists in the result are indexed by a
 * record's position in the input, while lists in Commands grow by one entry for each
 * body.test_make that ran.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "replay/journal_replay.hpp"

namespace kelvo::journal {
namespace {

using bus::CommandClass;
using bus::CommandDef;
using bus::Context;
using bus::Outcome;

// Refuses both a wrong type and an unlisted key. It does not list "expressions", yet the argument
// test expects a record carrying that key to run, so replay has to deal with the key itself.
json size_schema() {
  return json{{"type", "object"},
              {"properties", {{"size", {{"type", "number"}}}}},
              {"required", {"size"}},
              {"additionalProperties", false}};
}

// Accepts an object with no keys, so a record built with default arguments gets past validation
// and its refusal comes from the handler.
json any_schema() { return json{{"type", "object"}}; }

// Test-only commands, and what their handlers saw.
struct Commands {
  // The handlers added below capture this, so a Commands must stay where it was constructed: a
  // copied or moved registry would still write into the old object.
  bus::Registry registry;
  std::vector<json> made;  // the arguments body.test_make ran with
  std::vector<std::string> clients;
  std::vector<bool> replaying;
  std::vector<std::string> runs_as;  // the command the context named, and whether in this registry
  // Holds a JSON null for a run whose context carried no replay.
  std::vector<json> stamps;
  std::vector<std::vector<std::pair<std::string, std::string>>> renames;
  std::string innermost;

  Commands() {
    add("body.test_make", size_schema(), [this](Context& context) {
      bus::DocumentSlot& slot = context.document_slot();
      // The tests put no doc.new record in their journals, so the first make creates the document
      // and later ones find it in the slot.
      if (!slot.document) {
        slot.document.emplace("Part", "mm");
        ++slot.generation;
      }
      doc::Document& document = *slot.document;
      // The handler asks the document for its numbers and never picks one, so a number recorded in
      // a journal can show up here only if replay reserved it in the document beforehand.
      const std::uint64_t feature = document.next_entity_number();
      doc::BodyDraft draft;
      draft.shape_text = "box";
      draft.command = "body.test_make";
      draft.client_id = context.connection->client_id();
      const std::uint64_t body = document.create_body(std::move(draft)).number;
      made.push_back(context.args);
      clients.push_back(context.connection->client_id());
      replaying.push_back(context.replay != nullptr);
      // Compares addresses, so a handler given a copy of the registry would report "elsewhere".
      runs_as.push_back((context.command ? context.command->name : "?") +
                        (context.registry == &registry ? " in the registry" : " elsewhere"));
      stamps.push_back(context.replay ? context.replay->attribution : json());
      renames.push_back(context.replay ? context.replay->renames : decltype(renames)::value_type{});
      context.connection->send_event(bus::Event{"geometry.changed", nullptr});
      return Outcome::success({{"feature", feature}, {"body", body}});
    });
    add("body.test_refuse", any_schema(), [](Context&) {
      // The {id} in the template becomes bd:1, which gives "Body bd:1 cannot take this.". The
      // entity list also names bd:99, which no test creates.
      return Outcome::failure(bus::make_error_with_entities(
          ErrorCode::invalid_argument, {"test.refused", "Body {id} cannot take this."},
          {"test.refused.hint", "Pick another."}, json{{"id", "bd:1"}}, {"bd:1", "bd:99"}));
    });
    // The return type is spelled out because a lambda that only throws would deduce void and not
    // fit the handler type.
    add("body.test_throw", any_schema(), [](Context&) -> Outcome { throw std::runtime_error("boom"); });
    // Changes the document the way body.test_make does, then throws something that is no exception.
    add("body.test_break", any_schema(), [](Context& context) -> Outcome {
      // Needs a document in the slot already, so a body.test_make has to run before this command.
      doc::Document& document = *context.document_slot().document;
      document.next_entity_number();
      doc::BodyDraft draft;
      draft.shape_text = "box";
      draft.command = "body.test_break";
      document.create_body(std::move(draft));
      // An int does not derive from std::exception, so a catch of that type alone would miss it.
      // The body created above has to be gone again afterwards.
      throw 7;
    });
    add("body.test_later", any_schema(), [](Context&) {
      Outcome outcome;
      outcome.deferred = true;
      return outcome;
    });
    CommandDef undo = def("doc.undo", any_schema(), [](Context& context) {
      context.document_slot().document->undo_step();
      return Outcome::success({});
    });
    undo.moves_through_history = true;
    registry.add(std::move(undo));
    CommandDef save = def("doc.save", any_schema(), [](Context&) { return Outcome::success({}); });
    save.command_class = CommandClass::journaled;
    // Same class as doc.test_open, but this flag bars it from replay as well. The handler writes
    // no file, so running it by mistake would show only in the counts.
    save.replayable = false;
    registry.add(std::move(save));
    // Changes models and is journaled, but enters no timeline: a journal may hold it, a recipe never.
    CommandDef open = def("doc.test_open", any_schema(), [](Context&) { return Outcome::success({}); });
    open.command_class = CommandClass::journaled;
    registry.add(std::move(open));
    CommandDef read = def("query.test_read", any_schema(), [](Context&) { return Outcome::success({}); });
    read.readOnly = true;
    // def() marks a command as recorded, so a read has to override the class before it is
    // registered.
    read.command_class = CommandClass::other;
    registry.add(std::move(read));
    // Replays itself inside its own handler, as a file that links itself would.
    add("body.test_nest", any_schema(), [this](Context& context) {
      // Each level runs the same record in the same session, so the recursion ends only when
      // replay refuses to go deeper. That refusal comes back in the result and is not thrown.
      ReplayResult nested = replay({record("body.test_nest")}, registry, *context.session);
      // The deepest call returns first and stores its message. The levels above it find innermost
      // filled and leave it alone, and each still reports success.
      if (innermost.empty()) innermost = nested.firstFailure;
      return Outcome::success({});
    });
  }

  // Designated initializers must keep the order in which CommandDef declares its fields. Callers
  // wanting another class or flag change the returned value before moving it into the registry.
  static CommandDef def(std::string name, json schema, bus::Handler handler) {
    return {.name = std::move(name), .summary = "test", .schema = std::move(schema), .handler = std::move(handler),
            .command_class = CommandClass::recorded};
  }
  void add(std::string name, json schema, bus::Handler handler) {
    registry.add(def(std::move(name), std::move(schema), std::move(handler)));
  }

  // Leaves feature and bodies unset, so the document hands out its next free numbers unless a test
  // fills them in. Expectations about the author rely on the fixed "cl:3".
  static Record record(std::string command, json args = json::object(), std::uint64_t seq = 0) {
    Record record;
    record.seq = seq;
    record.clientId = "cl:3";
    record.command = std::move(command);
    record.args = std::move(args);
    return record;
  }
};

Record make(double size, std::uint64_t seq = 0) { return Commands::record("body.test_make", {{"size", size}}, seq); }

TEST(JournalReplay, RollbackMarkerEndsTheReplay) {
  Commands commands;
  bus::Session session;
  ReplayResult result =
      replay({make(1, 1), Commands::record("feature.rollback_marker"), make(2, 3)}, commands.registry, session);
  // The marker counts as neither replayed nor refused, although no command of that name is
  // registered here.
  EXPECT_EQ(result.replayed, 1u);
  EXPECT_EQ(result.refused, 0u);
  ASSERT_EQ(commands.made.size(), 1u);
  EXPECT_EQ(commands.made[0]["size"], 1);
  // There is one entry per input record, even for the marker and the record after it that never
  // ran, so positions still match the input. Zero stands for no feature.
  EXPECT_EQ(result.features, (std::vector<std::uint64_t>{1, 0, 0}));
  EXPECT_EQ(result.createdBodies, (std::vector<std::vector<std::uint64_t>>{{1}, {}, {}}));
  EXPECT_EQ(result.undoSteps, (std::vector<std::uint64_t>{1, 0, 0}));
  EXPECT_EQ(result.references.size(), 3u);
  EXPECT_TRUE(result.firstFailure.empty());
}

TEST(JournalReplay, HandsOutTheRecordedNumbers) {
  Commands commands;
  bus::Session session;
  Record first = make(1);
  Record second = make(2);
  // Both numbers lie past the next free ones, which would be 2 and 2, so the result can show 7 and
  // 4 only if the recorded numbers were used.
  second.feature = 7;
  second.bodies = {4};
  ReplayResult result = replay({first, second, Commands::record("doc.undo")}, commands.registry, session);
  EXPECT_EQ(result.replayed, 3u);
  EXPECT_EQ(result.features, (std::vector<std::uint64_t>{1, 7, 0}));
  EXPECT_EQ(result.createdBodies, (std::vector<std::vector<std::uint64_t>>{{1}, {4}, {}}));
  // An undo moves through the history and makes no step of its own.
  EXPECT_EQ(result.undoSteps, (std::vector<std::uint64_t>{1, 2, 0}));
  const doc::Document& document = *session.documents.front().document;
  // No reservation may outlast its record, or a number held for it would still be standing when
  // the replay is over.
  EXPECT_EQ(document.reserved_feature_number(), 0u);
  EXPECT_TRUE(document.reserved_body_numbers().empty());
}

TEST(JournalReplay, RefusedRecordsAreCountedAndTheFirstDescribed) {
  struct Case {
    const char* name;
    Record record;
    std::string first_failure;
    std::string message_id;
    bool keeps_a_step = true;  // a record of a step stays as a failed one; anything else leaves nothing
  } cases[] = {
      {"unknown", Commands::record("body.nothing", json::object(), 5),
       "UNKNOWN_COMMAND - body.nothing is not registered in this core", "journal.replay.unknown_command"},
      {"handler refused", Commands::record("body.test_refuse", json::object(), 5),
       "INVALID_ARGUMENT - Body bd:1 cannot take this.", "journal.replay.record_refused"},
      {"handler threw", Commands::record("body.test_throw", json::object(), 5),
       "KERNEL_OP_FAILED - body.test_throw threw: boom", "journal.replay.threw"},
      {"handler threw after a change", Commands::record("body.test_break", json::object(), 5),
       "KERNEL_OP_FAILED - body.test_break threw: an exception of type int", "journal.replay.threw"},
      {"answers later", Commands::record("body.test_later", json::object(), 5),
       "PENDING - body.test_later asked to answer later, which replay cannot wait for", "journal.replay.pending"},
      {"read-only", Commands::record("query.test_read", json::object(), 5),
       "NOT_REPLAYABLE - query.test_read is not a model operation, so a replay does not run it",
       "journal.replay.not_replayable", false},
      {"no document operation", Commands::record("doc.test_open", json::object(), 5),
       "NOT_REPLAYABLE - doc.test_open is not a model operation, so a replay does not run it",
       "journal.replay.not_replayable", false},
      {"file writer", Commands::record("doc.save", json::object(), 5),
       "NOT_REPLAYABLE - doc.save is not a model operation, so a replay does not run it",
       "journal.replay.not_replayable", false},
  };
  for (const Case& c : cases) {
    Commands commands;
    bus::Session session;
    Record again = c.record;
    // The same failing record runs twice, as 5 and 6, so the checks below show that both are
    // counted while only the first is described.
    again.seq = 6;
    ReplayResult result = replay({make(1, 4), c.record, again, make(2, 7)}, commands.registry, session);
    EXPECT_EQ(result.replayed, 2u) << c.name;
    EXPECT_EQ(result.refused, 2u) << c.name;
    EXPECT_EQ(result.firstFailureSeq, 5u) << c.name;
    EXPECT_EQ(result.firstFailure, c.first_failure) << c.name;
    EXPECT_EQ(result.firstFailurePayload["message"], c.first_failure) << c.name;
    EXPECT_EQ(result.firstFailurePayload["messageId"], c.message_id) << c.name;
    // The two good records made what they make; each refused record of a step stands as a failed
    // step, a feature that builds nothing and says why.
    const doc::Document& document = *session.documents.front().document;
    // Body numbers taken by a failed record are given back. If body.test_break kept its own, its
    // two runs would take 2 and 3, and the last make would get 4.
    EXPECT_EQ(document.issued_body_numbers(), (std::vector<std::uint64_t>{1, 2})) << c.name;
    EXPECT_EQ(document.bodies().size(), 2u) << c.name;
    const std::size_t failed = c.keeps_a_step ? 2 : 0;
    // The two makes leave two steps. A refused record that keeps its step adds one each, giving 4,
    // and otherwise the total stays 2.
    EXPECT_EQ(document.undo_steps().size(), 2u + failed) << c.name;
    // body.test_make takes a feature number but adds no feature to the document, so the features
    // found here are the failed steps alone.
    EXPECT_EQ(document.features().size(), failed) << c.name;
    EXPECT_EQ(result.failedSteps[1], result.features[1]) << c.name;
    // Even an unregistered command keeps a failed step. The three NOT_REPLAYABLE cases leave none,
    // and both lists then hold 0 at this position.
    EXPECT_EQ(result.failedSteps[1] != 0, c.keeps_a_step) << c.name;
    if (!c.keeps_a_step) continue;
    const doc::Feature* kept = document.find_feature(result.failedSteps[1]);
    ASSERT_NE(kept, nullptr) << c.name;
    // Stops the test before the refusal is dereferenced below, which also skips the cases still to
    // come.
    ASSERT_TRUE(kept->refusal) << c.name;
    EXPECT_EQ(kept->command, c.record.command) << c.name;
    EXPECT_EQ(kept->refusal->code + " - " + kept->refusal->message, c.first_failure) << c.name;
  }
}

TEST(JournalReplay, AJournalRunsWhatARecipeMayNotHold) {
  Commands commands;
  bus::Session session;
  // The final true is what lets doc.test_open run: the same record is refused as NOT_REPLAYABLE in
  // the table above, where the argument is left out.
  ReplayResult result =
      replay({make(1, 4), Commands::record("doc.test_open", json::object(), 5)}, commands.registry, session, {}, true);
  EXPECT_EQ(result.replayed, 2u);
  EXPECT_EQ(result.refused, 0u) << result.firstFailure;
}

TEST(JournalReplay, RefusalNamesTheEntitiesTheDocumentNoLongerHolds) {
  Commands commands;
  bus::Session session;
  ReplayResult result = replay({make(1), Commands::record("body.test_refuse")}, commands.registry, session);
  // Only bd:1 exists by then, and bd:99 is still reported: the names come from the handler's error
  // and are not filtered by what the document holds.
  EXPECT_EQ(result.failureEntities, (std::vector<std::string>{"bd:1", "bd:99"}));
  EXPECT_EQ(result.firstFailurePayload["messageArgs"]["code"], "INVALID_ARGUMENT");
  // Replay wraps the handler's error in a message of its own and keeps the original, with its id,
  // under "reason".
  EXPECT_EQ(result.firstFailurePayload["messageArgs"]["reason"]["messageId"], "test.refused");
}

TEST(JournalReplay, ArgumentsAreResolvedAndCheckedLikeALiveCommand) {
  Commands commands;
  bus::Session session;
  // The first record's expression gives 2 * 3 = 6, which replaces the plain size of 1. The others
  // fail on a string for a number, an unlisted key and an unknown name, so one runs and three are
  // refused.
  ReplayResult result = replay(
      {
          Commands::record("body.test_make", {{"size", 1}, {"expressions", {{"size", "2 * 3"}}}}, 1),
          Commands::record("body.test_make", {{"size", "big"}}, 2),
          Commands::record("body.test_make", {{"size", 1}, {"extra", true}}, 3),
          Commands::record("body.test_make", {{"size", 1}, {"expressions", {{"size", "nowhere + 1"}}}}, 4),
      },
      commands.registry, session);
  ASSERT_EQ(commands.made.size(), 1u);
  EXPECT_EQ(commands.made[0]["size"], 6);
  EXPECT_EQ(result.replayed, 1u);
  EXPECT_EQ(result.refused, 3u);
  EXPECT_EQ(result.firstFailureSeq, 2u);
  EXPECT_TRUE(result.firstFailure.starts_with("SCHEMA_VALIDATION_FAILED - ")) << result.firstFailure;
}

TEST(JournalReplay, RunsAsTheRecordedAuthorWithTheReplaysRenamesAndItsRegistry) {
  Commands commands;
  bus::Session session;
  Record from_file = make(1);
  from_file.fromFile = true;
  from_file.stamp = {{"at", "2026-11-08T09:15:02.417Z"}, {"authorKind", "human"}, {"authorName", "Ann"}};
  // param.set is not registered here, so this record cannot run, yet its rename still counts.
  Record rename = Commands::record("param.set", {{"name", "w"}, {"newName", "width"}});
  replay({from_file, make(2), rename}, commands.registry, session);
  EXPECT_EQ(commands.clients, (std::vector<std::string>{"file:cl:3", "cl:3"}));
  EXPECT_EQ(commands.replaying, (std::vector<bool>{true, true}));
  EXPECT_EQ(commands.runs_as, (std::vector<std::string>(2, "body.test_make in the registry")));
  EXPECT_EQ(commands.stamps, (std::vector<json>{from_file.stamp, nullptr}));
  const std::vector<std::pair<std::string, std::string>> renamed = {{"w", "width"}};
  // Both makes see the rename although its record comes last, so renames have to be gathered from
  // the whole list before the first record runs.
  EXPECT_EQ(commands.renames, (decltype(commands.renames){renamed, renamed}));
}

TEST(JournalReplay, NestedReplaysStopAtTheLimit) {
  Commands commands;
  bus::Session session;
  ReplayResult result = replay({Commands::record("body.test_nest")}, commands.registry, session);
  // The outermost record counts as replayed, since its handler succeeds whatever the nested replay
  // reported.
  EXPECT_EQ(result.replayed, 1u);
  EXPECT_EQ(commands.innermost,
            "NESTING_TOO_DEEP - body.test_nest was not run: replays nest more than 16 deep, so a file probably "
            "reaches itself through its links");
  // The limit counts only replays still running: a later one starts again from the top.
  commands.innermost.clear();
  replay({Commands::record("body.test_nest")}, commands.registry, session);
  EXPECT_TRUE(commands.innermost.starts_with("NESTING_TOO_DEEP")) << commands.innermost;
}

}  // namespace
}  // namespace kelvo::journal
