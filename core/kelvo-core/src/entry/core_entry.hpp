#pragma once
// The kelvo-core program: its command line, start-up, main loop and shutdown.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>

namespace kelvo::bus {
class Registry;
class Session;
}

namespace kelvo::entry {

// Exit codes of the core.
enum ExitCode : int {
  exit_normal = 0,        // stopped on request, or --help / --version answered
  exit_bus_failed = 1,    // the bus could not start, or a poll failed
  exit_bad_command_line = 2,  // an unrecognised argument, or a launcher that cannot be watched
  exit_launcher_ended = 3,    // the launcher ended while no client was connected
};

struct CommandLineOptions {
  bool safe_mode = false;
  bool version = false;
  bool help = false;
  bool quiet = false;
  bool allow_remote_shutdown = false;
  std::uint32_t parent_pid = 0;  // 0: none
  bool bad_option = false;
  std::string bad_option_text;  // the last argument that was not recognised
};

// Whole-argument, case-sensitive matches; the first argument (the program) is skipped.
CommandLineOptions parse_command_line(int argc, const char* const* argv);

// The text `--help` prints.
std::string usage_text();

// How many journal files in the folder are not `own`: sessions that did not shut down cleanly.
// A folder that cannot be listed counts none and says why in `problem`.
std::size_t count_left_behind_journals(const std::filesystem::path& folder, const std::filesystem::path& own,
                                       std::string& problem);

// Everything `main` does; returns the exit code. `more_commands`, when given, registers commands
// beside the core's own before the bus starts (a build of the core for tests adds its fixtures so).
// `prepare_session`, when given, sees the session once start-up has filled it (a build for tests
// keeps printer keys in memory so).
int run_core(int argc, const char* const* argv, const std::function<void(bus::Registry&)>& more_commands = {},
             const std::function<void(bus::Session&)>& prepare_session = {});

}  // namespace kelvo::entry
