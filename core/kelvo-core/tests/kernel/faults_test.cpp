#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <BRep_Tool.hxx>
#include <TopoDS_Face.hxx>

#include <sys/wait.h>

#include <cerrno>
#include <csignal>

#include "base/process.hpp"
#include "kernel/kernel.hpp"
#include "shape/occt_guard.hpp"
#include "shape/shape_impl.hpp"
#include "test_shapes.hpp"

namespace kelvo::kernel {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;

// Reads the surface of a face without one: Open CASCADE dereferences a null pointer.
std::string fault_in_open_cascade() {
  return run_guarded(
      [] {
        const Handle(Geom_Surface)& surface = BRep_Tool::Surface(TopoDS_Face());
        return std::string(surface.IsNull() ? "no surface" : "a surface");
      },
      [](const Standard_Failure& failure) { return "failed" + failure_reason(failure); });
}

TEST(KernelFaults, AFaultInsideAGuardComesBackAsAFailure) {
  install_fault_handlers();
  // Twice: the first fault must leave the handlers able to catch the next.
  EXPECT_THAT(fault_in_open_cascade(), StartsWith("failed: SIGSEGV"));
  EXPECT_THAT(fault_in_open_cascade(), StartsWith("failed: SIGSEGV"));
}

TEST(KernelFaults, AQueryThatFaultsReportsItAndTheKernelGoesOn) {
  install_fault_handlers();
  // A shape index holding a face with nothing behind it, as a corrupted shape would.
  auto impl = std::make_shared<Shape::Impl>();
  impl->faces.push_back(TopoDS_Face());
  impl->face_labels.push_back("Face");
  const Shape broken(impl);
  KernelError error;
  const Face answer = face_at(broken, 0, error);
  EXPECT_EQ(error.key, "kernel.not_measure_face_2");
  EXPECT_THAT(error.message, StartsWith("the geometry kernel could not measure that face: "));
  EXPECT_TRUE(answer.surface.empty());

  KernelError later;
  const Face right = face_at(test::wrapped(test::box_shape(1, 1, 1)).shape, 1, later);
  EXPECT_FALSE(later.reports_failure());
  EXPECT_EQ(right.key, "Right");
}

TEST(KernelFaults, AFaultOutsideAGuardStillEndsTheProcess) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        install_fault_handlers();
        volatile int* nowhere = nullptr;
        *nowhere = 1;
      },
      ::testing::KilledBySignal(SIGSEGV), "");
}

// A copy of the process dies of a fault even inside a guard, with the kernel's handlers installed,
// and the handlers still catch the next fault here.
TEST(KernelFaults, AFaultInsideAGuardEndsACopyOfTheProcess) {
  install_fault_handlers();
  using process::CopyRunEnd;
  EXPECT_EQ(process::run_in_copy([] { fault_in_open_cascade(); }, std::chrono::seconds(30)), CopyRunEnd::faulted);
  EXPECT_EQ(process::run_in_copy([] { throw Standard_Failure("refused"); }, std::chrono::seconds(30)),
            CopyRunEnd::finished);
  errno = 0;
  EXPECT_EQ(::waitpid(-1, nullptr, WNOHANG), -1);
  EXPECT_EQ(errno, ECHILD);
  EXPECT_THAT(fault_in_open_cascade(), StartsWith("failed: SIGSEGV"));
}

void console_handler(int) {}

TEST(KernelFaults, ConsoleSignalsKeepTheirHandlers) {
  struct sigaction mine {};
  mine.sa_handler = &console_handler;
  sigemptyset(&mine.sa_mask);
  struct sigaction previous {};
  sigaction(SIGINT, &mine, &previous);
  install_fault_handlers();
  struct sigaction now {};
  sigaction(SIGINT, nullptr, &now);
  EXPECT_EQ(now.sa_handler, &console_handler);
  sigaction(SIGINT, &previous, nullptr);
}

}  // namespace
}  // namespace kelvo::kernel
