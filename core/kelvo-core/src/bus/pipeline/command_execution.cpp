// The road of one command from its text frame to its answer: envelope checks, rate limit, registry,
// the arguments' preparation, then hold or run, and what a run records in the timeline and the
// journal.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <string>

#include "api/finite_results.hpp"
#include "base/build_info.hpp"
#include "base/journal_reader.hpp"
#include "base/redaction.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/command/recording.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_settings.hpp"
#include "bus/session/session_work.hpp"
#include "kelvo/json.hpp"
#include "kelvo/messages.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/command_runner.hpp"
#include "pipeline/held_documents.hpp"
#include "pipeline/reply.hpp"
#include "pipeline/timeline_entry.hpp"
#include "replay/checkpoint.hpp"
#include "replay/live_states.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/reference_rewrite.hpp"

namespace kelvo::bus {

namespace command_execution_detail {

constexpr std::size_t max_logged_args = 2000;
// The longest a checkpoint written while the core is quiet may have taken the last time: a command
// that arrives meanwhile waits for it.
constexpr std::chrono::milliseconds quiet_checkpoint_limit{20};
constexpr Refusal journal_not_written{
    ErrorCode::kernel_op_failed, "bus.journal_not_written",
    "{command} was undone: the journal could not be written: {cause}",
    "Nothing in the session was changed (a file a save wrote stays written, the document not yet its), and "
    "commands that only read go on working. Make room where the journal is kept ({folder}), then send it "
    "again: from the first line the journal takes again, changes are kept as before."};
constexpr MessageTemplate tabs_not_journaled{
    "bus.tabs_not_journaled",
    "The journal could not be written ({cause}), so this change of which documents are open goes into it only once "
    "it can be: should the core stop before that, a recovery opens the documents as they were before it."};
constexpr Refusal too_many_waiting{
    ErrorCode::rate_limited, "bus.command.too_many_waiting",
    "This connection has {count} commands waiting already for its {command} to finish.",
    "Wait for the replies to come before sending more; each runs once the ones before it have."};
constexpr Refusal shut_down_before_its_turn{
    ErrorCode::cancelled, "bus_server.shut_down_before_its_turn",
    "The core shut down while this command waited for the change its connection sent before it, so it never ran.",
    "Re-send it once Kelvo is running again."};

// The open documents in tab order, as a journal line names them.
std::vector<std::string> open_tabs(const Session& session) {
  std::vector<std::string> tabs;
  for (const DocumentSlot& slot : session.documents) {
    if (slot.document && !slot.held) tabs.push_back(slot.document->id());
  }
  return tabs;
}

// The open documents' ids in order, each after its length, in one string: what tells whether a
// command opened, closed or replaced one. Every change notes it, so it costs one allocation however
// many documents are open, not one per document; the list itself is made only when it changed.
std::string open_tabs_key(const Session& session) {
  std::string key;
  key.reserve(session.documents.size() * 16);
  for (const DocumentSlot& slot : session.documents) {
    if (!slot.document || slot.held) continue;
    const std::string& id = slot.document->id();
    const auto size = static_cast<std::uint32_t>(id.size());
    key.append(reinterpret_cast<const char*>(&size), sizeof size);
    key += id;
  }
  return key;
}

std::string logged_arguments(const CommandDef& command, const json& args) {
  std::string text = dump_json(redact_secrets(args, command.secret_members));
  if (text.size() > max_logged_args) {
    text.resize(max_logged_args);
    text += "...(truncated)";
  }
  return text;
}

std::int64_t elapsed_ms(std::chrono::steady_clock::time_point since) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - since).count();
}

// What execute_command notes of the caller's document before the handler runs.
struct DocumentBefore {
  std::size_t slot_index = 0;
  std::size_t slot_count = 0;
  std::uint64_t generation = 0;
  std::size_t declined_numbers = 0;
  RecordBase record;
  // The open documents (open_tabs_key), noted while a journal is kept of a command that may change them.
  std::optional<std::string> tabs;
};

