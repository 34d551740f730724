// The main window in this process, on an X server of its own: the page's calls travel to the
// commands and back, events reach the page's listeners, and the page runs under its policy.
#include "window.hpp"

#include "commands.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <thread>

#include "shell_test_support.hpp"

namespace kelvo::shell::window {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using ipc::Answer;

// Runs the main loop until the flag is set or the time is up; whether the flag was set.
bool loop_until(const bool& done, std::chrono::milliseconds limit) {
  // The timer sets this flag, and it also wakes the blocking iteration below, so a loop with no
  // other events still ends at the limit.
  bool expired = false;
  const guint timer = g_timeout_add(static_cast<guint>(limit.count()), [](gpointer flag) -> gboolean {
    *static_cast<bool*>(flag) = true;
    // The source removes itself once it fires, so only a timer that has not fired is removed by
    // hand below; GLib complains about removing a source that is already gone.
    return G_SOURCE_REMOVE;
  }, &expired);
  while (!done && !expired) g_main_context_iteration(nullptr, TRUE);
  if (!expired) g_source_remove(timer);
  // Answers the caller's flag rather than the timer's, so a flag set in the same iteration as the
  // timeout still counts as success.
  return done;
}

// Member order matters here. The environment overrides take their values from the X server and the
// scratch folder declared above them, and all are in place before SetUp opens the display.
// Destruction runs in reverse: the window goes first, while the runtime, the command table and the
// X server still exist.
class WindowOnDisplay : public testing::Test {
protected:
  void SetUp() override {
    ASSERT_TRUE(xvfb.running()) << "Xvfb did not start";
    fs::create_directory(scratch / "runtime");
    // The XDG rules ask for a runtime folder that only its owner can enter.
    fs::permissions(scratch / "runtime", fs::perms::owner_all);
    std::string error;
    ASSERT_TRUE(open_display(error)) << error;

    // Both hooks are called from SetUp and not from a constructor, so a derived fixture's
    // overrides run and its own members already exist. This one fills the table before the window
    // is created with it.
    add_commands();
    window = MainWindow::create(table, runtime, error);
    ASSERT_TRUE(window) << error;
    // Comes before the wait for the page, so a derived fixture can wire up its events before the
    // page's load handlers need them.
    window_made();

    bool loaded = false;
    g_signal_connect(window->web_view(), "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer flag) {
                       if (event == WEBKIT_LOAD_FINISHED) *static_cast<bool*>(flag) = true;
                     }),
                     &loaded);
    window->fit_main_window();
    ASSERT_TRUE(loop_until(loaded, 90s)) << "the page did not load";
    // The handler holds the address of a local variable, and a later load would write through it
    // after SetUp has returned. Matching on that address removes just this handler.
    g_signal_handlers_disconnect_matched(window->web_view(), G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, &loaded);
  }

  virtual void add_commands() {
    // Arguments arrive in the order they are declared, so index 0 is "value".
    table.add({"echo", ipc::Runs::sync, {{"value", ipc::ArgKind::value}},
               [](ipc::Arguments arguments) { return Answer::success(arguments[0]); }});
    // Rejects with an object rather than plain text, to show that its fields reach the page's
    // catch.
    table.add({"refuse", ipc::Runs::sync, {}, [](ipc::Arguments) {
                 return Answer::rejection(json{{"message", "It went wrong."}, {"hint", "Try again."}});
               }});
    table.add({"later", ipc::Runs::async, {}, [](ipc::Arguments) { return Answer::success("done"); }});
  }
  virtual void window_made() {}

  // Runs an async function body in the page and answers what it returned, as JSON (members
  // sorted: the page's objects carry no order worth comparing).
  nlohmann::json run_in_page(const std::string& body) {
    // Lives on this stack frame and is filled by the callback while loop_until turns the main loop
    // below.
    struct Outcome {
      bool done = false;
      std::string text;
    } outcome;
    webkit_web_view_call_async_javascript_function(
        window->web_view(), body.c_str(), -1, nullptr, nullptr, nullptr, nullptr,
        [](GObject* view, GAsyncResult* result, gpointer data) {
          auto* out = static_cast<Outcome*>(data);
          GError* error = nullptr;
          JSCValue* value = webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
          if (value) {
            char* text = jsc_value_to_json(value, 0);
            // An undefined result has no JSON form and gives a null pointer, which becomes JSON
            // null here.
            out->text = text ? text : "null";
            g_free(text);
            g_object_unref(value);
          } else {
            // A script that throws comes back as a JSON string, so it still parses and the failed
            // comparison in the test prints the reason.
            out->text = json(std::string("script failed: ") + (error ? error->message : "?")).dump();
            g_clear_error(&error);
          }
          out->done = true;
        },
        &outcome);
    // EXPECT and not ASSERT, because ASSERT can only return from a void function. After a timeout
    // the text is still empty and the answer is null.
    EXPECT_TRUE(loop_until(outcome.done, 60s)) << "the script did not finish";
    return nlohmann::json::parse(outcome.text.empty() ? "null" : outcome.text);
  }

  test::XvfbServer xvfb{1280, 800};
  test::TempFolder scratch;
  test::EnvOverride display{"DISPLAY", xvfb.display()};
  test::EnvOverride runtime_dir{"XDG_RUNTIME_DIR", (scratch / "runtime").string()};
  // Keeps GTK from looking for an accessibility bus, and the next two overrides turn off WebKit's
  // accelerated rendering paths, so the page needs only the virtual display.
  test::EnvOverride no_bridge{"NO_AT_BRIDGE", "1"};
  test::EnvOverride no_compositing{"WEBKIT_DISABLE_COMPOSITING_MODE", "1"};
  test::EnvOverride no_dmabuf{"WEBKIT_DISABLE_DMABUF_RENDERER", "1"};
  ipc::CommandTable table;
  ipc::ThreadRuntime runtime{2};
  std::unique_ptr<MainWindow> window;
};

