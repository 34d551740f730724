// What a small command costs a client of the real kelvo-core over its socket beyond the bus's own
// round trip: a box on an empty document, a line drawn in a sketch, a dimension on it and a new
// document, each sent to a real core in turn with query.version, the bus's least round trip, and
// with the same command called in this process at once on a core of its own. The time of a run is
// the command's round trip less query.version's beside it; its partner is the same work in
// process (in_process_us), so the ratio is what the road, the journal and the reply's trip add to
// the work, on top of a bare round trip.
//
// The core limits each connection to a sustained hundred commands a second after a burst of 300, so
// the runs go on over a new connection whenever one has spent most of its burst.
#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

#include "bench_pairs.hpp"
#include "in_process_core.hpp"
#include "real_core.hpp"

namespace {

using kelvo::json;
using clock_type = std::chrono::steady_clock;

// A command's result from a connection of the real core; a refusal throws, naming it.
class Connections {
public:
  explicit Connections(kelvo::bench::RealCore& core) : core_(core), client_(core.connect_another()) {}
  json ask(const std::string& command, json args = json::object()) {
    const std::string id = "s" + std::to_string(++asked_);
    client_->send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    const std::optional<json> reply = client_->reply_to(id, std::chrono::minutes(10));
    if (!reply || reply->value("ok", false) != true) {
      throw std::runtime_error(command + ": " + (reply ? reply->dump() : std::string("no reply")));
    }
    ++used_;
    return (*reply)["result"];
  }
  // Between iterations: a connection of its own, with its whole burst, once this one has spent
  // most of its own (300 commands).
  void take_turns() {
    client_->drain();
    if (used_ < 200) return;
    used_ = 0;
    client_->close();
    client_ = core_.connect_another();
  }

private:
  kelvo::bench::RealCore& core_;
  std::unique_ptr<kelvo::test::WsClient> client_;
  int used_ = 0;
  std::uint64_t asked_ = 0;
};

kelvo::bench::RealCore& real_core() {
  static kelvo::bench::RealCore core;
  return core;
}

Connections& connections() {
  static Connections made(real_core());
  return made;
}

using Ask = std::function<json(const std::string&, json)>;

std::pair<std::string, json> box_on_empty_document(const Ask& ask) {
  ask("doc.new", json::object());
  return {"body.box", {{"width", 10}, {"depth", 20}, {"height", 30}}};
}

std::pair<std::string, json> new_document(const Ask&) { return {"doc.new", json::object()}; }

std::string new_sketch(const Ask& ask) {
  ask("doc.new", json::object());
  return ask("sketch.new", {{"plane", "XY"}})["sketchId"];
}

std::pair<std::string, json> sketch_line(const Ask& ask) {
  const std::string sketch = new_sketch(ask);
  return {"sketch.draw",
          {{"sketchId", sketch},
           {"curves", {{{"type", "line"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 40}, {"y", 10}}}}}}}};
}

std::pair<std::string, json> dimension(const Ask& ask) {
  const std::string sketch = new_sketch(ask);
  const std::string line = ask("sketch.draw", {{"sketchId", sketch},
                                               {"curves", {{{"type", "line"},
                                                            {"start", {{"x", 0}, {"y", 0}}},
                                                            {"end", {{"x", 40}, {"y", 10}}}}}}})["curveIds"][0];
  return {"sketch.constrain",
          {{"sketchId", sketch},
           {"constraints",
            {{{"type", "distance"},
              {"value", 50},
              {"points", {{{"curve", line}, {"point", "start"}}, {{"curve", line}, {"point", "end"}}}}}}}}};
}

// The document the caller stands on closed again, so that neither core grows by a tab each round.
void close_current(const Ask& ask) {
  const json current = ask("query.documents", json::object()).value("current", json());
  if (current.is_string()) ask("doc.close", {{"document", current}});
}

void small_command(benchmark::State& state,
                   const std::function<std::pair<std::string, json>(const Ask&)>& prepare) {
  Connections& bus = connections();
  const Ask over_socket = [&bus](const std::string& command, json args) { return bus.ask(command, std::move(args)); };
  kelvo::bench::InProcessCore here;
  const Ask in_process = [&here](const std::string& command, json args) {
    return here.run(command, std::move(args)).result;
  };
  const auto timed = [](const Ask& ask, const std::pair<std::string, json>& command) {
    const auto start = clock_type::now();
    ask(command.first, command.second);
    return std::chrono::duration<double>(clock_type::now() - start).count();
  };
  double version_total = 0;
  double in_process_total = 0;
  bool socket_first = true;
  try {
    for (auto _ : state) {
      bus.take_turns();
      double over = 0;
      double version = 0;
      double at_once = 0;
      const auto on_socket = [&] {
        const auto command = prepare(over_socket);
        version = timed(over_socket, {"query.version", json::object()});
        over = timed(over_socket, command);
        close_current(over_socket);
      };
      const auto on_this_process = [&] {
        const auto command = prepare(in_process);
        at_once = timed(in_process, command);
        close_current(in_process);
      };
      // Both meet the machine as it is at that moment, the first of the two alternating.
      if (socket_first) {
        on_socket();
        on_this_process();
      } else {
        on_this_process();
        on_socket();
      }
      socket_first = !socket_first;
      version_total += version;
      in_process_total += at_once;
      state.SetIterationTime(std::max(over - version, 1e-9));
    }
  } catch (const std::exception& failure) {
    state.SkipWithError(failure.what());
    return;
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters["version_us"] = version_total / iterations * 1e6;
  state.counters["in_process_us"] = in_process_total / iterations * 1e6;
}

void BM_BoxOnEmptyDocumentOverSocket(benchmark::State& state) { small_command(state, box_on_empty_document); }
BENCHMARK(BM_BoxOnEmptyDocumentOverSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_BoxOnEmptyDocumentOverSocket", "BM_BoxOnEmptyDocumentOverSocket.in_process_us", "same wall");

void BM_SketchLineOverSocket(benchmark::State& state) { small_command(state, sketch_line); }
BENCHMARK(BM_SketchLineOverSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_SketchLineOverSocket", "BM_SketchLineOverSocket.in_process_us", "same wall");

void BM_DimensionOverSocket(benchmark::State& state) { small_command(state, dimension); }
BENCHMARK(BM_DimensionOverSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_DimensionOverSocket", "BM_DimensionOverSocket.in_process_us", "same wall");

void BM_NewDocumentOverSocket(benchmark::State& state) { small_command(state, new_document); }
BENCHMARK(BM_NewDocumentOverSocket)->UseManualTime()->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_NewDocumentOverSocket", "BM_NewDocumentOverSocket.in_process_us", "same wall");

}  // namespace
