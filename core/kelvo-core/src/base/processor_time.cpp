#include "base/processor_time.hpp"

#include <time.h>
#include <unistd.h>

#include <mutex>

namespace kelvo::platform {

namespace {

std::optional<std::chrono::nanoseconds> read_clock(clockid_t clock) {
  timespec used{};
  if (::clock_gettime(clock, &used) != 0) return std::nullopt;
  return std::chrono::seconds(used.tv_sec) + std::chrono::nanoseconds(used.tv_nsec);
}

// What a thread that forked a copy of the process had used before, in the processes it was forked
// from: its time in the copy goes on from there. Set in the copy for the one thread that lives on.
thread_local std::chrono::nanoseconds inherited{0};
thread_local std::chrono::nanoseconds at_fork{0};

void before_fork() { at_fork = inherited + read_clock(CLOCK_THREAD_CPUTIME_ID).value_or(std::chrono::nanoseconds(0)); }
void in_copy() { inherited = at_fork; }

}  // namespace

ThreadProcessorClock::ThreadProcessorClock() : thread_(::pthread_self()), process_(::getpid()) {
  static std::once_flag watched;
  std::call_once(watched, [] { ::pthread_atfork(before_fork, nullptr, in_copy); });
  readable_ = ::pthread_getcpuclockid(thread_, &clock_) == 0;
}

std::optional<std::chrono::nanoseconds> ThreadProcessorClock::read() const {
  if (::pthread_equal(thread_, ::pthread_self()) != 0) {
    const std::optional<std::chrono::nanoseconds> own = read_clock(CLOCK_THREAD_CPUTIME_ID);
    if (!own) return std::nullopt;
    return inherited + *own;
  }
  // Another process's threads are not this one's to read: after a fork the clock names a thread of
  // the process it was forked from.
  if (!readable_ || process_ != ::getpid()) return std::nullopt;
  return read_clock(clock_);
}

}  // namespace kelvo::platform
