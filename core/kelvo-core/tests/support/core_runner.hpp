#pragma once
// The real kelvo-core program started for a test: its own data, log and journal folders, nothing
// else of the test's environment, and a WebSocket client found through its discovery file.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/journal_reader.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

namespace kelvo::e2e {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::TempDir;

// The program under test, from KELVO_CORE_BINARY (CTest sets it to this build's kelvo-core).
inline const std::string& core_binary() {
  static const std::string path = [] {
    const char* value = std::getenv("KELVO_CORE_BINARY");
    return std::string(value ? value : "");
  }();
  return path;
}

// The core built with the test-only timeline commands, beside the program under test.
inline const std::string& timeline_core_binary() {
  static const std::string path = core_binary().empty()
                                      ? std::string()
                                      : (fs::path(core_binary()).parent_path() / "kelvo-core-timeline-test").string();
  return path;
}

// The core built with the test-only bodies (copies, cavities, rounded rims, meshes), beside the
// program under test.
inline const std::string& geometry_core_binary() {
  static const std::string path = core_binary().empty()
                                      ? std::string()
                                      : (fs::path(core_binary()).parent_path() / "kelvo-core-geometry-test").string();
  return path;
}

inline pid_t spawn(const std::string& program, const std::vector<std::string>& arguments, char* const* env,
                   const fs::path& out = "/dev/null", const fs::path& err = "/dev/null") {
  std::vector<std::string> texts{program};
  texts.insert(texts.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (std::string& text : texts) argv.push_back(text.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  pid_t pid = -1;
  int error = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), env);
  posix_spawn_file_actions_destroy(&actions);
  return error == 0 ? pid : -1;
}

// The exit code, or nothing when the process has not ended within the time.
inline std::optional<int> wait_exit(pid_t pid, std::chrono::milliseconds limit) {
  std::optional<int> code;
  test::eventually(
      [&] {
        int status = 0;
        if (::waitpid(pid, &status, WNOHANG) != pid) return false;
        code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        return true;
      },
      limit);
  return code;
}

// Processor time a process has used, user and system, in clock ticks: a count that shows its work
// under way whatever the machine's speed.
inline long long cpu_ticks(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  // The fields after the program's name, which is in parentheses and may hold spaces.
  std::istringstream fields(text.substr(text.rfind(')') + 2));
  std::string field;
  long long ticks = 0;
  for (int index = 3; fields >> field; ++index) {
    if (index == 14 || index == 15) ticks += std::stoll(field);
    if (index == 15) break;
  }
  return ticks;
}

// What a program of this computer printed to its standard output, run with a home of `scratch`;
// a run that does not end well fails the test.
inline std::string program_output(const std::string& program, const std::vector<std::string>& arguments,
                                  const fs::path& scratch) {
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  const fs::path out = scratch / "reader.out";
  const pid_t pid = spawn(program, arguments, env.data(), out, scratch / "reader.err");
  EXPECT_GT(pid, 0);
  EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << program << ": " << test::read_text(scratch / "reader.err");
  return test::read_text(out);
}

// One run of the core with its own data, log and journal folders and nothing else of this
// process's environment.
class Core {
public:
  explicit Core(std::map<std::string, std::string> env = {}, std::string program = core_binary())
      : program_(std::move(program)) {
    env_ = {{"PATH", "/usr/bin:/bin"},
            {"HOME", dir.path().string()},
            {"APPDATA", (dir / "appdata").string()},
            {"XDG_CONFIG_HOME", (dir / "config").string()},
            {"KELVO_LOG_DIR", logs.string()},
            {"KELVO_JOURNAL_DIR", journal.string()}};
    for (auto& [name, value] : env) env_[name] = value;
  }
  ~Core() {
    if (pid_ > 0 && !exit_code_) {
      ::kill(pid_, SIGKILL);
      wait_exit(pid_, 5s);
    }
  }

