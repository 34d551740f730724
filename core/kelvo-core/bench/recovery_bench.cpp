// A long session's recovery beside doc.open of the same saved recipe, in one run: a core on the
// loopback bus records a session of small edits (parameter changes that rebuild the whole recipe,
// suppressions, moves, undo and redo) of twenty boxes in its journal, saves it, and ends; a second
// core then opens the saved file, and recovers the journal, each timed once. The counter `ratio` is
// the recovery's time over the open's; what matters is that it stays flat as the session grows.
// Beside it, what the journal's files hold (its lines and what it kept apart) against the saved
// file: `journal_per_saved` must stay a small number however long the session.
//
// And what a session writes to keep its recording against what the recording keeps: 4,000 edits of a
// document that imported 91 small meshes, each half a megabyte. Every checkpoint holds the whole
// recipe, the imports' records among them; each import's bytes go beside the journal once, and the
// checkpoints name them. `written_per_kept` must stay a small number.
//
// And the ways a document of 21 records enters a core, each beside its partner doing the same work:
// the recovery of its recording beside an open of its saved file, each in a fresh core (within 1.3
// times: the recording is replayed once, its states kept as it goes); its second open of a file
// while another connection, which once made and closed a document there, stays connected, beside
// the same with none; its first copy beside its second. Their counters `ran` say how many records
// each ran.
//
// And a plate with three modelled threads, edited and left quiet, so that its recording ends with
// the checkpoint the core writes then: recovered in a core that has opened its saved file, beside
// that core's second (warm) open of it, and in a fresh core beside a fresh open.
#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench_pairs.hpp"
#include "base/journal.hpp"
#include "base/journal_reader.hpp"
#include "bus/bus_server.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "commands/command_families.hpp"
#include "cube_stl.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

namespace {

using kelvo::json;
namespace bus = kelvo::bus;
namespace fs = std::filesystem;

// A core in this process with one client on its bus; with a journal folder, it records a journal.
class LoopbackCore {
public:
  LoopbackCore(const fs::path& dir, const std::string& name, const fs::path& journal_folder, bool records) {
    bus::register_command_families(registry_);
    options_.discovery_path = dir / (name + ".json");
    options_.rate_limit = false;
    if (records) {
      writer_ = kelvo::journal::open(kelvo::journal::Options{journal_folder, "", "bench", 0});
      options_.journal_sink = [this](std::span<const kelvo::journal::Record> records) {
        return writer_->append(records);
      };
    }
    session_.settings().journal_folder = journal_folder;
    server_ = std::make_unique<bus::Server>(registry_, session_, options_);
    std::string failure;
    if (!server_->start(failure)) throw std::runtime_error(failure);
    poller_ = std::thread([this] {
      std::string ignored;
      while (polling_) server_->poll(10, ignored);
    });
    std::string error;
    if (!client_.connect(server_->discovery().port, server_->discovery().token, &error)) throw std::runtime_error(error);
  }
  ~LoopbackCore() {
    polling_ = false;
    poller_.join();
    server_.reset();
    // The journal stays, as a crash leaves it.
    if (writer_) kelvo::journal::Writer::close(std::move(writer_));
  }

