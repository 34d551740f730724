#pragma once
// What a handler receives: its validated arguments, the session, the calling connection, the
// command it runs as and every command of the core, a way to answer later, and, when a replay runs
// it, what the replay knows.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <stop_token>
#include <string>
#include <utility>
#include <vector>

#include "bus/command/outcome.hpp"
#include "document/timeline.hpp"
#include "kelvo/json.hpp"

namespace kelvo::kernel {
class CommandBudget;
}  // namespace kelvo::kernel

namespace kelvo::bus {

class Connection;
class Registry;
class Session;
struct CommandDef;
struct DocumentSlot;

// A name a record's expressions looked up in a replay's table, what the table gave (none when it
// lacked the name, so the document's own parameters answered), and the value the expression got
// from either (none when neither had the name).
struct ParameterRead {
  std::string name;
  std::optional<double> value;
  std::optional<double> used;

  bool operator==(const ParameterRead&) const = default;
};

// A command that a replay runs again (crash recovery, and every rebuild of a document from its
// recorded operations) sees the replay through this; a live command has none.
struct ReplayContext {
  // The parameter renames the replayed records make, in order: an expression written before a
  // rename still finds the parameter under its later name.
  std::vector<std::pair<std::string, std::string>> renames;
  // When not empty, the table argument expressions resolve against instead of the document's.
  std::vector<doc::DocumentParameter> parameters;
  // Of the record being run: null, or {at, authorKind, authorName} of its first run, which what
  // the handler writes (a note, say) carries.
  json attribution;
  // Of the record being run: its replay number (see journal::Record), 0 when it has none.
  std::uint64_t replay_number = 0;
  // Of the record being run: the ids that a lenient re-resolution could not find.
  std::vector<std::string> unresolved;
  // Some record of the replay carries the number of the feature it made, so one that carries none
  // made no feature (a recipe written before records kept their numbers carries none at all).
  bool numbered_records = false;
  // A command journal being recovered rather than a recipe being rebuilt: each command does again
  // what it did live, its rebuilds included (a move of the rollback marker, which no recipe
  // records; a parameter change under expressions; an undo or a jump across a timeline edit).
  bool recovering_journal = false;
  // Of a journal line being recovered: the document file its command read then, which it reads
  // in place of the file (see Outcome::opened); null for none.
  const json* opened = nullptr;
  // When not null, every name the record's expressions look up is added here: what its kept state
  // is keyed by.
  std::vector<ParameterRead>* reads = nullptr;
};

// What a handler run on its document's road beside the command thread (CommandDef::road) knows of
// the road.
struct RoadRun {
  // Asked once the road's finding is no longer wanted: its client left, or the core is stopping.
  std::stop_token stop;
  // Set by work only the command thread may start (again_on_command_thread): the command runs
  // again there, at once.
  bool again = false;
};

struct Context {
  json args = json::object();
  Session* session = nullptr;
  Connection* connection = nullptr;
  // The commands of this core, for those that list them or run others by name (a replay, a
  // rebuild); whoever runs the handler sets it.
  const Registry* registry = nullptr;
  // The command being run; run_handler sets it.
  const CommandDef* command = nullptr;
  // Answers a command that answered later with an outcome already made (a render's); set only by
  // the live command road, as `finish` is.
  std::function<void(const Outcome&)> complete;
  // Ends a command that answered later, on the command thread: runs `answer` as the rest of the
  // command, which may change the caller's document all or nothing as a handler does, then records
  // it as a command that answered at once is recorded, and replies.
  std::function<void(const std::function<Outcome()>& answer)> finish;
  std::string requestId;
  const ReplayContext* replay = nullptr;
  // Set while the handler runs on its document's road, on a worker beside the command thread; it
  // is not answered later from there (`finish` is empty), but at the road's end.
  RoadRun* road = nullptr;
  // The kernel time of the whole command, carried with its work wherever it goes (a worker, a copy
  // of the core, its rest); set by the live command road, none elsewhere (a replay's records draw
  // on the replay's).
  std::shared_ptr<kernel::CommandBudget> kernel_time;
  // The outcome goes straight into the caller's reply frame, so a handler may put large members in
  // Outcome::writtenResult as text. Set only by the live command road: whoever else runs a handler
  // reads its result as json, and a handler that copies its context to run another clears it.
  bool replyAsText = false;

  // The slot the calling client works on.
  DocumentSlot& document_slot() const;
  // A recipe is being rebuilt: its records stand for the document as it is, not for commands as a
  // session ran them, so a command neither rebuilds the recipe nor moves through the history by
  // rebuilding. A recovered journal runs each command as it first ran.
  bool replaying_recipe() const { return replay && !replay->recovering_journal; }

  // A step of the document as the running command records it: the command's name, the label,
  // the calling client and the `group` argument that joins commands into one undo step, each
  // where the step has a place for it.
  template <class Step>
  Step step(std::string label = {}) const {
    Step step{};
    step.command = running_command_name();
    if constexpr (requires { step.label; }) step.label = std::move(label);
    step.client_id = caller_id();
    if constexpr (requires { step.group; }) step.group = group_argument(args);
    return step;
  }
  const std::string& running_command_name() const;
  // Empty for a handler called without a connection.
  std::string caller_id() const;
};

// A member of numbers in the reply: written as text when the reply goes straight into a frame
// (Context::replyAsText), else a json array in the result, as an in-process caller reads it.
void put_number_array(Outcome& reply, const Context& context, const std::string& name, std::span<const double> numbers);
void put_number_array(Outcome& reply, const Context& context, const std::string& name,
                      std::span<const std::uint32_t> numbers);

}  // namespace kelvo::bus
