#pragma once
// Which core the window talks to: one already running and published, adopted after it answers, or
// one started here as a child process and waited for until it has published itself and answers.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "bus_error.hpp"
#include "child_output.hpp"
#include "discovery.hpp"
#include "net.hpp"
#include "platform.hpp"

namespace kelvo::shell::core_process {

inline constexpr std::string_view start_failure_prefix = "Kelvo could not start its geometry core: ";

struct StartTimings {
  std::chrono::milliseconds discovery_wait{30000};
  std::chrono::milliseconds discovery_poll{100};
  std::chrono::milliseconds probe{discovery::probe_limit};
  // How long a child that has exited may keep its error pipe open (a grandchild holding it) before
  // its last lines are read without waiting further.
  std::chrono::milliseconds output_drain{2000};
};

// What the shell knows of the core it talks to. The child is present only when this shell started
// the core; at exit it decides between killing a core that will not stop and leaving it running.
struct CoreProcess {
  discovery::CoreDiscovery discovery;
  std::filesystem::path discovery_file;
  std::unique_ptr<platform::ChildProcess> child;
};

// The last lines the core wrote to its standard error, shared between the reader of that pipe and
// the start-up wait.
class RecentOutput : public child_output::RecentLines {
public:
  static constexpr std::size_t kept_lines = 20;
  RecentOutput() : RecentLines(kept_lines) {}
  std::string text() const;  // the kept lines joined with "\n"
};

// KELVO_CORE_PATH when set, even empty; else kelvo-core beside this program.
std::optional<std::filesystem::path> core_executable();

// KELVO_CORE_ARGS split on white space when it is set, valid UTF-8 and not blank (replacing the
// defaults); else --allow-remote-shutdown --parent-pid <our pid>. "--safe-mode" is appended in safe
// mode unless the list has it already.
std::vector<std::string> core_arguments(bool safe_mode);

// Starts logging the child's standard error line by line ("core: <line>") and keeping its last
// lines; the reading goes on for the life of the core.
std::shared_ptr<RecentOutput> capture_core_output(net::Runtime& runtime, platform::ChildProcess& child);

std::string recent_output_text(const RecentOutput& output);
// " Its last output was: <trimmed text>", or nothing when the trimmed text is empty.
std::string last_output_suffix(std::string_view text);
// "<path> exited during startup with code <code>.<suffix>"
std::string startup_exit_message(const std::filesystem::path& executable, int exit_code, std::string_view output);

// The hint of a core that started and failed: where its log is, and the safe mode.
std::string start_failure_hint();
// The hint of a core program that could not be started at all: where it is looked for, and
// KELVO_CORE_PATH.
std::string missing_program_hint();

// Adopts the published core when it answers, else starts one and waits for its record; every
// failure comes back as the error the page shows.
std::variant<CoreProcess, bus::BusError> ensure_core(net::Runtime& runtime, bool safe_mode,
                                                     const StartTimings& timings = {});

}  // namespace kelvo::shell::core_process
