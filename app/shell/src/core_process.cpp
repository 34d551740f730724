/*
 * Finds the geometry core for the window and gathers what to tell the user when there is none.
 * ensure_core works out the record path, the program and its arguments, then tries a published
 * core, and only after that starts a child and polls for its record. While the child runs,
 * capture_core_output logs its error pipe and fills a RecentOutput, whose last lines end up in the
 * message if the start fails. Failures before a child exists point at the program; later ones
 * point at the log.
 */
#include "core_process.hpp"

#include <algorithm>
#include <cstdio>

#include "host_log.hpp"
#include "install_documents.hpp"

namespace kelvo::shell::core_process {

namespace fs = std::filesystem;
using child_output::is_blank_character;
using child_output::seconds_text;
using child_output::trimmed_output;
using host_log::LogLevel;

namespace {

constexpr std::size_t output_buffer_bytes = 8192;
// A core that writes without line ends still reaches the log, in pieces of this size.
constexpr std::size_t output_line_bytes = 64 * 1024;

// The page shows the hint right after the message, so a detail of ours ends its own sentence;
// one that ends in the core's own output is left as the core wrote it.
std::string sentence(std::string text) {
  // "could not start x: no such file" gains a full stop, text that already ends in one keeps it,
  // and empty text stays empty.
  if (!text.empty() && text.back() != '.') text += '.';
  return text;
}

// The detail is used as it stands, so callers pass one that is already a full sentence or that
// ends in the core's own output.
bus::BusError start_failure(const std::string& detail) {
  return {std::string(start_failure_prefix) + detail, start_failure_hint()};
}

// No core ran, so it left no log: the fix is to name the program.
bus::BusError program_failure(const std::string& detail) {
  return {std::string(start_failure_prefix) + sentence(detail), missing_program_hint()};
}

}  // namespace

std::string RecentOutput::text() const {
  std::string joined;
  for (const std::string& line : lines()) {
    if (!joined.empty()) joined += '\n';
    joined += line;
  }
  return joined;
}

std::optional<fs::path> core_executable() {
  if (std::optional<std::string> given = platform::env_value("KELVO_CORE_PATH")) return fs::path(*given);
  std::optional<fs::path> own = platform::executable_path();
  // Without a known path of our own there is no folder to look in. The caller treats this as a
  // failure only once it has to start a core.
  if (!own || !own->has_parent_path()) return std::nullopt;
  return own->parent_path() / "kelvo-core";
}

std::vector<std::string> core_arguments(bool safe_mode) {
  std::vector<std::string> arguments;
  std::optional<std::string> given = platform::env_value("KELVO_CORE_ARGS");
  // Text that is not valid UTF-8 is ignored as a whole, which leaves the list empty and brings in
  // the defaults below.
  if (given && !install_documents::first_invalid_utf8(*given)) {
    std::string_view rest = *given;
    while (true) {
      while (!rest.empty() && is_blank_character(rest.front())) rest.remove_prefix(1);
      if (rest.empty()) break;
      std::size_t end = 0;
      while (end < rest.size() && !is_blank_character(rest[end])) ++end;
      // There is no quoting: " --port 9 " gives "--port" and "9", and a quoted path with a blank
      // in it becomes two arguments.
      arguments.emplace_back(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  }
  if (arguments.empty()) {
    arguments = {"--allow-remote-shutdown", "--parent-pid", std::to_string(platform::process_id())};
  }
  // Runs after either source of arguments, so safe mode also reaches a core with custom ones, and
  // the switch is not given twice.
  if (safe_mode && std::find(arguments.begin(), arguments.end(), "--safe-mode") == arguments.end()) {
    arguments.emplace_back("--safe-mode");
  }
  return arguments;
}

std::shared_ptr<RecentOutput> capture_core_output(net::Runtime& runtime, platform::ChildProcess& child) {
  auto output = std::make_shared<RecentOutput>();
  platform::File pipe = child.take_stderr();
  if (!pipe.is_open()) {
    // No reader will run for this child, so the end is marked here; otherwise nothing would mark
    // it for a later wait_ended.
    output->mark_ended();
    return output;
  }
  // Both callbacks hold the shared pointer, so the buffer outlives ensure_core, which drops its
  // own copy when it returns while the core goes on writing.
  net::read_lines(
      runtime, std::move(pipe), output_buffer_bytes, output_line_bytes,
      [output](std::string_view line) {
        // Such a line is neither logged nor kept, so error messages built from the kept lines hold
        // valid text.
        if (install_documents::first_invalid_utf8(line)) return false;
        host_log::log_message(LogLevel::info, {}, "core: " + std::string(line));
        output->push(std::string(line));
        return true;
      },
      [output] { output->mark_ended(); });
  return output;
}

std::string recent_output_text(const RecentOutput& output) { return output.text(); }

std::string last_output_suffix(std::string_view text) {
  std::string_view kept = trimmed_output(text);
  if (kept.empty()) return {};
  return " Its last output was: " + std::string(kept);
}

std::string startup_exit_message(const fs::path& executable, int exit_code, std::string_view output) {
  return executable.string() + " exited during startup with code " + std::to_string(exit_code) + "." +
         last_output_suffix(output);
}

std::string start_failure_hint() {
  std::optional<fs::path> logs = host_log::log_folder();
  const std::string where = logs ? logs->string() : std::string("~/.config/Kelvo/logs");
  return "Check " + where +
         " for the core log, then restart Kelvo. Starting with --safe-mode starts the window without its 3D "
         "viewport and the core without its journal.";
}

std::string missing_program_hint() {
  return "Kelvo starts the kelvo-core program beside its own (a build puts both in its bin folder). Set "
         "KELVO_CORE_PATH to the kelvo-core program to start, then restart Kelvo.";
}

std::variant<CoreProcess, bus::BusError> ensure_core(net::Runtime& runtime, bool safe_mode,
                                                     const StartTimings& timings) {
  std::optional<fs::path> path = discovery::discovery_path();
  if (!path) {
    return start_failure(
        "none of APPDATA, XDG_CONFIG_HOME and HOME is set, so Kelvo cannot tell where the geometry core publishes "
        "its address.");
  }
  // Worked out early but checked only after the adoption attempt: a running core can be used even
  // when no program is found.
  std::optional<fs::path> executable = core_executable();
  const std::vector<std::string> arguments = core_arguments(safe_mode);

  if (std::optional<discovery::CoreDiscovery> published = discovery::read_discovery(*path)) {
    if (discovery::probe_core(runtime, *published, timings.probe)) return CoreProcess{*published, *path, nullptr};
    // The record names a core that did not answer, so it is removed before a new one is started.
    discovery::delete_discovery(*path);
  }
  if (!executable) {
    return program_failure("no kelvo-core executable was found next to the app and KELVO_CORE_PATH is not set");
  }

  // The core watches this process itself (--parent-pid) and keeps its journal when we are gone; a
  // death signal would end it under its other clients.
  platform::ChildProcess::Options options;
  // capture_core_output takes this pipe from the child.
  options.pipe_stderr = true;
  options.die_with_parent = false;
  std::string error;
  std::unique_ptr<platform::ChildProcess> child = platform::ChildProcess::start(*executable, arguments, options, error);
  if (!child) return program_failure("could not start " + executable->string() + ": " + error);
  const std::uint32_t pid = child->pid();
  std::shared_ptr<RecentOutput> output = capture_core_output(runtime, *child);

  const auto deadline = std::chrono::steady_clock::now() + timings.discovery_wait;
  while (true) {
    // Checked at the top of each round, so the limit also ends a wait for a child that runs on
    // without publishing. A probe begun just before the deadline can overrun it.
    if (std::chrono::steady_clock::now() >= deadline) {
      // The child is stopped before the failure is returned, since no CoreProcess will carry it to
      // the caller.
      child->kill();
      return start_failure(executable->string() + " did not publish a discovery file naming pid " +
                           std::to_string(pid) + " within " + seconds_text(timings.discovery_wait) + " seconds." +
                           last_output_suffix(recent_output_text(*output)));
    }
    platform::ChildProcess::Status status = child->try_wait();
    if (status.error != 0) {
      child->kill();
      return start_failure(sentence("could not tell whether " + executable->string() +
                                    " is still running: " + platform::error_text(status.error)));
    }
    if (status.exited) {
      // The exit can be seen before the reader has taken the last lines from the pipe. Waiting
      // here, for at most output_drain, lets them into the message.
      output->wait_ended(timings.output_drain);
      return start_failure(startup_exit_message(*executable, status.code, recent_output_text(*output)));
    }
    std::optional<discovery::CoreDiscovery> published = discovery::read_discovery(*path);
    // The pid must match because another core may publish to the same path, and its record must
    // not be paired with this child. A record alone is not enough either: the core has to answer
    // the probe, else the loop goes on.
    if (published && published->pid == pid && discovery::probe_core(runtime, *published, timings.probe)) {
      return CoreProcess{std::move(*published), *path, std::move(child)};
    }
    // Waits the poll interval, or less when the child ends meanwhile.
    child->wait_for(timings.discovery_poll);
  }
}

}  // namespace kelvo::shell::core_process
