#include "window.hpp"

#include <glib-unix.h>
#include <libsoup/soup.h>

#include <cmath>
#include <csignal>

#include "host_log.hpp"
#include "host_page.hpp"
#include "platform.hpp"

namespace kelvo::shell::window {

namespace {

// A page call larger than this is no command envelope of ours.
constexpr std::size_t max_call_bytes = std::size_t(64) << 20;

// The page's reply channel for one call, kept alive until its answer is delivered on the main
// thread, whichever thread produced it.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  PendingReply(WebKitScriptMessageReply* reply_, JSCContext* context_)
      : reply(webkit_script_message_reply_ref(reply_)), context(JSC_CONTEXT(g_object_ref(context_))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void deliver(const ipc::Answer& answer) {
    json envelope = json::object();
    envelope["ok"] = answer.ok;
    envelope["value"] = answer.value;
    JSCValue* value = jsc_value_new_from_json(context, dump_json(envelope).c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

// Runs the function on the main thread: at once when called there, else from its loop.
void on_main_thread(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_main_context_invoke_full(
      nullptr, G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// Runs the script in the page from any thread; scripts sent from one thread run in that order.
void run_page_script(WebKitWebView* view_, std::string script) {
  WebKitWebView* view = WEBKIT_WEB_VIEW(g_object_ref(view_));
  on_main_thread([view, script = std::move(script)] {
    webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), nullptr, nullptr,
                                        nullptr, nullptr, nullptr);
    g_object_unref(view);
  });
}

void serve_page_file(WebKitURISchemeRequest* request, gpointer) {
  std::string_view path = webkit_uri_scheme_request_get_path(request);
  while (!path.empty() && path.front() == '/') path.remove_prefix(1);
  const host_page::PageFile* file = host_page::find_page_file(path);
  if (!file) {
    GError* error = g_error_new(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "the page has no file %s",
                                webkit_uri_scheme_request_get_path(request));
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GInputStream* stream = g_memory_input_stream_new_from_data(file->bytes.data(),
                                                             static_cast<gssize>(file->bytes.size()), nullptr);
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, static_cast<gint64>(file->bytes.size()));
  webkit_uri_scheme_response_set_content_type(response, std::string(host_page::content_type(file->name)).c_str());
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Security-Policy",
                              std::string(host_page::content_security_policy).c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
  g_object_unref(stream);
}

bool is_page_uri(const char* uri) {
  const std::string prefix = std::string(page_scheme) + ":";
  return uri && std::string_view(uri).substr(0, prefix.size()) == prefix;
}

// The page stays on its own files: no navigation elsewhere and no second window.
gboolean keep_page_in_place(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  if (type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    WebKitNavigationAction* action =
        webkit_navigation_policy_decision_get_navigation_action(WEBKIT_NAVIGATION_POLICY_DECISION(decision));
    if (!is_page_uri(webkit_uri_request_get_uri(webkit_navigation_action_get_request(action)))) {
      webkit_policy_decision_ignore(decision);
      return TRUE;
    }
  }
  return FALSE;
}

}  // namespace

struct MainWindow::Impl {
  const ipc::CommandTable& commands;
  ipc::AsyncRuntime& runtime;
  GtkWidget* window = nullptr;
  WebKitWebView* view = nullptr;

  Impl(const ipc::CommandTable& commands_, ipc::AsyncRuntime& runtime_) : commands(commands_), runtime(runtime_) {}

  static gboolean on_call(WebKitUserContentManager*, JSCValue* message, WebKitScriptMessageReply* reply,
                          gpointer data) {
    auto* self = static_cast<Impl*>(data);
    auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(message));
    ipc::Reply answer = [pending](ipc::Answer outcome) {
      on_main_thread([pending, outcome = std::move(outcome)] { pending->deliver(outcome); });
    };
    char* text = jsc_value_to_json(message, 0);
    const std::string call = text ? text : "";
    g_free(text);
    std::optional<json> parsed = call.size() <= max_call_bytes ? parse_json_capped(call) : std::nullopt;
    if (!parsed || !parsed->is_object() || !parsed->contains("cmd") || !(*parsed)["cmd"].is_string()) {
      answer(ipc::Answer::rejection("a call to kelvo_app names its command as text in \"cmd\""));
      return TRUE;
    }
    const json arguments = parsed->value("args", json::object());
    ipc::handle_call(self->commands, (*parsed)["cmd"].get<std::string>(), arguments, std::move(answer),
                     self->runtime);
    return TRUE;
  }
};

bool open_display(std::string& error) {
  g_set_prgname(std::string(application_id).c_str());
  g_set_application_name(std::string(product_name).c_str());
  if (gtk_init_check(nullptr, nullptr)) return true;
  std::optional<std::string> display = platform::env_nonempty("DISPLAY");
  std::optional<std::string> wayland = platform::env_nonempty("WAYLAND_DISPLAY");
  if (!display && !wayland) {
    error = "there is no display to open (neither DISPLAY nor WAYLAND_DISPLAY is set)";
  } else {
    error = "cannot open the display " + (wayland ? *wayland : *display);
  }
  return false;
}

MainWindow::MainWindow(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

MainWindow::~MainWindow() {
  if (!impl_->window) return;
  gtk_widget_destroy(impl_->window);
  // The window leaves the screen now, not whenever the event loop would next have run.
  gdk_display_flush(gdk_display_get_default());
}

std::unique_ptr<MainWindow> MainWindow::create(const ipc::CommandTable& commands, ipc::AsyncRuntime& runtime,
                                               std::string& error) {
  const host_page::PageFile* bridge = host_page::find_page_file(host_page::bridge_file);
  if (!bridge) {
    error = "the built-in page has no " + std::string(host_page::bridge_file);
    return nullptr;
  }
  auto impl = std::make_unique<Impl>(commands, runtime);

  // An ephemeral context: the built-in page keeps nothing on disk.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  webkit_web_context_register_uri_scheme(context, std::string(page_scheme).c_str(), serve_page_file, nullptr, nullptr);
  webkit_security_manager_register_uri_scheme_as_secure(webkit_web_context_get_security_manager(context),
                                                        std::string(page_scheme).c_str());

  WebKitUserContentManager* content = webkit_user_content_manager_new();
  g_signal_connect(content, "script-message-with-reply-received::kelvo", G_CALLBACK(Impl::on_call), impl.get());
  if (!webkit_user_content_manager_register_script_message_handler_with_reply(content, "kelvo", nullptr)) {
    error = "the web view would not take the page's command channel";
    g_object_unref(content);
    g_object_unref(context);
    return nullptr;
  }
  // The bridge file ends with a NUL byte of the embedding, as the script's source must.
  WebKitUserScript* script = webkit_user_script_new(bridge->bytes.data(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);

  impl->view = WEBKIT_WEB_VIEW(
      g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, "user-content-manager", content, nullptr));
  g_object_unref(content);
  g_object_unref(context);
  g_signal_connect(impl->view, "decide-policy", G_CALLBACK(keep_page_in_place), nullptr);

  impl->window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  GtkWindow* window = GTK_WINDOW(impl->window);
  gtk_window_set_title(window, std::string(main_title).c_str());
  gtk_widget_set_name(impl->window, std::string(main_label).c_str());
  gtk_window_set_default_size(window, static_cast<gint>(main_size.width), static_cast<gint>(main_size.height));
  GdkGeometry hints{};
  hints.min_width = static_cast<gint>(main_minimum.width);
  hints.min_height = static_cast<gint>(main_minimum.height);
  gtk_window_set_geometry_hints(window, nullptr, &hints, GDK_HINT_MIN_SIZE);
  gtk_container_add(GTK_CONTAINER(impl->window), GTK_WIDGET(impl->view));

  const std::string page = std::string(page_scheme) + "://host/" + std::string(host_page::start_page);
  webkit_web_view_load_uri(impl->view, page.c_str());
  return std::unique_ptr<MainWindow>(new MainWindow(std::move(impl)));
}

void MainWindow::fit_main_window() {
  GtkWindow* window = GTK_WINDOW(impl_->window);
  gtk_widget_realize(impl_->window);
  GdkWindow* surface = gtk_widget_get_window(impl_->window);
  GdkDisplay* display = gtk_widget_get_display(impl_->window);
  GdkMonitor* monitor = surface ? gdk_display_get_monitor_at_window(display, surface) : nullptr;
  if (!monitor) monitor = gdk_display_get_primary_monitor(display);
  if (monitor && surface) {
    // GTK speaks logical pixels; the fit is reckoned in physical ones.
    const int scale = std::max(1, gdk_monitor_get_scale_factor(monitor));
    auto physical = [scale](int logical) { return static_cast<std::uint32_t>(std::max(0, logical) * scale); };
    GdkRectangle work{};
    gdk_monitor_get_workarea(monitor, &work);
    GdkRectangle frame{};
    gdk_window_get_frame_extents(surface, &frame);
    int inner_width = 0;
    int inner_height = 0;
    gtk_window_get_size(window, &inner_width, &inner_height);
    FitInput input{{physical(work.width), physical(work.height)},
                   static_cast<double>(scale),
                   {physical(frame.width), physical(frame.height)},
                   {physical(inner_width), physical(inner_height)},
                   main_minimum};
    int frame_width = std::max(0, frame.width - inner_width);
    int frame_height = std::max(0, frame.height - inner_height);
    if (std::optional<PixelSize> size = fitted_inner_size(input)) {
      inner_width = static_cast<int>(std::ceil(static_cast<double>(size->width) / scale));
      inner_height = static_cast<int>(std::ceil(static_cast<double>(size->height) / scale));
      gtk_window_resize(window, inner_width, inner_height);
    }
    GdkRectangle screen{};
    gdk_monitor_get_geometry(monitor, &screen);
    gtk_window_move(window, screen.x + (screen.width - inner_width - frame_width) / 2,
                    screen.y + (screen.height - inner_height - frame_height) / 2);
  }
  gtk_widget_show_all(impl_->window);
}

void MainWindow::emit(std::string_view event, const json& payload) {
  run_page_script(impl_->view, "window.kelvo.emitted(" + dump_json(json(event)) + "," + dump_json(payload) + ");");
}

void MainWindow::send_bytes(std::uint32_t channel, std::string bytes) {
  // A script can only be handed text: the bytes travel as base64 and the page turns them back.
  gchar* encoded = g_base64_encode(reinterpret_cast<const guchar*>(bytes.data()), bytes.size());
  std::string script = "window.kelvo.channelMessage(" + std::to_string(channel) + ",\"" + encoded + "\");";
  g_free(encoded);
  run_page_script(impl_->view, std::move(script));
}

GtkWindow* MainWindow::gtk_window() const { return GTK_WINDOW(impl_->window); }
WebKitWebView* MainWindow::web_view() const { return impl_->view; }

void run_until_exit(MainWindow& window) {
  auto quit = [](gpointer) -> gboolean {
    gtk_main_quit();
    return G_SOURCE_CONTINUE;
  };
  const guint sources[] = {g_unix_signal_add(SIGTERM, quit, nullptr), g_unix_signal_add(SIGINT, quit, nullptr),
                           g_unix_signal_add(SIGHUP, quit, nullptr)};
  const gulong closing = g_signal_connect(window.gtk_window(), "delete-event",
                                          G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer) -> gboolean {
                                            gtk_main_quit();
                                            return TRUE;
                                          }),
                                          nullptr);
  gtk_main();
  g_signal_handler_disconnect(window.gtk_window(), closing);
  for (guint source : sources) g_source_remove(source);
}

void request_exit() {
  on_main_thread([] { gtk_main_quit(); });
}

}  // namespace kelvo::shell::window
