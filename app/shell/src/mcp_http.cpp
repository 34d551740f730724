#include "mcp_http.hpp"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <utility>

#include "discovery.hpp"
#include "host_log.hpp"
#include "install_documents.hpp"

namespace kelvo::shell::mcp_http {

namespace fs = std::filesystem;
using host_log::LogLevel;
using Clock = std::chrono::steady_clock;

namespace {

constexpr std::size_t server_output_buffer_bytes = 8192;
// A server that writes without line ends is still read, in pieces of this size.
constexpr std::size_t server_line_bytes = 64 * 1024;
// The server file and the token file are small; anything larger is not theirs.
constexpr std::size_t server_file_max_bytes = 64 * 1024;
constexpr std::size_t token_file_max_bytes = 64 * 1024;

void log_bridge(LogLevel level, const std::string& text) { host_log::log_message(level, {}, "mcp-http: " + text); }

bool is_token_byte(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
}

std::string exit_text(int code) { return "code " + std::to_string(code); }

// The standard output of a server being started: its lines up to the announcement, handed to the
// start as they come; once the announcement is found, every later line is dropped unread so that
// the server never blocks on a full pipe.
class AnnouncementWatch {
public:
  enum class Next { line, ended, timed_out };

  // Answers false, ending the reading, for a line that is not UTF-8: the start counts it as a
  // failed read.
  bool take(std::string_view line) {
    if (install_documents::first_invalid_utf8(line)) return false;
    {
      std::lock_guard lock(mutex_);
      if (draining_) return true;
      lines_.emplace_back(line);
    }
    changed_.notify_all();
    return true;
  }

  void end() {
    {
      std::lock_guard lock(mutex_);
      ended_ = true;
    }
    changed_.notify_all();
  }

  // The next line, or the end of the stream once every line before it was taken, or the deadline.
  Next next(Clock::time_point deadline, std::string& line) {
    std::unique_lock lock(mutex_);
    if (!changed_.wait_until(lock, deadline, [this] { return ended_ || !lines_.empty(); })) return Next::timed_out;
    if (lines_.empty()) return Next::ended;
    line = std::move(lines_.front());
    lines_.pop_front();
    return Next::line;
  }

