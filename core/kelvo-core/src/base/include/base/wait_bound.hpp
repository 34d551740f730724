#pragma once
// What ends a wait on a peer or an outside program before its own time-out: the bound of the whole
// command it serves (a printer asked for its status for at most its timeoutSeconds, over however
// many connections and requests), and the command's caller giving up (its client has gone, so
// nobody wants the answer). A thread that waits for a command stands inside a WaitScope of the
// command's bound, and every socket and child-process wait below asks the scope of its own thread:
// none lasts past the bound's deadline, and each ends at once when the bound is stopped.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>

namespace kelvo::waits {

class Bound {
public:
  using Clock = std::chrono::steady_clock;

  // No deadline: only a stop ends the waits early.
  Bound();
  explicit Bound(Clock::time_point deadline);
  ~Bound();
  Bound(const Bound&) = delete;
  Bound& operator=(const Bound&) = delete;

  Clock::time_point deadline() const { return deadline_; }
  // From any thread, any number of times: every wait under the bound ends at once, and those
  // begun later end as they begin.
  void stop();
  bool stopped() const;
  // Readable once the bound is stopped: polled beside the descriptors a wait is for.
  int descriptor() const { return fd_; }

  // Runs `stopping` when the bound is stopped (at once when it is already), until the hook goes:
  // for a wait that polls no descriptor of its own (an event loop, which the function ends). It
  // runs on the stopping thread and must only signal, never block.
  class Hook {
  public:
    Hook() = default;
    Hook(Hook&& other) noexcept;
    Hook& operator=(Hook&& other) noexcept;
    ~Hook();

  private:
    friend class Bound;
    Hook(const Bound* bound, std::uint64_t number) : bound_(bound), number_(number) {}
    const Bound* bound_ = nullptr;
    std::uint64_t number_ = 0;
  };
  [[nodiscard]] Hook on_stop(std::function<void()> stopping) const;

private:
  Clock::time_point deadline_;
  int fd_ = -1;
  mutable std::mutex mutex_;
  bool stopped_ = false;
  mutable std::uint64_t next_hook_ = 0;
  mutable std::map<std::uint64_t, std::function<void()>> hooks_;
};

// The bound of the waits this thread makes while the scope stands. Scopes nest: the waits end by
// the earliest deadline of them all, and when the innermost bound among them is stopped.
class Scope {
public:
  explicit Scope(std::shared_ptr<const Bound> bound);
  // Only a nearer deadline, for the waits of one step of a longer exchange; the bound stays the
  // outer scope's.
  explicit Scope(Bound::Clock::time_point deadline);
  ~Scope();
  Scope(const Scope&) = delete;
  Scope& operator=(const Scope&) = delete;

  struct Frame {
    Bound::Clock::time_point deadline;
    const Bound* bound = nullptr;
  };

private:
  std::shared_ptr<const Bound> bound_;
  Frame frame_;
  const Frame* outer_;
};

// The innermost bound of this thread; null outside any scope.
const Bound* current();
// When a wait begun now and meant to last `limit` must end: now + limit, or the scopes' deadline
// when that comes first.
Bound::Clock::time_point wait_until(Bound::Clock::duration limit);
// The earliest deadline of this thread's scopes; the largest time point outside any.
Bound::Clock::time_point deadline();
// The innermost bound was stopped.
bool stopped();

}  // namespace kelvo::waits