// Where a successful command left its caller among the open documents, as its journal line says.
journal::Placement placement_after(const Session& session, const DocumentSlot& slot, const CommandDef& command,
                                   const DocumentBefore& before, const Outcome& outcome) {
  journal::Placement place;
  if (slot.document) place.document = slot.document->id();
  if (before.tabs && open_tabs_key(session) != *before.tabs) place.tabs = open_tabs(session);
  if (command.copies_document) place.copyOf = before.record.document_id;
  // A save moves the document to the file written, unless it wrote a copy and left the document
  // its own file; only a move is the journal's to follow.
  for (const Event& event : outcome.events) {
    if (event.type != "document.saved" || !slot.document || event.payload.value("documentId", "") != place.document) {
      continue;
    }
    const std::string written = event.payload.value("path", "");
    if (written != path_to_utf8(slot.file_path)) continue;
    place.savedAs = written;
    place.name = slot.document->name();
  }
  return place;
}

// A command the journal keeps no line of still gets one where it opened, copied, closed, saved or
// moved between documents: without it a recovery could not tell which document later lines ran in.
bool moves_between_documents(const journal::Placement& place, const DocumentBefore& before) {
  return place.tabs || !place.savedAs.empty() || place.document != before.record.document_id;
}

// A move between tabs only changes where its caller stands and which documents are open: one whose
// lines the journal cannot take keeps its answer, and its lines wait to go in ahead of the next that
// do (a recovery meanwhile shows the tabs as they were, which holds no work the move made). A save
// moves its document to a file, which is the caller's to be told truly: it is undone instead.
bool waits_for_the_journal(const CommandDef& command, const std::vector<journal::Record>& lines,
                           const journal::Appended& appended) {
  return command.road == Road::tabs && appended.cause == journal::Appended::Cause::not_written &&
         std::none_of(lines.begin(), lines.end(), [](const journal::Record& line) { return !line.place.savedAs.empty(); });
}

// The slot's document as it stands, a line of its own.
void write_checkpoint(CommandRunner& server, DocumentSlot& slot) {
  // After the moves that wait: a checkpoint of a document the journal was not yet told of would
  // name what no line made.
  if (!server.lines_waiting.empty()) return;
  const auto started = std::chrono::steady_clock::now();
  json checkpoint = document_checkpoint(slot);
  if (checkpoint.is_null()) return;
  journal::Record line;
  line.at = utc_timestamp_now();
  line.place.document = *slot.document_id();
  line.place.checkpoint = std::move(checkpoint);
  // One that cannot be written only leaves the recovery the lines since the last one; the next
  // command tries again.
  if (!server.options.journal_sink(std::span<const journal::Record>(&line, 1)).failure.empty()) {
    slot.checkpoint_refused_at = slot.lines_since_checkpoint;
    return;
  }
  slot.lines_since_checkpoint = 0;
  slot.checkpoint_refused_at = 0;
  slot.replay_cost_since_checkpoint = {};
  slot.rebuilds_since_checkpoint = 0;
  slot.checkpoint_cost = std::chrono::steady_clock::now() - started;
}

// Once the journal holds enough lines of the caller's document since its last checkpoint, a new
// one: a recovery then rebuilds it from there and replays only the lines after. A line that did
// no more than bring its record into the recipe (one added at its end, a document opened or made,
// a save, a move between tabs) costs a replay what rebuilding that record from a later checkpoint
// would: it is no work a checkpoint spares, so a steady build pays for none, and writes none that a
// later one supersedes.
void checkpoint_if_due(CommandRunner& server, DocumentSlot& slot, const std::vector<journal::Record>& lines,
                       std::chrono::nanoseconds took, bool rebuilt, std::size_t records_before) {
  const std::string* id = slot.document_id();
  if (!id) return;
  const bool arrived = slot.journaled_document != *id;
  if (arrived) {
    slot.journaled_document = *id;
    slot.lines_since_checkpoint = 0;
    slot.replay_cost_since_checkpoint = {};
    slot.rebuilds_since_checkpoint = 0;
    slot.checkpoint_refused_at = 0;
  }
  const bool steady = !rebuilt && (arrived ? lines.size() == 1 : slot.timeline.size() <= records_before + 1);
  if (steady) return;
  bool names_it = false;
  for (const journal::Record& line : lines) {
    if (line.place.document != *id) continue;
    ++slot.lines_since_checkpoint;
    names_it = true;
  }
  // A replay runs the lines as the command ran live, whole and at once.
  if (names_it) {
    slot.replay_cost_since_checkpoint += took;
    if (rebuilt) ++slot.rebuilds_since_checkpoint;
  }
  if (!checkpoint_due(slot, slot.lines_since_checkpoint, server.options.checkpoint_lines)) return;
  write_checkpoint(server, slot);
}