  json ask(const std::string& command, json args = json::object()) {
    const std::string id = "r" + std::to_string(++requests_);
    client_.send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    std::optional<json> reply = client_.reply_to(id);
    client_.drain();
    if (!reply || (*reply)["ok"] != true) {
      throw std::runtime_error(command + ": " + (reply ? reply->dump() : std::string("no reply")));
    }
    return (*reply)["result"];
  }
  fs::path journal() const { return writer_->path(); }
  // Another connection to the same core, answered as `ask` answers.
  json ask_on(kelvo::test::WsClient& client, const std::string& command, json args = json::object()) {
    const std::string id = "o" + std::to_string(++requests_);
    client.send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    std::optional<json> reply = client.reply_to(id, std::chrono::minutes(10));
    client.drain();
    if (!reply || (*reply)["ok"] != true) {
      throw std::runtime_error(command + ": " + (reply ? reply->dump() : std::string("no reply")));
    }
    return (*reply)["result"];
  }
  std::unique_ptr<kelvo::test::WsClient> connect_another() {
    auto client = std::make_unique<kelvo::test::WsClient>();
    std::string error;
    if (!client->connect(server_->discovery().port, server_->discovery().token, &error)) throw std::runtime_error(error);
    return client;
  }
  std::uint64_t journal_bytes_written() const { return writer_->bytes_written(); }

private:
  bus::Registry registry_;
  bus::Session session_;
  bus::ServerOptions options_;
  std::unique_ptr<kelvo::journal::Writer> writer_;
  std::unique_ptr<bus::Server> server_;
  std::atomic<bool> polling_{true};
  std::thread poller_;
  kelvo::test::WsClient client_;
  std::uint64_t requests_ = 0;
};

constexpr int kBoxes = 20;

// Twenty boxes on a parameter, then `edits` edits of them in turn, and saved; in a new document,
// or in the current one after what it holds.
void record_a_session(LoopbackCore& core, int edits, const fs::path& saved, bool new_document = true) {
  if (new_document) core.ask("doc.new", {{"name", "Session"}});
  core.ask("param.create", {{"name", "w"}, {"expression", "10"}});
  std::vector<std::string> features;
  std::string moved;
  for (int i = 0; i < kBoxes; ++i) {
    const json made = core.ask("body.box", {{"width", 10}, {"depth", 5}, {"height", 3},
                                            {"origin", {{"x", 0}, {"y", 12 * i}, {"z", 0}}}, {"expressions", {{"width", "w"}}}});
    features.push_back(made["featureId"]);
    if (i == 0) moved = made["bodyId"];
  }
  for (int i = 0; i < edits; ++i) {
    // Each round of five suppresses one box and brings it back; the first box alone is moved, and
    // never suppressed, as its moves stand on it.
    const std::string& feature = features[1 + (i / 5) % (kBoxes - 1)];
    switch (i % 5) {
      case 0: core.ask("param.set", {{"name", "w"}, {"expression", std::to_string(8 + i % 7)}}); break;
      case 1: core.ask("feature.suppress", {{"feature", feature}, {"suppressed", true}}); break;
      case 2: core.ask("feature.suppress", {{"feature", feature}, {"suppressed", false}}); break;
      case 3:
        core.ask("feature.move", {{"type", "translate"}, {"bodies", {moved}}, {"delta", {{"x", 0}, {"y", 0}, {"z", 1}}}});
        break;
      default:
        core.ask("doc.undo");
        core.ask("doc.redo");
        break;
    }
  }
  core.ask("doc.save", {{"path", saved.string()}});
}

double seconds_of(const std::function<void()>& work) {
  const auto started = std::chrono::steady_clock::now();
  work();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
}

void BM_RecoveryBesideOpen(benchmark::State& state) {
  const int edits = static_cast<int>(state.range(0));
  kelvo::test::TempDir dir;
  const fs::path journals = dir / "journal";
  const fs::path saved = dir / "session.kelvo";
  fs::path journal;
  {
    LoopbackCore lost(dir.path(), "lost", journals, true);
    record_a_session(lost, edits, saved);
    journal = lost.journal();
  }
  double open = 0;
  double recover = 0;
  for (auto _ : state) {
    LoopbackCore next(dir.path(), "next", journals, false);
    open = seconds_of([&] { next.ask("doc.open", {{"path", saved.string()}}); });
    next.ask("doc.close", {{"document", next.ask("query.documents")["current"]}});
    recover = seconds_of([&] { next.ask("doc.recover", {{"path", journal.string()}}); });
    state.SetIterationTime(open + recover);
  }
  state.counters["open_s"] = open;
  state.counters["recover_s"] = recover;
  state.counters["ratio"] = recover / open;
  const std::vector<kelvo::journal::Record> lines = kelvo::journal::read(journal, false).records;
  std::size_t after_checkpoint = 0;
  for (const kelvo::journal::Record& line : lines) after_checkpoint = kelvo::journal::is_checkpoint(line) ? 0 : after_checkpoint + 1;
  state.counters["lines"] = static_cast<double>(lines.size());
  // What the recovery replays after the newest checkpoint it starts from.
  state.counters["replayed"] = static_cast<double>(after_checkpoint);
  std::uintmax_t journal_bytes = fs::file_size(journal);
  std::error_code none;
  for (const auto& kept : fs::directory_iterator(kelvo::journal::kept_apart_folder(journal), none)) {
    journal_bytes += fs::file_size(kept.path());
  }
  state.counters["journal_bytes"] = static_cast<double>(journal_bytes);
  state.counters["saved_bytes"] = static_cast<double>(fs::file_size(saved));
  state.counters["journal_per_saved"] = static_cast<double>(journal_bytes) / static_cast<double>(fs::file_size(saved));
}
// Each run records its session first, minutes of edits at the largest size, which no repetition
// makes truer: one of each size, so the program gives its rows within the table's bound.
BENCHMARK(BM_RecoveryBesideOpen)->Arg(250)->Arg(1000)->Arg(4000)->Iterations(1)->Repetitions(1)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_JournalBytesWrittenOverKept(benchmark::State& state) {
  constexpr int kImports = 91;
  const int edits = static_cast<int>(state.range(0));
  kelvo::test::TempDir dir;
  const fs::path journals = dir / "journal";
  double written = 0;
  double kept = 0;
  double checkpoints = 0;
  for (auto _ : state) {
    LoopbackCore lost(dir.path(), "lost", journals, true);
    lost.ask("doc.new", {{"name", "Session"}});
    for (int i = 0; i < kImports; ++i) {
      const fs::path mesh = dir / ("mesh-" + std::to_string(i) + ".stl");
      kelvo::test::write_text(mesh, kelvo::test::cube_stl(29, 10.0f + 0.25f * float(i)));
      lost.ask("import.stl", {{"path", mesh.string()}});
    }
    record_a_session(lost, edits, dir / "session.kelvo", false);
    written = static_cast<double>(lost.journal_bytes_written());
    const fs::path journal = lost.journal();
    std::uintmax_t bytes = fs::file_size(journal);
    std::error_code none;
    for (const auto& file : fs::directory_iterator(kelvo::journal::kept_apart_folder(journal), none)) {
      bytes += fs::file_size(file.path());
    }
    kept = static_cast<double>(bytes);
    checkpoints = 0;
    for (const kelvo::journal::Record& line : kelvo::journal::read(journal, false).records) {
      checkpoints += kelvo::journal::is_checkpoint(line) ? 1 : 0;
    }
  }
  state.counters["written_bytes"] = written;
  state.counters["kept_bytes"] = kept;
  state.counters["checkpoints"] = checkpoints;
  state.counters["written_per_kept"] = written / kept;
}
// Its figures are counts, the same in every run; one run of each size.
BENCHMARK(BM_JournalBytesWrittenOverKept)->Arg(1000)->Arg(4000)->Iterations(1)->Repetitions(1)->Unit(benchmark::kSecond);

// A 60 x 20 x 16 plate tapped M10 three times with modelled threads; a few suppressions of a thread
// and back, each of which rebuilds the plate, bring a checkpoint; saved.
void record_a_threaded_plate(LoopbackCore& core, const fs::path& saved) {
  core.ask("doc.new", {{"name", "Plate"}});
  const std::string plate = core.ask("body.box", {{"width", 60}, {"depth", 20}, {"height", 16}})["bodyId"];
  const std::string plane = core.ask("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 16}})["planeId"];
  const std::string sketch = core.ask("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  json points = json::array();
  for (const double x : {12.0, 30.0, 48.0}) points.push_back({{"type", "point"}, {"start", {{"x", x}, {"y", 10}}}});
  core.ask("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
  for (int i = 0; i < 3; ++i) {
    core.ask("feature.hole",
             {{"points", {"cu:" + sketch.substr(3) + "." + std::to_string(i)}}, {"diameter", 8.5}, {"depth", -18}});
  }
  const json walls = core.ask("query.find_entities", {{"kind", "face"},
                                                      {"bodies", {plate}},
                                                      {"surface", "cylinder"},
                                                      {"radius", {{"value", 4.25}, {"tolerance", 1e-6}}}});
  std::string thread;
  for (const json& wall : walls["matches"]) {
    thread = core.ask("feature.thread", {{"faces", {wall["id"]}}, {"pitch", 1.5}, {"modeled", true}})["featureId"];
  }
  for (int i = 0; i < 3; ++i) {
    core.ask("feature.suppress", {{"feature", thread}, {"suppressed", true}});
    core.ask("feature.suppress", {{"feature", thread}, {"suppressed", false}});
  }
  core.ask("doc.save", {{"path", saved.string()}});
}

void BM_ThreadedRecoveryBesideOpen(benchmark::State& state) {
  kelvo::test::TempDir dir;
  const fs::path journals = dir / "journal";
  const fs::path saved = dir / "plate.kelvo";
  fs::path journal;
  {
    LoopbackCore lost(dir.path(), "lost", journals, true);
    record_a_threaded_plate(lost, saved);
    journal = lost.journal();
    // Left quiet, the core writes a checkpoint of where the plate stands.
    for (int wait = 0; wait < 1500; ++wait) {
      const std::vector<kelvo::journal::Record> lines = kelvo::journal::read(journal, false).records;
      if (!lines.empty() && kelvo::journal::is_checkpoint(lines.back())) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  const auto close_current = [](LoopbackCore& core) {
    core.ask("doc.close", {{"document", core.ask("query.documents")["current"]}});
  };
  double open_cold = 0, open_warm = 0, recover_warm = 0, recover_cold = 0;
  for (auto _ : state) {
    {
      LoopbackCore next(dir.path(), "next", journals, false);
      open_cold = seconds_of([&] { next.ask("doc.open", {{"path", saved.string()}}); });
      close_current(next);
      open_warm = seconds_of([&] { next.ask("doc.open", {{"path", saved.string()}}); });
      close_current(next);
      recover_warm = seconds_of([&] { next.ask("doc.recover", {{"path", journal.string()}}); });
    }
    LoopbackCore fresh(dir.path(), "fresh", journals, false);
    recover_cold = seconds_of([&] { fresh.ask("doc.recover", {{"path", journal.string()}}); });
    state.SetIterationTime(open_cold + open_warm + recover_warm + recover_cold);
  }
  std::size_t checkpoints = 0;
  for (const kelvo::journal::Record& line : kelvo::journal::read(journal, false).records) {
    checkpoints += kelvo::journal::is_checkpoint(line) ? 1 : 0;
  }
  state.counters["checkpoints"] = static_cast<double>(checkpoints);
  state.counters["open_cold_s"] = open_cold;
  state.counters["open_warm_s"] = open_warm;
  state.counters["recover_after_open_s"] = recover_warm;
  state.counters["recover_cold_s"] = recover_cold;
  // The recovery where the open's states are kept, over that warm open; and both cold.
  state.counters["warm_ratio"] = recover_warm / open_warm;
  state.counters["cold_ratio"] = recover_cold / open_cold;
}
BENCHMARK(BM_ThreadedRecoveryBesideOpen)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// Ten boxes, each patterned six times: doc.new and 20 records, saved.
void build_steady(LoopbackCore& core, const fs::path& saved) {
  core.ask("doc.new", {{"name", "Steady"}});
  for (int i = 0; i < 10; ++i) {
    const std::string body = core.ask("body.box", {{"width", 10}, {"depth", 10}, {"height", 10 + i},
                                                   {"origin", {{"x", 0}, {"y", 40 * i}, {"z", 0}}}})["bodyId"];
    core.ask("feature.pattern", {{"body", body}, {"type", "rectangular"}, {"count", 6},
                                 {"direction", {{"x", 1}, {"y", 0.3}, {"z", 0.2}}}, {"spacing", 4}});
  }
  core.ask("doc.save", {{"path", saved.string()}});
}

// The steady build's saved file and its recording, as a crash leaves it.
struct SteadyFiles {
  kelvo::test::TempDir dir;
  fs::path saved = dir / "steady.kelvo";
  fs::path journal;
  SteadyFiles() {
    LoopbackCore lost(dir.path(), "lost", dir / "journal", true);
    build_steady(lost, saved);
    journal = lost.journal();
  }
};

void enter_fresh(benchmark::State& state, bool recover) {
  const SteadyFiles files;
  json entered;
  for (auto _ : state) {
    LoopbackCore next(files.dir.path(), "next", files.dir / "journal", false);
    state.SetIterationTime(seconds_of([&] {
      entered = recover ? next.ask("doc.recover", {{"path", files.journal.string()}})
                        : next.ask("doc.open", {{"path", files.saved.string()}});
    }));
  }
  state.counters["ran"] = entered.value("ran", 0.0);
}
void BM_RecoverSteadyBuild(benchmark::State& state) { enter_fresh(state, true); }
void BM_OpenSteadyBuild(benchmark::State& state) { enter_fresh(state, false); }
BENCHMARK(BM_RecoverSteadyBuild)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenSteadyBuild)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_RecoverSteadyBuild", "BM_OpenSteadyBuild", "same wall");

// The second open of the steady build's file, by a connection that opened it once, with another
// connection standing where it made and closed a document of its own, or alone.
void reopen(benchmark::State& state, bool beside) {
  const SteadyFiles files;
  json reopened;
  for (auto _ : state) {
    LoopbackCore core(files.dir.path(), "reopen", files.dir / "journal", false);
    std::unique_ptr<kelvo::test::WsClient> opener;
    if (beside) {
      const std::string own = core.ask("doc.new", {{"name", "Own"}})["documentId"];
      core.ask("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
      core.ask("doc.close", {{"document", own}});
      opener = core.connect_another();
    }
    const auto open = [&] {
      const json path = {{"path", files.saved.string()}};
      return opener ? core.ask_on(*opener, "doc.open", path) : core.ask("doc.open", path);
    };
    open();
    state.SetIterationTime(seconds_of([&] { reopened = open(); }));
  }
  state.counters["ran"] = reopened.value("ran", 0.0);
}
void BM_ReopenBesideAnotherConnection(benchmark::State& state) { reopen(state, true); }
void BM_ReopenAlone(benchmark::State& state) { reopen(state, false); }
BENCHMARK(BM_ReopenBesideAnotherConnection)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReopenAlone)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ReopenBesideAnotherConnection", "BM_ReopenAlone", "same wall");

// A copy of the steady build built live, once one rebuild of it kept its states: the first copy,
// or the second after the first was closed.
void copy(benchmark::State& state, bool second) {
  const SteadyFiles files;
  json copied;
  for (auto _ : state) {
    LoopbackCore core(files.dir.path(), "copies", files.dir / "journal", false);
    build_steady(core, files.dir / "again.kelvo");
    const std::string last = core.ask("query.features")["features"].back()["featureId"];
    core.ask("feature.suppress", {{"feature", last}, {"suppressed", true}});
    core.ask("feature.suppress", {{"feature", last}, {"suppressed", false}});
    if (second) {
      const std::string first = core.ask("core.duplicate_document")["documentId"];
      core.ask("doc.close", {{"document", first}});
    }
    state.SetIterationTime(seconds_of([&] { copied = core.ask("core.duplicate_document"); }));
  }
  state.counters["ran"] = copied.value("ran", 0.0);
}
void BM_FirstCopy(benchmark::State& state) { copy(state, false); }
void BM_SecondCopy(benchmark::State& state) { copy(state, true); }
BENCHMARK(BM_FirstCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SecondCopy)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_FirstCopy", "BM_SecondCopy", "same wall");

}  // namespace
