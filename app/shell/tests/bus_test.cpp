// The bus relay, the connection to an adopted core and the exit step, against a scripted core on
// a real socket: it can send what the real core never does (frames that are not JSON, binary
// frames, any close code, a declined or unanswered shutdown).
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "bus.hpp"
#include "host_log.hpp"
#include "recording_sink.hpp"
#include "scripted_core.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::ScriptedCore;
using testing::HasSubstr;
using testing::Not;

// Runs the bus calls against a scripted core on a real socket and judges them by three records:
// the events and bytes the sink took in, the envelopes the core received, and the process log. The
// fixture publishes the core's record under this process's own pid, so a connect adopts it instead
// of starting a program. The state is built on the first bus() call, so a test changes `timings`
// before that. The log outlives a single step, so tests that repeat a message compare counts
// before and after. `meshes` is the channel number handed to connect, and binary frames come back
// paired with it.
constexpr std::uint32_t meshes = 7;
// The scripted core lives inside this process, so its record and the shell's own log lines carry
// the same pid.
const std::uint32_t own_pid = static_cast<std::uint32_t>(::getpid());

// The order of these assignments shows on the wire: `json` keeps insertion order, and a test below
// compares the received text character by character.
json envelope(const std::string& id, const std::string& cmd, json args = json::object()) {
  json value = json::object();
  value["id"] = id;
  value["cmd"] = cmd;
  value["args"] = std::move(args);
  return value;
}

// Reads the whole file on each call, so the text can hold lines from earlier steps and tests. With
// no process log open it gives an empty string.
std::string host_log_text() {
  host_log::HostLog* log = host_log::process_log();
  return log ? test::read_text(log->path()) : std::string();
}

// The search resumes one character after each hit, so overlapping matches count: "aa" occurs twice
// in "aaa", at 0 and at 1.
std::size_t occurrences(const std::string& text, const std::string& part) {
  std::size_t count = 0;
  for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
  return count;
}

// A scripted core published as running under this process's id, which the shell adopts.
class Relay : public testing::Test {
protected:
  void SetUp() override { core.publish(discovery_file, own_pid, "1.1.0+scripted"); }

  // Builds the state on first use and returns the same one afterwards, which leaves a test room to
  // adjust `timings` first.
  bus::BusState& bus() {
    if (!state) state.emplace(sink, timings);
    return *state;
  }
  // A failed ASSERT leaves only this helper, not the calling test, which runs on without a
  // connection.
  void connect() {
    std::optional<bus::BusError> error = bus::bus_connect(bus(), false, meshes);
    ASSERT_FALSE(error) << error->message;
  }
  void send(const json& request) {
    std::optional<bus::BusError> error = bus::bus_send(bus(), request);
    ASSERT_FALSE(error) << error->message;
  }
  // Sends the envelope and waits for its reply frame.
  json call(const std::string& id, const std::string& cmd, json args = json::object()) {
    send(envelope(id, cmd, std::move(args)));
    return sink.wait_reply(id).value_or(json{{"missing", id}});
  }
  // Keeps arrival order and leaves out other events such as the closed one. Binary frames are not
  // here, because the sink records them separately.
  std::vector<json> frames() const {
    std::vector<json> payloads;
    for (const auto& event : sink.events()) {
      if (event.name == bus::frame_event) payloads.push_back(event.payload);
    }
    return payloads;
  }

  bus::Timings timings;
  test::RecordingSink sink;
  ScriptedCore core;
  const fs::path discovery_file = fs::path(std::getenv("APPDATA")) / "Kelvo" / "core.json";
  // Members are destroyed in reverse order, so the state ends while the sink and the core still
  // exist. It stays empty in a test that builds its own BusState.
  std::optional<bus::BusState> state;  // last: it goes before what it talks to
};

TEST_F(Relay, SendingWithoutAConnectionIsRefusedAndClosingIsHarmless) {
  std::optional<bus::BusError> error = bus::bus_send(bus(), envelope("a", "query.tree"));
  ASSERT_TRUE(error);
  EXPECT_EQ(error->message, "Kelvo is not connected to its geometry core.");
  EXPECT_EQ(error->hint, "Wait for the status bar to show Connected \u2014 the app reconnects on its own.");
  // Closing with nothing open has to be a quiet no-op, so the page must not be told of an end that
  // never happened.
  bus::bus_close(bus());
  EXPECT_TRUE(sink.events().empty());
}

