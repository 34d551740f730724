#pragma once
// The window program's one connection to the geometry core, relayed to its page: the page sends
// command envelopes, receives every text frame as an event and every binary frame on its byte
// channel, and never sees the session token, the address or the socket. Also the core the
// connection leads to, and stopping that core when the window program exits.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>

#include "bus_error.hpp"
#include "core_process.hpp"
#include "ipc.hpp"
#include "json.hpp"
#include "net.hpp"

namespace kelvo::shell::bus {

inline constexpr std::string_view frame_event = "kelvo://bus-frame";
inline constexpr std::string_view closed_event = "kelvo://bus-closed";
inline constexpr std::string_view shutdown_request_id = "host-exit-shutdown";

struct Timings {
  core_process::StartTimings start;
  std::chrono::milliseconds shutdown_reply{3000};
  std::chrono::milliseconds exit_after_reply{3000};
  std::chrono::milliseconds exit_without_reply{200};
  std::chrono::milliseconds exit_poll{100};
};

// The open connection. Its socket holds the writer queue and both halves of the relay: aborting it
// stops the reader and the writer at once.
struct BusConnection {
  std::unique_ptr<net::Connection> socket;
  std::uint64_t generation = 0;
};

// One per window program, made at start-up. Each slot has its own lock, held only for slot work
// and never across network input or output; when two are needed they are taken one after another
// in the order core, waiter, connection.
class BusState {
public:
  explicit BusState(ipc::EventSink& events, Timings timings = {});
  // The network thread stops first, so that no frame handler runs while the slots go.
  ~BusState();
  BusState(const BusState&) = delete;
  BusState& operator=(const BusState&) = delete;

  net::Runtime runtime;
  ipc::EventSink& events;
  const Timings timings;

  std::mutex connection_mutex;
  std::optional<BusConnection> connection;
  std::atomic<std::uint64_t> generation{0};

  std::mutex core_mutex;
  std::optional<core_process::CoreProcess> core;

  // Filled while the exit step waits for the answer to its core.shutdown; the reader hands that
  // answer over.
  std::mutex waiter_mutex;
  std::optional<std::promise<json>> shutdown_waiter;
};

// Makes sure a core runs, dials its bus with the session token and installs the new connection in
// place of any open one, whose end the page is not told of. Binary frames go to the byte channel.
std::optional<BusError> bus_connect(BusState& state, bool safe_mode, std::uint32_t meshes);
// Makes the dialled socket the open connection and starts relaying it; a connection that was open
// is aborted.
void install_connection(BusState& state, std::unique_ptr<net::Connection> socket, std::uint32_t meshes);
// Queues the envelope for the core and returns without waiting for its answer, which arrives as a
// frame event.
std::optional<BusError> bus_send(BusState& state, const json& request);
// Drops the open connection without a close frame and without telling the page; never fails.
void bus_close(BusState& state);

// Asks the core to stop, waits briefly for its answer and for it to go; kills a core this shell
// started that stays, and leaves an adopted one running. Everything it has to say goes to the log.
void stop_core_on_exit(BusState& state);
// True when the core has gone within the duration: the child has ended, or an adopted core's
// discovery record is gone.
bool wait_for_core_exit(core_process::CoreProcess& core, std::chrono::milliseconds duration,
                        std::chrono::milliseconds poll);
// The exit step of the bus; does nothing without a bus state.
void bus_exit_hook(BusState* state);

}  // namespace kelvo::shell::bus
