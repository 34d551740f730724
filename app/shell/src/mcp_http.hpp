#pragma once
// The window program runs Kelvo's MCP server over HTTP for AI clients that are given a URL rather
// than a command: it starts the server, waits for the line that announces its address, keeps it
// while the window is open and stops it by closing its standard input. The address and the token
// are the server's own; the token is read from the file the server names only when the page asks
// for it, and is never kept, logged or put into a status.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "child_output.hpp"
#include "json.hpp"
#include "mcp_server_search.hpp"
#include "net.hpp"
#include "platform.hpp"

namespace kelvo::shell::mcp_http {

inline constexpr std::string_view announcement_prefix = "kelvo-mcp listening on ";
inline constexpr std::string_view server_file_name = "mcp-http.json";
inline constexpr std::size_t min_token_bytes = 32;
inline constexpr std::size_t max_token_bytes = 256;

inline constexpr std::string_view not_running_text =
    "The MCP server is not running, so there is no token to copy. Turn it on first.";
inline constexpr std::string_view no_token_path_text =
    "The MCP server is listening but did not say where its token is.";

struct Timings {
  std::chrono::milliseconds announcement{20000};
  // After its output ended without an announcement: how long the server may take to exit, and how
  // long its last error lines may take to arrive.
  std::chrono::milliseconds exit_after_output{2000};
  std::chrono::milliseconds last_errors{100};
  // After its standard input closed, before it is killed.
  std::chrono::milliseconds stop{4000};
};

struct Settings {
  Timings timings;
  // The folder holding the window program's executable, where the search for the server starts;
  // when empty, the running program's own folder.
  std::function<std::optional<std::filesystem::path>()> program_folder;
};

// The last lines a server wrote, shared by the start and the reader of its standard error.
class RecentOutput : public child_output::RecentLines {
public:
  static constexpr std::size_t kept_lines = 12;
  RecentOutput() : RecentLines(kept_lines) {}
  // The lines in order, joined with " / ".
  std::string joined() const;
  // Whether every line is white space (or there is none): then there is nothing worth showing.
  bool blank() const;
};

// "{message} Its last output was: {lines}", or the message alone when every line is blank (the
// separators alone are no output).
std::string with_last_output(const std::string& message, const RecentOutput& output);

// The address a line of the server's standard output announces, if it is an announcement.
std::optional<std::string> listening_address(std::string_view line);

// The token file's path that the server file names, when it names the process `pid`.
std::optional<std::string> token_path_from_file(std::string_view text, std::uint32_t pid);

// The server file beside the core's discovery file; nothing when there is no settings folder.
std::optional<std::filesystem::path> mcp_http_file_path();

// A started server's process, killed when dropped while it still runs.
class ServerChild {
public:
  explicit ServerChild(std::unique_ptr<platform::ChildProcess> child) : child_(std::move(child)) {}
  ServerChild(ServerChild&&) = default;
  ServerChild& operator=(ServerChild&&) = default;
  ~ServerChild();
  platform::ChildProcess& operator*() const { return *child_; }
  platform::ChildProcess* operator->() const { return child_.get(); }

private:
  std::unique_ptr<platform::ChildProcess> child_;
};

struct McpServerProcess {
  ServerChild child;
  std::string url;
  std::optional<std::string> token_path;
  // Held open and never written to: closing it is how the server is told to stop.
  platform::File standard_input;
  std::shared_ptr<RecentOutput> recent_output;
};

struct Off {};
struct Failed {
  std::string text;
};
using Slot = std::variant<Off, std::unique_ptr<McpServerProcess>, Failed>;

// One per window program. Every command holds the lock for its whole run, waits included, so that
// two quick starts start one server.
class McpHttpState {
public:
  explicit McpHttpState(Settings settings = {});
  // Kills a server still running.
  ~McpHttpState();
  McpHttpState(const McpHttpState&) = delete;
  McpHttpState& operator=(const McpHttpState&) = delete;

  const Settings settings;
  // Reads the servers' output; declared before the slot so that it outlives it.
  net::Runtime runtime;
  std::mutex mutex;
  Slot slot;
};

struct McpHttpStatus {
  std::string state;  // "off", "listening" or "failed"
  std::optional<std::string> url;
  std::optional<std::string> token_path;
  std::optional<std::string> error;
};

// {"state", "url", "tokenPath", "error"}, every member present, absent values as null.
json to_json(const McpHttpStatus& status);

// Starts the server unless one is listening; a server that fails is reported in the status.
McpHttpStatus mcp_http_start(McpHttpState& state);
// Stops whatever runs; always the off status.
McpHttpStatus mcp_http_stop(McpHttpState& state);
// The status, after noticing a server that has ended by itself.
McpHttpStatus mcp_http_status(McpHttpState& state);

struct TokenOutcome {
  bool ok = false;
  std::string text;  // the token, or the sentence that says why there is none
};
TokenOutcome mcp_http_token(McpHttpState& state);

// Stops the server as the window program exits: returns once it is gone.
void stop_on_exit(McpHttpState* state);

}  // namespace kelvo::shell::mcp_http
