// STEP files the real core wrote itself (a box, a rounded bracket, two parts together), altered as a
// hostile file would be: each is refused with the words that say what is wrong, soon, while a second
// client is answered, and the core lives on; each case's time and the core's peak memory are
// printed. The one no check foresees (an edge walk 300,000 edges deep, which the reader follows by
// recursion off its stack) ends the reader's forked copy, not the core.
#include <chrono>
#include <fstream>
#include <iostream>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "nested_files.hpp"

namespace kelvo::e2e {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The core's largest resident set since the last reset, from /proc; the reset is the kernel's own.
std::uint64_t peak_kilobytes(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stoull(line.substr(6));
  }
  return 0;
}
void reset_peak(pid_t pid) { std::ofstream("/proc/" + std::to_string(pid) + "/clear_refs") << "5"; }

// The first oriented edge's edge made the head of a chain of `length` oriented edges, each the
// next one's, the last on the edge it had: no loop, no deep list, but a walk the reader makes by
// recursion.
std::string edge_chain(std::string step, std::size_t length) {
  const std::size_t edge = step.find("ORIENTED_EDGE(");
  const std::size_t reference = step.find('#', edge);
  std::size_t end = reference + 1;
  while (std::isdigit(static_cast<unsigned char>(step[end]))) ++end;
  const std::string first_edge = step.substr(reference, end - reference);
  constexpr std::size_t base = 10'000'000;
  step.replace(reference, end - reference, "#" + std::to_string(base));
  std::string chain;
  for (std::size_t i = 0; i < length; ++i) {
    chain += "#" + std::to_string(base + i) + "=ORIENTED_EDGE('',*,*," +
             (i + 1 < length ? "#" + std::to_string(base + i + 1) : first_edge) + ",.T.);\n";
  }
  return step.insert(step.rfind("ENDSEC;"), chain);
}

class HostileStep : public CoreSession {
protected:
  void SetUp() override { start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}}); }

  std::string exported(const std::string& name, const json& bodies) {
    const std::string path = (files.path() / name).string();
    ok("export.step", {{"path", path}, {"bodies", bodies}});
    return test::read_text(path);
  }
  // A box 60 x 30 x 8 with its four upright edges rounded.
  std::string bracket() {
    const std::string box = result_of("body.box", {{"width", 60}, {"depth", 30}, {"height", 8}})["bodyId"];
    json uprights = json::array();
    const json edges = result_of("query.edges", {{"bodyId", box}});
    for (const json& edge : edges["edges"]) {
      const json& p = edge["points"];
      if (std::abs(p[2].get<double>() - p[p.size() - 1].get<double>()) > 1e-6) {
        uprights.push_back({{"edge", edge["id"]}, {"radius", 4}});
      }
    }
    EXPECT_EQ(uprights.size(), 4u);
    ok("feature.fillet", {{"edges", uprights}});
    return box;
  }

  test::TempDir files;
};

TEST_F(HostileStep, EachIsRefusedSoonWithItsOwnWordsWhileAnotherClientIsAnswered) {
  ok("doc.new");
  const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
  const std::string box_step = exported("box.step", {box});
  const std::string bracket_step = exported("bracket.step", {bracket()});
  const std::string other =
      result_of("body.box", {{"width", 5}, {"depth", 5}, {"height", 20}, {"origin", xyz(30, 0, 0)}})["bodyId"];
  const std::string parts_step = exported("parts.step", {box, other});
  ok("doc.new");
  const auto other_client = core->connect();

  struct Case {
    const char* what;
    std::string bytes;
    const char* message_id;
    std::string words;  // a part of the sentence that says which trouble it is
  };
  const Case cases[] = {
      {"a box whose oriented edge is its own edge", test::step_edge_referring_to_itself(box_step),
       "kernel.step_file_entity_refers_itself", "refers back to itself — a loop of references"},
      {"a bracket whose two oriented edges are each other's edge", test::step_edges_referring_to_each_other(bracket_step),
       "kernel.step_file_entity_refers_itself", "refers back to itself through a loop of 2 entities"},
      {"two parts with coordinates of 1.E400", test::step_coordinates_written(parts_step, "1.E400"),
       "kernel.step_file_number_not_finite", "holds 1.E400, which is no finite number"},
      {"a bracket with coordinates of NaN", test::step_coordinates_written(bracket_step, "NaN"),
       "kernel.step_file_number_not_finite", "holds NaN, which is no finite number"},
      {"a box with a point of 300,000 coordinates", test::step_point_of_coordinates(box_step, 300'000),
       "kernel.step_file_point_too_many_coordinates", "gives a point or direction 300000 coordinates"},
      {"a box whose edge walk is 300,000 oriented edges deep", edge_chain(box_step, 300'000),
       "kernel.format_reader_failed_on_file", "STEP reader failed on that file and was stopped"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::uint64_t at = revision();
    reset_peak(core->pid());
    const Clock::time_point sent = Clock::now();
    client->send(json{{"id", "import"}, {"cmd", "import.step"}, {"args", {{"content", base64url_encode(c.bytes)}}}});
    const Clock::time_point asked = Clock::now();
    other_client->send(json{{"id", "version"}, {"cmd", "query.version"}, {"args", json::object()}});
    const std::optional<json> version = other_client->reply_to("version");
    const double version_seconds = seconds_since(asked);
    const std::optional<json> reply = client->reply_to("import");
    const double import_seconds = seconds_since(sent);
    ASSERT_TRUE(reply.has_value()) << "no answer to the import";
    ASSERT_TRUE(version.has_value()) << "no answer to the other client";
    EXPECT_EQ((*version)["ok"], true) << *version;
    EXPECT_EQ((*reply)["ok"], false) << *reply;
    const json& error = (*reply)["error"];
    EXPECT_EQ(error["code"], "IMPORT_FAILED") << error;
    EXPECT_EQ(error["messageId"], c.message_id) << error;
    EXPECT_NE(error.value("message", "").find(c.words), std::string::npos) << error;
    EXPECT_TRUE(core->still_running());
    EXPECT_EQ(revision(), at);
    std::cout << "[ figures ] " << c.what << ": refused in " << import_seconds << " s, the core's peak "
              << peak_kilobytes(core->pid()) / 1024 << " MB; the other client's query.version answered in "
              << version_seconds << " s\n";
  }
  // The files as the core wrote them still read, through the same copy.
  for (const std::string* step : {&box_step, &bracket_step, &parts_step}) {
    EXPECT_FALSE(result_of("import.step", {{"content", base64url_encode(*step)}})["bodyIds"].empty());
  }
}

}  // namespace
}  // namespace kelvo::e2e
