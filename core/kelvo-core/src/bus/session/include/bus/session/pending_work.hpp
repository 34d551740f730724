#pragma once
// Work of a command beside the command thread: a command of a document's geometry on its
// document's road, a wait on a peer or an outside program (a printer, a slicer, a file's reader run
// apart), a numeric solve over what a handler took, a copy of the core. Meanwhile the command
// thread goes on answering every client; what the work found comes back to the command thread,
// where the command ends and its reply goes out under the request's own id. What a client that has
// gone asked for is dropped.
//
// Every way off the command thread, and the one account of each: what runs there, what it holds,
// how it ends, and what its client leaving and the core's stop do to it (a document's own work is
// its road's, bus/session/document_road.hpp, whose table tells it). Which way a command's
// live call takes is its CommandDef::road, whose list says what stays on the command thread and
// why; command_thread.hpp says which thread the caller is. Every job is answered CANCELLED at a
// stop unless its answer is out already, asked to stop (its abandon step), and its thread joined
// before anything it uses goes: the core leaves within seconds (core_entry.cpp), settling the
// journal first, and leaves at once should a thread not end in that time.
//
// the lend (ClientRoster)
//   runs:   one frame on its connection's thread while the command thread waits, nothing queued;
//           or the finishes of the jobs done, on the worker that found one (set_finish_here)
//   holds:  the right to run commands: nothing else runs meanwhile
//   ends:   the frame runs to its end; what must fork or finish on the command thread goes there
//           by answer_on_command_thread
//   gone:   its kernel work is broken off and the command refused; its reply goes nowhere
//   stop:   its kernel work is broken off at the stop signal and it is answered CANCELLED
//
// a document's own work: its changes and reads, its idle work, a document being made, a save
//   is its road's, and the table at the head of document_road.hpp tells what each runs, what it
//   holds and how it ends, its client leaving and the core's stop included
//
// answer_later, wait (answer_after_waits)
//   runs:   a wait on a peer or a program (printer, slicer), a thread each; asked for on a road,
//           on the road's worker
//   holds:  nothing: it took what it needs, the rest finds the document again
//   ends:   by its own bound or the peer's answer
//   gone:   its bound ends the wait; its finding dropped
//   stop:   answered CANCELLED, its abandon step ends the wait, the thread joined
//
// answer_later, processor
//   runs:   a solve over what the handler took (query.strength, a slice) on a few workers, queued
//           in order; asked for on a road, there
//   holds:  nothing
//   ends:   found, the rest answers on the command thread
//   gone:   its finding dropped, the work ended where an abandon step can end it
//   stop:   answered CANCELLED, asked to stop, the worker joined
//
// answer_from_copy, outcome_from_copy, handled_in_copy (CopyWhen says when)
//   runs:   reading work of seconds, whole, in a copy of the core forked on the command thread,
//           collected by a wait; asked for on a road, the command runs again at once there to fork.
//           A view's hidden lines go there only past what a stop can wait for (CopyWhen); a
//           smaller body's are drawn on its document's road, as any read of its geometry
//   holds:  nothing: the copy has the documents as they stood at its fork; the rest writes what
//           is kept
//   ends:   the copy's answer, or the end of what its command's kernel time has left
//   gone:   the copy stopped
//   stop:   answered CANCELLED, the copy stopped, its wait's thread joined
//
// after_reads_ahead (an import of STEP or IGES, an open or an insert that reads them)
//   runs:   STEP and IGES reads in copies forked on the command thread, a wait per batch; asked
//           for on a road, from there as copies. An import on its document's road reads its own
//           file there instead (after_reads_on_road): its copy forked and waited for on the road's
//           worker, its bodies and record made there, so its bytes cost the command thread nothing
//   holds:  a DocumentHold each batch's job owns, as a change on a road; an import's road holds its
//           document as a change does, refused to others as a read naming its file once it reads
//   ends, gone, stop: as the copies, the hold let go; on a road, as the road's change
//
// answer_on_command_thread
//   runs:   nothing: the one way back, for a lent thread's handler that must fork or finish there
//   holds:  the hold given with it; gone: dropped with its hold; stop: answered CANCELLED
//
// A hold ends on every way its job ends: found and finished (just before its rest runs, which may
// take one of its own), refused at its start, its client gone (queued, running, or done but not
// yet finished: a finding of a client whose connection has closed is never finished), the core
// shutting down, the pending work ended with no bus. Nothing else ends one.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <stop_token>
#include <string>
#include <string_view>

