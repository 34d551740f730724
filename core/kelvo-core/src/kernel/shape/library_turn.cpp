/*
 * Gives one thread at a time a process-wide mutex, with a count per thread so that nested turns
 * pass at once. Waiting goes in short slices, so a stopped operation ends it with `error` set.
 */
#include "shape/library_turn.hpp"

#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>

#include "shape/stop_progress.hpp"

namespace kelvo::kernel {

namespace {

std::timed_mutex turn;
thread_local int held_here = 0;
std::atomic<bool> in_a_copy{false};

// Often enough that a stopped command leaves the wait at once, seldom enough to cost nothing.
constexpr std::chrono::milliseconds kLookForStop{20};

std::mutex observer_guard;
std::function<void(TurnEvent)> observer;

// Copied under the lock but called outside it, so an observer that blocks does not hold up whoever
// replaces it.
void tell(TurnEvent event) {
  std::function<void(TurnEvent)> told;
  {
    const std::lock_guard lock(observer_guard);
    told = observer;
  }
  if (told) told(event);
}

void note_forks() {
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, [] { in_a_copy.store(true); }); });
}

}  // namespace

LibraryTurn::LibraryTurn(std::string_view operation, KernelError& error) {
  note_forks();
  // Nested turns are counted but leave `owner_` false, so the mutex is unlocked by the outermost
  // one.
  if (held_here > 0 || in_a_copy.load()) {
    ++held_here;
    taken_ = true;
    return;
  }
  if (!turn.try_lock()) {
    tell(TurnEvent::waiting);
    BoundedOperation bound(operation);
    while (!turn.try_lock_for(kLookForStop)) {
      if (bound.break_now()) {
        bound.fail_if_stopped(error);
        return;
      }
    }
  }
  ++held_here;
  taken_ = true;
  owner_ = true;
  tell(TurnEvent::taken);
}

LibraryTurn::~LibraryTurn() {
  if (!taken_) return;
  --held_here;
  if (!owner_) return;
  // Told before the unlock, so `let_go` precedes the next holder's `taken`.
  tell(TurnEvent::let_go);
  turn.unlock();
}

void set_library_turn_observer(std::function<void(TurnEvent)> told) {
  const std::lock_guard lock(observer_guard);
  observer = std::move(told);
}

}  // namespace kelvo::kernel
