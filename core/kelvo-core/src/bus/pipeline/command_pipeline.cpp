#include "pipeline/command_pipeline.hpp"

#include <map>
#include <memory>
#include <new>

#include "api/finite_results.hpp"
#include "base/console.hpp"
#include "base/platform.hpp"
#include "bus/command/ai_control.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/schema/arg_expressions.hpp"
#include "bus/schema/schema.hpp"
#include "bus/session/session.hpp"
#include "kernel/kernel.hpp"
#include "kernel/operation_budget.hpp"

namespace kelvo::bus {

namespace command_pipeline_detail {

constexpr const char* thrown_hint = "Try smaller values or simpler inputs; the details field names the inputs involved.";
constexpr const char* out_of_memory_hint =
    "The core ran out of memory while running it, and nothing was changed. Close documents you no longer need, or "
    "ask for less at once, then send it again.";

// The caller's slot as a handler found it, and enough of the session to put it back. A command
// acts on its caller's slot: it may also open slots after the last one (a document kept beside
// another), move its caller to one, or close a slot, its caller's or another's.
class SlotRollback {
public:
  SlotRollback(const Session& session, std::string_view client_id, bool closes_tabs)
      : index_(session.slot_index_for(client_id)),
        count_(session.documents.size()),
        slot_index_(session.slot_index),
        state_(session.documents[index_]),
        lock_path_(session.documents[index_].lock.document_path()),
        lock_held_(session.documents[index_].lock.held()),
        lock_owner_(session.documents[index_].lock.owner()) {
    // The others as they stand, which only a close takes away: each is a copy sharing what it holds.
    if (closes_tabs && count_ > 1) {
      for (std::size_t i = 0; i < count_; ++i) {
        const DocumentSlot& slot = session.documents[i];
        others_.push_back({i == index_ ? SlotState() : SlotState(slot), slot.lock.document_path(), slot.lock.held(),
                           slot.lock.owner(), slot_id(slot)});
      }
    }
  }

  void restore(Session& session) noexcept {
    std::vector<DocumentSlot>& slots = session.documents;
    if (slots.size() < count_ && others_.size() == count_) {
      bring_back_closed(slots);
    } else {
      while (slots.size() > count_) slots.pop_back();
      if (slots.size() < count_) slots.emplace(slots.begin() + static_cast<std::ptrdiff_t>(index_));
    }
    DocumentSlot& slot = slots[index_];
    static_cast<SlotState&>(slot) = std::move(state_);
    session.slot_index = std::move(slot_index_);
    restore_lock(slot.lock, lock_path_, lock_held_, lock_owner_);
  }

  // The slot as the handler found it, after a run it is not put back for.
  void retire() {
    RetiredStates::take(state_);
    for (Other& other : others_) RetiredStates::take(other.state);
  }

private:
  struct Other {
    SlotState state;  // empty for the caller's, kept apart
    std::filesystem::path lock_path;
    bool lock_held = false;
    LockOwner lock_owner;
    std::string id;
  };

  static std::string slot_id(const DocumentSlot& slot) { return slot.document ? slot.document->id() : std::string(); }

  // The slots a close took away come back where they stood, the others kept as they are.
  void bring_back_closed(std::vector<DocumentSlot>& slots) noexcept {
    std::vector<DocumentSlot> restored;
    restored.reserve(count_);
    std::size_t next = 0;
    for (std::size_t i = 0; i < count_; ++i) {
      Other& other = others_[i];
      if (next < slots.size() && slot_id(slots[next]) == other.id) {
        restored.push_back(std::move(slots[next++]));
        continue;
      }
      DocumentSlot& back = restored.emplace_back();
      if (i != index_) static_cast<SlotState&>(back) = std::move(other.state);
      restore_lock(back.lock, other.lock_path, other.lock_held, other.lock_owner);
    }
    slots = std::move(restored);
  }

  // The lock goes with the document: a handler that let the file go, or locked another, must not
  // leave the file open to a second core's saves, nor another file locked for nothing.
  static void restore_lock(DocumentLock& lock, const std::filesystem::path& path, bool held,
                           const LockOwner& owner) noexcept {
    if (lock.document_path() == path && lock.held() == held) return;
    try {
      if (held) {
        lock.acquire(path, false);
      } else if (!path.empty()) {
        lock.remember_holder(path, owner);
      } else {
        lock.release();
      }
    } catch (...) {
      // The file system refused; the document itself is back, which is what matters most.
    }
  }

