#include "bus.hpp"

#include <variant>

#include "host_log.hpp"

namespace kelvo::shell::bus {

using host_log::LogLevel;

namespace {

// The bus's own connect behaviour: the core has already answered a probe, so this bounds only a
// core that hangs between the two.
constexpr std::chrono::milliseconds bus_dial_limit{30000};

// The slot keeps a record of the same core as it is: that one may hold the child this window started.
void record_core(BusState& state, core_process::CoreProcess core) {
  std::lock_guard lock(state.core_mutex);
  if (!state.core || state.core->discovery.pid != core.discovery.pid) state.core = std::move(core);
}

}  // namespace

std::optional<BusError> bus_connect(BusState& state, bool safe_mode, std::uint32_t meshes) {
  std::variant<core_process::CoreProcess, BusError> ensured =
      core_process::ensure_core(state.runtime, safe_mode, state.timings.start);
  if (auto* error = std::get_if<BusError>(&ensured)) {
    host_log::log_message(LogLevel::error, {}, error->message);
    return *error;
  }
  const discovery::CoreDiscovery record = std::get<core_process::CoreProcess>(ensured).discovery;
  record_core(state, std::move(std::get<core_process::CoreProcess>(ensured)));

  net::ClientRequest request;
  std::string error;
  if (!discovery::bus_request(record, request, error)) {
    std::optional<std::filesystem::path> path = discovery::discovery_path();
    return BusError{"The core published an address Kelvo cannot dial: " + error,
                    "Delete " + (path ? path->string() : std::string("core.json")) +
                        " and restart Kelvo to republish it."};
  }
  net::DialResult dialled = net::dial(state.runtime, request, bus_dial_limit);
  const std::string where = "kelvo-core (pid " + std::to_string(record.pid) + ") on port " + std::to_string(record.port);
  if (!dialled.connection) {
    host_log::log_message(LogLevel::error, {}, "the handshake with " + where + " was refused: " + dialled.error);
    std::optional<std::filesystem::path> path = discovery::discovery_path();
    return BusError{"The geometry core refused the connection: " + dialled.error,
                    "The session token may be stale. Restart Kelvo; if it persists, delete " +
                        (path ? path->string() : std::string("core.json")) + "."};
  }
  host_log::log_message(LogLevel::info, {}, "connected to kelvo-core " + record.coreVersion + " (pid " +
                                                std::to_string(record.pid) + ") on port " + std::to_string(record.port));
  install_connection(state, std::move(dialled.connection), meshes);
  return std::nullopt;
}

}  // namespace kelvo::shell::bus
