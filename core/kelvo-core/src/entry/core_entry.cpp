/*
 * Runs the core from its command line to its exit code. run_core parses the arguments, answers
 * those that need no core, prepares the process and hands over to one Core. Its run() fills the
 * registry and the session, opens the log and the journal, starts the bus server and polls it
 * until a stop is requested, a poll fails, or the launcher is gone with no client left. The log
 * opens before whatever reports through it, and the journal before the server, whose options
 * capture it. On the way out, pending work is joined and the server destroyed before the journal
 * is kept or discarded.
 */
#include "core_entry.hpp"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <optional>
#include <vector>

#include "base/build_info.hpp"
#include "base/credential_store.hpp"
#include "base/console.hpp"
#include "base/platform.hpp"
#include "base/journal.hpp"
#include "base/files.hpp"
#include "base/journal_reader.hpp"
#include "base/log.hpp"
#include "base/process.hpp"
#include "bus/bus_server.hpp"
#include "bus/schema/registry.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "commands/command_families.hpp"
#include "kernel/kernel.hpp"
#include "kernel/operation_budget.hpp"
#include "preference_store.hpp"
#include "render_worker.hpp"
#include "settings_files.hpp"
#include "shortcut_store.hpp"

namespace kelvo::entry {

namespace fs = std::filesystem;

namespace {

// The stop and launcher flags are looked at between polls, so a longer wait here can make the core
// slower to notice either.
constexpr int poll_period_ms = 50;
constexpr int flush_limit_ms = 500;
// How long the work beside the command thread has to end once it is asked to stop: the core is
// gone within seconds of a stop, as a launcher that stops it waits no longer.
constexpr auto work_end_limit = std::chrono::seconds(3);

// One whole line per call, so lines from the bus's threads never interleave.
void print_line(std::FILE* stream, const std::string& text) {
  std::fputs((text + "\n").c_str(), stream);
}

// A record as the console shows it, line feed included.
std::string problem_line(const std::string& text) { return "kelvo-core: " + text + "\n"; }

// Does not look at --quiet: the caller decides. Messages that must be seen even then, such as a
// log that cannot be opened or a bus that cannot start, come here directly.
void print_problem(const std::string& text) { std::fputs(problem_line(text).c_str(), stderr); }

// Takes the text only if strtoul reads it to its very end, so "12x", "abc" and a missing value are
// refused. "0" parses but is refused as well, since 0 in parent_pid means that there is no
// launcher to watch.
bool read_parent_pid(const char* text, std::uint32_t& pid) {
  if (text == nullptr || *text == '\0') return false;
  char* end = nullptr;
  unsigned long value = std::strtoul(text, &end, 10);
  if (end == text || *end != '\0') return false;
  pid = static_cast<std::uint32_t>(value);
  return pid != 0;
}

// An exit code means the program is done; nullopt means the core should run. A bad option is
// looked at first, so "--help --bogus" exits with 2 and prints no help, and --help wins over
// --version when both are given.
std::optional<int> answer_early(const CommandLineOptions& options) {
  if (options.bad_option) {
    std::fputs(("kelvo-core: unknown option '" + options.bad_option_text + "'.\n"
                "Run 'kelvo-core --help' to see the supported options.\n").c_str(),
               stderr);
    return exit_bad_command_line;
  }
  if (options.help) {
    std::fputs(usage_text().c_str(), stdout);
    return exit_normal;
  }
  if (options.version) {
    print_line(stdout, build_info().id);
    return exit_normal;
  }
  return std::nullopt;
}

// The process-wide set-up before anything is built; an exit code when the core cannot go on.
std::optional<int> prepare_process(const CommandLineOptions& options) {
  const std::string_view data_folder_name = baked_data_folder_name();
  // Must come before Core is constructed, as its constructor takes the environment snapshot that
  // the settings, log and journal places are worked out from. The last argument, 1, replaces an
  // inherited value; with the name "Kelvo" an inherited value is left as it is.
  if (data_folder_name != "Kelvo") ::setenv("KELVO_DATA_DIR_NAME", std::string(data_folder_name).c_str(), 1);
  // Faults inside the geometry kernel become refusals; the stop signals are installed after it.
  kernel::install_fault_handlers();
  console::install_console_control();
  platform::keep_freed_memory_for_reuse();
  if (options.parent_pid != 0) {
    std::string reason;
    // A launcher that cannot be watched ends the start here: the core would otherwise run on with
    // nothing to tell it that its launcher has gone.
    if (!console::watch_launcher(options.parent_pid, reason)) {
      std::fputs(("kelvo-core: --parent-pid " + std::to_string(options.parent_pid) + ": " + reason +
                  ".\nPass the pid of the process that launched this core, or omit the flag.\n").c_str(),
                 stderr);
      return exit_bad_command_line;
    }
  }
  return std::nullopt;
}

// Gives texts such as "commands=120" or "safe-mode=off" for the log's first line. The count is
// taken from the registry as it stands, so the commands must be registered before this is called.
std::vector<std::string> start_facts(const bus::Registry& registry, bool safe_mode) {
  std::vector<std::string> facts = {"commands=" + std::to_string(registry.size())};
  for (const bus::ComponentVersion& component : bus::component_versions(registry)) {
    facts.push_back(std::string(component.name) + (component.enabled ? "=on" : "=off"));
  }
  facts.push_back(safe_mode ? "safe-mode=on" : "safe-mode=off");
  return facts;
}

// Everything `main` owns for the run, created in this order and released in the reverse.
class Core {
public:
  Core(const CommandLineOptions& options, const std::function<void(bus::Registry&)>& more_commands,
       const std::function<void(bus::Session&)>& prepare_session)
      : options_(options),
        more_commands_(more_commands),
        prepare_session_(prepare_session),
        env_(environment_snapshot()),
        level_(log::level_from_env(env_)) {}
  // The notes go to the journal, which goes before this returns.
  ~Core() { files::note_temporaries_with(nullptr); }
  Core(const Core&) = delete;
  Core& operator=(const Core&) = delete;

