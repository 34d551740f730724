// What one command costs: a round trip over a loopback WebSocket beside a bare Beast echo of the
// same bytes on the same loopback, events fanned out to many clients, and the core's own work for
// a trivial command without any socket.
//
// A reply built of json values for an in-process caller (a mesh's numbers, say) is no like-for-like
// partner of the same reply written straight to text: it writes the same text, and besides builds
// a json value per number and frees them again, which the library does by moving every element of
// an array aside before destroying it. Those pairs are declared as the text doing part of the work;
// the like-for-like partner of such a reply is the library building the same values from the same
// numbers and writing them out.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <map>
#include <random>
#include <mutex>
#include <thread>
#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it
#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/websocket.hpp>

#include "base/base64.hpp"
#include "base/log.hpp"
#include "bench_pairs.hpp"
#include "bus/bus_server.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/session.hpp"
#include "commands/command_families.hpp"
#include "kernel/combine.hpp"
#include "kernel/mesh_frame.hpp"
#include "kernel/primitives.hpp"
#include "kernel/tessellation.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/command_runner.hpp"
#include "pipeline/reply.hpp"
#include "test_support.hpp"
#include "transport/client_roster.hpp"

namespace {

using kelvo::json;
namespace bus = kelvo::bus;
namespace asio = boost::asio;
namespace beast = boost::beast;
namespace websocket = beast::websocket;
using tcp = asio::ip::tcp;

// A blocking client on the benchmark's own thread: nothing of a client's threads or queues is
// counted against either server.
class SyncClient {
public:
  SyncClient(std::uint16_t port, const std::string& token) {
    auto& socket = ws_.next_layer();
    socket.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port));
    socket.set_option(tcp::no_delay(true));
    ws_.set_option(websocket::stream_base::decorator(
        [token](websocket::request_type& request) { request.set("x-kelvo-token", token); }));
    ws_.handshake("127.0.0.1:" + std::to_string(port), "/bus");
  }
  // Ends a receive() blocked on another thread.
  void shut_down() {
    beast::error_code ignored;
    ws_.next_layer().shutdown(tcp::socket::shutdown_both, ignored);
  }
  void send(const std::string& text) { ws_.write(asio::buffer(text)); }
  // The next frame; empty once the connection has ended.
  std::string receive() {
    buffer_.clear();
    beast::error_code ec;
    ws_.read(buffer_, ec);
    return ec ? std::string() : beast::buffers_to_string(buffer_.data());
  }
  bool received_binary() const { return ws_.got_binary(); }
  // Frames until the one that carries `marker`.
  std::string receive_containing(const std::string& marker) {
    while (true) {
      std::string text = receive();
      if (text.empty() || text.find(marker) != std::string::npos) return text;
    }
  }

private:
  asio::io_context ioc_{1};
  websocket::stream<tcp::socket> ws_{ioc_};
  beast::flat_buffer buffer_;
};

// One frame an echo answers with.
struct EchoFrame {
  std::string bytes;
  bool binary = false;
};

// The baseline: a Beast WebSocket server that answers every frame with fixed frames, one thread per
// connection, on 127.0.0.1. It lives until the program ends. Blocked in its read, a connection's
// thread is woken by the frame itself; an evented one waits on an event loop of its own, as each of
// the bus's connections must (it also hears writes and closes from other threads), and reads once
// the loop says the frame is there.
class EchoServer {
public:
  explicit EchoServer(std::string answer, bool evented = false)
      : EchoServer(std::vector<EchoFrame>{{std::move(answer)}}, evented) {}
  explicit EchoServer(std::vector<EchoFrame> answers, bool evented = false)
      : answers_(std::move(answers)), evented_(evented) {
    acceptor_.open(tcp::v4());
    acceptor_.set_option(tcp::acceptor::reuse_address(true));
    acceptor_.bind(tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
    acceptor_.listen(32);
    std::thread([this] { accept_loop(); }).detach();
  }
  std::uint16_t port() const { return acceptor_.local_endpoint().port(); }

private:
  void accept_loop() {
    while (true) {
      tcp::socket socket(ioc_);
      beast::error_code ec;
      acceptor_.accept(socket, ec);
      if (ec) continue;
      socket.set_option(tcp::no_delay(true), ec);
      std::thread([this, socket = std::move(socket)]() mutable {
        if (evented_) {
          serve_evented(std::move(socket));
          return;
        }
        websocket::stream<tcp::socket> ws(std::move(socket));
        beast::error_code error;
        ws.accept(error);
        beast::flat_buffer buffer;
        while (!error) {
          ws.read(buffer, error);
          buffer.clear();
          if (!error) answer(ws, error);
        }
      }).detach();
    }
  }

  void serve_evented(tcp::socket accepted) {
    asio::io_context loop{1};
    beast::error_code error;
    tcp::socket socket(loop);
    socket.assign(tcp::v4(), accepted.release(error), error);
    websocket::stream<tcp::socket> ws(std::move(socket));
    if (!error) ws.accept(error);
    beast::flat_buffer buffer;
    std::function<void()> read_next = [&] {
      ws.async_read(buffer, [&](beast::error_code read_error, std::size_t) {
        buffer.clear();
        if (read_error) return;
        answer(ws, read_error);
        if (!read_error) read_next();
      });
    };
    if (error) return;
    read_next();
    loop.run();
  }

  void answer(websocket::stream<tcp::socket>& ws, beast::error_code& error) const {
    for (const EchoFrame& frame : answers_) {
      if (error) break;
      // A large binary answer leaves as one frame, the way the bus writes it.
      ws.binary(frame.binary);
      ws.auto_fragment(!frame.binary);
      ws.write(asio::buffer(frame.bytes), error);
    }
  }

  std::vector<EchoFrame> answers_;
  bool evented_ = false;
  asio::io_context ioc_{1};
  tcp::acceptor acceptor_{ioc_};
};

// Four events for every other client, the way a document command announces itself.
bus::Outcome four_events(bus::Context&) {
  bus::Outcome outcome = bus::Outcome::success({{"done", true}});
  for (const char* type : {"bench.one", "bench.two", "bench.three", "bench.four"}) {
    outcome.events.push_back(bus::Event{type, json{{"tick", true}}});
  }
  return outcome;
}

// A bus polled the way the core's main loop polls it, logging the way the core logs: every record
// to the log file and echoed to the console (here /dev/null).
struct LiveBus {
  kelvo::test::TempDir dir;
  bus::Registry registry;
  bus::Session session;
  std::shared_ptr<kelvo::log::Logger> logger;
  int console = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  std::unique_ptr<bus::Server> server;
  std::atomic<bool> polling{true};
  std::thread poller;

