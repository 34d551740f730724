// A save of the 100-hole plate by a client of the real kelvo-core while another writer keeps the
// disk busy, flushing 4 MB at a time to the same folder, and what another client of the core waits
// for its query.version meanwhile. The save's writes and their flushes (the file, its lock and the
// recent list, each with its folder) run on its document's road, so the other client waits about
// what it waits with nothing else under way.
//
// Its time is the save's wall-clock time; the counters are the other client's longest wait while a
// save ran (other_wait_max_us) and its mean there, and its longest of as many waits with nothing
// else under way, on the same core in the same iterations (other_alone_us), which the pair sets it
// beside.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "bench_pairs.hpp"
#include "real_core.hpp"

namespace {

namespace fs = std::filesystem;
using kelvo::json;
using clock_type = std::chrono::steady_clock;

constexpr int kHoles = 100;
constexpr int kColumns = 10;
constexpr double kPitch = 6.0;
constexpr double kThickness = 10.0;

// The plate drilled one hole per feature, as a client builds it.
void drill_plate(kelvo::bench::RealCore& core) {
  core.ask("doc.new", {{"name", "Plate"}});
  const double side = kPitch * (kColumns + 1);
  core.ask("body.box", {{"width", side}, {"depth", side}, {"height", kThickness}});
  const std::string plane =
      core.ask("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", kThickness}})["planeId"];
  const std::string sketch = core.ask("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  json points = json::array();
  for (int i = 0; i < kHoles; ++i) {
    points.push_back({{"type", "point"},
                      {"start", {{"x", kPitch * (1 + i % kColumns)}, {"y", kPitch * (1 + i / kColumns)}}}});
  }
  core.ask("sketch.draw", {{"sketchId", sketch}, {"curves", points}});
  for (int i = 0; i < kHoles; ++i) {
    core.ask("feature.hole", {{"points", {"cu:" + sketch.substr(3) + "." + std::to_string(i)}},
                              {"diameter", 2},
                              {"depth", -(kThickness + 2)}});
  }
}

// Writes and flushes a file in the folder until told to stop, as a copy or a backup program would.
class BusyDisk {
public:
  explicit BusyDisk(const fs::path& folder) : file_(folder / "busy.bin") {
    writer_ = std::thread([this] {
      const std::string piece(std::size_t(4) << 20, 'b');
      const int fd = ::open(file_.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (fd < 0) return;
      for (int round = 0; !stop_; ++round) {
        if (round % 16 == 0) (void)::ftruncate(fd, 0), (void)::lseek(fd, 0, SEEK_SET);
        if (::write(fd, piece.data(), piece.size()) < 0) break;
        ::fdatasync(fd);
      }
      ::close(fd);
    });
  }
  ~BusyDisk() {
    stop_ = true;
    writer_.join();
    std::error_code ignored;
    fs::remove(file_, ignored);
  }

private:
  fs::path file_;
  std::atomic<bool> stop_{false};
  std::thread writer_;
};

// One query.version of the other client, in microseconds.
double version_round_trip(kelvo::test::WsClient& other, int& asked) {
  const std::string id = "v" + std::to_string(++asked);
  const auto sent = clock_type::now();
  other.send(json{{"id", id}, {"cmd", "query.version"}, {"args", json::object()}});
  if (!other.reply_to(id, std::chrono::minutes(1))) throw std::runtime_error("query.version had no reply");
  return std::chrono::duration<double, std::micro>(clock_type::now() - sent).count();
}

void BM_SaveWithTheDiskBusy(benchmark::State& state) {
  kelvo::bench::RealCore core;
  drill_plate(core);
  const std::unique_ptr<kelvo::test::WsClient> other = core.connect_another();
  int asked = 0;
  other->send(json{{"id", "own"}, {"cmd", "doc.new"}, {"args", {{"name", "Beside"}, {"keepCurrent", true}}}});
  other->reply_to("own", std::chrono::minutes(1));
  const fs::path file = core.folder() / "plate.kelvo";
  const BusyDisk busy(core.folder());
  double longest = 0;
  double alone = 0;
  double waited = 0;
  std::size_t waits = 0;
  for (auto _ : state) {
    std::atomic<bool> saving{true};
    std::size_t asked_while_saving = 0;
    std::thread asking([&] {
      while (saving) {
        const double wait = version_round_trip(*other, asked);
        longest = std::max(longest, wait);
        waited += wait;
        ++asked_while_saving;
      }
    });
    const auto started = clock_type::now();
    core.ask("doc.save", {{"path", file.string()}});
    state.SetIterationTime(std::chrono::duration<double>(clock_type::now() - started).count());
    saving = false;
    asking.join();
    waits += asked_while_saving;
    // As many asked with nothing else under way: the longest of as many waits.
    for (std::size_t i = 0; i < asked_while_saving; ++i) alone = std::max(alone, version_round_trip(*other, asked));
  }
  state.counters["other_wait_max_us"] = longest;
  state.counters["other_wait_mean_us"] = waits ? waited / static_cast<double>(waits) : 0;
  state.counters["other_alone_us"] = alone;
}
BENCHMARK(BM_SaveWithTheDiskBusy)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(8);
KELVO_BENCH_PAIR("BM_SaveWithTheDiskBusy.other_wait_max_us", "BM_SaveWithTheDiskBusy.other_alone_us", "same wall");

}  // namespace