// After a successful command: prune the selection, then record it in the timeline and journal.
// What became of its journal lines: a failure, and the caller puts its change back.
journal::Appended record_success(CommandRunner& server, const ClientPtr& client, const CommandDef& command, const json& record_args,
                    const DocumentBefore& before, bool journaled, bool recorded, bool placed, Outcome& outcome,
                    std::chrono::nanoseconds took, std::size_t records_before) {
  Session& session = server.session;
  const std::string& client_id = client->client_id();
  const std::size_t slot_index = session.slot_index_for(client_id);
  DocumentSlot& slot = session.documents[slot_index];
  const std::string* now_id = slot.document_id();
  const bool replaced = slot_index == before.slot_index && session.documents.size() == before.slot_count &&
                        slot.generation != before.generation && (!now_id || *now_id != before.record.document_id);
  if (!command.readOnly && !command.sets_selection && session.prune_selection(client_id, replaced)) {
    outcome.events.push_back(selection_changed_event(slot.selection));
  }
  if (!journaled && !recorded && !placed) return {};
  std::optional<journal::Placement> place;
  if (placed) place = placement_after(session, slot, command, before, outcome);
  // Most commands are neither recorded nor journaled and move nothing: they leave no record at all.
  if (!journaled && !recorded && !(place && moves_between_documents(*place, before))) return {};

  // What the recipe keeps in place of the arguments sent (a file's content in place of its path)
  // is what a recovery runs again: the file may be gone or written over by then. Taken before the
  // timeline takes the recorded arguments themselves: as the work prepared them for the journal,
  // which is then spared copying, hashing and writing their large texts here. A move through the
  // history names its step as the live history numbers it, which the journal's replay does.
  const bool writes_line = place && (journaled || moves_between_documents(*place, before));
  const bool lines_instead = journaled && !outcome.journaledInstead.empty();
  const bool line_from_outcome =
      writes_line && !lines_instead && recorded && outcome.recordedArgs && !command.moves_through_history;
  // The arguments as sent are copied into the record only where the line or the timeline takes
  // them, not the outcome's: they may carry a file's bytes.
  const bool sent_unused = recorded && outcome.recordedArgs && (!writes_line || lines_instead || line_from_outcome);
  journal::Record record =
      command_record(slot, client_id, command, sent_unused ? json() : record_args, before.record, recorded, outcome);
  std::optional<json> line_args;
  if (line_from_outcome) line_args = outcome.journaledArgs ? std::move(*outcome.journaledArgs) : *outcome.recordedArgs;
  if (recorded) {
    append_to_timeline(slot, command, record, before.record, outcome);
    // The record that starts a document is no work of its own.
    const bool work = !outcome.unrecorded && slot.document && slot.timeline.size() > 1;
    if (work && std::find(slot.unsaved_authors.begin(), slot.unsaved_authors.end(), client_id) ==
                    slot.unsaved_authors.end()) {
      slot.unsaved_authors.push_back(client_id);
    }
  }
  if (!writes_line) return {};
  std::vector<journal::Record> lines;
  if (journaled && !outcome.journaledInstead.empty()) {
    for (const json& line : outcome.journaledInstead) {
      std::optional<journal::Record> instead = journal::line_record(line);
      if (!instead) continue;
      instead->fromFile = false;
      instead->at = record.at;
      lines.push_back(std::move(*instead));
    }
    // The tabs go on the line that opens the last document the lines name: a later line of it is
    // work in that document, and a line with tabs that opens none is taken for a close.
    if (!lines.empty()) {
      const std::string& last = lines.back().place.document;
      const auto opening = std::find_if(lines.begin(), lines.end(),
                                        [&last](const journal::Record& line) { return line.place.document == last; });
      opening->place.tabs = std::move(place->tabs);
    }
  } else {
    if (line_args) record.args = std::move(*line_args);
    // The journal is a file on disk: secrets in the arguments stay out of it.
    if (record.args.is_null()) record.args = json::object();
    record.args = redact_secrets(record.args, command.secret_members);
    record.place = std::move(*place);
    record.place.opened = std::move(outcome.opened);
    if (slot.document) {
      record.place.readOnly = !slot.lock.document_path().empty() && !slot.lock.held();
      record.place.unsaved = !slot.unsaved_authors.empty();
    }
    lines.push_back(std::move(record));
  }
  std::vector<journal::Record> waited;
  if (!server.lines_waiting.empty()) {
    waited = server.lines_waiting;
    waited.insert(waited.end(), lines.begin(), lines.end());
  }
  journal::Appended appended = server.options.journal_sink(waited.empty() ? lines : waited);
  if (!appended.failure.empty()) {
    if (!waits_for_the_journal(command, lines, appended) ||
        server.lines_waiting.size() + lines.size() > CommandRunner::most_lines_waiting) {
      return appended;
    }
    server.lines_waiting.insert(server.lines_waiting.end(), lines.begin(), lines.end());
    // A move that opened or closed a document is said to be unwritten as yet: should the core stop
    // first, a recovery shows the documents as the journal last had them.
    const bool changed_tabs =
        std::any_of(lines.begin(), lines.end(), [](const journal::Record& line) { return line.place.tabs.has_value(); });
    if (changed_tabs && outcome.result.is_object()) {
      outcome.result["notJournaled"] = render_message(tabs_not_journaled.text, {{"cause", appended.failure}});
    }
    return {};
  }
  server.lines_waiting.clear();
  // The same document in the same slot, made anew: the command rebuilt it whole.
  const std::string* rebuilt_id = slot.document_id();
  const bool rebuilt = slot_index == before.slot_index && slot.generation != before.generation && rebuilt_id &&
                       *rebuilt_id == before.record.document_id;
  checkpoint_if_due(server, slot, lines, took, rebuilt, records_before);
  return {};
}

