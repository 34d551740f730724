#include <gtest/gtest.h>

#include <BRepAlgoAPI_Cut.hxx>
#include <BRepPrimAPI_MakeCylinder.hxx>
#include <gp_Ax2.hxx>

#include <atomic>
#include <stop_token>
#include <string>
#include <thread>
#include <utility>

#include "base/process.hpp"
#include "base/processor_time.hpp"

#include "kernel/face_removal.hpp"
#include "kernel/mesh_repair.hpp"
#include "kernel/operation_budget.hpp"
#include "mesh/stopping.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using Cause = StoppedOperation::Cause;

// A 20 x 20 x 4 plate with a through hole of radius 3: closing the hole is a defeaturing that
// Open CASCADE runs under the range it is handed.
const Solid& holed_plate() {
  static const Solid plate = test::wrapped(
      BRepAlgoAPI_Cut(test::box_shape(20, 20, 4),
                      BRepPrimAPI_MakeCylinder(gp_Ax2(gp_Pnt(10, 10, -1), gp_Dir(0, 0, 1)), 3, 6).Shape())
          .Shape());
  return plate;
}

std::vector<std::uint64_t> the_hole() {
  for (std::uint64_t i = 0; i < holed_plate().shape.face_count(); ++i) {
    KernelError error;
    if (face_at(holed_plate().shape, i, error).surface == "cylinder") return {i};
  }
  return {};
}

TEST(OperationBudget, AStoppedOperationMakesNothingAndTheScopeNamesItAndWhy) {
  ASSERT_EQ(the_hole().size(), 1u);
  std::stop_source gone;
  gone.request_stop();
  std::atomic<bool> stopping{true};
  struct Case {
    const char* name;
    OperationBudget budget;
    Cause cause;
    const char* key;
  };
  const std::vector<Case> cases{
      // No time at all: the first step the algorithm takes is past the deadline.
      {"past its time", {.time = std::make_shared<CommandBudget>(std::chrono::milliseconds(0))}, Cause::time_limit,
       "kernel.operation_ran_past_time_limit"},
      {"its client left", {.client_left = gone.get_token()}, Cause::client_left, "kernel.operation_stopped_client_left"},
      {"the core stopping", {.core_stopping = &stopping}, Cause::core_stopping, "kernel.operation_stopped_core_stopping"},
  };
  for (const Case& c : cases) {
    const OperationBudgetScope scope(c.budget);
    KernelError error;
    EXPECT_TRUE(remove_faces(holed_plate(), the_hole(), error, nullptr).empty()) << c.name;
    EXPECT_EQ(error.key, c.key) << c.name;
    const std::optional<StoppedOperation> stopped = scope.stopped();
    ASSERT_TRUE(stopped) << c.name;
    EXPECT_EQ(stopped->operation, "the face removal") << c.name;
    EXPECT_EQ(stopped->cause, c.cause) << c.name;
    EXPECT_EQ(stopped->limit, c.budget.time ? c.budget.time->limit() : default_operation_time_limit_now()) << c.name;

    // A scope opened inside reads the outer one, and what the command tries next stops at once.
    const OperationBudgetScope inner({});
    EXPECT_EQ(inner.stopped()->cause, c.cause) << c.name;
    KernelError again;
    EXPECT_TRUE(remove_faces(holed_plate(), the_hole(), again, nullptr).empty()) << c.name;
    EXPECT_EQ(again.key, c.key) << c.name;
  }
  // Within its time, with its client there, the same operation closes the hole.
  const OperationBudgetScope scope({.time = std::make_shared<CommandBudget>(std::chrono::seconds(600))});
  KernelError error;
  const Solid filled = remove_faces(holed_plate(), the_hole(), error, nullptr);
  EXPECT_FALSE(filled.empty()) << error.message;
  EXPECT_EQ(filled.shape.face_count(), 6u);
  EXPECT_FALSE(scope.stopped());
}

