// The preference commands' handler where the bus cannot reach it over the wire (the schema refuses
// a `preferences` that is no object first), and the save hook, which the core's start-up installs.
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "preferences_commands.hpp"
#include "fake_connection.hpp"

namespace kelvo::bus {
namespace {

struct PreferenceCommands : ::testing::Test {
  PreferenceCommands() {
    register_preferences_commands(registry);
    session.settings().on_preferences_changed = [this](const Preferences& store) { saved.push_back(store.values); };
  }

  Outcome run(json args) {
    Context context;
    context.session = &session;
    context.connection = &connection;
    context.args = std::move(args);
    return registry.find("core.set_preferences")->handler(context);
  }

  Registry registry;
  Session session;
  test::FakeConnection connection;
  std::vector<PreferenceValues> saved;
};

TEST_F(PreferenceCommands, PreferencesThatAreNoObjectAreRefusedByTheHandlerToo) {
  for (const json& args : {json{{"preferences", 5}}, json{{"preferences", json::array()}}, json::object()}) {
    SCOPED_TRACE(args.dump());
    const Outcome outcome = run(args);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.to_json(), json::parse(R"({
      "code": "INVALID_ARGUMENT",
      "message": "`preferences` must be an object mapping a key to its new value.",
      "messageId": "session.preferences_not_object",
      "hint": "For example {\"camera.durationMs\": 0}. query.preferences lists every key.",
      "hintId": "session.preferences_not_object.hint",
      "messageArgs": {"example": "{\"camera.durationMs\": 0}"}})"));
  }
  EXPECT_TRUE(saved.empty());
}

TEST_F(PreferenceCommands, SavedOnceForEveryCallThatChangedSomething) {
  ASSERT_TRUE(run({{"preferences", {{"ui.theme", "light"}, {"units.length", "in"}, {"units.precision", 2}}}}).ok);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].at("ui.theme"), "light");
  EXPECT_EQ(saved[0].at("units.length"), "in");

  // Nothing changed: nothing is written.
  ASSERT_TRUE(run({{"preferences", {{"ui.theme", "light"}}}}).ok);
  EXPECT_FALSE(run({{"preferences", {{"ui.theme", "dim"}}}}).ok);
  EXPECT_EQ(saved.size(), 1u);

  // A core without a save hook (a scratch session) changes its values all the same.
  session.settings().on_preferences_changed = nullptr;
  const Outcome outcome = run({{"preferences", {{"ui.theme", nullptr}}}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.result["changed"], json::array({"ui.theme"}));
  EXPECT_EQ(session.settings().preferences.entry("ui.theme"), "dark");
}

}  // namespace
}  // namespace kelvo::bus