#include "base/process.hpp"
#include "bus/command/outcome.hpp"
#include "bus/session/outside_read.hpp"

namespace kelvo::bus {

struct Context;

class PendingWork {
public:
  // Runs on the command thread with what the work found.
  using Finish = std::function<void()>;
  // Runs on a thread of its own (a wait) or a processor worker.
  using Work = std::function<Finish()>;
  // Runs on the command thread in place of the finish when the core shuts down first.
  using Cancel = std::function<void()>;
  // Runs on the command thread when the client that asked has gone, or the core shuts down, while
  // the work still runs: its finding will be dropped, so the work may end early (a reader's copy is
  // stopped). Empty for work that cannot be cut short.
  using Abandon = std::function<void()>;

  // What a job's time goes to.
  enum class Kind : std::uint8_t {
    // Nothing to wait for: the job is done as it starts, its finish run by the command thread the
    // next time it finishes work (answer_on_command_thread).
    back,
    // Waiting on a peer or an outside program: each wait has a thread of its own, so it ends by its
    // own time-out however many others wait, and none stands before a solve.
    wait,
    // Working the processor (a solve, a slice): these share a few workers and queue for them in
    // order, so that many at once do not starve the command thread.
    processor,
    // A command on its document's road: each starts at once on a worker of its own (one left idle
    // by an earlier road, or a new one), so that one document's work never waits on another's. As
    // many wait idle as documents are open (keep_idle_roads), no more.
    road,
  };

  struct Job {
    Kind kind = Kind::wait;
    // The asking client's id: its jobs are counted against it alone and dropped when it leaves.
    std::string client;
    Work work;
    Cancel cancel;
    Abandon abandon;
    // The document the job keeps still, if any: let go on the command thread just before its
    // finish runs, when its client leaves (queued, running or done), when the core shuts down, and
    // when the job is refused at its start.
    DocumentHold hold;
    // Work of a command of a document (its road, and what that hands on: a copy, a wait): what its
    // client sends after it waits until it is finished, so that client is answered in the order it
    // asked. A wait of the core's own (a printer's status) is answered whenever it ends.
    bool in_order = false;
  };

  // Processor jobs that run at once; more wait in order for one of these.
  static constexpr std::size_t processor_workers = 4;
  // Jobs one client may have queued, running or done but not finished; past it its next is refused.
  static constexpr std::size_t max_per_client = 64;
  // Jobs of every client at once. An abandoned job still running counts in unless its abandon step
  // cut it short: a client that has gone holds no slot once its waits are told to end.
  static constexpr std::size_t max_pending = 256;
  // Jobs at once, every abandoned one still running counted in: the bound on the threads waits take.
  static constexpr std::size_t max_running = 2 * max_pending;

  // Copies of the core that compute at once (answer_from_copy); more wait in order for one of these.
  static constexpr std::size_t copies_at_once = 2;

  enum class Started : std::uint8_t { started, client_full, core_full, stopped };

  PendingWork();
  ~PendingWork();
  PendingWork(const PendingWork&) = delete;
  PendingWork& operator=(const PendingWork&) = delete;

