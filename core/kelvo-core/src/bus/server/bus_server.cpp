// The bus server: the transport's connections and the command thread's runner side by side, the
// discovery file that lets clients find them, and the token check at the door. Which thread runs
// what is said once, at the head of ClientRoster (transport/client_roster.hpp).
#include "bus/bus_server.hpp"

#include <algorithm>
#include <chrono>
#include <exception>
#include <memory>
#include <utility>

#include "api/server_log.hpp"
#include "base/build_info.hpp"
#include "base/platform.hpp"
#include "bus/command/command_thread.hpp"
#include "bus/server_options.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/command_runner.hpp"
#include "transport/client_roster.hpp"
#include "transport/websocket_listener.hpp"

namespace kelvo::bus {

namespace bus_server_detail {

constexpr const char* bus_path = "/bus";
constexpr const char* token_header = "x-kelvo-token";

net::HttpResponse make_text_response(int status, std::string reason, std::string body) {
  return net::HttpResponse{status, std::move(reason), std::move(body)};
}

std::string lower_ascii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

std::string bind_failure(const std::string& detail) {
  return "the command bus could not bind 127.0.0.1: " + detail +
         ". Another kelvo-core may already own the port named in the discovery file \u2014 close it, or "
         "delete the discovery file and try again.";
}

}  // namespace bus_server_detail

struct Server::Impl {
  Impl(Registry& registry, Session& session, ServerOptions options)
      : options(std::move(options)),
        log(this->options.log_sink, this->options.min_log_level),
        roster(log, registry, this->options.max_message_bytes),
        runner(registry, session, this->options, log, roster) {
    roster.run_frames_here([this](InboxItem& item) { run_lent(item); });
  }

  ServerOptions options;
  ServerLog log;
  ClientRoster roster;
  CommandRunner runner;
  DiscoveryInfo discovery;
  std::filesystem::path discovery_written;
  // The record of the core that published itself in the file before this one, still running when
  // this one started: given back to it when this one stops.
  std::optional<std::string> discovery_before;
  std::int64_t last_discovery_check = 0;
  std::unique_ptr<net::WebSocketListener> listener;
  bool started = false;
  // What one poll took from the inbox. The two trade places, so neither is allocated again.
  std::vector<InboxItem> batch;
  // A failure no step handled in a frame run on a connection thread, for poll to raise: thrown on
  // from there it would abort the process, where from poll it ends the core as any other does.
  std::exception_ptr lent_failure;