  // The order matters. open_log reports the number of registered commands; the stores capture
  // logger_ as it is at that moment; prepare_session_ comes after the settings are filled, so it
  // can replace them, but before the journal and renderer hooks, which overwrite whatever it put
  // in their place. When the bus does not start, shut_down is skipped altogether, so the journal
  // is not discarded.
  int run() {
    kernel::set_default_operation_time_limit(kernel::operation_time_limit_from(env_));
    build_registry();
    open_log();
    load_user_stores();
    load_catalogs();
    store_settings_places();
    if (prepare_session_) prepare_session_(session_);
    open_journal();
    // Shared by the hook that is handed it and by main_loop, which looks through it for a renderer
    // still running. main_loop dereferences it without a check, so it has to exist before the loop
    // begins.
    holder_ = std::make_shared<process::Background>();
    session_.settings().render_worker_start = render_worker_hook(holder_, logger_);
    // Only raises the flag. The poll under way carries on, main_loop then leaves with exit_normal,
    // and shut_down still gets its chance to send out the last replies.
    session_.settings().stop_core = [] { console::stop_requested.store(true); };
    if (!start_bus()) return exit_bus_failed;
    const int exit_code = main_loop();
    shut_down(exit_code);
    return exit_code;
  }

private:
  void build_registry() {
    bus::register_command_families(registry_, {.allow_remote_shutdown = options_.allow_remote_shutdown});
    if (more_commands_) more_commands_(registry_);
  }

  // open_log keeps a logger that reported an error, so a non-null logger_ alone does not mean that
  // there is a log file to point the session at.
  bool log_is_usable() const { return logger_ && logger_->last_error().empty(); }

  // Does nothing when logging is off and logger_ is null, so the methods here need no check. The
  // callbacks given to the session and the server hold their own copy of the pointer and test it
  // themselves.
  void log(int level, const std::string& message) const {
    if (logger_) logger_->log(level, message);
  }

  // A warning from start-up: to the log, and to the console unless quiet.
  void warn(const std::string& message) const {
    log(log::warning, message);
    if (!options_.quiet) print_problem(message);
  }

