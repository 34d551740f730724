#include "startup.hpp"

#include <algorithm>

#include "build_values.hpp"
#include "diagnostics.hpp"
#include "installer_language.hpp"
#include "platform.hpp"

namespace kelvo::shell {

using host_log::LogLevel;

namespace {

// Only one build feature exists on this platform: the window always carries its web view.
constexpr std::string_view build_features[] = {"webview=on"};

}  // namespace

std::string start_line(LogLevel level) {
  std::string line = "starting " + std::string(build::program_name) + " " + std::string(build::version()) +
                     " build=" + std::string(build::build_kind());
  for (std::string_view feature : build_features) line += " " + std::string(feature);
  std::string level_text(host_log::level_name(level));
  while (!level_text.empty() && level_text.back() == ' ') level_text.pop_back();
  std::transform(level_text.begin(), level_text.end(), level_text.begin(),
                 [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
  return line + " log=" + level_text;
}

StartUp start_up(const std::vector<std::string>& arguments) {
  if (host_log::HostLog* log = host_log::process_log()) {
    platform::write_stderr("kelvo: logging to " + log->path().string() + "\n");
  }
  host_log::log_message(LogLevel::info, {}, start_line(host_log::log_level_from_env()));
  host_log::log_message(LogLevel::info, {}, build::build_marker());
  host_log::log_message(LogLevel::info, {}, build::data_folder_marker);

  StartUp result;
  if (diagnostics::has_collect_diagnostics_switch(arguments)) {
    result.exit_status = diagnostics::collect_diagnostics_from_console();
    return result;
  }
  std::string session_id = session_ledger::open_ledger_session(build::version());
  host_options::HostOptions options = host_options::parse_host_options(arguments);
  options.installer_language = installer_language::read_installer_language();
  if (options.safe_mode) host_log::log_message(LogLevel::info, {}, host_options::safe_mode_line);
  result.state = std::make_unique<AppState>(std::move(options), std::move(session_id));
  return result;
}

void run_exit_hook(AppState& state) {
  mcp_http::stop_on_exit(&state.mcp);
  bus::bus_exit_hook(&state.bus);
  // The end line comes last: a session counts as clean only once everything it started has been
  // stopped.
  state.ledger.end();
}

}  // namespace kelvo::shell