TEST_F(Relay, FramesReachThePageInOrderAndOnlyJsonTextAsEvents) {
  connect();
  EXPECT_THAT(host_log_text(), HasSubstr("connected to kelvo-core 1.1.0+scripted (pid " + std::to_string(own_pid) +
                                         ") on port " + std::to_string(core.port())));
  // The three go out without waiting between them. Waiting for "c" alone is enough, because the
  // replies are expected in the order sent.
  for (const char* id : {"a", "b", "c"}) send(envelope(id, "query.tree"));
  ASSERT_TRUE(sink.wait_reply("c"));
  std::vector<json> replies = frames();
  ASSERT_EQ(replies.size(), 3u);
  EXPECT_EQ(replies[0]["id"], "a");
  EXPECT_EQ(replies[1]["id"], "b");
  EXPECT_EQ(replies[2]["id"], "c");

  // Text that is not JSON is dropped; binary frames go to the byte channel unchanged.
  const std::string mesh("\x00\x01\xc3\xbf\n", 5);
  // The scripted core sends two texts and one binary frame before its reply. The first text is
  // dropped, so the three earlier frames grow to five: the change notice, then the reply to "d".
  json said = call("d", "test.say", {{"text", {"not json {", "{\"type\":\"document.changed\",\"payload\":{}}"}},
                                     {"binary", {mesh}}});
  EXPECT_EQ(said["ok"], true);
  replies = frames();
  ASSERT_EQ(replies.size(), 5u);
  EXPECT_EQ(replies[3]["type"], "document.changed");
  EXPECT_EQ(replies[4]["id"], "d");
  ASSERT_EQ(sink.bytes().size(), 1u);
  // `mesh` was built with an explicit length of 5 so that its leading zero byte counts. The pair
  // shows that all five bytes arrived on the channel given to connect.
  EXPECT_EQ(sink.bytes()[0], std::make_pair(meshes, mesh));

  // Envelopes go as the page gave them, freshly written, whatever they hold.
  send(json{{"id", 5}, {"args", json::object()}});
  send(json::array({1, 2}));
  // This reply also works as a barrier: once it is here, the two odd envelopes sent before it have
  // reached the core.
  EXPECT_EQ(call("e", "query.tree")["ok"], true);
  const std::vector<std::string> received = core.received();
  // The seven are a, b, c, d, the object with a numeric id, the bare array and e.
  ASSERT_EQ(received.size(), 7u);
  EXPECT_EQ(received[0], "{\"id\":\"a\",\"cmd\":\"query.tree\",\"args\":{}}");
  // No "cmd" is filled in for an envelope that came without one, and the number stays a number.
  EXPECT_EQ(received[4], "{\"id\":5,\"args\":{}}");
  EXPECT_EQ(received[5], "[1,2]");
  EXPECT_EQ(sink.count(bus::closed_event), 0u);
}

TEST_F(Relay, EachEnvelopeIsLoggedWithItsIdAndCommandAtDebugLevel) {
  test::EnvOverride level("KELVO_LOG", "debug");
  test::StderrCapture console;
  // The level belongs to the already opened log, so the override above helps only if nothing in
  // this process opened the log earlier. Otherwise the test is skipped.
  if (host_log::process_log()->min_level() != host_log::LogLevel::debug) {
    GTEST_SKIP() << "the process log was opened before this test asked for debug lines";
  }
  connect();
  send(envelope("req-1", "query.tree"));
  send(json{{"id", 5}, {"args", json::object()}});
  // Waits until the core has both envelopes, since neither send is followed by a wait for a reply.
  ASSERT_TRUE(core.wait_received(2));
  const std::string log = host_log_text();
  EXPECT_THAT(log, HasSubstr(" id=req-1 query.tree sent\n"));
  // The second envelope has the number 5 as id and no command. An id that is not a string is
  // logged as "-", and a missing command as "(no cmd)".
  EXPECT_THAT(log, HasSubstr(" id=- (no cmd) sent\n"));
  // Debug lines go to the log file only and must not show up on stderr.
  EXPECT_THAT(console.text(), Not(HasSubstr(" sent")));
}