  void open_log() {
    // Leaves logger_ null for the whole run, which everything that logs here has to allow for.
    if (!log::logging_enabled(env_)) return;
    log::LogOptions log_options;
    log_options.name = "core";
    // 5 x 1024 x 1024 bytes, that is 5 MiB.
    log_options.max_bytes = 5'242'880;
    log_options.keep = 5;
    log_options.level = level_;
    logger_ = std::make_shared<log::Logger>(std::move(log_options));
    // A failure is printed even with --quiet, while the place of the log is mere progress and is
    // not. The logger is kept in both cases.
    if (!logger_->last_error().empty()) {
      print_problem(logger_->last_error());
    } else if (!options_.quiet) {
      print_problem("logging to " + path_to_utf8(logger_->path()));
    }
    logger_->log(log::info, log::start_line("kelvo-core", build_info().id, build_info().build,
                                            start_facts(registry_, options_.safe_mode), logger_->level()));
  }

  void load_user_stores() {
    const fs::path preferences = settings::preferences_file_path(env_);
    for (const std::string& warning : settings::load_preferences(session_.settings().preferences, preferences)) warn(warning);
    // Set after the load, and holding copies of the path and the logger. With a null logger
    // captured, a failed save would go unreported for the rest of the run, which is why open_log
    // comes first. The callback returns nothing, so whoever changed a preference is not told of a
    // failed save; only the log is.
    session_.settings().on_preferences_changed = [preferences, logger = logger_](const bus::Preferences& store) {
      std::string problem = settings::save_preferences(store, preferences);
      if (!problem.empty() && logger) logger->log(log::warning, problem);
    };
    const fs::path shortcuts = settings::shortcuts_file_path(env_);
    for (const std::string& warning : settings::load_shortcuts(session_.settings().shortcuts, shortcuts)) warn(warning);
    session_.settings().on_shortcuts_changed = [shortcuts, logger = logger_](const bus::Shortcuts& store) {
      std::string problem = settings::save_shortcuts(store, shortcuts);
      if (!problem.empty() && logger) logger->log(log::warning, problem);
    };
  }

  // Safe mode reads them too: a broken overlay only costs the rows it breaks.
  void load_catalogs() {
    // The session's catalogs are shared and const, so the overlays are read into a copy, and the
    // finished set then replaces the pointer in one step. The session must already hold a set,
    // since the pointer is dereferenced here unchecked.
    catalog::Catalogs loaded = *session_.settings().catalogs;
    for (const std::string& warning : catalog::load_catalogs(env_, loaded)) warn(warning);
    session_.settings().catalogs = std::make_shared<const catalog::Catalogs>(std::move(loaded));
  }

  void store_settings_places() {
    session_.settings().recent_file = settings::recent_file_path(env_);
    session_.settings().thumbnails_file = settings::thumbnails_file_path(env_);
    session_.settings().shape_index_file = settings::shape_index_path(env_);
    session_.settings().fit_calibrations_file = settings::fit_calibrations_file_path(env_);
    session_.settings().printers_file = settings::printers_file_path(env_);
    session_.settings().credentials = platform::secret_service_store();
    session_.settings().templates_folder = settings::templates_folder_path(env_);
    session_.settings().build = build_info();
    session_.settings().log_level = level_;
    // With logging off or the log file failed, the setting keeps the value the session was built
    // with.
    if (log_is_usable()) session_.settings().log_file = logger_->path();
  }

  // False in two different situations: journal_ is null in safe mode or with the journal disabled,
  // and it is set but carries a failure text when opening went wrong. Either way the core runs on,
  // gives the server no journal sink and has nothing to settle at the end.
  bool journal_is_usable() const { return journal_ && journal_->failure().empty(); }

  // Safe mode leaves before the folder is even stored or listed, so a broken journal folder cannot
  // get in the way of the start. With the journal merely disabled the session still learns the
  // folder, but no writer is opened and no earlier journals are counted.
  void open_journal() {
    if (options_.safe_mode) return;
    const fs::path folder = journal::folder(env_);
    session_.settings().journal_folder = folder;
    if (!journal::enabled(env_)) return;
    journal::Options journal_options;
    journal_options.coreVersion = build_info().id;
    journal_ = journal::open(journal_options);
    session_.settings().journal_file = journal_->path();
    if (!journal_->failure().empty()) print_problem(journal_->failure());

    if (journal_is_usable()) {
      // This callback is held outside Core and carries a raw pointer to the writer, so it has to
      // be taken back before journal_ is destroyed. settle_journal does so on an ordinary end, and
      // ~Core covers a run that never reached it, such as a failed bus start.
      files::note_temporaries_with(
          [writer = journal_.get()](const fs::path& temporary) { writer->note_temporary(temporary); });
      session_.settings().keep_journal_texts = [writer = journal_.get()](json& value) {
        return writer->keep_texts_ahead(value);
      };
    }
    std::string problem;
    // Comes after the journal is opened, because the new file lies in the same folder and its path
    // is needed to leave it out of the count.
    const std::size_t left_behind = count_left_behind_journals(folder, journal_->path(), problem);
    if (!problem.empty()) warn(problem);
    if (left_behind != 0) {
      log(log::warning, std::to_string(left_behind) + " journal(s) from a previous session were left behind in " +
                            path_to_utf8(folder) +
                            "; that session did not shut down cleanly. Call query.recovery to list them and "
                            "doc.recover to replay one; nothing is replayed automatically.");
    }
  }

