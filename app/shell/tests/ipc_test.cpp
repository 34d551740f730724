/*
 * Exercises the command table as the page uses it: a name and JSON arguments go in, one Answer
 * comes out. The Commands fixture builds the real table over an AppState and sends calls through
 * ipc::handle_call with a runtime that runs tasks inline, so each answer can be read as soon as
 * the call returns. Argument checks come before the command runs, and several tests prove this by
 * looking for side effects. The Dispatch test uses a hand-made table and real threads instead, to
 * show that an async command does not hold up its caller.
 */
#include "ipc.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "commands.hpp"
#include "install_documents.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

using ipc::Answer;

// Runs every task at once on the calling thread.
class InlineRuntime final : public ipc::AsyncRuntime {
public:
  // Running the task before returning is what lets call() read its answer without waiting.
  void spawn(std::function<void()> task) override { task(); }
};

// Declaration order matters here. The log folder must exist before the environment names it, the
// override is in force before the state is built, and the table is made from that state.
// Destruction runs the other way, so the state outlives the table.
class Commands : public testing::Test {
protected:
  // The answer to one call through the shell's own handling, as the page would receive it.
  Answer call(const std::string& name, const json& arguments = json::object()) {
    // The callback writes to this local by reference, which is sound only because the inline
    // runtime answers before handle_call returns. If nothing came, the test fails and a rejection
    // stands in, so callers never read an empty optional.
    std::optional<Answer> answer;
    ipc::handle_call(table, name, arguments, [&answer](Answer given) { answer = std::move(given); }, runtime);
    EXPECT_TRUE(answer) << name << " did not answer before the dispatch returned";
    return answer.value_or(Answer::rejection("no answer"));
  }

  test::TempFolder logs;
  test::EnvOverride log_dir{"KELVO_LOG_DIR", logs.path().string()};
  AppState state{host_options::HostOptions{}, "s-1-1"};
  ipc::CommandTable table = shell_commands(state);
  InlineRuntime runtime;
};

TEST_F(Commands, TheTableHoldsTheCommandsThisBuildServes) {
  // Compares the whole list, which is in alphabetical order, so adding, removing or renaming a
  // command means changing this test as well.
  EXPECT_EQ(table.names(),
            (std::vector<std::string>{"about_facts", "bus_close", "bus_connect", "bus_send", "check_for_update",
                                      "collect_diagnostics", "host_options", "install_update", "mcp_http_start",
                                      "mcp_http_status", "mcp_http_stop", "mcp_http_token", "read_install_document",
                                      "record_window_fault", "spacemouse_status"}));
}

TEST_F(Commands, BusCommandsTakeTheirArgumentsAndAnswerWithBusErrors) {
  // A byte channel must be an object whose "channel" is a non-negative number: a bare 3, an empty
  // object, -1 and the text "1" are all refused with the same words.
  for (const json& meshes : {json(nullptr), json(3), json::object(), json{{"channel", -1}}, json{{"channel", "1"}}}) {
    Answer answer = call("bus_connect", {{"meshes", meshes}});
    EXPECT_FALSE(answer.ok) << meshes;
    EXPECT_EQ(answer.value, "bus_connect needs \"meshes\": a byte channel");
  }
  EXPECT_EQ(call("bus_send").value, "bus_send needs \"request\": a JSON value");
  // The argument is well formed, so this call gets past the argument check and fails in the
  // command itself. Its error is an object with message and hint, where an argument error is plain
  // text.
  Answer unconnected = call("bus_send", {{"request", {{"id", "a"}, {"cmd", "query.tree"}}}});
  EXPECT_FALSE(unconnected.ok);
  EXPECT_EQ(dump_json(unconnected.value),
            R"({"message":"Kelvo is not connected to its geometry core.","hint":"Wait for the status bar to show Connected — the app reconnects on its own."})");
  // Closing a bus that was never connected succeeds and answers null.
  Answer closed = call("bus_close");
  EXPECT_TRUE(closed.ok);
  EXPECT_TRUE(closed.value.is_null());
}

TEST_F(Commands, HostOptionsAnswersTheLaunchState) {
  Answer answer = call("host_options");
  EXPECT_TRUE(answer.ok);
  EXPECT_EQ(dump_json(answer.value), R"({"safeMode":false,"installerLanguage":null})");

  // The flag is found between two unrelated words, which are ignored.
  AppState safe{host_options::parse_host_options({"x", "--safe-mode", "y"}), "s-1-1"};
  ipc::CommandTable safe_table = shell_commands(safe);
  std::optional<Answer> safe_answer;
  // This command takes no arguments, so null is accepted in place of an object.
  ipc::handle_call(safe_table, "host_options", nullptr, [&](Answer a) { safe_answer = a; }, runtime);
  ASSERT_TRUE(safe_answer);
  EXPECT_EQ(dump_json(safe_answer->value), R"({"safeMode":true,"installerLanguage":null})");
}

TEST_F(Commands, NamesMatchExactlyOrNotAtAll) {
  for (const std::string name :
       {"Host_Options", "host_options ", "hostoptions", "Bus_Connect", "Collect_Diagnostics", "mcp_http_start\n", ""}) {
    bool reached = false;
    // For an unknown name dispatch_invoke returns false and leaves the callback alone;
    // handle_call, used by call(), is what turns that into a rejection.
    EXPECT_FALSE(ipc::dispatch_invoke(table, name, json::object(), [&](Answer) { reached = true; }, runtime)) << name;
    EXPECT_FALSE(reached);
    Answer answer = call(name);
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, ipc::unknown_command_text(name));
  }
}

