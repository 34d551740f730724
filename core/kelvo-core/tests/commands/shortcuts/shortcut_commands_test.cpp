// The shortcut commands' handler where the bus cannot reach it over the wire (the schema refuses a
// `shortcuts` that is no object first), and the save hook, which the core's start-up installs.
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "shortcuts_commands.hpp"
#include "fake_connection.hpp"

namespace kelvo::bus {
namespace {

struct ShortcutCommands : ::testing::Test {
  ShortcutCommands() {
    register_shortcuts_commands(registry);
    session.settings().on_shortcuts_changed = [this](const Shortcuts& store) { saved.push_back(store); };
  }

  Outcome run(json args) {
    Context context;
    context.session = &session;
    context.connection = &connection;
    context.args = std::move(args);
    return registry.find("core.set_shortcuts")->handler(context);
  }

  Registry registry;
  Session session;
  test::FakeConnection connection;
  std::vector<Shortcuts> saved;
};

TEST_F(ShortcutCommands, ShortcutsThatAreNoObjectAreRefusedByTheHandlerToo) {
  for (const json& args : {json{{"shortcuts", 5}}, json{{"shortcuts", json::array()}}, json::object()}) {
    SCOPED_TRACE(args.dump());
    const Outcome outcome = run(args);
    ASSERT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.error.to_json(), json::parse(R"({
      "code": "INVALID_ARGUMENT",
      "message": "`shortcuts` must be an object mapping an action id to its new key.",
      "messageId": "session.shortcuts_not_object",
      "hint": "For example {\"view.fit\": \"Ctrl+Shift+F\"}. query.shortcuts lists every id.",
      "hintId": "session.shortcuts_not_object.hint",
      "messageArgs": {"example": "{\"view.fit\": \"Ctrl+Shift+F\"}"}})"));
  }
  EXPECT_TRUE(saved.empty());
}

TEST_F(ShortcutCommands, SavedOnceForEveryCallThatChangedSomething) {
  ASSERT_TRUE(run({{"shortcuts", {{"view.fit", "ctrl+shift+f"}, {"view.top", "Alt+5"}}}}).ok);
  ASSERT_EQ(saved.size(), 1u);
  EXPECT_EQ(saved[0].overrides, (BindingMap{{"view.fit", "Ctrl+Shift+F"}, {"view.top", "Alt+5"}}));

  // Nothing changed, or refused: nothing is written.
  ASSERT_TRUE(run({{"shortcuts", {{"view.fit", "Ctrl+Shift+F"}, {"view.iso", nullptr}}}}).ok);
  EXPECT_FALSE(run({{"shortcuts", {{"view.fit", "Esc"}}}}).ok);
  EXPECT_FALSE(run({{"shortcuts", {{"view.iso", "Alt+5"}}}}).ok);
  EXPECT_EQ(saved.size(), 1u);

  // A core without a save hook (a scratch session) changes its bindings all the same.
  session.settings().on_shortcuts_changed = nullptr;
  const Outcome outcome = run({{"shortcuts", {{"view.top", nullptr}}}});
  ASSERT_TRUE(outcome.ok);
  EXPECT_EQ(outcome.result["changed"], json::array({"view.top"}));
  EXPECT_EQ(session.settings().shortcuts.binding_of("view.top"), "5");
}

}  // namespace
}  // namespace kelvo::bus