// A command's kernel time is one budget, whichever thread runs each part of its work: what one part
// spent, the next has no more of, and a stop met on one thread refuses what any other runs after.
TEST(OperationBudget, OneCommandsPartsDrawOnOneBudgetAcrossThreads) {
  ASSERT_EQ(the_hole().size(), 1u);
  const auto close_the_hole = [] {
    KernelError error;
    const Solid filled = remove_faces(holed_plate(), the_hole(), error, nullptr);
    return std::pair(!filled.empty(), std::string(error.key));
  };
  // The first part takes what the limit gives (told here, as a copy of the core's time is), on
  // another thread; the next, on this one, has none left and stops at its first step.
  auto spent = std::make_shared<CommandBudget>(std::chrono::seconds(60));
  std::thread([&] {
    const OperationBudgetScope first({.time = spent});
    EXPECT_TRUE(close_the_hole().first);
    spent->add_spent(std::chrono::seconds(60));
  }).join();
  EXPECT_GE(spent->spent(), std::chrono::seconds(60));
  EXPECT_EQ(spent->left(), std::chrono::milliseconds(0));
  {
    const OperationBudgetScope next({.time = spent});
    EXPECT_EQ(close_the_hole(), std::pair(false, std::string("kernel.operation_ran_past_time_limit")));
    ASSERT_TRUE(next.stopped());
    EXPECT_EQ(next.stopped()->cause, Cause::time_limit);
    EXPECT_GE(next.stopped()->ran, std::chrono::seconds(60));
    EXPECT_EQ(next.stopped()->limit, std::chrono::seconds(60));
  }

  // A loop of the kernel's own asks between its steps: within its time it goes on; once its client
  // has gone on a worker, the stop is kept for the command, and the part that finishes the command
  // on the first thread is stopped at once, its cause the worker's.
  auto shared = std::make_shared<CommandBudget>(std::chrono::seconds(600));
  std::stop_source gone;
  {
    const OperationBudgetScope here({.time = shared});
    EXPECT_FALSE(budget_spent("the loop"));
    EXPECT_EQ(current_budget(), shared);
  }
  std::thread([&] {
    const OperationBudgetScope worker({.time = shared, .client_left = gone.get_token()});
    EXPECT_FALSE(budget_spent("the loop"));
    gone.request_stop();
    EXPECT_TRUE(budget_spent("the loop"));
    EXPECT_TRUE(budget_spent("the loop's next step"));
  }).join();
  ASSERT_TRUE(shared->stopped());
  EXPECT_EQ(shared->stopped()->operation, "the loop");
  const OperationBudgetScope rest({.time = shared});
  EXPECT_EQ(close_the_hole(), std::pair(false, std::string("kernel.operation_stopped_client_left")));
  EXPECT_EQ(rest.stopped()->cause, Cause::client_left);
  EXPECT_EQ(rest.stopped()->operation, "the loop");
}

// The mesh library below the kernel cannot ask the kernel's budget: a scope lends it the same
// bounds on its thread, and on the threads mesh work starts from there, so that a mesh operation
// stops as a kernel one does and its stop is the command's, in the operation's own words. The
// limit goes with the scope; work outside a command asks nothing but the core's stopping.
TEST(OperationBudget, MeshWorkStopsUnderTheScopesBoundsAndItsStopIsTheCommands) {
  EXPECT_EQ(mesh::lent_work_limit(), nullptr);
  std::stop_source gone;
  gone.request_stop();
  const struct {
    const char* name;
    OperationBudget budget;
    Cause cause;
  } cases[] = {
      {"past its time", {.time = std::make_shared<CommandBudget>(std::chrono::milliseconds(0))}, Cause::time_limit},
      {"its client left", {.client_left = gone.get_token()}, Cause::client_left},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    {
      const OperationBudgetScope scope(c.budget);
      ASSERT_NE(mesh::lent_work_limit(), nullptr);
      mesh::WorkGauge gauge("the remesh");
      bool beside = false;
      std::thread([&, share = gauge.share()]() mutable { beside = share.step(); }).join();
      EXPECT_TRUE(beside);
      EXPECT_TRUE(gauge.step());
      const std::optional<StoppedOperation> stopped = scope.stopped();
      ASSERT_TRUE(stopped);
      EXPECT_EQ(stopped->operation, "the remesh");
      EXPECT_EQ(stopped->cause, c.cause);
      // A mesh operation of the kernel's own, its first step past the bounds, gives nothing.
      mesh::RepairStats repaired;
      ASSERT_TRUE(mesh::repair({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}, {}, repaired));
      EXPECT_TRUE(repaired.stopped);
      EXPECT_TRUE(repaired.mesh.triangles.empty());
    }
    EXPECT_EQ(mesh::lent_work_limit(), nullptr);
  }
  // Within its time the same work goes on, and outside any command too.
  {
    const OperationBudgetScope scope({.time = std::make_shared<CommandBudget>(std::chrono::seconds(600))});
    mesh::WorkGauge gauge("the remesh");
    EXPECT_FALSE(gauge.step(1000));
    EXPECT_FALSE(scope.stopped());
  }
  EXPECT_FALSE(mesh::work_stopped("the remesh"));
  mesh::RepairStats repaired;
  ASSERT_TRUE(mesh::repair({{0, 0, 0, 1, 0, 0, 0, 1, 0}, {0, 1, 2}}, {}, repaired));
  EXPECT_FALSE(repaired.stopped);
  EXPECT_EQ(repaired.mesh.triangles.size(), 3u);
}

