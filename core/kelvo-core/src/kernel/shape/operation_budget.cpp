#include "kernel/operation_budget.hpp"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "base/console.hpp"
#include "mesh/stopping.hpp"
#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace operation_budget_detail {

constexpr MessageTemplate kRanPastLimit{
    "kernel.operation_ran_past_time_limit",
    "{operation} was stopped: the command's kernel work ran past the {seconds} s it may take"};
constexpr MessageTemplate kClientLeft{"kernel.operation_stopped_client_left",
                                      "{operation} was stopped: nobody waits for its result any more"};
constexpr MessageTemplate kCoreStopping{"kernel.operation_stopped_core_stopping",
                                        "{operation} was stopped: the core is stopping"};

constexpr std::chrono::milliseconds kShortestLimit{50};
constexpr std::chrono::milliseconds kLongestLimit{24LL * 3600 * 1000};

std::atomic<std::int64_t> default_limit_ms{std::chrono::milliseconds(default_operation_time_limit).count()};

using Clock = StopProgress::Clock;

struct ActiveBudget;
bool spent_in(ActiveBudget& scope, std::string_view operation);

// What a scope lends the mesh work on its thread, and the threads that work starts: the same
// budget and stops, asked as budget_spent asks them.
struct MeshWorkLimit final : mesh::WorkLimit {
  ActiveBudget* scope = nullptr;
  bool reached(std::string_view operation) override { return spent_in(*scope, operation); }
};

// The scope open on a thread: its command's budget, and when this part of the command's work
// began and must end. Read, once made, from every thread its mesh work runs on.
struct ActiveBudget {
  OperationBudget budget;
  Clock::time_point opened;
  Clock::time_point deadline;
  MeshWorkLimit mesh;
  mesh::WorkLimit* mesh_before = nullptr;
};

thread_local ActiveBudget* active = nullptr;

std::chrono::milliseconds since(Clock::time_point start) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start);
}

// The command's kernel time so far, this scope's open part included.
std::chrono::milliseconds ran_so_far(const ActiveBudget& scope) { return scope.budget.time->spent() + since(scope.opened); }

bool spent_in(ActiveBudget& scope, std::string_view operation) {
  CommandBudget& time = *scope.budget.time;
  if (time.stopped()) return true;
  const OperationBudget& budget = scope.budget;
  std::optional<StoppedOperation::Cause> cause;
  if (budget.core_stopping && budget.core_stopping->load(std::memory_order_relaxed)) {
    cause = StoppedOperation::Cause::core_stopping;
  } else if (budget.client_left.stop_requested()) {
    cause = StoppedOperation::Cause::client_left;
  } else if (Clock::now() >= scope.deadline) {
    cause = StoppedOperation::Cause::time_limit;
  }
  if (!cause) return false;
  time.note_stop(StoppedOperation{std::string(operation), *cause, time.limit(), ran_so_far(scope)});
  return true;
}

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

CommandBudget::CommandBudget(std::chrono::milliseconds limit) : limit_(limit) {}

std::chrono::milliseconds CommandBudget::spent() const { return std::chrono::milliseconds(spent_ms_.load()); }

std::chrono::milliseconds CommandBudget::left() const {
  return std::max(limit_ - spent(), std::chrono::milliseconds(0));
}

void CommandBudget::add_spent(std::chrono::milliseconds time) {
  if (time.count() > 0) spent_ms_.fetch_add(time.count());
}

std::optional<StoppedOperation> CommandBudget::stopped() const {
  std::lock_guard lock(mutex_);
  return stop_;
}

void CommandBudget::note_stop(StoppedOperation stop) {
  std::lock_guard lock(mutex_);
  if (!stop_) stop_ = std::move(stop);
}

OperationBudgetScope::OperationBudgetScope(OperationBudget budget) {
  using namespace operation_budget_detail;
  if (active) return;
  if (!budget.time) budget.time = std::make_shared<CommandBudget>();
  const Clock::time_point now = Clock::now();
  const Clock::time_point deadline = now + budget.time->left();
  active = new ActiveBudget{std::move(budget), now, deadline, {}, nullptr};
  active->mesh.scope = active;
  active->mesh_before = mesh::lend_work_limit(&active->mesh);
  owner_ = true;
}

OperationBudgetScope::~OperationBudgetScope() {
  using namespace operation_budget_detail;
  if (!owner_) return;
  mesh::lend_work_limit(active->mesh_before);
  active->budget.time->add_spent(since(active->opened));
  delete active;
  active = nullptr;
}

std::optional<StoppedOperation> OperationBudgetScope::stopped() const {
  using namespace operation_budget_detail;
  return active ? active->budget.time->stopped() : std::nullopt;
}

std::shared_ptr<CommandBudget> current_budget() {
  using namespace operation_budget_detail;
  return active ? active->budget.time : nullptr;
}

bool budget_spent(std::string_view operation) {
  using namespace operation_budget_detail;
  if (!active) return console::stop_requested.load(std::memory_order_relaxed);
  return spent_in(*active, operation);
}

StopProgress::StopProgress(std::stop_token stop, const OperationBudget& budget, Clock::time_point deadline,
                           std::optional<Cause> spent)
    : stop_(std::move(stop)),
      client_left_(budget.client_left),
      core_stopping_(budget.core_stopping),
      started_(Clock::now()),
      deadline_(deadline) {
  // A command already refused stops what follows at its first step, and says why it was refused.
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
  if (active) {
    const std::optional<StoppedOperation> spent = active->budget.time->stopped();
    progress_ = new StopProgress(std::move(also), active->budget, active->deadline,
                                 spent ? std::optional(spent->cause) : std::nullopt);
  } else {
    // Outside any command (a tool, a test): the operation alone is bounded, from its start.
    progress_ = new StopProgress(std::move(also), unscoped_budget(), Clock::now() + default_operation_time_limit_now(),
                                 std::nullopt);
  }
}

BoundedOperation::~BoundedOperation() {
  using namespace operation_budget_detail;
  const std::optional<StopProgress::Cause> cause = progress_->cause();
  if (!cause || !active) return;
  CommandBudget& time = *active->budget.time;
  time.note_stop(StoppedOperation{std::string(operation_), *cause, time.limit(), ran_so_far(*active)});
}

bool BoundedOperation::fail_if_stopped(KernelError& error) const {
  using namespace operation_budget_detail;
  const std::optional<StopProgress::Cause> cause = progress_->cause();
  if (!cause) return false;
  const std::string what(operation_);
  error.kind = KernelError::Kind::failed;
  switch (*cause) {
    case StopProgress::Cause::time_limit: {
      const std::chrono::milliseconds limit = active ? active->budget.time->limit() : default_operation_time_limit_now();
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
