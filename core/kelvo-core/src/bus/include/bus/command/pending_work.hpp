#pragma once
// A command whose time goes to waiting on a peer or an outside program (a printer, a slicer), or to
// a numeric solve over what it has already taken from the document, hands that part to one of a
// few worker threads and answers later, as a render does: meanwhile the command thread goes on
// answering every client. The work touches no document and no part of the session; what it found
// comes back to the command thread, where the command ends and its reply goes out under the
// request's own id. At shutdown whatever is still pending is answered as cancelled.
#include <cstddef>
#include <functional>
#include <memory>
#include <string>

#include "bus/command/outcome.hpp"

namespace kelvo::bus {

struct Context;

class PendingWork {
public:
  // Runs on the command thread with what the work found.
  using Finish = std::function<void()>;
  // Runs on a worker thread.
  using Work = std::function<Finish()>;
  // Runs on the command thread in place of the finish when the core shuts down first.
  using Cancel = std::function<void()>;

  // Threads that wait or solve at once; more work waits for one of them.
  static constexpr std::size_t max_workers = 4;
  // Jobs queued or running at once; past it a command is refused rather than queued.
  static constexpr std::size_t max_pending = 64;

  PendingWork();
  ~PendingWork();
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;

  // Called from a worker as soon as a job is done, so the command thread comes to finish it; the
  // bus server installs it while it runs. Cleared, no worker calls it any more.
  void set_wake(std::function<void()> wake);
  // Queues the work and writes its id ("wk:<n>") to `id`; false, with nothing queued, when
  // max_pending jobs are pending already or the work was shut down.
  bool start(Work work, Cancel cancel, std::string* id = nullptr);
  // On the command thread: the finishes of the jobs done, in the order they were done; how many ran.
  std::size_t finish_done();
  // A job is done and waits for finish_done.
  bool has_done() const;
  // Blocks until a job is done or `timeout_ms` has passed; for callers that run no bus.
  bool wait_done(int timeout_ms) const;
  // On the command thread: every job not yet finished is answered through its cancel, queued ones
  // never run and a running one's finding is dropped; later starts are refused.
  void shut_down();
  std::size_t pending_count() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

// What the command thread does with a worker's finding: the command's outcome.
using LaterAnswer = std::function<Outcome()>;
// Runs on a worker with what the handler took from the document, and holds no reference into a
// document or the session: it waits or solves, and returns how to answer.
using LaterWork = std::function<LaterAnswer()>;

// The handler's return: the work handed to the session's workers and the reply sent once it is
// done (or CANCELLED at shutdown), the outcome deferred meanwhile. A caller that cannot be answered
// later (a command run inside another, a replay, an in-process test) gets the answer at once, the
// work run here. Refused when too much work is pending.
Outcome answer_later(Context& context, LaterWork work);

}  // namespace kelvo::bus
