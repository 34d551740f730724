/*
 * Holds how commands enter the Registry, what it adds to them, and how commands are classed by
 * name. add refuses a name already taken, puts an expressions property into the schema of some
 * commands and wraps the handler in shared checks, so what find returns can differ from the spec
 * passed in. The handler test calls wrapped handlers through a Context tied to a local session and
 * a FakeConnection. The last test covers the lookup from a client's id to a slot's position.
 */
#include <gtest/gtest.h>

#include <stdexcept>

#include "fake_connection.hpp"
#include "bus/ai_control.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/session.hpp"

namespace kelvo::bus {
namespace {

// properties is present though empty because the expressions property is added only where
// properties is an object.
json object_schema() { return {{"type", "object"}, {"properties", json::object()}}; }

// The lambda holds its own copy of the outcome, so the handler may outlive the argument and gives
// the same answer at each call.
Handler answering(Outcome outcome) {
  return [outcome](Context&) { return outcome; };
}

TEST(Registry, SecondRegistrationThrowsAndKeepsTheFirst) {
  Registry registry;
  registry.add(CommandSpec{"doc.rename", "first", object_schema(), false, nullptr});
  try {
    registry.add(CommandSpec{"doc.rename", "second", object_schema(), false, nullptr});
    FAIL() << "no throw";
  } catch (const std::logic_error& error) {
    EXPECT_STREQ(error.what(), "command 'doc.rename' is already registered; two handlers for one name is a bug");
  }
  EXPECT_EQ(registry.find("doc.rename")->summary, "first");
  // Names are matched exactly: another case, a trailing blank or an empty name gives a null
  // pointer, not a throw.
  for (const char* miss : {"DOC.RENAME", "doc.rename ", ""}) EXPECT_EQ(registry.find(miss), nullptr) << miss;
}

// feature.fillet is the one row that gains the property. Being in the feature namespace is not
// enough, as feature.edit and feature.suppress show. The last two rows have no properties, or the
// number 3 in its place, and add must take them without a throw.
TEST(Registry, ExpressionsPropertyOnlyForRecordedCommands) {
  struct Case {
    const char* name;
    bool read_only;
    json schema;
    bool has_expressions;
  } cases[] = {
      {"feature.fillet", false, object_schema(), true},
      {"feature.edit", false, object_schema(), false},
      {"doc.save", false, object_schema(), false},
      {"feature.suppress", false, object_schema(), false},
      {"assembly.relink", false, object_schema(), false},
      {"query.commands", true, object_schema(), false},
      {"core.shutdown", false, object_schema(), false},
      {"doc.read_only_thing", true, object_schema(), false},
      {"feature.no_properties", false, {{"type", "object"}}, false},
      {"feature.bad_properties", false, {{"type", "object"}, {"properties", 3}}, false},
  };
  Registry registry;
  for (const Case& c : cases) registry.add(CommandSpec{c.name, "", c.schema, c.read_only, nullptr});
  for (const Case& c : cases) {
    const json& stored = registry.find(c.name)->schema;
    // The order matters: on a const json, operator[] with a missing key is undefined behaviour, so
    // contains has to come first.
    const bool has = stored.contains("properties") && stored["properties"].is_object() &&
                     stored["properties"].contains("expressions");
    EXPECT_EQ(has, c.has_expressions) << c.name;
    if (!c.has_expressions) {
      // Lacking the property is not enough; the schema must be stored just as it was given.
      EXPECT_EQ(stored, c.schema) << c.name;
    }
  }
  // The rows go in unsorted, feature.fillet before doc.save, yet iteration gives them in name
  // order.
  std::vector<std::string> order;
  for (const auto& [name, command_spec] : registry) order.push_back(name);
  EXPECT_TRUE(std::is_sorted(order.begin(), order.end()));
}

// The namespace ends at its dot, so docx.open does not pass for a doc command. Being journaled and
// recording an operation are separate questions: doc.save is the first and not the second.
TEST(CommandClasses, NamespacesAndRepresentations) {
  EXPECT_TRUE(is_journaled_command("txn.anything"));
  EXPECT_FALSE(is_journaled_command("docx.open"));
  EXPECT_FALSE(is_journaled_command("query.tree"));
  EXPECT_TRUE(is_journaled_command("doc.save"));
  EXPECT_FALSE(records_operation("doc.save"));
  EXPECT_TRUE(records_operation("feature.extrude"));
  EXPECT_FALSE(is_recorded_command("feature.extrude", true));

  struct Case {
    const char* command;
    const char* representation;
    bool accepted;
  } cases[] = {
      {"feature.fillet", "brep", true},   {"export.stl", "mesh", true},     {"feature.fillet", "mesh", false},
      {"doc.rename", "subdiv", true},     {"export.stl", "subdiv", false},  {"body.from_field", "field", true},
      {"doc.rename", "strange", true},    {"export.stl", "strange", false}, {"feature.move_cage", "subdiv", true},
  };
  // The command decides how an unknown representation is taken: "strange" passes for doc.rename
  // and is refused for export.stl.
  for (const Case& c : cases) {
    EXPECT_EQ(accepts_representation(c.command, c.representation), c.accepted) << c.command << " " << c.representation;
  }
}

using test::FakeConnection;

TEST(Registry, HandlersAreWrappedInTheSharedChecks) {
  Error unknown = make_error_with_entities("UNKNOWN_ENTITY", {"t.none", "No body {id} exists in this document."},
                                           {"t.none.hint", "List bodies."}, {{"id", "fc:1.2"}}, {"fc:1.2"});
  // Both handlers answer with the same error and differ only in the deferred flag. The wrapper
  // turns the plain one into INVALID_ARGUMENT and leaves the deferred one as UNKNOWN_ENTITY.
  Outcome refused = Outcome::failure(unknown);
  Outcome deferred = refused;
  deferred.deferred = true;

  Registry registry;
  registry.add(CommandSpec{"feature.refuse", "", object_schema(), false, answering(refused)});
  registry.add(CommandSpec{"feature.defer", "", object_schema(), false, answering(deferred)});
  Session session;
  FakeConnection connection("cl:1");
  Context context;
  // The context holds plain pointers, so the session and the connection must outlive the handler
  // calls.
  context.session = &session;
  context.connection = &connection;

  EXPECT_EQ(registry.find("feature.refuse")->handler(context).error.code, "INVALID_ARGUMENT");
  EXPECT_EQ(registry.find("feature.defer")->handler(context).error.code, "UNKNOWN_ENTITY");
}

TEST(Session, SlotIndexFallsBackToTheFirstUnheldSlot) {
  Session session;
  ASSERT_EQ(session.documents.size(), 1u);
  session.documents.emplace_back();
  session.documents[0].held = true;
  // cl:1 names the held slot 0 and still gets it, while 7 lies past the two slots and falls back
  // to slot 1.
  session.slot_index = {{"cl:1", 0}, {"cl:2", 7}};
  EXPECT_EQ(session.slot_index_for("cl:1"), 0u);
  EXPECT_EQ(session.slot_index_for("cl:2"), 1u);
  EXPECT_EQ(session.slot_index_for("cl:9"), 1u);
  // Once both slots are held, the fallback is position 0.
  session.documents[1].held = true;
  EXPECT_EQ(session.slot_index_for("cl:9"), 0u);
}

}  // namespace
}  // namespace kelvo::bus
