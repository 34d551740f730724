// One command's round trip through the shell's relay (page call, writer, core, reader, frame
// event) beside the same round trip by a bare client of the WebSocket library, against the same
// in-process bus peer.
#include <benchmark/benchmark.h>

#include <utility>  // before Asio: its 1.74 headers use std::exchange without including it

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/websocket.hpp>

#include <condition_variable>
#include <mutex>

#include "bus.hpp"
#include "scripted_core.hpp"
#include "shell_test_support.hpp"

namespace kelvo::shell {
namespace {

// Wakes the benchmark when the reply it waits for has been emitted.
class ReplyWaiter final : public ipc::EventSink {
public:
  void emit(std::string_view event, const json& payload) override {
    if (event != bus::frame_event || !payload.is_object()) return;
    std::lock_guard lock(mutex_);
    last_ = payload.value("id", std::string());
    arrived_.notify_all();
  }
  void send_bytes(std::uint32_t, std::string) override {}
  void wait(const std::string& id) {
    std::unique_lock lock(mutex_);
    arrived_.wait(lock, [&] { return last_ == id; });
  }

private:
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::string last_;
};

struct Peer {
  test::TempFolder home;
  test::EnvOverride appdata{"APPDATA", home.path().string()};
  test::ScriptedCore core;
  Peer() { core.publish(home / "Kelvo" / "core.json", static_cast<std::uint32_t>(::getpid())); }
};

void BM_RelayRoundTrip(benchmark::State& state) {
  Peer peer;
  ReplyWaiter page;
  bus::BusState relay(page);
  if (bus::bus_connect(relay, false, 1)) {
    state.SkipWithError("no connection");
    return;
  }
  std::uint64_t counter = 0;
  for (auto _ : state) {
    const std::string id = "r" + std::to_string(++counter);
    bus::bus_send(relay, json{{"id", id}, {"cmd", "query.version"}, {"args", json::object()}});
    page.wait(id);
  }
}
BENCHMARK(BM_RelayRoundTrip)->UseRealTime();

void BM_BareClientRoundTrip(benchmark::State& state) {
  namespace asio = boost::asio;
  namespace websocket = boost::beast::websocket;
  Peer peer;
  asio::io_context io;
  websocket::stream<asio::ip::tcp::socket> ws(io);
  ws.next_layer().connect({asio::ip::make_address("127.0.0.1"), peer.core.port()});
  ws.set_option(websocket::stream_base::decorator(
      [&](websocket::request_type& request) { request.set("x-kelvo-token", peer.core.token()); }));
  ws.handshake("127.0.0.1", "/bus");
  ws.text(true);
  std::uint64_t counter = 0;
  for (auto _ : state) {
    const std::string id = "r" + std::to_string(++counter);
    ws.write(asio::buffer(json{{"id", id}, {"cmd", "query.version"}, {"args", json::object()}}.dump()));
    boost::beast::flat_buffer reply;
    ws.read(reply);
    benchmark::DoNotOptimize(reply.size());
  }
}
BENCHMARK(BM_BareClientRoundTrip)->UseRealTime();

}  // namespace
}  // namespace kelvo::shell