  // `watch` sees every record at `level` and above as it reaches the log; `extend` adds commands
  // of the benchmarks' own before the bus starts.
  explicit LiveBus(bool logging = true, int level = kelvo::log::info,
                   std::function<void(const kelvo::log::Record&)> watch = nullptr,
                   const std::function<void(bus::Registry&)>& extend = nullptr) {
    bus::register_command_families(registry);
    if (extend) extend(registry);
    registry.add(bus::CommandDef{.name = "bench.notify",
                                 .schema = json{{"type", "object"}, {"properties", json::object()}},
                                 .readOnly = true,
                                 .handler = four_events,
                                 .command_class = bus::CommandClass::other});
    kelvo::log::LogOptions log_options;
    log_options.folder = dir.path();
    logger = std::make_shared<kelvo::log::Logger>(log_options);
    bus::ServerOptions options;
    options.discovery_path = dir / "core.json";
    options.rate_limit = false;
    options.min_log_level = level;
    if (logging) {
      options.log_sink = [this, watch = std::move(watch)](std::span<const kelvo::log::Record> records) {
        if (watch) {
          for (const kelvo::log::Record& record : records) watch(record);
        }
        logger->write(records);
        std::string lines;
        for (const kelvo::log::Record& record : records) lines += "kelvo-core: " + record.message + "\n";
        [[maybe_unused]] auto written = ::write(console, lines.data(), lines.size());
      };
    }
    server = std::make_unique<bus::Server>(registry, session, options);
    std::string error;
    if (!server->start(error)) throw std::runtime_error(error);
    poller = std::thread([this] {
      std::string ignored;
      while (polling) server->poll(50, ignored);
    });
  }
  ~LiveBus() {
    polling = false;
    poller.join();
    server.reset();
    ::close(console);
  }
  std::uint16_t port() const { return server->discovery().port; }
  const std::string& token() const { return server->discovery().token; }
};

LiveBus& shared_bus() {
  static LiveBus live;
  return live;
}

LiveBus& silent_bus() {
  static LiveBus live(false);
  return live;
}

const std::string query_frame = R"({"id":"b","cmd":"query.commands","args":{"limit":1}})";
// A trivial command with a short reply: the list of open documents.
const std::string documents_frame = R"({"id":"b","cmd":"query.documents","args":{}})";

// The processor time the whole process spent per round trip, both ends and every thread, set by
// the first of a run's threads: beside the wall time, which on a busy machine mostly measures how
// long a thread that could run waits for a processor, it shows the work each trip costs.
class ProcessTimePerTrip {
public:
  explicit ProcessTimePerTrip(benchmark::State& state) : state_(state), started_(now()) {}
  ~ProcessTimePerTrip() {
    if (state_.thread_index() != 0 || state_.iterations() == 0) return;
    const double trips = static_cast<double>(state_.iterations()) * state_.threads();
    state_.counters["process_cpu_us"] = (now() - started_) / trips * 1e6;
  }

private:
  static double now() {
    timespec time{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &time);
    return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) * 1e-9;
  }
  benchmark::State& state_;
  double started_;
};

