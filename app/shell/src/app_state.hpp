#pragma once
// The state the window program keeps for its whole run, one value of each kind, reachable from
// every command. Each kind carries its own lock where commands on several threads share it.
#include <utility>

#include "host_options.hpp"
#include "session_ledger.hpp"

namespace kelvo::shell {

struct AppState {
  AppState(host_options::HostOptions options, std::string session_id)
      : host_options(std::move(options)), ledger(std::move(session_id)) {}

  const host_options::HostOptions host_options;
  session_ledger::LedgerSession ledger;
};

}  // namespace kelvo::shell
