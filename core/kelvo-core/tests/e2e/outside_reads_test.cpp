// STEP files large enough to read for seconds, imported, and carried in documents that are opened,
// inserted and derived from, on the real core: each is read by its forked copy while the core
// answers another client, and its shapes go into the document once read, as one undo step and one
// journal line. Meanwhile the document takes no other client's change (a save included, which
// renames it): what would change it is refused with the word DOCUMENT_BUSY, a query of it answers as
// it stood, and a client that leaves takes its read with it. The reading client's own commands wait
// for their turn, after the read.
#include <fstream>
#include <set>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

// The core's own children now: the copies it reads files in.
std::set<std::string> children_of(pid_t pid) {
  std::set<std::string> children;
  std::error_code ec;
  for (const auto& task : fs::directory_iterator("/proc/" + std::to_string(pid) + "/task", ec)) {
    std::ifstream listed(task.path() / "children");
    for (std::string child; listed >> child;) children.insert(child);
  }
  return children;
}

class OutsideReads : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    const std::string box = result_of("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}})["bodyId"];
    ok("export.step", {{"path", at("box.step")}, {"bodies", {box}}});
    // Three lists the reader takes in the square of their length: a sound file that takes it seconds.
    std::string step = test::read_text(at("box.step"));
    const std::string first = step.substr(step.find('#'), step.find('=', step.find('#')) - step.find('#'));
    std::string lists;
    for (int k = 0; k < 3; ++k) {
      lists += "#" + std::to_string(900001 + k) + "=PRESENTATION_LAYER_ASSIGNMENT('layer " + std::to_string(k) + "','',(" + first;
      for (int i = 1; i < 15'000; ++i) lists += "," + first;
      lists += "));\n";
    }
    step.insert(step.rfind("ENDSEC;"), lists);
    test::write_text(at("slow.step"), step);
    other = core->connect();
  }
  std::string at(const std::string& name) const { return (files.path() / name).string(); }
  // Sends the command and waits until its file is being read apart.
  void send_reading(const std::string& id, const std::string& command, json args) {
    const std::set<std::string> before = children_of(core->pid());
    client->send(json{{"id", id}, {"cmd", command}, {"args", std::move(args)}});
    ASSERT_TRUE(test::eventually([&] {
      for (const std::string& child : children_of(core->pid())) {
        if (!before.contains(child)) return true;
      }
      return false;
    })) << command << " started no reader";
  }

  test::TempDir files;
  std::unique_ptr<test::WsClient> other;
};