TEST_F(Relay, TheCoreEndingTheConnectionIsAnnouncedOnceWhateverItsCode) {
  // A normal close, a server error and a code from the private range. Each pass has its own page
  // and relay, so the event counts start at zero.
  for (int code : {1000, 1011, 4000}) {
    test::RecordingSink page;
    // Declared after `page`, so it is destroyed before the sink it reports to.
    bus::BusState relay(page, timings);
    ASSERT_FALSE(bus::bus_connect(relay, false, meshes));
    ASSERT_FALSE(bus::bus_send(relay, envelope("bye", "test.close", {{"code", code}})));
    ASSERT_TRUE(page.wait_count(bus::closed_event, 1));
    // The relay drops the ended connection by itself: a later send gets the same refusal as one
    // that was never connected.
    std::optional<bus::BusError> error = bus::bus_send(relay, envelope("late", "query.tree"));
    ASSERT_TRUE(error) << code;
    EXPECT_EQ(error->message, "Kelvo is not connected to its geometry core.");
    const auto events = page.events();
    // Exactly one event: the late send adds no second announcement.
    ASSERT_EQ(events.size(), 1u) << code;
    EXPECT_EQ(events[0].name, bus::closed_event);
    // The core's own code is not passed on. A close with 4000 reaches the page as 1006, just like
    // one with 1000.
    EXPECT_EQ(events[0].payload, (json{{"code", 1006}, {"reason", "core connection ended"}}));
  }
}

TEST_F(Relay, ClosingOrReplacingAConnectionTellsThePageNothing) {
  connect();
  bus::bus_close(bus());
  ASSERT_TRUE(core.wait_connections_ended(2));  // the probe's and the closed one
  EXPECT_TRUE(bus::bus_send(bus(), envelope("a", "query.tree")));

  connect();
  connect();  // replaces the open one, whose socket closes
  // Each connect opens two sockets, a probe and the lasting one. The first connect and its close
  // ended 2; the next two add two probes and the replaced connection, which makes 5.
  ASSERT_TRUE(core.wait_connections_ended(5));
  EXPECT_EQ(call("b", "query.tree")["ok"], true);
  // Only "b" arrived: the send refused after the close was not kept for the next connection, and
  // probes carry no envelope.
  EXPECT_EQ(core.received().size(), 1u);
  EXPECT_EQ(sink.count(bus::closed_event), 0u);

  // Only the current connection's end is told.
  send(envelope("bye", "test.close", {{"code", 1000}}));
  ASSERT_TRUE(sink.wait_count(bus::closed_event, 1));
}

TEST_F(Relay, ARefusedHandshakeIsLoggedAndTheCoreRecordKept) {
  core.refuse_handshakes_after(1);  // the probe passes, the dial does not
  std::optional<bus::BusError> error = bus::bus_connect(bus(), false, meshes);
  ASSERT_TRUE(error);
  EXPECT_THAT(error->message, testing::StartsWith("The geometry core refused the connection: "));
  // 401 is the HTTP status for a request without valid credentials, which is why the hint speaks
  // of a stale token.
  EXPECT_THAT(error->message, HasSubstr("401"));
  EXPECT_EQ(error->hint, "The session token may be stale. Restart Kelvo; if it persists, delete " +
                             discovery_file.string() + ".");
  EXPECT_THAT(host_log_text(), HasSubstr("ERROR host[" + std::to_string(own_pid) + "] id=- the handshake with kelvo-core (pid " +
                                         std::to_string(own_pid) + ") on port " + std::to_string(core.port()) +
                                         " was refused: "));
  // `core` is read under its mutex. A refused dial keeps the adopted record but leaves no
  // connection.
  std::lock_guard lock(bus().core_mutex);
  ASSERT_TRUE(bus().core);
  EXPECT_EQ(bus().core->discovery.pid, own_pid);
  EXPECT_FALSE(bus().connection);
}

TEST_F(Relay, AnEnsureCoreFailureComesBackUnchangedAndIsLogged) {
  // Takes away the record that SetUp published. With nothing to adopt, connect has to start a
  // program, and the path below does not exist.
  fs::remove(discovery_file);
  test::EnvOverride program("KELVO_CORE_PATH", "/nonexistent/kelvo-core");
  std::optional<bus::BusError> error = bus::bus_connect(bus(), false, meshes);
  ASSERT_TRUE(error);
  const std::string message =
      "Kelvo could not start its geometry core: could not start /nonexistent/kelvo-core: No such file or directory.";
  EXPECT_EQ(error->message, message);
  EXPECT_THAT(host_log_text(), HasSubstr("ERROR host[" + std::to_string(own_pid) + "] id=- " + message + "\n"));
  std::lock_guard lock(bus().core_mutex);
  EXPECT_FALSE(bus().core);
}

