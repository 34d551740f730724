// Crash recovery on the real kelvo-core: a core killed mid-session leaves its recording, and the
// next core lists it, rebuilds the same model with the same history from it, or throws it away.
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <map>

#include <gtest/gtest.h>

#include "base/journal_reader.hpp"
#include "base/platform.hpp"
#include "core_runner.hpp"
#include "cube_stl.hpp"
#include "journal_edits.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// The lost core as a session drives it: `ok` expects success and gives the result, `ask` the reply.
struct Drive {
  std::function<json(const std::string&, json)> ok;
  std::function<json(const std::string&, json)> ask;
  fs::path folder;  // where the session may save its files
};

class RecoveryCommands : public CoreSession {
protected:
  // A core to be killed, started, and a session on it.
  Drive drive_a_core(Core& lost, std::unique_ptr<test::WsClient>& on) {
    lost.start();
    EXPECT_NE(lost.listening(), 0) << lost.err();
    on = lost.connect();
    test::WsClient& to = *on;
    return {[this, &to](const std::string& command, json args) { return ok(to, command, std::move(args))["result"]; },
            [this, &to](const std::string& command, json args) { return ask(to, command, std::move(args)); },
            files.path()};
  }

  // A core that ran a dozen model commands and was then killed, leaving its recording.
  void crash_a_session() {
    Core lost;
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    const json made = ask(*on_lost, "doc.new", {{"name", "Lost"}});
    ASSERT_EQ(made["ok"], true);
    lost_id = made["result"]["documentId"];
    for (int i = 1; i <= 10; ++i) {
      const json made = ask(*on_lost, "body.box", {{"width", i}, {"depth", 2 * i}, {"height", 3}});
      ASSERT_EQ(made["ok"], true) << made;
    }
    ASSERT_EQ(ask(*on_lost, "doc.undo")["ok"], true);
    ASSERT_EQ(ask(*on_lost, "body.box", {{"width", 7}, {"depth", 7}, {"height", 7}})["ok"], true);
    lost_digest = digest_of_a_copy(*on_lost, files / "before.kelvo");
    lost_history = ask(*on_lost, "query.history")["result"];
    kill_keeping_its_recording(lost);
  }

  // Kills the core as a crash would and puts its recording where the next core looks for it.
  void kill_keeping_its_recording(Core& lost) {
    ASSERT_EQ(lost.journals().size(), 1u);
    ASSERT_EQ(::kill(lost.pid(), SIGKILL), 0);
    lost.finish();
    fs::create_directories(journal);
    recording = journal / lost.journals()[0].filename();
    fs::copy_file(lost.journals()[0], recording);
    // What the recording kept beside it goes with it.
    const fs::path kept = journal::kept_apart_folder(lost.journals()[0]);
    if (fs::exists(kept)) fs::copy(kept, journal::kept_apart_folder(recording), fs::copy_options::recursive);
  }

  void start_next_core() { start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}}); }

  std::string saved_digest(test::WsClient& on, const fs::path& path) {
    ok(on, "doc.save", {{"path", path.string()}});
    return json::parse(test::read_text(path))["geometryDigest"];
  }

  // The digest of the document as saved, taken from a copy so that the document itself stays
  // unsaved work, which only its recording holds.
  std::string digest_of_a_copy(test::WsClient& on, const fs::path& path) {
    const json copy = ok(on, "core.duplicate_document")["result"];
    std::string digest = saved_digest(on, path);
    ok(on, "doc.close", {{"document", copy["documentId"]}});
    return digest;
  }

  TempDir files;
  fs::path journal = files / "journal";
  fs::path recording;
  std::string lost_id;
  std::string lost_digest;
  json lost_history;
};

std::vector<std::string> lines_of(const fs::path& file) {
  std::vector<std::string> lines;
  std::ifstream in(file, std::ios::binary);
  for (std::string line; std::getline(in, line);) lines.push_back(std::move(line));
  return lines;
}

// The features of a document as made: when, and by whom of this session, aside.
json made_features(const json& features) {
  json made = json::array();
  for (const json& feature : features["features"]) {
    made.push_back({feature["featureId"], feature["command"], feature["arguments"], feature["suppressed"]});
  }
  return made;
}

TEST_F(RecoveryCommands, AnImportPastWhatALineHoldsComesBackWithItsMesh) {
  const fs::path stl = files / "big.stl";
  test::write_text(stl, test::cube_stl(342));
  ASSERT_GT(fs::file_size(stl), std::uintmax_t(64) << 20);
  Core lost;
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  drive.ok("doc.new", {{"name", "Big"}});
  const json imported = drive.ok("import.stl", {{"path", stl.string()}});
  drive.ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", xyz(20, 0, 0)}});
  const json mesh = drive.ok("query.reference_mesh", {{"meshId", imported["meshId"]}});
  const json features = drive.ok("query.features", json::object());
  // Every line of the recording stays under what a reader takes whole.
  {
    std::ifstream in(lost.journals().front());
    for (std::string line; std::getline(in, line);) EXPECT_LT(line.size(), journal::max_line_bytes);
  }
  kill_keeping_its_recording(lost);
  fs::remove(stl);

  start_next_core();
  const json recovered = ok("doc.recover", {{"path", recording.string()}})["result"];
  EXPECT_EQ(recovered["truncated"], false) << recovered;
  EXPECT_FALSE(recovered.contains("firstFailure")) << recovered;
  EXPECT_FALSE(recovered.contains("notRead")) << recovered;
  EXPECT_EQ(result_of("query.reference_mesh", {{"meshId", imported["meshId"]}}), mesh);
  EXPECT_EQ(made_features(result_of("query.features")), made_features(features));

  // Discarded, the recording takes what it kept with it.
  ok("core.discard_recovery", {{"path", recording.string()}});
  EXPECT_FALSE(fs::exists(journal::kept_apart_folder(recording)));
}

// A .kelvo past what a line holds, opened, edited, saved over itself and edited again: the recovery
// opens the file as it was read, not as the save left it, so each edit comes back once.
TEST_F(RecoveryCommands, ABigFileOpenedEditedAndSavedOverComesBackWithEachEditOnce) {
  const fs::path stl = files / "big.stl";
  const fs::path part = files / "big.kelvo";
  {
    test::write_text(stl, test::cube_stl(342));
    start(core_binary());
    ok("doc.new", {{"name", "big"}});
    ok("import.stl", {{"path", stl.string()}});
    ok("doc.save", {{"path", part.string()}});
    ok("doc.close", {{"document", result_of("query.documents")["current"]}});
    core->stop();
    fs::remove(stl);
  }
  ASSERT_GT(fs::file_size(part), std::uintmax_t(64) << 20);
  Core lost;
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  drive.ok("doc.open", {{"path", part.string()}});
  drive.ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", xyz(20, 0, 0)}});
  drive.ok("doc.save", {{"path", part.string()}});
  drive.ok("body.cylinder", {{"radius", 1}, {"height", 2}, {"origin", xyz(-20, 0, 0)}});
  const json features = drive.ok("query.features", json::object());
  ASSERT_EQ(features["features"].size(), 2u) << features;
  const json meshes = drive.ok("query.tree", {{"depth", 3}});
  kill_keeping_its_recording(lost);

  start_next_core();
  const json recovered = ok("doc.recover", {{"path", recording.string()}})["result"];
  EXPECT_EQ(recovered["truncated"], false) << recovered;
  EXPECT_FALSE(recovered.contains("notRead")) << recovered;
  EXPECT_EQ(made_features(result_of("query.features")), made_features(features));
  EXPECT_EQ(result_of("query.tree", {{"depth", 3}}), meshes);
}