// Clients whose slot now holds another document than before the command learn it.
void tell_switched_clients(CommandRunner& server, const std::string& client_id,
                           const std::vector<std::pair<std::string, std::optional<std::string>>>& others,
                           const Outcome& outcome) {
  if (others.empty()) return;
  const std::optional<std::string> caller_document = server.client_document(client_id);
  const bool announces_change = std::any_of(outcome.events.begin(), outcome.events.end(),
                                            [](const Event& event) { return event.type == "document.changed"; });
  for (const auto& [other_id, noted] : others) {
    const std::optional<std::string> now = server.client_document(other_id);
    if (now == noted) continue;
    if (announces_change && now == caller_document) continue;
    server.send_to(other_id, Event{"document.changed", json{{"documentId", now ? json(*now) : json(nullptr)}}});
  }
}

}  // namespace command_execution_detail

void CommandRunner::checkpoint_when_quiet(const std::function<bool()>& stop) {
  using namespace command_execution_detail;
  if (!options.journal_sink) return;
  for (DocumentSlot& slot : session.documents) {
    const std::string* id = slot.document_id();
    if (!id || slot.journaled_document != *id || slot.lines_since_checkpoint == 0) continue;
    if (slot.lines_since_checkpoint == slot.checkpoint_refused_at) continue;
    if (slot.checkpoint_cost > quiet_checkpoint_limit || stop()) continue;
    write_checkpoint(*this, slot);
  }
}

void CommandRunner::refuse(const ClientPtr& client, const std::string& request_id, const Error& error) {
  client->send_json(refusal_reply(request_id, error));
}

bool CommandRunner::works_elsewhere(const std::string& client_id) const {
  return session.work().outside_read_by(client_id) || session.work().pending_work.in_order_for(client_id);
}