// The exit step against an adopted core.
TEST_F(Relay, ADecliningCoreIsLeftRunningAndItsWindowsCounted) {
  // `result` is what the core sends along with its refusal, `windows` the number expected in the
  // log. A count of 3 is used as it is; a missing, negative, fractional or text count falls back
  // to 1.
  struct Case {
    json result;
    std::string windows;
  } cases[] = {{{{"attachedWindows", 3}}, "3"},
               {json::object(), "1"},
               {{{"attachedWindows", -1}}, "1"},
               {{{"attachedWindows", 1.5}}, "1"},
               {{{"attachedWindows", "2"}}, "1"}};
  for (const Case& c : cases) {
    core.on_shutdown(ScriptedCore::Shutdown::decline, c.result);
    // Needed on every pass, because the exit step empties `core`.
    connect();
    const std::string line = "the geometry core declined to stop: " + c.windows +
                             " other Kelvo window(s) are attached to it; it is left running for them";
    // Four cases produce the same line with "1", so only a rise by one proves that this pass wrote
    // it.
    const std::size_t before = occurrences(host_log_text(), line);
    bus::stop_core_on_exit(bus());
    EXPECT_EQ(occurrences(host_log_text(), line), before + 1) << c.result.dump();
    EXPECT_TRUE(fs::exists(discovery_file));
    std::lock_guard lock(bus().core_mutex);
    EXPECT_FALSE(bus().core);
  }
  EXPECT_THAT(host_log_text(), Not(HasSubstr("did not stop when asked")));
  // The reply still reached the page.
  EXPECT_EQ(frames().back()["id"], "host-exit-shutdown");
}

TEST_F(Relay, AnAdoptedCoreThatStopsIsSeenGoneByItsRecord) {
  // Far longer than the 10 seconds allowed below, so an early return shows that the wait ended
  // when the record vanished and not when time ran out.
  timings.exit_after_reply = 20s;
  connect();
  const auto started = std::chrono::steady_clock::now();
  bus::stop_core_on_exit(bus());
  EXPECT_LT(std::chrono::steady_clock::now() - started, 10s);
  EXPECT_FALSE(fs::exists(discovery_file));
  EXPECT_THAT(host_log_text(), Not(HasSubstr("did not stop")));
  bus::stop_core_on_exit(bus());  // a second run has nothing to do
}

TEST_F(Relay, AnAdoptedCoreThatStaysIsLeftRunningWithAWarning) {
  // Short limits keep the test quick, since this core does not go away.
  timings.shutdown_reply = 300ms;
  timings.exit_after_reply = 300ms;
  const std::string warning = "WARN  host[" + std::to_string(own_pid) + "] id=- the geometry core Kelvo adopted (pid " +
                              std::to_string(own_pid) +
                              ") did not stop when asked; it was not started by Kelvo, so it has been left running";
  // One mode never answers and the other answers with a refusal; both must end in the same single
  // warning.
  for (ScriptedCore::Shutdown mode : {ScriptedCore::Shutdown::ignore, ScriptedCore::Shutdown::refuse}) {
    core.on_shutdown(mode);
    connect();
    const std::size_t before = occurrences(host_log_text(), warning);
    bus::stop_core_on_exit(bus());
    EXPECT_EQ(occurrences(host_log_text(), warning), before + 1);
  }
  // Not connected at all: not asked, left at once.
  {
    connect();
    // The connection is gone but the adopted core is still on record, so the exit step has
    // something to warn about and nobody to ask.
    bus::bus_close(bus());
    const std::size_t before = occurrences(host_log_text(), warning);
    bus::stop_core_on_exit(bus());
    EXPECT_EQ(occurrences(host_log_text(), warning), before + 1);
  }
  // One stop request for each of the two modes. The pass without a connection sent none.
  EXPECT_EQ(core.received().size(), 2u);
}

TEST_F(Relay, AWindowThatNeverConnectedDoesNothingAtExit) {
  const std::string before = host_log_text();
  // bus() builds the state here without connecting, so the hook gets a real state with no core in
  // it, and then a null pointer.
  bus::bus_exit_hook(&bus());
  bus::bus_exit_hook(nullptr);
  EXPECT_EQ(host_log_text(), before);
  EXPECT_TRUE(core.received().empty());
}

}  // namespace
}  // namespace kelvo::shell
