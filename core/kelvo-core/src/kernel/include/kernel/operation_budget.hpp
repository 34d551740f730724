#pragma once
// What bounds each kernel operation: the time one Open CASCADE algorithm may take, the caller's
// leaving and the core's stopping. Whoever runs a piece of work (a command) opens a budget scope on
// its thread; every kernel operation started on that thread while it is open reads it, and the
// first one it stops is kept for the scope's owner to tell. Plain values: no Open CASCADE here.
#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/build_info.hpp"
#include "kernel/kernel_error.hpp"

namespace kelvo::kernel {

// Long enough that no single operation a person gives on real inputs reaches it (the longest
// measured, a boolean of forty modelled threads, takes about a minute), short enough that one that
// never ends is ended within minutes.
inline constexpr std::chrono::seconds default_operation_time_limit{300};

// KELVO_KERNEL_TIME_LIMIT, in seconds (a decimal fraction allowed, from 0.05 s to a day); the
// default when it is unset or not such a number.
std::chrono::milliseconds operation_time_limit_from(const EnvSnapshot& env);
// The limit a budget takes when it names none; set once at start-up.
void set_default_operation_time_limit(std::chrono::milliseconds limit);
std::chrono::milliseconds default_operation_time_limit_now();

struct OperationBudget {
  // How long each operation may run, from its start.
  std::chrono::milliseconds limit = default_operation_time_limit_now();
  // Requested once nobody waits for the result any more.
  std::stop_token client_left;
  // Set, from a signal handler too, once the core is to stop.
  const std::atomic<bool>* core_stopping = nullptr;
};

struct StoppedOperation {
  enum class Cause : std::uint8_t { time_limit, client_left, core_stopping };
  std::string operation;  // what the kernel was doing, as a phrase: "the face removal"
  Cause cause = Cause::time_limit;
  std::chrono::milliseconds limit{0};
  std::chrono::milliseconds ran{0};  // how long it had run when it stopped
};

// Open on the thread that runs the work, for as long as it runs. A scope opened while another is
// open on the same thread belongs to the outer one (a replay inside a command): it changes nothing
// and reads the outer one's stop.
class OperationBudgetScope {
public:
  explicit OperationBudgetScope(OperationBudget budget);
  ~OperationBudgetScope();
  OperationBudgetScope(const OperationBudgetScope&) = delete;
  OperationBudgetScope& operator=(const OperationBudgetScope&) = delete;

  // The first operation stopped since the outermost scope opened.
  std::optional<StoppedOperation> stopped() const;

private:
  bool owner_ = false;
};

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
