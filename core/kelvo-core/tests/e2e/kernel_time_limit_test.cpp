// A kernel operation Open CASCADE never finishes (a face removal of a freeform block made exact)
// under the core's bound: its time limit, its client leaving and the core being asked to stop each
// end it, and the core goes on, or stops, without waiting for it. The limit is the processor time
// of a command's work: a busy loop sharing the core's processor makes a command slower, never
// refused.
#include <sched.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

using namespace std::chrono_literals;

// The three faces whose removal spins in Open CASCADE's defeaturing.
const json spinning_removal = {{"faces", {"fc:2.18", "fc:2.22", "fc:2.14"}}};

// The core's threads that are running or ready to run now: a kernel operation spinning on a worker
// is one for as long as it runs; an idle core has none but for a moment.
int running_threads(pid_t pid) {
  int running = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task")) {
    std::ifstream file(task.path() / "stat");
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    const std::size_t name_end = text.rfind(')');
    if (name_end != std::string::npos && name_end + 2 < text.size() && text[name_end + 2] == 'R') ++running;
  }
  return running;
}

class KernelTimeLimit : public CoreSession {
protected:
  // The block whose removal spins, made on the test's first client.
  void make_block() {
    ok("doc.new");
    ok("body.subdiv_box", {{"width", 56.8}, {"depth", 49.58}, {"height", 33.05}});
    ok("body.from_subdiv", {{"body", "bd:1"}, {"tolerance", 0.69}});
  }

  // Sends the removal and returns once the core has worked on it for a second of processor time:
  // nothing else runs in it meanwhile, so the removal is then under way.
  void start_removal(const std::string& id) {
    const long long before = cpu_ticks(core->pid());
    client->send({{"id", id}, {"cmd", "feature.delete_face"}, {"args", spinning_removal}});
    const long long second = ::sysconf(_SC_CLK_TCK);
    ASSERT_TRUE(test::eventually([&] { return cpu_ticks(core->pid()) - before >= second; }));
  }

  test::TempDir scratch;
};

// Python's websockets client, as the README's examples connect, on a core whose operations may take
// two seconds each.
TEST_F(KernelTimeLimit, AnOperationPastItsTimeIsRefusedInWordsAndLeavesTheCoreAsItWas) {
  start(core_binary(), {{"KELVO_KERNEL_TIME_LIMIT", "2"}});
  const json discovery = json::parse(test::read_text(core->discovery_file()));
  std::vector<std::string> arguments{KELVO_KERNEL_LIMIT_CLIENT, std::to_string(discovery["port"].get<int>()),
                                     discovery["token"], core->journal.string(), "2"};
  std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + scratch.path().string(), "LC_ALL=C.UTF-8"};
  std::vector<char*> env;
  for (std::string& text : texts) env.push_back(text.data());
  env.push_back(nullptr);
  const pid_t pid = spawn("/usr/bin/python3", arguments, env.data(), scratch / "out", scratch / "err");
  ASSERT_GT(pid, 0);
  EXPECT_EQ(wait_exit(pid, std::chrono::minutes(5)), 0) << test::read_text(scratch / "err") << core->err();
  EXPECT_TRUE(test::read_text(scratch / "out").starts_with("ok: refused ")) << test::read_text(scratch / "out");
}

// Under the default limit the removal would run for minutes, beside the command thread: another
// client is answered meanwhile, and its client leaving ends it, so the core goes idle.
TEST_F(KernelTimeLimit, AClientLeavingEndsItsOperation) {
  start();
  make_block();
  auto other = core->connect();
  start_removal("gone");
  const json version = ask(*other, "query.version");
  EXPECT_EQ(version["ok"], true) << version;
  client->close();
  EXPECT_TRUE(test::eventually([&] { return running_threads(core->pid()) == 0; })) << core->log();
}

// Asked to stop while the removal runs, the core answers it as cancelled, breaks it off and ends
// cleanly.
TEST_F(KernelTimeLimit, TheCoreAskedToStopBreaksOffTheOperationAndEnds) {
  start();
  make_block();
  start_removal("stopping");
  ASSERT_EQ(::kill(core->pid(), SIGTERM), 0);
  const std::optional<json> reply = client->reply_to("stopping");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], false) << *reply;
  // Answered by the stop, or by the operation the stop broke off: cancelled either way.
  EXPECT_EQ((*reply)["error"]["code"], "CANCELLED") << *reply;
  EXPECT_EQ(core->finish(), 0);
}

