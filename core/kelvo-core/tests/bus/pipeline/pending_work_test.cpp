#include "bus/session/pending_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <utility>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/session/session.hpp"
#include "bus/session/session_work.hpp"
#include "kernel/operation_budget.hpp"

namespace kelvo::bus {
namespace {

using Kind = PendingWork::Kind;

// A gate a job waits at until the test opens it: the job stands for a peer that has not answered.
struct Gate {
  std::mutex mutex;
  std::condition_variable changed;
  bool opened = false;
  int waiting = 0;
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    changed.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex);
    ++waiting;
    changed.notify_all();
    changed.wait(lock, [&] { return opened; });
  }
  // Until `count` jobs stand at the gate at once.
  void await_waiting(int count) {
    std::unique_lock lock(mutex);
    changed.wait(lock, [&] { return waiting >= count; });
  }
};

PendingWork::Job job_of(Kind kind, std::string client, PendingWork::Work work, PendingWork::Cancel cancel = {},
                        PendingWork::Abandon abandon = {}) {
  return PendingWork::Job{kind, std::move(client), std::move(work), std::move(cancel), std::move(abandon)};
}

// A client whose replies the test takes through its context's finish.
struct Caller final : Connection {
  std::string id = "cl:7";
  const std::string& client_id() const override { return id; }
  void send_event(const Event&) override {}
  std::uint64_t send_binary(std::string) override { return 0; }
};