void round_trips(benchmark::State& state, LiveBus& live, const std::string& frame) {
  SyncClient client(live.port(), live.token());
  ProcessTimePerTrip cpu(state);
  for (auto _ : state) {
    client.send(frame);
    if (client.receive_containing("\"ok\"").empty()) state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_QueryCommandsRoundTrip(benchmark::State& state) { round_trips(state, shared_bus(), query_frame); }
BENCHMARK(BM_QueryCommandsRoundTrip)->UseRealTime();
BENCHMARK(BM_QueryCommandsRoundTrip)->Threads(8)->UseRealTime();

void BM_QueryDocumentsRoundTrip(benchmark::State& state) { round_trips(state, shared_bus(), documents_frame); }
BENCHMARK(BM_QueryDocumentsRoundTrip)->UseRealTime();
// Eight clients at once: the commands take turns on the one command thread, where the echo's
// connections answer side by side, so the ratio grows with the command thread's share of a trip.
BENCHMARK(BM_QueryDocumentsRoundTrip)->Threads(8)->UseRealTime();

// The same without the log line each command writes to the file and the console: what that costs.
void BM_QueryCommandsRoundTripUnlogged(benchmark::State& state) { round_trips(state, silent_bus(), query_frame); }
BENCHMARK(BM_QueryCommandsRoundTripUnlogged)->UseRealTime();
KELVO_BENCH_PAIR("BM_QueryCommandsRoundTrip", "BM_QueryCommandsRoundTripUnlogged", "part wall");

void BM_QueryDocumentsRoundTripUnlogged(benchmark::State& state) {
  round_trips(state, silent_bus(), documents_frame);
}
BENCHMARK(BM_QueryDocumentsRoundTripUnlogged)->UseRealTime();

// A bare Beast echo that answers `frame` with the bus's own reply to it, made once per frame and kind.
EchoServer& echo_of(const std::string& frame, bool evented = false) {
  static std::mutex mutex;
  static std::map<std::pair<std::string, bool>, EchoServer*> echoes;
  std::lock_guard lock(mutex);
  EchoServer*& made = echoes[{frame, evented}];
  if (made == nullptr) {
    LiveBus& live = shared_bus();
    SyncClient client(live.port(), live.token());
    client.send(frame);
    made = new EchoServer(client.receive_containing("\"ok\""), evented);
  }
  return *made;
}

// The same request and the same reply bytes through a bare Beast echo on the same loopback.
void bare_echoes(benchmark::State& state, const std::string& frame) {
  EchoServer* echo = &echo_of(frame);
  SyncClient client(echo->port(), "");
  const std::size_t size = [&] {
    client.send(frame);
    return client.receive().size();
  }();
  ProcessTimePerTrip cpu(state);
  for (auto _ : state) {
    client.send(frame);
    if (client.receive().size() != size) state.SkipWithError("no echo");
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_BareEchoRoundTrip(benchmark::State& state) { bare_echoes(state, query_frame); }
BENCHMARK(BM_BareEchoRoundTrip)->UseRealTime();
BENCHMARK(BM_BareEchoRoundTrip)->Threads(8)->UseRealTime();
KELVO_BENCH_PAIR("BM_QueryCommandsRoundTrip", "BM_BareEchoRoundTrip", "part wall");
KELVO_BENCH_PAIR("BM_QueryCommandsRoundTripUnlogged", "BM_BareEchoRoundTrip", "part wall");

void BM_BareEchoOfDocumentsRoundTrip(benchmark::State& state) { bare_echoes(state, documents_frame); }
BENCHMARK(BM_BareEchoOfDocumentsRoundTrip)->UseRealTime();
BENCHMARK(BM_BareEchoOfDocumentsRoundTrip)->Threads(8)->UseRealTime();
KELVO_BENCH_PAIR("BM_QueryDocumentsRoundTrip", "BM_BareEchoOfDocumentsRoundTrip", "part wall");
KELVO_BENCH_PAIR("BM_QueryDocumentsRoundTripUnlogged", "BM_BareEchoOfDocumentsRoundTrip", "part wall");

// Two runs of like work in turn, one of each per iteration, the first of the two alternating:
// both meet the machine as it is at that moment. Taken seconds apart, a loaded machine's swings
// fall on one side of their ratio only. Each run returns its seconds; the iteration's time is the
// measured one's. Sets `<partner>_us`, the partner's mean, and `ratio`, the one over the other.
void in_turn(benchmark::State& state, const std::string& partner, const std::function<double()>& measured,
             const std::function<double()>& other) {
  double measured_total = 0;
  double other_total = 0;
  bool measured_first = true;
  for (auto _ : state) {
    double seconds = 0;
    if (measured_first) {
      seconds = measured();
      other_total += other();
    } else {
      other_total += other();
      seconds = measured();
    }
    measured_first = !measured_first;
    measured_total += seconds;
    state.SetIterationTime(seconds);
  }
  const double iterations = static_cast<double>(std::max<benchmark::IterationCount>(state.iterations(), 1));
  state.counters[partner + "_us"] = other_total / iterations * 1e6;
  state.counters["ratio"] = other_total > 0 ? measured_total / other_total : 0;
}

// The round trip and the bare echo of the same bytes in turn. The time is the bus's round trip;
// `echo_us` the echo's (`evented_echo_us` where the echo is evented), `ratio` the one over the other.
void paired_round_trips(benchmark::State& state, LiveBus& live, const std::string& frame, bool evented = false) {
  using clock = std::chrono::steady_clock;
  SyncClient echo(echo_of(frame, evented).port(), "");
  SyncClient bus(live.port(), live.token());
  const std::size_t size = [&] {
    echo.send(frame);
    return echo.receive().size();
  }();
  const auto bus_trip = [&] {
    const auto start = clock::now();
    bus.send(frame);
    if (bus.receive_containing("\"ok\"").empty()) state.SkipWithError("no reply");
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  const auto echo_trip = [&] {
    const auto start = clock::now();
    echo.send(frame);
    if (echo.receive().size() != size) state.SkipWithError("no echo");
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  in_turn(state, evented ? "evented_echo" : "echo", bus_trip, echo_trip);
  state.SetItemsProcessed(state.iterations());
}

void BM_QueryDocumentsBesideBareEcho(benchmark::State& state) {
  paired_round_trips(state, shared_bus(), documents_frame);
}
BENCHMARK(BM_QueryDocumentsBesideBareEcho)->UseManualTime();
KELVO_BENCH_PAIR("BM_QueryDocumentsBesideBareEcho", "BM_QueryDocumentsBesideBareEcho.echo_us", "part wall");

void BM_QueryDocumentsUnloggedBesideBareEcho(benchmark::State& state) {
  paired_round_trips(state, silent_bus(), documents_frame);
}
BENCHMARK(BM_QueryDocumentsUnloggedBesideBareEcho)->UseManualTime();
KELVO_BENCH_PAIR("BM_QueryDocumentsUnloggedBesideBareEcho", "BM_QueryDocumentsUnloggedBesideBareEcho.echo_us",
                 "part wall");

// The same, beside the evented echo: what the bus adds to the wait on an event loop that every
// connection of it keeps.
void BM_QueryDocumentsBesideEventedEcho(benchmark::State& state) {
  paired_round_trips(state, shared_bus(), documents_frame, true);
}
BENCHMARK(BM_QueryDocumentsBesideEventedEcho)->UseManualTime();
KELVO_BENCH_PAIR("BM_QueryDocumentsBesideEventedEcho", "BM_QueryDocumentsBesideEventedEcho.evented_echo_us",
                 "part wall");

// The evented echo and the bare one in turn: what the event loop alone costs a round trip.
void BM_EventedEchoBesideBareEcho(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  SyncClient bare(echo_of(documents_frame).port(), "");
  SyncClient evented(echo_of(documents_frame, true).port(), "");
  const auto trip = [&](SyncClient& client) {
    const auto start = clock::now();
    client.send(documents_frame);
    if (client.receive().empty()) state.SkipWithError("no echo");
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  in_turn(state, "echo", [&] { return trip(evented); }, [&] { return trip(bare); });
}
BENCHMARK(BM_EventedEchoBesideBareEcho)->UseManualTime();
KELVO_BENCH_PAIR("BM_EventedEchoBesideBareEcho", "BM_EventedEchoBesideBareEcho.echo_us", "same wall");

// ---- A change on its document's road beside the same change answered at once ------------------
//
// Answered live, every command of a document's geometry runs on its document's road: a worker
// beside the command thread, over a copy of the caller's slot, which the command thread puts in.
// Its twin here is the same command answered at once on the command thread, as the commands that
// touch no geometry are; both go through the same bus in turn, so the one over the other is what
// the road itself costs.

std::string at_once(const std::string& command) { return command + "_at_once"; }

LiveBus& road_bus() {
  static LiveBus live(true, kelvo::log::info, nullptr, [](bus::Registry& registry) {
    for (const char* name : {"body.box", "feature.hole", "query.view_geometry"}) {
      bus::CommandDef twin = *registry.find(name);
      twin.name = at_once(name);
      twin.road = bus::Road::records;
      registry.add(std::move(twin));
    }
  });
  return live;
}

// The result of one command; a refusal ends the benchmark.
json road_call(benchmark::State& state, SyncClient& client, const std::string& command, const json& args) {
  client.send(json{{"id", "r"}, {"cmd", command}, {"args", args}}.dump());
  const json reply = json::parse(client.receive_containing("\"ok\""), nullptr, false);
  if (!reply.is_object() || reply.value("ok", false) != true) {
    state.SkipWithError((command + " refused: " + reply.dump()).c_str());
    return json::object();
  }
  return reply.value("result", json::object());
}

// `change` on the road and at once in turn, each after `prepare` (untimed). The time is the
// road's; `at_once_us` the twin's, `ratio` the one over the other.
void road_beside_at_once(benchmark::State& state, const std::function<void(SyncClient&)>& prepare,
                         const std::function<void(SyncClient&, bool at_once)>& change) {
  using clock = std::chrono::steady_clock;
  LiveBus& live = road_bus();
  SyncClient client(live.port(), live.token());
  const auto timed = [&](bool twin) {
    prepare(client);
    const auto start = clock::now();
    change(client, twin);
    return std::chrono::duration<double>(clock::now() - start).count();
  };
  in_turn(state, "at_once", [&] { return timed(false); }, [&] { return timed(true); });
}

// A box on an empty document: the road's whole cost around the least a change does. Each round
// closes the document the round before it made: otherwise every round meets more open documents
// than the last, and the figure hangs on how many rounds the machine's speed gave it.
void BM_BoxOnItsRoadBesideAtOnce(benchmark::State& state) {
  std::string made;
  road_beside_at_once(
      state,
      [&](SyncClient& client) {
        if (!made.empty()) road_call(state, client, "doc.close", {{"document", made}});
        made = road_call(state, client, "doc.new", json::object()).value("documentId", "");
      },
      [&](SyncClient& client, bool twin) {
        const std::string box = twin ? at_once("body.box") : "body.box";
        road_call(state, client, box, {{"width", 10}, {"depth", 10}, {"height", 10}});
      });
}
BENCHMARK(BM_BoxOnItsRoadBesideAtOnce)->UseManualTime()->Unit(benchmark::kMicrosecond);
KELVO_BENCH_PAIR("BM_BoxOnItsRoadBesideAtOnce", "BM_BoxOnItsRoadBesideAtOnce.at_once_us", "same wall");

// A box's front view with its hidden lines, small enough to be drawn on its document's road: the
// road's whole cost around a read whose kernel work takes a millisecond. The drawing is made once.
void BM_CheapViewOnItsRoadBesideAtOnce(benchmark::State& state) {
  std::string view;
  road_beside_at_once(
      state,
      [&](SyncClient& client) {
        if (!view.empty()) return;
        road_call(state, client, "doc.new", json::object());
        const std::string box =
            road_call(state, client, "body.box", {{"width", 40}, {"depth", 20}, {"height", 10}}).value("bodyId", "");
        const std::string drawing = road_call(state, client, "drawing.create", {{"standard", "iso"}}).value("drawing", "");
        const std::string sheet =
            road_call(state, client, "drawing.add_sheet", {{"drawing", drawing}, {"size", "iso-a3"}}).value("sheet", "");
        view = road_call(state, client, "drawing.place_view",
                         {{"sheet", sheet}, {"direction", "front"}, {"bodies", {box}}, {"x", 150}, {"y", 150}})
                   .value("view", "");
      },
      [&](SyncClient& client, bool twin) {
        road_call(state, client, twin ? at_once("query.view_geometry") : "query.view_geometry", {{"view", view}});
      });
}
BENCHMARK(BM_CheapViewOnItsRoadBesideAtOnce)->UseManualTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_CheapViewOnItsRoadBesideAtOnce", "BM_CheapViewOnItsRoadBesideAtOnce.at_once_us", "same wall");

// A 160 x 100 plate drilled live, hole by hole, 200 of them: a long build whose every step is a
// change on the road, each on a larger part than the last.
void BM_TwoHundredHolesOnTheirRoadBesideAtOnce(benchmark::State& state) {
  constexpr int holes = 200;
  std::string sketch;
  road_beside_at_once(
      state,
      [&](SyncClient& client) {
        road_call(state, client, "doc.new", json::object());
        road_call(state, client, "body.box", {{"width", 160}, {"depth", 100}, {"height", 5}});
        const std::string top =
            road_call(state, client, "construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 5}})
                .value("planeId", "");
        sketch = road_call(state, client, "sketch.new", {{"constructionPlane", top}}).value("sketchId", "");
        json points = json::array();
        for (int i = 0; i < holes; ++i) {
          points.push_back({{"type", "point"}, {"start", {{"x", 4 + 8 * (i % 20)}, {"y", 5 + 10 * (i / 20)}}}});
        }
        road_call(state, client, "sketch.draw", {{"sketchId", sketch}, {"curves", points}});
      },
      [&](SyncClient& client, bool twin) {
        const std::string hole = twin ? at_once("feature.hole") : "feature.hole";
        for (int i = 0; i < holes && !state.error_occurred(); ++i) {
          const std::string point = "cu:" + sketch.substr(3) + "." + std::to_string(i);
          road_call(state, client, hole, {{"points", json::array({point})}, {"diameter", 3}, {"depth", -5}});
        }
      });
}
BENCHMARK(BM_TwoHundredHolesOnTheirRoadBesideAtOnce)->Iterations(2)->UseManualTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TwoHundredHolesOnTheirRoadBesideAtOnce", "BM_TwoHundredHolesOnTheirRoadBesideAtOnce.at_once_us",
                 "same wall");

// One client sends commands that each announce four events; every other client reads them.
// Items are events delivered.
void BM_EventFanOut(benchmark::State& state) {
  const int receivers = static_cast<int>(state.range(0));
  LiveBus live;
  std::vector<std::unique_ptr<SyncClient>> clients;
  for (int i = 0; i < receivers; ++i) clients.push_back(std::make_unique<SyncClient>(live.port(), live.token()));
  std::mutex mutex;
  std::condition_variable progressed;
  std::int64_t delivered = 0;
  std::vector<std::thread> readers;
  for (auto& client : clients) {
    readers.emplace_back([&, reader = client.get()] {
      while (true) {
        const std::string text = reader->receive();  // empty once shut down
        if (text.empty()) return;
        if (text.find("\"bench.") == std::string::npos) continue;
        std::lock_guard lock(mutex);
        ++delivered;
        progressed.notify_all();
      }
    });
  }
  SyncClient sender(live.port(), live.token());
  const std::string frame = R"({"id":"n","cmd":"bench.notify","args":{}})";
  std::int64_t commands = 0;
  for (auto _ : state) {
    sender.send(frame);
    if (sender.receive_containing("\"ok\"").empty()) state.SkipWithError("no reply");
    ++commands;
  }
  {
    // Counted only once every event has arrived.
    std::unique_lock lock(mutex);
    progressed.wait(lock, [&] { return delivered >= commands * 4 * receivers; });
  }
  state.SetItemsProcessed(commands * 4 * receivers);
  state.counters["commands/s"] = benchmark::Counter(static_cast<double>(commands), benchmark::Counter::kIsRate);
  for (auto& client : clients) client->shut_down();
  for (auto& reader : readers) reader.join();
}
BENCHMARK(BM_EventFanOut)->Arg(8)->Arg(63)->UseRealTime()->Unit(benchmark::kMillisecond);

// query.tessellate of a sphere of about 100,000 triangles. After the first request the mesh comes
// from the document's cache, so a round trip is writing the reply (and the frame) and carrying it:
// set beside a bare echo of as many bytes, and beside the kernel's tessellation of the same sphere
// from scratch, which is what the first request for a body adds.
constexpr int kDenseSegments = 220;

struct DenseSphere {
  DenseSphere() {
    LiveBus& live = shared_bus();
    SyncClient client(live.port(), live.token());
    client.send(R"({"id":"n","cmd":"doc.new","args":{}})");
    client.receive_containing("\"ok\"");
    client.send(R"({"id":"s","cmd":"body.sphere","args":{"radius":50}})");
    body = json::parse(client.receive_containing("\"ok\""))["result"]["bodyId"];
    // Meshed once here, so that every timed request finds it in the cache.
    client.send(request("json"));
    client.receive_containing("\"ok\"");
  }
  std::string request(const char* encoding) const {
    return json{{"id", "t"},
                {"cmd", "query.tessellate"},
                {"args", {{"bodyId", body}, {"segments", kDenseSegments}, {"encoding", encoding}}}}
        .dump();
  }
  std::string body;
};

const DenseSphere& dense_sphere() {
  static const DenseSphere sphere;
  return sphere;
}

// The binary answer to the sphere's request: its mesh frame, then its reply. Text frames before the
// mesh are other clients' comings and goings.
struct BinaryAnswer {
  std::string frame;
  std::string reply;
};

BinaryAnswer receive_binary_answer(SyncClient& client) {
  BinaryAnswer answer;
  do {
    answer.frame = client.receive();
  } while (!answer.frame.empty() && !client.received_binary());
  answer.reply = client.receive_containing("\"id\":\"t\"");
  return answer;
}

void BM_TessellateQueryBinary(benchmark::State& state) {
  const std::string request = dense_sphere().request("binary");
  SyncClient client(shared_bus().port(), shared_bus().token());
  std::size_t bytes = 0;
  for (auto _ : state) {
    client.send(request);
    const BinaryAnswer answer = receive_binary_answer(client);
    if (answer.frame.empty() || answer.reply.find("\"ok\":true") == std::string::npos) {
      state.SkipWithError("no mesh frame and reply");
      break;
    }
    bytes = answer.frame.size() + answer.reply.size();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_TessellateQueryBinary)->UseRealTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateQueryJson", "BM_TessellateQueryBinary", "part wall");

void BM_TessellateQueryJson(benchmark::State& state) {
  const std::string request = dense_sphere().request("json");
  SyncClient client(shared_bus().port(), shared_bus().token());
  std::size_t bytes = 0;
  std::size_t triangles = 0;
  for (auto _ : state) {
    client.send(request);
    const std::string text = client.receive_containing("\"ok\"");
    bytes = text.size();
    if (triangles == 0) triangles = json::parse(text)["result"]["triangleCount"].get<std::size_t>();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["reply_bytes"] = static_cast<double>(bytes);
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TessellateQueryJson)->UseRealTime()->Unit(benchmark::kMillisecond);

// The binary answer itself, its mesh frame and its reply as the bus sent them, through a bare Beast
// echo of the same request: the floor for carrying them over the loopback.
void BM_BareEchoOfTessellationBytes(benchmark::State& state) {
  const std::string request = dense_sphere().request("binary");
  static const BinaryAnswer answer = [&request] {
    SyncClient client(shared_bus().port(), shared_bus().token());
    client.send(request);
    return receive_binary_answer(client);
  }();
  if (answer.frame.empty() || answer.reply.find("\"ok\":true") == std::string::npos) {
    state.SkipWithError("the bus sent no mesh frame and reply to copy");
    return;
  }
  static EchoServer& echo = *new EchoServer({{answer.frame, true}, {answer.reply, false}});
  SyncClient client(echo.port(), "");
  for (auto _ : state) {
    client.send(request);
    const std::size_t frame = client.receive().size();
    const bool binary = client.received_binary();
    if (!binary || frame != answer.frame.size() || client.receive().size() != answer.reply.size()) {
      state.SkipWithError("the echo did not carry the mesh frame and the reply");
      break;
    }
  }
  const std::size_t bytes = answer.frame.size() + answer.reply.size();
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
  state.counters["reply_bytes"] = static_cast<double>(bytes);
}
BENCHMARK(BM_BareEchoOfTessellationBytes)->UseRealTime()->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateQueryBinary", "BM_BareEchoOfTessellationBytes", "part wall");

// The kernel's tessellation alone of the same sphere, a fresh one each round (made untimed).
void BM_KernelTessellateDenseSphere(benchmark::State& state) {
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    kelvo::kernel::KernelError error;
    const kelvo::kernel::Solid sphere = kelvo::kernel::make_sphere({0, 0, 0}, 50, error);
    state.ResumeTiming();
    const kelvo::DisplayMesh mesh = kelvo::kernel::tessellate(sphere.shape, kDenseSegments, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    triangles = mesh.indices.size() / 3;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_KernelTessellateDenseSphere)->Unit(benchmark::kMillisecond);

// The first drawing of a plate 20 mm a hole each way and 10 thick, drilled through with `side` x
// `side` holes of 6 mm: over the bus, where the core meshes a copy of it beside the command thread
// and hands the body the copy's meshes, a fresh plate each round (made untimed); beside the kernel
// meshing the same plate alone, a fresh copy each round.
json call_over(SyncClient& client, const std::string& command, json args = json::object()) {
  client.send(json{{"id", "p"}, {"cmd", command}, {"args", std::move(args)}}.dump());
  return json::parse(client.receive_containing("\"id\":\"p\""));
}

std::string drilled_plate_over_bus(SyncClient& client, int side) {
  call_over(client, "doc.new");
  const std::string plate = call_over(client, "body.box", {{"width", 20 * side}, {"depth", 20 * side}, {"height", 10}})
                                ["result"]["bodyId"];
  const std::string plane = call_over(client, "construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})
                                ["result"]["planeId"];
  const std::string sketch = call_over(client, "sketch.new", {{"constructionPlane", plane}})["result"]["sketchId"];
  json curves = json::array();
  json points = json::array();
  for (int k = 0; k < side * side; ++k) {
    points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(k));
    curves.push_back({{"type", "point"}, {"start", {{"x", 10 + 20 * (k % side)}, {"y", 10 + 20 * (k / side)}}}});
  }
  call_over(client, "sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
  call_over(client, "feature.hole", {{"points", points}, {"diameter", 6}, {"depth", -10}});
  return plate;
}

void BM_TessellateFirstDrawingOfDrilledPlate(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  SyncClient client(shared_bus().port(), shared_bus().token());
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const std::string plate = drilled_plate_over_bus(client, side);
    state.ResumeTiming();
    const json reply = call_over(client, "query.tessellate", {{"bodyId", plate}, {"encoding", "binary"}});
    state.PauseTiming();
    if (reply["ok"] != true) state.SkipWithError("the drawing was refused");
    triangles = reply["result"].value("triangleCount", std::size_t{0});
    call_over(client, "doc.close", {{"document", call_over(client, "query.documents")["result"]["current"]}});
    state.ResumeTiming();
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_TessellateFirstDrawingOfDrilledPlate)->Arg(7)->Arg(10)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateFirstDrawingOfDrilledPlate", "BM_KernelTessellateDrilledPlate", "same wall");

void BM_KernelTessellateDrilledPlate(benchmark::State& state) {
  const int side = static_cast<int>(state.range(0));
  kelvo::kernel::KernelError error;
  kelvo::kernel::Solid plate = kelvo::kernel::make_box({0, 0, 0}, 20.0 * side, 20.0 * side, 10, error);
  for (int k = 0; k < side * side && !error.reports_failure(); ++k) {
    const kelvo::kernel::Solid drill =
        kelvo::kernel::make_cylinder({10.0 + 20 * (k % side), 10.0 + 20 * (k / side), -1}, 3, 12, error);
    plate = kelvo::kernel::combine_without_history(plate, drill, kelvo::kernel::combine_cut, error);
  }
  if (error.reports_failure()) {
    state.SkipWithError(error.message.c_str());
    return;
  }
  std::size_t triangles = 0;
  for (auto _ : state) {
    state.PauseTiming();
    const kelvo::kernel::Shape fresh = kelvo::kernel::deep_copy_shape(plate.shape);
    state.ResumeTiming();
    const kelvo::DisplayMesh mesh = kelvo::kernel::tessellate(fresh, 64, error);
    if (error.reports_failure()) state.SkipWithError(error.message.c_str());
    triangles = mesh.indices.size() / 3;
  }
  state.counters["triangles"] = static_cast<double>(triangles);
}
BENCHMARK(BM_KernelTessellateDrilledPlate)->Arg(7)->Arg(10)->Iterations(3)->UseRealTime()->Unit(
    benchmark::kMillisecond);

class NullConnection : public bus::Connection {
public:
  const std::string& client_id() const override { return id_; }
  void send_event(const bus::Event&) override {}
  std::uint64_t send_binary(std::string) override { return 0; }

private:
  std::string id_ = "cl:1";
};

class NullChannel : public bus::ReplyChannel {
public:
  const std::string& client_id() const override { return id_; }
  void send_text(std::string text) override { benchmark::DoNotOptimize(text); }

private:
  std::string id_ = "cl:1";
};

// Parse, look up, fill defaults, validate, run and serialise the reply: everything but the socket.
void run_in_process(benchmark::State& state, const std::string& frame) {
  bus::Registry registry;
  bus::register_command_families(registry);
  registry.add(bus::CommandDef{.name = "query.ping",
                               .schema = json{{"type", "object"}, {"properties", json::object()}},
                               .readOnly = true,
                               .handler = [](bus::Context&) { return bus::Outcome::success({{"pong", true}}); },
                               .command_class = bus::CommandClass::other});
  bus::Session session;
  NullChannel channel;
  NullConnection connection;
  for (auto _ : state) {
    json envelope = *kelvo::parse_json_capped(frame);
    const bus::CommandDef* command = registry.find(envelope["cmd"].get<std::string>());
    json args = bus::schema::with_command_defaults(envelope["args"], *command);
    if (!bus::schema::validate_command_arguments(args, *command).empty()) state.SkipWithError("invalid");
    bus::Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replyAsText = true;
    bus::Outcome outcome = command->handler(context);
    bus::send_reply(session, channel, nullptr, "b", outcome);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PingInProcess(benchmark::State& state) {
  run_in_process(state, R"({"id":"b","cmd":"query.ping","args":{}})");
}
BENCHMARK(BM_PingInProcess);

// Handlers run straight, without the pipeline, over a registry of every family; `as_text` as the
// live road sets it (the reply goes straight into a frame) or as an in-process caller reads it.
// The document-changing ones record a step, which only the pipeline's run gives a handler.
struct HandlersInProcess {
  explicit HandlersInProcess(bool as_text) : as_text(as_text) { bus::register_command_families(registry); }
  bus::Outcome run(const std::string& command, const json& args) {
    bus::Context context;
    context.args = bus::schema::with_defaults(args, registry.find(command)->schema);
    context.session = &session;
    context.connection = &connection;
    context.registry = &registry;
    context.replyAsText = as_text;
    return bus::run_handler(*registry.find(command), context).outcome;
  }
  bool as_text;
  bus::Registry registry;
  bus::Session session;
  NullConnection connection;
  NullChannel channel;
};

// The tessellation answer without the socket (the mesh is cached): the binary frame encoded and a
// short reply written, or the reply with every number written as JSON text. What the core adds to
// carrying the bytes.
void tessellate_in_process(benchmark::State& state, const char* encoding, bool as_text = true) {
  HandlersInProcess core(as_text);
  const auto run = [&](const std::string& command, const json& args) { return core.run(command, args); };
  run("doc.new", json::object());
  run("body.sphere", {{"radius", 50}});
  const json args = {{"bodyId", "bd:1"}, {"segments", kDenseSegments}, {"encoding", encoding}};
  run("query.tessellate", args);
  for (auto _ : state) {
    bus::Outcome outcome = run("query.tessellate", args);
    bus::send_reply(core.session, core.channel, nullptr, "b", outcome);
  }
}

// A reply's result as a bare reader of the library builds it: each array of numbers from the
// numbers themselves, of the type the command built it from, every other member as it is; then
// the reply written whole by the library.
class BareValuesReply {
public:
  explicit BareValuesReply(const json& result) {
    for (const auto& [name, value] : result.items()) {
      if (!value.is_array() || value.empty() || !value.front().is_number()) {
        rest_[name] = value;
      } else if (value.front().is_number_float()) {
        reals_.emplace_back(name, value.get<std::vector<double>>());
      } else {
        counts_.emplace_back(name, value.get<std::vector<std::uint32_t>>());
      }
    }
  }
  std::string write() const {
    json result = rest_;
    for (const auto& [name, numbers] : reals_) result[name] = json::array_t(numbers.begin(), numbers.end());
    for (const auto& [name, numbers] : counts_) result[name] = json::array_t(numbers.begin(), numbers.end());
    return json{{"id", "b"}, {"ok", true}, {"result", std::move(result)}}.dump();
  }

private:
  json rest_ = json::object();
  std::vector<std::pair<std::string, std::vector<double>>> reals_;
  std::vector<std::pair<std::string, std::vector<std::uint32_t>>> counts_;
};

// The reply as values once, the numbers taken from it, then the library's build and write of the
// same values timed; the values it writes are checked to be the command's.
void bare_values_reply(benchmark::State& state, const bus::Outcome& answered) {
  const BareValuesReply bare(answered.result);
  if (json::parse(bare.write())["result"] != answered.result) state.SkipWithError("the bare reply holds other values");
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string text = bare.write();
    bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  state.counters["bytes"] = static_cast<double>(bytes);
}

void BM_TessellationJsonValuesBare(benchmark::State& state) {
  HandlersInProcess core(false);
  core.run("doc.new", json::object());
  core.run("body.sphere", {{"radius", 50}});
  bare_values_reply(state, core.run("query.tessellate", {{"bodyId", "bd:1"}, {"segments", kDenseSegments}, {"encoding", "json"}}));
}
BENCHMARK(BM_TessellationJsonValuesBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateJsonValuesInProcess", "BM_TessellationJsonValuesBare", "same");

void BM_TessellateBinaryInProcess(benchmark::State& state) { tessellate_in_process(state, "binary"); }
BENCHMARK(BM_TessellateBinaryInProcess)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateBinaryInProcess", "BM_MeshFrameEncodeBare", "part");

// The floor under the binary answer: the same sphere's cached mesh encoded as its frame, with
// nothing around it. The answer adds finding the body and its cached mesh and the short reply.
void BM_MeshFrameEncodeBare(benchmark::State& state) {
  static const kelvo::DisplayMesh mesh = [] {
    kelvo::kernel::KernelError error;
    return kelvo::kernel::tessellate(kelvo::kernel::make_sphere({0, 0, 0}, 50, error).shape, kDenseSegments, error);
  }();
  kelvo::kernel::MeshFrameDescriptor descriptor;
  descriptor.commandId = "b";
  descriptor.bodyId = "bd:1";
  descriptor.documentId = "dc:1";
  descriptor.revision = 1;
  descriptor.segments = kDenseSegments;
  std::size_t bytes = 0;
  for (auto _ : state) {
    const std::string frame = kelvo::kernel::encode_mesh_frame(mesh, descriptor);
    bytes = frame.size();
    benchmark::DoNotOptimize(frame.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_MeshFrameEncodeBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateJsonInProcess", "BM_TessellateBinaryInProcess", "part");

void BM_TessellateJsonInProcess(benchmark::State& state) { tessellate_in_process(state, "json"); }
BENCHMARK(BM_TessellateJsonInProcess)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateJsonValuesInProcess", "BM_TessellateJsonInProcess", "part");

// The same reply with its numbers built as json values and then written, as an in-process caller
// gets them (and as the live road wrote them before it wrote them straight to text).
void BM_TessellateJsonValuesInProcess(benchmark::State& state) { tessellate_in_process(state, "json", false); }
BENCHMARK(BM_TessellateJsonValuesInProcess)->Unit(benchmark::kMillisecond);

// A scan's reply: a 300 x 300 grid of gently curved squares (180,000 triangles) read in as a
// reference mesh, answered with its numbers written straight to text or built as json values first.
constexpr int kSide = 300;

// The core holding the scan as rm:1; nothing when it was not read.
std::unique_ptr<HandlersInProcess> core_with_a_scan(benchmark::State& state, bool as_text) {
  auto core = std::make_unique<HandlersInProcess>(as_text);
  const auto run = [&](const std::string& command, const json& args) { return core->run(command, args); };
  std::string obj;
  for (int y = 0; y <= kSide; ++y) {
    for (int x = 0; x <= kSide; ++x) {
      obj += "v " + std::to_string(x * 0.37) + " " + std::to_string(y * 0.41) + " " +
             std::to_string(std::sin(x * 0.05) * std::cos(y * 0.07) * 3.0) + "\n";
    }
  }
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const int a = y * (kSide + 1) + x + 1;
      const int b = a + 1;
      const int c = a + kSide + 1;
      obj += "f " + std::to_string(a) + " " + std::to_string(b) + " " + std::to_string(c + 1) + "\n";
      obj += "f " + std::to_string(a) + " " + std::to_string(c + 1) + " " + std::to_string(c) + "\n";
    }
  }
  run("doc.new", json::object());
  const bus::Outcome imported = run("import.obj", {{"content", kelvo::base64url_encode(obj)}});
  if (!imported.ok || imported.result["meshId"] != "rm:1") {
    state.SkipWithError(imported.ok ? "the scan was not read in as rm:1" : imported.error.message.c_str());
    return nullptr;
  }
  return core;
}

void reference_mesh_in_process(benchmark::State& state, bool as_text) {
  const std::unique_ptr<HandlersInProcess> core = core_with_a_scan(state, as_text);
  if (!core) return;
  const json args = {{"meshId", "rm:1"}};
  for (auto _ : state) {
    bus::Outcome outcome = core->run("query.reference_mesh", args);
    bus::send_reply(core->session, core->channel, nullptr, "b", outcome);
  }
  state.counters["triangles"] = 2.0 * kSide * kSide;
}

void BM_ReferenceMeshJsonValuesBare(benchmark::State& state) {
  const std::unique_ptr<HandlersInProcess> core = core_with_a_scan(state, false);
  if (core) bare_values_reply(state, core->run("query.reference_mesh", {{"meshId", "rm:1"}}));
}
BENCHMARK(BM_ReferenceMeshJsonValuesBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ReferenceMeshJsonValuesInProcess", "BM_ReferenceMeshJsonValuesBare", "same");

void BM_ReferenceMeshInProcess(benchmark::State& state) { reference_mesh_in_process(state, true); }
BENCHMARK(BM_ReferenceMeshInProcess)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_ReferenceMeshJsonValuesInProcess", "BM_ReferenceMeshInProcess", "part");

void BM_ReferenceMeshJsonValuesInProcess(benchmark::State& state) { reference_mesh_in_process(state, false); }
BENCHMARK(BM_ReferenceMeshJsonValuesInProcess)->Unit(benchmark::kMillisecond);

// The floor under the JSON answer: the same sphere's numbers turned to the library's digits one by
// one into a buffer that is never grown, with nothing around them.
void BM_TessellationDigitsBare(benchmark::State& state) {
  static const kelvo::DisplayMesh mesh = [] {
    kelvo::kernel::KernelError error;
    return kelvo::kernel::tessellate(kelvo::kernel::make_sphere({0, 0, 0}, 50, error).shape, kDenseSegments, error);
  }();
  std::vector<char> buffer(32 * (mesh.positions.size() + mesh.normals.size() + mesh.indices.size()));
  for (auto _ : state) {
    char* at = buffer.data();
    for (const std::vector<double>* numbers : {&mesh.positions, &mesh.normals}) {
      for (const double number : *numbers) at = nlohmann::detail::to_chars(at, at + 32, number);
    }
    for (const std::uint32_t index : mesh.indices) at = std::to_chars(at, at + 32, index).ptr;
    benchmark::DoNotOptimize(at);
  }
  state.counters["numbers"] = static_cast<double>(mesh.positions.size() + mesh.normals.size() + mesh.indices.size());
}
BENCHMARK(BM_TessellationDigitsBare)->Unit(benchmark::kMillisecond);
KELVO_BENCH_PAIR("BM_TessellateJsonInProcess", "BM_TessellationDigitsBare", "part");

void BM_QueryDocumentsInProcess(benchmark::State& state) { run_in_process(state, documents_frame); }
BENCHMARK(BM_QueryDocumentsInProcess);
KELVO_BENCH_PAIR("BM_QueryDocumentsThroughServerInProcess", "BM_QueryDocumentsInProcess", "part");

// The same frame down the server's own road, all of it but the socket: its reading (the parse,
// envelope checks and arguments, on its connection's thread), then the rate limit, the run's
// bookkeeping and the reply (on the command thread).
void BM_QueryDocumentsThroughServerInProcess(benchmark::State& state) {
  bus::Registry registry;
  bus::register_command_families(registry);
  bus::Session session;
  bus::ServerOptions options;
  options.rate_limit = false;
  bus::ServerLog log(options.log_sink, options.min_log_level);
  bus::ClientRoster roster(log, registry, options.max_message_bytes);
  bus::CommandRunner runner(registry, session, options, log, roster);
  const bus::ClientPtr client =
      std::make_shared<bus::BusClient>("cl:1", std::weak_ptr<kelvo::net::WebSocketConnection>());
  for (auto _ : state) runner.handle_frame(client, bus::read_frame(registry, documents_frame));
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryDocumentsThroughServerInProcess);

// query.commands answers with a whole command schema: mostly the cost of writing JSON text.
void BM_QueryCommandsInProcess(benchmark::State& state) {
  run_in_process(state, R"({"id":"b","cmd":"query.commands","args":{"limit":1}})");
}
BENCHMARK(BM_QueryCommandsInProcess);

// A screenshot answered at once by a provider on its own thread: the caller's request, the event
// to the provider, its answer and the caller's reply. Beside it, two plain round trips, the least
// a picture drawn by another client can cost.
void BM_ScreenshotRoundTrip(benchmark::State& state) {
  LiveBus& live = silent_bus();
  SyncClient caller(live.port(), live.token());
  caller.send(R"({"id":"n","cmd":"doc.new","args":{}})");
  caller.receive_containing("\"ok\"");
  SyncClient provider(live.port(), live.token());
  provider.send(R"({"id":"p","cmd":"view.register_provider","args":{}})");
  provider.receive_containing("\"id\":\"p\"");
  std::thread answering([&provider] {
    // A 1 x 1 PNG: the router passes the bytes on without reading them.
    const std::string png = "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAIAAACQd1PeAAAADElEQVR4nGNgYGAAAAAEAAH2FzhVAAAAAElFTkSuQmCC";
    while (true) {
      const std::string text = provider.receive_containing("render.requested");
      if (text.empty()) return;
      const json event = json::parse(text);
      provider.send(json{{"id", "a"},
                         {"cmd", "view.provide_image"},
                         {"args", {{"requestId", event["payload"]["requestId"]}, {"width", 64}, {"height", 64}, {"data", png}}}}
                        .dump());
    }
  });
  const std::string shot = R"({"id":"s","cmd":"view.screenshot","args":{"width":64,"height":64}})";
  for (auto _ : state) {
    caller.send(shot);
    if (caller.receive_containing("\"id\":\"s\"").find("\"ok\":true") == std::string::npos) {
      state.SkipWithError("no picture");
      break;
    }
  }
  provider.shut_down();
  answering.join();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ScreenshotRoundTrip)->UseRealTime();

void BM_TwoDocumentsRoundTrips(benchmark::State& state) {
  SyncClient client(silent_bus().port(), silent_bus().token());
  for (auto _ : state) {
    for (int i = 0; i < 2; ++i) {
      client.send(documents_frame);
      if (client.receive_containing("\"ok\"").empty()) state.SkipWithError("no reply");
    }
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_TwoDocumentsRoundTrips)->UseRealTime();
KELVO_BENCH_PAIR("BM_ScreenshotRoundTrip", "BM_TwoDocumentsRoundTrips", "part wall");

// ---- A command sent while an idle core keeps states ahead ---------------------------------------

// The ends of an idle core's keepings, as its log tells them: each "kept the rebuild states" line
// that names `marker`.
class KeepingLines {
public:
  explicit KeepingLines(std::string marker) : marker_(std::move(marker)) {}
  void note(const kelvo::log::Record& record) {
    if (!record.message.starts_with("kept the rebuild states") || record.message.find(marker_) == std::string::npos) {
      return;
    }
    {
      std::lock_guard lock(mutex_);
      ++seen_;
    }
    changed_.notify_all();
  }
  std::uint64_t seen() {
    std::lock_guard lock(mutex_);
    return seen_;
  }
  void wait_past(std::uint64_t count) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return seen_ > count; });
  }

private:
  std::string marker_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::uint64_t seen_ = 0;
};

json called(SyncClient& client, const std::string& command, const json& args) {
  client.send(json{{"id", "k"}, {"cmd", command}, {"args", args}}.dump());
  json reply = json::parse(client.receive_containing("\"id\":\"k\""));
  if (reply["ok"] != true) throw std::runtime_error(command + " was refused: " + reply.dump());
  return reply;
}

constexpr int kCutHoles = 64;

// A plate cut by 64 pins in one combine: 66 records that replay in a few milliseconds, then one
// that replays for hundreds. `variant` moves the plate, so no state kept for another one serves it.
void build_cut_plate(SyncClient& client, int variant) {
  called(client, "doc.new", json::object());
  called(client, "body.box", {{"width", 90 + variant * 1e-3}, {"depth", 90}, {"height", 10}});
  json tools = json::array();
  for (int i = 0; i < kCutHoles; ++i) {
    called(client, "body.cylinder",
           {{"radius", 2}, {"height", 10}, {"origin", {{"x", 10.0 + 10 * (i % 8)}, {"y", 10.0 + 10 * (i / 8)}, {"z", 0}}}});
    tools.push_back("bd:" + std::to_string(i + 2));
  }
  called(client, "feature.combine", {{"target", "bd:1"}, {"tools", tools}, {"operation", "cut"}});
}

// A trivial query sent at a random moment of the keeping an idle core starts once the last edit
// has been answered and a poll period has passed without a frame; the time is its round trip,
// which on an idle core is tens of microseconds. The moments are drawn from a fixed seed over the
// keeping as a first build timed it (`window_ms`). Counters: the round trips' distribution.
void BM_QueryDuringKeeping(benchmark::State& state) {
  using clock = std::chrono::steady_clock;
  KeepingLines lines("(" + std::to_string(kCutHoles + 3) + " records");
  LiveBus live(true, kelvo::log::debug, [&lines](const kelvo::log::Record& record) { lines.note(record); });
  SyncClient client(live.port(), live.token());
  constexpr auto idle = std::chrono::milliseconds(50);
  int variant = 0;
  const auto build_then_keep = [&] {
    const std::uint64_t before = lines.seen();
    build_cut_plate(client, variant++);
    return std::pair{clock::now(), before};
  };
  const auto [built, before] = build_then_keep();
  lines.wait_past(before);
  const auto window = std::max<clock::duration>(clock::now() - built - idle, std::chrono::milliseconds(1));
  std::mt19937_64 random(184);
  std::uniform_real_distribution<double> moment(0.0, 1.0);
  std::vector<double> waits;
  for (auto _ : state) {
    const auto [replied, kept_before] = build_then_keep();
    std::this_thread::sleep_until(replied + idle +
                                  std::chrono::duration_cast<clock::duration>(window * moment(random)));
    const auto sent = clock::now();
    client.send(documents_frame);
    if (client.receive_containing("\"ok\"").empty()) state.SkipWithError("no reply");
    const double waited = std::chrono::duration<double>(clock::now() - sent).count();
    state.SetIterationTime(waited);
    waits.push_back(waited * 1e3);
    lines.wait_past(kept_before);
  }
  std::sort(waits.begin(), waits.end());
  const auto at = [&waits](double share) {
    return waits.empty() ? 0.0 : waits[std::min(waits.size() - 1, static_cast<std::size_t>(share * waits.size()))];
  };
  state.counters["window_ms"] = std::chrono::duration<double, std::milli>(window).count();
  state.counters["p50_ms"] = at(0.5);
  state.counters["p90_ms"] = at(0.9);
  state.counters["max_ms"] = waits.empty() ? 0.0 : waits.back();
}
BENCHMARK(BM_QueryDuringKeeping)->Iterations(40)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