  // Called from a worker as soon as a job is done, so the command thread comes to finish it; the
  // bus server installs it while it runs. Cleared, no worker calls it any more.
  void set_wake(std::function<void()> wake);
  // Called from a road's or the processor's worker once it has handed a job's finding over, before
  // the wake: true when it finished the jobs done there and then, on that worker (the bus server
  // does while its command thread waits with nothing to run), so no wake is needed. Cleared, no
  // worker is still inside it.
  void set_finish_here(std::function<bool()> finish_here);
  // The caller is the thread that finishes the jobs: the command thread (command_thread.hpp) while
  // a bus runs, any thread while none does. A handler the bus runs on a lent thread is not on it.
  bool on_finishing_thread() const;
  // Starts or queues the job and writes its id ("wk:<n>") to `id`; anything but `started` leaves
  // nothing queued.
  Started start(Job job, std::string* id = nullptr);
  // On the command thread: the finishes of the jobs done, in the order they were done; how many ran.
  // A job of a client `still_here` says has gone stays unfinished, for its client_left to drop: its
  // departure is on its way, and what it asked for goes into no document.
  using StillHere = std::function<bool(std::string_view client)>;
  std::size_t finish_done(const StillHere& still_here = {});
  // A job is done and waits for finish_done.
  bool has_done() const;
  // Blocks until a job is done or `timeout_ms` has passed; for callers that run no bus.
  bool wait_done(int timeout_ms) const;
  // On the command thread, when a client has gone: its queued jobs never run, its done ones are
  // never finished, and its running ones are abandoned; none of them counts against anyone again
  // but the core's own bound, while it still runs, and the documents all of them held are let go.
  void client_left(std::string_view client);
  // On the command thread: every job not yet finished is answered through its cancel, queued ones
  // never run, a running one is asked to stop (its abandon step) and its finding dropped; later
  // starts are refused.
  void shut_down();
  // After shut_down: waits until the work of every thread has ended, at most `within`, and joins
  // those it ended on; whether all had. The end of the PendingWork joins every thread, however long
  // it takes: what the threads run may use what the PendingWork's owner holds.
  bool join(std::chrono::milliseconds within);
  // On the command thread, as documents open and close: road workers left idle beyond one for each
  // of `documents` end, now and whenever one comes to wait; those ended before are joined.
  void keep_idle_roads(std::size_t documents);
  std::size_t pending_count() const;
  // The jobs the client has pending that count against it.
  std::size_t pending_for(std::string_view client) const;
  // The client has a job in order (Job::in_order) not yet finished.
  bool in_order_for(std::string_view client) const;

  // A copy's right to compute, given back when the last holder lets it go.
  class CopySlot;
  // On any thread: a slot at once when one is free and none waits for one; else none.
  std::shared_ptr<CopySlot> try_copy_slot();
  // Blocks until a slot is free for this waiter, first come first served; none once `stop` is
  // asked or the core shuts down. The shared state it waits on outlives the PendingWork.
  using CopySlotWait = std::function<std::shared_ptr<CopySlot>(std::stop_token stop)>;
  CopySlotWait copy_slot_wait();
  // How many wait for a slot now.
  std::size_t copies_waiting() const;

