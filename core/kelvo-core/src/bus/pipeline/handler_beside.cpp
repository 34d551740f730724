// The handler beside the command thread: a change whose kernel work may take seconds runs its own
// handler on a worker, in a scratch session that holds a copy of the caller's slot (sharing its
// shapes, which the kernel's algorithms copy before they write) and the session's kept rebuild
// states, lent whole. The command thread meanwhile answers everyone as compute_beside says; the
// rest swaps what the handler made into the live slot and answers as the handler did, so the step,
// the record and the journal line are the same as the command's answered at once.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <thread>
#include <tuple>
#include <utility>
#include <vector>

#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "bus/session/pending_work.hpp"
#include "bus/session/session.hpp"
#include "pipeline/command_pipeline.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {

namespace handler_beside_detail {

// Only tests set it: a handler beside waits for this file before its work, so a test sees for
// certain what others are answered while a change works, whatever the machine's speed.
constexpr const char* test_release_variable = "KELVO_TEST_BESIDE_RELEASE";

constexpr Refusal stopped_before_work{ErrorCode::cancelled, "bus.beside.stopped_before_work",
                                      "{command} was stopped before its work began: its client left, or the core is "
                                      "stopping.",
                                      "Nothing was changed. Send it again from a connection that waits for the answer."};

// The caller as the handler beside sees it: its id, its leaving (the stop compute_beside gives),
// and whatever the handler sends it kept for the command thread to send.
class BesideConnection final : public Connection {
public:
  explicit BesideConnection(std::string client_id) : client_id_(std::move(client_id)) {}
  const std::string& client_id() const override { return client_id_; }
  void send_event(const Event& event) override { events.push_back(event); }
  std::uint64_t send_binary(std::string bytes) override {
    binaries.push_back(std::move(bytes));
    return binaries.size();
  }
  std::stop_token departure() const override { return stop; }

  std::stop_token stop;
  std::vector<Event> events;
  std::vector<std::string> binaries;

private:
  std::string client_id_;
};

// What the slot is, as far as telling that it moved on goes.
using SlotMark = std::tuple<std::string, std::uint64_t, std::uint64_t>;
SlotMark mark_of(const DocumentSlot& slot) {
  const std::string* id = slot.document_id();
  return {id ? *id : std::string(), slot.generation, slot.document ? slot.document->revision() : 0};
}

struct BesideRun {
  std::unique_ptr<Session> scratch;
  BesideConnection connection;
  SlotMark mark;
  std::vector<std::string> selection;  // as copied: a handler that leaves it so changed none
  doc::ViewCamera camera;
  // What the handler sent through the session: to one client, or (none named) to every one.
  std::vector<std::pair<std::optional<std::string>, Event>> sent;
  std::string release;
  HandlerRun done;
};

void wait_for_release(const std::string& release, std::stop_token stop) {
  while (!stop.stop_requested() && !std::filesystem::exists(release)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace handler_beside_detail

Outcome run_handler_beside(const CommandDef& command, Context& context) {
  using namespace handler_beside_detail;
  Session& live = *context.session;
  const DocumentSlot& slot = context.document_slot();
  auto run = std::make_shared<BesideRun>(BesideRun{make_scratch_session(live), BesideConnection(context.caller_id()),
                                                   mark_of(slot), slot.selection, slot.camera, {}, {}, {}});
  Session& scratch = *run->scratch;
  scratch.rebuild_cache = lend_rebuild_cache(live);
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
  if (const char* release = std::getenv(test_release_variable)) run->release = release;

  auto apart = std::make_shared<Context>(context);
  apart->session = &scratch;
  apart->connection = &run->connection;
  apart->finish = nullptr;
  apart->complete = nullptr;
  auto work = [run, apart, &command](std::stop_token stop) -> BesideRest {
    run->connection.stop = stop;
    if (!run->release.empty()) wait_for_release(run->release, stop);
    if (stop.stop_requested()) {
      run->done.outcome = Outcome::failure(stopped_before_work, {{"command", command.name}});
    } else {
      // As run_handler runs it: bounded, a throw leaving the copy as it was, words for a stop.
      run->done =
          run_guarded(command, apart->session, apart->connection, true, [&] { return command.handler(*apart); });
    }
    return [run, &command](Context& context) -> Outcome {
      Session& session = *context.session;
      Session& scratch = *run->scratch;
      take_back_rebuild_cache(session, std::move(scratch.rebuild_cache));
      session.mesh_cache_hits += scratch.mesh_cache_hits;
      session.mesh_cache_misses += scratch.mesh_cache_misses;
      DocumentSlot& slot = context.document_slot();
      // Changed since the copy was taken (nothing the hold lets through does that): made again
      // here from the slot as it stands, as the command answered at once would.
      if (run->done.outcome.ok && mark_of(slot) != run->mark) {
        Context here = context;
        here.finish = nullptr;
        here.complete = nullptr;
        return command.handler(here);
      }
      for (const auto& [client, event] : run->sent) {
        if (!client) {
          if (session.broadcast) session.broadcast(event);
        } else if (session.send_to_client) {
          session.send_to_client(*client, event);
        }
      }
      if (context.connection) {
        for (const Event& event : run->connection.events) context.connection->send_event(event);
        for (std::string& bytes : run->connection.binaries) context.connection->send_binary(std::move(bytes));
      }
      if (!run->done.outcome.ok) return std::move(run->done.outcome);
      // The selection and the view are the slot's clients' to change meanwhile: the handler's are
      // taken only where it changed them.
      std::vector<std::string> selection = std::move(slot.selection);
      const doc::ViewCamera camera = slot.camera;
      SlotState& made = scratch.documents.front();
      std::swap(static_cast<SlotState&>(slot), made);
      if (slot.selection == run->selection) slot.selection = std::move(selection);
      if (slot.camera == run->camera) slot.camera = camera;
      // The slot as it stood goes after the reply, as a command's retired state does.
      RetiredStates::take(made);
      return std::move(run->done.outcome);
    };
  };
  return compute_beside(context, std::move(work));
}

}  // namespace kelvo::bus
