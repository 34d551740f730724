#pragma once
// The state the window program keeps for its whole run, one value of each kind, reachable from
// every command. Each kind carries its own lock where commands on several threads share it.
#include <utility>

#include "bus.hpp"
#include "host_options.hpp"
#include "ipc.hpp"
#include "mcp_http.hpp"
#include "session_ledger.hpp"
#include "updater.hpp"

namespace kelvo::shell {

struct AppState {
  AppState(host_options::HostOptions options, std::string session_id, bus::Timings bus_timings = {},
           mcp_http::Settings mcp_settings = {})
      : host_options(std::move(options)),
        ledger(std::move(session_id)),
        bus(events, bus_timings),
        mcp(std::move(mcp_settings)) {}

  const host_options::HostOptions host_options;
  session_ledger::LedgerSession ledger;
  // Reaches the window once it exists; the bus emits through it from its network thread.
  ipc::ForwardingSink events;
  bus::BusState bus;
  // After the bus, so that a server still running goes before the core does.
  mcp_http::McpHttpState mcp;
  updater::UpdateSettings updates = updater::build_update_settings();
};

}  // namespace kelvo::shell
