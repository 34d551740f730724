#pragma once
// What bounds a command's kernel work: the processor time the whole command's work may take,
// however many operations it runs and on whichever threads (or copies of the core) it runs them,
// its caller's leaving and the core's stopping. Time the work waits (for a processor on a busy
// machine, for a lock, for another thread) is no work and spends none of it. Whoever runs a piece of work opens a budget scope on its thread;
// every kernel operation started on that thread while it is open reads it, and the first one it
// stops is kept in the command's budget for whoever finishes the command to tell. Plain values: no
// Open CASCADE here.
//
// For work of the kernel's own that hands no progress range to an Open CASCADE algorithm (a loop
// over many steps: a replay's records, a study's poses, a scan's conversion), budget_spent is the
// question to ask between its steps. The mesh library sits below the kernel and cannot ask it: a
// scope lends the same bounds to the mesh work on its thread as the limit that library reads
// (mesh/stopping.hpp), and a stop the mesh work meets is kept here as a kernel operation's is.
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/build_info.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// Long enough that no command a person gives on real inputs reaches it (the longest measured, a
// boolean of forty modelled threads, takes about a minute), short enough that one that never ends
// is ended within minutes.
inline constexpr std::chrono::seconds default_operation_time_limit{300};

// KELVO_KERNEL_TIME_LIMIT, in seconds (a decimal fraction allowed, from 0.05 s to a day); the
// default when it is unset or not such a number.
std::chrono::milliseconds operation_time_limit_from(const EnvSnapshot& env);
// The limit a command's budget takes when it names none; set once at start-up.
void set_default_operation_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds default_operation_time_limit_now();

struct StoppedOperation {
  enum class Cause : std::uint8_t { time_limit, client_left, core_stopping };
  std::string operation;  // what the kernel was doing, as a phrase: "the face removal"
  Cause cause = Cause::time_limit;
  std::chrono::milliseconds limit{0};  // the command's whole kernel time
  std::chrono::milliseconds ran{0};    // the command's processor time when it stopped
};

// One command's kernel time, carried with its work wherever it goes: the command thread, a worker
// beside it, a copy of the core. Each scope open on it counts the processor time of its thread
// while it stays open, and of the threads its mesh work starts while they take their share; a
// scope opened later has only what is left. Shared between threads.
class CommandBudget {
public:
  explicit CommandBudget(std::chrono::milliseconds limit = default_operation_time_limit_now());
  CommandBudget(const CommandBudget&) = delete;
  CommandBudget& operator=(const CommandBudget&) = delete;

  std::chrono::milliseconds limit() const { return limit_; }
  // The processor time of the scopes closed so far, and what was added by hand (work that ran
  // elsewhere: a copy of the core).
  std::chrono::milliseconds spent() const;
  std::chrono::milliseconds left() const;
  void add_spent(std::chrono::milliseconds time);
  // The first stop of the command's work, wherever it ran.
  std::optional<StoppedOperation> stopped() const;
  // Kept unless a stop is kept already: for work that ended elsewhere (a copy of the core ended at
  // the bound), told where the command finishes.
  void note_stop(StoppedOperation stop);

private:
  const std::chrono::milliseconds limit_;
  std::atomic<std::int64_t> spent_ms_{0};
  mutable std::mutex mutex_;
  std::optional<StoppedOperation> stop_;
};

struct OperationBudget {
  // The command's kernel time; none gives the scope a budget of its own at the default limit.
  std::shared_ptr<CommandBudget> time;
  // Requested once nobody waits for the result any more.
  std::stop_token client_left;
  // Set, from a signal handler too, once the core is to stop.
  const std::atomic<bool>* core_stopping = nullptr;
};

// Open on the thread that runs the work, for as long as it runs. A scope opened while another is
// open on the same thread belongs to the outer one (a replay inside a command): it changes nothing
// and reads the outer one's budget and stops.
class OperationBudgetScope {
public:
  explicit OperationBudgetScope(OperationBudget budget);
  ~OperationBudgetScope();
  OperationBudgetScope(const OperationBudgetScope&) = delete;
  OperationBudgetScope& operator=(const OperationBudgetScope&) = delete;

  // The first operation of the command stopped, on this thread or any other.
  std::optional<StoppedOperation> stopped() const;

private:
  bool owner_ = false;
};

// The budget of the scope open on this thread; none when none is.
std::shared_ptr<CommandBudget> current_budget();
// Asked between the steps of work of the kernel's own: true once the work on this thread is to
// stop (its command's time is up, its client has gone, the core is stopping). The first time it
// is, the stop is kept as `operation`'s (a phrase, a program constant: "the replay"), as a bounded
// operation's is, so the command is refused for it; the work ends at once, its result unused.
// Without a scope open it answers for the core's stopping alone.
bool budget_spent(std::string_view operation);
class BoundedOperation;

// Work of the core's own that runs no Open CASCADE algorithm (a scan's fit), bounded as one kernel
// operation under the budget open on this thread: it asks between its own steps whether to break
// off, and a stop is its failure as an operation's is.
class BudgetedWork {
public:
  // `operation` names the work as a phrase ("the scan's conversion"); a program constant.
  explicit BudgetedWork(std::string_view operation, std::stop_token also = {});
  ~BudgetedWork();
  BudgetedWork(const BudgetedWork&) = delete;
  BudgetedWork& operator=(const BudgetedWork&) = delete;

  // Whether to break off now: its time has passed, its caller left or the core is to stop. Once
  // true it stays true.
  bool stop_now();
  // Records the stop as the work's failure; false, leaving `error` alone, when it was not stopped.
  bool fail_if_stopped(KernelError& error) const;

private:
  std::unique_ptr<BoundedOperation> bound_;
};

}  // namespace kelvo::kernel
