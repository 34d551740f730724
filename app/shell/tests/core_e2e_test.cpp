// The real kelvo-core, started by the shell and driven through its relay: commands there and back,
// reconnecting to the same core, the core's own limit ending a connection, and stopping the core
// at exit.
#include <signal.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bus.hpp"
#include "host_log.hpp"
#include "recording_sink.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using testing::HasSubstr;
using testing::Not;

using test::process_exists;

class RealCore : public testing::Test {
protected:
  void connect() {
    std::optional<bus::BusError> error = bus::bus_connect(relay, false, 3);
    ASSERT_FALSE(error) << error->message;
  }
  json call(const std::string& id, const std::string& cmd, json args = json::object()) {
    json request = {{"id", id}, {"cmd", cmd}, {"args", std::move(args)}};
    std::optional<bus::BusError> error = bus::bus_send(relay, request);
    EXPECT_FALSE(error) << error->message;
    return page.wait_reply(id).value_or(json{{"missing", id}});
  }
  // The running core's pid, and whether this shell started it.
  std::pair<std::uint32_t, bool> core() {
    std::lock_guard lock(relay.core_mutex);
    if (!relay.core) return {0, false};
    return {relay.core->discovery.pid, relay.core->child != nullptr};
  }
  static std::string host_log_text() { return test::read_text(host_log::process_log()->path()); }

  test::EnvOverride program{"KELVO_CORE_PATH", KELVO_CORE_BINARY};
  const fs::path discovery_file = fs::path(std::getenv("APPDATA")) / "Kelvo" / "core.json";
  test::RecordingSink page;
  bus::Timings timings;
  bus::BusState relay{page, timings};
};

TEST_F(RealCore, CarriesCommandsThereAndBackAndStopsTheCoreItStarted) {
  connect();
  const auto [pid, started] = core();
  ASSERT_TRUE(started);
  EXPECT_THAT(host_log_text(), HasSubstr(") on port "));
  EXPECT_THAT(host_log_text(), HasSubstr("connected to kelvo-core 1.1.0+"));

  json listing = call("list", "query.commands", {{"filter", "query."}});
  ASSERT_EQ(listing["ok"], true) << listing.dump();
  std::vector<std::string> names;
  for (const json& row : listing["result"]["commands"]) names.push_back(row["name"].get<std::string>());
  EXPECT_THAT(names, testing::Contains("query.commands"));
  json refused = call("bad", "query.commands", {{"limit", 0}});
  EXPECT_EQ(refused["ok"], false);

  // Reconnecting adopts the same core and keeps the record that holds the child.
  connect();
  EXPECT_EQ(core(), std::make_pair(pid, true));
  EXPECT_EQ(call("again", "query.commands")["ok"], true);

  // An envelope beyond the core's message limit is sent; the core then ends the connection.
  json huge = {{"id", "huge"}, {"cmd", "query.commands"}, {"args", {{"filter", std::string(33 << 20, 'x')}}}};
  EXPECT_FALSE(bus::bus_send(relay, huge));
  ASSERT_TRUE(page.wait_count(bus::closed_event, 1));
  connect();
  EXPECT_EQ(call("after", "query.commands")["ok"], true);
  EXPECT_EQ(page.count(bus::closed_event), 1u);

  bus::stop_core_on_exit(relay);
  EXPECT_FALSE(process_exists(pid));
  EXPECT_FALSE(fs::exists(discovery_file)) << "a core that stops by itself removes its record";
  EXPECT_THAT(host_log_text(), Not(HasSubstr("could not stop")));
}

TEST_F(RealCore, ACoreThatCannotBeAskedToStopIsKilled) {
  test::EnvOverride args("KELVO_CORE_ARGS", "--quiet");  // no --allow-remote-shutdown
  timings.exit_after_reply = 500ms;
  bus::BusState shell{page, timings};
  ASSERT_FALSE(bus::bus_connect(shell, false, 3));
  std::uint32_t pid = 0;
  {
    std::lock_guard lock(shell.core_mutex);
    pid = shell.core->discovery.pid;
  }
  bus::stop_core_on_exit(shell);
  const std::optional<json> answer = page.wait_reply("host-exit-shutdown");
  ASSERT_TRUE(answer);
  EXPECT_EQ((*answer)["ok"], false);
  EXPECT_FALSE(process_exists(pid));
  EXPECT_TRUE(fs::exists(discovery_file)) << "a killed core leaves its record behind";
}

TEST_F(RealCore, ACoreItStartedButNoLongerReachesIsKilledAtOnce) {
  connect();
  const std::uint32_t pid = core().first;
  bus::bus_close(relay);
  bus::stop_core_on_exit(relay);
  EXPECT_FALSE(process_exists(pid));
}

}  // namespace
}  // namespace kelvo::shell