TEST_F(Commands, ArgumentsOfTheWrongKindNeverReachTheCommand) {
  const json good = {{"kind", "error"}, {"name", "TypeError"}, {"source", "a.js"}, {"line", 1}, {"column", 2}};
  // Each row spoils one member of a good call. 4294967296 is 2^32, one more than fits in 32
  // unsigned bits, and 1.5 shows that fractions are refused rather than rounded.
  const std::pair<std::string, json> broken[] = {
      {"line", -1}, {"line", 4294967296ll}, {"line", 1.5}, {"line", "12"}, {"line", nullptr},
      {"column", true}, {"kind", 3}, {"name", json::array()},
  };
  for (const auto& [member, value] : broken) {
    json arguments = good;
    arguments[member] = value;
    Answer answer = call("record_window_fault", arguments);
    EXPECT_FALSE(answer.ok) << member << "=" << value;
    EXPECT_THAT(answer.value.get<std::string>(), testing::HasSubstr("record_window_fault needs \"" + member + "\""));
  }
  json missing = good;
  missing.erase("source");
  EXPECT_FALSE(call("record_window_fault", missing).ok);
  EXPECT_FALSE(call("record_window_fault", nullptr).ok);
  // None of the refused calls may have written a fault. The accepted call below does write to this
  // file, so its absence here means the command was not reached.
  EXPECT_FALSE(std::filesystem::exists(logs / "sessions.log"));

  json largest = good;
  // 4294967295 is 2^32 - 1, the largest line accepted. The member the command does not declare is
  // ignored, not refused.
  largest["line"] = 4294967295u;
  largest["extra"] = "ignored";
  Answer recorded = call("record_window_fault", largest);
  EXPECT_TRUE(recorded.ok);
  EXPECT_TRUE(recorded.value.is_null());
  EXPECT_THAT(test::read_text(logs / "sessions.log"), testing::HasSubstr("name=TypeError at=a.js:4294967295:2"));

  // An unrecognised fault kind is dropped, yet the call still answers null.
  json other = good;
  other["kind"] = "warning";
  EXPECT_TRUE(call("record_window_fault", other).ok);
}

TEST_F(Commands, DocumentsAnswerWithTheirRecords) {
  for (const json& id : {json(nullptr), json(7), json::array()}) {
    Answer answer = call("read_install_document", {{"id", id}});
    EXPECT_FALSE(answer.ok);
    EXPECT_EQ(answer.value, "read_install_document needs \"id\": a text");
  }
  Answer unknown = call("read_install_document", {{"id", "EULA"}});
  EXPECT_FALSE(unknown.ok);
  EXPECT_EQ(unknown.value["message"], "Kelvo has no document called \"EULA\".");
  EXPECT_TRUE(unknown.value["hint"].is_string());

  // Null arguments work here too, since the command needs none.
  Answer facts = call("about_facts", nullptr);
  EXPECT_TRUE(facts.ok);
  EXPECT_EQ(facts.value["documents"].size(), install_documents::DOCUMENTS.size());
  EXPECT_TRUE(facts.value["support"].is_string());
}

TEST(Dispatch, AsynchronousCommandsAnswerAfterTheDispatchReturns) {
  // The command blocks on this until the test releases it, so the check that no answer has come
  // yet does not depend on timing. The future is shared because the command holds its own copy.
  std::promise<void> release;
  std::shared_future<void> released = release.get_future().share();
  ipc::CommandTable table;
  table.add({"slow", ipc::Runs::async, {{"request", ipc::ArgKind::value}}, [released](ipc::Arguments arguments) {
               released.wait();
               return Answer::success(json{{"echo", arguments[0]}, {"thread", std::hash<std::thread::id>()(std::this_thread::get_id())}});
             }});
  ipc::ThreadRuntime runtime(2);
  std::promise<Answer> answered;
  std::future<Answer> answer = answered.get_future();
  // The callback runs on another thread, so the answer travels back through a promise.
  ASSERT_TRUE(ipc::dispatch_invoke(table, "slow", {{"request", {{"cmd", "x"}}}},
                                   [&answered](Answer given) { answered.set_value(std::move(given)); }, runtime));
  // A zero wait only polls. It must come before the release below, after which the answer could
  // arrive at any moment.
  EXPECT_EQ(answer.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
  release.set_value();
  Answer result = answer.get();
  EXPECT_TRUE(result.ok);
  EXPECT_EQ(dump_json(result.value["echo"]), R"({"cmd":"x"})");
  // The command reported the hash of its own thread id; a different value here shows that it ran
  // off the calling thread.
  EXPECT_NE(result.value["thread"].get<std::size_t>(), std::hash<std::thread::id>()(std::this_thread::get_id()));

  // A missing argument is refused at once, without starting a task.
  std::optional<Answer> refused;
  // The return value says only that the name was found, so it is true even though the call is
  // refused. The refusal is delivered before dispatch_invoke returns, which is why a plain
  // optional is enough.
  ASSERT_TRUE(ipc::dispatch_invoke(table, "slow", json::object(), [&refused](Answer a) { refused = a; }, runtime));
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->value, "slow needs \"request\": a JSON value");
}

}  // namespace
}  // namespace kelvo::shell
