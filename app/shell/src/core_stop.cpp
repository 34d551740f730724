/*
 * Ends the link to the core when the window closes. The core's record is taken out of the shared
 * state, a shutdown request is queued on the connection, and the reply decides whether to leave
 * the core alone, wait for it to go, or fall back to killing a child of ours. The state's three
 * mutexes are held one at a time and never during a wait.
 */
#include <thread>

#include "bus.hpp"
#include "host_log.hpp"

namespace kelvo::shell::bus {

using host_log::LogLevel;

namespace {

// How many other windows a declining core named; 1 when it did not say in a usable way.
std::uint64_t attached_windows(const json& result) {
  // A count of 2 gives 2; a missing member, -1 or the string "2" gives 1.
  auto found = result.find("attachedWindows");
  if (found != result.end()) {
    if (found->is_number_unsigned()) return found->get<std::uint64_t>();
    if (found->is_number_integer() && found->get<std::int64_t>() >= 0) return static_cast<std::uint64_t>(found->get<std::int64_t>());
  }
  return 1;
}

// True only for a reply with "ok" true and a result whose "stopping" is the boolean false. Any
// other reply, even a malformed one, makes the caller wait for the core to exit.
bool declined_to_stop(const json& reply) {
  if (!reply.is_object()) return false;
  auto ok = reply.find("ok");
  auto result = reply.find("result");
  if (ok == reply.end() || !ok->is_boolean() || !ok->get<bool>()) return false;
  if (result == reply.end() || !result->is_object()) return false;
  auto stopping = result->find("stopping");
  return stopping != result->end() && stopping->is_boolean() && !stopping->get<bool>();
}

}  // namespace

bool wait_for_core_exit(core_process::CoreProcess& core, std::chrono::milliseconds duration,
                        std::chrono::milliseconds poll) {
  // A child of ours can be waited for directly. A failed wait also counts as gone, so the caller
  // does not go on to kill it.
  if (core.child) {
    platform::ChildProcess::Status status = core.child->wait_for(duration);
    return status.exited || status.error != 0;
  }
  const auto deadline = std::chrono::steady_clock::now() + duration;
  while (std::chrono::steady_clock::now() < deadline) {
    // An adopted core gives no process handle, so the disappearance of its discovery record is
    // taken as its exit.
    if (!discovery::read_discovery(core.discovery_file)) return true;
    std::this_thread::sleep_for(poll);
  }
  return false;
}

void stop_core_on_exit(BusState& state) {
  std::optional<core_process::CoreProcess> core;
  {
    std::lock_guard lock(state.core_mutex);
    core = std::move(state.core);
    // Moving from an optional leaves it engaged, so it is cleared explicitly. A second call then
    // finds no core and returns.
    state.core.reset();
  }
  if (!core) return;

  std::future<json> reply;
  {
    std::lock_guard lock(state.waiter_mutex);
    // Set up before the request is queued, so that even an immediate reply finds its waiter.
    state.shutdown_waiter.emplace();
    reply = state.shutdown_waiter->get_future();
  }
  bool asked = false;
  {
    std::lock_guard lock(state.connection_mutex);
    if (state.connection) {
      json envelope = json::object();
      envelope["id"] = shutdown_request_id;
      envelope["cmd"] = "core.shutdown";
      envelope["args"] = json::object();
      asked = state.connection->socket->queue_text(dump_json(envelope));
    }
  }

  bool gone = false;
  if (asked) {
    // Silence does not prove a refusal, so the core still gets exit_without_reply to go.
    if (reply.wait_for(state.timings.shutdown_reply) != std::future_status::ready) {
      gone = wait_for_core_exit(*core, state.timings.exit_without_reply, state.timings.exit_poll);
    } else if (json answer = reply.get(); declined_to_stop(answer)) {
      host_log::log_message(LogLevel::info, {},
                            "the geometry core declined to stop: " + std::to_string(attached_windows(answer["result"])) +
                                " other Kelvo window(s) are attached to it; it is left running for them");
      std::lock_guard lock(state.waiter_mutex);
      state.shutdown_waiter.reset();
      return;
    } else {
      gone = wait_for_core_exit(*core, state.timings.exit_after_reply, state.timings.exit_poll);
    }
  }
  // Reached when nothing could be queued or when the wait ran out.
  if (!gone) {
    {
      std::lock_guard lock(state.waiter_mutex);
      state.shutdown_waiter.reset();
    }
    // Only a core this window started is killed; other windows may be using an adopted one.
    if (core->child) {
      if (int error = core->child->kill(); error != 0) {
        host_log::log_message(LogLevel::warn, {}, "could not stop the geometry core: " + platform::error_text(error));
      }
    } else {
      host_log::log_message(LogLevel::warn, {},
                            "the geometry core Kelvo adopted (pid " + std::to_string(core->discovery.pid) +
                                ") did not stop when asked; it was not started by Kelvo, so it has been left running");
    }
  }
  // A reply that arrives from here on has nowhere to go.
  std::lock_guard lock(state.waiter_mutex);
  state.shutdown_waiter.reset();
}

// A null state is accepted and does nothing.
void bus_exit_hook(BusState* state) {
  if (state) stop_core_on_exit(*state);
}

}  // namespace kelvo::shell::bus
