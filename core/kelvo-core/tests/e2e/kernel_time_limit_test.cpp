// A kernel operation Open CASCADE never finishes (a face removal of a freeform block made exact)
// under the core's bound: its time limit, its client leaving and the core being asked to stop each
// end it, and the core goes on, or stops, without waiting for it.
#include <signal.h>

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

}  // namespace
}  // namespace kelvo::e2e