void CommandRunner::handle_frame(const ClientPtr& client, ReadFrame frame) {
  using namespace command_execution_detail;
  if (session.work().outside_reads.empty() && waiting_turn.empty() && session.work().pending_work.pending_count() == 0) {
    return run_frame(client, std::move(frame));
  }
  const std::size_t waiting = static_cast<std::size_t>(std::count_if(
      waiting_turn.begin(), waiting_turn.end(), [&](const WaitingFrame& kept) { return kept.client == client; }));
  if (waiting == 0 && !works_elsewhere(client->client_id())) return run_frame(client, std::move(frame));
  if (waiting >= most_waiting_per_client) {
    const OutsideRead* own = session.work().outside_read_by(client->client_id());
    log.write(log::warning, frame.id, "frame refused: RATE_LIMITED (" + client->client_id() + " has " +
                                          std::to_string(waiting) + " waiting for their turn)");
    refuse(client, frame.id,
           make_error(too_many_waiting, {{"count", waiting}, {"command", own ? own->command : std::string("command")}}));
    return;
  }
  waiting_turn.push_back(WaitingFrame{client, std::move(frame), {}});
}

void CommandRunner::run_waiting_turns() {
  std::vector<const Client*> still_waiting;
  for (auto it = waiting_turn.begin(); it != waiting_turn.end();) {
    const Client* client = it->client.get();
    if (std::find(still_waiting.begin(), still_waiting.end(), client) != still_waiting.end() ||
        works_elsewhere(it->client->client_id()) || (it->released && waits_for_work(*it->released))) {
      if (std::find(still_waiting.begin(), still_waiting.end(), client) == still_waiting.end()) {
        still_waiting.push_back(client);
      }
      ++it;
      continue;
    }
    WaitingFrame frame = std::move(*it);
    it = waiting_turn.erase(it);
    // A frame run now may start a change of its own, which its client's later frames then wait for.
    const std::ptrdiff_t at = it - waiting_turn.begin();
    if (HeldCommand* released = frame.released ? &*frame.released : nullptr) {
      execute_command(frame.client, released->requestId, *released->command, std::move(released->args),
                      std::move(released->recordArgs));
    } else {
      run_frame(frame.client, std::move(frame.frame));
    }
    it = waiting_turn.begin() + at;
  }
}

void CommandRunner::cancel_waiting_turns() {
  using namespace command_execution_detail;
  for (const WaitingFrame& frame : waiting_turn) {
    const std::string& id = frame.released ? frame.released->requestId : frame.frame.id;
    log.write(log::warning, id, "frame cancelled: the core shut down before its turn");
    refuse(frame.client, id, make_error(shut_down_before_its_turn, json::object()));
  }
  waiting_turn.clear();
}

void CommandRunner::run_frame(const ClientPtr& client, ReadFrame frame) {
  const std::string& id = frame.id;
  if (frame.refusal) {
    if (refuse_if_rate_limited(client, id, nullptr)) return;
    if (!frame.refusal_log.empty()) log.write(log::warning, id, frame.refusal_log + " (from " + client->client_id() + ")");
    refuse(client, id, *frame.refusal);
    return;
  }
  const CommandDef& command = *frame.command;
  if (refuse_if_rate_limited(client, id, &command.name)) return;
  PreparedArguments prepared = frame.prepared ? std::move(*frame.prepared)
                                              : prepare_arguments(command, std::move(frame.args),
                                                                  session.slot_for(client->client_id()), nullptr);
  if (!prepared.ok) {
    log.write(log::warning, id, command.name + " refused: " + prepared.failure_log);
    refuse(client, id, prepared.error);
    return;
  }
  if (session.work().pause.holds(client->client_id(), command)) {
    hold_command(client, id, command, std::move(prepared.args), std::move(frame.recorded));
  } else {
    execute_command(client, id, command, std::move(prepared.args), std::move(frame.recorded));
  }
}

