// The MCP setup commands where a running core cannot be put: a core always has a per-user folder
// for its own files, from which Claude Desktop's place is found too, so only a process without one
// leaves that client with nowhere to be written.
#include <gtest/gtest.h>

#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "mcp_setup_commands.hpp"
#include "fake_connection.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

TEST(McpSetupWithoutAConfigurationFolder, ClaudeDesktopHasNoPlaceAndIsNotWritten) {
  const kelvo::test::ScopedEnv appdata("APPDATA", "");
  const kelvo::test::ScopedEnv xdg("XDG_CONFIG_HOME", std::nullopt);
  const kelvo::test::ScopedEnv home("HOME", "relative/home");
  Registry registry;
  register_mcp_setup_commands(registry);
  Session session;
  test::FakeConnection connection;
  const auto run = [&](const std::string& command, json args) {
    Context context;
    context.session = &session;
    context.connection = &connection;
    context.args = std::move(args);
    return registry.find(command)->handler(context);
  };

  const Outcome setup = run("query.mcp_setup", json::object());
  ASSERT_TRUE(setup.ok);
  EXPECT_EQ(setup.result["clients"][0]["id"], "claude-desktop");
  EXPECT_EQ(setup.result["clients"][0]["configPath"], nullptr);
  EXPECT_EQ(setup.result["clients"][0]["configPresent"], false);

  const Outcome install = run("core.install_mcp_config", {{"client", "claude-desktop"}});
  ASSERT_FALSE(install.ok);
  EXPECT_TRUE(install.events.empty());
  EXPECT_EQ(install.error.to_json(), json::parse(R"({
    "code": "INVALID_ARGUMENT",
    "message": "Kelvo does not know where Claude Desktop keeps its configuration on this machine.",
    "messageId": "mcp_install.no_config_path",
    "hint": "Copy the snippet from query.mcp_setup into whichever file Claude Desktop uses for MCP servers.",
    "hintId": "mcp_install.no_config_path.hint",
    "messageArgs": {"name": "Claude Desktop"}})"));
}

}  // namespace
}  // namespace kelvo::bus
