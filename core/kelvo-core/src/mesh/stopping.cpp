#include "mesh/stopping.hpp"

#include <algorithm>

#include "base/console.hpp"

namespace kelvo::mesh {
namespace stopping_detail {

thread_local WorkLimit* lent = nullptr;

// The most units between two asks, so that no count wraps however cheap a unit is.
constexpr std::uint64_t kLongestStride = std::uint64_t{1} << 40;

}  // namespace stopping_detail

void stopped_reason(Reason& reason) {
  reason.set("mesh.stopped", "It was stopped before it ended, its result no longer wanted");
}

WorkLimit* lent_work_limit() { return stopping_detail::lent; }

WorkLimit* lend_work_limit(WorkLimit* limit) {
  WorkLimit* before = stopping_detail::lent;
  stopping_detail::lent = limit;
  return before;
}

WorkShareThread::WorkShareThread(WorkLimit* limit) : limit_(limit), before_(lend_work_limit(limit)) {
  if (limit_) limit_->share_began();
}

WorkShareThread::~WorkShareThread() {
  if (limit_) limit_->share_ended();
  lend_work_limit(before_);
}

WorkGauge::WorkGauge(std::string_view operation, std::stop_token stop)
    : operation_(operation), stop_(std::move(stop)), limit_(stopping_detail::lent), asked_(Clock::now()) {}

WorkGauge WorkGauge::share() const {
  WorkGauge shared(*this);
  shared.new_phase();
  return shared;
}

void WorkGauge::new_phase() {
  stride_ = 1;
  next_ = done_ + 1;
  asked_ = Clock::now();
}

bool WorkGauge::ask() {
  using namespace stopping_detail;
  if (stopped_) return true;
  // The count between asks doubles while they come sooner than half the aim and falls in
  // proportion while they come later than twice it, so that a slow machine, or one busy with other
  // work, asks as often in time as a fast one.
  const Clock::time_point now = Clock::now();
  const Clock::duration gap = now - asked_;
  asked_ = now;
  if (gap < ask_every / 2 && stride_ < kLongestStride) {
    stride_ *= 2;
  } else if (gap > 2 * ask_every) {
    const double share = std::chrono::duration<double>(ask_every) / gap;
    stride_ = std::max<std::uint64_t>(1, static_cast<std::uint64_t>(static_cast<double>(stride_) * share));
  }
  next_ = done_ + stride_;
  // The limit first: a stop it sees is kept for the command, even one the token also says.
  if (limit_) {
    stopped_ = limit_->reached(operation_);
  } else {
    stopped_ = console::stop_requested.load(std::memory_order_relaxed);
  }
  stopped_ = stopped_ || stop_.stop_requested();
  return stopped_;
}

bool work_stopped(std::string_view operation, std::stop_token stop) {
  return WorkGauge(operation, std::move(stop)).ask();
}

}  // namespace kelvo::mesh