  void start(const std::vector<std::string>& arguments = {}) {
    std::vector<std::string> texts;
    for (const auto& [name, value] : env_) texts.push_back(name + "=" + value);
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    ASSERT_FALSE(program_.empty()) << "KELVO_CORE_BINARY names no kelvo-core program to test";
    // A checker the core runs under (a memory checker), its words split at spaces: the core keeps
    // its pid, its signals and its status, which the checker makes its own where it finds a fault.
    std::string program = program_;
    std::vector<std::string> all = arguments;
    if (const char* under = std::getenv("KELVO_TEST_CORE_UNDER"); under && *under) {
      std::istringstream words(under);
      std::vector<std::string> checker{std::istream_iterator<std::string>(words), std::istream_iterator<std::string>()};
      all.insert(all.begin(), program_);
      all.insert(all.begin(), checker.begin() + 1, checker.end());
      program = checker.front();
    }
    pid_ = spawn(program, all, env.data(), dir / "stdout", dir / "stderr");
    ASSERT_GT(pid_, 0);
  }

  // Runs to the end: the exit code.
  int run(const std::vector<std::string>& arguments) {
    start(arguments);
    return finish();
  }

  int finish(std::chrono::milliseconds limit = test::patience()) {
    exit_code_ = wait_exit(pid_, limit);
    EXPECT_TRUE(exit_code_.has_value()) << "kelvo-core did not end";
    return exit_code_.value_or(-1);
  }

  // Asks the core to stop (SIGTERM), and expects a clean end.
  void stop() {
    ASSERT_EQ(::kill(pid_, SIGTERM), 0);
    EXPECT_EQ(finish(), 0);
  }

  // Waits for the listening line; the port it names.
  std::uint16_t listening() {
    static const std::regex line(
        "^kelvo-core (\\S+)( \\(safe mode\\))? listening on ws://127\\.0\\.0\\.1:(\\d+)/bus\n$");
    std::smatch match;
    std::string text;
    const bool listening = test::eventually([&] {
      text = out();
      return std::regex_match(text, match, line) || !still_running();
    }) && !match.empty();
    if (!listening) {
      ADD_FAILURE() << "no listening line; stdout: " << out() << " stderr: " << err();
      return 0;
    }
    return static_cast<std::uint16_t>(std::stoi(match[3]));
  }

  std::unique_ptr<test::WsClient> connect() {
    auto client = std::make_unique<test::WsClient>();
    std::string error;
    json discovery = json::parse(test::read_text(discovery_file()));
    EXPECT_TRUE(client->connect(discovery["port"].get<std::uint16_t>(), discovery["token"], &error)) << error;
    return client;
  }

  bool still_running() { return !exit_code_ && !wait_exit(pid_, 0ms); }

  std::string out() const { return test::read_text(dir / "stdout"); }
  std::string err() const { return test::read_text(dir / "stderr"); }
  std::string log() const { return test::read_text(logs / "core.log"); }
  // Where the core keeps its own files, and announces itself.
  fs::path data_folder() const { return dir / "appdata" / "Kelvo"; }
  fs::path discovery_file() const { return data_folder() / "core.json"; }
  std::vector<fs::path> journals() const {
    std::vector<fs::path> files;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(journal, ec)) {
      if (entry.path().extension() == ".jsonl") files.push_back(entry.path());
    }
    return files;
  }
  // The commands the journals' lines record, in order; a checkpoint's line records none.
  std::vector<std::string> journaled_commands() const {
    std::vector<std::string> commands;
    for (const fs::path& file : journals()) {
      std::istringstream lines(test::read_text(file));
      for (std::string line; std::getline(lines, line);) {
        const json entry = json::parse(line, nullptr, false);
        if (!entry.is_object() || !entry.contains("command") || !entry["command"].is_string()) continue;
        if (const std::string command = entry["command"]; !command.empty()) commands.push_back(command);
      }
    }
    return commands;
  }
  // Whether the last line of a step in its one recording is a document's checkpoint.
  bool last_step_is_a_checkpoint() const {
    const std::vector<fs::path> files = journals();
    if (files.size() != 1) return false;
    std::istringstream lines(test::read_text(files.front()));
    bool checkpoint = false;
    for (std::string line; std::getline(lines, line);) {
      const json entry = json::parse(line, nullptr, false);
      if (entry.is_object() && entry.contains("seq")) checkpoint = entry.contains("checkpoint");
    }
    return checkpoint;
  }
  pid_t pid() const { return pid_; }

