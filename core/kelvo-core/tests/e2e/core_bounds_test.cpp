// The real kelvo-core, with the test-only commands, driven over its WebSocket: a stop (SIGTERM,
// SIGINT or core.shutdown) ends it cleanly whatever runs beside its command thread, and under a
// kernel time limit each long command ends within it.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

using Clock = std::chrono::steady_clock;


// The processes whose parent is `parent`: the copies of the core at work, once it forks them.
std::set<pid_t> children_of(pid_t parent) {
  std::set<pid_t> children;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    // A process that ends meanwhile leaves a file that cannot be read: it is no child any more.
    char text[512] = {};
    const int fd = ::open((entry.path() / "stat").c_str(), O_RDONLY);
    if (fd < 0) continue;
    const ssize_t read = ::read(fd, text, sizeof text - 1);
    ::close(fd);
    if (read <= 0) continue;
    const std::string_view line(text, static_cast<std::size_t>(read));
    const std::size_t name_end = line.rfind(')');
    if (name_end == std::string_view::npos) continue;
    // After the name: the state, then the parent's id.
    std::istringstream fields{std::string(line.substr(name_end + 2))};
    std::string state;
    pid_t ppid = 0;
    if (fields >> state >> ppid && ppid == parent) children.insert(static_cast<pid_t>(std::stoi(name)));
  }
  return children;
}

class CoreBounds : public CoreSession {
protected:
  // A core of the program with test-only commands; a sanitized build's options reach it too.
  static std::map<std::string, std::string> core_env(std::map<std::string, std::string> env) {
    for (const char* name : {"ASAN_OPTIONS", "UBSAN_OPTIONS"}) {
      if (const char* value = std::getenv(name)) env[name] = value;
    }
    return env;
  }

  // A 40 x 40 x 20 block with a 10 mm chamfer along its top edge at x = 40, and an M8 tapping hole
  // drilled down through the chamfer's slope, its thread modelled; the block's id.
  std::string threaded_block() {
    ok("doc.new");
    const std::string block = result_of("body.box", {{"width", 40}, {"depth", 40}, {"height", 20}})["bodyId"];
    const std::vector<std::string> top = edges_where(
        block, [](double x, double, double z) { return std::abs(x - 40) < 1e-6 && std::abs(z - 20) < 1e-6; });
    ok("feature.chamfer", {{"edges", {{{"edge", top.at(0)}, {"distance", 10}}}}});
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 20}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "point"}, {"start", xy(35, 20)}}}}});
    ok("feature.hole", {{"points", {"cu:" + sketch.substr(3) + ".0"}}, {"diameter", 6.8}, {"depth", -25}});
    const json walls = result_of("query.find_entities", {{"kind", "face"},
                                                         {"bodies", {block}},
                                                         {"surface", "cylinder"},
                                                         {"radius", {{"value", 3.4}, {"tolerance", 1e-6}}}});
    ok("feature.thread", {{"faces", {walls["matches"].at(0)["id"]}}, {"pitch", 1.25}, {"modeled", true}});
    return block;
  }

  // A drawing of the body: its view from the direction, hidden lines drawn; the view's id.
  std::string view_of(const std::string& body, const std::string& direction) {
    const std::string drawing = result_of("drawing.create", {{"standard", "iso"}})["drawing"];
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"size", "iso-a3"}})["sheet"];
    return result_of("drawing.place_view", {{"sheet", sheet},
                                            {"direction", direction},
                                            {"bodies", {body}},
                                            {"x", 150},
                                            {"y", 150},
                                            {"hiddenLines", true}})["view"];
  }

  // `count` boxes in a row beside the origin, whose faces together pass what a document's road
  // draws the hidden lines of.
  void boxes_past_the_road(int count) {
    for (int k = 0; k < count; ++k) ok("body.box", {{"width", 5}, {"depth", 5}, {"height", 5}, {"origin", xyz(60 + 10 * k, 0, 0)}});
  }

  // What a crashed session of a document of twenty boxes would have left in the journal folder,
  // its last line a cube that waits for the release file.
  fs::path long_recording(const fs::path& release) {
    const fs::path path = core->journal / "session-20250101-000000-7.jsonl";
    std::ofstream file(path);
    file << json{{"coreVersion", "1.0.0"}, {"journal", 1}, {"pid", 1}, {"startedAt", "2025-01-01T00:00:00Z"}}.dump()
         << "\n";
    std::vector<std::pair<std::string, json>> work{{"doc.new", {{"name", "Recovered"}}}};
    for (int k = 0; k < 20; ++k) {
      work.emplace_back("body.box",
                        json{{"width", 2 + k}, {"depth", 3}, {"height", 1 + k % 4}, {"origin", xyz(10 * k, 0, 0)}});
    }
    work.emplace_back("body.test_waited_cube", json{{"size", 5}, {"releaseFile", release.string()}});
    for (std::size_t seq = 1; seq <= work.size(); ++seq) {
      file << json{{"args", work[seq - 1].second},
                   {"at", "2025-01-01T00:00:00.000Z"},
                   {"clientId", "cl:1"},
                   {"command", work[seq - 1].first},
                   {"document", "dc:1"},
                   {"revision", seq},
                   {"seq", seq}}
                  .dump()
           << "\n";
    }
    return path;
  }

  // A document of twenty boxes opened from its file, whose recipe ends with a cube that waits for
  // the release file: it is made once as the file opens, never live, so no idle replay runs it
  // ahead; the first box's feature.
  std::string long_recipe(const fs::path& folder, const fs::path& release) {
    ok("doc.new");
    std::string first;
    for (int k = 0; k < 20; ++k) {
      const json made =
          result_of("body.box", {{"width", 2 + k}, {"depth", 3}, {"height", 1}, {"origin", xyz(10 * k, 0, 0)}});
      if (k == 0) first = made["featureId"];
    }
    const fs::path path = folder / "long.kelvo";
    ok("doc.save", {{"path", path.string()}});
    json saved = json::parse(test::read_text(path));
    saved.erase("digest");
    saved["operations"].push_back({{"command", "body.test_waited_cube"},
                                   {"args", {{"size", 5}, {"releaseFile", release.string()}}},
                                   {"clientId", "cl:1"}});
    std::ofstream(path) << saved.dump();
    std::ofstream(release).close();
    ok("doc.open", {{"path", path.string()}});
    fs::remove(release);
    return first;
  }

  // The reply to a request sent earlier.
  json reply_to(const std::string& id) { return client->reply_to(id).value_or(json{{"missing", id}}); }

  test::TempDir scratch;
};