void CommandRunner::execute_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command,
                                   json args, json record_args) {
  using namespace command_execution_detail;
  const std::string& name = command.name;
  const std::string& client_id = client->client_id();
  if (log.wants(log::debug)) {
    log.write(log::debug, request_id, name + " args=" + logged_arguments(command, args));
  }
  const bool dry_run = is_dry_run(args);
  StepMarks marks;
  marks.started_at = std::chrono::steady_clock::now();
  marks.journaled = options.journal_sink && !command.readOnly && is_journaled_command(command) && !dry_run;
  marks.recorded = is_recorded_command(command) && !dry_run;
  // Any command may move its caller to another document or change which are open.
  marks.placed = options.journal_sink && !dry_run;
  if (!marks.journaled && !marks.recorded && !command.copies_document) record_args = nullptr;
  if (marks.recorded) marks.activity_carried = std::make_shared<bool>(false);

  overtake_keeping(client_id, command);
  std::optional<Error> refusal = held_document_guard(session, client_id, command);
  if (!refusal) refusal = outside_read_guard(session, client_id, command);
  if (refusal) {
    log.write(log::warning, request_id,
        name + " refused: " + std::string(wire_code(refusal->code)) + " - " + refusal->message);
    refuse(client, request_id, *refusal);
    return;
  }

  Context context;
  context.args = std::move(args);
  context.session = &session;
  context.connection = client.get();
  context.registry = &registry;
  context.requestId = request_id;
  context.replyAsText = true;
  context.kernel_time = std::make_shared<kernel::CommandBudget>();
  // The rest of a command that answers later runs as its handler did, and is recorded as it would
  // have been had it answered at once: its step, its timeline record and its journal line are
  // made when the document changes, on this thread. It draws on what the command's kernel time has
  // left, and is refused for a stop its work met elsewhere.
  // What is recorded of it, once: a file's bytes it carries are copied on the command thread
  // neither for its rest nor for its road.
  auto kept = std::make_shared<const json>(std::move(record_args));
  context.finish = [this, client, request_id, &command, marks, time = context.kernel_time,
                    kept](const std::function<Outcome()>& answer) {
    StepMarks later = marks;
    later.later = true;
    run_step(client, request_id, command, *kept, later,
             [&] { return run_guarded(command, &session, client.get(), true, answer, time); });
  };
  context.complete = [finish = context.finish](const Outcome& outcome) {
    finish([&outcome] { return outcome; });
  };
  run_step(client, request_id, command, *kept, marks, [&] { return run_handler(command, context, kept); });
}

