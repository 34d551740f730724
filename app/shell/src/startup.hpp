#pragma once
// The window program's start-up before its window exists, and its exit steps after the window's
// event loop has ended.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app_state.hpp"
#include "host_log.hpp"

namespace kelvo::shell {

inline constexpr std::string_view window_failure_prefix = "Kelvo failed to start its window: ";
inline constexpr int window_failure_status = 101;

// "starting kelvo-host <version> build=<kind> webview=on log=<level>".
std::string start_line(host_log::LogLevel level);

struct StartUp {
  std::optional<int> exit_status;   // the process ends now with this status
  std::unique_ptr<AppState> state;  // otherwise: the state the window runs with
};

// Opens the log and writes the start lines, handles the console-only diagnostics mode, opens the
// ledger session and reads the host options.
StartUp start_up(const std::vector<std::string>& arguments_after_program);

// Runs once the window's event loop has ended.
void run_exit_hook(AppState& state);

}  // namespace kelvo::shell
