/*
 * Runs slow command work on detached worker threads and brings the answers back to the thread that
 * calls finish_done. answer_later wraps the work as a job with a matching cancel; start queues it,
 * a worker runs it unlocked and parks its Finish in `done`, and finish_done calls that. Jobs
 * change lists only under the state's mutex, so a job is answered either by its Finish or by the
 * cancel that shut_down calls, not by both.
 */
#include "bus/command/pending_work.hpp"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/session.hpp"

namespace kelvo::bus {

namespace pending_work_detail {

constexpr Refusal shut_down_before_answered{ErrorCode::cancelled, "pending_work.shut_down_before_answered",
                                            "The core shut down before {command} had its answer.",
                                            "Re-run the command once Kelvo is running again."};
constexpr Refusal too_much_pending{ErrorCode::rate_limited, "pending_work.too_much_pending",
                                   "{count} commands that wait on a printer, a slicer or a solve are pending already.",
                                   "Retry once one of them has answered."};

// As the command thread words a handler that threw.
Error thrown_on_worker(const std::string& command, const std::string& text, bool out_of_memory) {
  Error error;
  error.code = ErrorCode::kernel_op_failed;
  error.message = command + " threw: " + text;
  error.hint = out_of_memory ? "The core ran out of memory while running it, and nothing was changed. Close documents "
                               "you no longer need, or ask for less at once, then send it again."
                             : "Try smaller values or simpler inputs; the details field names the inputs involved.";
  return error;
}

// How long a core that shuts down waits for a job to end before it leaves the thread behind: a
// printer may hold its connection for minutes, and nothing it finds is wanted any more.
constexpr auto leave_after = std::chrono::milliseconds(200);

}  // namespace pending_work_detail

// Shared with the workers, which may outlive the PendingWork when a peer holds one at shutdown.
struct PendingWork::State {
  struct Job {
    std::uint64_t number = 0;
    Work work;
    Cancel cancel;
  };
  struct Done {
    std::uint64_t number = 0;
    Finish finish;
  };

  // Guards every field below. Work, finishes and cancels run without it, but `wake` is called
  // while it is held, so a wake function must not call back into PendingWork: the mutex is not
  // recursive.
  mutable std::mutex mutex;
  std::condition_variable work_ready;
  mutable std::condition_variable done_ready;
  std::deque<Job> queued;
  // Running: the job's cancel, kept here so that shutdown can answer it.
  std::vector<std::pair<std::uint64_t, Cancel>> running;
  std::deque<Done> done;
  std::function<void()> wake;
  // Workers alive, idle ones included.
  std::size_t threads = 0;
  std::size_t idle = 0;
  std::uint64_t next_number = 0;
  bool stopping = false;

  // Finished jobs count until finish_done collects them, so answers nobody picks up also use up
  // max_pending.
  std::size_t pending() const { return queued.size() + running.size() + done.size(); }

