#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>

#include "base/journal.hpp"
#include "base/journal_reader.hpp"
#include "test_support.hpp"

namespace kelvo::journal {
namespace {

using test::read_text;
using test::TempDir;

TEST(Journal, SwitchFollowsKelvoJournal) {
  struct Case {
    std::optional<std::string> value;
    bool on;
  } cases[] = {{std::nullopt, true}, {"", true},        {"OFF", false}, {"False", false},
               {"0", false},         {"no", false},     {"off ", true}, {"disabled", true}, {"1", true}};
  for (const Case& c : cases) {
    std::map<std::string, std::string> env;
    if (c.value) env["KELVO_JOURNAL"] = *c.value;
    EXPECT_EQ(enabled(EnvSnapshot(env)), c.on) << c.value.value_or("<unset>");
  }
}

TEST(Journal, FolderFallsBackToTheDataFolder) {
  EXPECT_EQ(folder(EnvSnapshot({{"KELVO_JOURNAL_DIR", "/j"}, {"HOME", "/h"}})), "/j");
  EXPECT_EQ(folder(EnvSnapshot({{"KELVO_JOURNAL_DIR", ""}, {"HOME", "/h"}})), "/h/.config/Kelvo/journal");
  EXPECT_EQ(session_file_name("20261108-091502", 4120), "session-20261108-091502-4120.jsonl");
}

TEST(Journal, LinesCarryOnlyWhatIsSet) {
  Record minimal;
  minimal.seq = 1;
  minimal.at = "2026-11-08T09:15:02.417Z";
  minimal.clientId = "cl:1";
  minimal.command = "body.box";
  minimal.stamp = "ignored: not an object";
  EXPECT_EQ(record_line(minimal),
            R"({"args":{},"at":"2026-11-08T09:15:02.417Z","clientId":"cl:1","command":"body.box","revision":0,"seq":1})");

  Record full = minimal;
  full.feature = 5;
  full.bodies = {3, 4};
  full.refs = {{"fc:3.1", "ft:5/f:00"}};
  full.stamp = {{"at", "t"}, {"authorKind", "ai"}, {"authorName", "x"}};
  full.args = {{"name", "\xC3\xA4"}};
  EXPECT_EQ(record_line(full),
            "{\"args\":{\"name\":\"\xC3\xA4\"},\"at\":\"2026-11-08T09:15:02.417Z\",\"bodies\":[3,4],"
            "\"clientId\":\"cl:1\",\"command\":\"body.box\",\"feature\":5,\"refs\":{\"fc:3.1\":\"ft:5/f:00\"},"
            "\"revision\":0,\"seq\":1,\"stamp\":{\"at\":\"t\",\"authorKind\":\"ai\",\"authorName\":\"x\"}}");
  Record placed = minimal;
  placed.place = {"doc:2", std::vector<std::string>{"doc:2"}, "doc:1", "/d/a.kelvo", "a"};
  EXPECT_EQ(record_line(placed),
            R"({"args":{},"at":"2026-11-08T09:15:02.417Z","clientId":"cl:1","command":"body.box","copyOf":"doc:1",)"
            R"("document":"doc:2","name":"a","revision":0,"savedAs":"/d/a.kelvo","seq":1,"tabs":["doc:2"]})");
  placed.place = {"", std::vector<std::string>{}, "", "", "ignored without a file"};
  EXPECT_EQ(record_line(placed),
            R"({"args":{},"at":"2026-11-08T09:15:02.417Z","clientId":"cl:1","command":"body.box","revision":0,)"
            R"("seq":1,"tabs":[]})");
  EXPECT_EQ(header_line("T", "1.1.0+1.gabc", 42), R"({"coreVersion":"1.1.0+1.gabc","journal":1,"pid":42,"startedAt":"T"})");
}

TEST(Journal, WriterAppendsNumberedLinesHoldsALockAndDiscardsOnce) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "1.1.0+1.gabc", 4120});
  ASSERT_EQ(writer->failure(), "");
  EXPECT_EQ(writer->path().parent_path(), dir / "journal");
  EXPECT_TRUE(writer->path().filename().string().ends_with("-4120.jsonl"));
  struct stat st{};
  ASSERT_EQ(::stat(writer->path().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Record record;
  record.command = "body.box";
  writer->append(record);
  writer->append(record);
  EXPECT_EQ(writer->recorded_count(), 2u);
  std::string text = read_text(writer->path());
  EXPECT_EQ(text.rfind("{\"coreVersion\":\"1.1.0+1.gabc\",\"journal\":1,\"pid\":4120,\"startedAt\":\"", 0), 0u);
  EXPECT_NE(text.find("\"seq\":1}\n"), std::string::npos);
  EXPECT_TRUE(text.ends_with("\"seq\":2}\n"));

  // Another opener cannot take the lock while the writer lives.
  int fd = ::open(writer->path().c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::flock(fd, LOCK_EX | LOCK_NB), 0);
  ::close(fd);

  auto path = writer->path();
  writer->discard();
  EXPECT_FALSE(std::filesystem::exists(path));
  test::write_text(path, "someone else's file");
  writer->discard();
  EXPECT_TRUE(std::filesystem::exists(path));
  writer->append(record);
  EXPECT_EQ(writer->recorded_count(), 2u);
  Writer::close(std::move(writer));
  EXPECT_EQ(read_text(path), "someone else's file");
}

// No line grows past what a reader takes whole: a long text goes beside the journal under its
// digest, and a line still long after that keeps its opened file and its checkpoint beside it as
// whole values; a reader puts them back, and names the step whose kept file it cannot read.
TEST(Journal, WhatALineCannotHoldIsKeptBesideItAndReadBackWhole) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  Record import;
  import.command = "import.stl";
  import.place.document = "doc:1";
  import.args = {{"content", std::string(kept_apart_text + 5, 'A')}, {"name", "big"}};
  Record open_line;
  open_line.command = "doc.open";
  open_line.place.document = "doc:2";
  json operations = json::array();
  for (int i = 0; i < 120000; ++i) operations.push_back({{"command", "body.box"}, {"args", {{"width", i}, {"note", std::string(64, 'n')}}}});
  open_line.place.opened = {{"operations", operations}, {"again", import.args["content"]}};
  Record checkpoint;
  checkpoint.place.document = "doc:1";
  checkpoint.place.checkpoint = {{"recipe", json::array({import.args})}};
  for (const Record& record : {import, open_line, checkpoint}) writer->append(record);

  const std::filesystem::path path = writer->path();
  const std::string text = read_text(path);
  for (std::size_t at = 0, next; at < text.size(); at = next + 1) {
    next = text.find('\n', at);
    EXPECT_LT(next - at, kept_apart_line);
  }
  // The import's bytes are kept once, however many lines hold them; the opened file goes beside
  // whole, and so does every checkpoint.
  std::size_t kept = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(kept_apart_folder(path))) ++kept;
  EXPECT_EQ(kept, 3u);

  const JournalFile read_back = read(path);
  ASSERT_EQ(read_back.records.size(), 3u);
  EXPECT_TRUE(read_back.unread.empty());
  EXPECT_TRUE(read_back.records[0].args == import.args);
  EXPECT_TRUE(read_back.records[1].place.opened == open_line.place.opened);
  // A checkpoint is read back only when it is wanted.
  json wanted = read_back.records[2].place.checkpoint;
  EXPECT_TRUE(is_checkpoint(read_back.records[2]));
  EXPECT_EQ(take_back_kept_apart(wanted, path), "");
  EXPECT_TRUE(wanted == checkpoint.place.checkpoint);
  // Counted without them, the lines keep their markers.
  EXPECT_EQ(read(path, false).records[0].args["content"]["keptApart"], content_digest(import.args["content"].get<std::string>()));

  // A kept file damaged or gone: its command line is named with the reason; a checkpoint is only
  // passed over, an earlier point serving in its place.
  test::write_text(kept_apart_folder(path) / content_digest(import.args["content"].get<std::string>()), "damaged");
  const JournalFile damaged = read(path);
  ASSERT_EQ(damaged.unread.size(), 2u);
  EXPECT_EQ(damaged.unread[0].seq, 1u);
  EXPECT_EQ(damaged.unread[0].command, "import.stl");
  EXPECT_EQ(damaged.unread[0].document, "doc:1");
  EXPECT_NE(damaged.unread[0].reason.find("does not hold what it wrote there"), std::string::npos) << damaged.unread[0].reason;
  EXPECT_EQ(damaged.unread[1].command, "doc.open");
  ASSERT_EQ(damaged.records.size(), 1u);
  wanted = damaged.records[0].place.checkpoint;
  EXPECT_NE(take_back_kept_apart(wanted, path), "");

  writer->discard();
  EXPECT_FALSE(std::filesystem::exists(kept_apart_folder(path)));
}

TEST(Journal, FailuresLeaveAWriterThatWritesNothing) {
  TempDir dir;
  test::write_text(dir / "file", "");
  auto no_folder = open(Options{dir / "file/journal", "", "v", 1});
  EXPECT_EQ(no_folder->failure().rfind("could not create the journal directory " + (dir / "file/journal").string() + ": ", 0), 0u);
  EXPECT_EQ(no_folder->failure().find("crash recovery"), std::string::npos);

  std::filesystem::create_directories(dir / "j/taken.jsonl");
  auto no_file = open(Options{dir / "j", "taken.jsonl", "v", 1});
  EXPECT_EQ(no_file->failure(), "could not open the journal file " + (dir / "j/taken.jsonl").string() +
                                     "; Kelvo will run without crash recovery for this session");
  no_file->append(Record{});
  EXPECT_EQ(no_file->recorded_count(), 0u);
}

}  // namespace
}  // namespace kelvo::journal