  void drain() {
    std::lock_guard lock(mutex_);
    draining_ = true;
    lines_.clear();
  }

private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> lines_;
  bool ended_ = false;
  bool draining_ = false;
};

// Logs every line of the server's standard error and keeps the last ones, for the life of the
// server; it never touches the bridge's lock.
void read_server_errors(net::Runtime& runtime, platform::File pipe, std::shared_ptr<RecentOutput> output) {
  net::read_lines(
      runtime, std::move(pipe), server_output_buffer_bytes, server_line_bytes,
      [output](std::string_view line) {
        if (install_documents::first_invalid_utf8(line)) return false;
        log_bridge(LogLevel::info, std::string(line));
        output->push(std::string(line));
        return true;
      },
      [output] { output->mark_ended(); });
}

std::shared_ptr<AnnouncementWatch> watch_server_output(net::Runtime& runtime, platform::File pipe) {
  auto watch = std::make_shared<AnnouncementWatch>();
  net::read_lines(
      runtime, std::move(pipe), server_output_buffer_bytes, server_line_bytes,
      [watch](std::string_view line) { return watch->take(line); }, [watch] { watch->end(); });
  return watch;
}

std::optional<std::string> read_token_path(std::uint32_t pid) {
  std::optional<fs::path> file = mcp_http_file_path();
  if (!file) return std::nullopt;
  // Like the core's record: a file another account could have planted is not read.
  platform::FileRead read = platform::read_trusted_file(*file, server_file_max_bytes);
  if (!read.ok()) return std::nullopt;
  return token_path_from_file(read.text, pid);
}

McpHttpStatus status_of(const Slot& slot) {
  McpHttpStatus status;
  if (const auto* running = std::get_if<std::unique_ptr<McpServerProcess>>(&slot)) {
    status.state = "listening";
    status.url = (*running)->url;
    status.token_path = (*running)->token_path;
  } else if (const auto* failed = std::get_if<Failed>(&slot)) {
    status.state = "failed";
    status.error = failed->text;
  } else {
    status.state = "off";
  }
  return status;
}

// Notices a server that has ended by itself, then maps the slot to its status. Runs under the lock.
McpHttpStatus current_status(McpHttpState& state) {
  if (auto* running = std::get_if<std::unique_ptr<McpServerProcess>>(&state.slot)) {
    platform::ChildProcess::Status ended = (*running)->child->try_wait();
    if (ended.exited) {
      std::string text = with_last_output("The MCP server stopped by itself, with " + exit_text(ended.code) + ".",
                                          *(*running)->recent_output);
      state.slot = Failed{std::move(text)};
    }
  }
  return status_of(state.slot);
}

// Where a start ended without a listening server; `logged` for the failures of the server itself.
McpHttpStatus fail_start(McpHttpState& state, std::string text, bool logged) {
  if (logged) log_bridge(LogLevel::warn, text);
  state.slot = Failed{std::move(text)};
  return status_of(state.slot);
}

// Reads the server's standard output until it announces its address; the failure text when the
// output ends first or the announcement does not come in time.
std::variant<std::string, Failed> await_announcement(AnnouncementWatch& watch, platform::ChildProcess& child,
                                                     RecentOutput& output, const Timings& timings) {
  const Clock::time_point deadline = Clock::now() + timings.announcement;
  while (true) {
    std::string line;
    switch (watch.next(deadline, line)) {
      case AnnouncementWatch::Next::line:
        if (std::optional<std::string> url = listening_address(line)) return std::move(*url);
        output.push(std::move(line));
        break;
      case AnnouncementWatch::Next::ended: {
        platform::ChildProcess::Status ended = child.wait_for(timings.exit_after_output);
        const std::string how = ended.exited ? exit_text(ended.code) : "an unknown status";
        // The server's last error lines usually explain the failure: they are waited for briefly.
        output.wait_ended(timings.last_errors);
        return Failed{with_last_output("The MCP server stopped before it was listening, with " + how + ".", output)};
      }
      case AnnouncementWatch::Next::timed_out:
        child.kill();
        return Failed{with_last_output("The MCP server did not say it was listening within " +
                                           child_output::seconds_text(timings.announcement) +
                                           " seconds, so it was stopped.",
                                       output)};
    }
  }
}

McpHttpStatus start_server(McpHttpState& state) {
  const Timings& timings = state.settings.timings;
  std::optional<fs::path> folder = state.settings.program_folder();
  if (!folder) return fail_start(state, "Kelvo could not tell which directory it is running from.", false);
  std::variant<McpLaunch, std::string> found = find_mcp_server(*folder);
  if (auto* text = std::get_if<std::string>(&found)) return fail_start(state, std::move(*text), false);
  McpLaunch launch = std::get<McpLaunch>(std::move(found));

  std::vector<std::string> arguments = launch.arguments;
  arguments.emplace_back("--http");
  arguments.emplace_back("--exit-with-stdin");
  platform::ChildProcess::Options options;
  options.pipe_stdin = options.pipe_stdout = options.pipe_stderr = true;
  // The server is told to go by its standard input closing, which also happens when this process
  // dies; a death signal would fire when the starting thread ends instead.
  options.die_with_parent = false;
  // The server may start a core of its own; it should be the one beside this window program.
  if (!platform::env_value("KELVO_CORE_PATH")) {
    const fs::path core = *folder / "kelvo-core";
    std::error_code ec;
    if (fs::exists(core, ec) && !fs::is_directory(core, ec))
      options.environment.emplace_back("KELVO_CORE_PATH", core.string());
  }
  std::string error;
  std::unique_ptr<platform::ChildProcess> started =
      platform::ChildProcess::start(launch.program, arguments, options, error);
  if (!started) return fail_start(state, "could not start " + launch.program.string() + ": " + error, true);
  ServerChild child(std::move(started));
  const std::uint32_t pid = child->pid();
  auto output = std::make_shared<RecentOutput>();
  platform::File standard_input = child->take_stdin();

  if (platform::File errors = child->take_stderr(); errors.is_open()) {
    read_server_errors(state.runtime, std::move(errors), output);
  } else {
    output->mark_ended();
  }
  platform::File standard_output = child->take_stdout();
  if (!standard_output.is_open()) {
    child->kill();
    return fail_start(state, "the MCP server started with no output stream to read", true);
  }
  std::shared_ptr<AnnouncementWatch> watch = watch_server_output(state.runtime, std::move(standard_output));

  std::variant<std::string, Failed> announced = await_announcement(*watch, *child, *output, timings);
  if (auto* failed = std::get_if<Failed>(&announced)) return fail_start(state, std::move(failed->text), true);
  std::string url = std::get<std::string>(std::move(announced));

  watch->drain();
  std::optional<std::string> token_path = read_token_path(pid);
  log_bridge(LogLevel::info, "listening on " + url + " (pid " + std::to_string(pid) + ")");
  state.slot = std::make_unique<McpServerProcess>(
      McpServerProcess{std::move(child), std::move(url), std::move(token_path), std::move(standard_input), output});
  return status_of(state.slot);
}

void stop_server(McpHttpState& state) {
  std::lock_guard lock(state.mutex);
  Slot taken = std::exchange(state.slot, Off{});
  auto* running = std::get_if<std::unique_ptr<McpServerProcess>>(&taken);
  if (!running) return;
  McpServerProcess& server = **running;
  const std::uint32_t pid = server.child->pid();
  server.standard_input.close();
  platform::ChildProcess::Status ended = server.child->wait_for(state.settings.timings.stop);
  if (ended.exited || ended.error != 0) return;

  server.child->kill();
  // The file is the server's to remove; it is removed here only when it names the server just
  // killed, never another process's.
  if (std::optional<fs::path> file = mcp_http_file_path()) {
    platform::FileRead read = platform::read_trusted_file(*file, server_file_max_bytes);
    if (read.ok() && token_path_from_file(read.text, pid)) platform::remove_file(*file);
  }
  log_bridge(LogLevel::warn, "pid " + std::to_string(pid) + " did not stop when its stdin closed, so it was killed");
}

}  // namespace

std::string RecentOutput::joined() const {
  const std::vector<std::string> kept = lines();
  std::string text;
  for (std::size_t index = 0; index < kept.size(); ++index) {
    if (index > 0) text += " / ";
    text += kept[index];
  }
  return text;
}

bool RecentOutput::blank() const {
  const std::vector<std::string> kept = lines();
  return std::all_of(kept.begin(), kept.end(),
                     [](const std::string& line) { return child_output::trimmed_output(line).empty(); });
}

std::string with_last_output(const std::string& message, const RecentOutput& output) {
  if (output.blank()) return message;
  return message + " Its last output was: " + output.joined();
}

std::optional<std::string> listening_address(std::string_view line) {
  line = child_output::trimmed_output(line);
  if (line.substr(0, announcement_prefix.size()) != announcement_prefix) return std::nullopt;
  std::string_view rest = child_output::trimmed_output(line.substr(announcement_prefix.size()));
  if (rest.rfind("http://", 0) == 0 || rest.rfind("https://", 0) == 0) return std::string(rest);
  return std::nullopt;
}

std::optional<std::string> token_path_from_file(std::string_view text, std::uint32_t pid) {
  std::optional<json> value = parse_json_capped(text);
  if (!value || !value->is_object()) return std::nullopt;
  auto named = value->find("pid");
  auto path = value->find("tokenPath");
  if (named == value->end() || path == value->end() || !path->is_string()) return std::nullopt;
  // An integer written with a fraction or an exponent parses as a float and is refused here.
  if (named->is_number_unsigned()) {
    if (named->get<std::uint64_t>() != pid) return std::nullopt;
  } else if (!named->is_number_integer() || named->get<std::int64_t>() != static_cast<std::int64_t>(pid)) {
    return std::nullopt;
  }
  return path->get<std::string>();
}

std::optional<fs::path> mcp_http_file_path() {
  std::optional<fs::path> discovery_file = discovery::discovery_path();
  if (!discovery_file) return std::nullopt;
  return discovery_file->parent_path() / server_file_name;
}

ServerChild::~ServerChild() {
  if (child_ && !child_->try_wait().exited) child_->kill();
}

namespace {

Settings with_defaults(Settings settings) {
  if (!settings.program_folder) settings.program_folder = [] { return install_documents::executable_folder(); };
  return settings;
}

}  // namespace

McpHttpState::McpHttpState(Settings given) : settings(with_defaults(std::move(given))) {}

McpHttpState::~McpHttpState() {
  std::lock_guard lock(mutex);
  slot = Off{};
}

json to_json(const McpHttpStatus& status) {
  auto text_or_null = [](const std::optional<std::string>& text) { return text ? json(*text) : json(nullptr); };
  json value = json::object();
  value["state"] = status.state;
  value["url"] = text_or_null(status.url);
  value["tokenPath"] = text_or_null(status.token_path);
  value["error"] = text_or_null(status.error);
  return value;
}

McpHttpStatus mcp_http_start(McpHttpState& state) {
  std::lock_guard lock(state.mutex);
  McpHttpStatus current = current_status(state);
  if (current.state == "listening") return current;
  return start_server(state);
}

McpHttpStatus mcp_http_stop(McpHttpState& state) {
  stop_server(state);
  return McpHttpStatus{"off", std::nullopt, std::nullopt, std::nullopt};
}

McpHttpStatus mcp_http_status(McpHttpState& state) {
  std::lock_guard lock(state.mutex);
  return current_status(state);
}

TokenOutcome mcp_http_token(McpHttpState& state) {
  std::lock_guard lock(state.mutex);
  const McpHttpStatus status = current_status(state);
  if (status.state != "listening") return {false, std::string(not_running_text)};
  if (!status.token_path) return {false, std::string(no_token_path_text)};
  const std::string& path = *status.token_path;
  platform::FileRead read = platform::read_trusted_file(path, token_file_max_bytes);
  if (read.error != 0) {
    return {false, "Kelvo could not read the token in " + path + " (" + platform::error_text(read.error) + ")."};
  }
  const std::string_view token = child_output::trimmed_output(read.text);
  const bool recognised = !read.too_large && token.size() >= min_token_bytes && token.size() <= max_token_bytes &&
                          std::all_of(token.begin(), token.end(), is_token_byte);
  if (!recognised) {
    return {
        false,
        path +
            " does not hold a token Kelvo recognises. Delete it, then turn the server off and on to make a new one."};
  }
  return {true, std::string(token)};
}

void stop_on_exit(McpHttpState* state) {
  if (state) stop_server(*state);
}

}  // namespace kelvo::shell::mcp_http