  bool start(std::string& error);
  std::optional<net::HttpResponse> gate(const net::HttpRequest& request);
  bool poll(int period_ms, std::string& error);
  void run_item(InboxItem& item);
  void run_lent(InboxItem& item);
  bool finish_found();
  void finish_lent();
  void run_and_settle(InboxItem& item, const std::shared_ptr<net::WebSocketConnection>& sender);
  static constexpr std::chrono::milliseconds kSettleAfter{1};
  // Time quick commands have run since the process's size was last read. Only the holder of the
  // right to run commands touches it or `memory`, and the right changes hands under the inbox's lock.
  std::chrono::steady_clock::duration unsettled{};
  platform::FreeMemoryReturn memory;
  void upkeep_discovery();
  void teardown();
};

// ---- Server -------------------------------------------------------------------------------------

Server::Server(Registry& registry, Session& session, ServerOptions options)
    : impl_(std::make_unique<Impl>(registry, session, std::move(options))) {}

Server::~Server() { impl_->teardown(); }

bool Server::start(std::string& error) { return impl_->start(error); }
bool Server::poll(int period_ms, std::string& error) { return impl_->poll(period_ms, error); }
std::string Server::url() const {
  using namespace bus_server_detail;
  return "ws://127.0.0.1:" + std::to_string(impl_->discovery.port) + bus_path;
}
std::size_t Server::client_count() const { return impl_->roster.size(); }
bool Server::lends_its_turn() const { return impl_->roster.lent(); }
SummaryCounts Server::refusal_counts() const { return impl_->runner.counts(); }
void Server::cancel_held() { impl_->runner.cancel_held(); }
bool Server::flush(int timeout_ms) { return impl_->roster.flush(timeout_ms); }
const DiscoveryInfo& Server::discovery() const { return impl_->discovery; }
const std::filesystem::path& Server::discovery_file() const { return impl_->discovery_written; }

std::string session_summary_text(const SummaryCounts& c) {
  const std::uint64_t lookups = c.mesh_hits + c.mesh_misses;
  std::string text = "session summary: mesh cache ";
  if (lookups == 0) {
    text += "unused (nothing was tessellated)";
  } else {
    const std::uint64_t percent = (c.mesh_hits * 100 + lookups / 2) / lookups;
    text += std::to_string(c.mesh_hits) + " hits, " + std::to_string(c.mesh_misses) + " misses (" +
            std::to_string(percent) + "% of " + std::to_string(lookups) + " lookups)";
  }
  text += "; " + std::to_string(c.held) + " commands held by a pause, " + std::to_string(c.refused_paused) +
          " refused PAUSED_BY_USER, " + std::to_string(c.refused_model_changed) + " refused MODEL_CHANGED, " +
          std::to_string(c.refused_rate_limited) + " refused RATE_LIMITED";
  return text;
}

// ---- Start and gate -----------------------------------------------------------------------------

bool Server::Impl::start(std::string& error) {
  using namespace bus_server_detail;
  const int attempts = options.port == 0 ? 5 : 1;
  std::string last_failure;
  for (int attempt = 0; attempt < attempts && !listener; ++attempt) {
    net::PortReservation reservation;
    bool in_use = false;
    if (!reservation.reserve(options.port, last_failure, in_use)) {
      if (in_use) {
        error = bind_failure(last_failure);
        return false;
      }
      continue;
    }
    net::ListenerOptions listen_options;
    listen_options.port = reservation.port();
    listen_options.max_message_bytes = options.max_message_bytes;
    listen_options.frame_budget = {.per_connection = options.max_waiting_bytes,
                                   .own_share = options.own_waiting_bytes,
                                   .shared = options.max_total_waiting_bytes};
    listen_options.max_buffered_bytes = options.max_buffered_bytes;
    listen_options.max_total_buffered_bytes = options.max_total_buffered_bytes;
    listen_options.gate = [this](const net::HttpRequest& request) { return gate(request); };
    if (log.enabled()) listen_options.warn = [this](const std::string& text) { log.write(log::warning, "", text); };
    listen_options.on_connection = [this](std::shared_ptr<net::WebSocketConnection> socket) {
      return roster.attach(std::move(socket));
    };
    auto candidate = std::make_unique<net::WebSocketListener>(std::move(listen_options));
    if (candidate->listen(last_failure)) {
      discovery.port = candidate->port();
      listener = std::move(candidate);
    }
  }
  if (!listener) {
    error = bind_failure(last_failure);
    return false;
  }

  discovery.host = "127.0.0.1";
  discovery.pid = platform::current_pid();
  discovery.coreVersion = options.version_text;
  discovery.startedAt = utc_timestamp_now();
  try {
    discovery.token = random_hex(32);
  } catch (const std::exception& failure) {
    error = std::string("the session token could not be generated: ") + failure.what() +
            ". The bus will not start without one.";
    listener.reset();
    return false;
  }
  listener->start();

  if (options.write_discovery) {
    std::filesystem::path path =
        options.discovery_path.empty() ? discovery_file_path(environment_snapshot()) : options.discovery_path;
    std::string reason;
    discovery_before = running_core_record(path);
    if (!write_discovery_file(path, discovery, reason)) {
      error = "the discovery file could not be written (" + reason +
              "). Clients find the core through that file, so startup stops here. Check that " +
              path_to_utf8(path.parent_path()) + " is writable.";
      listener->stop();
      listener.reset();
      return false;
    }
    discovery_written = path;
  }
  runner.install_hooks();
  runner.session.work().pending_work.set_wake([this] { roster.wake(); });
  runner.session.work().pending_work.set_finish_here([this] { return roster.run_if_lent_here([this] { finish_lent(); }); });
  started = true;
  log.write(log::info, "", "bus listening on 127.0.0.1:" + std::to_string(discovery.port) + bus_path);
  return true;
}

std::optional<net::HttpResponse> Server::Impl::gate(const net::HttpRequest& request) {
  using namespace bus_server_detail;
  const std::string* upgrade = request.header("upgrade");
  if (request.method != "GET" || !upgrade || lower_ascii(*upgrade) != "websocket") {
    return make_text_response(400, "Bad Request",
                              std::string("kelvo-core speaks a WebSocket command bus at ") + bus_path + ".\n");
  }
  if (request.target != bus_path) {
    return make_text_response(404, "Not Found", std::string("The command bus is at ") + bus_path + ".\n");
  }
  const std::string* token = request.header(token_header);
  if (token && !token->empty() && constant_time_equal(*token, discovery.token)) return std::nullopt;
  log.write(log::warning, "", "handshake refused: bad or missing session token");
  return make_text_response(401, "Unauthorized",
                            std::string("Present the session token from the Kelvo discovery file in the ") +
                                token_header + " header.\n");
}

// ---- Poll (main thread) -------------------------------------------------------------------------

bool Server::Impl::poll(int period_ms, std::string& error) {
  if (!started) {
    error = "the bus was polled before start() succeeded";
    return false;
  }
  const CommandThreadScope here(CommandThreadRole::command_thread, &log);
  const bool ran_elsewhere = roster.take(batch, period_ms);
  if (lent_failure) std::rethrow_exception(std::exchange(lent_failure, nullptr));
  upkeep_discovery();
  for (InboxItem& item : batch) {
    // The reply is written from here as soon as it is made, also when more commands wait: the
    // socket takes a short reply in one call that costs less than handing it to the connection's
    // thread, and the hand-off's wake-up would stand in every waiting client's round trip. What
    // the socket does not take at once is still left to the connection's thread.
    run_and_settle(item, item.client->socket());
    if (log.kept_due()) log.write_kept();
  }
  if (!roster.waiting()) log.write_kept();
  // Once the replies are on their way: what quick commands built and let go, together, goes back to
  // the system once it has grown the process (see run_and_settle for the long ones). Its size is
  // read once quick commands have run a millisecond between them, the least it takes to write the
  // 64 MiB the hand-back waits for; not after every poll, which under many clients runs one or two
  // commands each.
  const bool ran = ran_elsewhere || !batch.empty();
  if (unsettled >= kSettleAfter) {
    memory.after_work();
    unsettled = {};
  }
  batch.clear();
  runner.session.work().render_router.expire_requests(runner.session.work().render_router.now());
  PendingWork& pending = runner.session.work().pending_work;
  const bool finished = finish_found();
  const bool idle = period_ms != 0 && !ran && !finished;
  // A whole period without a command: a quiet document's checkpoint.
  if (idle) {
    const auto wanted = [this] {
      return roster.waiting() || runner.session.work().pending_work.has_done() || (options.stopping && options.stopping());
    };
    runner.checkpoint_when_quiet(wanted);
  }
  // Each document left unchanged for a period has its road keep the states its next edit's rebuild
  // starts from, however busy the core is with others.
  if (!roster.waiting()) runner.keep_states_ahead(std::chrono::milliseconds(period_ms));
  // A period without a command and nothing beside the command thread: whatever the work since
  // let go goes back, once. Not while work runs beside, when a poll finds nothing to run each
  // time a long cut or rebuild holds a worker.
  if (idle && pending.pending_count() == 0) memory.on_quiet_spell();
  return true;
}

// What one item sends to `sender` leaves in one write when it is done. Then, if it ran long enough
// to have touched much memory and grew the process by it, what it let go goes back to the system
// before anything else runs, so a client that reads the core's memory after a later answer finds
// it handed back. A command of under a millisecond cannot have written the 64 MiB the hand-back
// waits for (that takes several): its time is only added up.
void Server::Impl::run_and_settle(InboxItem& item, const std::shared_ptr<net::WebSocketConnection>& sender) {
  const auto started_at = std::chrono::steady_clock::now();
  {
    RetiredStates retired;
    net::WriteBatch writes(sender.get());
    run_item(item);
  }
  const auto took = std::chrono::steady_clock::now() - started_at;
  if (took >= kSettleAfter) {
    memory.after_work();
  } else {
    unsettled += took;
    memory.note_work();
  }
}

void Server::Impl::run_item(InboxItem& item) {
  if (item.connected) {
    runner.handle_connect(item.peers);
  } else if (item.disconnected) {
    runner.handle_disconnect(item.client, item.peers);
  } else {
    runner.handle_frame(item.client, std::move(item.frame));
  }
}

// A frame run on the connection thread that read it, while poll waits: that thread is the one
// that runs commands until it is done, and it writes the reply itself, as poll does for the last
// item of a batch; should the command run long, poll's thread reads that connection meanwhile. The
// command's log line is kept: the client's next frame would otherwise wait behind its writes. Poll
// writes kept lines when it returns, at most a slice of its wait after the command; a run of quick
// commands writes them once they are due.
void Server::Impl::run_lent(InboxItem& item) {
  const CommandThreadScope here(CommandThreadRole::lent, &log);
  try {
    run_and_settle(item, item.client->socket());
    if (log.kept_due()) log.write_kept();
  } catch (...) {
    lent_failure = std::current_exception();
  }
}

// What the workers found is answered in the order it was found, by the holder of the right to run
// commands: here after each poll's batch, or by the worker that found it while poll waits.
bool Server::Impl::finish_found() {
  PendingWork& pending = runner.session.work().pending_work;
  const bool finished =
      pending.has_done() && pending.finish_done([this](std::string_view client) { return roster.connected(client); }) > 0;
  // Work done beside the command thread let its peak go on a worker's heap: it goes back to the
  // system once the answers are out, as a long command's does.
  if (finished) memory.after_work();
  // A client's own frames sent after its change run once it has been finished.
  if (finished && !runner.waiting_turn.empty()) runner.run_waiting_turns();
  return finished;
}

// On the worker that found an answer, with the right lent to it: the finish goes out from there,
// sparing the command thread a wake-up for it. Its log lines are kept as a lent frame's are.
void Server::Impl::finish_lent() {
  const CommandThreadScope here(CommandThreadRole::lent, &log);
  try {
    finish_found();
    if (log.kept_due()) log.write_kept();
  } catch (...) {
    lent_failure = std::current_exception();
  }
}

void Server::Impl::upkeep_discovery() {
  if (discovery_written.empty()) return;
  const std::int64_t now = steady_ns();
  if (last_discovery_check != 0 && now - last_discovery_check < 2'000'000'000) return;
  last_discovery_check = now;
  const DiscoveryUpkeep upkeep = discovery_upkeep(discovery_written, discovery);
  if (upkeep == DiscoveryUpkeep::kept) return;
  std::string reason;
  if (write_discovery_file(discovery_written, discovery, reason)) {
    log.write(log::info, "", (upkeep == DiscoveryUpkeep::missing
                                  ? "the discovery file was missing and has been written again: "
                                  : "the discovery file named a core that has ended, and names this one again: ") +
                                 path_to_utf8(discovery_written));
  } else {
    log.write(log::info, "", std::string("the discovery file ") +
                                 (upkeep == DiscoveryUpkeep::missing ? "is missing" : "names a core that has ended") +
                                 " and could not be written again (" + reason +
                                 "); a second Kelvo launch will not find this core.");
  }
}

void Server::Impl::teardown() {
  log.write_kept();
  runner.session.work().pending_work.set_finish_here({});
  runner.session.work().pending_work.set_wake({});
  runner.remove_hooks();
  roster.close_inbox();
  if (listener) listener->stop();
  listener.reset();
  roster.clear();
  std::error_code ec;
  if (discovery_written.empty() || !std::filesystem::exists(std::filesystem::symlink_status(discovery_written, ec))) {
    return;
  }
  if (!discovery_file_names(discovery_written, discovery)) {
    // Another core on the same data folder wrote its own since: removing it would hide that core.
    log.write(log::info, "", "the discovery file at " + path_to_utf8(discovery_written) +
                           " now names another core and is left in place");
    return;
  }
  // The core this one took the file from still runs: it is found through the file again at once,
  // not only once its own check finds the file gone.
  std::string reason;
  if (discovery_before && names_running_core(*discovery_before) &&
      write_discovery_text(discovery_written, *discovery_before, reason)) {
    log.write(log::info, "", "the discovery file at " + path_to_utf8(discovery_written) +
                           " names again the core that published itself there before this one");
  } else if (!remove_file_retrying(discovery_written)) {
    log.write(log::warning, "", "could not remove the discovery file at " + path_to_utf8(discovery_written) +
                              "; another process is holding it open. Delete it by hand if the next launch is "
                              "slow to find the core.");
  }
}

}  // namespace kelvo::bus