// Everything this thread starts runs on one processor while it is held: the last this thread may
// run on.
class OnOneProcessor {
public:
  OnOneProcessor() {
    EXPECT_EQ(::sched_getaffinity(0, sizeof before_, &before_), 0);
    for (int cpu = CPU_SETSIZE - 1; cpu >= 0; --cpu) {
      if (!CPU_ISSET(cpu, &before_)) continue;
      cpu_set_t one;
      CPU_ZERO(&one);
      CPU_SET(cpu, &one);
      EXPECT_EQ(::sched_setaffinity(0, sizeof one, &one), 0);
      return;
    }
  }
  ~OnOneProcessor() { ::sched_setaffinity(0, sizeof before_, &before_); }

private:
  cpu_set_t before_;
};

// A process that does nothing but keep its processor busy, until it is dropped.
class BusyLoop {
public:
  BusyLoop() : pid_(::fork()) {
    if (pid_ == 0) {
      ::prctl(PR_SET_PDEATHSIG, SIGKILL);
      for (volatile unsigned long spin = 0;; spin = spin + 1) {
      }
    }
    EXPECT_GT(pid_, 0);
  }
  ~BusyLoop() {
    if (pid_ <= 0) return;
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
  }

private:
  pid_t pid_;
};

class BusyProcessor : public CoreSession {
protected:
  // A ball meshed coarsely (a few hundredths of a second of work) and evened out to an edge of
  // 0.3: most of a second of work on this machine, some seconds on a slow one, nearly all of it the
  // remesh's, in steps it asks its bounds between. The core's processor time for the remesh.
  double remesh_seconds() {
    ok("doc.new");
    const std::string sphere = result_of("body.sphere", {{"radius", 10}})["bodyId"];
    const std::string ball = result_of("body.to_mesh", {{"body", sphere}, {"tolerance", 0.5}})["bodyId"];
    const long long before = cpu_ticks(core->pid());
    reply = ask("feature.remesh_mesh", {{"body", ball}, {"edgeLength", 0.3}});
    return static_cast<double>(cpu_ticks(core->pid()) - before) / static_cast<double>(::sysconf(_SC_CLK_TCK));
  }

  // A core started on one processor that a busy loop shares, under `limit` seconds.
  void start_beside_a_busy_loop(double limit) {
    const OnOneProcessor one;
    start(core_binary(), {{"KELVO_KERNEL_TIME_LIMIT", std::to_string(limit)}});
    busy = std::make_unique<BusyLoop>();
  }

  json reply;
  std::unique_ptr<BusyLoop> busy;
};

// The remesh's processor time is measured on a core alone on its processor first, so that the limits
// are set from what the work costs on this machine: one that gives it two thirds more is answered
// though the busy loop takes half the processor, so the remesh waits as long as it works; one that
// gives it half is refused once the remesh has used that much processor time, not once that much
// time has passed.
TEST_F(BusyProcessor, ACommandIsBoundedByTheProcessorTimeItsWorkTakesNotTheTimeItWaits) {
  // The more of two runs, each the first work of a core of its own: a core that has worked keeps
  // states of its documents ahead while they stand idle, which a second command there would share
  // the processor with; and what else the machine runs may cost the work some of its speed.
  double work = 0;
  for (int run = 0; run < 2; ++run) {
    {
      const OnOneProcessor one;
      start();
    }
    work = std::max(work, remesh_seconds());
    ASSERT_EQ(reply["ok"], true) << reply;
    core->stop();
  }
  // Half of it is a limit the core takes.
  ASSERT_GT(work, 0.2);

  const double roomy = work / 0.6;
  start_beside_a_busy_loop(roomy);
  const auto sent = std::chrono::steady_clock::now();
  const double took = remesh_seconds();
  const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - sent).count();
  EXPECT_EQ(reply["ok"], true) << reply << " measured alone " << work << " s, beside the loop " << took << " s";
  RecordProperty("alone", std::to_string(work));
  RecordProperty("besideALoop", std::to_string(took) + " s of processor in " + std::to_string(waited) + " s");
  busy.reset();
  core->stop();

  const double tight = work / 2;
  start_beside_a_busy_loop(tight);
  const double used = remesh_seconds();
  const json& error = reply["error"];
  EXPECT_EQ(reply["ok"], false) << reply;
  EXPECT_EQ(error["messageId"], "bus.kernel_operation_ran_past_limit") << reply;
  EXPECT_EQ(error["messageArgs"]["operation"], "the remesh") << reply;
  EXPECT_GE(error["messageArgs"]["ran"].get<double>(), std::floor(10 * tight) / 10) << reply;
  // Refused for what the work used, though the loop kept it waiting as long again.
  EXPECT_GE(used, 0.9 * tight) << reply;
  EXPECT_EQ(history_steps(), 2u);
}

}  // namespace
}  // namespace kelvo::e2e
