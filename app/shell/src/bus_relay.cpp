#include "bus.hpp"

#include "host_log.hpp"

namespace kelvo::shell::bus {

using host_log::LogLevel;

namespace {

// The reader's side of a text frame: the exit step's answer is handed over, and every frame that
// is JSON goes to the page; one that is not is dropped.
void relay_text_frame(BusState& state, const std::string& text) {
  std::optional<json> value = parse_json_capped(text);
  if (!value) return;
  if (value->is_object()) {
    auto id = value->find("id");
    if (id != value->end() && id->is_string() && id->get<std::string>() == shutdown_request_id) {
      std::lock_guard lock(state.waiter_mutex);
      if (state.shutdown_waiter) {
        state.shutdown_waiter->set_value(*value);
        state.shutdown_waiter.reset();
      }
    }
  }
  state.events.emit(frame_event, *value);
}

// The read side of connection `generation` has ended. Only the current connection's end reaches
// the page: a replaced or closed one has left the slot already.
void end_of_connection(BusState& state, std::uint64_t generation) {
  std::optional<BusConnection> ended;
  {
    std::lock_guard lock(state.connection_mutex);
    if (state.connection && state.connection->generation == generation) {
      ended = std::move(state.connection);
      state.connection.reset();
    }
  }
  if (!ended) return;
  ended->socket->abort();
  ended.reset();
  json payload = json::object();
  payload["code"] = 1006;
  payload["reason"] = "core connection ended";
  state.events.emit(closed_event, payload);
}

}  // namespace

BusState::BusState(ipc::EventSink& events_, Timings timings_) : events(events_), timings(timings_) {}

BusState::~BusState() { runtime.stop(); }

void install_connection(BusState& state, std::unique_ptr<net::Connection> socket, std::uint32_t meshes) {
  std::optional<BusConnection> replaced;
  std::lock_guard lock(state.connection_mutex);
  const std::uint64_t generation = state.generation.fetch_add(1) + 1;
  net::FrameHandlers handlers;
  handlers.on_text = [&state](std::string text) { relay_text_frame(state, text); };
  handlers.on_binary = [&state, meshes](std::string bytes) { state.events.send_bytes(meshes, std::move(bytes)); };
  handlers.on_end = [&state, generation] { end_of_connection(state, generation); };
  // Reading starts under the lock, so a connection that ends at once still finds itself in the slot.
  socket->start(std::move(handlers));
  replaced = std::exchange(state.connection, BusConnection{std::move(socket), generation});
  if (replaced) replaced->socket->abort();
}

std::optional<BusError> bus_send(BusState& state, const json& request) {
  std::lock_guard lock(state.connection_mutex);
  if (!state.connection) {
    return BusError{"Kelvo is not connected to its geometry core.",
                    "Wait for the status bar to show Connected \u2014 the app reconnects on its own."};
  }
  std::string id;
  std::string command = "(no cmd)";
  if (request.is_object()) {
    if (auto found = request.find("id"); found != request.end() && found->is_string()) id = found->get<std::string>();
    if (auto found = request.find("cmd"); found != request.end() && found->is_string()) {
      command = found->get<std::string>();
    }
  }
  if (state.connection->socket->queue_text(dump_json(request))) {
    // Every envelope would otherwise print a console line.
    host_log::log_to_file_only(LogLevel::debug, id, command + " sent");
    return std::nullopt;
  }
  host_log::log_message(LogLevel::warn, id, command + " not sent: the core connection dropped");
  return BusError{"The connection to the geometry core dropped mid-command.",
                  "Kelvo reconnects automatically; retry in a moment. Nothing committed is lost."};
}

void bus_close(BusState& state) {
  std::lock_guard lock(state.connection_mutex);
  if (!state.connection) return;
  state.connection->socket->abort();
  state.connection.reset();
}

}  // namespace kelvo::shell::bus