// Finishes what is done until `count` finishes have run.
void finish_until(PendingWork& work, std::size_t count, std::size_t& finished) {
  while (finished < count) {
    ASSERT_TRUE(work.has_done() || work.wait_done(60'000));
    finished += work.finish_done();
  }
}

TEST(PendingWork, FindingsAreFinishedOnTheCallingThreadInTheOrderFound) {
  // Declared before the work, whose end waits for its threads.
  std::atomic<int> wakes{0};
  Gate first_gate;
  std::vector<std::string> finished;
  std::vector<std::thread::id> finished_on;
  PendingWork work;
  work.set_wake([&] { ++wakes; });
  const auto job = [&](Kind kind, std::string name, Gate* gate) {
    return job_of(kind, "cl:1", [&, name, gate]() -> PendingWork::Finish {
      if (gate) gate->pass();
      return [&, name] {
        finished.push_back(name);
        finished_on.push_back(std::this_thread::get_id());
      };
    });
  };
  std::string id;
  ASSERT_EQ(work.start(job(Kind::wait, "slow", &first_gate), &id), PendingWork::Started::started);
  EXPECT_EQ(id, "wk:1");
  ASSERT_EQ(work.start(job(Kind::processor, "quick", nullptr)), PendingWork::Started::started);
  // The quick one is found while the slow one still waits, and is finished first.
  while (!work.has_done()) ASSERT_TRUE(work.wait_done(60'000));
  EXPECT_EQ(work.finish_done(), 1u);
  first_gate.open();
  ASSERT_TRUE(work.wait_done(60'000));
  EXPECT_EQ(work.finish_done(), 1u);
  EXPECT_EQ(finished, (std::vector<std::string>{"quick", "slow"}));
  EXPECT_EQ(finished_on, (std::vector<std::thread::id>(2, std::this_thread::get_id())));
  EXPECT_EQ(wakes.load(), 2);
  EXPECT_EQ(work.pending_count(), 0u);
}

// Every wait is under way at once, however many there are, and a solve sent after them all is not
// queued behind them; solves beyond the workers queue for one in the order they came.
TEST(PendingWork, WaitsRunAtOnceAndNeverStandBeforeProcessorWork) {
  Gate waits_gate, solves_gate;
  std::vector<std::string> finished;
  PendingWork work;
  constexpr int waits = 3 * static_cast<int>(PendingWork::processor_workers);
  for (int n = 0; n < waits; ++n) {
    ASSERT_EQ(work.start(job_of(Kind::wait, "cl:1", [&]() -> PendingWork::Finish {
                waits_gate.pass();
                return [&] { finished.push_back("wait"); };
              })),
              PendingWork::Started::started);
  }
  waits_gate.await_waiting(waits);
  ASSERT_EQ(work.start(job_of(Kind::processor, "cl:2", []() -> PendingWork::Finish { return [] {}; })),
            PendingWork::Started::started);
  std::size_t done = 0;
  finish_until(work, 1, done);
  EXPECT_TRUE(finished.empty()) << "a wait answered before the solve";

  std::atomic<int> solving{0};
  for (std::size_t n = 0; n < PendingWork::processor_workers + 2; ++n) {
    ASSERT_EQ(work.start(job_of(Kind::processor, "cl:2", [&, n]() -> PendingWork::Finish {
                ++solving;
                solves_gate.pass();
                return [&, n] { finished.push_back("solve " + std::to_string(n)); };
              })),
              PendingWork::Started::started);
  }
  solves_gate.await_waiting(static_cast<int>(PendingWork::processor_workers));
  EXPECT_EQ(solving.load(), static_cast<int>(PendingWork::processor_workers)) << "solves past the workers queue";
  solves_gate.open();
  waits_gate.open();
  finish_until(work, 1 + waits + PendingWork::processor_workers + 2, done);
  EXPECT_EQ(std::count(finished.begin(), finished.end(), "wait"), waits);
  EXPECT_EQ(work.pending_count(), 0u);
}

TEST(PendingWork, ShutdownCancelsWhatIsQueuedOrRunningAndDropsItsFinding) {
  Gate gate;
  std::vector<std::string> answered;
  std::atomic<int> abandoned{0};
  PendingWork work;
  // Waits, solves and roads in turn: each wait and each road on a thread of its own.
  const Kind kinds[] = {Kind::wait, Kind::processor, Kind::road};
  const std::size_t jobs = 3 * (PendingWork::processor_workers + 2);
  for (std::size_t n = 0; n < jobs; ++n) {
    const std::string name = "job " + std::to_string(n);
    ASSERT_EQ(work.start(job_of(
                  kinds[n % 3], "cl:1",
                  [&, name]() -> PendingWork::Finish {
                    gate.pass();
                    return [&, name] { answered.push_back(name + " finished"); };
                  },
                  [&, name] { answered.push_back(name + " cancelled"); }, [&] { ++abandoned; })),
              PendingWork::Started::started);
  }
  // Every wait, every road and every processor worker stands at the gate; the processor work past
  // them is queued.
  gate.await_waiting(static_cast<int>(2 * jobs / 3 + PendingWork::processor_workers));
  work.shut_down();
  EXPECT_EQ(answered.size(), jobs);
  for (const std::string& line : answered) EXPECT_TRUE(line.ends_with(" cancelled")) << line;
  EXPECT_EQ(abandoned.load(), static_cast<int>(jobs));
  EXPECT_EQ(work.start(job_of(Kind::wait, "cl:1", []() -> PendingWork::Finish { return nullptr; })),
            PendingWork::Started::stopped);
  // The work asked to stop has not ended while it stands at the gate: the join says so, and joins
  // every thread once it has.
  EXPECT_FALSE(work.join(std::chrono::milliseconds(10)));
  gate.open();
  EXPECT_TRUE(work.join(std::chrono::minutes(1)));
  EXPECT_EQ(work.finish_done(), 0u);
}

// Copies of the core compute a few at a time: a slot given back goes to the first who waits for one
// and none is taken past the waiters; a waiter asked to stop, or one the shutdown finds, gets none.
TEST(PendingWork, CopySlotsGoToTheirWaitersInTurn) {
  PendingWork work;
  std::vector<std::shared_ptr<PendingWork::CopySlot>> held;
  for (std::size_t n = 0; n < PendingWork::copies_at_once; ++n) held.push_back(work.try_copy_slot());
  for (const auto& slot : held) EXPECT_TRUE(slot);
  EXPECT_FALSE(work.try_copy_slot());

  struct Waiter {
    std::stop_source stop;
    std::shared_ptr<PendingWork::CopySlot> slot;
    std::thread thread;
  };
  Waiter waiters[3];
  for (std::size_t n = 0; n < 3; ++n) {
    Waiter& waiter = waiters[n];
    waiter.thread = std::thread([&waiter, wait = work.copy_slot_wait()] { waiter.slot = wait(waiter.stop.get_token()); });
    while (work.copies_waiting() != n + 1) std::this_thread::yield();
  }
  waiters[1].stop.request_stop();
  waiters[1].thread.join();
  EXPECT_FALSE(waiters[1].slot);
  EXPECT_EQ(work.copies_waiting(), 2u);

  held.pop_back();
  waiters[0].thread.join();
  EXPECT_TRUE(waiters[0].slot);
  EXPECT_EQ(work.copies_waiting(), 1u);
  waiters[0].slot.reset();
  waiters[2].thread.join();
  EXPECT_TRUE(waiters[2].slot);
  EXPECT_FALSE(work.try_copy_slot());
  waiters[2].slot.reset();

  const std::shared_ptr<PendingWork::CopySlot> last_free = work.try_copy_slot();
  ASSERT_TRUE(last_free);
  Waiter late;
  late.thread = std::thread([&late, wait = work.copy_slot_wait()] { late.slot = wait(late.stop.get_token()); });
  while (work.copies_waiting() != 1) std::this_thread::yield();
  work.shut_down();
  late.thread.join();
  EXPECT_FALSE(late.slot);
  EXPECT_FALSE(work.try_copy_slot());
}

// A client that leaves takes its work with it: what is queued never runs, what runs is abandoned
// and its finding dropped, and none of it counts against the next client, who gets its whole share.
// What its abandon step cut short holds no slot of the core's either; only work that cannot be cut
// short holds one until it ends.
TEST(PendingWork, AClientThatLeavesHoldsNoShareOfTheWork) {
  Gate gate;
  std::atomic<int> ran{0}, passed{0}, abandoned{0};
  std::size_t finished = 0, finishes = 0;
  PendingWork work;
  const auto waiting = [&](Kind kind, const std::string& client, bool cut_short = true) {
    PendingWork::Abandon abandon;
    if (cut_short) abandon = [&] { ++abandoned; };
    return job_of(
        kind, client,
        [&]() -> PendingWork::Finish {
          ++ran;
          gate.pass();
          ++passed;
          return [&] { ++finished; };
        },
        {}, std::move(abandon));
  };
  // The ninth, a wait, has no way to be cut short.
  for (std::size_t n = 0; n < PendingWork::max_per_client; ++n) {
    ASSERT_EQ(work.start(waiting(n < 8 ? Kind::processor : Kind::wait, "cl:1", n != 8)), PendingWork::Started::started);
  }
  EXPECT_EQ(work.start(waiting(Kind::wait, "cl:1")), PendingWork::Started::client_full);
  EXPECT_EQ(work.pending_for("cl:1"), PendingWork::max_per_client);
  const int left_running = static_cast<int>(PendingWork::max_per_client - 8 + PendingWork::processor_workers);
  gate.await_waiting(left_running);

  work.client_left("cl:1");
  EXPECT_EQ(abandoned.load(), static_cast<int>(PendingWork::max_per_client - 1));
  EXPECT_EQ(work.pending_for("cl:1"), 0u);
  EXPECT_EQ(work.pending_count(), 1u);
  for (std::size_t n = 0; n < PendingWork::max_per_client; ++n) {
    ASSERT_EQ(work.start(waiting(Kind::wait, "cl:2")), PendingWork::Started::started);
  }
  for (std::size_t n = PendingWork::max_per_client; n + 1 < PendingWork::max_pending; ++n) {
    ASSERT_EQ(work.start(waiting(Kind::wait, "cl:" + std::to_string(n))), PendingWork::Started::started);
  }
  EXPECT_EQ(work.start(waiting(Kind::wait, "cl:999")), PendingWork::Started::core_full);

  gate.open();
  finish_until(work, PendingWork::max_pending - 1, finishes);
  EXPECT_EQ(finished, finishes);
  // What cl:1 left never finished, and its queued processor work never ran at all.
  EXPECT_EQ(ran.load(), static_cast<int>(PendingWork::max_pending - 1) + left_running);
  // Past the gate, no job touches what this test holds.
  while (passed.load() < ran.load()) std::this_thread::yield();
}

// A document kept still for a job is let go on every way the job ends, by the job alone: found and
// finished (before its finish runs, which may take a hold of its own), handed back to the command
// thread with nothing to wait for (done as it starts, no thread started), refused at its start, its
// client gone while it is queued, running or done but not finished, the core shut down, the pending
// work ended with no bus.
TEST(PendingWork, AJobsHoldOnItsDocumentEndsHoweverTheJobEnds) {
  enum class End { finished, handed_back, refused, left_queued, left_running, left_done, shut_down, destroyed };
  const std::vector<std::pair<End, const char*>> ends{
      {End::finished, "finished"},         {End::handed_back, "handed back"},
      {End::refused, "refused at its start"},
      {End::left_queued, "left queued"},   {End::left_running, "left while it runs"},
      {End::left_done, "left once done"},  {End::shut_down, "the core shut down"},
      {End::destroyed, "no bus to shut it down"}};
  for (const auto& [end, name] : ends) {
    SCOPED_TRACE(name);
    Session session;
    Gate gate;
    bool finished = false;
    bool held_at_finish = true;
    const auto hold = [&session] {
      OutsideRead read;
      read.client = "cl:1";
      read.document = "doc:1";
      read.command = "feature.texture_mesh";
      read.computing = true;
      return DocumentHold(session, std::move(read));
    };
    {
      PendingWork work;
      if (end == End::refused) work.shut_down();
      // The workers are taken first, so a job started after them waits in the queue.
      if (end == End::left_queued) {
        for (std::size_t n = 0; n < PendingWork::processor_workers; ++n) {
          ASSERT_EQ(work.start(job_of(Kind::processor, "cl:2", [&]() -> PendingWork::Finish {
                      gate.pass();
                      return [] {};
                    })),
                    PendingWork::Started::started);
        }
        gate.await_waiting(static_cast<int>(PendingWork::processor_workers));
      }
      const Kind kind = end == End::left_queued   ? Kind::processor
                        : end == End::handed_back ? Kind::back
                                                  : Kind::wait;
      PendingWork::Job job = job_of(kind, "cl:1",
                                    [&]() -> PendingWork::Finish {
                                      if (end != End::finished && end != End::left_done &&
                                          end != End::handed_back) {
                                        gate.pass();
                                      }
                                      return [&] {
                                        finished = true;
                                        held_at_finish = !session.work().outside_reads.empty();
                                      };
                                    });
      job.hold = hold();
      ASSERT_EQ(session.work().outside_reads.size(), 1u);
      const PendingWork::Started started = work.start(std::move(job));
      EXPECT_EQ(started, end == End::refused ? PendingWork::Started::stopped : PendingWork::Started::started);
      if (end == End::left_running || end == End::shut_down || end == End::destroyed) gate.await_waiting(1);
      if (end == End::handed_back) EXPECT_TRUE(work.has_done());
      if (end == End::finished || end == End::left_done) ASSERT_TRUE(work.has_done() || work.wait_done(60'000));
      if (end != End::refused && end != End::destroyed) EXPECT_EQ(session.work().outside_reads.size(), 1u);
      switch (end) {
        case End::finished:
        case End::handed_back: EXPECT_EQ(work.finish_done(), 1u); break;
        case End::left_queued:
        case End::left_running:
        case End::left_done: work.client_left("cl:1"); break;
        case End::shut_down: work.shut_down(); break;
        case End::refused:
        case End::destroyed: break;
      }
      if (end != End::destroyed) EXPECT_TRUE(session.work().outside_reads.empty());
      gate.open();
      if (end == End::left_done) EXPECT_EQ(work.finish_done(), 0u);
    }
    EXPECT_TRUE(session.work().outside_reads.empty());
    EXPECT_EQ(finished, end == End::finished || end == End::handed_back);
    if (finished) EXPECT_FALSE(held_at_finish);
  }
}

TEST(PendingWork, PastItsBoundWorkIsRefusedAndWithoutALaterReplyItRunsAtOnce) {
  Gate gate;
  Session session;
  const auto waiting = [&]() -> LaterAnswer {
    gate.pass();
    return [] { return Outcome::success({{"found", true}}); };
  };
  Caller caller;
  Context later;
  later.session = &session;
  later.connection = &caller;
  std::vector<Outcome> replies;
  later.finish = [&](const std::function<Outcome()>& answer) { replies.push_back(answer()); };
  for (std::size_t n = 0; n < PendingWork::max_per_client; ++n) {
    ASSERT_TRUE(answer_later(later, Kind::wait, waiting).deferred);
  }
  const Outcome refused = answer_later(later, Kind::wait, waiting);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.code, ErrorCode::rate_limited);
  EXPECT_EQ(refused.error.message,
            "This connection has 64 commands pending already that wait on a printer, a slicer, a file being read or "
            "a solve.");

  Context at_once;
  at_once.session = &session;
  gate.open();
  const Outcome direct = answer_later(at_once, Kind::wait, waiting);
  EXPECT_FALSE(direct.deferred);
  EXPECT_EQ(direct.result, (json{{"found", true}}));

  std::size_t finished = 0;
  finish_until(session.work().pending_work, PendingWork::max_per_client, finished);
  for (const Outcome& reply : replies) EXPECT_EQ(reply.result, (json{{"found", true}}));
}

// What a reading command came to in a copy of the core reaches its client as it would have from
// the command thread: a result with members already written, its events and log lines, and a
// refusal with its ids, arguments, entities and details.
TEST(PendingWork, AnOutcomeFromACopyIsTheOutcomeTheWorkCameTo) {
  static constexpr Refusal refusal{ErrorCode::invalid_argument, "test.too_thin", "{body} is {mm} mm thin.",
                                   "Thicken {body}."};
  std::vector<std::function<Outcome()>> cases{
      [] {
        Outcome made = Outcome::success({{"faces", 412}, {"min", 0.1 + 0.2}, {"name", "Plate \u00e9"}},
                                        {Event{"doc.changed", {{"ids", {"bd:1"}}}}, Event{"query.progress", nullptr}});
        made.writtenResult["mesh"] = R"({"positions":[0,1.5,-2]})";
        made.logWarnings = {"the projection ran long"};
        return made;
      },
      [] {
        Outcome refused = Outcome::failure(refusal, {{"body", "bd:3"}, {"mm", 0.25}}, {"bd:3"});
        refused.error.details = {{"thinnest", {{"face", "fc:7"}, {"mm", 0.25}}}};
        return refused;
      },
  };
  const auto text_of = [](const Outcome& outcome) {
    std::string text;
    write_result(text, outcome);
    json events = json::array();
    for (const Event& event : outcome.events) events.push_back({event.type, event.payload});
    return json{{"ok", outcome.ok},
                {"result", text},
                {"error", outcome.ok ? json() : outcome.error.to_json()},
                {"events", events},
                {"warnings", outcome.logWarnings}}
        .dump();
  };
  Session session;
  Caller caller;
  const CommandDef reading{.name = "query.thin_walls"};
  for (const std::function<Outcome()>& made : cases) {
    Context later;
    later.command = &reading;
    later.session = &session;
    later.connection = &caller;
    std::vector<Outcome> replies;
    later.finish = [&](const std::function<Outcome()>& answer) { replies.push_back(answer()); };
    ASSERT_TRUE(outcome_from_copy(later, [&](Context&) { return CopiedOutcome{made(), {}, {}}; }).deferred);
    // The copy may first be handed to the command thread, then answer: finished until it has.
    while (replies.empty()) {
      ASSERT_TRUE(session.work().pending_work.has_done() || session.work().pending_work.wait_done(60'000));
      session.work().pending_work.finish_done();
    }
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(text_of(replies.front()), text_of(made()));
  }
}

// A copy's processor time is its command's kernel time: a copy that works past what the command
// has left is ended there, and a stop its work met inside it comes back with its answer, either way kept in the
// command's budget for its finish to refuse the command with.
TEST(PendingWork, ACopyEndsWithItsCommandsKernelTime) {
  using Cause = kernel::StoppedOperation::Cause;
  Session session;
  Caller caller;
  const CommandDef reading{.name = "query.thin_walls"};
  std::stop_source gone;
  gone.request_stop();
  struct Case {
    const char* name;
    std::chrono::milliseconds limit;
    // Opened around the start, as the command's own scope is; its client gone for the second.
    bool client_gone;
    std::function<CopiedOutcome(Context&)> work;
    const char* operation;
    Cause cause;
  };
  const std::vector<Case> cases{
      {"past what is left", std::chrono::milliseconds(200), false,
       [](Context&) -> CopiedOutcome {
         // Work no stop can end, as hidden-line removal is: only the bound on the processor time
         // it uses ends it.
         for (volatile unsigned long spin = 0;; spin = spin + 1) {
         }
       },
       "its copy of the core", Cause::time_limit},
      {"stopped inside", std::chrono::minutes(10), true,
       [](Context&) {
         return CopiedOutcome{kernel::budget_spent("the test's loop") ? Outcome::success({{"cut", "short"}})
                                                                      : Outcome::success({{"cut", "no"}}),
                              {},
                              {}};
       },
       "the test's loop", Cause::client_left},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Context later;
    later.command = &reading;
    later.session = &session;
    later.connection = &caller;
    later.kernel_time = std::make_shared<kernel::CommandBudget>(c.limit);
    std::vector<Outcome> replies;
    later.finish = [&](const std::function<Outcome()>& answer) { replies.push_back(answer()); };
    {
      const kernel::OperationBudgetScope scope(
          {.time = later.kernel_time, .client_left = c.client_gone ? gone.get_token() : std::stop_token()});
      ASSERT_TRUE(outcome_from_copy(later, c.work).deferred);
    }
    while (replies.empty()) {
      ASSERT_TRUE(session.work().pending_work.has_done() || session.work().pending_work.wait_done(60'000));
      session.work().pending_work.finish_done();
    }
    const std::optional<kernel::StoppedOperation> stopped = later.kernel_time->stopped();
    ASSERT_TRUE(stopped);
    EXPECT_EQ(stopped->operation, c.operation);
    EXPECT_EQ(stopped->cause, c.cause);
    EXPECT_EQ(stopped->limit, c.limit);
  }
}

}  // namespace
}  // namespace kelvo::bus