TEST_F(OutsideReads, AnImportReadsWhileOthersAreAnsweredAndGoesInAsOneStepWhenRead) {
  const std::size_t steps = history_steps();
  send_reading("import", "import.step", {{"path", at("slow.step")}});
  // The other client is on the same document: it is answered, and sees the document as it stood.
  EXPECT_EQ(ask(*other, "query.version")["ok"], true);
  EXPECT_EQ(ok(*other, "query.tree")["result"]["bodyCount"], 1);
  const struct {
    const char* what;
    test::WsClient* from;
    const char* command;
    json args;
    const char* message_id;
  } busy[] = {
      {"another client's edit", other.get(), "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}},
       "outside_read.document_taking_read"},
      {"another client's close", other.get(), "doc.close", {{"document", "doc:1"}}, "outside_read.document_taking_read"},
      {"another client's save", other.get(), "doc.save", {{"path", at("saved.kelvo")}}, "outside_read.document_taking_read"},
  };
  for (const auto& c : busy) {
    SCOPED_TRACE(c.what);
    const json reply = ask(*c.from, c.command, c.args);
    EXPECT_EQ(reply["error"]["code"], "DOCUMENT_BUSY") << reply;
    EXPECT_EQ(reply["error"]["messageId"], c.message_id);
    EXPECT_NE(reply["error"]["message"].get<std::string>().find(at("slow.step")), std::string::npos) << reply;
    EXPECT_EQ(reply["error"]["details"]["pending"], "import.step");
  }
  // The save wrote nothing. The reading client's own commands, a change, a look and a save, wait
  // for their turn, after the read.
  EXPECT_FALSE(fs::exists(at("saved.kelvo")));
  client->send(json{{"id", "own box"}, {"cmd", "body.box"}, {"args", {{"width", 1}, {"depth", 1}, {"height", 1}}}});
  client->send(json{{"id", "own select"}, {"cmd", "select.set"}, {"args", {{"entityIds", {"bd:1"}}}}});
  client->send(json{{"id", "own save"}, {"cmd", "doc.save"}, {"args", {{"path", at("saved.kelvo")}}}});
  EXPECT_EQ(ok(*other, "query.tree")["result"]["bodyCount"], 1);
  // Every one of them was answered while the file was still being read.
  EXPECT_FALSE(client->reply_to("import", 0ms).has_value());

  const std::optional<json> imported = client->reply_to("import");
  ASSERT_TRUE(imported.has_value());
  ASSERT_EQ((*imported)["ok"], true) << *imported;
  EXPECT_EQ((*imported)["result"]["bodyIds"].size(), 1u);
  for (const char* own : {"own box", "own select", "own save"}) {
    const std::optional<json> reply = client->reply_to(own);
    ASSERT_TRUE(reply.has_value()) << own;
    EXPECT_EQ((*reply)["ok"], true) << *reply;
  }
  EXPECT_EQ(history_steps(), steps + 2);
  // The saved file holds the import and the box after it.
  const json saved = json::parse(test::read_text(at("saved.kelvo")));
  std::vector<std::string> recorded;
  for (const json& record : saved["operations"]) recorded.push_back(record["command"]);
  ASSERT_GE(recorded.size(), 2u);
  EXPECT_EQ(std::vector<std::string>(recorded.end() - 2, recorded.end()),
            (std::vector<std::string>{"import.step", "body.box"}));
  // The refusals changed nothing and left no line; the import's line follows the lines before it.
  const std::vector<std::string> journaled = core->journaled_commands();
  ASSERT_GE(journaled.size(), 3u);
  EXPECT_EQ(std::vector<std::string>(journaled.end() - 3, journaled.end()),
            (std::vector<std::string>{"import.step", "body.box", "doc.save"}));
  EXPECT_EQ(std::count(journaled.begin(), journaled.end(), "body.box"), 2);
  // Free again, for everyone, and the import is undone as one step.
  ok(*other, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  ok(*other, "doc.undo");
  ok("doc.undo");
  ok("doc.undo");
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 1);
}

// A document whose recipe imports the slow file is opened, inserted and derived from while the
// core answers the other client; each command's reply comes once its reads are back.
TEST_F(OutsideReads, DocumentsCarryingALargeImportAreReadWhileOthersAreAnswered) {
  ok("import.step", {{"path", at("slow.step")}});
  const struct {
    const char* command;
    const char* file;
  } cases[] = {{"doc.open", "opened.kelvo"}, {"assembly.insert_component", "inserted.kelvo"}, {"body.derive", "derived.kelvo"}};
  for (const auto& c : cases) ok("doc.save", {{"path", at(c.file)}});
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ok("doc.new");
    send_reading(c.command, c.command, {{"path", at(c.file)}});
    EXPECT_EQ(ask(*other, "query.version")["ok"], true);
    EXPECT_FALSE(client->reply_to(c.command, 0ms).has_value());
    const std::optional<json> reply = client->reply_to(c.command);
    ASSERT_TRUE(reply.has_value());
    EXPECT_EQ((*reply)["ok"], true) << *reply;
    EXPECT_EQ(result_of("query.tree")["bodyCount"], 2);
  }
}

// The reading client leaves before its file is read: its read is stopped, nothing goes into the
// document, and the document takes changes again.
TEST_F(OutsideReads, AClientThatLeavesWhileItsFileIsReadTakesTheReadWithIt) {
  const std::uint64_t at_start = revision();
  send_reading("import", "import.step", {{"path", at("slow.step")}});
  const std::set<std::string> reading = children_of(core->pid());
  client->close();
  EXPECT_TRUE(test::eventually([&] {
    for (const std::string& child : children_of(core->pid())) {
      if (reading.contains(child)) return false;
    }
    return true;
  })) << "the reader ran on";
  ok(*other, "body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  EXPECT_EQ(ok(*other, "query.tree")["result"]["bodyCount"], 2);
  EXPECT_EQ(ok(*other, "query.documents")["result"]["documents"][0]["revision"], at_start + 1);
}

}  // namespace
}  // namespace kelvo::e2e
