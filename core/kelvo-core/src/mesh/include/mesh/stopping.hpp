#pragma once
// Long mesh operations end early once nobody wants their result: the command they run for is out
// of time, its client has gone or the core is stopping (what the command's budget knows, lent to
// the thread that runs its work by whoever keeps that budget), or the stop token the operation was
// handed is asked. What was made so far is dropped. An operation counts its work as it goes and
// asks only every so many units, as many as this machine does in about a hundredth of a second:
// it reads no clock per unit. A single library call (one corefinement, one self-intersection
// check) runs to its end.
#include <chrono>
#include <cstdint>
#include <stop_token>
#include <string_view>

#include "kelvo/reason.hpp"

namespace kelvo::mesh {

// "mesh.stopped": the operation ended early, as asked.
void stopped_reason(Reason& reason);

// What bounds mesh work on a thread: filled by whoever keeps a command's budget, and lent to the
// thread that runs that command's work. Asked from that thread and from the threads its work
// starts, at once.
class WorkLimit {
public:
  // True once the work is to stop. The first time it is, the stop is kept as `operation`'s (a
  // phrase, a program constant: "the remesh") for whoever finishes the command to tell.
  virtual bool reached(std::string_view operation) = 0;
  // A thread the work started takes its share of it, or is done with it: while it takes part, its
  // processor time is the work's too.
  virtual void share_began() {}
  virtual void share_ended() {}

protected:
  ~WorkLimit() = default;
};

// The limit lent to this thread; none outside a command's work.
WorkLimit* lent_work_limit();
// Lends `limit` to this thread (none takes the lent one back) and gives the one lent before.
WorkLimit* lend_work_limit(WorkLimit* limit);

// Held by a thread that runs a share of work another thread began (a range of a parallel loop,
// half of a join), made from the limit lent to that one: it lends this thread the same limit, and
// the work's budget counts this thread's processor time for as long as it is held.
class WorkShareThread {
public:
  explicit WorkShareThread(WorkLimit* limit);
  ~WorkShareThread();
  WorkShareThread(const WorkShareThread&) = delete;
  WorkShareThread& operator=(const WorkShareThread&) = delete;

private:
  WorkLimit* limit_;
  WorkLimit* before_;
};

// One operation's count of its work. Units should cost about alike: where an operation goes on
// to steps of another cost, it starts counting afresh (`new_phase`).
class WorkGauge {
public:
  using Clock = std::chrono::steady_clock;
  // How often the bounds are asked once the count is calibrated.
  static constexpr std::chrono::milliseconds ask_every{2};

  // Bounded by the limit lent to this thread (with none, by the core's stopping alone) and by
  // `stop`. `operation` names the work as a phrase, a program constant.
  explicit WorkGauge(std::string_view operation, std::stop_token stop = {});

  // The same bounds for a share of the work that runs on another thread: made on this one, and
  // used on that one alone.
  WorkGauge share() const;

  // `units` more of the work done. True once the work is to stop, and from then on.
  bool step(std::uint64_t units = 1) {
    if (stopped_) return true;
    done_ += units;
    return done_ >= next_ && ask();
  }
  bool stopped() const { return stopped_; }
  // Asks the bounds now, whatever the count.
  bool ask();
  // The work goes on to steps of another cost: the count is calibrated again from one unit.
  void new_phase();

private:
  std::string_view operation_;
  std::stop_token stop_;
  WorkLimit* limit_ = nullptr;
  std::uint64_t done_ = 0;
  std::uint64_t next_ = 1;
  std::uint64_t stride_ = 1;
  Clock::time_point asked_;
  bool stopped_ = false;
};

// Asks the bounds once, between steps that count nothing themselves (two library calls).
bool work_stopped(std::string_view operation, std::stop_token stop = {});

}  // namespace kelvo::mesh