TEST_F(WindowOnDisplay, PageCallsComeBackAsValuesOrRejections) {
  // A call that wrongly succeeds is stored under "resolved", so it cannot pass for the expected
  // rejection. U+2028 is legal in JSON but was long a line break in JavaScript source, which makes
  // it a good check of the escaping.
  const nlohmann::json out = run_in_page(R"js(
    const out = {};
    out.echo = await kelvo.invoke("echo", { value: { a: [1, "é\u2028"], b: null } });
    out.later = await kelvo.invoke("later");
    for (const [key, call] of [["refused", () => kelvo.invoke("refuse")],
                               ["unknown", () => kelvo.invoke("Echo")],
                               ["missing", () => kelvo.invoke("echo")]]) {
      try { out[key] = { resolved: await call() }; } catch (error) { out[key] = error; }
    }
    return out;
  )js");
  EXPECT_EQ(out["echo"], nlohmann::json::parse(R"({"a":[1,"é\u2028"],"b":null})"));
  EXPECT_EQ(out["later"], "done");
  EXPECT_EQ(out["refused"], nlohmann::json::parse(R"({"message":"It went wrong.","hint":"Try again."})"));
  // Command names are case-sensitive: "echo" is in the table, "Echo" is not.
  EXPECT_EQ(out["unknown"], ipc::unknown_command_text("Echo"));
  EXPECT_EQ(out["missing"], "echo needs \"value\": a JSON value");
}

