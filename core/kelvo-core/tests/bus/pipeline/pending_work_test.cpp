#include "bus/command/pending_work.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "bus/command/context.hpp"
#include "bus/command/session.hpp"

namespace kelvo::bus {
namespace {

// A gate a job waits at until the test opens it: the job stands for a peer that has not answered.
struct Gate {
  std::mutex mutex;
  std::condition_variable opened_cv;
  bool opened = false;
  void open() {
    std::lock_guard lock(mutex);
    opened = true;
    opened_cv.notify_all();
  }
  void pass() {
    std::unique_lock lock(mutex);
    opened_cv.wait(lock, [&] { return opened; });
  }
};

TEST(PendingWork, FindingsAreFinishedOnTheCallingThreadInTheOrderFound) {
  // Declared before the work, whose end waits for its threads.
  std::atomic<int> wakes{0};
  Gate first_gate;
  std::vector<std::string> finished;
  std::vector<std::thread::id> finished_on;
  PendingWork work;
  work.set_wake([&] { ++wakes; });
  const auto job = [&](std::string name, Gate* gate) -> PendingWork::Work {
    return [&, name, gate]() -> PendingWork::Finish {
      if (gate) gate->pass();
      return [&, name] {
        finished.push_back(name);
        finished_on.push_back(std::this_thread::get_id());
      };
    };
  };
  std::string id;
  ASSERT_TRUE(work.start(job("slow", &first_gate), nullptr, &id));
  EXPECT_EQ(id, "wk:1");
  ASSERT_TRUE(work.start(job("quick", nullptr), nullptr));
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

TEST(PendingWork, ShutdownCancelsWhatIsQueuedOrRunningAndDropsItsFinding) {
  Gate gate;
  std::vector<std::string> answered;
  std::atomic<int> running{0};
  PendingWork work;
  for (std::size_t n = 0; n < PendingWork::max_workers + 2; ++n) {
    const std::string name = "job " + std::to_string(n);
    ASSERT_TRUE(work.start(
        [&, name]() -> PendingWork::Finish {
          ++running;
          gate.pass();
          return [&, name] { answered.push_back(name + " finished"); };
        },
        [&, name] { answered.push_back(name + " cancelled"); }));
  }
  // Every worker waits at the gate; the two jobs past them are still queued.
  while (running.load() < static_cast<int>(PendingWork::max_workers)) std::this_thread::yield();
  work.shut_down();
  EXPECT_EQ(answered.size(), PendingWork::max_workers + 2);
  for (const std::string& line : answered) EXPECT_TRUE(line.ends_with(" cancelled")) << line;
  EXPECT_FALSE(work.start([]() -> PendingWork::Finish { return nullptr; }, nullptr));
  gate.open();
  EXPECT_EQ(work.finish_done(), 0u);
}

TEST(PendingWork, PastItsBoundWorkIsRefusedAndWithoutALaterReplyItRunsAtOnce) {
  Gate gate;
  Session session;
  const auto waiting = [&]() -> LaterAnswer {
    gate.pass();
    return [] { return Outcome::success({{"found", true}}); };
  };
  Context later;
  later.session = &session;
  std::vector<Outcome> replies;
  later.complete = [&](const Outcome& outcome) { replies.push_back(outcome); };
  for (std::size_t n = 0; n < PendingWork::max_pending; ++n) ASSERT_TRUE(answer_later(later, waiting).deferred);
  const Outcome refused = answer_later(later, waiting);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(refused.error.code, ErrorCode::rate_limited);
  EXPECT_EQ(refused.error.message, "64 commands that wait on a printer, a slicer or a solve are pending already.");

  Context at_once;
  at_once.session = &session;
  gate.open();
  const Outcome direct = answer_later(at_once, waiting);
  EXPECT_FALSE(direct.deferred);
  EXPECT_EQ(direct.result, (json{{"found", true}}));

  while (replies.size() < PendingWork::max_pending) {
    ASSERT_TRUE(session.pending_work.has_done() || session.pending_work.wait_done(60'000));
    session.pending_work.finish_done();
  }
  for (const Outcome& reply : replies) EXPECT_EQ(reply.result, (json{{"found", true}}));
}

}  // namespace
}  // namespace kelvo::bus