void CommandRunner::run_step(const ClientPtr& client, const std::string& request_id, const CommandDef& command,
                             const json& record_args, const StepMarks& marks, const std::function<HandlerRun()>& body) {
  using namespace command_execution_detail;
  const std::string& name = command.name;
  const std::string& client_id = client->client_id();
  DocumentBefore before;
  before.slot_index = session.slot_index_for(client_id);
  before.slot_count = session.documents.size();
  {
    const DocumentSlot& slot = session.documents[before.slot_index];
    before.generation = slot.generation;
    // Both sides lvalues: the arguments, which may carry a file's bytes, are not copied.
    const json unrecorded;
    before.record = note_record_base(slot, marks.recorded ? record_args : unrecorded);
    if (slot.document) before.declined_numbers = slot.document->declined_reserved_numbers().size();
  }
  // A read-only command opens and closes nothing.
  if (marks.placed && !command.readOnly) before.tabs = open_tabs_key(session);
  std::vector<std::pair<std::string, std::optional<std::string>>> others;
  if (!command.readOnly) {
    for (const auto& other : clients.clients()) {
      if (other->client_id() != client_id) others.emplace_back(other->client_id(), client_document(other->client_id()));
    }
  }

  struct ActivityScope {
    CommandRunner* server = nullptr;
    std::string client_id;
    ~ActivityScope() {
      if (server) server->end_activity(client_id);
    }
  } activity;
  if (marks.recorded) {
    // A command whose work went on beside is active all along: the other clients are told once
    // that it began and once that it ended, as for one answered at once.
    const bool carried = marks.activity_carried && *marks.activity_carried;
    if (marks.activity_carried) *marks.activity_carried = false;
    if (!carried) begin_activity(client_id, name, before.record.document_id);
    activity = ActivityScope{this, client_id};
  }

  const auto handler_started = std::chrono::steady_clock::now();
  // Its replays take and keep the states of the document it works on.
  HandlerRun run = [&] {
    DocumentStatesScope states(session, session.documents[before.slot_index]);
    HandlerRun done = body();
    if (!done.thrown && done.outcome.ok && !done.outcome.deferred) states.land();
    return done;
  }();
  // What the record costs a replay, which runs it whole and at once: for one that answered later,
  // its wait or its work as well as this rest of it.
  const auto handler_took = std::chrono::steady_clock::now() - (marks.later ? marks.started_at : handler_started);
  if (run.thrown) {
    log.write(log::error, request_id, run.outcome.error.message);
    refuse(client, request_id, run.outcome.error);
    return;
  }
  Outcome& outcome = run.outcome;

  if (outcome.deferred) {
    // Work the pending work runs comes back through the finish however it ends (or its client's
    // leaving forgets the client's activity): that ends the activity begun here.
    if (activity.server && marks.activity_carried && outcome.deferredAs.starts_with("wk:")) {
      *marks.activity_carried = true;
      activity.server = nullptr;
    }
    const std::string awaiting = outcome.awaiting.empty() ? "a provider" : outcome.awaiting;
    // Kept with the lines written after an answer: the thread that handed the work over goes back
    // to its socket at once, and the line still comes before the command's own.
    log.after_reply(log::info, request_id,
        outcome.deferredAs.empty() ? name + " deferred, awaiting " + awaiting
                                   : name + " deferred as " + outcome.deferredAs + ", awaiting " + awaiting);
    return;
  }
  if (outcome.ok) {
    const std::size_t slot_now = session.slot_index_for(client_id);
    const std::size_t records_before = session.documents[slot_now].timeline.size();
    const journal::Appended unkept = record_success(*this, client, command, record_args, before, marks.journaled,
                                                    marks.recorded, marks.placed, outcome, handler_took, records_before);
    // A change whose journal line is not whole is no step: a recovery could not bring it back. A
    // save is put back too (its file stays written; the document is not yet its), so that what a
    // recovery brings back is what the caller was told. A command that changed nothing it could put
    // back keeps its answer. A recovery whose recording another core claimed meanwhile lost the race
    // to it, and is told which core has the work.
    if (!unkept.failure.empty() && run.undo) {
      run.undo();
      outcome = unkept.cause == journal::Appended::Cause::claimed
                    ? refuse_recording_claimed(unkept.claim)
                    : Outcome::failure(journal_not_written, {{"command", name},
                                                             {"cause", unkept.failure},
                                                             {"folder", path_to_utf8(session.settings().journal_folder)}});
    }
  }
  // The line goes to the log once the reply is on its way: the client does not wait for it.
  std::string line;
  if (outcome.ok) {
    line.reserve(name.size() + 48);
    line += name;
    line += " ok in ";
    line += std::to_string(elapsed_ms(marks.started_at));
    line += marks.later ? " ms (deferred)" : " ms";
  } else {
    line = name + " failed: " + std::string(wire_code(outcome.error.code)) + " - " + outcome.error.message;
  }
  send_reply(session, *client, reply_channels(), request_id, outcome);
  log.after_reply(outcome.ok ? log::info : log::warning, request_id, std::move(line));
  // Once answered, the state its live run left stands as its record's kept state where that holds.
  std::string kept = keep_live_state(session, session.slot_for(client_id), command, registry, outcome.ok);
  if (!kept.empty()) log.after_reply(log::debug, request_id, std::move(kept));
  for (std::string& warning : outcome.logWarnings) log.after_reply(log::warning, request_id, std::move(warning));
  if (const std::optional<doc::Document>& document = session.documents[session.slot_index_for(client_id)].document) {
    // A replayed record asked for a number a feature already held; it got a fresh one instead.
    const std::vector<std::uint64_t>& declined = document->declined_reserved_numbers();
    const std::size_t seen = document->id() == before.record.document_id ? before.declined_numbers : 0;
    for (std::size_t i = seen; i < declined.size(); ++i) {
      log.write(log::warning, request_id,
          "feature number " + std::to_string(declined[i]) + " was asked for again while a feature held it; issued a fresh number");
    }
  }
  if (outcome.ok) tell_switched_clients(*this, client_id, others, outcome);
  // What the documents keep together stays within its bounds.
  trim_kept_states(session);
  // The road workers a closed document's work left idle go with it.
  if (session.documents.size() != before.slot_count) {
    session.work().pending_work.keep_idle_roads(session.documents.size());
  }
  if (!session.work().pause.paused && !held.empty()) release_held();
}

}  // namespace kelvo::bus