TEST_F(RecoveryCommands, AKilledSessionComesBackWithItsGeometryAndHistory) {
  crash_a_session();
  start_next_core();
  const json listed = ask("query.recovery");
  ASSERT_EQ(listed["result"]["recoveries"].size(), 1u) << listed;
  const json& entry = listed["result"]["recoveries"][0];
  EXPECT_EQ(entry["path"], recording.string());
  // The model's thirteen, then the copy the digest was taken from: made, saved and closed.
  EXPECT_EQ(entry["commands"], 16);
  EXPECT_EQ(entry["truncated"], false);
  EXPECT_TRUE(entry["startedAt"].get<std::string>().ends_with("Z")) << entry;

  const json recovered = ask("doc.recover", {{"path", recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_EQ(recovered["result"]["name"], "Lost");
  EXPECT_EQ(recovered["result"]["commands"], 13);
  EXPECT_EQ(recovered["result"]["replayed"], 13);
  EXPECT_EQ(recovered["result"]["truncated"], false);
  EXPECT_FALSE(recovered["result"].contains("firstFailure"));
  EXPECT_EQ(event_types(recovered), (std::vector<std::string>{"document.changed", "document.list_changed"}));
  EXPECT_EQ(saved_digest(*client, files / "after.kelvo"), lost_digest);
  json history = ask("query.history")["result"];
  EXPECT_EQ(history["steps"].size(), lost_history["steps"].size()) << history << lost_history;
  EXPECT_EQ(history["undoCount"], lost_history["undoCount"]);
  EXPECT_TRUE(fs::exists(recording));
  // The recovered steps are nobody's of this session: their undo is refused in words that say they
  // came back from the journal, never only from a file the work was perhaps never saved to.
  const json not_yours = ask("doc.undo");
  EXPECT_EQ(not_yours["error"]["messageId"], "history_edit.undo_step_from_file") << not_yours;
  EXPECT_NE(not_yours["error"]["message"].get<std::string>().find("or from the journal it was recovered from"),
            std::string::npos)
      << not_yours;

  const json discarded = ask("core.discard_recovery", {{"path", recording.string()}});
  EXPECT_EQ(discarded["result"], json({{"path", recording.string()}, {"removed", true}}));
  EXPECT_EQ(event_types(discarded), std::vector<std::string>{"recovery.changed"});
  EXPECT_EQ(discarded["events"][0]["payload"], discarded["result"]);
  EXPECT_FALSE(fs::exists(recording));
  EXPECT_EQ(ask("core.discard_recovery", {{"path", recording.string()}})["result"]["removed"], false);
  EXPECT_EQ(ask("query.recovery")["result"]["recoveries"], json::array());
}

TEST_F(RecoveryCommands, ARecoveredSessionThatCrashesComesBackWithEverythingDoneSince) {
  crash_a_session();
  // The second core finds the first one's recording, recovers it, adds a cylinder and is killed.
  Core second;
  fs::create_directories(second.journal);
  const fs::path first_copy = second.journal / recording.filename();
  fs::copy_file(recording, first_copy);
  second.start();
  ASSERT_NE(second.listening(), 0) << second.err();
  auto on_second = second.connect();
  ASSERT_EQ(ask(*on_second, "doc.recover", {{"path", first_copy.string()}})["ok"], true);
  ASSERT_EQ(ask(*on_second, "body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", xyz(40, 0, 0)}})["ok"], true);
  const std::string second_digest = digest_of_a_copy(*on_second, files / "second.kelvo");
  const json second_history = ask(*on_second, "query.history")["result"];
  ASSERT_EQ(::kill(second.pid(), SIGKILL), 0);
  second.finish();
  fs::path second_recording;
  for (const fs::path& file : second.journals()) {
    if (file.filename() != recording.filename()) second_recording = journal / file.filename();
    if (file.filename() != recording.filename()) fs::copy_file(file, second_recording);
  }
  ASSERT_FALSE(second_recording.empty());
  // The second recording stands alone: the first may be gone.
  fs::remove(recording);

  start_next_core();
  const json recovered = ask("doc.recover", {{"path", second_recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_EQ(recovered["result"]["name"], "Lost");
  EXPECT_EQ(recovered["result"]["commands"], 14);
  EXPECT_EQ(recovered["result"]["replayed"], 14);
  EXPECT_EQ(saved_digest(*client, files / "third.kelvo"), second_digest);
  const json history = ask("query.history")["result"];
  EXPECT_EQ(history["steps"].size(), second_history["steps"].size()) << history << second_history;
  EXPECT_EQ(history["undoCount"], second_history["undoCount"]);
}

// A line forged in the recording's own order (its number and the line it follows) whose step cannot
// run is kept as a failed step; a last line cut short passes.
TEST_F(RecoveryCommands, ACutOrForgedRecordingRecoversWhatIsSound) {
  crash_a_session();
  {
    // The last line of a step: notes of temporary files stand outside the order.
    std::vector<std::string> lines = lines_of(recording);
    while (!json::parse(lines.back()).contains("seq")) lines.pop_back();
    json forged = {{"command", "body.box"},
                   {"args", {{"width", "wide"}, {"depth", 1}, {"height", 1}}},
                   {"document", lost_id},
                   {"seq", json::parse(lines.back())["seq"].get<std::uint64_t>() + 1},
                   {"follows", journal::line_digest(lines.back())}};
    std::ofstream out(recording, std::ios::app | std::ios::binary);
    out << forged.dump() << "\n";
    out << R"({"command":"body.box","args":{"wid)";
  }
  start_next_core();
  EXPECT_EQ(ask("query.recovery")["result"]["recoveries"][0]["truncated"], true);
  const json recovered = ask("doc.recover", {{"path", recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_EQ(recovered["result"]["truncated"], true);
  EXPECT_EQ(recovered["result"]["commands"], 14);
  EXPECT_EQ(recovered["result"]["replayed"], 13);
  EXPECT_TRUE(recovered["result"]["firstFailure"].is_string()) << recovered;
  // The box that did not replay is named, and kept as a failed step at the end of the timeline.
  const json& document = recovered["result"]["documents"][0];
  ASSERT_EQ(document["failedSteps"].size(), 1u) << recovered;
  EXPECT_EQ(document["failedSteps"][0]["command"], "body.box");
  EXPECT_EQ(document["failedSteps"][0]["refusal"]["code"], "SCHEMA_VALIDATION_FAILED");
  EXPECT_TRUE(recovered["result"]["warning"].is_string()) << recovered;
  const json listed = ok("query.features")["result"]["features"];
  EXPECT_EQ(listed.back()["failed"], true) << listed.back();
  EXPECT_EQ(ok("query.history")["result"]["steps"].back()["failed"], true);
  EXPECT_EQ(saved_digest(*client, files / "after.kelvo"), lost_digest);
}

// A recording written before its lines named their documents recovers as it always did: the work
// after its last new document, in the caller's tab.
TEST_F(RecoveryCommands, AnOlderRecordingRecoversTheWorkAfterItsLastNewDocument) {
  fs::create_directories(journal);
  recording = journal / "session-20250101-000000-1.jsonl";
  const auto line = [](const char* command, json args) {
    return json{{"args", std::move(args)}, {"at", "2025-01-01T00:00:00.000Z"}, {"clientId", "cl:1"},
                {"command", command}, {"revision", 1}, {"seq", 1}}.dump() + "\n";
  };
  const json cube = {{"width", 10}, {"depth", 10}, {"height", 10}};
  test::write_text(recording, std::string(R"({"coreVersion":"1.0.0","journal":1,"pid":1,"startedAt":"2025-01-01T00:00:00Z"})") +
                                  "\n" + line("doc.new", {{"name", "First"}}) + line("body.box", cube) +
                                  line("doc.new", {{"name", "Second"}}) + line("body.box", cube) +
                                  line("body.cylinder", {{"radius", 5}, {"height", 10}}));
  start_next_core();
  const json recovered = ask("doc.recover", {{"path", recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_EQ(recovered["result"]["name"], "Second");
  EXPECT_EQ(recovered["result"]["commands"], 3);
  EXPECT_EQ(recovered["result"]["replayed"], 3);
  EXPECT_EQ(ask("query.documents")["result"]["documents"].size(), 1u);
  EXPECT_EQ(ask("query.tree")["result"]["bodyCount"], 2);
}

TEST_F(RecoveryCommands, OnlyLostRecordingsOfThisInstallationAreTaken) {
  fs::create_directories(journal);
  const fs::path header_only = journal / "session-20260101T000000Z-1.jsonl";
  test::write_text(header_only, "{\"journal\":1,\"startedAt\":\"2026-01-01T00:00:00Z\"}\n");
  test::write_text(files / "elsewhere.jsonl", "{\"journal\":1}\n");
  start_next_core();
  EXPECT_EQ(ask("query.recovery")["result"]["recoveries"], json::array());

  // A second core writing into the same folder: its recording is in use, and not lost.
  Core running(std::map<std::string, std::string>{{"KELVO_JOURNAL_DIR", journal.string()}});
  running.start();
  ASSERT_NE(running.listening(), 0);
  fs::path own;
  fs::path theirs;
  for (const fs::path& path : kelvo::journal::list_journals(journal)) {
    const std::uint64_t writer = kelvo::journal::read(path).pid;
    if (writer == static_cast<std::uint64_t>(core->pid())) own = path;
    if (writer == static_cast<std::uint64_t>(running.pid())) theirs = path;
  }
  ASSERT_FALSE(own.empty());
  ASSERT_FALSE(theirs.empty());
  EXPECT_EQ(ask("query.recovery")["result"]["recoveries"], json::array());
  struct Case {
    std::string command;
    std::string path;
    std::string code;
    std::string message_id;
  };
  const std::vector<Case> cases = {
      {"doc.recover", (files / "elsewhere.jsonl").string(), "INVALID_ARGUMENT", "recovery_file.not_recoverable"},
      {"doc.recover", (journal / "sub" / "x.jsonl").string(), "INVALID_ARGUMENT", "recovery_file.not_recoverable"},
      {"core.discard_recovery", (journal / "x.txt").string(), "INVALID_ARGUMENT", "recovery_file.not_recoverable"},
      {"doc.recover", "x.jsonl", "INVALID_ARGUMENT", "path_argument.relative"},
      {"doc.recover", (journal / "gone.jsonl").string(), "INVALID_PATH", "recovery_file.no_recording"},
      {"doc.recover", header_only.string(), "DOCUMENT_UNREADABLE", "doc.recover.produced_nothing"},
      {"doc.recover", own.string(), "INVALID_ARGUMENT", "recovery_file.own_session"},
      {"core.discard_recovery", theirs.string(), "INVALID_ARGUMENT", "recovery_file.still_running"},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.command + " " + one.path);
    const json reply = ask(one.command, {{"path", one.path}});
    EXPECT_EQ(reply["error"]["code"], one.code) << reply;
    EXPECT_EQ(reply["error"]["messageId"], one.message_id) << reply;
  }
  EXPECT_EQ(ask("doc.recover", {{"path", (files / "elsewhere.jsonl").string()}})["error"]["message"],
            (files / "elsewhere.jsonl").string() + " is not a recording this installation can recover.");
  EXPECT_EQ(ask("doc.recover", {{"path", header_only.string()}})["error"]["message"],
            "That recording produced nothing this core could recover - it records no document.");
  EXPECT_TRUE(fs::exists(files / "elsewhere.jsonl"));
  EXPECT_TRUE(fs::exists(theirs));
}

// A core killed while it wrote leaves the temporary it was writing beside the target. Its recording
// names every temporary before it is made, so the next core clears those at once when it starts,
// recovered or not, and a document opened clears what an ended process left beside it; nothing
// of a running process, and nothing the recording does not name, goes at start-up.
TEST_F(RecoveryCommands, WhatAKilledWriteLeftBesideItsTargetIsCleared) {
  Core lost;
  std::unique_ptr<test::WsClient> on_lost;
  const Drive drive = drive_a_core(lost, on_lost);
  const fs::path part = files / "part.kelvo";
  const fs::path mesh = files / "part.stl";
  drive.ok("doc.new", json::object());
  drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  drive.ok("doc.save", {{"path", part.string()}});
  drive.ok("doc.save", {{"path", part.string()}});
  drive.ok("export.stl", {{"path", mesh.string()}});
  const std::string dead = std::to_string(lost.pid());
  kill_keeping_its_recording(lost);

  // Each noted temporary stands as a kill between its writing and its move would leave it.
  std::vector<fs::path> noted;
  {
    std::ifstream in(recording);
    std::string line;
    while (std::getline(in, line)) {
      const json parsed = json::parse(line);
      if (parsed.contains("temporary")) noted.push_back(parsed["temporary"].get<std::string>());
    }
  }
  for (const fs::path& target : {part, mesh}) {
    const std::string prefix = target.string() + ".";
    EXPECT_TRUE(std::any_of(noted.begin(), noted.end(), [&](const fs::path& p) { return p.string().starts_with(prefix); }))
        << target;
  }
  for (const fs::path& temporary : noted) {
    EXPECT_NE(temporary.filename().string().find(".kelvo-tmp-" + dead), std::string::npos) << temporary;
    test::write_text(temporary, "half a file");
  }
  const fs::path running = part.string() + ".kelvo-tmp-" + std::to_string(::getpid()) + "-0";
  const fs::path unnamed = part.string() + ".kelvo-tmp-" + dead + "-999";
  test::write_text(running, "a write still going on");
  test::write_text(unnamed, "left where no note names it");
  const auto old_enough = fs::file_time_type::clock::now() - std::chrono::minutes(1);
  fs::last_write_time(running, old_enough);
  fs::last_write_time(unnamed, old_enough);

  start_next_core();
  for (const fs::path& temporary : noted) EXPECT_FALSE(fs::exists(temporary)) << temporary;
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(unnamed));
  // The recording still counts its commands alone, and recovers.
  EXPECT_EQ(ask("query.recovery")["result"]["recoveries"][0]["truncated"], false);
  ask("doc.recover", {{"path", recording.string()}});

  ok("doc.open", {{"path", part.string()}});
  EXPECT_FALSE(fs::exists(unnamed));
  EXPECT_TRUE(fs::exists(running));
  EXPECT_TRUE(fs::exists(part));
  EXPECT_TRUE(fs::exists(mesh));
}

// ---- Sessions that edit their own timeline, killed and recovered ---------------------------------

// What a person sees of a document: its features, where the rollback marker stands, the undo
// history by number and label, the branches, and every body's volume with the geometry's digest.
json seen_state(test::WsClient& on, int& requests) {
  const auto result = [&](const std::string& command, json args = json::object()) {
    json reply = call(on, "s" + std::to_string(++requests), command, std::move(args));
    EXPECT_EQ(reply["ok"], true) << command << ": " << reply;
    return reply["result"];
  };
  const json listed = result("query.features");
  json features = json::array();
  for (const json& row : listed["features"]) {
    features.push_back({{"featureId", row["featureId"]},
                        {"command", row["command"]},
                        {"arguments", row["arguments"]},
                        {"suppressed", row["suppressed"]},
                        {"rolledBack", row.value("rolledBack", false)}});
  }
  const json history = result("query.history", {{"limit", 200}});
  json steps = json::array();
  for (const json& step : history["steps"]) {
    steps.push_back({{"step", step["step"]}, {"command", step["command"]}, {"label", step["label"]},
                     {"undone", step["undone"]}});
  }
  const json branches = result("query.branches");
  json bodies = json::array();
  const json tree = result("query.tree", {{"depth", 3}, {"limit", 200}});
  for (const json& folder : tree["tree"]["children"]) {
    for (const json& node : folder.value("children", json::array())) {
      if (node["kind"] != "body") continue;
      const json measured = result("query.measure", {{"entities", {node["id"]}}})["entities"][0];
      bodies.push_back({{"id", node["id"]}, {"volume", measured["volume"]}});
    }
  }
  return {{"features", std::move(features)},
          {"rollback", listed.value("rollback", json(nullptr))},
          {"steps", std::move(steps)},
          {"undoCount", history["undoCount"]},
          {"branch", branches["current"]},
          {"branches", branches["branches"].size()},
          {"bodies", std::move(bodies)},
          {"digest", result("query.diff", {{"beforeBranch", branches["current"]}})["geometry"]["after"]}};
}


// One session a person worked through before the core was killed: each `ok` command must succeed,
// and what the session asserts of the live core must hold before recovery is compared with it.
struct LostSession {
  const char* name;
  std::function<void(const Drive& drive)> run;
};

void PrintTo(const LostSession& session, std::ostream* out) { *out << session.name; }

json box(double width, double depth = 4, double height = 3) {
  return {{"width", width}, {"depth", depth}, {"height", height}, {"origin", xyz(width, 0, 0)}};
}

// The number of the history's step at `index`, oldest first.
std::uint64_t step_at(const Drive& drive, std::size_t index) {
  return drive.ok("query.history", {{"limit", 200}})["steps"][index]["step"];
}

// The history as step number -> label.
std::map<std::uint64_t, std::string> labels_by_step(const Drive& drive) {
  std::map<std::uint64_t, std::string> labels;
  for (const json& step : drive.ok("query.history", {{"limit", 200}})["steps"]) labels[step["step"]] = step["label"];
  return labels;
}

const std::vector<LostSession>& lost_sessions() {
  static const std::vector<LostSession> sessions = {
      {"EditAndSuppress",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10, 10, 10));
         ok("body.box", box(5, 5, 5));
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(20, 10, 10)}});
         ok("feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}});
       }},
      {"RolledBack",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10));
         ok("body.box", box(5));
         ok("feature.set_rollback", {{"to", "ft:1"}});
       }},
      {"ReorderEditAndUndo",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10));
         ok("body.box", box(5));
         ok("feature.reorder", {{"feature", "ft:2"}});
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(30)}});
         ok("doc.undo", json::object());
       }},
      {"RedoTailDiscardedByASuppression",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10));
         ok("sketch.new", {{"plane", "XY"}, {"name", "Scrap"}});
         ok("doc.undo", json::object());
         ok("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
         ok("doc.undo", json::object());
         ok("doc.redo", json::object());
         // The suppression discarded the sketch's step for good.
         EXPECT_EQ(drive.ask("doc.redo", json::object())["error"]["code"], "NOTHING_TO_REDO");
         for (const auto& [step, label] : labels_by_step(drive)) EXPECT_EQ(label.find("Scrap"), std::string::npos);
       }},
      {"StepNumbersThroughRebuilds",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         for (double width : {10, 5, 3}) ok("body.box", box(width));
         const std::map<std::uint64_t, std::string> boxes = labels_by_step(drive);
         ok("feature.suppress", {{"feature", "ft:2"}, {"suppressed", true}});
         ok("feature.set_rollback", {{"to", "ft:1"}});
         ok("feature.set_rollback", {{"to", "end"}});
         ok("feature.edit", {{"feature", "ft:3"}, {"arguments", box(4)}});
         const std::map<std::uint64_t, std::string> edited = labels_by_step(drive);
         ok("doc.undo", json::object());
         // Every step keeps the number it was first shown with, through each rebuild.
         std::map<std::uint64_t, std::string> now = labels_by_step(drive);
         for (const auto& [step, label] : boxes) EXPECT_EQ(now[step], label) << step;
         for (const auto& [step, label] : edited) EXPECT_EQ(now[step], label) << step;
         EXPECT_EQ(now.size(), edited.size());
       }},
      {"ParameterChanges",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("param.create", {{"name", "w"}, {"expression", "4"}});
         json driven = box(1);
         driven["expressions"] = {{"width", "w"}, {"height", "w / 2"}};
         ok("body.box", driven);
         ok("param.set", {{"name", "w"}, {"expression", "6"}});
         ok("doc.undo", json::object());
         ok("param.set", {{"name", "w"}, {"expression", "8"}});
         ok("param.create", {{"name", "q"}, {"expression", "3"}});
         ok("feature.configuration", {{"name", "cfgq"}, {"inputs", {{{"name", "q"}, {"expression", "4"}}}}});
         ok("doc.undo", json::object());
         // The undone configuration does not hold on to q: only applied steps use a parameter.
         ok("param.delete", {{"name", "q"}});
       }},
      {"UndoRedoMix",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         for (double width : {6, 7, 8}) ok("body.box", box(width));
         ok("doc.undo", json::object());
         ok("doc.undo", json::object());
         ok("doc.redo", json::object());
         ok("body.box", box(9));
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(12)}});
         ok("doc.undo", json::object());
         ok("doc.redo", json::object());
         ok("doc.undo", json::object());
         ok("doc.undo", json::object());
       }},
      {"BranchSwitch",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10));
         ok("doc.branch", {{"name", "thin"}});
         ok("body.box", box(4));
         ok("doc.switch_branch", {{"name", "thin"}});
         ok("body.box", box(2));
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(11)}});
       }},
      {"RolledBackBehindAReorder",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         for (double width : {2, 3, 4}) ok("body.box", box(width));
         ok("feature.reorder", {{"feature", "ft:3"}});
         ok("feature.set_rollback", {{"to", "ft:3"}});
         ok("feature.set_rollback", {{"to", "end"}});
         ok("doc.undo", json::object());
         ok("doc.undo", json::object());
         // The steps the marker held come back among the others, where they were made.
         ok("doc.set_step", {{"step", step_at(drive, 2)}});
       }},
      // A file holds the recipe, never the history the work after its save ran against: the undo
      // after the save takes back the edit, not the cylinder, and the redo puts the edit back.
      {"EditSavedThenUndone",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         ok("body.box", box(10, 10, 10));
         ok("body.cylinder", {{"radius", 2}, {"height", 5}, {"origin", xyz(30, 0, 0)}});
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(12.5, 10, 10)}});
         ok("doc.save", {{"path", (drive.folder / "edited.kelvo").string()}});
         ok("doc.undo", json::object());
       }},
      // What was opened is what comes back, whatever another program wrote over the file since.
      {"FileWrittenOverWhileOpen",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         const fs::path file = drive.folder / "opened.kelvo";
         const fs::path other = drive.folder / "other.kelvo";
         ok("body.box", box(10));
         ok("doc.save", {{"path", file.string()}});
         ok("doc.new", {{"name", "Other"}});
         ok("body.cylinder", {{"radius", 2}, {"height", 5}});
         ok("doc.save", {{"path", other.string()}});
         ok("doc.open", {{"path", file.string()}});
         ok("body.box", box(4));
         fs::copy_file(other, file, fs::copy_options::overwrite_existing);
       }},
      {"JumpToAStep",
       [](const Drive& drive) {
         const auto& ok = drive.ok;
         for (double width : {2, 3, 4, 5}) ok("body.box", box(width));
         ok("feature.edit", {{"feature", "ft:1"}, {"arguments", box(6)}});
         ok("doc.set_step", {{"step", step_at(drive, 1)}});
         ok("body.box", box(7));
         ok("doc.set_step", {{"step", step_at(drive, 0)}});
         ok("doc.set_step", {{"step", step_at(drive, 2)}});
       }},
  };
  return sessions;
}