// Work on this thread until `done` says so or it has used `most` of processor time; the time it used.
template <class Done>
std::chrono::nanoseconds work_until(Done&& done, std::chrono::nanoseconds most = std::chrono::seconds(20)) {
  const platform::ThreadProcessorClock clock;
  const std::chrono::nanoseconds start = *clock.read();
  volatile std::uint64_t sum = 0;
  while (!done() && *clock.read() - start < most) {
    for (int i = 0; i < 10000; ++i) sum = sum + static_cast<std::uint64_t>(i) * 7;
  }
  return *clock.read() - start;
}

// The budget is the processor time of the command's work: a scope that waits spends none of it,
// the threads its mesh work starts spend it as its own thread does, and a copy of the core forked
// inside it goes on spending what is left there. Each part is refused once its work has used the
// time, whatever the machine's speed or load.
TEST(OperationBudget, TheBudgetCountsTheProcessorTimeOfTheWorkNotTheWait) {
  using std::chrono::milliseconds;
  {
    auto time = std::make_shared<CommandBudget>(milliseconds(100));
    const OperationBudgetScope scope({.time = time});
    // Waiting takes no processor time, however long it lasts.
    std::this_thread::sleep_for(milliseconds(300));
    EXPECT_FALSE(budget_spent("the loop"));
    EXPECT_GE(work_until([] { return budget_spent("the loop"); }), milliseconds(90));
    ASSERT_TRUE(scope.stopped());
    EXPECT_EQ(scope.stopped()->cause, Cause::time_limit);
    EXPECT_GE(scope.stopped()->ran, milliseconds(95));
  }
  {
    // The scope's thread waits while a thread its work started takes its share: that thread's time
    // is the command's, and the gauge it asks stops once it has used the budget.
    auto time = std::make_shared<CommandBudget>(milliseconds(200));
    {
      const OperationBudgetScope scope({.time = time});
      std::chrono::nanoseconds used{0};
      std::thread([&, limit = mesh::lent_work_limit()] {
        const mesh::WorkShareThread share(limit);
        mesh::WorkGauge gauge("the lattice");
        used = work_until([&] { return gauge.step(); });
      }).join();
      EXPECT_GE(used, milliseconds(180));
      ASSERT_TRUE(scope.stopped());
      EXPECT_EQ(scope.stopped()->operation, "the lattice");
    }
    EXPECT_GE(time->spent(), milliseconds(180));
  }
  {
    // Forked with some of the budget spent, the copy has the rest, counted by its own thread.
    auto time = std::make_shared<CommandBudget>(milliseconds(400));
    const OperationBudgetScope scope({.time = time});
    work_until([] { return false; }, milliseconds(100));
    process::CopyBounds bounds;
    bounds.processor = std::chrono::seconds(20);
    const process::CopyAnswer answer = process::answer_from_copy(
        [] {
          const auto used = work_until([] { return budget_spent("the loop"); });
          return std::to_string(std::chrono::duration_cast<milliseconds>(used).count());
        },
        bounds);
    ASSERT_EQ(answer.end, process::CopyRunEnd::finished) << answer.processor_seconds;
    EXPECT_GE(std::stoi(answer.bytes), 250) << answer.bytes;
    EXPECT_LE(std::stoi(answer.bytes), 350) << answer.bytes;
  }
}

TEST(OperationBudget, TheLimitIsReadInSecondsAndFallsBackOnWhatIsNoSuchNumber) {
  using std::chrono::milliseconds;
  const milliseconds fallback = default_operation_time_limit;
  const std::vector<std::pair<const char*, milliseconds>> cases{
      {"2", milliseconds(2000)},  {"0.5", milliseconds(500)}, {"86400", milliseconds(86'400'000)},
      {"0.01", fallback},         {"0", fallback},            {"-3", fallback},
      {"90000", fallback},        {"2s", fallback},           {"nan", fallback},
      {" 2", fallback},           {"inf", fallback},
  };
  for (const auto& [text, limit] : cases) {
    EXPECT_EQ(operation_time_limit_from(EnvSnapshot{{"KELVO_KERNEL_TIME_LIMIT", text}}), limit) << text;
  }
  EXPECT_EQ(operation_time_limit_from(EnvSnapshot{}), fallback);
}

}  // namespace
}  // namespace kelvo::kernel
