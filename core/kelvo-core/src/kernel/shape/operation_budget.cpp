#include "kernel/operation_budget.hpp"

#include <pthread.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "base/console.hpp"
#include "base/processor_time.hpp"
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

using Clock = std::chrono::steady_clock;

// The longest a meter leaves its threads' clocks unread while it is asked: a thread's processor
// time grows no faster than the time on the wall, so between two reads the work can pass its
// allowance by at most this much on each of its threads.
constexpr std::chrono::nanoseconds kLookEvery = std::chrono::milliseconds(1);

}  // namespace operation_budget_detail

using std::chrono::nanoseconds;

// The processor time of the threads doing one part of a command's work: the thread that opened its
// scope, and every thread that work started while that thread takes its share. Time a thread waits
// (for a processor on a busy machine, for a lock, for another thread) is no work and counts nothing.
// Asked from every thread taking part, and from the bounded operations of the part.
class WorkMeter {
public:
  explicit WorkMeter(nanoseconds allowance) : allowance_(allowance) { join(); }

  nanoseconds allowance() const { return allowance_; }

  // The calling thread's time counts from now until it leaves.
  void join() {
    Member member;
    member.base = member.last = member.clock.read().value_or(nanoseconds(0));
    std::lock_guard lock(mutex_);
    members_.push_back(member);
    next_look_.store(0, std::memory_order_relaxed);
  }

  // The calling thread is done with the work: its time so far is kept.
  void leave() {
    const pthread_t self = ::pthread_self();
    std::lock_guard lock(mutex_);
    for (auto it = members_.begin(); it != members_.end(); ++it) {
      if (::pthread_equal(it->thread, self) == 0) continue;
      done_ += used_by(*it);
      members_.erase(it);
      return;
    }
  }

  // Every thread's time so far.
  nanoseconds used() {
    std::lock_guard lock(mutex_);
    return used_locked();
  }

  // Whether the threads have used the allowance. Their clocks are read only every so often, and
  // the answer between reads is the last read's, so that a step of an algorithm asking it costs
  // no more than a look at the time.
  bool past_allowance() {
    using namespace operation_budget_detail;
    if (past_.load(std::memory_order_relaxed)) return true;
    const std::int64_t now = Clock::now().time_since_epoch().count();
    if (now < next_look_.load(std::memory_order_relaxed)) return false;
    std::lock_guard lock(mutex_);
    const nanoseconds used = used_locked();
    if (used >= allowance_) {
      past_.store(true, std::memory_order_relaxed);
      return true;
    }
    const nanoseconds wait = std::min(kLookEvery, (allowance_ - used) / static_cast<std::int64_t>(members_.size() + 1));
    next_look_.store(now + std::chrono::duration_cast<Clock::duration>(wait).count(), std::memory_order_relaxed);
    return false;
  }

private:
  struct Member {
    platform::ThreadProcessorClock clock;
    pthread_t thread = ::pthread_self();
    nanoseconds base{0};  // the clock's reading its time counts from
    nanoseconds last{0};  // its last reading
  };

  // A clock that cannot be read (in a forked copy, a thread of the process it was forked from, or
  // the forking thread read by another) has used what it had when last read.
  static nanoseconds used_by(Member& member) {
    if (const std::optional<nanoseconds> now = member.clock.read()) member.last = *now;
    return member.last - member.base;
  }

  nanoseconds used_locked() {
    nanoseconds used = done_;
    for (Member& member : members_) used += used_by(member);
    return used;
  }

  const nanoseconds allowance_;
  std::mutex mutex_;
  std::vector<Member> members_;
  nanoseconds done_{0};
  std::atomic<std::int64_t> next_look_{0};  // on the steady clock
  std::atomic<bool> past_{false};
};

namespace operation_budget_detail {

struct ActiveBudget;
bool spent_in(ActiveBudget& scope, std::string_view operation);

// What a scope lends the mesh work on its thread, and the threads that work starts: the same
// budget and stops, asked as budget_spent asks them, and the time of those threads counted as the
// scope's own.
struct MeshWorkLimit final : mesh::WorkLimit {
  ActiveBudget* scope = nullptr;
  bool reached(std::string_view operation) override { return spent_in(*scope, operation); }
  void share_began() override;
  void share_ended() override;
};

// The scope open on a thread: its command's budget, and the processor time this part of the
// command's work has used and may use. Read, once made, from every thread its mesh work runs on.
struct ActiveBudget {
  OperationBudget budget;
  std::shared_ptr<WorkMeter> meter;
  MeshWorkLimit mesh;
  mesh::WorkLimit* mesh_before = nullptr;
};

void MeshWorkLimit::share_began() { scope->meter->join(); }
void MeshWorkLimit::share_ended() { scope->meter->leave(); }

thread_local ActiveBudget* active = nullptr;

std::chrono::milliseconds in_milliseconds(nanoseconds time) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(time);
}

// The command's kernel time so far, this scope's open part included.
std::chrono::milliseconds ran_so_far(const ActiveBudget& scope) {
  return scope.budget.time->spent() + in_milliseconds(scope.meter->used());
}

bool spent_in(ActiveBudget& scope, std::string_view operation) {
  CommandBudget& time = *scope.budget.time;
  if (time.stopped()) return true;
  const OperationBudget& budget = scope.budget;
  std::optional<StoppedOperation::Cause> cause;
  if (budget.core_stopping && budget.core_stopping->load(std::memory_order_relaxed)) {
    cause = StoppedOperation::Cause::core_stopping;
  } else if (budget.client_left.stop_requested()) {
    cause = StoppedOperation::Cause::client_left;
  } else if (scope.meter->past_allowance()) {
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
  auto meter = std::make_shared<WorkMeter>(budget.time->left());
  active = new ActiveBudget{std::move(budget), std::move(meter), {}, nullptr};
  active->mesh.scope = active;
  active->mesh_before = mesh::lend_work_limit(&active->mesh);
  owner_ = true;
}

OperationBudgetScope::~OperationBudgetScope() {
  using namespace operation_budget_detail;
  if (!owner_) return;
  mesh::lend_work_limit(active->mesh_before);
  active->meter->leave();
  active->budget.time->add_spent(in_milliseconds(active->meter->used()));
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

StopProgress::StopProgress(std::stop_token stop, const OperationBudget& budget, std::shared_ptr<WorkMeter> meter,
                           std::optional<Cause> spent)
    : stop_(std::move(stop)),
      client_left_(budget.client_left),
      core_stopping_(budget.core_stopping),
      meter_(std::move(meter)) {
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
  } else if (meter_->past_allowance()) {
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
    progress_ = new StopProgress(std::move(also), active->budget, active->meter,
                                 spent ? std::optional(spent->cause) : std::nullopt);
  } else {
    // Outside any command (a tool, a test): the operation alone is bounded, by the processor time
    // of its own thread from its start.
    progress_ = new StopProgress(std::move(also), unscoped_budget(),
                                 std::make_shared<WorkMeter>(default_operation_time_limit_now()), std::nullopt);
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