  static void serve(const std::shared_ptr<State>& state) {
    std::unique_lock lock(state->mutex);
    while (true) {
      ++state->idle;
      state->work_ready.wait(lock, [&] { return state->stopping || !state->queued.empty(); });
      --state->idle;
      // Stopping comes before the queue: a worker that wakes to both leaves without taking another
      // job.
      if (state->stopping) break;
      Job job = std::move(state->queued.front());
      state->queued.pop_front();
      state->running.emplace_back(job.number, std::move(job.cancel));
      lock.unlock();
      // answer_later's work catches what it throws and answers with it.
      Finish finish = job.work();
      // Releases what the work captured while the lock is still open, so that no foreign
      // destructor runs under it.
      job.work = nullptr;
      lock.lock();
      // Searched by number, because other workers may have added or erased entries while the lock
      // was open.
      const auto it = std::find_if(state->running.begin(), state->running.end(),
                                   [&](const auto& entry) { return entry.first == job.number; });
      // Gone when shutdown answered it meanwhile.
      if (it == state->running.end()) continue;
      state->running.erase(it);
      state->done.push_back(Done{job.number, std::move(finish)});
      state->done_ready.notify_all();
      if (state->wake) state->wake();
    }
    --state->threads;
    state->done_ready.notify_all();
  }
};

PendingWork::PendingWork() : state_(std::make_shared<State>()) {}

PendingWork::~PendingWork() {
  using namespace pending_work_detail;
  std::unique_lock lock(state_->mutex);
  state_->stopping = true;
  // A worker left behind may finish after this object is gone and must not call into whatever the
  // wake function refers to.
  state_->wake = nullptr;
  state_->work_ready.notify_all();
  // Idle threads leave at once; one still waiting on a peer is left to end by itself, holding only
  // the shared state.
  state_->done_ready.wait_for(lock, leave_after, [&] { return state_->threads == 0; });
}

void PendingWork::set_wake(std::function<void()> wake) {
  std::lock_guard lock(state_->mutex);
  state_->wake = std::move(wake);
}

// On false neither function is kept or called, and `id` is not written: the caller has to answer
// the command itself. Numbers begin at 1, so the first id is "wk:1".
bool PendingWork::start(Work work, Cancel cancel, std::string* id) {
  std::lock_guard lock(state_->mutex);
  if (state_->stopping || state_->pending() >= max_pending) return false;
  const std::uint64_t number = ++state_->next_number;
  if (id) *id = "wk:" + std::to_string(number);
  state_->queued.push_back(State::Job{number, std::move(work), std::move(cancel)});
  // Idle workers are compared with the queue's length, not with zero, because a notified worker
  // still counts as idle until it wakes. With one idle worker and two quick starts, the first sees
  // 1 < 1 and adds no thread; the second sees 1 < 2 and does.
  if (state_->idle < state_->queued.size() && state_->threads < max_workers) {
    ++state_->threads;
    std::thread(State::serve, state_).detach();
  }
  state_->work_ready.notify_one();
  return true;
}

std::size_t PendingWork::finish_done() {
  std::deque<State::Done> done;
  {
    std::lock_guard lock(state_->mutex);
    // Taking the whole list first lets the finishes run unlocked, so one of them may start new
    // work.
    done.swap(state_->done);
  }
  for (State::Done& entry : done) {
    if (entry.finish) entry.finish();
  }
  return done.size();
}

bool PendingWork::has_done() const {
  std::lock_guard lock(state_->mutex);
  return !state_->done.empty();
}

// Returns false when the time runs out with nothing done; it collects nothing itself.
bool PendingWork::wait_done(int timeout_ms) const {
  std::unique_lock lock(state_->mutex);
  return state_->done_ready.wait_for(lock, std::chrono::milliseconds(timeout_ms),
                                     [&] { return !state_->done.empty(); });
}

void PendingWork::shut_down() {
  std::vector<Cancel> cancels;
  {
    std::lock_guard lock(state_->mutex);
    state_->stopping = true;
    for (State::Job& job : state_->queued) cancels.push_back(std::move(job.cancel));
    for (auto& [number, cancel] : state_->running) cancels.push_back(std::move(cancel));
    state_->queued.clear();
    // Emptying this list makes a worker that ends later find its entry gone and drop its result,
    // since the cancel below has answered for it.
    state_->running.clear();
    // Done but not finished: its answer is on the command thread already, so it goes out.
  }
  finish_done();
  for (Cancel& cancel : cancels) {
    if (cancel) cancel();
  }
  std::lock_guard lock(state_->mutex);
  state_->work_ready.notify_all();
}

std::size_t PendingWork::pending_count() const {
  std::lock_guard lock(state_->mutex);
  return state_->pending();
}

// The work has two stages: `work` runs on a worker and returns a LaterAnswer, which finish_done's
// thread then calls to make the Outcome. Without a completion or a session both stages run here at
// once, and exceptions reach the caller.
Outcome answer_later(Context& context, LaterWork work) {
  using namespace pending_work_detail;
  if (!context.complete || !context.session) return work()();
  const std::string command = context.command ? context.command->name : std::string();
  // The job and the cancel share one completion, and both own it together with the command's name,
  // as they may run after `context` is gone.
  auto done = std::make_shared<std::function<void(const Outcome&)>>(context.complete);
  PendingWork::Work job = [work = std::move(work), done, command]() -> PendingWork::Finish {
    LaterAnswer answer;
    // An exception leaving a detached thread would end the process, so each one becomes an answer
    // that reports the failure.
    try {
      answer = work();
    } catch (const std::bad_alloc&) {
      answer = [command] { return Outcome::failure(thrown_on_worker(command, "out of memory", true)); };
    } catch (const std::exception& failure) {
      answer = [command, text = std::string(failure.what())] {
        return Outcome::failure(thrown_on_worker(command, text, false));
      };
    } catch (...) {
      answer = [command] { return Outcome::failure(thrown_on_worker(command, "an unknown exception", false)); };
    }
    return [answer = std::move(answer), done] { (*done)(answer()); };
  };
  PendingWork::Cancel cancel = [done, command] {
    (*done)(Outcome::failure(shut_down_before_answered, {{"command", command}}));
  };
  std::string id;
  if (!context.session->pending_work.start(std::move(job), std::move(cancel), &id)) {
    // Returned directly as the reply; the completion is not called for a job that was not queued.
    return Outcome::failure(too_much_pending, {{"count", PendingWork::max_pending}});
  }
  Outcome outcome;
  // Marks this as a placeholder: the real outcome arrives through the completion, and deferredAs
  // carries the job's id.
  outcome.deferred = true;
  outcome.deferredAs = std::move(id);
  outcome.awaiting = "its work";
  return outcome;
}

}  // namespace kelvo::bus
