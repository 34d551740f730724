#pragma once
// How the core learns that it should stop without a command: stop signals, and the end of the
// process that launched it. Neither stops anything itself; both set flags that the main loop reads
// between polls.
#include <atomic>
#include <cstdint>
#include <string>

namespace kelvo::console {

// Set by SIGINT, SIGTERM and SIGHUP, and by the stop callback of core.shutdown; never reset.
extern std::atomic<bool> stop_requested;
// Set once the process given with --parent-pid has ended; never reset.
extern std::atomic<bool> launcher_ended;

// Installs the stop-signal handlers and ignores SIGPIPE (a client that vanishes must not end the
// core in the middle of a write). Warns on standard error when a handler cannot be installed.
void install_console_control();

// Watches the process on a detached thread and sets `ended` once it has ended. False, with the
// reason set, when there is no such process to watch.
bool watch_launcher(std::uint32_t pid, std::string& reason, std::atomic<bool>& ended = launcher_ended);

}  // namespace kelvo::console