class RecoveredSessions : public RecoveryCommands, public ::testing::WithParamInterface<LostSession> {};

TEST_P(RecoveredSessions, ComeBackAsTheyStoodWhenTheCoreWasKilled) {
  Core lost;
  std::unique_ptr<test::WsClient> on_lost;
  const Drive drive = drive_a_core(lost, on_lost);
  ASSERT_NE(lost.listening(), 0);
  drive.ok("doc.new", {{"name", "Lost"}});
  GetParam().run(drive);
  const json before = seen_state(*on_lost, requests);
  // The history lists its steps in the order they were made: by their numbers.
  for (std::size_t i = 1; i < before["steps"].size(); ++i) {
    EXPECT_LT(before["steps"][i - 1]["step"], before["steps"][i]["step"]) << before["steps"];
  }
  kill_keeping_its_recording(lost);

  start_next_core();
  const json recovered = ask("doc.recover", {{"path", recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_FALSE(recovered["result"].contains("firstFailure")) << recovered;
  EXPECT_EQ(recovered["result"]["replayed"], recovered["result"]["commands"]);
  EXPECT_EQ(seen_state(*client, requests), before);
}

// What an import read is what comes back, though its file has gone since: the journal keeps the
// bytes as the recipe does, so the feature's arguments name them as a saved and reopened one's do.
TEST_F(RecoveryCommands, AnImportComesBackFromWhatItReadThoughTheFileHasGone) {
  Core lost;
  std::unique_ptr<test::WsClient> on_lost;
  const Drive drive = drive_a_core(lost, on_lost);
  const fs::path step = files / "cube.step";
  drive.ok("doc.new", {{"name", "Lost"}});
  drive.ok("body.box", box(10));
  drive.ok("export.step", {{"path", step.string()}});
  drive.ok("import.step", {{"path", step.string()}});
  json before = seen_state(*on_lost, requests);
  const fs::path reopened = files / "reopened.kelvo";
  drive.ok("doc.save", {{"path", reopened.string()}, {"keepName", true}});
  kill_keeping_its_recording(lost);
  fs::remove(step);

  start_next_core();
  const json recovered = ask("doc.recover", {{"path", recording.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  EXPECT_FALSE(recovered["result"].contains("firstFailure")) << recovered;
  const json import_arguments = seen_state(*client, requests)["features"][1]["arguments"];
  EXPECT_FALSE(import_arguments.contains("path")) << import_arguments;
  before["features"][1]["arguments"].erase("path");
  EXPECT_EQ(seen_state(*client, requests), before);
  ok("doc.open", {{"path", reopened.string()}});
  EXPECT_EQ(seen_state(*client, requests)["features"][1]["arguments"], import_arguments);
}

INSTANTIATE_TEST_SUITE_P(Sessions, RecoveredSessions, ::testing::ValuesIn(lost_sessions()),
                         [](const ::testing::TestParamInfo<LostSession>& info) { return info.param.name; });

// ---- Sessions with several documents open --------------------------------------------------------

class RecoveredTabs : public RecoveryCommands {
protected:
  // Each open document as the connection sees it after switching to it, in tab order, with its
  // name and file; the connection ends where it began.
  json every_tab(test::WsClient& on) {
    const json listed = ok(on, "query.documents")["result"];
    json tabs = json::array();
    for (const json& row : listed["documents"]) {
      ok(on, "core.switch_document", {{"document", row["documentId"]}});
      tabs.push_back({{"name", row["name"]}, {"state", seen_state(on, requests)}});
    }
    if (!listed["current"].is_null()) ok(on, "core.switch_document", {{"document", listed["current"]}});
    return tabs;
  }

  // A core to be killed, and a connection to it, whose first document is a 10 mm cube.
  std::unique_ptr<test::WsClient> start_with_a_cube(Core& lost) {
    lost.start();
    EXPECT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    ok(*on_lost, "doc.new");
    ok(*on_lost, "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    return on_lost;
  }

  json recover(test::WsClient& on, const fs::path& from) {
    const json recovered = ask(on, "doc.recover", {{"path", from.string()}});
    EXPECT_EQ(recovered["ok"], true) << recovered;
    EXPECT_FALSE(recovered["result"].contains("firstFailure")) << recovered;
    EXPECT_FALSE(recovered["result"].contains("notRecovered")) << recovered;
    return recovered["result"];
  }
};

// The crash as a person with two tabs meets it, nothing looked at before the kill; a twin core that
// ran the same four commands and lives on shows what each tab held.
TEST_F(RecoveredTabs, TwoUnsavedDocumentsBothComeBackInTheirOrder) {
  const auto cube_then_cylinder = [&](Core& core) {
    auto on = start_with_a_cube(core);
    ok(*on, "doc.new", {{"keepCurrent", true}});
    ok(*on, "body.cylinder", {{"radius", 5}, {"height", 10}});
    return on;
  };
  Core lost;
  cube_then_cylinder(lost);
  kill_keeping_its_recording(lost);
  Core twin;
  const json before = every_tab(*cube_then_cylinder(twin));
  ASSERT_EQ(before.size(), 2u) << before;

  start_next_core();
  const json listed = ask("query.recovery")["result"]["recoveries"];
  ASSERT_EQ(listed.size(), 1u) << listed;
  EXPECT_EQ(listed[0]["commands"], 4);
  const json recovered = recover(*client, recording);
  EXPECT_EQ(recovered["commands"], 4);
  EXPECT_EQ(recovered["replayed"], 4);
  ASSERT_EQ(recovered["documents"].size(), 2u) << recovered;
  EXPECT_EQ(recovered["documentId"], recovered["documents"][0]["documentId"]);
  EXPECT_EQ(ask("query.documents")["result"]["current"], recovered["documentId"]);
  EXPECT_EQ(every_tab(*client), before);
}

// A document comes back from what its recording holds, the file it was opened from as that was
// read: a file gone since loses nothing. A line an older core wrote names only the file it opened,
// and with the file gone that document cannot come back: the other does, and the reply names the one
// that did not and why; alone, it leaves nothing to recover, and says why.
TEST_F(RecoveredTabs, AnOpenedDocumentComesBackFromWhatWasReadAndOneThatCannotIsNamed) {
  const fs::path file = files / "gone.kelvo";
  {
    Core maker;
    auto on_maker = start_with_a_cube(maker);
    ok(*on_maker, "doc.save", {{"path", file.string()}});
    maker.stop();
  }
  Core lost;
  lost.start();
  ASSERT_NE(lost.listening(), 0) << lost.err();
  auto on_lost = lost.connect();
  ok(*on_lost, "doc.open", {{"path", file.string()}});
  ok(*on_lost, "doc.new", {{"name", "Kept"}, {"keepCurrent", true}});
  ok(*on_lost, "body.cylinder", {{"radius", 5}, {"height", 10}});
  const json before = every_tab(*on_lost);
  kill_keeping_its_recording(lost);
  fs::remove(file);

  start_next_core();
  ASSERT_EQ(recover(*client, recording)["documents"].size(), 2u);
  EXPECT_EQ(every_tab(*client), before);

  // The same recording as an older core wrote it.
  const fs::path older = journal / "session-20260101-000000-1.jsonl";
  const fs::path alone = journal / "session-20260101-000000-2.jsonl";
  {
    std::ifstream in(recording);
    std::ofstream out(older);
    std::ofstream cut(alone);
    std::string line;
    // The header and the open, with the notes of the files their writes made between them.
    for (int kept = 0; std::getline(in, line);) {
      json parsed = json::parse(line);
      parsed.erase("opened");
      // Nor did its lines say where they stand in the recording.
      parsed.erase("chained");
      parsed.erase("follows");
      out << parsed.dump() << "\n";
      if (kept < 2) cut << parsed.dump() << "\n";
      if (!parsed.contains("temporary")) ++kept;
    }
  }
  const json recovered = ask("doc.recover", {{"path", older.string()}});
  ASSERT_EQ(recovered["ok"], true) << recovered;
  ASSERT_EQ(recovered["result"]["documents"].size(), 1u) << recovered;
  EXPECT_EQ(recovered["result"]["name"], "Kept");
  const json& missing = recovered["result"]["notRecovered"];
  ASSERT_EQ(missing.size(), 1u) << recovered;
  EXPECT_NE(missing[0]["reason"].get<std::string>().find(file.string()), std::string::npos) << missing;

  const json nothing = ask("doc.recover", {{"path", alone.string()}});
  EXPECT_EQ(nothing["error"]["messageId"], "doc.recover.produced_nothing") << nothing;
  EXPECT_EQ(nothing["error"]["messageArgs"]["hasFailure"], "yes") << nothing;
  EXPECT_EQ(nothing["error"]["details"]["notRecovered"].size(), 1u) << nothing;
}

// One document saved and edited after, one never saved, one closed, one a copy edited apart, moved
// between by switching: the open ones come back as they stood, the saved one under its file. A
// session that recovered them and crashed in turn brings them back again with its own work.
TEST_F(RecoveredTabs, SavedUnsavedClosedAndCopiedDocumentsComeBackAcrossTwoCrashes) {
  Core lost;
  lost.start();
  ASSERT_NE(lost.listening(), 0) << lost.err();
  auto on_lost = lost.connect();
  auto on_other = lost.connect();
  const std::string saved = ok(*on_lost, "doc.new", {{"name", "Part"}})["result"]["documentId"];
  ok(*on_lost, "body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  const fs::path file = files / "part.kelvo";
  EXPECT_EQ(ok(*on_lost, "doc.save", {{"path", file.string()}})["result"]["name"], "part");
  ok(*on_lost, "body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", xyz(20, 0, 0)}});
  ok(*on_other, "doc.new", {{"name", "Sketchpad"}, {"keepCurrent", true}});
  ok(*on_other, "body.cylinder", {{"radius", 5}, {"height", 10}});
  const std::string closed = ok(*on_other, "doc.new", {{"name", "Gone"}, {"keepCurrent", true}})["result"]["documentId"];
  ok(*on_other, "body.sphere", {{"radius", 3}});
  ok(*on_other, "doc.close", {{"document", closed}});
  ok(*on_other, "core.switch_document", {{"document", saved}});
  ok(*on_other, "core.duplicate_document", {{"name", "Variant"}});
  ok(*on_other, "body.box", {{"width", 2}, {"depth", 2}, {"height", 9}, {"origin", xyz(0, 30, 0)}});
  ok(*on_lost, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}, {"origin", xyz(0, 0, 20)}});
  const json before = every_tab(*on_lost);
  ASSERT_EQ(before.size(), 3u) << before;
  kill_keeping_its_recording(lost);

  // The second core recovers them beside nothing, adds to the copy, and is killed in turn.
  Core second;
  fs::create_directories(second.journal);
  fs::copy_file(recording, second.journal / recording.filename());
  second.start();
  ASSERT_NE(second.listening(), 0) << second.err();
  auto on_second = second.connect();
  const json recovered = recover(*on_second, second.journal / recording.filename());
  ASSERT_EQ(recovered["documents"].size(), 3u) << recovered;
  const json& part = recovered["documents"][0];
  EXPECT_EQ(part["name"], "part");
  EXPECT_EQ(part["path"], file.string());
  // Made, a box, saved (which runs nothing), then the two boxes made after.
  EXPECT_EQ(part["commands"], 4);
  EXPECT_EQ(recovered["documents"][1]["path"], nullptr);
  EXPECT_EQ(every_tab(*on_second), before);
  ok(*on_second, "doc.undo", {{"confirm", true}});
  ok(*on_second, "core.switch_document", {{"document", recovered["documents"][2]["documentId"]}});
  ok(*on_second, "body.box", {{"width", 3}, {"depth", 3}, {"height", 3}, {"origin", xyz(0, -30, 0)}});
  const json second_before = every_tab(*on_second);
  ASSERT_EQ(::kill(second.pid(), SIGKILL), 0);
  second.finish();
  fs::path second_recording;
  for (const fs::path& found : second.journals()) {
    if (found.filename() == recording.filename()) continue;
    second_recording = journal / found.filename();
    fs::copy_file(found, second_recording);
  }
  ASSERT_FALSE(second_recording.empty());
  // The second recording stands alone: the first may be gone.
  fs::remove(recording);

  start_next_core();
  recover(*client, second_recording);
  EXPECT_EQ(every_tab(*client), second_before);
  // The recovered file is the document's again: saving writes it.
  EXPECT_EQ(ask("query.documents")["result"]["documents"][0]["readOnly"], false);
}

// A tab opened read-only comes back read-only: beside another tab of the same file in the lost
// core, or while another running core holds the file.
TEST_F(RecoveredTabs, ATabOpenedReadOnlyComesBackReadOnly) {
  const fs::path file = files / "shared.kelvo";
  {
    Core maker;
    auto on = start_with_a_cube(maker);
    ok(*on, "doc.save", {{"path", file.string()}});
    maker.stop();
  }
  struct Case {
    const char* what;
    bool held_elsewhere;
    std::vector<bool> read_only;  // tab by tab, live and recovered
  };
  for (const Case& one : std::vector<Case>{{"a second tab of the file", false, {false, true}},
                                          {"a file another core holds", true, {true}}}) {
    SCOPED_TRACE(one.what);
    Core holder;
    std::unique_ptr<test::WsClient> on_holder;
    if (one.held_elsewhere) {
      holder.start();
      ASSERT_NE(holder.listening(), 0) << holder.err();
      on_holder = holder.connect();
      ok(*on_holder, "doc.open", {{"path", file.string()}});
    }
    Core lost;
    lost.start();
    ASSERT_NE(lost.listening(), 0) << lost.err();
    auto on_lost = lost.connect();
    ok(*on_lost, "doc.open", {{"path", file.string()}});
    if (!one.held_elsewhere) {
      ok(*on_lost, "doc.new", {{"keepCurrent", true}});
      EXPECT_EQ(ok(*on_lost, "doc.open", {{"path", file.string()}})["result"]["readOnly"], true);
    }
    ok(*on_lost, "body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(0, 0, 30)}});
    const auto read_only = [this](test::WsClient& on) {
      std::vector<bool> tabs;
      const json listed = ok(on, "query.documents")["result"]["documents"];
      for (const json& tab : listed) tabs.push_back(tab["readOnly"]);
      return tabs;
    };
    EXPECT_EQ(read_only(*on_lost), one.read_only);
    const json before = every_tab(*on_lost);
    kill_keeping_its_recording(lost);

    start_next_core();
    recover(*client, recording);
    EXPECT_EQ(read_only(*client), one.read_only);
    EXPECT_EQ(every_tab(*client), before);
    // A read-only tab closed leaves the file locked by whoever holds it.
    const json tabs = ok("query.documents")["result"]["documents"];
    for (std::size_t i = tabs.size(); i-- > 0;) {
      if (tabs[i]["readOnly"] == true) ok("doc.close", {{"document", tabs[i]["documentId"]}});
    }
    EXPECT_TRUE(fs::exists(file.string() + ".lock"));
    ok("core.discard_recovery", {{"path", recording.string()}});
    // The next case starts with the file free, or held by its own holder alone.
    for (const json& tab : tabs) {
      if (tab["readOnly"] == false) ok("doc.close", {{"document", tab["documentId"]}});
    }
    core.reset();
  }
}

// How a document came to be called after a file before the core was killed, in folder `in`; it gives
// the file the tab then belonged to. What is done after is unsaved.
struct NamedByItsFile {
  const char* name;
  std::function<fs::path(const Drive& drive, const fs::path& in)> run;
};

void PrintTo(const NamedByItsFile& one, std::ostream* out) { *out << one.name; }

class RecoveredNames : public RecoveredTabs, public ::testing::WithParamInterface<NamedByItsFile> {};

// The recovered tab is called what it was called and belongs to the file it belonged to: its tree
// shows the name a title block prints.
TEST_P(RecoveredNames, ARecoveredDocumentKeepsTheNameAndFileOfItsTab) {
  Core lost;
  std::unique_ptr<test::WsClient> on_lost;
  const Drive drive = drive_a_core(lost, on_lost);
  ASSERT_NE(lost.listening(), 0);
  const fs::path file = GetParam().run(drive, files.path());
  ok(*on_lost, "body.box", {{"width", 2}, {"depth", 2}, {"height", 2}, {"origin", xyz(0, 0, 30)}});
  const json listed = ok(*on_lost, "query.documents")["result"]["documents"];
  ASSERT_EQ(listed.size(), 1u) << listed;
  const std::string name = listed[0]["name"];
  EXPECT_EQ(ok(*on_lost, "query.tree", {{"depth", 1}})["result"]["tree"]["name"], name);
  kill_keeping_its_recording(lost);

  start_next_core();
  const json recovered = recover(*client, recording);
  ASSERT_EQ(recovered["documents"].size(), 1u) << recovered;
  EXPECT_EQ(recovered["documents"][0]["name"], name);
  EXPECT_EQ(recovered["documents"][0]["path"], file.string());
  EXPECT_EQ(ask("query.documents")["result"]["documents"][0]["name"], name);
  EXPECT_EQ(ask("query.tree", {{"depth", 1}})["result"]["tree"]["name"], name);
  // The tab holds its file again, as an open one does, and a rebuild from that file keeps the name.
  EXPECT_EQ(ask("query.documents")["result"]["documents"][0]["readOnly"], false);
  ok("doc.undo", {{"confirm", true}});
  EXPECT_EQ(ask("query.tree", {{"depth", 1}})["result"]["tree"]["name"], name);
  EXPECT_EQ(ask("query.documents")["result"]["documents"][0]["name"], name);
}

const std::vector<NamedByItsFile>& named_by_their_files() {
  static const std::vector<NamedByItsFile> cases = {
      {"SavedUntitled",
       [](const Drive& drive, const fs::path& in) {
         const fs::path file = in / "bracket.kelvo";
         drive.ok("doc.new", json::object());
         drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
         EXPECT_EQ(drive.ok("doc.save", {{"path", file.string()}})["name"], "bracket");
         return file;
       }},
      {"Opened",
       [](const Drive& drive, const fs::path& in) {
         const fs::path file = in / "bracket.kelvo";
         drive.ok("doc.new", json::object());
         drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
         drive.ok("doc.save", {{"path", file.string()}});
         drive.ok("doc.close", {{"document", drive.ok("query.documents", json::object())["current"]}});
         drive.ok("doc.open", {{"path", file.string()}});
         return file;
       }},
      {"SavedTwice",
       [](const Drive& drive, const fs::path& in) {
         const fs::path file = in / "bracket.kelvo";
         drive.ok("doc.new", {{"name", "Draft"}});
         drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
         drive.ok("doc.save", {{"path", (in / "draft.kelvo").string()}});
         drive.ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", xyz(20, 0, 0)}});
         drive.ok("doc.save", {{"path", file.string()}});
         return file;
       }},
      {"OpenedThenSavedUnderAnotherName",
       [](const Drive& drive, const fs::path& in) {
         const fs::path first = in / "a.kelvo";
         const fs::path file = in / "b.kelvo";
         drive.ok("doc.new", json::object());
         drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
         drive.ok("doc.save", {{"path", first.string()}});
         drive.ok("doc.close", {{"document", drive.ok("query.documents", json::object())["current"]}});
         drive.ok("doc.open", {{"path", first.string()}});
         drive.ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", xyz(20, 0, 0)}});
         EXPECT_EQ(drive.ok("doc.save", {{"path", file.string()}})["name"], "b");
         return file;
       }},
      {"CheckpointLeavesItsOwnFile",
       [](const Drive& drive, const fs::path& in) {
         const fs::path file = in / "bracket.kelvo";
         drive.ok("doc.new", json::object());
         drive.ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
         drive.ok("doc.save", {{"path", file.string()}});
         drive.ok("body.box", {{"width", 4}, {"depth", 4}, {"height", 4}, {"origin", xyz(20, 0, 0)}});
         // A checkpoint copy: the tab keeps its name, its file and that file's lock, and the copy
         // is nobody's.
         const fs::path checkpoint = in / "checkpoint.kelvo";
         EXPECT_EQ(drive.ok("doc.save", {{"path", checkpoint.string()}, {"keepName", true}})["name"], "bracket");
         EXPECT_TRUE(fs::exists(file.string() + ".lock"));
         EXPECT_FALSE(fs::exists(checkpoint.string() + ".lock"));
         return file;
       }},
  };
  return cases;
}

INSTANTIATE_TEST_SUITE_P(Files, RecoveredNames, ::testing::ValuesIn(named_by_their_files()),
                         [](const ::testing::TestParamInfo<NamedByItsFile>& info) { return info.param.name; });

// ---- Writes that fail, lines that cannot be read, recordings recovered once -----------------------

// The lines of a journal file, each without its line feed.
// What the person knows of a document: its features as made, and its undo history's length.
json acknowledged(test::WsClient& on, int& requests) {
  const auto result = [&](const std::string& command, json args) {
    return call(on, "k" + std::to_string(++requests), command, std::move(args))["result"];
  };
  return {{"features", made_features(result("query.features", json::object()))},
          {"steps", result("query.history", {{"limit", 200}})["steps"].size()}};
}

class JournalFaults : public RecoveryCommands {
protected:
  // A copy of the live core's recording as it stands, named `name` in the next core's journal
  // folder, with what it kept beside it.
  fs::path copy_recording(const Core& lost, const std::string& name) {
    fs::create_directories(journal);
    const fs::path copy = journal / (name + ".jsonl");
    fs::copy_file(lost.journals().front(), copy, fs::copy_options::overwrite_existing);
    const fs::path kept = journal::kept_apart_folder(lost.journals().front());
    if (fs::is_directory(kept)) fs::copy(kept, journal::kept_apart_folder(copy), fs::copy_options::recursive);
    return copy;
  }

  // The document the copy brings back in the next core, closing what that core had open.
  json recovered_from(const fs::path& copy) {
    const json open = result_of("query.documents");
    for (const json& tab : open["documents"]) ok("doc.close", {{"document", tab["documentId"]}});
    ok("doc.recover", {{"path", copy.string()}});
    return acknowledged(*client, requests);
  }
};

// A core whose files may grow no further (as on a full disk): the journal filling mid-session, then
// the bytes an import keeps beside it, then the folder it keeps them in. Each change is refused in
// the journal's words at the first write that fails and leaves nothing of itself (no torn line, no
// kept or partial file), reads go on, the fault is said once, and the recording then brings back
// what was acknowledged; once the files can grow again the session goes on where it was.
TEST_F(JournalFaults, EachWriteThatFailsIsRefusedInWordsAndRecoveryBringsBackWhatWasAcknowledged) {
  Core lost;
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  ASSERT_FALSE(HasFailure());
  drive.ok("doc.new", {{"name", "Full"}});
  drive.ok("body.box", box(1));
  const fs::path recording_file = lost.journals().front();
  const fs::path kept = journal::kept_apart_folder(recording_file);
  // Two meshes whose bytes, past what a line holds inline, go beside the journal.
  const fs::path stls[] = {files / "mesh-a.stl", files / "mesh-b.stl"};
  test::write_text(stls[0], test::cube_stl(40));
  test::write_text(stls[1], test::cube_stl(41));
  start_next_core();

  const auto size_of = [](const fs::path& file) {
    std::error_code none;
    const std::uintmax_t size = fs::file_size(file, none);
    return none ? std::uintmax_t(0) : size;
  };
  // Room for the log's lines, and `room` more in the journal.
  const auto limit_to = [&](std::uintmax_t room) {
    const std::uintmax_t limit =
        std::max(size_of(recording_file) + room, size_of(lost.logs / "core.log") + (std::uintmax_t(8) << 10));
    ASSERT_EQ(platform::set_file_size_limit(lost.pid(), limit), 0);
  };
  struct Case {
    const char* what;
    std::function<void()> fault;  // and what lifting it needs besides the limit
    std::function<void()> lift;
    std::uintmax_t room;
    std::string cause;
    const fs::path* imports;  // the mesh the changes tried import, whose bytes go beside the journal; or boxes
  };
  const std::string too_large = "the file would grow past the size this process may write";
  const Case cases[] = {
      {"the journal fills", [] {}, [] {}, 1500, too_large, nullptr},
      // Before anything was kept beside the journal: a file lies where its folder goes.
      {"the kept folder cannot be made", [&] { test::write_text(kept, "in the way"); }, [&] { fs::remove(kept); },
       64 << 10, "the folder it keeps large values in, " + kept.string() + ", could not be made: file exists", &stls[0]},
      {"a kept file cannot be written", [] {}, [] {}, 64 << 10,
       "a value it keeps apart could not be written to " + (kept / "").string(), &stls[1]},
  };
  int width = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    c.fault();
    limit_to(c.room);
    // Changes until one is refused: the first whose write fails.
    json refused;
    for (int tries = 0; tries < 400 && refused.is_null(); ++tries) {
      const json reply = c.imports ? drive.ask("import.stl", {{"path", c.imports->string()}})
                                   : drive.ask("body.box", box(width));
      if (reply["ok"] == false) refused = reply["error"];
      if (reply["ok"] == true) ++width;
    }
    ASSERT_FALSE(refused.is_null());
    EXPECT_EQ(refused["code"], "KERNEL_OP_FAILED");
    EXPECT_EQ(refused["messageId"], "bus.journal_not_written");
    const std::string command = c.imports ? "import.stl" : "body.box";
    EXPECT_EQ(refused["message"].get<std::string>().rfind(command + " was undone: the journal could not be written: " + c.cause, 0),
              0u)
        << refused;
    // Refused again while the fault lasts; reads go on, and show what was acknowledged.
    const json again = drive.ask("body.box", box(100, 100, 100));
    if (c.imports) {
      EXPECT_EQ(again["ok"], true) << again;  // a box's line needs nothing kept beside it
      ++width;
    } else {
      EXPECT_EQ(again["error"]["messageId"], "bus.journal_not_written") << again;
    }
    const json known = acknowledged(*on, requests);
    // The journal ends at its last whole line; nothing partial or kept for the refused change stays.
    const std::string text = test::read_text(recording_file);
    EXPECT_TRUE(text.ends_with("\n"));
    for (const std::string& line : lines_of(recording_file)) {
      EXPECT_TRUE(json::accept(line)) << line.substr(0, 200);
      EXPECT_LT(line.size(), journal::max_line_bytes);
    }
    std::error_code none;
    for (const auto& entry : fs::directory_iterator(kept, none)) {
      EXPECT_FALSE(entry.path().string().ends_with(".part")) << entry.path();
    }
    // What the recording holds now is what was acknowledged.
    const fs::path copy = copy_recording(lost, std::string("fault-") + std::to_string(&c - cases));
    EXPECT_EQ(recovered_from(copy), known);
    // Lifted, the session goes on.
    ASSERT_EQ(platform::set_file_size_limit(lost.pid(), std::nullopt), 0);
    c.lift();
    drive.ok(c.imports ? "import.stl" : "body.box", c.imports ? json{{"path", c.imports->string()}} : box(width++));
  }
  // Each spell of failures was said once, on the console and in the log, and its end in the log.
  const std::string said = " could not be written: ";
  const auto count = [&](const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  };
  const std::string spell = "the journal " + recording_file.string() + said;
  EXPECT_TRUE(test::eventually([&] { return count(lost.log(), "is written again") == 3; })) << lost.log();
  EXPECT_EQ(count(lost.log(), spell), 3u) << lost.log();
  EXPECT_EQ(count(lost.err(), spell), 3u) << lost.err();
  // Each says what it refuses: every change while the journal takes no line; while it only cannot
  // keep an import's bytes beside it, the imports, a box going in meanwhile.
  EXPECT_EQ(count(lost.err(), "; until it can be, every change to a document is refused and undone"), 1u) << lost.err();
  EXPECT_EQ(count(lost.err(), "; until it can be, each change that brings in bytes it keeps beside the journal (an "
                              "import, a file opened) is refused and undone, while other changes"),
            2u)
      << lost.err();

  const json last = acknowledged(*on, requests);
  kill_keeping_its_recording(lost);
  EXPECT_EQ(recovered_from(recording), last);
}

// A recovery never replays past a line it cannot read, since every line after it ran on what it
// did: it stops there, brings back what stood before, and names the line and how many steps after
// it did not come back. Only a last line a crash cut short passes quietly.
TEST_F(JournalFaults, ARecoveryStopsAtALineItCannotReadButATornLastLine) {
  Core lost;
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  ASSERT_FALSE(HasFailure());
  const std::string document = drive.ok("doc.new", {{"name", "Lines"}})["documentId"];
  std::vector<json> after;  // what the person knew after each box
  for (int i = 1; i <= 4; ++i) {
    drive.ok("body.box", box(i));
    after.push_back(acknowledged(*on, requests));
  }
  kill_keeping_its_recording(lost);
  const std::vector<std::string> lines = lines_of(recording);
  // The header, the new document's line, then a line per box; the second box's is seq 3.
  ASSERT_EQ(lines.size(), 6u);
  ASSERT_NE(lines[3].find("\"seq\":3"), std::string::npos) << lines[3];
  std::string changed = lines[3];
  changed[changed.find("\"width\":") + 7] = ';';
  const std::string overlong = json::parse(lines[3]).dump().replace(
      1, 0, "\"padding\":\"" + std::string(journal::max_line_bytes, 'x') + "\",");
  struct Case {
    const char* what;
    std::string text;
    std::optional<json> stopped;  // the reply's stoppedAt, none when quiet
    const json& expected;
  };
  const auto with_line_3 = [&](const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < lines.size(); ++i) text += (i == 3 ? line : lines[i]) + "\n";
    return text;
  };
  std::string whole;
  for (const std::string& line : lines) whole += line + "\n";
  const json stopped_at_3 = {{"seq", 3}, {"command", "body.box"}, {"documentId", document}, {"stepsNotBroughtBack", 2}};
  const Case cases[] = {
      {"a torn last line", whole + lines[5].substr(0, 40), std::nullopt, after[3]},
      {"a middle line changed", with_line_3(changed), stopped_at_3, after[0]},
      {"a middle line over the cap", with_line_3(overlong), stopped_at_3, after[0]},
  };
  start_next_core();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path damaged = journal / (std::string("damaged-") + std::to_string(&c - cases) + ".jsonl");
    test::write_text(damaged, c.text);
    const json open = result_of("query.documents");
    for (const json& tab : open["documents"]) ok("doc.close", {{"document", tab["documentId"]}});
    const json recovered = result_of("doc.recover", {{"path", damaged.string()}});
    EXPECT_EQ(recovered["truncated"], true);
    if (c.stopped) {
      ASSERT_TRUE(recovered.contains("stoppedAt")) << recovered;
      json stopped = recovered["stoppedAt"];
      EXPECT_FALSE(stopped["reason"].get<std::string>().empty());
      stopped.erase("reason");
      EXPECT_EQ(stopped, *c.stopped);
    } else {
      EXPECT_FALSE(recovered.contains("stoppedAt")) << recovered;
    }
    EXPECT_EQ(acknowledged(*client, requests), c.expected);
  }
}

// Unsaved work is never thrown away: an open or a recovery into the tab that holds the caller's
// own keeps that tab open beside, names it, and leaves its work as it was.
TEST_F(JournalFaults, AnOpenOrARecoveryIntoATabHoldingUnsavedWorkKeepsItOpenBeside) {
  crash_a_session();
  start_next_core();
  const fs::path part = files / "part.kelvo";
  ok("doc.new", {{"name", "Part"}});
  ok("body.box", box(2));
  ok("doc.save", {{"path", part.string()}});
  struct Case {
    const char* command;
    json args;
  } cases[] = {{"doc.open", {{"path", part.string()}}}, {"doc.recover", {{"path", recording.string()}}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command);
    const std::string mine = result_of("doc.new", {{"name", "Mine"}, {"keepCurrent", true}})["documentId"];
    ok("body.box", box(3, 3, 3));
    const json before = acknowledged(*client, requests);
    const json reply = result_of(c.command, c.args);
    EXPECT_EQ(reply["kept"]["documentId"], mine) << reply;
    EXPECT_EQ(reply["kept"]["message"],
              mine + " (Mine) holds unsaved work, so it stays open beside this one: core.switch_document goes back "
                     "to it, and doc.save keeps that work.");
    EXPECT_NE(reply["documentId"], mine);
    ok("core.switch_document", {{"document", mine}});
    EXPECT_EQ(acknowledged(*client, requests), before);
  }
}

// A recording is recovered once. A core that recovered it claims it while it runs, and a second
// core is told who did; once the first has died in turn, its own recording supersedes the first and
// query.recovery says so, and the superseded one is refused with where its work is. A clean end with
// nothing unsaved takes every recording the session brought back with it.
TEST_F(JournalFaults, TwoCoresRecoveringOneRecordingOneBringsItBack) {
  crash_a_session();
  const std::map<std::string, std::string> shared = {{"KELVO_JOURNAL_DIR", journal.string()}};
  Core first(shared);
  first.start();
  ASSERT_NE(first.listening(), 0) << first.err();
  auto on_first = first.connect();
  ASSERT_EQ(ok(*on_first, "doc.recover", {{"path", recording.string()}})["ok"], true);
  const json brought_back = acknowledged(*on_first, requests);
  start(core_binary(), shared);

  EXPECT_EQ(result_of("query.recovery")["recoveries"], json::array());
  const json claimed = error_of("doc.recover", {{"path", recording.string()}});
  EXPECT_EQ(claimed["messageId"], "recovery_file.claimed") << claimed;
  EXPECT_EQ(claimed["messageArgs"]["pid"], first.pid());
  EXPECT_NE(claimed["message"].get<std::string>().find("that is still running"), std::string::npos) << claimed;

  ASSERT_EQ(::kill(first.pid(), SIGKILL), 0);
  first.finish();
  fs::path first_recording;
  for (const auto& entry : fs::directory_iterator(journal)) {
    const std::string name = entry.path().filename().string();
    if (name.ends_with("-" + std::to_string(first.pid()) + ".jsonl")) first_recording = entry.path();
  }
  ASSERT_FALSE(first_recording.empty());
  const json listed = result_of("query.recovery")["recoveries"];
  ASSERT_EQ(listed.size(), 2u) << listed;
  std::map<std::string, json> by_path;
  for (const json& entry : listed) by_path[entry["path"]] = entry;
  EXPECT_EQ(by_path[first_recording.string()]["supersedes"], json::array({recording.string()}));
  EXPECT_EQ(by_path[first_recording.string()]["supersededBy"], nullptr);
  EXPECT_EQ(by_path[recording.string()]["supersededBy"], first_recording.string());
  const json superseded = error_of("doc.recover", {{"path", recording.string()}});
  EXPECT_EQ(superseded["messageId"], "recovery_file.superseded") << superseded;
  EXPECT_EQ(superseded["messageArgs"]["by"], first_recording.string());

  ok("doc.recover", {{"path", first_recording.string()}});
  EXPECT_EQ(acknowledged(*client, requests), brought_back);
  ok("doc.save", {{"path", (files / "kept.kelvo").string()}});
  core->stop();
  for (const auto& entry : fs::directory_iterator(journal)) {
    EXPECT_NE(entry.path().extension(), ".jsonl") << entry.path();
  }
}

// Two cores on one data folder asked to recover one recording at the same moment (each holds its
// work at a gate both pass at once): exactly one brings it back, and the other is refused in the
// claim's words naming the one that did, never told to recover or discard a live recording. A
// discard of a recording a running core holds is refused alike; once that core has been killed,
// the discard goes through and leaves no lock behind.
TEST_F(JournalFaults, TwoCoresAskedAtTheSameMomentOneRecoversAndTheOtherIsToldWhich) {
  crash_a_session();
  constexpr int rounds = 8;
  std::vector<fs::path> copies;
  for (int round = 0; round < rounds; ++round) {
    copies.push_back(journal / ("race-" + std::to_string(round) + ".jsonl"));
    fs::copy_file(recording, copies.back());
  }
  const fs::path gate = files / "gate";
  Core a({{"KELVO_JOURNAL_DIR", journal.string()}, {"KELVO_TEST_BESIDE_RELEASE", gate.string()}});
  Core b({{"APPDATA", (a.dir / "appdata").string()},
          {"KELVO_JOURNAL_DIR", journal.string()},
          {"KELVO_TEST_BESIDE_RELEASE", gate.string()}});
  a.start();
  ASSERT_NE(a.listening(), 0) << a.err();
  const std::unique_ptr<test::WsClient> on_a = a.connect();
  b.start();
  ASSERT_NE(b.listening(), 0) << b.err();
  // The second publishes itself in the data folder's file in place of the first.
  ASSERT_EQ(json::parse(test::read_text(a.discovery_file()))["pid"], b.pid());
  const std::unique_ptr<test::WsClient> on_b = a.connect();
  // A core's log says when a command's work was handed to the road it waits on.
  const auto handed_over = [](const Core& core, const std::string& id) {
    return test::eventually([&] { return core.log().find("id=" + id + " doc.recover deferred") != std::string::npos; });
  };
  std::map<std::int64_t, std::vector<fs::path>> recovered_by;
  for (int round = 0; round < rounds; ++round) {
    SCOPED_TRACE(round);
    fs::remove(gate);
    const std::string id = "race-" + std::to_string(round);
    const json recover = {{"id", id}, {"cmd", "doc.recover"}, {"args", {{"path", copies[round].string()}}}};
    on_a->send(recover);
    on_b->send(recover);
    ASSERT_TRUE(handed_over(a, id)) << a.log();
    ASSERT_TRUE(handed_over(b, id)) << b.log();
    test::write_text(gate, "");
    const std::optional<json> replies[] = {on_a->reply_to(id), on_b->reply_to(id)};
    ASSERT_TRUE(replies[0] && replies[1]);
    const std::int64_t pids[] = {a.pid(), b.pid()};
    const int won = (*replies[0])["ok"] == true ? 0 : 1;
    ASSERT_EQ((*replies[won])["ok"], true) << *replies[won];
    const json& lost = *replies[1 - won];
    ASSERT_EQ(lost["ok"], false) << lost;
    EXPECT_EQ(lost["error"]["messageId"], "recovery_file.claimed") << lost;
    EXPECT_EQ(lost["error"]["messageArgs"]["pid"], pids[won]) << lost;
    recovered_by[pids[won]].push_back(copies[round]);
  }
  // While both run, none of the copies is listed, and a discard of one is refused as the claim's.
  EXPECT_EQ(ok(*on_a, "query.recovery")["result"]["recoveries"].size(), 1u);
  const std::int64_t held_by_b = recovered_by.contains(b.pid()) ? b.pid() : a.pid();
  test::WsClient& other = held_by_b == b.pid() ? *on_a : *on_b;
  const fs::path held = recovered_by[held_by_b].front();
  const json refused = ask(other, "core.discard_recovery", {{"path", held.string()}});
  EXPECT_EQ(refused["error"]["messageId"], "recovery_file.claimed") << refused;
  EXPECT_EQ(refused["error"]["messageArgs"]["pid"], held_by_b) << refused;
  EXPECT_TRUE(fs::exists(held));

  Core& holder = held_by_b == b.pid() ? b : a;
  ASSERT_EQ(::kill(holder.pid(), SIGKILL), 0);
  holder.finish();
  ASSERT_EQ(ok(other, "core.discard_recovery", {{"path", held.string()}})["result"]["removed"], true);
  EXPECT_FALSE(fs::exists(held));
  EXPECT_FALSE(fs::exists(lock_path_for(held)));
}

// Every line names its number and the line it follows, so a recovery takes a line only once the next
// proves it, and stops at the first line that does not stand where it is, or before one the next
// says was changed, whatever befell it and wherever it stands against the document's last
// checkpoint. A header that cannot be read, or that one byte changed, turns no check off: the
// recording is listed, naming the fault, and its lines prove one another. Each recovery brings back
// exactly the steps before the damaged line, and says where it stopped.
TEST_F(JournalFaults, ARecoveryStopsAtEveryKindOfGapBeforeOrAfterTheLastCheckpoint) {
  // Another recording.
  crash_a_session();
  const std::vector<std::string> foreign = lines_of(recording);
  Core lost;
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  ASSERT_FALSE(HasFailure());
  std::vector<json> after;  // what the person knew after each step
  const auto step = [&](const std::string& command, json args) {
    drive.ok(command, std::move(args));
    after.push_back(acknowledged(*on, requests));
  };
  // More boxes than a checkpoint keeps in one piece of its recipe.
  constexpr int boxes = 70;
  step("doc.new", {{"name", "Gaps"}});
  for (int width = 1; width <= boxes; ++width) step("body.box", box(width));
  // A rebuild of the whole document, after which a quiet core writes its checkpoint.
  step("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  ASSERT_TRUE(test::eventually([&] { return lost.last_step_is_a_checkpoint(); }));
  for (int width = boxes + 1; width <= boxes + 3; ++width) step("body.box", box(width));
  kill_keeping_its_recording(lost);

  // The lines of steps, by step, and the last checkpoint's line.
  const std::vector<std::string> lines = lines_of(recording);
  std::vector<std::size_t> steps;
  std::size_t checkpoint = 0;
  for (std::size_t i = 1; i < lines.size(); ++i) {
    const json line = json::parse(lines[i]);
    if (line.contains("checkpoint")) checkpoint = i;
    else if (line.contains("command")) steps.push_back(i);
  }
  ASSERT_EQ(steps.size(), after.size());
  ASSERT_GT(checkpoint, steps[boxes + 1]);
  ASSERT_LT(checkpoint, steps[boxes + 2]);
  const auto seq_of = [](const std::string& line) { return json::parse(line)["seq"].get<std::uint64_t>(); };
  // A step of the other recording, numbered to stand where it is put: it follows a line of its own.
  const auto foreign_line = [&](std::uint64_t seq) {
    json line = json::parse(foreign[2]);
    line["seq"] = seq;
    return line.dump();
  };
  using Lines = std::vector<std::string>;
  // A box's width changed, the line still JSON.
  const auto change_a_value = [](Lines& l, std::size_t i) {
    char& digit = l[i][l[i].find("\"width\":") + 8];
    digit = digit == '1' ? '2' : '1';
  };
  struct Gap {
    const char* what;
    // Damages the lines at the line of step `at`; the steps that come back.
    std::function<void(Lines&, std::size_t)> damage;
    int kept;  // of the steps from `at` on; -1: the step before it does not come back either
  };
  const Gap removed{"removed", [](Lines& l, std::size_t i) { l.erase(l.begin() + i); }, 0};
  const Gap changed{"a value changed", change_a_value, 0};
  const Gap gaps[] = {
      removed,
      {"left blank", [](Lines& l, std::size_t i) { l[i].clear(); }, 0},
      {"given twice", [](Lines& l, std::size_t i) { l.insert(l.begin() + i, l[i]); }, 1},
      {"swapped with the next", [](Lines& l, std::size_t i) { std::swap(l[i], l[i + 1]); }, 0},
      // It does not follow the line before, which it so says was changed.
      {"another recording's", [&](Lines& l, std::size_t i) { l[i] = foreign_line(seq_of(l[i])); }, -1},
      changed,
  };
  using Header = test::HeaderDamage;
  const Header sound{"sound", [](Lines&) {}};
  struct Case {
    const Header* header;
    const Gap* gap;
    std::size_t at;
    const char* where;
  };
  // The first box's line, the second's before the checkpoint, the next box's after it, a middle one.
  const std::size_t start = 1, before = 2, past = boxes + 2, middle = boxes / 2;
  std::vector<Case> cases;
  for (const Gap& gap : gaps) {
    cases.push_back({&sound, &gap, before, "before the checkpoint"});
    cases.push_back({&sound, &gap, past, "after the checkpoint"});
  }
  cases.push_back({&sound, &changed, start, "at the start"});
  for (const Header& header : test::header_damages) {
    cases.push_back({&header, &changed, start, "at the start"});
    cases.push_back({&header, &changed, before, "before the checkpoint"});
    cases.push_back({&header, &changed, past, "after the checkpoint"});
    cases.push_back({&header, &removed, middle, "in the middle"});
  }
  start_next_core();
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string("the header ") + c.header->what + ", a line " + c.gap->what + " " + c.where);
    Lines damaged = lines;
    c.gap->damage(damaged, steps[c.at]);
    c.header->damage(damaged);
    std::string text;
    for (const std::string& line : damaged) text += line + "\n";
    const fs::path copy = journal / ("gap-" + std::to_string(&c - cases.data()) + ".jsonl");
    test::write_text(copy, text);
    const fs::path kept = journal::kept_apart_folder(recording);
    if (fs::is_directory(kept)) fs::copy(kept, journal::kept_apart_folder(copy), fs::copy_options::recursive);
    // Listed, with what is wrong with its header.
    json entry;
    const json listing = result_of("query.recovery");
    for (const json& listed : listing["recoveries"]) {
      if (listed["path"] == copy.string()) entry = listed;
    }
    ASSERT_TRUE(entry.is_object()) << copy << listing;
    EXPECT_EQ(entry["truncated"], true);
    EXPECT_EQ(entry["headerFault"].is_string(), c.header != &sound) << entry;
    const json open = result_of("query.documents");
    for (const json& tab : open["documents"]) ok("doc.close", {{"document", tab["documentId"]}});
    const json recovered = result_of("doc.recover", {{"path", copy.string()}});
    EXPECT_EQ(recovered["truncated"], true);
    EXPECT_EQ(recovered.contains("headerFault"), c.header != &sound) << recovered;
    ASSERT_TRUE(recovered.contains("stoppedAt")) << recovered;
    EXPECT_FALSE(recovered["stoppedAt"]["reason"].get<std::string>().empty());
    // A value changed is named as the line it is in.
    if (c.gap == &changed) EXPECT_EQ(recovered["stoppedAt"]["seq"], seq_of(lines[steps[c.at]])) << recovered;
    // A line not taken that is the checkpoint is no step: the recovery then replays from the start.
    const bool checkpoint_not_taken = c.gap->kept < 0 && steps[c.at] == checkpoint + 1;
    EXPECT_EQ(acknowledged(*client, requests), after[c.at - 1 + (checkpoint_not_taken ? 0 : c.gap->kept)]);
    // Past the checkpoint, the recovery starts from it, its recipe read back from its pieces.
    if (c.at == past && !checkpoint_not_taken) EXPECT_LT(recovered["commands"], 5) << recovered;
  }
}

// A recording whose work a session recovered is superseded by that session's own, which holds only
// the checkpoint it brought back until a new command: stopped then, by a kill or a clean stop, it
// is listed and recovers the work, and discarding the listed recordings one at a time, in either
// order, never leaves the work unlisted.
TEST_F(JournalFaults, ARecoveryStoppedBeforeAnyCommandIsListedAndNoDiscardLeavesItsWorkUnlisted) {
  struct Case {
    const char* what;
    int stop;
    bool newer_first;  // discarded first: the recording that supersedes, or the one it supersedes
  };
  const Case cases[] = {{"killed, the newer discarded first", SIGKILL, true},
                        {"stopped, the older discarded first", SIGTERM, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Core lost;
    std::unique_ptr<test::WsClient> on;
    const Drive drive = drive_a_core(lost, on);
    ASSERT_FALSE(HasFailure());
    drive.ok("doc.new", {{"name", "Kept"}});
    drive.ok("body.box", box(1));
    drive.ok("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
    ASSERT_TRUE(test::eventually([&] { return lost.last_step_is_a_checkpoint(); }));
    const json work = acknowledged(*on, requests);
    kill_keeping_its_recording(lost);
    const fs::path older = recording;

    Core recovering(std::map<std::string, std::string>{{"KELVO_JOURNAL_DIR", journal.string()}});
    recovering.start();
    ASSERT_NE(recovering.listening(), 0) << recovering.err();
    auto on_recovering = recovering.connect();
    ok(*on_recovering, "doc.recover", {{"path", older.string()}});
    fs::path newer;
    for (const auto& entry : fs::directory_iterator(journal)) {
      if (entry.path().filename().string().ends_with("-" + std::to_string(recovering.pid()) + ".jsonl")) {
        newer = entry.path();
      }
    }
    ASSERT_FALSE(newer.empty());
    ASSERT_EQ(::kill(recovering.pid(), c.stop), 0);
    recovering.finish();
    ASSERT_TRUE(fs::exists(newer));

    // Looked at by a core that keeps no journal, so that what it recovers it claims not.
    start(core_binary(), {{"KELVO_JOURNAL_DIR", journal.string()}, {"KELVO_JOURNAL", "off"}});
    const auto listed = [&] {
      std::map<std::string, json> by_path;
      const json recoveries = result_of("query.recovery")["recoveries"];
      for (const json& entry : recoveries) by_path[entry["path"]] = entry;
      return by_path;
    };
    const auto recovers_the_work = [&](const fs::path& recording) {
      const json open = result_of("query.documents")["documents"];
      for (const json& tab : open) ok("doc.close", {{"document", tab["documentId"]}});
      ok("doc.recover", {{"path", recording.string()}});
      EXPECT_EQ(acknowledged(*client, requests), work);
    };
    std::map<std::string, json> both = listed();
    ASSERT_EQ(both.size(), 2u);
    EXPECT_EQ(both[newer.string()]["commands"], 0);
    EXPECT_EQ(both[newer.string()]["supersedes"], json::array({older.string()}));
    EXPECT_EQ(both[older.string()]["supersededBy"], newer.string());
    recovers_the_work(newer);
    EXPECT_EQ(error_of("doc.recover", {{"path", older.string()}})["messageId"], "recovery_file.superseded");

    const fs::path first = c.newer_first ? newer : older;
    const fs::path second = c.newer_first ? older : newer;
    ok("core.discard_recovery", {{"path", first.string()}});
    const std::map<std::string, json> left = listed();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_TRUE(left.contains(second.string()));
    EXPECT_EQ(left.at(second.string())["supersededBy"], nullptr);
    recovers_the_work(second);
    ok("core.discard_recovery", {{"path", second.string()}});
    EXPECT_TRUE(listed().empty());
    // Each discard took its recording's claim with it, the one the killed core left too.
    for (const auto& entry : fs::directory_iterator(journal)) {
      EXPECT_NE(entry.path().extension(), ".lock") << entry.path();
    }
  }
}

// While the core's files cannot grow, each word it says is the fault's own: a save that finds no
// room is refused as the disk's, not as a lock another program holds; a move between tabs keeps
// its answer, and one that opens a document says that a recovery meanwhile would not show it,
// which the recovery then bears out; a checkpoint that cannot be written is said once, as what it
// is, while changes go on being journaled.
TEST_F(JournalFaults, DuringASpellEachWordNamesTheFaultItIs) {
  Core lost(std::map<std::string, std::string>{{"KELVO_JOURNAL_CHECKPOINT_LINES", "1"}});
  std::unique_ptr<test::WsClient> on;
  const Drive drive = drive_a_core(lost, on);
  ASSERT_FALSE(HasFailure());
  const std::string document = drive.ok("doc.new", {{"name", "Spell"}})["documentId"];
  drive.ok("body.box", box(1));
  const fs::path recording_file = lost.journals().front();
  const fs::path kept = journal::kept_apart_folder(recording_file);

  // Checkpoints cannot go beside the journal, where a file lies in the way; the lines of every
  // suppression go in all the same, and from the second on each is due a checkpoint at once.
  test::write_text(kept, "in the way");
  const std::string checkpoint_words = "a checkpoint could not be written to the journal " + recording_file.string() + ": ";
  for (int i = 0; i < 4; ++i) drive.ok("feature.suppress", {{"feature", "ft:1"}, {"suppressed", i % 2 == 0}});
  const auto count = [](const std::string& text, const std::string& part) {
    std::size_t found = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++found;
    return found;
  };
  EXPECT_EQ(count(lost.err(), checkpoint_words), 1u) << lost.err();
  EXPECT_NE(lost.err().find("changes are still journaled"), std::string::npos) << lost.err();
  EXPECT_EQ(count(lost.err(), "refused and undone"), 0u) << lost.err();
  fs::remove(kept);
  drive.ok("feature.suppress", {{"feature", "ft:1"}, {"suppressed", true}});
  EXPECT_TRUE(test::eventually([&] { return count(lost.log(), "checkpoints are written to the journal") == 1; }))
      << lost.log();

  // A file whose bytes the journal kept beside it, and so a document too large for the room left.
  const fs::path stl = files / "mesh.stl";
  test::write_text(stl, test::cube_stl(40));
  drive.ok("import.stl", {{"path", stl.string()}});
  const auto size_of = [](const fs::path& file) {
    std::error_code none;
    const std::uintmax_t size = fs::file_size(file, none);
    return none ? std::uintmax_t(0) : size;
  };
  // The journal may take no more, while the log and the console keep room for what they say. The
  // journal grows past that room by as much again: the log may yet take lines the core writes in
  // its own time (its idle work's, say) before the limit is set.
  const auto room_to_say = [&] {
    return std::max(size_of(lost.logs / "core.log"), size_of(lost.dir / "stderr")) + (8u << 10);
  };
  for (int width = 2; size_of(recording_file) < room_to_say() + (8u << 10) && width < 800; ++width) {
    drive.ok("body.box", box(width));
  }
  const json before = acknowledged(*on, requests);
  ASSERT_GE(size_of(recording_file), room_to_say());
  ASSERT_EQ(platform::set_file_size_limit(lost.pid(), size_of(recording_file)), 0);
  const json save = drive.ask("doc.save", {{"path", (files / "full.kelvo").string()}});
  EXPECT_EQ(save["error"]["code"], "ACCESS_DENIED") << save;
  EXPECT_EQ(save["error"]["hintId"], "write_failure.no_room.hint") << save;

  const json made = drive.ok("doc.new", {{"name", "Beside"}, {"keepCurrent", true}});
  EXPECT_NE(made.value("notJournaled", "").find("a recovery opens the documents as they were before it"),
            std::string::npos)
      << made;
  drive.ok("core.switch_document", {{"document", document}});
  EXPECT_EQ(drive.ask("body.box", box(500))["error"]["messageId"], "bus.journal_not_written");
  kill_keeping_its_recording(lost);
  start_next_core();
  const json recovered = result_of("doc.recover", {{"path", recording.string()}});
  EXPECT_EQ(recovered["documents"].size(), 1u) << recovered;
  EXPECT_EQ(acknowledged(*client, requests), before);
}

}  // namespace
}  // namespace kelvo
