// What one command costs: a round trip over a loopback WebSocket, several clients at once, and the
// core's own work for a trivial command without any socket.
#include <benchmark/benchmark.h>

#include <atomic>
#include <thread>

#include "bus/bus_server.hpp"
#include "bus/connection.hpp"
#include "bus/context.hpp"
#include "bus/registry.hpp"
#include "bus/reply.hpp"
#include "bus/schema.hpp"
#include "bus/session.hpp"
#include "test_support.hpp"
#include "ws_client.hpp"

namespace {

using kelvo::json;
namespace bus = kelvo::bus;

// One server for every benchmark of this program, polled the way the core's main loop polls it.
struct LiveBus {
  kelvo::test::TempDir dir;
  bus::Registry registry;
  bus::Session session;
  std::unique_ptr<bus::Server> server;
  std::atomic<bool> polling{true};
  std::thread poller;

  LiveBus() {
    bus::register_command_families(registry);
    bus::ServerOptions options;
    options.discovery_path = dir / "core.json";
    options.rate_limit = false;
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
  }
  static LiveBus& get() {
    static LiveBus live;
    return live;
  }
};

void BM_QueryCommandsRoundTrip(benchmark::State& state) {
  LiveBus& live = LiveBus::get();
  kelvo::test::WsClient client;
  client.connect(live.server->discovery().port, live.server->discovery().token);
  const std::string frame = R"({"id":"b","cmd":"query.commands","args":{"limit":1}})";
  for (auto _ : state) {
    client.send_text(frame);
    if (!client.reply_to("b")) state.SkipWithError("no reply");
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_QueryCommandsRoundTrip)->UseRealTime();
BENCHMARK(BM_QueryCommandsRoundTrip)->Threads(8)->UseRealTime();

class NullConnection : public bus::Connection {
public:
  const std::string& client_id() const override { return id_; }
  void send_event(const bus::Event&) override {}
  std::uint64_t send_binary(const std::string&) override { return 0; }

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
    json args = bus::schema::with_defaults(envelope["args"], command->schema);
    if (!bus::schema::validate(args, command->schema).empty()) state.SkipWithError("invalid");
    bus::Context context;
    context.args = std::move(args);
    context.session = &session;
    context.connection = &connection;
    bus::Outcome outcome = command->handler(context);
    bus::send_reply(session, channel, nullptr, "b", outcome);
  }
  state.SetItemsProcessed(state.iterations());
}

void BM_PingInProcess(benchmark::State& state) {
  run_in_process(state, R"({"id":"b","cmd":"query.ping","args":{}})");
}
BENCHMARK(BM_PingInProcess);

// query.commands answers with a whole command schema: mostly the cost of writing JSON text.
void BM_QueryCommandsInProcess(benchmark::State& state) {
  run_in_process(state, R"({"id":"b","cmd":"query.commands","args":{"limit":1}})");
}
BENCHMARK(BM_QueryCommandsInProcess);

}  // namespace
