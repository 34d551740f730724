#pragma once
// The main window: a GTK window holding a web view that shows the built-in page, serves the page's
// files under its own scheme, and carries the page's command calls and the program's events.
#include <memory>
#include <string>
#include <string_view>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "ipc.hpp"
#include "window_fit.hpp"

namespace kelvo::shell::window {

inline constexpr std::string_view application_id = "app.kelvo.desktop";
inline constexpr std::string_view product_name = "Kelvo";
inline constexpr std::string_view main_label = "main";
inline constexpr std::string_view main_title = "Kelvo";
inline constexpr PixelSize main_size{1440, 900};
inline constexpr PixelSize main_minimum{656, 400};
inline constexpr std::string_view page_scheme = "kelvo-app";

// Connects to the display; false with the reason when there is none to use.
bool open_display(std::string& error);

class MainWindow final : public ipc::EventSink {
public:
  // Builds the window hidden; nothing, with the reason, when it cannot be built.
  static std::unique_ptr<MainWindow> create(const ipc::CommandTable& commands, ipc::AsyncRuntime& runtime,
                                            std::string& error);
  ~MainWindow() override;
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Shrinks the window to its monitor's work area when it is too large, centres it and shows it.
  void fit_main_window();
  void emit(std::string_view event, const json& payload) override;
  void send_bytes(std::uint32_t channel, std::string bytes) override;

  GtkWindow* gtk_window() const;
  WebKitWebView* web_view() const;

  struct Impl;

private:
  explicit MainWindow(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// Runs the event loop until the window is closed or the process is asked to end (SIGTERM, SIGINT
// or SIGHUP), so that the exit steps run in every one of those cases.
void run_until_exit(MainWindow& window);
// Ends run_until_exit as closing the window does; callable from any thread.
void request_exit();

}  // namespace kelvo::shell::window