  bus::ServerOptions server_options() {
    bus::ServerOptions server_options;
    // Port 0 lets the system pick a free one, so several cores can run side by side. The real
    // address is known only once the server has started, and start_bus prints it from there.
    server_options.port = 0;
    server_options.write_discovery = true;
    server_options.version_text = build_info().id;
    server_options.log_sink = [logger = logger_, quiet = options_.quiet,
                               level = level_](std::span<const log::Record> records) {
      // The logger is handed the whole batch; the filter by level below applies to the console
      // alone. The lines that pass are gathered into one string so that a batch reaches stderr in
      // a single call.
      if (logger) logger->write(records);
      if (quiet) return;
      std::string text;
      for (const log::Record& record : records) {
        if (record.level >= level) text += problem_line(record.message);
      }
      std::fputs(text.c_str(), stderr);
    };
    server_options.min_log_level = level_;
    // Decided once, as the server is built: without a usable journal at this point, the server has
    // neither a sink nor a checkpoint interval for the whole run.
    if (journal_is_usable()) {
      // The bus hands over records whose secrets are already redacted.
      server_options.journal_sink = [writer = journal_.get(), logger = logger_,
                                     quiet = options_.quiet](std::span<const journal::Record> records) {
        journal::Appended appended = writer->append(records);
        const std::string journal = path_to_utf8(writer->path());
        // Said once for a spell of failures, each refused command's own line aside. A checkpoint
        // only spares a recovery a replay: one that cannot be written refuses nothing.
        if (appended.failing_began) {
          // A failed checkpoint is tested first, since it refuses nothing; kept_beside is looked
          // at only when the failure lies in the records themselves. The three texts promise
          // different things to the user, so they have to change together with what the bus
          // refuses.
          const std::string text =
              appended.checkpoints
                  ? "a checkpoint could not be written to the journal " + journal + ": " + appended.failure +
                        "; changes are still journaled, and until a checkpoint can be, a recovery replays every line "
                        "since the last one written"
                  : appended.kept_beside
                  ? "the journal " + journal + " could not be written: " + appended.failure +
                        "; until it can be, each change that brings in bytes it keeps beside the journal (an "
                        "import, a file opened) is refused and undone, while other changes, reads and moves between "
                        "tabs go on"
                  : "the journal " + journal + " could not be written: " + appended.failure +
                        "; until it can be, every change to a document is refused and undone, while reads and "
                        "moves between tabs go on (those are journaled once it can be)";
          if (logger) logger->log(log::error, text);
          if (!quiet) print_problem(text);
        }
        // The recovery goes to the log alone, even without --quiet.
        if (appended.failing_ended && logger) {
          logger->log(log::info, appended.checkpoints ? "checkpoints are written to the journal " + journal + " again"
                                                      : "the journal " + journal + " is written again");
        }
        return appended;
      };
      server_options.checkpoint_lines = journal::checkpoint_lines(env_);
    }
    server_options.rate_limit = true;
    // An emptied bucket is full again after 300 / 100 = 3 seconds. A burst of up to 300 passes at
    // once, and a steady flow is held to 100 per second.
    server_options.bucket_capacity = 300;
    server_options.refill_per_second = 100;
    server_options.stopping = [] { return console::stop_requested.load(); };
    return server_options;
  }

