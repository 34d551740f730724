/*
 * Starts a renderer through start_render_worker and checks the answer, the log text and the
 * process held afterwards. Install puts a shell script in place of the Node runtime, so each test
 * decides how long its renderer lives or whether it can start at all. The Background holder
 * carries state between calls: whether its process still runs decides if a second call starts
 * another.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "render_worker.hpp"
#include "test_support.hpp"

namespace kelvo::entry {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// A core folder with a renderer script and a stand-in Node runtime (a shell script).
struct Install {
  TempDir dir;
  fs::path core = dir / "kelvo-core";
  fs::path node = dir / "node";

  // Both files lie beside the core's path, which gives the installed layout. The core itself is
  // not created, since only its path is used. A mode without execute bits gives a runtime that is
  // found but cannot be started.
  explicit Install(const std::string& node_body, unsigned mode = 0755) {
    test::write_text(dir / "kelvo-render.cjs", "");
    test::write_text(node, "#!/bin/sh\n" + node_body + "\n");
    fs::permissions(node, static_cast<fs::perms>(mode));
  }
};

struct Log {
  TempDir dir;
  // The options need the folder, so a lambda called on the spot builds them from dir, which must
  // therefore be declared first.
  log::Logger logger{[this] {
    log::LogOptions options;
    options.folder = dir.path();
    return options;
  }()};
  std::string text() { return test::read_text(dir / "core.log"); }
};

TEST(RenderWorker, NothingToStart) {
  TempDir dir;
  Log log;
  process::Background holder;
  bus::RenderWorkerStart result = start_render_worker(holder, &log.logger, dir / "kelvo-core");
  EXPECT_FALSE(result.started);
  EXPECT_TRUE(result.problem.starts_with("this build of Kelvo does not carry kelvo-render"));
  EXPECT_NE(log.text().find("WARN  core[") , std::string::npos);
  EXPECT_NE(log.text().find("kelvo-render could not be started: " + result.problem), std::string::npos);
  // A pid of 0 means that the holder has no process.
  EXPECT_EQ(holder.pid(), 0);

  // Without a log it answers the same.
  EXPECT_EQ(start_render_worker(holder, nullptr, dir / "kelvo-core").problem, result.problem);
}

TEST(RenderWorker, OneRendererIsGivenTimeToConnect) {
  // With exec the shell becomes the sleep, so the pid in the holder is that of the long-lived
  // process itself.
  Install install("exec sleep 30");
  Log log;
  process::Background holder;
  bus::RenderWorkerStart first = start_render_worker(holder, &log.logger, install.core);
  EXPECT_TRUE(first.started);
  EXPECT_TRUE(first.problem.empty());
  const std::int64_t renderer = holder.pid();
  ASSERT_GT(renderer, 0);
  EXPECT_NE(log.text().find("started kelvo-render (installed layout) to draw a held document: " +
                            install.node.string()),
            std::string::npos);

  bus::RenderWorkerStart second = start_render_worker(holder, &log.logger, install.core);
  EXPECT_TRUE(second.started);
  // The first renderer is still running, so the second call answers as started and leaves it in
  // place.
  EXPECT_EQ(holder.pid(), renderer);
}

TEST(RenderWorker, RendererThatEndedIsStartedAgain) {
  Install install("exit 0");
  process::Background holder;
  ASSERT_TRUE(start_render_worker(holder, nullptr, install.core).started);
  const std::int64_t first = holder.pid();
  // Waits for the script to end, because a renderer still running would be kept and the pid would
  // not change.
  ASSERT_TRUE(test::eventually([&] { return !process::process_still_running(holder); }));
  ASSERT_TRUE(start_render_worker(holder, nullptr, install.core).started);
  EXPECT_NE(holder.pid(), first);
}

TEST(RenderWorker, RuntimeThatCannotStart) {
  // Without execute permission the system refuses to run the file, with error 13 (EACCES) on
  // Linux.
  Install install("exit 0", 0644);
  Log log;
  process::Background holder;
  bus::RenderWorkerStart result = start_render_worker(holder, &log.logger, install.core);
  EXPECT_FALSE(result.started);
  EXPECT_EQ(result.problem,
            "kelvo-render (" + install.node.string() + ") it could not be started (error 13: Permission denied).");
  EXPECT_NE(log.text().find(result.problem), std::string::npos);
}

}  // namespace
}  // namespace kelvo::entry
