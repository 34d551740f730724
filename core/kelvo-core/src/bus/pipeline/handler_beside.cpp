// The document's road: a command that reads or changes its caller's document's geometry runs its
// own handler on a worker beside the command thread, in a scratch session that holds a copy of the
// caller's slot (sharing its shapes, which the kernel's algorithms copy before they write) and, for
// a change, a set forked from the kept rebuild states of that document, which every other job of it
// reads meanwhile. The command thread meanwhile answers
// everyone as compute_beside says; the rest puts in what the handler made and answers as the
// handler did, so the step, the record and the journal line are the same as the command's answered
// at once.
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "kernel/tessellation.hpp"
#include "pipeline/command_pipeline.hpp"
#include "pipeline/reply.hpp"
#include "pipeline/timeline_entry.hpp"
#include "bus/session/document_road.hpp"
#include "replay/live_states.hpp"
#include "replay/rebuild_cache.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace handler_beside_detail {

constexpr Refusal stopped_before_work{ErrorCode::cancelled, "bus.beside.stopped_before_work",
                                      "{command} was stopped before its work began: its client left, or the core is "
                                      "stopping.",
                                      "Nothing was changed. Send it again from a connection that waits for the answer."};

// The caller as the handler beside sees it: its id, its leaving (the stop compute_beside gives),
// and whatever the handler sends it kept for the command thread to send. Its binary frames are
// numbered on from those the connection sent before, as they will be sent.
class BesideConnection final : public Connection {
public:
  BesideConnection(std::string client_id, std::uint64_t binaries_before)
      : client_id_(std::move(client_id)), binaries_before_(binaries_before) {}
  const std::string& client_id() const override { return client_id_; }
  void send_event(const Event& event) override { events.push_back(event); }
  std::uint64_t send_binary(std::string bytes) override {
    binaries.push_back(std::move(bytes));
    return binaries_before_ + binaries.size();
  }
  std::uint64_t binaries_sent() const override { return binaries_before_ + binaries.size(); }
  std::stop_token departure() const override { return stop; }

  std::stop_token stop;
  std::vector<Event> events;
  std::vector<std::string> binaries;

private:
  std::string client_id_;
  std::uint64_t binaries_before_ = 0;
};

// What the slot is, as far as telling that it moved on goes.
using SlotMark = std::tuple<std::string, std::uint64_t, std::uint64_t>;
SlotMark mark_of(const DocumentSlot& slot) {
  const std::string* id = slot.document_id();
  return {id ? *id : std::string(), slot.generation, slot.document ? slot.document->revision() : 0};
}

struct BesideRun {
  // Made on the command thread, gone on the road as soon as the handler is done with it: what the
  // rest puts in is taken out of it first.
  std::unique_ptr<Session> scratch;
  BesideConnection connection;
  SlotMark mark;
  std::vector<std::string> selection;  // as copied: a handler that leaves it so changed none
  doc::ViewCamera camera;
  // What the handler sent through the session: to one client, or (none named) to every one.
  std::vector<std::pair<std::optional<std::string>, Event>> sent;
  RoadRun road;
  HandlerRun done;
  // What the handler's replays read and kept, and the road of the document it was forked from:
  // what they kept joins that document's states once the command lands (and a copy's, its own).
  std::shared_ptr<RebuildCache> states;
  std::shared_ptr<DocumentRoad> states_road;
  // A change whose live state may stand as its record's kept state (replay/live_states.hpp).
  std::shared_ptr<LiveRun> live;
  // The meshes the handler made on private copies of the document's shapes, for the shapes.
  std::vector<kernel::MeshesMadeApart::Made> meshes;
  // The scratch's slots as the handler left them (the caller's first, then those it opened), the
  // one it moved its caller to, and what it counted of the meshes.
  std::vector<DocumentSlot> slots;
  std::optional<std::uint64_t> moved_to;
  std::uint64_t mesh_cache_hits = 0;
  std::uint64_t mesh_cache_misses = 0;
};

// Sends what the handler sent meanwhile, as it would have at once.
void send_kept(Context& context, BesideRun& run) {
  Session& session = *context.session;
  for (const auto& [client, event] : run.sent) {
    if (!client) {
      if (session.broadcast) session.broadcast(event);
    } else if (session.send_to_client) {
      session.send_to_client(*client, event);
    }
  }
  if (context.connection) {
    for (const Event& event : run.connection.events) context.connection->send_event(event);
    for (std::string& bytes : run.connection.binaries) context.connection->send_binary(std::move(bytes));
  }
}

