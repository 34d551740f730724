#pragma once
// The command thread's side of the bus: each text frame a client sent, down the one road to its
// answer (envelope checks, rate limit, registry, arguments, then hold or run, and what a run records
// in the timeline and the journal), the AI pause queue, the rate buckets, the activity
// announcements, and what the session's hooks reach of the connected clients. It knows clients
// only as the road sees them (api/client.hpp): the transport that brought them is not its concern.
#include <chrono>
#include <memory>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "api/client.hpp"
#include "api/server_log.hpp"
#include "bus/schema/registry.hpp"
#include "bus/server_options.hpp"
#include "bus/session/ai_pause.hpp"
#include "pipeline/frame_reading.hpp"
#include "schema/handler_runner.hpp"

namespace kelvo::bus {

class Session;

// A client's document as it stood: the slot's generation and the document's revision.
struct DocumentStamp {
  std::uint64_t generation = 0;
  std::optional<std::uint64_t> revision;
  bool operator==(const DocumentStamp&) const = default;
};

// How a command's run is recorded, settled when it starts.
struct StepMarks {
  std::chrono::steady_clock::time_point started_at;
  bool journaled = false;
  bool recorded = false;
  bool placed = false;
  // The rest of a command that answered later.
  bool later = false;
  // Shared by a command's first run and its rest: set while its activity, begun by the first, goes
  // on beside the command thread, so that its rest ends it rather than beginning it again.
  std::shared_ptr<bool> activity_carried;
};

struct HeldCommand {
  ClientPtr client;
  std::string requestId;
  const CommandDef* command = nullptr;
  json args;
  json recordArgs;
  std::int64_t heldAt = 0;
  DocumentStamp stamp;
};

class CommandRunner {
public:
  CommandRunner(Registry& registry, Session& session, const ServerOptions& options, ServerLog& log,
                const ClientDirectory& clients);
  CommandRunner(const CommandRunner&) = delete;
  CommandRunner& operator=(const CommandRunner&) = delete;

  // Runs the frame, or keeps it for its turn while work of a document its client sent before is
  // still under way beside the command thread (on a road, in a copy, reading ahead): a client's own
  // commands run, and are answered, in the order it sent them (PendingWork::Job::in_order). The
  // frame comes read, by its connection's thread (read_frame).
  void handle_frame(const ClientPtr& client, ReadFrame frame);
  // The client has work under way beside the command thread, which its later frames wait for.
  bool works_elsewhere(const std::string& client_id) const;
  // On the command thread once work beside it has been finished: runs, in the order they came, the
  // kept frames whose client no longer waits on a change of its own.
  void run_waiting_turns();
  // `peers` learn who is connected now.
  void handle_connect(const std::vector<std::string>& peers);
  void handle_disconnect(const ClientPtr& client, const std::vector<std::string>& peers);
  void cancel_held();
  SummaryCounts counts() const;
  // The session's hooks into the connected clients, while the bus runs.
  void install_hooks();
  void remove_hooks();

  // command_execution.cpp
  void run_frame(const ClientPtr& client, ReadFrame frame);
  // At shutdown, once the changes they waited for are answered: each kept frame refused, in order.
  void cancel_waiting_turns();
  void execute_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command, json args,
                       json record_args);
  void refuse(const ClientPtr& client, const std::string& request_id, const Error& error);
  // Runs `body` (the handler, or the rest of a command that answered later) with what the
  // caller's slot held noted before, then records and answers what it gave, unless it answers
  // later.
  void run_step(const ClientPtr& client, const std::string& request_id, const CommandDef& command,
                const json& record_args, const StepMarks& marks, const std::function<HandlerRun()>& body);
  // For time no command wants: a checkpoint of each open document whose journal holds lines since
  // its last that a recovery would replay at more than their records cost (an edit that rebuilt
  // it, say), until `stop` says a command waits; one whose last checkpoint took long is left to the
  // rule the commands follow. A recovery after a quiet spell then starts where the document stood.
  void checkpoint_when_quiet(const std::function<bool()>& stop);

  // command_runner.cpp
  void notify_peers(const std::vector<std::string>& peers);
  ClientSnapshot reply_channels() const;
  void broadcast(const Event& event);
  void send_to(const std::string& client_id, const Event& event);
  std::optional<std::string> client_document(const std::string& client_id) const;
  DocumentStamp document_stamp(const std::string& client_id) const;

  // states_ahead.cpp
  // After every poll: each open document that has stood unchanged for `quiet` since it was last
  // kept ahead has its road keep the states its next edit's rebuild starts from, beside the command
  // thread, a few documents at once: the road replays its recipe (every record, as far as the
  // document's kept states may hold) into its kept states. Nothing of the document is copied but
  // its slot's shares.
  void keep_states_ahead(std::chrono::milliseconds quiet);
  // A change of the document `client` stands on while a keeping ahead runs on its road (a command
  // on a road that changes it): what the keeping kept so far is published at once for it to read,
  // and the keeping is asked to end, the record it has in flight dropped, so the command waits for
  // none of it. The next idle spell goes on from the first record not kept.
  void overtake_keeping(const std::string& client, const CommandDef& command);

  // command_pause.cpp
  void hold_command(const ClientPtr& client, const std::string& request_id, const CommandDef& command, json args,
                    json record_args);
  void release_held();
  // A command a pause held meets work beside the command thread that would refuse it now: its
  // client's own, or another's on the document it changes. It waits its turn (waiting_turn) until
  // that is done, as it would have run after it had the pause not held it.
  bool waits_for_work(const HeldCommand& command) const;
  void refuse_model_changed(const HeldCommand& command, const DocumentStamp& current);
  std::int64_t retry_after_ms(const std::string& client_id, const std::string* command);
  bool refuse_if_rate_limited(const ClientPtr& client, const std::string& request_id, const std::string* command);
  void announce_activity();
  void begin_activity(const std::string& client_id, const std::string& command, const std::string& document_id);
  void end_activity(const std::string& client_id);
  void forget_client(const std::string& client_id);

  Registry& registry;
  Session& session;
  const ServerOptions& options;
  ServerLog& log;
  const ClientDirectory& clients;

  // ---- Pause, rate limit and activity (command thread only) ----
  std::uint64_t held_total = 0;
  std::uint64_t refused_paused = 0;
  std::uint64_t refused_model_changed = 0;
  std::uint64_t refused_rate_limited = 0;
  std::deque<HeldCommand> held;
  // Frames kept for their turn (handle_frame), in the order they came; and commands a pause held,
  // released while their client's work beside the command thread was still under way.
  struct WaitingFrame {
    ClientPtr client;
    ReadFrame frame;
    std::optional<HeldCommand> released;
  };
  std::deque<WaitingFrame> waiting_turn;
  // Frames one client may have kept for their turn; past it the next is refused.
  static constexpr std::size_t most_waiting_per_client = 256;
  std::map<std::string, std::uint64_t, std::less<>> announced;
  std::map<std::string, TokenBucket, std::less<>> buckets;
  bool releasing = false;

  // ---- Journal (command thread only) ----
  // Lines of moves between tabs the journal could not take when they were answered, in order: they
  // go in ahead of the next lines it takes. Past the most, a move is refused as any change is.
  std::vector<journal::Record> lines_waiting;
  static constexpr std::size_t most_lines_waiting = 4096;
};

}  // namespace kelvo::bus