  std::size_t index_;
  std::size_t count_;
  std::map<std::string, std::uint64_t, std::less<>> slot_index_;
  SlotState state_;
  std::filesystem::path lock_path_;
  bool lock_held_;
  LockOwner lock_owner_;
  std::vector<Other> others_;
};

// A successful run's rollback, kept with it until its caller has kept the change, or put back.
class HeldRollback {
public:
  explicit HeldRollback(SlotRollback rollback) : rollback_(std::move(rollback)) {}
  HeldRollback(const HeldRollback&) = delete;
  HeldRollback& operator=(const HeldRollback&) = delete;
  ~HeldRollback() {
    if (!put_back_) rollback_.retire();
  }
  void put_back(Session& session) noexcept {
    if (put_back_) return;
    put_back_ = true;
    rollback_.restore(session);
  }

private:
  SlotRollback rollback_;
  bool put_back_ = false;
};

Error thrown_refusal(const std::string& command, const ThrownDescription& thrown) {
  Error error;
  error.code = ErrorCode::kernel_op_failed;
  error.message = command + " threw: " + thrown.text;
  error.hint = thrown.out_of_memory ? out_of_memory_hint : thrown_hint;
  return error;
}

// The `expressions` member checked against what the schema declares of it, before the expressions are
// read; none where the command takes none or the member fits.
std::optional<Error> expressions_schema_refusal(const CommandDef& command, const json& args) {
  if (!args.is_object() || !command.schema.is_object()) return std::nullopt;
  const auto sent = args.find("expressions");
  const auto properties = command.schema.find("properties");
  if (sent == args.end() || properties == command.schema.end() || !properties->is_object()) return std::nullopt;
  const auto declared = properties->find("expressions");
  if (declared == properties->end()) return std::nullopt;
  const ViolationList violations = schema::validate(*sent, *declared, "expressions");
  if (violations.empty()) return std::nullopt;
  return schema_refusal(command.name, violations, command.schema);
}

// The arguments given the schema's defaults and held to it: the last of their preparation. A
// record a replay runs is held to the schema records are.
PreparedArguments with_defaults_checked(const CommandDef& command, json args, bool record) {
  PreparedArguments prepared;
  prepared.args = schema::with_command_defaults(std::move(args), command);
  ViolationList violations = schema::validate_command_arguments(prepared.args, command, record);
  if (!violations.empty()) {
    prepared.ok = false;
    prepared.error = schema_refusal(command.name, violations, command.schema);
    prepared.failure_log = "SCHEMA_VALIDATION_FAILED (" + violations_text(violations) + ")";
  }
  return prepared;
}

constexpr Refusal ran_past_limit{
    ErrorCode::kernel_op_failed, "bus.kernel_operation_ran_past_limit",
    "{command} was stopped in {operation}: its kernel work had run {ran} s, past the {limit} s one command's may "
    "take",
    "Nothing was changed, and the core is free again. The kernel does not finish with this input in time: try it "
    "on fewer or simpler items, other values, or a simpler shape. To give every command's kernel work longer, start "
    "the core with KELVO_KERNEL_TIME_LIMIT set to more seconds."};
constexpr Refusal stopped_client_left{
    ErrorCode::kernel_op_failed, "bus.kernel_operation_stopped_client_left",
    "{command} was stopped: its client left while {operation} ran",
    "Nothing was changed. Send it again from a connection that waits for the answer."};
// As every other command the stop finds unanswered is told.
constexpr Refusal stopped_core_stopping{
    ErrorCode::cancelled, "bus.kernel_operation_stopped_core_stopping",
    "{command} was stopped: the core is stopping, and {operation} was broken off",
    "Nothing was changed. Send it again once the core is running again."};

double rounded_seconds(std::chrono::milliseconds time) {
  return static_cast<double>((time.count() + 50) / 100) / 10.0;
}

Outcome stopped_refusal(const std::string& command, const kernel::StoppedOperation& stop) {
  using Cause = kernel::StoppedOperation::Cause;
  json args = {{"command", command}, {"operation", stop.operation}};
  switch (stop.cause) {
    case Cause::time_limit:
      args["ran"] = rounded_seconds(stop.ran);
      // The limit as it was set, which a tenth of a second would misstate below one.
      args["limit"] = static_cast<double>(stop.limit.count()) / 1000.0;
      return Outcome::failure(ran_past_limit, std::move(args));
    case Cause::client_left:
      return Outcome::failure(stopped_client_left, std::move(args));
    case Cause::core_stopping:
      break;
  }
  return Outcome::failure(stopped_core_stopping, std::move(args));
}

// run_guarded, putting the caller's slot back on a failure only where `changes_slots`.
HandlerRun run_guarded_as(const CommandDef& command, Session* session, const Connection* connection, bool live,
                          const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time,
                          bool changes_slots);

}  // namespace command_pipeline_detail

PreparedArguments prepare_arguments(const CommandDef& command, json args, const DocumentSlot& slot,
                                    const ReplayContext* replay, const ArgumentStep& between) {
  using namespace command_pipeline_detail;
  PreparedArguments prepared;
  const auto refuse = [&prepared](Error error, std::string log) {
    prepared.ok = false;
    prepared.error = std::move(error);
    prepared.failure_log = std::move(log);
    return std::move(prepared);
  };
  if (is_recorded_command(command)) {
    // The served schema declares `expressions` an object, so a client that checks its call against
    // that schema is told a non-object is a violation of it; the core says the same, before it tries
    // to read one.
    if (std::optional<Error> refusal = expressions_schema_refusal(command, args)) {
      return refuse(std::move(*refusal), "SCHEMA_VALIDATION_FAILED (expressions)");
    }
    ArgsResolution resolution = resolve_argument_expressions(std::move(args), slot, command.name, replay);
    if (!resolution.ok) {
      std::string log = std::string(wire_code(resolution.error.code)) + " - " + resolution.error.message;
      return refuse(std::move(resolution.error), std::move(log));
    }
    args = std::move(resolution.args);
  }
  if (between) {
    if (std::optional<Error> refusal = between(args)) {
      std::string log = std::string(wire_code(refusal->code)) + " - " + refusal->message;
      return refuse(std::move(*refusal), std::move(log));
    }
  }
  return command_pipeline_detail::with_defaults_checked(command, std::move(args), replay != nullptr);
}

std::optional<PreparedArguments> prepare_arguments_apart(const CommandDef& command, json& args) {
  if (is_recorded_command(command) && args.is_object() && args.contains("expressions")) return std::nullopt;
  return command_pipeline_detail::with_defaults_checked(command, std::move(args), false);
}

namespace {
thread_local RetiredStates* innermost_retired = nullptr;
}  // namespace

RetiredStates::RetiredStates() : outer_(innermost_retired) { innermost_retired = this; }
RetiredStates::~RetiredStates() { innermost_retired = outer_; }

void RetiredStates::take(SlotState& state) {
  if (innermost_retired) innermost_retired->states_.push_back(std::move(state));
}

HandlerRun run_handler(const CommandDef& command, Context& context, std::shared_ptr<const json> recorded) {
  if (!command.handler) return {};
  context.command = &command;
  // Answered live, a command of a document's geometry takes its document's road. One that needs a
  // document and has none is refused by its own handler, at once; a video's held document is read
  // there, as it stands. Sending it there changes no slot (the road works on a copy of its own, and
  // the rest that puts the result in is guarded as any handler is), so the open documents are not
  // copied to be put back: that copy would cost as much again as the command's own.
  if (command.road == Road::document && context.finish && !context.replay && !context.road &&
      (context.document_slot().document || !command.needs_document) && !context.document_slot().held) {
    return command_pipeline_detail::run_guarded_as(
        command, context.session, context.connection, true,
        [&] { return run_handler_beside(command, context, std::move(recorded)); },
        context.kernel_time, false);
  }
  return run_guarded(command, context.session, context.connection, context.replay == nullptr,
                     [&] { return command.handler(context); }, context.kernel_time);
}

HandlerRun run_guarded(const CommandDef& command, Session* session, const Connection* connection, bool live,
                       const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time) {
  return command_pipeline_detail::run_guarded_as(command, session, connection, live, body, std::move(time), true);
}

HandlerRun run_guarded_in_scratch(const CommandDef& command, Session* scratch, const Connection* connection,
                                  const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time) {
  return command_pipeline_detail::run_guarded_as(command, scratch, connection, true, body, std::move(time), false);
}

namespace command_pipeline_detail {

HandlerRun run_guarded_as(const CommandDef& command, Session* session, const Connection* connection, bool live,
                          const std::function<Outcome()>& body, std::shared_ptr<kernel::CommandBudget> time,
                          bool changes_slots) {
  std::optional<SlotRollback> rollback;
  // Run after the answer is made. A replay's records keep nothing back: their states are many and
  // the replay's caller frees what it does not keep.
  struct RetireOnReturn {
    std::optional<SlotRollback>& rollback;
    bool live;
    ~RetireOnReturn() {
      if (rollback && live) rollback->retire();
    }
  } retire_on_return{rollback, live};
  // Every kernel operation the command runs ends once its time passes, its client leaves or the
  // core is to stop; one stopped refuses the whole command, whatever the handler made of it, and
  // wherever it ran.
  const kernel::OperationBudgetScope budget(
      {.time = std::move(time),
       .client_left = connection ? connection->departure() : std::stop_token(),
       .core_stopping = &console::stop_requested});
  try {
    // A save changes no model but moves its document to the file written, which its journal line
    // must say: it too is put back when that line cannot be written.
    if (changes_slots && (!command.readOnly || is_journaled_command(command))) {
      rollback.emplace(*session, connection->client_id(), command.closes_tabs);
    }
    // Made in place: a reply is large enough that building an empty one to move it into shows.
    HandlerRun run{body(), std::nullopt};
    if (std::optional<kernel::StoppedOperation> stop = budget.stopped()) {
      if (rollback) rollback->restore(*session);
      rollback.reset();
      run.outcome = stopped_refusal(command.name, *stop);
      return run;
    }
    if (run.outcome.ok && !run.outcome.deferred) {
      if (std::optional<std::string> place = first_non_finite_place(run.outcome)) {
        if (rollback) rollback->restore(*session);
        rollback.reset();
        run.outcome = Outcome::failure(non_finite_result_refusal(command.name, *place));
      }
    }
    // The slot as it was goes with the run, for the caller that may yet find it cannot keep the
    // change, and is retired as it would have been here once the run goes.
    if (run.outcome.ok && !run.outcome.deferred && rollback && live) {
      auto held = std::make_shared<HeldRollback>(std::move(*rollback));
      rollback.reset();
      run.undo = [held, session] { held->put_back(*session); };
    }
    return run;
  } catch (...) {
    const std::exception_ptr caught = std::current_exception();
    // Undone first: what the handler built goes, so that describing the failure has memory again
    // after running out of it.
    if (rollback) rollback->restore(*session);
    rollback.reset();
    ThrownDescription thrown = describe_thrown(caught);
    Outcome failure = Outcome::failure(thrown_refusal(command.name, thrown));
    return HandlerRun{std::move(failure), std::move(thrown.text)};
  }
}

}  // namespace command_pipeline_detail

ThrownDescription describe_thrown(const std::exception_ptr& thrown) {
  if (!thrown) return {false, "nothing"};
  try {
    std::rethrow_exception(thrown);
  } catch (const std::bad_alloc&) {
    return {true, "out of memory"};
  } catch (const std::exception& failure) {
    return {false, failure.what()};
  } catch (...) {
    if (std::optional<std::string> kernel_failure = kernel::describe_kernel_failure(thrown)) {
      return {false, std::move(*kernel_failure)};
    }
    return {false, "an exception of type " + platform::handled_exception_type_name()};
  }
}

namespace command_pipeline_detail {

class PipelineRoad final : public HandlerRunner {
public:
  PreparedArguments prepare(const CommandDef& command, json args, const DocumentSlot& slot,
                            const ReplayContext* replay, const ArgumentStep& between) const override {
    return prepare_arguments(command, std::move(args), slot, replay, between);
  }
  HandlerRun run(const CommandDef& command, Context& context) const override { return run_handler(command, context); }
};

}  // namespace command_pipeline_detail

const HandlerRunner& command_road() {
  static const command_pipeline_detail::PipelineRoad road;
  return road;
}

}  // namespace kelvo::bus
