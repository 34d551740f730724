// query.diagnostics: the tail of this core's own log file, optionally only the records of one bus
// command, so a client can see what the core did without being on the machine. The log never holds
// a secret in the clear (arguments pass the redaction step before they are written), so its lines
// are handed out as they are.
#include "base/log.hpp"
#include "base/platform.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"

namespace kelvo::bus {
namespace query_diagnostics_detail {

constexpr std::int64_t default_log_lines = 200;

struct DiagnosticsArguments {
  IntegerField lines{"lines", "How many records to return, newest kept. Default 200.",
                     {.minimum = 1, .maximum = 1000}};
  TextField command_id{"commandId",
                       "Keep only records carrying this bus command id. Records with no command in scope are never "
                       "kept by a filter."};
};

Outcome core_log_query(Context& context) {
  const DiagnosticsArguments& arguments = argument_fields<DiagnosticsArguments>();
  const Session& session = *context.session;
  log::ReadBackQuery filter;
  filter.max_lines = static_cast<std::uint64_t>(arguments.lines.find(context.args).value_or(default_log_lines));
  filter.command_id = arguments.command_id.find(context.args).value_or("");
  // Ids restart at every launch and the file is shared by every core: one id means this process's.
  if (!filter.command_id.empty()) filter.pid = platform::current_pid();
  if (session.write_held_log) session.write_held_log();
  log::ReadBackResult tail = log::read_back(session.settings().log_file, filter);

  const bool has_file = !session.settings().log_file.empty();
  return Outcome::success(
      {{"path", has_file ? json(path_to_utf8(session.settings().log_file)) : json(nullptr)},
       {"process", has_file ? json(path_to_utf8(session.settings().log_file.stem())) : json(nullptr)},
       {"level", log::level_word(session.settings().log_level)},
       {"lines", std::move(tail.lines)},
       {"matched", tail.matched},
       {"failure", tail.error.empty() ? json(nullptr) : json(tail.error)}});
}

}  // namespace query_diagnostics_detail

CommandDef query_diagnostics() {
  using namespace query_diagnostics_detail;
  const DiagnosticsArguments& arguments = argument_fields<DiagnosticsArguments>();
  return {
      .name = "query.diagnostics",
      .summary =
          "The tail of this core's own log file, so a client can see what the core did without being on the "
          "machine. `lines` is the newest records OLDEST FIRST, so printing them straight down the page is the right "
          "order; `matched` says how many records the whole file held, so a caller can tell a complete answer from a "
          "window onto a longer one. Pass `commandId` to keep only the records belonging to one command - the same "
          "`id` the bus envelope carries and every line records, which is what lets one modelling step be followed "
          "here and in the mcp and host logs by one string; it keeps only this core process's records, because ids "
          "restart at every launch and the file is shared by every core that has run on this machine. An empty "
          "`commandId` filters nothing, exactly as an absent one does. `level` is the lowest level this process "
          "actually writes: a record quieter than it was never written, so an answer that looks empty is explained "
          "by this field and not by a missing event, and the fix is to restart the core with KELVO_LOG=debug. `path` "
          "and `process` name the file these lines came from, and `path` is null on a core started with KELVO_LOG=off "
          "or one whose logger could not open a file - both are a core running normally with nothing to show, so "
          "this answers rather than fails. Only the current file is read, never the rolled `core.1.log` and its "
          "siblings. It says nothing about the open document and never fails.",
      .schema = object_schema({arguments.lines, arguments.command_id}),
      .readOnly = true,
      .handler = core_log_query,
      .command_class = CommandClass::other,
      .road = Road::session,
  };
}

}  // namespace kelvo::bus
