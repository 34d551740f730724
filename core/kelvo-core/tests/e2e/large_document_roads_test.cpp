// A document holding a mesh of 998,000 triangles, whose file is some 66 MB: every command whose work
// grows with it (its import, a save, a pack, an open, the drawn mesh as JSON) runs on the document's
// road, held there by the test-only release file while another client, on a document of its own, is
// answered and changes that document. A stop while a save is under way ends the core cleanly and
// leaves the file the save would have replaced as it was.
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <thread>
#include <vector>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// A closed ball of latitude rings, each of `around` points: 2 * around * (rings - 1) triangles.
constexpr int kAround = 1000;
constexpr int kRings = 500;
constexpr std::uint64_t kTriangles = 2ull * kAround * (kRings - 1);

void write_ball_stl(const fs::path& path) {
  std::string bytes(80, '\0');
  const auto put = [&bytes](const void* data, std::size_t size) { bytes.append(static_cast<const char*>(data), size); };
  const auto u32 = static_cast<std::uint32_t>(kTriangles);
  put(&u32, 4);
  const auto point = [](int ring, int at) {
    const double polar = M_PI * ring / kRings;
    const double azimuth = 2 * M_PI * (at % kAround) / kAround;
    return std::array<float, 3>{static_cast<float>(30 * std::sin(polar) * std::cos(azimuth)),
                                static_cast<float>(30 * std::sin(polar) * std::sin(azimuth)),
                                static_cast<float>(30 * std::cos(polar))};
  };
  const auto facet = [&](const std::array<float, 3>& a, const std::array<float, 3>& b, const std::array<float, 3>& c) {
    const float normal[3] = {0, 0, 0};
    put(normal, sizeof normal);
    for (const auto* corner : {&a, &b, &c}) put(corner->data(), 12);
    const std::uint16_t attributes = 0;
    put(&attributes, 2);
  };
  for (int at = 0; at < kAround; ++at) {
    facet(point(0, 0), point(1, at), point(1, at + 1));
    for (int ring = 1; ring + 1 < kRings; ++ring) {
      facet(point(ring, at), point(ring + 1, at), point(ring + 1, at + 1));
      facet(point(ring, at), point(ring + 1, at + 1), point(ring, at + 1));
    }
    facet(point(kRings, 0), point(kRings - 1, at + 1), point(kRings - 1, at));
  }
  std::ofstream(path, std::ios::binary) << bytes;
}

class LargeDocumentRoads : public CoreSession {
protected:
  void SetUp() override {
    std::ofstream(release) << "";
    start(geometry_core_binary(), {{"KELVO_TEST_BESIDE_RELEASE", release.string()}});
  }

  std::string self(test::WsClient& on) { return ok(on, "query.connections")["result"]["self"]; }

  // Sent by the client and held at the start of its work, which a watcher of its own sees (a
  // question it asks too often is refused, and asked again).
  void send_held(const std::string& id, const std::string& command, const json& args) {
    const std::string sender = self(*client);
    const std::unique_ptr<test::WsClient> watcher = core->connect();
    fs::remove(release);
    client->send(json{{"id", id}, {"cmd", command}, {"args", args}});
    std::optional<json> early;
    ASSERT_TRUE(test::eventually([&] {
      const json pending = ask(*watcher, "query.test_pending");
      for (const json& hold : pending.value("result", json::object()).value("holds", json::array())) {
        if (hold["client"] == sender && hold["command"] == command) return true;
      }
      early = client->reply_to(id, std::chrono::milliseconds(0));
      return early.has_value();
    })) << command << " never started its work";
    ASSERT_FALSE(early) << "answered at once: " << *early;
  }

  // The text of the client's reply to `id`, the events before it passed over: a drawn mesh's reply
  // is some 80 MB of numbers, read from its text.
  std::string reply_text(const std::string& id) {
    const std::string named = R"("id":")" + id + R"(")";
    while (std::optional<std::string> text = client->next_text()) {
      if (text->find(named) != std::string::npos) return std::move(*text);
    }
    ADD_FAILURE() << "no reply to " << id;
    return {};
  }

  test::TempDir scratch;
  fs::path release = scratch / "release";
};