  TempDir dir;
  fs::path logs = dir / "logs";
  fs::path journal = dir / "journal";

private:
  std::string program_;
  std::map<std::string, std::string> env_;
  pid_t pid_ = -1;
  std::optional<int> exit_code_;
};

// A point or direction as the commands take it.
inline json xy(double x, double y) { return {{"x", x}, {"y", y}}; }
inline json xyz(double x, double y, double z) { return {{"x", x}, {"y", y}, {"z", z}}; }

// The types of the events a reply carries, in order.
inline std::vector<std::string> event_types(const json& reply) {
  std::vector<std::string> types;
  for (const json& event : reply.value("events", json::array())) types.push_back(event["type"]);
  return types;
}

// One way a command refuses, for the tables of refusal cases: the arguments sent and what the refusal
// must carry. A row names only what it pins; the rest is left to the file's own checks.
struct RefusalCase {
  const char* what;
  json args;
  const char* code;
  const char* message_id = nullptr;  // null: only the code is compared
  json message_args = nullptr;       // null: not compared
  json entities = nullptr;           // null: not compared
  const char* hint_id = nullptr;     // null: the message's own "<messageId>.hint"
};

// A refusal worded in plain texts (counts and ids built into the sentence), so it carries no message
// or hint id and is pinned by its words.
struct PlainRefusalCase {
  const char* what;
  json args;
  const char* code;
  std::string message;
  std::string hint;
  json entities;
};

// The wait only guards against a core that never answers, and lasts as long as the test may: a
// loaded machine (CI's two cores running tests side by side) may take minutes over a boolean or a
// mesh, which is no fault of the core.
// A refusal of the connection's rate (one naming `retryAfterMs`) is the core asking the client to
// wait that long and send again, as every well-behaved client does: a quick machine answers a
// table of refusals faster than the sustained rate, which says nothing of the command.
inline json call(test::WsClient& client, const std::string& id, const std::string& command, json args = json::object()) {
  const json frame{{"id", id}, {"cmd", command}, {"args", std::move(args)}};
  for (;;) {
    client.send(frame);
    json reply = client.reply_to(id).value_or(json{{"missing", id}});
    const json* retry = reply.contains("error") && reply["error"].value("code", "") == "RATE_LIMITED" &&
                                reply["error"].contains("details") && reply["error"]["details"].contains("retryAfterMs")
                            ? &reply["error"]["details"]["retryAfterMs"]
                            : nullptr;
    if (!retry || !retry->is_number_integer()) return reply;
    std::this_thread::sleep_for(std::chrono::milliseconds(retry->get<std::int64_t>()));
  }
}

// The next `count` replies in the order they come, the events between them passed over: what a
// client reads of requests it sent without waiting. Fewer once `timeout` passes with none.
inline std::vector<json> next_replies(test::WsClient& client, std::size_t count,
                                      std::chrono::milliseconds timeout = test::patience()) {
  std::vector<json> replies;
  while (replies.size() < count) {
    const std::optional<json> frame = client.next_json(timeout);
    if (!frame) break;
    if (frame->contains("id")) replies.push_back(*frame);
  }
  return replies;
}

// A test against one core program with one client, asking it one command at a time.
class CoreSession : public ::testing::Test {
protected:
  void start(std::string program = core_binary(), std::map<std::string, std::string> env = {}) {
    core = std::make_unique<Core>(std::move(env), std::move(program));
    launch();
  }

  // Starts the core already made, whose folders a test may have filled.
  void launch(const std::vector<std::string>& arguments = {}) {
    core->start(arguments);
    if (std::find(arguments.begin(), arguments.end(), "-q") != arguments.end()) {
      // A quiet core prints no listening line: its discovery file, written whole, says it is up.
      ASSERT_TRUE(test::eventually([&] { return fs::exists(core->discovery_file()) || !core->still_running(); }));
      ASSERT_TRUE(fs::exists(core->discovery_file())) << core->err();
    } else {
      ASSERT_NE(core->listening(), 0) << core->err();
    }
    client = core->connect();
  }

