// kelvo_app: the desktop shell. Start-up, the window and its event loop, then the exit steps.
#include <string>
#include <vector>

#include "commands.hpp"
#include "host_log.hpp"
#include "platform.hpp"
#include "spacemouse.hpp"
#include "startup.hpp"
#include "window.hpp"

using namespace kelvo::shell;

namespace {

int window_failed(const std::string& reason) {
  const std::string sentence = std::string(window_failure_prefix) + reason;
  platform::write_stderr(sentence + "\n");
  host_log::log_to_file_only(host_log::LogLevel::error, {}, sentence);
  return window_failure_status;
}

}  // namespace

int main(int argc, char** argv) {
  StartUp start = start_up(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
  if (start.exit_status) return *start.exit_status;
  AppState& state = *start.state;

  std::string error;
  if (!window::open_display(error)) return window_failed(error);
  // A bus connection may hold its thread while a core starts; the others stay free for the page.
  ipc::ThreadRuntime runtime(4);
  state.updates.on_handed_over = [] { window::request_exit(); };
  const ipc::CommandTable commands = shell_commands(state);
  std::unique_ptr<window::MainWindow> main_window = window::MainWindow::create(commands, runtime, error);
  if (!main_window) return window_failed(error);
  state.events.set_target(main_window.get());
  main_window->fit_main_window();
  const std::unique_ptr<spacemouse::SpaceMouseReader> spacemouse = spacemouse::start_spacemouse(state.events);

  window::run_until_exit(*main_window);
  // The window closes first; the exit steps may take seconds and must not leave it frozen on
  // the screen meanwhile.
  state.events.set_target(nullptr);
  main_window.reset();
  run_exit_hook(state);
  return 0;
}