// What runs beside the command thread when the stop comes.
enum class Work { recovery, rebuild, quote, view, view_on_its_road };

class CoreStops : public CoreBounds, public ::testing::WithParamInterface<Work> {};

// Each stop, during each long work beside the command thread, caught at a moment the test knows:
// a recovery's and a rebuild's replay waiting at their last record (the test-only cube), a quote
// and a view of a document past what a road draws each held in their copy of the core, a view of
// a box held on its road, at the test-only wait points. The
// work is answered CANCELLED, the core ends with status 0, every worker having ended and been
// joined (the core says when one did not), and the copy it forked is gone.
TEST_P(CoreStops, EveryStopEndsTheCoreCleanly) {
  enum class Stop { terminate, interrupt, shutdown };
  const std::vector<std::pair<Stop, const char*>> stops{
      {Stop::terminate, "SIGTERM"}, {Stop::interrupt, "SIGINT"}, {Stop::shutdown, "core.shutdown"}};
  const Work work = GetParam();
  std::map<std::string, double> took;
  for (const auto& [stop, stop_name] : stops) {
    const std::string name = stop_name;
    SCOPED_TRACE(name);
    const fs::path folder = scratch / std::to_string(took.size());
    fs::create_directories(folder);
    const fs::path release = folder / "release";
    const fs::path copy_release = folder / "copy-release";
    std::map<std::string, std::string> env;
    if (work == Work::view || work == Work::quote) env["KELVO_TEST_COPY_RELEASE"] = copy_release.string();
    if (work == Work::view_on_its_road) env["KELVO_TEST_ROAD_RELEASE"] = release.string();
    core = std::make_unique<Core>(core_env(env), geometry_core_binary());
    launch({"--allow-remote-shutdown"});
    auto other = core->connect();

    json request;
    switch (work) {
      case Work::recovery:
        request = {{"cmd", "doc.recover"}, {"args", {{"path", long_recording(release).string()}}}};
        break;
      case Work::rebuild:
        request = {{"cmd", "feature.suppress"},
                   {"args", {{"feature", long_recipe(folder, release)}, {"suppressed", true}}}};
        break;
      case Work::quote: {
        // Any exact body's quote draws its pictures in a copy, held at the wait point: a plain
        // block keeps the row cheap under a memory checker.
        ok("doc.new");
        const std::string block = result_of("body.box", {{"width", 40}, {"depth", 40}, {"height", 20}})["bodyId"];
        request = {{"cmd", "export.quote"}, {"args", {{"bodyId", block}, {"print", json::object()}, {"preview", true}}}};
        break;
      }
      case Work::view:
      case Work::view_on_its_road: {
        ok("doc.new");
        const std::string box = result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}})["bodyId"];
        // Beside the box, faces enough that its view is drawn in a copy of the core.
        if (work == Work::view) boxes_past_the_road(11);
        request = {{"cmd", "query.view_geometry"}, {"args", {{"view", view_of(box, "front")}}}};
        break;
      }
    }
    const std::set<pid_t> before = children_of(core->pid());
    request["id"] = "long";
    client->send(request);
    std::set<pid_t> copies;
    if (work == Work::recovery || work == Work::rebuild || work == Work::view_on_its_road) {
      ASSERT_TRUE(test::eventually([&] { return fs::exists(release.string() + ".waiting"); })) << core->err();
    } else {
      ASSERT_TRUE(test::eventually(
          [&] {
            copies.clear();
            for (const pid_t child : children_of(core->pid())) {
              if (!before.contains(child)) copies.insert(child);
            }
            return !copies.empty();
          }))
          << core->err();
    }

    const auto stopped_at = Clock::now();
    if (stop == Stop::shutdown) {
      const json bye = call(*other, "bye", "core.shutdown");
      EXPECT_EQ(bye["result"], json({{"stopping", true}})) << bye;
    } else {
      ASSERT_EQ(::kill(core->pid(), stop == Stop::terminate ? SIGTERM : SIGINT), 0);
    }
    const json reply = reply_to("long");
    EXPECT_EQ(reply["ok"], false) << reply;
    EXPECT_EQ(reply["error"]["code"], "CANCELLED") << reply;
    EXPECT_EQ(core->finish(), 0) << core->err();
    took[name] = std::chrono::duration<double>(Clock::now() - stopped_at).count();
    EXPECT_EQ(core->err().find("had not ended"), std::string::npos) << core->err();
    for (const pid_t copy : copies) EXPECT_NE(::kill(copy, 0), 0) << "copy " << copy << " outlived the core";
    client.reset();
    other.reset();
  }
  for (const auto& [name, seconds] : took) RecordProperty(name, std::to_string(seconds));
}