// The slots the handler opened after the caller's, into the live session after its last, and the
// caller moved to the one it moved to among them.
void put_opened_slots(Context& context, BesideRun& run) {
  Session& live = *context.session;
  const std::size_t first = live.documents.size();
  for (std::size_t i = 1; i < run.slots.size(); ++i) {
    static_cast<SlotState&>(live.documents.emplace_back()) = std::move(run.slots[i]);
  }
  if (run.moved_to && *run.moved_to >= 1) live.move_to(context.caller_id(), first + *run.moved_to - 1);
}

// What the rest needs of the scratch session, out of it, and the rest of it gone here.
void leave_scratch(BesideRun& run, const std::string& caller) {
  Session& scratch = *run.scratch;
  run.slots = std::move(scratch.documents);
  const auto moved = scratch.slot_index.find(caller);
  if (moved != scratch.slot_index.end()) run.moved_to = moved->second;
  run.mesh_cache_hits = scratch.mesh_cache_hits;
  run.mesh_cache_misses = scratch.mesh_cache_misses;
  run.scratch.reset();
}

// Once the command landed: what its replays kept joins the states of the document it changed, and
// a copy's those of its original, whose records it replayed, and its own.
void publish_kept(Context& context, BesideRun& run, const CommandDef& command) {
  if (!run.states) return;
  Session& live = *context.session;
  if (run.states_road) publish_states(*run.states_road, *run.states);
  if (command.builds_document && run.slots.size() > 1) keep_states_in(live, context.document_slot(), *run.states);
}

}  // namespace handler_beside_detail