  bool start_bus() {
    server_ = std::make_unique<bus::Server>(registry_, session_, server_options());
    std::string error;
    if (!server_->start(error)) {
      print_problem(error);
      std::fflush(stderr);
      // The journal stays behind as the record of a session that did not start.
      server_.reset();
      return false;
    }
    if (!options_.quiet) {
      print_line(stdout, "kelvo-core " + build_info().id + (options_.safe_mode ? " (safe mode)" : "") +
                             " listening on " + server_->url());
      // When stdout is a pipe it is fully buffered, and a launcher waiting for this line would not
      // see it until much later without the flush.
      std::fflush(stdout);
    }
    return true;
  }

  int main_loop() {
    while (!console::stop_requested.load()) {
      std::string error;
      if (!server_->poll(poll_period_ms, error)) {
        std::fputs(("kelvo-core: the command bus failed: " + error +
                    "\nRestart Kelvo; if it recurs, run with --safe-mode and send the log.\n").c_str(),
                   stderr);
        return exit_bus_failed;
      }
      // Without --parent-pid nothing is watched, and each round ends here. Once the launcher has
      // ended, the checks below run after every poll, so a renderer that a remaining client starts
      // later is ended too.
      if (!console::launcher_ended.load()) continue;
      // The headless renderer is a client like any other: it must not keep an orphaned core alive.
      if (process::process_still_running(*holder_)) holder_->terminate();
      if (server_->client_count() != 0 && !launcher_end_said_) {
        // Said once, so that whoever watches the log knows why the core stays: a client still works.
        launcher_end_said_ = true;
        log(log::info, "the process that launched this core (pid " + std::to_string(options_.parent_pid) +
                           ") has ended; the core leaves once its last client has");
      }
      // The renderer terminated just above may still be counted as a client. The loop then simply
      // goes round again, and leaves after a later poll in which the count has dropped to 0.
      if (server_->client_count() == 0) {
        const std::string text = "the process that launched this core (pid " + std::to_string(options_.parent_pid) +
                                 ") has ended and no client is connected; exiting and keeping the journal";
        log(log::warning, text);
        if (!options_.quiet) print_problem(text);
        return exit_launcher_ended;
      }
    }
    return exit_normal;
  }

  // Adds the session's own cache figures to those of each open document: 10 hits in the session
  // and 3 and 4 in two documents give 17. It reads server_ for the refusals, so it must be called
  // before the server is destroyed.
  bus::SummaryCounts summary_counts() const {
    bus::SummaryCounts counts = server_->refusal_counts();
    counts.mesh_hits = session_.mesh_cache_hits;
    counts.mesh_misses = session_.mesh_cache_misses;
    for (const bus::DocumentSlot& slot : session_.documents) {
      if (!slot.document) continue;
      counts.mesh_hits += slot.document->mesh_cache().hits;
      counts.mesh_misses += slot.document->mesh_cache().misses;
    }
    return counts;
  }

  // Every pending command is answered and its work asked to stop, the replies go out, and each
  // worker is joined before anything its work uses (the commands, the session) goes. Work that
  // does not end in time is left to the process's end: the journal is settled as for any stop,
  // then the core leaves at once, destroying nothing under it.
  void shut_down(int exit_code) {
    server_->cancel_held();
    log(log::info, bus::session_summary_text(summary_counts()));
    // Unsent bytes do not change the exit code or hold up the rest; after this limit the shutdown
    // goes on.
    if (!server_->flush(flush_limit_ms) && !options_.quiet) {
      print_problem("shutting down with bytes still unsent; a client may see a dropped connection rather than its "
                    "last reply.");
    }
    const bool joined = session_.work().pending_work.join(work_end_limit);
    // Destroyed before the journal is settled: its sink writes through the raw writer pointer, and
    // the count of recorded commands should be read when the server can add no more.
    server_.reset();
    settle_journal(exit_code);
    if (!joined) {
      const std::string text = "work beside the command thread had not ended " +
                               std::to_string(work_end_limit.count()) +
                               " s after it was asked to stop; the core leaves without waiting for it";
      log(log::warning, text);
      if (!options_.quiet) print_problem(text);
    }
    // The other exit codes have already had their reason reported in main_loop.
    if (exit_code == exit_normal && !options_.quiet) print_problem("shutting down");
    // Needed ahead of _Exit, which need not write out buffered stdio text and runs no destructors.
    // That is also why _Exit is used: returning would destroy the session and the registry while
    // the unfinished work may still be using them.
    std::fflush(nullptr);
    if (!joined) std::_Exit(exit_code);
  }