  // Any of the test's clients, numbered with the same requests: ids stay unique across clients.
  json ask(test::WsClient& on, const std::string& command, json args = json::object()) {
    return call(on, "r" + std::to_string(++requests), command, std::move(args));
  }
  json ask(const std::string& command, json args = json::object()) { return ask(*client, command, std::move(args)); }
  // The whole reply, for tests that look at its events too.
  json ok(test::WsClient& on, const std::string& command, json args = json::object()) {
    json reply = ask(on, command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return reply;
  }
  json ok(const std::string& command, json args = json::object()) { return ok(*client, command, std::move(args)); }
  // Moved out of the reply: a drawn mesh's result is megabytes, and the reply dies here anyway.
  json result_of(const std::string& command, json args = json::object()) {
    return std::move(ok(command, std::move(args))["result"]);
  }
  json error_of(const std::string& command, json args) {
    json reply = ask(command, std::move(args));
    EXPECT_EQ(reply["ok"], false) << command << ": " << reply;
    return reply["error"];
  }
  // The refusal of a model-changing command, after which the revision and the undo history are as
  // they were.
  json refused_unchanged(const std::string& command, const json& args) {
    const std::uint64_t at = revision();
    const std::size_t before = history_steps();
    json error = error_of(command, args);
    EXPECT_EQ(revision(), at) << command << " " << args;
    EXPECT_EQ(history_steps(), before) << command << " " << args;
    return error;
  }
  // The result of a command that changes nothing: no events, and the revision and the undo history
  // as they were.
  json unchanged_result(const std::string& command, const json& args) {
    const std::uint64_t at = revision();
    const std::size_t steps = history_steps();
    const json reply = ok(command, args);
    EXPECT_TRUE(event_types(reply).empty()) << command << ": " << reply;
    EXPECT_EQ(revision(), at) << command << " " << args;
    EXPECT_EQ(history_steps(), steps) << command << " " << args;
    return reply["result"];
  }
  // Each case refused without a trace, its record as the row pins it.
  void expect_refusals(const std::string& command, const std::vector<RefusalCase>& cases) {
    for (const RefusalCase& refusal : cases) {
      SCOPED_TRACE(refusal.what);
      const json error = refused_unchanged(command, refusal.args);
      EXPECT_EQ(error["code"], refusal.code) << error;
      if (!refusal.message_id) continue;
      EXPECT_EQ(error["messageId"], refusal.message_id) << error;
      if (!refusal.message_args.is_null()) {
        EXPECT_EQ(error.value("messageArgs", json::object()), refusal.message_args) << error;
      }
      // A refusal that names no entities may leave the list out.
      if (!refusal.entities.is_null()) {
        EXPECT_EQ(error.value("entities", json::array()), refusal.entities) << error;
      }
      const std::string hint = refusal.hint_id ? refusal.hint_id : std::string(refusal.message_id) + ".hint";
      EXPECT_EQ(error.value("hintId", json()), hint) << error;
    }
  }
  void expect_plain_refusals(const std::string& command, const std::vector<PlainRefusalCase>& cases) {
    for (const PlainRefusalCase& refusal : cases) {
      SCOPED_TRACE(refusal.what);
      const json error = refused_unchanged(command, refusal.args);
      EXPECT_EQ(error["code"], refusal.code) << error;
      EXPECT_EQ(error["message"], refusal.message) << error;
      EXPECT_EQ(error["hint"], refusal.hint) << error;
      EXPECT_FALSE(error.contains("messageId")) << error;
      EXPECT_FALSE(error.contains("hintId")) << error;
      EXPECT_EQ(error.value("entities", json::array()), refusal.entities) << error;
    }
  }
  // The body's face whose measured normal is (0, 0, nz).
  std::string face_facing(const std::string& body, double nz) {
    for (int i = 0; i < 64; ++i) {
      const std::string id = "fc:" + body.substr(3) + "." + std::to_string(i);
      const json reply = ask("query.measure", {{"entities", {id}}});
      if (!reply["ok"].get<bool>()) break;
      const json& row = reply["result"]["entities"][0];
      if (row.contains("normal") && row["normal"].is_object() && std::abs(row["normal"]["z"].get<double>() - nz) < 1e-9) {
        return id;
      }
    }
    ADD_FAILURE() << "no face of " << body << " faces " << nz;
    return {};
  }
  // The name query.tree shows for the body.
  std::string name_of(const std::string& body) {
    const std::function<std::string(const json&)> find = [&](const json& node) -> std::string {
      if (node.value("id", "") == body) return node.value("name", "");
      for (const json& child : node.value("children", json::array())) {
        if (std::string name = find(child); !name.empty()) return name;
      }
      return {};
    };
    return find(result_of("query.tree")["tree"]);
  }
  // The body's edges each of whose sampled points passes `on`, from query.edges; none found is a failure.
  std::vector<std::string> edges_where(const std::string& body, const std::function<bool(double, double, double)>& on) {
    std::vector<std::string> found;
    const json listed = result_of("query.edges", {{"bodyId", body}});
    for (const json& edge : listed["edges"]) {
      bool all = true;
      for (std::size_t i = 0; i + 2 < edge["points"].size(); i += 3) {
        all = all && on(edge["points"][i], edge["points"][i + 1], edge["points"][i + 2]);
      }
      if (all) found.push_back(edge["id"]);
    }
    if (found.empty()) ADD_FAILURE() << "no such edge of " << body << ": " << listed;
    return found;
  }
  // A solid body's measured volume.
  double volume(const std::string& body) {
    return result_of("query.measure", {{"entities", {body}}})["entities"][0]["volume"];
  }
  // The undo history's length, all of it, not only the page query.history lists.
  std::size_t history_steps() { return result_of("query.history")["totalSteps"].get<std::size_t>(); }
  // The label of the newest step in the undo history.
  std::string last_step_label() { return result_of("query.history")["steps"].back()["label"]; }
  // The revision of the client's current document.
  std::uint64_t revision(test::WsClient& on) {
    const json listed = ok(on, "query.documents")["result"];
    for (const json& document : listed["documents"]) {
      if (document["documentId"] == listed["current"]) return document["revision"];
    }
    ADD_FAILURE() << listed;
    return 0;
  }
  std::uint64_t revision() { return revision(*client); }
  // A core that did `work` and was killed as a crash would, its recording (and what it keeps beside
  // it) copied into `journal` and recovered by this session's core, started anew on that folder:
  // what doc.recover answered.
  json recovered_after(const std::function<void(test::WsClient&)>& work, const fs::path& journal) {
    return recovered_after([&](test::WsClient& on, const Core&) { work(on); }, journal);
  }
  // Alike, for work that watches the core it does it on.
  json recovered_after(const std::function<void(test::WsClient&, const Core&)>& work, const fs::path& journal) {
    fs::path recording;
    {
      Core lost;
      lost.start();
      EXPECT_NE(lost.listening(), 0) << lost.err();
      auto on_lost = lost.connect();
      work(*on_lost, lost);
      EXPECT_EQ(lost.journals().size(), 1u);
      EXPECT_EQ(::kill(lost.pid(), SIGKILL), 0);
      lost.finish();
      fs::create_directories(journal);
      recording = journal / lost.journals()[0].filename();
      fs::copy_file(lost.journals()[0], recording);
      const fs::path kept = journal::kept_apart_folder(lost.journals()[0]);
      if (fs::exists(kept)) fs::copy(kept, journal::kept_apart_folder(recording), fs::copy_options::recursive);
    }
    start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}, {"KELVO_OPEN_EXTERNAL", "off"}});
    return result_of("doc.recover", {{"path", recording.string()}});
  }
  // Each document a recovery brought back of those opened from files named "part<i>", by its i, which
  // must be below `count`, with the client's current document switched to it: how many came back.
  std::size_t each_recovered_part(const json& recovered, std::size_t count,
                                  const std::function<void(std::size_t, const json&)>& each) {
    std::size_t back = 0;
    for (const json& document : recovered["documents"]) {
      const std::string name = document.value("name", "");
      if (!name.starts_with("part")) continue;
      const std::size_t i = std::stoul(name.substr(4));
      EXPECT_LT(i, count) << name;
      if (i >= count) continue;
      ++back;
      ok("core.switch_document", {{"document", document["documentId"]}});
      each(i, document);
    }
    return back;
  }

  std::unique_ptr<Core> core;
  std::unique_ptr<test::WsClient> client;
  int requests = 0;
};

}  // namespace kelvo::e2e
