// Mesh work on the real kelvo-core over its WebSocket is bounded as kernel work is: evening out a
// sphere's mesh to a fine edge, alone or under a texture, is refused in words naming the kernel
// time limit once it has run that long, nothing changed; the core asked to stop during such a
// remesh breaks it off and ends cleanly, joining its worker well before it would leave without it;
// and its client leaving ends it with the document as it was.
#include <signal.h>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// A ball of radius 10 as a mesh of about 10,000 triangles, and an edge length that evens it out to
// nearly 2,000,000: minutes of work on any machine, where the limits below are a second.
constexpr double kFineEdge = 0.04;

class MeshWorkBounds : public CoreSession {
protected:
  std::string meshed_ball() {
    ok("doc.new");
    const std::string ball = result_of("body.sphere", {{"radius", 10}})["bodyId"];
    return result_of("body.to_mesh", {{"body", ball}, {"tolerance", 0.01}})["bodyId"];
  }
};

TEST_F(MeshWorkBounds, FineWorkPastTheKernelTimeLimitIsRefusedNamingItAndChangesNothing) {
  // The ball is meshed on a core without the limit, whatever time the machine takes for it, and
  // read into the one with it from the file it wrote.
  start();
  const test::TempDir files;
  const std::string stl = (files.path() / "ball.stl").string();
  ok("export.stl", {{"path", stl}, {"bodies", {meshed_ball()}}});
  core->stop();
  start(core_binary(), {{"KELVO_KERNEL_TIME_LIMIT", "1"}});
  ok("doc.new");
  const std::string read = result_of("import.stl", {{"path", stl}})["meshId"];
  const std::string ball = result_of("body.from_reference_mesh", {{"mesh", read}})["bodyId"];
  const std::size_t triangles = result_of("query.tessellate", {{"bodyId", ball}})["indices"].size();
  const std::size_t steps = history_steps();
  const struct {
    const char* command;
    json args;
  } cases[] = {
      {"feature.remesh_mesh", {{"body", ball}, {"edgeLength", kFineEdge}}},
      {"feature.texture_mesh",
       {{"body", ball}, {"pattern", "knurl"}, {"size", 1}, {"depth", 0.1}, {"mode", "raise"}, {"edgeLength", kFineEdge}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    const json error = error_of(c.command, c.args);
    EXPECT_EQ(error["code"], "KERNEL_OP_FAILED") << error;
    EXPECT_EQ(error["messageId"], "bus.kernel_operation_ran_past_limit") << error;
    EXPECT_EQ(error["messageArgs"]["operation"], "the remesh") << error;
    EXPECT_EQ(error["messageArgs"]["limit"], 1.0) << error;
    EXPECT_NE(error["message"].get<std::string>().find("past the 1 s"), std::string::npos) << error;
    EXPECT_EQ(history_steps(), steps);
    EXPECT_EQ(result_of("query.tessellate", {{"bodyId", ball}})["indices"].size(), triangles);
  }
}

// The remesh is under way once the core has spent a second of processor time on it, as nothing else
// runs in it meanwhile; then the stop. The core's worker ends at its next look at its bounds, so the
// core never reaches its forced exit, which it logs.
TEST_F(MeshWorkBounds, TheCoreAskedToStopDuringARemeshBreaksItOffAndEndsCleanly) {
  start();
  const std::string ball = meshed_ball();
  const long long before = cpu_ticks(core->pid());
  client->send({{"id", "remesh"}, {"cmd", "feature.remesh_mesh"}, {"args", {{"body", ball}, {"edgeLength", kFineEdge}}}});
  const long long second = ::sysconf(_SC_CLK_TCK);
  ASSERT_TRUE(test::eventually([&] { return cpu_ticks(core->pid()) - before >= second; }));
  ASSERT_EQ(::kill(core->pid(), SIGTERM), 0);
  const std::optional<json> reply = client->reply_to("remesh");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["ok"], false) << *reply;
  EXPECT_EQ((*reply)["error"]["code"], "CANCELLED") << *reply;
  EXPECT_EQ(core->finish(), 0);
  EXPECT_EQ(core->log().find("leaves without waiting"), std::string::npos) << core->log();
}

// A client that leaves while its remesh works stops it, as it stops kernel work: the remesh gives
// no result and its document stays as it was, where once the rounds it had run were recorded as
// the change.
TEST_F(MeshWorkBounds, AClientLeavingDuringARemeshLeavesItsDocumentAsItWas) {
  start(geometry_core_binary());
  const std::string ball = meshed_ball();
  const std::unique_ptr<test::WsClient> other = core->connect();
  const json steps = ok(*other, "query.history")["result"]["totalSteps"];
  const long long before = cpu_ticks(core->pid());
  client->send({{"id", "remesh"}, {"cmd", "feature.remesh_mesh"}, {"args", {{"body", ball}, {"edgeLength", kFineEdge}}}});
  const long long second = ::sysconf(_SC_CLK_TCK);
  ASSERT_TRUE(test::eventually([&] { return cpu_ticks(core->pid()) - before >= second; }));
  client->close();
  ASSERT_TRUE(test::eventually([&] {
    const json pending = ask(*other, "query.test_pending");
    return pending["ok"] == true && pending["result"]["holds"].empty();
  }));
  EXPECT_EQ(ok(*other, "query.history")["result"]["totalSteps"], steps);
  const json drawn = ok(*other, "query.tessellate", {{"bodyId", ball}})["result"];
  EXPECT_LT(drawn["indices"].size(), 3u * 20000);
}

}  // namespace
}  // namespace kelvo::e2e