TEST_F(LargeDocumentRoads, EachCommandWhoseWorkGrowsWithTheDocumentLeavesAnotherClientAnswered) {
  const fs::path stl = scratch / "ball.stl";
  write_ball_stl(stl);
  const fs::path saved = scratch / "ball.kelvo";
  fs::create_directories(scratch / "pack");

  // The other client works on a document of its own, its work let through the release file.
  ok("doc.new", {{"name", "Ball"}});
  const std::unique_ptr<test::WsClient> other = core->connect();
  ok(*other, "doc.new", {{"name", "Beside"}, {"keepCurrent", true}});
  std::ofstream(release.string() + "." + self(*other)) << "";

  struct Step {
    const char* command;
    json args;
    bool held;  // a step of the table, held while the other client is answered; else made at once
  };
  const Step steps[] = {
      {"import.stl", {{"path", stl.string()}}, true},
      {"body.from_reference_mesh", {{"mesh", "rm:1"}}, false},
      {"doc.save", {{"path", saved.string()}}, true},
      {"doc.pack", {{"path", (scratch / "pack" / "ball.kelvo").string()}}, true},
      {"query.tessellate", {{"bodyId", "bd:1"}}, true},
      {"doc.open", {{"path", saved.string()}}, true},
  };
  int boxes = 0;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.command);
    if (!step.held) {
      ok(step.command, step.args);
      continue;
    }
    const std::string id = std::string("long ") + step.command;
    send_held(id, step.command, step.args);
    EXPECT_EQ(ask(*other, "query.version")["ok"], true);
    EXPECT_EQ(ask(*other, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}})["ok"], true);
    ++boxes;
    EXPECT_FALSE(client->reply_to(id, std::chrono::milliseconds(0))) << "answered while its work was held";
    std::ofstream(release) << "";
    const std::string text = reply_text(id);
    if (std::string_view(step.command) == "query.tessellate") {
      const std::string head = R"({"id":")" + id + R"(","ok":true,"result":{)";
      EXPECT_EQ(text.compare(0, head.size(), head), 0) << text.substr(0, 600);
      EXPECT_NE(text.find(R"("triangleCount":)" + std::to_string(kTriangles)), std::string::npos);
      continue;
    }
    const json reply = json::parse(text, nullptr, false);
    ASSERT_EQ(reply.value("ok", false), true) << text.substr(0, 600);
    const json& result = reply["result"];
    if (std::string_view(step.command) == "import.stl") {
      EXPECT_EQ(result["triangles"], kTriangles) << result;
      EXPECT_EQ(result["skippedFacets"], 0) << result;
    } else if (std::string_view(step.command) == "doc.save") {
      EXPECT_GT(result["bytes"].get<std::uint64_t>(), 60'000'000u) << result;
      EXPECT_EQ(fs::file_size(saved), result["bytes"].get<std::uint64_t>());
    } else if (std::string_view(step.command) == "doc.pack") {
      EXPECT_EQ(result["files"], 1) << result;
    } else {
      // Its tab held the file's lock, which the document opened in its place takes.
      EXPECT_EQ(result["operations"], 3) << result;
      EXPECT_EQ(result["readOnly"], false) << result;
      EXPECT_FALSE(result.contains("firstFailure")) << result;
    }
  }
  // What the other client made while each waited is all there, in its own document.
  const json listed = ok(*other, "query.documents")["result"];
  for (const json& document : listed["documents"]) {
    if (document["documentId"] == listed["current"]) EXPECT_EQ(document["name"], "Beside");
  }
  EXPECT_EQ(ok(*other, "query.history")["result"]["totalSteps"], boxes);
}