  // With exit_normal and 2 documents holding unsaved work the journal is kept and the user told,
  // even with --quiet; with exit_normal and none it is discarded. Any other exit code keeps it
  // whatever the documents hold, so that the session can be recovered.
  void settle_journal(int exit_code) {
    files::note_temporaries_with(nullptr);
    if (!journal_is_usable()) return;
    const std::string count = std::to_string(journal_->recorded_count());
    // A stop asked for by a signal or a closed terminal is as clean as any other, but the journal
    // is the only copy of work not yet saved: it stays until that work is saved or recovered.
    const std::size_t unsaved = documents_with_unsaved_work();
    if (exit_code == exit_normal && unsaved > 0) {
      const std::string text = "kept the journal: " + std::to_string(unsaved) +
                               (unsaved == 1 ? " document holds" : " documents hold") +
                               " unsaved work; doc.recover brings them back";
      log(log::warning, text);
      log(log::info, "journal kept at " + path_to_utf8(journal_->path()) + " (" + count + " command(s))");
      print_problem(text);
    } else if (exit_code == exit_normal) {
      log(log::info, "journal: " + count + " command(s) recorded, discarded on a clean shutdown");
      journal_->discard();
    } else {
      log(log::warning, "journal kept at " + path_to_utf8(journal_->path()) + " (" + count +
                            " command(s)): this core did not shut down cleanly");
    }
  }

  // Counts documents, not authors: one changed by two authors adds 1. An empty slot or one marked
  // held adds nothing, so it cannot by itself keep the journal.
  std::size_t documents_with_unsaved_work() const {
    std::size_t count = 0;
    for (const bus::DocumentSlot& slot : session_.documents) {
      if (slot.document && !slot.held && !slot.unsaved_authors.empty()) ++count;
    }
    return count;
  }