TEST_F(WindowOnDisplay, EventsFromAnyThreadReachThePageListeners) {
  // The listener is in place before the event leaves: both travel to the page in order.
  struct Emitter {
    MainWindow* window;
    std::thread thread;
  } emitter{window.get(), {}};
  // Queued before run_in_page, which blocks until the event arrives. The low priority lets the
  // page call go out first, and the idle callback then runs inside that wait.
  g_idle_add_full(G_PRIORITY_LOW, [](gpointer data) -> gboolean {
    auto* self = static_cast<Emitter*>(data);
    self->thread = std::thread([window = self->window] {
      window->emit("kelvo://bus-frame", json{{"id", "q-1"}, {"ok", true}});
    });
    return G_SOURCE_REMOVE;
  }, &emitter, nullptr);
  const nlohmann::json payload =
      run_in_page(R"js(return await new Promise((resolve) => kelvo.listen("kelvo://bus-frame", resolve));)js");
  // The thread exists only if the idle callback ran. Destroying a std::thread that is still
  // joinable would end the process.
  if (emitter.thread.joinable()) emitter.thread.join();
  EXPECT_EQ(payload, nlohmann::json::parse(R"({"id":"q-1","ok":true})"));
}

TEST_F(WindowOnDisplay, BytesReachThePageChannelUnchanged) {
  // The promise is kept on the page's window object so that it survives until the second script
  // awaits it. The channel itself returns as JSON holding its number.
  const nlohmann::json channel = run_in_page(R"js(
    window.received = new Promise((resolve) => { window.meshes = kelvo.channel(resolve); });
    return window.meshes;
  )js");
  ASSERT_TRUE(channel.contains("channel")) << channel.dump();
  std::string bytes;
  // Covers every byte value, including zero and bytes that are not valid UTF-8, so any detour
  // through text would show.
  for (int value = 0; value < 256; ++value) bytes += static_cast<char>(value);
  // The join blocks the main thread, so send_bytes has to return without waiting for the main loop
  // to turn.
  std::thread([&] { window->send_bytes(channel["channel"].get<std::uint32_t>(), bytes); }).join();
  const nlohmann::json got = run_in_page("return Array.from(await window.received);");
  ASSERT_EQ(got.size(), 256u);
  for (int value = 0; value < 256; ++value) EXPECT_EQ(got[value], value);
}

// The built-in page with the program's own commands and the real core: the page connects when it
// loads and shows what the core answered.
class PageWithCore : public WindowOnDisplay {
protected:
  // Replaces the whole table, so "echo", "refuse" and "later" do not exist in this fixture.
  void add_commands() override {
    state.updates.base_url.clear();  // whatever this build was given: the page sees an unconfigured one
    table = shell_commands(state);
  }
  void window_made() override { state.events.set_target(window.get()); }
  // Runs while the window and the state are both alive. The target is cleared before the core is
  // stopped, so events from the shutdown are not sent to a window about to go.
  void TearDown() override {
    state.events.set_target(nullptr);
    bus::stop_core_on_exit(state.bus);
  }

  // Declared before the state, so the path is already set when the state is constructed.
  test::EnvOverride core_path{"KELVO_CORE_PATH", KELVO_CORE_BINARY};
  AppState state{host_options::HostOptions{}, "s-1-1"};
};

TEST_F(PageWithCore, ConnectsOnLoadAndRelaysCommandsBothWays) {
  // The page may have connected before this script starts, so the text is checked before
  // observing. The listener is registered before the request is sent, and frames with other ids
  // are ignored.
  const nlohmann::json shown = run_in_page(R"js(
    const detail = document.getElementById("connection-detail");
    await new Promise((resolve) => {
      if (detail.textContent) return resolve();
      new MutationObserver(resolve).observe(detail, { childList: true, characterData: true, subtree: true });
    });
    const reply = new Promise((resolve) => kelvo.listen("kelvo://bus-frame", (frame) => {
      if (frame.id === "from-test") resolve(frame);
    }));
    await kelvo.invoke("bus_send", { request: { id: "from-test", cmd: "query.commands", args: { filter: "doc." } } });
    return { state: document.getElementById("connection").textContent, detail: detail.textContent, reply: await reply };
  )js");
  EXPECT_EQ(shown["state"], "Connected");
  // The leading [1-9] rejects a count of zero, so an empty command list does not pass as
  // connected.
  EXPECT_THAT(shown["detail"].get<std::string>(), testing::MatchesRegex("The geometry core offers [1-9][0-9]* command\\(s\\)\\."));
  EXPECT_EQ(shown["reply"]["ok"], true);
  EXPECT_FALSE(shown["reply"]["result"]["commands"].empty());
}

TEST_F(WindowOnDisplay, ThePageRunsUnderItsContentPolicy) {
  // If eval ran, the result would be "allowed"; the policy makes it throw instead.
  const nlohmann::json out = run_in_page(R"js(
    let evaluated;
    try { evaluated = eval("'allowed'"); } catch (error) { evaluated = "refused"; }
    return { evaluated, origin: location.origin, page: location.pathname };
  )js");
  EXPECT_EQ(out["evaluated"], "refused");
  EXPECT_EQ(out["page"], "/index.html");
}

// The page shows the 3-D mouse's status on load and an update check's failure as its sentence and
// hint.
TEST_F(PageWithCore, ShowsTheMouseStatusAndWhyUpdatesAreUnavailable) {
  // The helper resolves at once if the text has already settled and otherwise watches until it
  // does. Placeholders such as "Checking…" do not count as settled, so only final texts are
  // compared.
  const nlohmann::json shown = run_in_page(R"js(
    const changed = (element, settled) => new Promise((resolve) => {
      if (settled(element.textContent)) return resolve();
      const watch = new MutationObserver(() => { if (settled(element.textContent)) { watch.disconnect(); resolve(); } });
      watch.observe(element, { childList: true, characterData: true, subtree: true });
    });
    const mouse = document.getElementById("spacemouse");
    const update = document.getElementById("update-state");
    await changed(mouse, (text) => text !== "…");
    document.getElementById("update-check").click();
    await changed(update, (text) => text !== "" && text !== "Checking…");
    // The connection the page opened on load settles before the fixture goes.
    await changed(document.getElementById("connection-detail"), (text) => text !== "");
    return { mouse: mouse.textContent, update: update.textContent,
             hint: document.getElementById("update-notes").textContent,
             install: document.getElementById("update-install").hidden };
  )js");
  EXPECT_EQ(shown["mouse"], "No 6-DOF device connected");
  EXPECT_EQ(shown["update"], "This build of Kelvo does not check for updates.");
  EXPECT_THAT(shown["hint"].get<std::string>(), testing::StartsWith("It was built without an update endpoint"));
  EXPECT_EQ(shown["install"], true);
}

}  // namespace
}  // namespace kelvo::shell::window