  struct State;

private:
  std::shared_ptr<State> state_;
};

// What the command thread does with a worker's finding: the rest of the command, which may change
// the caller's document (all or nothing, as a handler does), and its outcome.
using LaterAnswer = std::function<Outcome()>;
// Runs on a worker with what the handler took from the document, and holds no reference into a
// document or the session: it waits or solves, and returns how to answer.
using LaterWork = std::function<LaterAnswer()>;

// The handler's return: the work handed to the session's workers and the reply sent once it is
// done (or CANCELLED at shutdown), the outcome deferred meanwhile. A caller that cannot be answered
// later (a command run inside another, a replay, an in-process test) gets the answer at once, the
// work run here, and `abandon` is never called. Refused when its client, or the core, has too much
// pending. A hold given goes with the job (PendingWork::Job::hold); answered at once, it is let go
// once the answer is made.
Outcome answer_later(Context& context, PendingWork::Kind kind, LaterWork work, PendingWork::Abandon abandon = {},
                     DocumentHold hold = {});

// The one way back to the command thread: `rest` runs there, now when the caller is on it (or no bus
// runs), else the next time it finishes work, and answers the command; no thread is started for
// it. A hold given keeps its document still until then. For what only the command thread may do
// (fork a copy, finish a read) asked by a handler a lent thread runs.
Outcome answer_on_command_thread(Context& context, LaterAnswer rest, DocumentHold hold = {});

// The rest of a computation that ran beside the command thread: on the command thread, with the
// handler's context, it puts the result into the document all or nothing and words the reply.
using BesideRest = std::function<Outcome(Context&)>;
// Runs on a road worker over what the handler copied out of the document, and holds no reference
// into a document or the session. `stop` is asked once the finding is no longer wanted
// (its client left, the core shuts down): a long loop polls it and ends early, its result dropped.
using BesideWork = std::function<BesideRest(std::stop_token stop)>;

// The handler's return for a computation of seconds that changes the caller's document (a
// replay of a file's recipe): the work runs beside the command thread while every client is
// answered; until its rest has run, the caller's document takes no other change and the caller
// changes nothing else (DOCUMENT_BUSY, naming the command). The step and journal line are written
// when the rest runs, as for a command that answered at once. A caller that cannot be answered
// later, and a handler already on its document's road, get the whole of it at once, so a replay
// makes the same bytes.
Outcome compute_beside(Context& context, BesideWork work);

// A handler on its document's road (Context::road) that reaches work only the command thread may
// start, a copy of the core forked: the road ends, and the command thread runs the handler again,
// at once, to start it there.
Outcome again_on_command_thread(Context& context);

// Runs in a copy of the core forked on the command thread, the copy's only thread: through the
// handler's context it reads the documents and the session as they stood at the fork (the caller's
// document may have gone by then), and whatever it changes, writes or caches there stays there.
// The bytes it returns are all that comes back.
using CopyWork = std::function<std::string(const Context&)>;
// On the command thread, with the handler's context: the reply made of what the copy returned, or
// of how it ended when it did not finish (copy_unfinished words that).
using CopyRest = std::function<Outcome(Context&, process::CopyAnswer answer)>;

// The handler's return for reading work of seconds that runs the code of commands and domains
// written for the command thread (a rebuild through the handlers, which share caches, mesh shapes
// the documents hold and fork readers): the work runs in a copy of the core under `bounds` while
// every client is answered, at most PendingWork::copies_at_once copies at a time, the others
// queued in order; the copy is forked on the command thread, and again should it stall (a lock
// another thread held at the fork). The client leaving ends the copy, and so do the core's stop
// and the end of what its command's kernel time has left (Context::kernel_time; the copy's time is
// counted in it). It changes no document and writes no file: the rest writes what is to be kept,
// from the answer. A caller that cannot be answered later runs the work here, at once.
Outcome answer_from_copy(Context& context, CopyWork work, process::CopyBounds bounds, CopyRest rest);
// What a copy that ran a command's reading part hands back: the outcome it came to, what the rest
// needs to know besides, and bytes for the rest to write (a file's).
struct CopiedOutcome {
  Outcome outcome;
  json note;
  std::string bytes;
};
using OutcomeWork = std::function<CopiedOutcome(Context&)>;
// On the command thread with what came back; left empty, the reply is the outcome as it came.
using OutcomeRest = std::function<Outcome(Context&, CopiedOutcome)>;
// answer_from_copy for work that comes to an outcome of its own, bounded as a long read: minutes
// of processor time, half the machine's memory. A copy that did not finish is answered with
// copy_unfinished.
Outcome outcome_from_copy(Context& context, OutcomeWork work, OutcomeRest rest = {});
// When a command's work is worth a copy of the core: whatever it is given (a rebuild of files);
// once the caller's document is past a few dozen faces or some thousands of mesh triangles, below
// which a read or a file written through the handlers of the command thread takes less than making
// the copy; or, told by what the work is, never by a guess at its cost, whenever that document
// holds an exact body, whose hidden lines the work removes (a drawing's views, a quote's or a
// booklet's pictures): no stop can end that inside the process; or whenever that document's exact
// bodies are past what a stop can wait for (pending_work.cpp's hidden_lines_within_a_stop, the one
// home of that rule), below which the caller's road runs the work at once.
enum class CopyWhen : std::uint8_t { always, large_document, exact_bodies, exact_bodies_past_a_stop };
bool worth_a_copy(const Context& context, CopyWhen when);
// The handler of a reading command of seconds to minutes, run as outcome_from_copy runs work: only
// answered live, and worth it, does it run in a copy; any other caller runs it at once.
std::function<Outcome(Context&)> handled_in_copy(std::function<Outcome(Context&)> handler,
                                                 CopyWhen when = CopyWhen::large_document);

// The bounds of work of minutes in a copy: its processor time; the wall time only ends a copy that
// waits without working (four times as long), as a stall does sooner; half the machine's memory.
process::CopyBounds long_copy_bounds(std::chrono::seconds processor);
// Why a copy that did not finish gave no answer, for the reply or a row of it; `what` is the
// sentences' subject: the command's name, or what the row stands for.
Error copy_unfinished(std::string_view what, const process::CopyAnswer& answer, const process::CopyBounds& bounds);

}  // namespace kelvo::bus
