#pragma once
// An Open CASCADE algorithm that takes a progress range asks it between its steps whether to break
// off: this one answers from the command's budget (the processor time its work may still take,
// its caller's leaving, the core's stopping) and from a stop token of the work that runs it, so that work nobody may wait for any
// longer ends at the algorithm's next step. Kernel-private.
#include <IMeshTools_Parameters.hxx>
#include <Message_ProgressIndicator.hxx>
#include <Message_ProgressRange.hxx>
#include <Message_ProgressScope.hxx>

#include <atomic>
#include <memory>
#include <optional>
#include <stop_token>
#include <string_view>
#include <utility>

#include "kernel/kernel_error.hpp"
#include "kernel/operation_budget.hpp"

namespace kelvo::kernel {

// The processor time of the threads doing one part of a command's work, against what that part
// may use (operation_budget.cpp).
class WorkMeter;

class StopProgress final : public Message_ProgressIndicator {
public:
  using Cause = StoppedOperation::Cause;

  // Once `meter` has used its allowance it breaks off for the time limit; `spent` already given,
  // at its first step.
  StopProgress(std::stop_token stop, const OperationBudget& budget, std::shared_ptr<WorkMeter> meter,
               std::optional<Cause> spent);

  // Asked from the algorithm's own worker threads too: reads only what is safe to read there.
  Standard_Boolean UserBreak() override;
  void Show(const Message_ProgressScope&, const Standard_Boolean) override {}

  std::optional<Cause> cause() const;

private:
  std::stop_token stop_;
  std::stop_token client_left_;
  const std::atomic<bool>* core_stopping_;
  std::shared_ptr<WorkMeter> meter_;
  // 0 while it runs on, else the cause plus one.
  std::atomic<std::uint8_t> cause_{0};
};

// One kernel operation under the budget open on this thread: hand its range to the one Open
// CASCADE algorithm it runs, and ask afterwards whether that algorithm was stopped. Once an
// operation of a scope has been stopped, every later one in that scope is stopped at its first
// step, so a command that is to be refused gets there at once. Made and asked on the thread that
// runs the operation.
class BoundedOperation {
public:
  // `operation` names what the kernel does, as a phrase ("the face removal"); a program constant.
  explicit BoundedOperation(std::string_view operation, std::stop_token also = {});
  ~BoundedOperation();
  BoundedOperation(const BoundedOperation&) = delete;
  BoundedOperation& operator=(const BoundedOperation&) = delete;

  Message_ProgressRange range() { return progress_->Start(); }
  // True once the algorithm was asked to break off (whether or not it has yet).
  bool stopped() const { return progress_->cause().has_value(); }
  // Asks the budget now, as the algorithm's next step would: for work that steps on its own.
  bool break_now() { return progress_->UserBreak(); }
  // Records the stop as the operation's failure; false, leaving `error` alone, when it was not
  // stopped.
  bool fail_if_stopped(KernelError& error) const;

private:
  std::string_view operation_;
  Handle(StopProgress) progress_;
};

// What BRepMesh_IncrementalMesh's constructor of deflections sets, for its constructor that takes a
// range: absolute deflections, not in parallel, so that a shape meshes the same way in every run.
inline IMeshTools_Parameters mesh_parameters(double linear, double angular) {
  IMeshTools_Parameters parameters;
  parameters.Deflection = linear;
  parameters.Angle = angular;
  parameters.Relative = Standard_False;
  parameters.InParallel = Standard_False;
  return parameters;
}

// Runs one algorithm, `run(range)`, as a bounded operation; whether it was stopped. Its failure
// is then the algorithm's own not-done, and the command's owner refuses the whole command.
template <class Run>
bool run_bounded(std::string_view operation, Run&& run) {
  BoundedOperation bound(operation);
  run(bound.range());
  return bound.stopped();
}

}  // namespace kelvo::kernel
