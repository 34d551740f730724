#include "kernel/operation_budget.hpp"

#include <cmath>
#include <cstdlib>

#include "base/console.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace operation_budget_detail {

constexpr MessageTemplate kRanPastLimit{
    "kernel.operation_ran_past_time_limit",
    "{operation} ran past the {seconds} s one kernel operation may take, and was stopped"};
constexpr MessageTemplate kClientLeft{"kernel.operation_stopped_client_left",
                                      "{operation} was stopped: nobody waits for its result any more"};
constexpr MessageTemplate kCoreStopping{"kernel.operation_stopped_core_stopping",
                                        "{operation} was stopped: the core is stopping"};

constexpr std::chrono::milliseconds kShortestLimit{50};
constexpr std::chrono::milliseconds kLongestLimit{24LL * 3600 * 1000};

std::atomic<std::int64_t> default_limit_ms{std::chrono::milliseconds(default_operation_time_limit).count()};

struct ActiveBudget {
  OperationBudget budget;
  std::optional<StoppedOperation> stop;
};

thread_local ActiveBudget* active = nullptr;

OperationBudget unscoped_budget() {
  OperationBudget budget;
  budget.core_stopping = &console::stop_requested;
  return budget;
}

}  // namespace operation_budget_detail

std::chrono::milliseconds operation_time_limit_from(const EnvSnapshot& env) {
  using namespace operation_budget_detail;
  const std::string* value = env.find("KELVO_KERNEL_TIME_LIMIT");
  // Digits first: strtod alone would take leading spaces, signs, "inf" and hexadecimal.
  if (!value || value->size() > 12 || (*value)[0] < '0' || (*value)[0] > '9') return default_operation_time_limit;
  char* end = nullptr;
  const double seconds = std::strtod(value->c_str(), &end);
  if (end != value->c_str() + value->size() || !std::isfinite(seconds)) return default_operation_time_limit;
  const auto limit = std::chrono::milliseconds(static_cast<std::int64_t>(std::llround(seconds * 1000.0)));
  if (limit < kShortestLimit || limit > kLongestLimit) return default_operation_time_limit;
  return limit;
}

void set_default_operation_time_limit(std::chrono::milliseconds limit) {
  operation_budget_detail::default_limit_ms.store(limit.count());
}

std::chrono::milliseconds default_operation_time_limit_now() {
  return std::chrono::milliseconds(operation_budget_detail::default_limit_ms.load());
}

OperationBudgetScope::OperationBudgetScope(OperationBudget budget) {
  using namespace operation_budget_detail;
  if (active) return;
  active = new ActiveBudget{std::move(budget), std::nullopt};
  owner_ = true;
}

OperationBudgetScope::~OperationBudgetScope() {
  using namespace operation_budget_detail;
  if (!owner_) return;
  delete active;
  active = nullptr;
}

std::optional<StoppedOperation> OperationBudgetScope::stopped() const {
  using namespace operation_budget_detail;
  return active ? active->stop : std::nullopt;
}

StopProgress::StopProgress(std::stop_token stop, const OperationBudget& budget, std::optional<Cause> spent)
    : stop_(std::move(stop)),
      client_left_(budget.client_left),
      core_stopping_(budget.core_stopping),
      started_(Clock::now()),
      deadline_(started_ + budget.limit) {
  // A scope already refused stops what follows at its first step, and says why it was refused.
  if (spent) cause_.store(static_cast<std::uint8_t>(*spent) + 1);
}

Standard_Boolean StopProgress::UserBreak() {
  if (cause_.load(std::memory_order_relaxed) != 0) return Standard_True;
  std::optional<Cause> cause;
  if (core_stopping_ && core_stopping_->load(std::memory_order_relaxed)) {
    cause = Cause::core_stopping;
  } else if (stop_.stop_requested() || client_left_.stop_requested()) {
    cause = Cause::client_left;
  } else if (Clock::now() >= deadline_) {
    cause = Cause::time_limit;
  }
  if (!cause) return Standard_False;
  std::uint8_t expected = 0;
  cause_.compare_exchange_strong(expected, static_cast<std::uint8_t>(*cause) + 1);
  return Standard_True;
}

std::optional<StopProgress::Cause> StopProgress::cause() const {
  const std::uint8_t value = cause_.load();
  if (value == 0) return std::nullopt;
  return static_cast<Cause>(value - 1);
}

BoundedOperation::BoundedOperation(std::string_view operation, std::stop_token also) : operation_(operation) {
  using namespace operation_budget_detail;
  const OperationBudget budget = active ? active->budget : unscoped_budget();
  progress_ = new StopProgress(std::move(also), budget,
                               active && active->stop ? std::optional(active->stop->cause) : std::nullopt);
}

BoundedOperation::~BoundedOperation() {
  using namespace operation_budget_detail;
  const std::optional<StopProgress::Cause> cause = progress_->cause();
  if (!cause || !active || active->stop) return;
  const auto ran = std::chrono::duration_cast<std::chrono::milliseconds>(StopProgress::Clock::now() -
                                                                         progress_->started());
  active->stop = StoppedOperation{std::string(operation_), *cause, active->budget.limit, ran};
}

bool BoundedOperation::fail_if_stopped(KernelError& error) const {
  using namespace operation_budget_detail;
  const std::optional<StopProgress::Cause> cause = progress_->cause();
  if (!cause) return false;
  const std::string what(operation_);
  error.kind = KernelError::Kind::failed;
  switch (*cause) {
    case StopProgress::Cause::time_limit: {
      const std::chrono::milliseconds limit = active ? active->budget.limit : default_operation_time_limit_now();
      error.set(kRanPastLimit, {{"operation", what}, {"seconds", static_cast<double>(limit.count()) / 1000.0}});
      break;
    }
    case StopProgress::Cause::client_left:
      error.set(kClientLeft, {{"operation", what}});
      break;
    case StopProgress::Cause::core_stopping:
      error.set(kCoreStopping, {{"operation", what}});
      break;
  }
  return true;
}

BudgetedWork::BudgetedWork(std::string_view operation, std::stop_token also)
    : bound_(std::make_unique<BoundedOperation>(operation, std::move(also))) {}

BudgetedWork::~BudgetedWork() = default;

bool BudgetedWork::stop_now() { return bound_->break_now(); }

bool BudgetedWork::fail_if_stopped(KernelError& error) const { return bound_->fail_if_stopped(error); }

}  // namespace kelvo::kernel
