/*
 * Checks how commands are registered, classified and run, and how a session picks the document
 * slot for a client. A CommandDef goes in through Registry::add and comes back through find, but
 * what is stored can differ from what was passed: the schema may gain an "expressions" property
 * and the handler is wrapped in shared checks. The tests therefore inspect and call the stored
 * command, not the one they built. Handler tests need a Context pointing at a Session and a
 * connection, which live on the test's stack.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "fake_connection.hpp"

namespace kelvo::bus {
namespace {

// The smallest schema that can receive an "expressions" property: its "properties" is present and
// is an object, though empty.
json plain_object_schema() { return {{"type", "object"}, {"properties", json::object()}}; }

// The outcome is captured by value, so the handler stays valid after the argument is gone and
// gives the same answer on every call.
Handler answering(Outcome outcome) {
  return [outcome](Context&) { return outcome; };
}

// Only the summary varies, so it tells which of two registrations under one name was kept.
CommandDef rename_command(std::string summary) {
  return {.name = "doc.rename", .summary = std::move(summary), .schema = plain_object_schema(),
          .command_class = CommandClass::recorded};
}

TEST(Registry, SecondRegistrationThrowsAndKeepsTheFirst) {
  Registry registry;
  registry.add(rename_command("first"));
  // A try block rather than a throw assertion, because the text of the exception is checked as
  // well. FAIL() ends the test if add returns normally.
  try {
    registry.add(rename_command("second"));
    FAIL() << "no throw";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "command 'doc.rename' is already registered; two handlers for one name is a bug");
  }
  EXPECT_EQ(registry.find("doc.rename")->summary, "first");
  // Names match exactly: a change of case, a trailing space or an empty name finds nothing and
  // yields a null pointer.
  for (const char* miss : {"DOC.RENAME", "doc.rename ", ""}) EXPECT_EQ(registry.find(miss), nullptr) << miss;
}

// Every default class would be wrong for most commands, so a command that names none is a bug.
TEST(Registry, ACommandWithoutAClassIsRefused) {
  Registry registry;
  try {
    registry.add(CommandDef{.name = "body.box", .schema = plain_object_schema()});
    FAIL() << "no throw";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "command 'body.box' declares no command class");
  }
  // The check comes before the command is stored, so a refused command leaves the registry empty.
  EXPECT_EQ(registry.size(), 0u);
}

// The property is added only when three things hold: the class is recorded, the command is not
// read-only, and the schema has a "properties" member that is an object. The rows break these one
// at a time or together.
TEST(Registry, ExpressionsPropertyOnlyForRecordedCommands) {
  struct Case {
    const char* name;
    CommandClass command_class;
    bool read_only;
    json schema;
    bool has_expressions;
    bool moves_through_history = false;
  } cases[] = {
      {"feature.fillet", CommandClass::recorded, false, plain_object_schema(), true},
      // The step to move to may follow a parameter like any other number.
      {"doc.set_step", CommandClass::recorded, false, plain_object_schema(), true, true},
      {"feature.edit", CommandClass::journaled, false, plain_object_schema(), false},
      {"doc.save", CommandClass::journaled, false, plain_object_schema(), false},
      {"query.commands", CommandClass::other, true, plain_object_schema(), false},
      {"core.shutdown", CommandClass::other, false, plain_object_schema(), false},
      {"doc.read_only_thing", CommandClass::recorded, true, plain_object_schema(), false},
      {"feature.no_properties", CommandClass::recorded, false, {{"type", "object"}}, false},
      {"feature.bad_properties", CommandClass::recorded, false, {{"type", "object"}, {"properties", 3}}, false},
  };
  Registry registry;
  for (const Case& c : cases) {
    registry.add(
        CommandDef{.name = c.name, .schema = c.schema, .readOnly = c.read_only, .command_class = c.command_class,
                   .moves_through_history = c.moves_through_history});
  }
  for (const Case& c : cases) {
    const json& stored = registry.find(c.name)->schema;
    // The order of the tests matters: operator[] on a const json must not be given a missing key,
    // so contains runs first. The row whose "properties" is 3 is stopped by is_object.
    const bool has = stored.contains("properties") && stored["properties"].is_object() &&
                     stored["properties"].contains("expressions");
    EXPECT_EQ(has, c.has_expressions) << c.name;
    // Where nothing is added, the whole schema must come back unchanged, including the malformed
    // one.
    if (!c.has_expressions) {
      EXPECT_EQ(stored, c.schema) << c.name;
    }
  }
  // The rows were not added in alphabetical order, so this shows that walking the registry yields
  // names sorted.
  std::vector<std::string> order;
  for (const auto& [name, command] : registry) order.push_back(name);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

TEST(CommandClasses, ClassesAndRepresentations) {
  const auto with_class = [](CommandClass command_class, bool read_only = false) {
    return CommandDef{.name = "x.y", .readOnly = read_only, .command_class = command_class};
  };
  EXPECT_FALSE(is_journaled_command(with_class(CommandClass::other)));
  EXPECT_TRUE(is_journaled_command(with_class(CommandClass::journaled)));
  EXPECT_FALSE(records_operation(with_class(CommandClass::journaled)));
  EXPECT_TRUE(records_operation(with_class(CommandClass::recorded)));
  // Being read-only overrides the class: a recorded command marked read-only counts neither as
  // recorded nor, below, as replayable.
  EXPECT_FALSE(is_recorded_command(with_class(CommandClass::recorded, true)));
  // Journaled is normally enough for replay; clearing the replayable flag opts a single command
  // out without changing its class.
  CommandDef file_writer = with_class(CommandClass::journaled);
  file_writer.replayable = false;
  EXPECT_FALSE(is_replayable_command(file_writer));
  EXPECT_TRUE(is_replayable_command(with_class(CommandClass::journaled)));
  EXPECT_FALSE(is_replayable_command(with_class(CommandClass::recorded, true)));
  EXPECT_FALSE(is_replayable_command(with_class(CommandClass::other)));

  const Representations mesh = Representations::mesh;
  const Representations cage = Representations::subdiv;
  const Representations field = Representations::field;
  // Accepted sets combine with |. Representations::any differs from such a union: it accepts even
  // the unknown "strange", which mesh | cage | field refuses.
  struct Case {
    Representations accepted;
    const char* representation;
    bool accepted_it;
  } cases[] = {
      {Representations::exact, "brep", true},   {mesh, "mesh", true},
      {Representations::exact, "mesh", false},  {Representations::any, "subdiv", true},
      {mesh, "subdiv", false},                  {field, "field", true},
      {Representations::any, "strange", true},  {mesh | cage | field, "strange", false},
      {mesh | cage, "subdiv", true},            {mesh | cage, "field", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(accepts_representation(c.accepted, c.representation), c.accepted_it)
        << static_cast<int>(c.accepted) << " " << c.representation;
  }
}

using test::FakeConnection;

// The wrapper rewrites a failure that names the wrong kind of id. Both handlers return the same
// error, fc:1.2 where a body was expected, so only the deferred flag can explain the different
// codes.
TEST(Registry, HandlersAreWrappedInTheSharedChecks) {
  Error unknown =
      make_error_with_entities(ErrorCode::unknown_entity, {"t.none", "No body {id} exists in this document."},
                               {"t.none.hint", "List bodies."}, {{"id", "fc:1.2"}}, {"fc:1.2"});
  Outcome refused = Outcome::failure(unknown);
  Outcome deferred = refused;
  deferred.deferred = true;

  Registry registry;
  for (auto [name, outcome] : {std::pair{"feature.refuse", refused}, std::pair{"feature.defer", deferred}}) {
    registry.add(CommandDef{.name = name, .schema = plain_object_schema(), .handler = answering(outcome),
                            .command_class = CommandClass::recorded});
  }
  Session session;
  FakeConnection connection("cl:1");
  Context context;
  context.session = &session;
  context.connection = &connection;

  EXPECT_EQ(wire_code(registry.find("feature.refuse")->handler(context).error.code), "INVALID_ARGUMENT");
  // A deferred outcome passes through the wrapper as it is and keeps its original code.
  EXPECT_EQ(wire_code(registry.find("feature.defer")->handler(context).error.code), "UNKNOWN_ENTITY");
}

TEST(Registry, ACommandThatNeedsADocumentIsNotRunWithoutOne) {
  // Counts the calls that get past the wrapper. The handler holds it by reference, so it is
  // declared before the registry and outlives it.
  int runs = 0;
  Registry registry;
  registry.add(CommandDef{.name = "doc.touch",
                          .schema = plain_object_schema(),
                          .handler = [&runs](Context&) { ++runs; return Outcome::success(json::object()); },
                          .command_class = CommandClass::recorded,
                          .needs_document = true});
  Session session;
  FakeConnection connection("cl:1");
  Context context;
  context.session = &session;
  context.connection = &connection;

  // The session's first slot exists but holds no document, so the wrapper answers by itself and
  // the count stays at 0.
  const Outcome refused = registry.find("doc.touch")->handler(context);
  EXPECT_EQ(refused.error.to_json()["messageId"], "doc.none_open");
  EXPECT_EQ(wire_code(refused.error.code), "NO_DOCUMENT");
  EXPECT_EQ(runs, 0);
  // The same stored handler now runs, which shows that the document is looked for at each call and
  // not at registration.
  session.documents[0].put_document(doc::Document("Part", "mm"));
  EXPECT_TRUE(registry.find("doc.touch")->handler(context).ok);
  EXPECT_EQ(runs, 1);
}

TEST(Session, SlotIndexFallsBackToTheFirstUnheldSlot) {
  Session session;
  ASSERT_EQ(session.documents.size(), 1u);
  session.documents.emplace_back();
  session.documents[0].held = true;
  // With two slots, index 7 is out of range, so cl:2 is treated like the unlisted cl:9: both get
  // slot 1, the first that is not held. cl:1 has a valid entry and keeps slot 0 although that slot
  // is held.
  session.slot_index = {{"cl:1", 0}, {"cl:2", 7}};
  EXPECT_EQ(session.slot_index_for("cl:1"), 0u);
  EXPECT_EQ(session.slot_index_for("cl:2"), 1u);
  EXPECT_EQ(session.slot_index_for("cl:9"), 1u);
  // With every slot held there is no free one to fall back to, and the answer is slot 0.
  session.documents[1].held = true;
  EXPECT_EQ(session.slot_index_for("cl:9"), 0u);
}

}  // namespace
}  // namespace kelvo::bus
