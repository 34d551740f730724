#pragma once
// The one road of every command, whether a client sent it or a replay runs it again: argument
// expressions, defaults and the schema check, then the handler, which changes the caller's slot
// completely or not at all. What a run records (timeline and journal, or a replay's report) is
// its caller's.
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/outcome.hpp"
#include "kernel/operation_budget.hpp"
#include "schema/handler_runner.hpp"

namespace kelvo::bus {

class Connection;
class Session;
struct Context;
struct DocumentSlot;
struct ReplayContext;

// Resolves the argument expressions of a recorded command against the slot's parameters (or the
// replay's), runs `between`, fills the schema's defaults and checks the result against it.
PreparedArguments prepare_arguments(const CommandDef& command, json args, const DocumentSlot& slot,
                                    const ReplayContext* replay, const ArgumentStep& between = {});
// The same for arguments that carry no expressions, which then read nothing of the caller's
// document: prepared on whatever thread read their frame, `args` taken. Nothing, `args` left as
// they were, when they carry expressions.
std::optional<PreparedArguments> prepare_arguments_apart(const CommandDef& command, json& args);

// Runs the handler as `command` (the context's command from then on). Whatever it throws (a
// standard exception, a kernel failure, anything) is caught; a command that is not read-only then gets the caller's slot back as it was: its
// document with its revision and undo history, its timeline, branches, selection, view and file
// lock, with the slots it opened closed and its caller back on its slot.
// `recorded` is what a live call records of itself (its arguments as sent), for a road to make
// ready for the journal where the handler gave no record of its own.
HandlerRun run_handler(const CommandDef& command, Context& context, std::shared_ptr<const json> recorded = {});
// A command whose trait says it is worth it (CommandDef::beside) has its handler run so: beside the
// command thread on a copy of the caller's slot, answered through compute_beside, its result put
// into the slot at the cost of a swap when the rest runs. Its arguments go to the road whole,
// copied there, not on the command thread; so does what it records (`recorded`).
Outcome run_handler_beside(const CommandDef& command, Context& context, std::shared_ptr<const json> recorded = {});
// The same for `body`, run as `command` for the connection: the rest of a command that answered
// later, which its finish runs on the command thread as its handler once ran. Its kernel work draws
// on `time`, the command's whole budget (none: a budget of its own).
HandlerRun run_guarded(const CommandDef& command, Session* session, const Connection* connection, bool live,
                       const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time = {});
// run_guarded for a handler on its document's road, over a scratch session that goes whole
// wherever the run fails: nothing of it is copied to be put back.
HandlerRun run_guarded_in_scratch(const CommandDef& command, Session* scratch, const Connection* connection,
                                  const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time);

// While one is open on a thread, what a live command's slot held before it ran (a document a
// rebuild replaced or a close let go, whose shapes nothing else shares) is freed when it closes
// rather than inside the command: the server opens one around each frame and closes it once the
// reply is written, so that no reply waits for memory to be freed.
class RetiredStates {
public:
  RetiredStates();
  ~RetiredStates();
  RetiredStates(const RetiredStates&) = delete;
  RetiredStates& operator=(const RetiredStates&) = delete;

  // Takes `state` into the innermost one open on this thread; leaves it when none is.
  static void take(SlotState& state);

private:
  std::vector<SlotState> states_;
  RetiredStates* outer_;
};

struct ThrownDescription {
  bool out_of_memory = false;
  std::string text;  // "out of memory", a standard exception's text, a kernel failure's, or its type
};
ThrownDescription describe_thrown(const std::exception_ptr& thrown);

}  // namespace kelvo::bus
