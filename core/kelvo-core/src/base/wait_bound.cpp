/*
 * Bounds a thread's waits by a deadline and by a stop that another thread may call. Scopes form a
 * per-thread chain of frames, each holding the earliest deadline so far, and the free functions
 * read only the innermost. A stop is lasting: it sets a flag, makes the eventfd readable and runs
 * the hooks.
 */
#include "base/wait_bound.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>

namespace kelvo::waits {

namespace {

thread_local const Scope::Frame* innermost = nullptr;

}  // namespace

Bound::Bound() : Bound(Clock::time_point::max()) {}

Bound::Bound(Clock::time_point deadline)
    : deadline_(deadline), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {}

Bound::~Bound() {
  if (fd_ >= 0) ::close(fd_);
}

void Bound::stop() {
  std::lock_guard lock(mutex_);
  if (stopped_) return;
  stopped_ = true;
  if (fd_ >= 0) {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t written = ::write(fd_, &one, sizeof one);
  }
  // Run under the mutex, so a Hook destroyed on another thread waits until the callbacks are done
  // with what they use.
  for (auto& [number, stopping] : hooks_) stopping();
}

bool Bound::stopped() const {
  std::lock_guard lock(mutex_);
  return stopped_;
}

Bound::Hook Bound::on_stop(std::function<void()> stopping) const {
  std::lock_guard lock(mutex_);
  if (stopped_) {
    // Too late to register: the callback runs now, on the caller's thread, and the empty Hook has
    // nothing to remove.
    stopping();
    return {};
  }
  const std::uint64_t number = ++next_hook_;
  hooks_.emplace(number, std::move(stopping));
  return Hook(this, number);
}

Bound::Hook::Hook(Hook&& other) noexcept : bound_(other.bound_), number_(other.number_) { other.bound_ = nullptr; }

Bound::Hook& Bound::Hook::operator=(Hook&& other) noexcept {
  if (this != &other) {
    Hook gone(std::move(*this));
    bound_ = other.bound_;
    number_ = other.number_;
    other.bound_ = nullptr;
  }
  return *this;
}

Bound::Hook::~Hook() {
  if (!bound_) return;
  std::lock_guard lock(bound_->mutex_);
  bound_->hooks_.erase(number_);
}

Scope::Scope(std::shared_ptr<const Bound> bound) : bound_(std::move(bound)), outer_(innermost) {
  frame_.bound = bound_.get();
  frame_.deadline = std::min(bound_->deadline(), outer_ ? outer_->deadline : Bound::Clock::time_point::max());
  innermost = &frame_;
}

Scope::Scope(Bound::Clock::time_point deadline) : outer_(innermost) {
  frame_.bound = outer_ ? outer_->bound : nullptr;
  frame_.deadline = std::min(deadline, outer_ ? outer_->deadline : Bound::Clock::time_point::max());
  innermost = &frame_;
}

// Scopes must end in reverse order on the thread that made them, or innermost would point at a
// frame that is gone.
Scope::~Scope() { innermost = outer_; }

const Bound* current() { return innermost ? innermost->bound : nullptr; }

Bound::Clock::time_point wait_until(Bound::Clock::duration limit) {
  const Bound::Clock::time_point now = Bound::Clock::now();
  // Compared by subtraction, since now + limit could overflow; a limit of duration::max() leaves
  // just the scope's deadline.
  const Bound::Clock::time_point wanted =
      limit >= Bound::Clock::time_point::max() - now ? Bound::Clock::time_point::max() : now + limit;
  return std::min(wanted, deadline());
}

Bound::Clock::time_point deadline() { return innermost ? innermost->deadline : Bound::Clock::time_point::max(); }

bool stopped() {
  const Bound* bound = current();
  return bound && bound->stopped();
}

}  // namespace kelvo::waits