// After a change of the mesh document its road keeps, beside the command thread, the states the
// document's next edit starts from, while a client on a document of its own asks every 0.05 s:
// each answer comes within 20 ms by median (beside the same client's answers from the core at
// rest), the core spends under 3 processor seconds meanwhile, and the next edit takes every state
// the keeping kept.
TEST_F(LargeDocumentRoads, WhileItsRoadKeepsStatesAheadAPollingClientIsAnsweredAtOnce) {
  const fs::path stl = scratch / "ball.stl";
  write_ball_stl(stl);
  const std::string ball = ok("doc.new", {{"name", "Ball"}})["result"]["documentId"];
  const std::unique_ptr<test::WsClient> poller = core->connect();
  ok(*poller, "doc.new", {{"name", "Beside"}, {"keepCurrent", true}});
  using clock = std::chrono::steady_clock;
  // The median of the poller's round trips over `span`, one question every 0.05 s.
  const auto median_answer = [&](std::chrono::milliseconds span) {
    std::vector<double> answers;
    for (const auto until = clock::now() + span; clock::now() < until;) {
      const auto asked = clock::now();
      EXPECT_EQ(ask(*poller, "query.version")["ok"], true);
      answers.push_back(std::chrono::duration<double, std::milli>(clock::now() - asked).count());
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::nth_element(answers.begin(), answers.begin() + answers.size() / 2, answers.end());
    return answers[answers.size() / 2];
  };

  ok("import.stl", {{"path", stl.string()}});
  ok("body.from_reference_mesh", {{"mesh", "rm:1"}});
  // Asked by a watcher of its own, which may ask too often and be refused, then asks again.
  const std::unique_ptr<test::WsClient> watcher = core->connect();
  const auto kept_ahead = [&] {
    const json pending = ask(*watcher, "query.test_pending").value("result", json::object());
    return pending.value("keptAhead", json::object()).value(ball, json());
  };
  ASSERT_TRUE(test::eventually([&] { return !kept_ahead().is_null(); }));
  const double at_rest = median_answer(std::chrono::seconds(3));

  const json box = ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}, {"origin", xyz(100, 0, 0)}})["result"];
  const long long ticks_edit = cpu_ticks(core->pid());
  const double answered = median_answer(std::chrono::seconds(15));
  const double processor_seconds = static_cast<double>(cpu_ticks(core->pid()) - ticks_edit) / ::sysconf(_SC_CLK_TCK);
  RecordProperty("median_at_rest_ms", std::to_string(at_rest));
  RecordProperty("median_after_the_edit_ms", std::to_string(answered));
  RecordProperty("processor_seconds", std::to_string(processor_seconds));
  EXPECT_LT(answered, at_rest + 20) << "at rest " << at_rest << " ms";
  EXPECT_LT(processor_seconds, 3.0);

  const json all_four = {{"records", 4}, {"kept", 4}};
  ASSERT_TRUE(test::eventually([&] { return kept_ahead() == all_four; })) << kept_ahead();
  const json edited = ok("feature.edit", {{"feature", box["featureId"]}, {"arguments", {{"width", 20}, {"depth", 10}, {"height", 10}}}});
  EXPECT_EQ(edited["result"]["reused"], 3) << edited;
  EXPECT_EQ(edited["result"]["ran"], 1) << edited;
}

// The save is held at the start of its work when the stop comes: the core ends as cleanly as ever,
// its client is told the save was cancelled, and the file it would have replaced is as it was.
TEST_F(LargeDocumentRoads, AStopDuringASaveEndsTheCoreCleanlyAndLeavesTheFileAsItWas) {
  const fs::path saved = scratch / "part.kelvo";
  ok("doc.new", {{"name", "Part"}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("doc.save", {{"path", saved.string()}});
  const std::string before = test::read_text(saved);
  ok("body.box", {{"width", 20}, {"depth", 20}, {"height", 20}});
  send_held("save", "doc.save", {{"path", saved.string()}});
  ASSERT_EQ(::kill(core->pid(), SIGTERM), 0);
  EXPECT_EQ(core->finish(), 0) << core->err();
  const std::optional<json> reply = client->reply_to("save");
  ASSERT_TRUE(reply);
  EXPECT_EQ((*reply)["error"]["code"], "CANCELLED") << *reply;
  EXPECT_EQ(test::read_text(saved), before);
  for (const auto& entry : fs::directory_iterator(scratch.path())) {
    EXPECT_EQ(entry.path().filename().string().find(".kelvo-tmp-"), std::string::npos) << entry.path();
  }
}

}  // namespace
}  // namespace kelvo::e2e