std::string work_name(const ::testing::TestParamInfo<Work>& info) {
  switch (info.param) {
    case Work::recovery:
      return "ARecoveryOfALongRecording";
    case Work::rebuild:
      return "ARebuildOfALongRecipe";
    case Work::quote:
      return "AQuoteOfABlock";
    case Work::view:
      return "AViewDrawnInACopy";
    case Work::view_on_its_road:
      return "AViewDrawnOnItsRoad";
  }
  return "Unknown";
}

INSTANTIATE_TEST_SUITE_P(Beside, CoreStops,
                         ::testing::Values(Work::recovery, Work::rebuild, Work::quote, Work::view, Work::view_on_its_road),
                         work_name);

// A box's view is drawn on its document's road, held there at the test-only wait point: another
// client is answered meanwhile, its own client leaving ends it (the wait point is left without its
// release), and the core goes on answering and stops cleanly after it.
TEST_F(CoreBounds, AViewOnItsRoadEndsWithItsClientWhileOthersAreAnswered) {
  const fs::path release = scratch / "release";
  core = std::make_unique<Core>(core_env({{"KELVO_TEST_ROAD_RELEASE", release.string()}}), geometry_core_binary());
  launch();
  auto other = core->connect();
  ok("doc.new");
  const std::string box = result_of("body.box", {{"width", 40}, {"depth", 20}, {"height", 10}})["bodyId"];
  const std::set<pid_t> before = children_of(core->pid());
  client->send({{"id", "view"}, {"cmd", "query.view_geometry"}, {"args", {{"view", view_of(box, "front")}}}});
  const fs::path waiting = release.string() + ".waiting";
  ASSERT_TRUE(test::eventually([&] { return fs::exists(waiting); })) << core->err();
  EXPECT_EQ(children_of(core->pid()), before) << "the view was drawn in a copy of the core";
  EXPECT_EQ(call(*other, "v", "query.version")["ok"], true);
  client.reset();
  EXPECT_TRUE(test::eventually([&] { return !fs::exists(waiting); })) << core->err();
  EXPECT_EQ(call(*other, "d", "query.documents")["ok"], true);
  ASSERT_EQ(::kill(core->pid(), SIGTERM), 0);
  EXPECT_EQ(core->finish(), 0) << core->err();
  EXPECT_EQ(core->err().find("had not ended"), std::string::npos) << core->err();
}