  const CommandLineOptions options_;
  // Held by value, so the functions given to run_core are copied and not referred to.
  const std::function<void(bus::Registry&)> more_commands_;
  const std::function<void(bus::Session&)> prepare_session_;
  // Must stay declared before level_, which the constructor works out from it: members are
  // initialised in the order of declaration, not in that of the initialiser list.
  const EnvSnapshot env_;
  const int level_;
  bus::Registry registry_;
  bus::Session session_;
  std::shared_ptr<log::Logger> logger_;
  std::unique_ptr<journal::Writer> journal_;
  std::shared_ptr<process::Background> holder_;
  // Declared after all it uses, so that it is destroyed before them: it is given registry_ and
  // session_, and its sinks point into journal_. A new member that the server uses belongs above
  // this line.
  std::unique_ptr<bus::Server> server_;
  bool launcher_end_said_ = false;
};

}  // namespace

// Neither prints nor stops at an error: it notes a bad argument and reads on, leaving the verdict
// to answer_early. With "--foo --bar", the text kept is "--bar".
CommandLineOptions parse_command_line(int argc, const char* const* argv) {
  CommandLineOptions options;
  for (int i = 1; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (argument == "--safe-mode") {
      options.safe_mode = true;
    } else if (argument == "--version" || argument == "-V") {
      options.version = true;
    } else if (argument == "--help" || argument == "-h") {
      options.help = true;
    } else if (argument == "--quiet" || argument == "-q") {
      options.quiet = true;
    } else if (argument == "--allow-remote-shutdown") {
      options.allow_remote_shutdown = true;
    } else if (argument == "--parent-pid") {
      const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
      // "--parent-pid 4242" uses up both arguments. "--parent-pid --quiet" is noted as bad, and
      // --quiet still takes effect on the next round. With "--parent-pid abc" the next round finds
      // "abc" unknown too, and that is the text finally reported.
      if (read_parent_pid(value, options.parent_pid)) {
        ++i;
      } else {
        // The value is not consumed: it is looked at again as an argument of its own.
        options.bad_option = true;
        options.bad_option_text = "--parent-pid " + std::string(value ? value : "");
      }
    } else {
      options.bad_option = true;
      options.bad_option_text = std::string(argument);
    }
  }
  return options;
}

// Nothing ties this text to parse_command_line or to the code that reads the environment: an
// option added or changed there has to be described here by hand.
std::string usage_text() {
  return "kelvo-core " + build_info().version +
         " \u2014 Kelvo geometry core\n"
         "\n"
         "Usage: kelvo-core [options]\n"
         "\n"
         "Options:\n"
         "  --safe-mode   Start without the command journal, and without the GPU and\n"
         "                plugin paths once those exist. Use this when a document, a\n"
         "                driver or the journal directory is stopping the core starting.\n"
         "  -q, --quiet   Do not write progress lines to stdout.\n"
         "  --allow-remote-shutdown\n"
         "                Register the core.shutdown command, so whoever launched this\n"
         "                core can stop it gracefully over the bus (SIGINT and SIGTERM\n"
         "                stop it gracefully too, for a launcher that can send them).\n"
         "                Off by default: with it on, anything that can reach the bus \u2014\n"
         "                including an AI through kelvo-mcp \u2014 can end the session, and\n"
         "                the core holds unsaved work. Pass it from a launcher, not by\n"
         "                habit.\n"
         "  --parent-pid <pid>\n"
         "                Exit once that process has ended and the last client has\n"
         "                disconnected, keeping the command journal so the session can\n"
         "                be recovered. A launcher passes its own pid, so a window that\n"
         "                is killed cannot leave its core behind.\n"
         "  -V, --version Print the version and exit.\n"
         "  -h, --help    Print this help and exit.\n"
         "\n"
         "Environment:\n"
         "  KELVO_LOG_DIR Write the rotating log somewhere other than the logs folder\n"
         "                of the data folder ($APPDATA/Kelvo, else\n"
         "                $XDG_CONFIG_HOME/Kelvo, else ~/.config/Kelvo).\n"
         "  KELVO_LOG=off Write no log file at all.\n"
         "  KELVO_LOG=<level>\n"
         "                debug, info (the default), warn or error. At the default\n"
         "                level command arguments are never written to the log, so\n"
         "                \"send me your logs\" stays a safe thing to ask; debug adds\n"
         "                one line per command carrying its arguments, for the case\n"
         "                where the parameters are the evidence. The startup banner\n"
         "                reports the level actually in force.\n"
         "  KELVO_JOURNAL_DIR\n"
         "                Write the command journal somewhere other than the journal\n"
         "                folder of the data folder.\n"
         "  KELVO_JOURNAL=off\n"
         "                Keep no command journal. Same effect as --safe-mode's half.\n";
}

std::size_t count_left_behind_journals(const fs::path& folder, const fs::path& own, std::string& problem) {
  std::vector<fs::path> journals;
  try {
    // Only a filesystem error is turned into a message; other exceptions pass through to the
    // caller. `problem` is written on failure alone, so the caller must hand it in empty to tell
    // the two apart.
    journals = journal::list_journals(folder);
  } catch (const fs::filesystem_error& failure) {
    problem = "could not list the journal folder " + path_to_utf8(folder) + " (" + failure.code().message() +
              "); journals an earlier session may have left behind there were not counted";
    return 0;
  }
  std::size_t count = 0;
  for (const fs::path& path : journals) {
    // A journal whose writer still holds its lock belongs to a core running now, not to one that stopped.
    if (path == own || journal::file_in_use(path)) continue;
    ++count;
    // What that session was writing when it ended is garbage beside its targets: its own notes
    // name each file, so no folder is searched, and it goes whether or not the session is recovered.
    const journal::JournalFile noted = journal::read_noted_temporaries(path);
    for (const fs::path& temporary : noted.temporaries) {
      files::clear_temporary_of_ended(temporary, static_cast<std::int64_t>(noted.pid));
    }
  }
  return count;
}

int run_core(int argc, const char* const* argv, const std::function<void(bus::Registry&)>& more_commands,
             const std::function<void(bus::Session&)>& prepare_session) {
  const CommandLineOptions options = parse_command_line(argc, argv);
  // Comes before any set-up, so --help and --version install no handlers, open no log and create
  // no journal.
  if (std::optional<int> answered = answer_early(options)) return *answered;
  if (std::optional<int> refused = prepare_process(options)) return *refused;
  Core core(options, more_commands, prepare_session);
  return core.run();
}

}  // namespace kelvo::entry