Outcome run_handler_beside(const CommandDef& command, Context& context, std::shared_ptr<const json> recorded) {
  using namespace handler_beside_detail;
  Session& live = *context.session;
  // The arguments go to the road as they came, and are copied there: they may carry a file's
  // bytes. A command run again on the command thread (below) takes them back.
  auto sent = std::make_shared<json>(std::move(context.args));
  context.args = json::object();
  const DocumentSlot& slot = context.document_slot();
  auto run = std::make_shared<BesideRun>(BesideRun{
      make_scratch_session(live),
      BesideConnection(context.caller_id(), context.connection ? context.connection->binaries_sent() : 0),
      mark_of(slot), slot.selection, slot.camera, {}, {}, {}});
  Session& scratch = *run->scratch;
  // A change rebuilds from its document's kept states as they stand; a read keeps none; a document
  // made from the caller's (a copy, under a name of its own) replays from the original's states,
  // which the original's own changes read meanwhile, and what it keeps joins both. Copies made one
  // after another of a document that grows by a step each so replay only that step, as its own
  // edits do.
  if (!command.readOnly || command.builds_document) {
    scratch.rebuild_cache = caller_states(context);
    run->states = scratch.rebuild_cache;
    if (road_of(live, context.document_slot())) run->states_road = context.document_slot().road;
    run->live = LiveRun::watch(live, context.document_slot(), command);
  }
  scratch.identities = live.identities;
  static_cast<SlotState&>(scratch.documents.front()) = static_cast<const SlotState&>(slot);
  scratch.slot_index[context.caller_id()] = 0;
  // What the handler would learn of the other clients, as they stand now; what it tells them waits
  // for the command thread.
  std::map<std::string, std::optional<std::string>, std::less<>> documents;
  std::vector<std::string> clients = live.connected_clients ? live.connected_clients() : std::vector<std::string>();
  for (const std::string& client : clients) documents[client] = live.client_document ? live.client_document(client) : std::nullopt;
  scratch.connected_clients = [clients] { return clients; };
  scratch.client_document = [documents](const std::string& client) -> std::optional<std::string> {
    const auto found = documents.find(client);
    return found == documents.end() ? std::nullopt : found->second;
  };
  BesideRun* sending = run.get();
  scratch.send_to_client = [sending](const std::string& client, const Event& event) {
    sending->sent.emplace_back(client, event);
  };
  scratch.broadcast = [sending](const Event& event) { sending->sent.emplace_back(std::nullopt, event); };

  auto apart = std::make_shared<Context>(context);
  apart->session = &scratch;
  apart->connection = &run->connection;
  apart->finish = nullptr;
  apart->complete = nullptr;
  apart->road = &run->road;
  auto work = [run, apart, sent, recorded, &command](std::stop_token stop) -> BesideRest {
    run->connection.stop = stop;
    run->road.stop = stop;
    apart->args = *sent;
    if (stop.stop_requested()) {
      run->done.outcome = Outcome::failure(stopped_before_work, {{"command", command.name}});
    } else {
      // As run_handler runs it: bounded, words for a throw or a stop; a run that fails leaves the
      // copy unused, so nothing of it is kept to be put back.
      kernel::MeshesMadeApart meshes;
      if (run->live) run->live->begins();
      run->done = run_guarded_in_scratch(command, apart->session, apart->connection,
                                         [&] { return command.handler(*apart); }, apart->kernel_time);
      run->meshes = meshes.take();
      if (run->live) run->live->ended(*run->scratch, *apart->registry, run->done.outcome);
      // A change whose handler made no record of its own is recorded with its arguments as sent,
      // made ready for the journal here with the rest of what it records.
      Outcome& outcome = run->done.outcome;
      if (recorded && !recorded->is_null() && outcome.ok && !outcome.deferred && !outcome.recordedArgs &&
          is_recorded_command(command) && !command.moves_through_history) {
        outcome.recordedArgs = *recorded;
      }
      // What would otherwise cost the command thread in proportion to the document: the journal's
      // form of what the command recorded, and the whole reply of a read.
      prepare_record_ahead(run->done.outcome, std::as_const(*run->scratch).settings());
      if (command.readOnly) write_reply_ahead(run->done.outcome, apart->requestId);
    }
    leave_scratch(*run, apart->caller_id());
    return [run, sent, recorded, &command](Context& context) -> Outcome {
      Session& session = *context.session;
      // The shapes take the meshes made for them apart, unless others read them meanwhile.
      for (const kernel::MeshesMadeApart::Made& made : run->meshes) kernel::adopt_meshes(made.shape, made.meshed, made.level);
      run->meshes.clear();
      session.mesh_cache_hits += run->mesh_cache_hits;
      session.mesh_cache_misses += run->mesh_cache_misses;
      DocumentSlot& slot = context.document_slot();
      // What only the command thread may start (a copy of the core), it starts now, the command
      // run again at once there.
      if (run->road.again) {
        context.args = std::move(*sent);
        return command.handler(context);
      }
      const bool moved = mark_of(slot) != run->mark;
      if (command.readOnly) {
        send_kept(context, *run);
        // What the read left in its copy of the document's display meshes is the document's too,
        // while it is the same document.
        SlotState& read = run->slots.front();
        if (!moved && slot.document && read.document) slot.document->mesh_cache() = std::move(read.document->mesh_cache());
        return std::move(run->done.outcome);
      }
      // A copy of a document changed meanwhile is made again from it as it stands, on a road again:
      // its journal line copies the document as the lines before it left it.
      if (run->done.outcome.ok && moved && command.builds_document && context.finish) {
        context.args = std::move(*sent);
        return run_handler_beside(command, context, recorded);
      }
      // Changed since the copy was taken (nothing the hold lets through does that): made again
      // here from the slot as it stands, as the command answered at once would.
      if (run->done.outcome.ok && moved) {
        Context here = context;
        here.args = std::move(*sent);
        here.finish = nullptr;
        here.complete = nullptr;
        return command.handler(here);
      }
      send_kept(context, *run);
      if (!run->done.outcome.ok) return std::move(run->done.outcome);
      // The selection and the view are the slot's clients' to change meanwhile: the handler's are
      // taken only where it changed them.
      std::vector<std::string> selection = std::move(slot.selection);
      const doc::ViewCamera camera = slot.camera;
      SlotState& made = run->slots.front();
      std::swap(static_cast<SlotState&>(slot), made);
      if (slot.selection == run->selection) slot.selection = std::move(selection);
      if (slot.camera == run->camera) slot.camera = camera;
      put_opened_slots(context, *run);
      publish_kept(context, *run, command);
      if (run->live) run->live->lands(session, slot);
      // The slot as it stood goes after the reply, as a command's retired state does.
      RetiredStates::take(made);
      return std::move(run->done.outcome);
    };
  };
  return compute_beside(context, std::move(work));
}

}  // namespace kelvo::bus