using CommandTimeLimit = CoreBounds;

// Under a five-second kernel time limit, a motion study of 200 poses whose every clash check cuts
// through a modelled thread, that block's quote, whose pictures are drawn in a copy of the core,
// and a hidden-line view of it are each answered, or refused in words for the limit, once the
// limit and at most one operation past it have run: the limit bounds each command's whole kernel
// time, not each of its operations'.
TEST_F(CommandTimeLimit, UnderAKernelTimeLimitEachLongCommandEndsWithinIt) {
  constexpr double limit = 5;
  // Generous: an operation under way at the limit ends at its next step.
  constexpr double past_the_limit = 30;
  // The block is made on a core without the limit, whatever time the machine gives its thread,
  // and pasted whole, exactly as it was made.
  start(geometry_core_binary(), core_env({}));
  threaded_block();
  const std::string content = result_of("query.copy")["content"];
  core->stop();
  start(geometry_core_binary(), core_env({{"KELVO_KERNEL_TIME_LIMIT", "5"}}));
  ok("doc.new");
  const std::string block = result_of("feature.paste", {{"content", content}})["bodyIds"].at(0);
  const std::string view = view_of(block, "isometric");
  // A 2 x 2 post standing in the tapped hole, and an arm on it turning about the hole's axis, so
  // that each pose's check cuts through the thread.
  const std::string post =
      result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 10}, {"origin", xyz(34, 19, 0)}})["bodyId"];
  const std::string arm =
      result_of("body.box", {{"width", 30}, {"depth", 2}, {"height", 2}, {"origin", xyz(20, 19, 10)}})["bodyId"];
  ok("assembly.test_placement", {{"bodies", {post}}, {"name", "Post"}});
  ok("assembly.test_placement", {{"bodies", {arm}}, {"name", "Arm"}});
  const std::string joint =
      result_of("assembly.create_joint", {{"parent", "oc:1"},
                                          {"child", "oc:2"},
                                          {"type", "revolute"},
                                          {"parentOrigin", face_facing(post, 1)},
                                          {"childOrigin", face_facing(arm, -1)},
                                          {"flip", true},
                                          {"limits", {{"minimum", 0}, {"maximum", 360}}}})["jointId"];
  const std::vector<std::pair<std::string, json>> commands{
      {"query.motion_study", {{"joint", joint}, {"steps", 200}, {"from", 0}, {"to", 360}}},
      {"export.quote", {{"bodyId", block}, {"print", json::object()}, {"preview", true}}},
      {"query.view_geometry", {{"view", view}}},
  };
  for (const auto& [command, args] : commands) {
    SCOPED_TRACE(command);
    const auto sent = Clock::now();
    const json reply = ask(command, args);
    const double seconds = std::chrono::duration<double>(Clock::now() - sent).count();
    RecordProperty(command, std::to_string(seconds));
    EXPECT_LE(seconds, limit + past_the_limit) << reply;
    if (reply["ok"] == true) continue;
    const json& error = reply["error"];
    EXPECT_EQ(error["code"], "KERNEL_OP_FAILED") << reply;
    EXPECT_EQ(error["messageId"], "bus.kernel_operation_ran_past_limit") << reply;
    EXPECT_EQ(error["messageArgs"]["limit"], limit) << reply;
    EXPECT_GE(error["messageArgs"]["ran"].get<double>(), limit) << reply;
    EXPECT_TRUE(error["message"].get<std::string>().starts_with(command + " was stopped in ")) << reply;
    EXPECT_NE(error["hint"].get<std::string>().find("KELVO_KERNEL_TIME_LIMIT"), std::string::npos) << reply;
  }
  // The core is free again: the next command is answered.
  EXPECT_EQ(ask("query.version")["ok"], true);
}

}  // namespace
}  // namespace kelvo::e2e
