/*
 * Checks that a journal, a header line of JSON followed by one JSON record a line, is read back
 * faithfully and that damage ends or limits the reading in a known way. Most cases go through
 * `read_text`, which writes a file, reads it and then holds the cheaper listing against the full
 * reading, so a change to one without the other fails here. The tests with a writer close it
 * before they read, and use an open one to see whether a file is held. The last tests work on
 * records in memory and touch no file.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <optional>

#include "base/journal_reader.hpp"
#include "kelvo/messages.hpp"
#include "test_support.hpp"

namespace kelvo::journal {
namespace {

using test::TempDir;
using test::write_text;

const std::string header = R"({"coreVersion":"1.1.0","journal":1,"pid":4120,"startedAt":"2026-11-08T09:15:02.417Z"})";
// Some cases use this line twice in one file, so `seq` 1 repeats there; the reader takes both and
// does not insist on rising numbers.
const std::string box = R"({"args":{"size":5},"at":"t","clientId":"cl:1","command":"body.box","revision":1,"seq":1})";

// A listing of the file, which builds no record, says what its whole reading says: the commands
// read, and whether a line was left out.
void expect_listed_as_read(const std::filesystem::path& path, const JournalFile& read) {
  const JournalFile listed = list_recording(path);
  // Checkpoints are among the records but are no commands, so they are left out of the count: the
  // file with two commands and a checkpoint further down must be listed with 2.
  const auto commands = std::count_if(read.records.begin(), read.records.end(),
                                      [](const Record& record) { return !is_checkpoint(record); });
  EXPECT_EQ(listed.commands, static_cast<std::uint64_t>(commands));
  EXPECT_EQ(listed.truncated, read.truncated);
  EXPECT_EQ(listed.failure.key, read.failure.key);
  EXPECT_EQ(listed.startedAt, read.startedAt);
  // Empty even where the reading found records, since the listing only counts them.
  EXPECT_TRUE(listed.records.empty());
}

// Each call overwrites the same `session.jsonl`, so a test that reads twice in one folder sees
// only its latest text.
JournalFile read_text(const TempDir& dir, const std::string& text) {
  write_text(dir / "session.jsonl", text);
  JournalFile file = read(dir / "session.jsonl");
  expect_listed_as_read(dir / "session.jsonl", file);
  return file;
}

TEST(JournalRead, FileShapes) {
  // A failure and `truncated` are separate results. Garbage alone gives both, a cut last line only
  // sets `truncated`, and a valid record ahead of the header gives only `no_header`. An unreadable
  // line before the header is skipped, though it still marks the file as truncated. An unfamiliar
  // version number is read all the same, but a version given as a string makes the line no header.
  struct Case {
    const char* name;
    std::string text;
    std::string failure_id;  // empty: read
    std::size_t records;
    bool truncated;
  } cases[] = {
      {"empty file", "", "journal_read.empty", 0, false},
      {"blank lines", "\n\r\n\n", "journal_read.empty", 0, false},
      {"header only", header + "\n", "", 0, false},
      {"records", header + "\n" + box + "\n" + box + "\n", "", 2, false},
      {"no final line feed", header + "\n" + box, "", 1, false},
      {"CRLF line ends", header + "\r\n" + box + "\r\n" + box + "\r\n", "", 2, false},
      {"last line cut short", header + "\n" + box + "\n" + box.substr(0, 30), "", 1, true},
      {"array before the header", "[1,2]\n" + header + "\n" + box + "\n", "", 1, true},
      {"record before the header", box + "\n" + header + "\n" + box + "\n", "journal_read.no_header", 0, false},
      {"version as a string", R"({"journal":"1"})" "\n" + box + "\n", "journal_read.no_header", 0, false},
      {"version 7", R"({"journal":7})" "\n" + box + "\n", "", 1, false},
      {"only garbage", "not json\n", "journal_read.empty", 0, true},
  };
  for (const Case& c : cases) {
    TempDir dir;
    JournalFile file = read_text(dir, c.text);
    EXPECT_EQ(file.failure.key, c.failure_id) << c.name;
    EXPECT_EQ(file.records.size(), c.records) << c.name;
    EXPECT_EQ(file.truncated, c.truncated) << c.name;
  }
}

TEST(JournalRead, HeaderAndFailureTexts) {
  TempDir dir;
  JournalFile file = read_text(dir, header + "\n");
  EXPECT_EQ(file.version, 1);
  EXPECT_EQ(file.startedAt, "2026-11-08T09:15:02.417Z");
  EXPECT_EQ(file.pid, 4120u);
  EXPECT_TRUE(file.failure.empty());

  // Kept as a string because the same path must appear in the sentence and, separately, in the
  // message's arguments.
  std::string missing = (dir / "missing.jsonl").string();
  JournalFile absent = read(missing);
  EXPECT_EQ(absent.failure.text,
            "could not open the journal " + missing + "; check that the file exists and is readable");
  EXPECT_EQ(message_record_json(absent.failure.to_message()),
            json({{"message", absent.failure.text},
                  {"messageArgs", {{"path", missing}}},
                  {"messageId", "journal_read.not_opened"}}));

  EXPECT_EQ(read_text(dir, "").failure.text,
            "the journal " + (dir / "session.jsonl").string() + " is empty; there is nothing to recover from it.");
}

TEST(JournalRead, SomethingOtherThanAFileIsNotOpenedAndDoesNotHang) {
  TempDir dir;
  // Opening a FIFO to read normally blocks until someone opens it to write, and nobody does here,
  // so a plain open would hang the test run.
  ASSERT_EQ(::mkfifo((dir / "fifo.jsonl").c_str(), 0600), 0);
  EXPECT_EQ(read(dir / "fifo.jsonl").failure.key, "journal_read.not_opened");
  EXPECT_EQ(read(dir.path()).failure.key, "journal_read.not_opened");
  EXPECT_FALSE(file_in_use(dir / "fifo.jsonl"));
}

TEST(JournalRead, MembersOfTheWrongTypeAreIgnored) {
  TempDir dir;
  // Nearly every member has a wrong type or a negative number. Only `clientId`, `command` and
  // parts of `bodies`, `refs` and `stamp` are usable, and one bad member must not cost the whole
  // record.
  std::string line =
      R"({"args":[1],"at":5,"bodies":[4,-1,"x",7],"clientId":"cl:2","command":"body.box","feature":-2,)"
      R"("refs":{"a":"x","b":3},"revision":"9","seq":-3,"stamp":{"at":"t","authorKind":5,"authorName":"Ann"},)"
      R"("document":7,"tabs":["doc:1",2],"copyOf":null,"savedAs":[]})";
  JournalFile file = read_text(dir, header + "\n" + line + "\n" +
                                        R"({"command":"c","stamp":{"at":"","authorKind":"ai"}})" "\n");
  ASSERT_EQ(file.records.size(), 2u);
  const Record& record = file.records[0];
  // A negative number is treated like a wrong type and leaves the default of 0, instead of
  // wrapping round to a huge unsigned value.
  EXPECT_EQ(record.seq, 0u);
  EXPECT_EQ(record.at, "");
  EXPECT_EQ(record.clientId, "cl:2");
  EXPECT_EQ(record.args, json::object());
  EXPECT_EQ(record.revision, 0u);
  EXPECT_EQ(record.feature, 0u);
  // Lists and maps lose only their bad elements: -1 and "x" go, 4 and 7 stay in order.
  EXPECT_EQ(record.bodies, (std::vector<std::uint64_t>{4, 7}));
  EXPECT_EQ(record.refs, (std::map<std::string, std::string>{{"a", "x"}}));
  // The bad `authorKind` becomes null while its neighbours are kept.
  EXPECT_EQ(record.stamp, json({{"at", "t"}, {"authorKind", nullptr}, {"authorName", "Ann"}}));
  // A stamp with an empty `at` is not kept in part: the whole of it reads as null.
  EXPECT_TRUE(file.records[1].stamp.is_null());
  // Unlike `bodies`, the mixed `tabs` list is not trimmed to its good element; nothing of it is
  // left in `place`.
  EXPECT_TRUE(record.place.empty());
}

TEST(JournalRead, ReadsBackWhatTheWriterWrote) {
  TempDir dir;
  auto writer = open(Options{dir.path(), "session-1.jsonl", "1.1.0", 77});
  Record first;
  first.at = "2026-11-08T09:15:02.417Z";
  first.clientId = "cl:1";
  first.command = "body.box";
  first.args = {{"name", "\xC3\xA4"}, {"size", {1.5, 2, -3}}};
  first.revision = 4;
  first.feature = 9;
  first.bodies = {3, 4};
  first.refs = {{"fc:3.1", "ft:5/f:00"}};
  first.stamp = {{"at", "t"}, {"authorKind", "ai"}, {"authorName", nullptr}};
  first.place.document = "doc:2";
  first.place.tabs = std::vector<std::string>{"doc:1", "doc:2"};
  first.place.copyOf = "doc:1";
  Record second;
  second.command = "sketch.new";
  // An empty list is not the same as no list, and the comparison below needs that difference to
  // survive the file.
  second.place.tabs = std::vector<std::string>{};
  second.place.savedAs = "/d/\xC3\xA4.kelvo";
  second.place.name = "Untitled";
  second.place.recovered = {"/j/session-0.jsonl"};
  // No command is set, and the reader must recognise the record as a checkpoint when it comes
  // back.
  Record checkpoint;
  checkpoint.place.document = "doc:2";
  checkpoint.place.checkpoint = {{"recipe", json::array({first.args})}};
  writer->append(first);
  writer->append(second);
  writer->append(checkpoint);
  // Taken before the close, which consumes the writer and leaves the pointer empty.
  std::filesystem::path path = writer->path();
  Writer::close(std::move(writer));

  JournalFile file = read(path);
  EXPECT_TRUE(file.failure.empty());
  EXPECT_EQ(file.pid, 77u);
  // The writer numbers records from 1 in the order they are appended, and the reader marks what it
  // read with `fromFile`. The originals have neither, so both are set here before the comparison.
  first.seq = 1;
  second.seq = 2;
  first.fromFile = second.fromFile = true;
  ASSERT_EQ(file.records.size(), 3u);
  // The third record is left out of the comparison and only checked for being a checkpoint.
  EXPECT_EQ(std::vector<Record>(file.records.begin(), file.records.begin() + 2), (std::vector<Record>{first, second}));
  EXPECT_TRUE(is_checkpoint(file.records[2]));
  expect_listed_as_read(path, file);
  EXPECT_EQ(list_recording(path).recovered, file.recovered);
}

std::string box_line(int seq, const std::string& document = "doc:1") {
  return R"({"args":{"size":5},"at":"t","clientId":"cl:1","command":"body.box","document":")" + document +
         R"(","revision":1,"seq":)" + std::to_string(seq) + "}";
}

// A reading never goes past a line it cannot read, since every line after it ran on what it did:
// it ends there, and names the line as far as it is legible, with how many steps came after it.
// Only a last line a crash cut short (no line feed ends it) passes quietly.
TEST(JournalRead, ALineThatCannotBeReadEndsTheReadingButATornLastLine) {
  const std::string checkpoint = R"({"checkpoint":{"keptApart":"0123456789abcdef0123456789abcdef","bytes":9,"json":true},)"
                                 R"("command":"","document":"doc:1","seq":6})";
  // Holds neither a command nor a `seq`. Such a line is passed over: it makes no record, does not
  // stop the reading and is not counted as a step.
  const std::string note = R"({"temporary":"/d/.a.kelvo.tmp"})";
  const std::string changed = [&] {
    std::string line = box_line(2, "doc:7");
    // `"size"` with its quotes is six characters long, so the offset lands on the colon. The line
    // stops being JSON, while its number, command and document can still be picked out.
    line[line.find("\"size\"") + 6] = ';';
    return line;
  }();
  // The long string comes first, so the command, document and `seq` expected in the stop all stand
  // after it, near the end of a line that is over the cap.
  std::string overlong = R"({"args":{"s":")" + std::string(max_line_bytes + 10, 'x') + R"("},"at":"t",)"
                         R"("clientId":"cl:1","command":"import.stl","document":"doc:3","revision":1,"seq":2})";
  struct Case {
    const char* what;
    std::string lines;  // after the header and the first box
    std::size_t records;
    bool truncated;
    std::optional<JournalFile::Stop> stopped;
  };
  const auto stop = [](std::uint64_t seq, std::string command, std::string document, std::string reason,
                       std::uint64_t after) {
    return JournalFile::Stop{seq, std::move(command), std::move(document), std::move(reason), after};
  };
  // The first box is always read, so a count of 1 means the reading ended at the first line of the
  // case. In the changed middle line's case four lines follow, but the steps after are 2: boxes 3
  // and 4 count, the checkpoint and the note do not. The line of 100000 brackets holds no number
  // at all, and 2 is still expected, the one after the first box.
  const Case cases[] = {
      {"a torn last line", box_line(2) + "\n" + box_line(3).substr(0, 40), 2, true, std::nullopt},
      {"a torn last line after a note", box_line(2) + "\n" + note + "\n" + box_line(3).substr(0, 40), 2, true,
       std::nullopt},
      {"a middle line changed", changed + "\n" + box_line(3) + "\n" + checkpoint + "\n" + note + "\n" + box_line(4) + "\n",
       1, true, stop(2, "body.box", "doc:7", "the line is not a JSON object", 2)},
      {"a middle line over the cap", overlong + "\n" + box_line(3) + "\n", 1, true,
       stop(2, "import.stl", "doc:3",
            "the line is longer than the " + std::to_string(max_line_bytes) + " bytes a journal line may hold", 1)},
      {"a whole last line that cannot be read", changed + "\n", 1, true,
       stop(2, "body.box", "doc:7", "the line is not a JSON object", 0)},
      {"a middle line without a command", R"({"args":{},"seq":2})" "\n" + box_line(3) + "\n", 1, true,
       stop(2, "", "", "the line holds no command", 1)},
      {"a middle line past every number", "{\"seq\":" + std::string(100000, '[') + "\n" + box_line(3) + "\n", 1, true,
       stop(2, "", "", "the line is not a JSON object", 1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const JournalFile file = read_text(dir, header + "\n" + box_line(1) + "\n" + c.lines);
    EXPECT_TRUE(file.failure.empty());
    EXPECT_EQ(file.records.size(), c.records);
    EXPECT_EQ(file.truncated, c.truncated);
    // Has to be an assertion: the lines below dereference `stopped`, which is valid only if both
    // sides agree that there is one.
    ASSERT_EQ(file.stopped.has_value(), c.stopped.has_value());
    if (!c.stopped) continue;
    EXPECT_EQ(file.stopped->seq, c.stopped->seq);
    EXPECT_EQ(file.stopped->command, c.stopped->command);
    EXPECT_EQ(file.stopped->document, c.stopped->document);
    EXPECT_EQ(file.stopped->reason, c.stopped->reason);
    EXPECT_EQ(file.stopped->steps_after, c.stopped->steps_after);
  }
}

TEST(JournalList, OnlyJournalFilesDirectlyInTheFolderOldestFirst) {
  TempDir dir;
  // The newer session is created first, so the expected order cannot come from the order of
  // creation. The extension is compared with its capitals, and a bare `jsonl` has no extension at
  // all.
  for (const char* name : {"session-20261108-091502-2.jsonl", "session-20251231-235959-9.jsonl", "upper.JSONL",
                           "notes.txt", "jsonl"}) {
    write_text(dir / name, "");
  }
  // A folder is left out even when its name ends like a journal's.
  std::filesystem::create_directories(dir / "folder.jsonl");
  EXPECT_EQ(list_journals(dir.path()), (std::vector<std::filesystem::path>{
                                           dir / "session-20251231-235959-9.jsonl",
                                           dir / "session-20261108-091502-2.jsonl"}));
  // A missing folder, or a file given as one, yields an empty list and no error.
  EXPECT_TRUE(list_journals(dir / "missing").empty());
  EXPECT_TRUE(list_journals(dir / "notes.txt").empty());
}

TEST(JournalFileInUse, WhileAWriterHoldsIt) {
  TempDir dir;
  // With no name given the writer picks one, so the path has to be asked for.
  auto writer = open(Options{dir.path(), "", "1.1.0", 0});
  std::filesystem::path path = writer->path();
  ASSERT_EQ(writer->failure(), "");
  EXPECT_TRUE(file_in_use(path));
  EXPECT_TRUE(file_in_use(path));  // asking does not take the file away
  Writer::close(std::move(writer));
  // A journal without a single record is still there after the close, so the next answer is about
  // a file that exists and is free.
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_FALSE(file_in_use(path));
  EXPECT_FALSE(file_in_use(dir / "missing.jsonl"));
}

Record with_args(std::string command, json args) {
  Record record;
  record.command = std::move(command);
  record.args = std::move(args);
  return record;
}

TEST(JournalRecords, ParameterRenames) {
  // Only the first and last records are renames. A name set to itself, a `newName` that is no
  // string and another command are passed over.
  std::vector<Record> records = {
      with_args("param.set", {{"name", "a"}, {"newName", "b"}}),
      with_args("param.set", {{"name", "c"}, {"newName", "c"}}),
      with_args("param.set", {{"name", "d"}, {"newName", 5}}),
      with_args("param.add", {{"name", "e"}, {"newName", "f"}}),
      with_args("param.set", {{"name", "b"}, {"newName", "g"}}),
  };
  // The chain from a to b to g stays two steps in the order of the records; it is not folded into
  // a to g.
  EXPECT_EQ(parameter_renames(records),
            (std::vector<std::pair<std::string, std::string>>{{"a", "b"}, {"b", "g"}}));
}

TEST(JournalRecords, LinkPathsResolveAgainstTheDocumentFolder) {
  std::vector<Record> records = {
      with_args("assembly.insert", {{"link", true}, {"path", "parts/bolt.kelvo"}}),
      with_args("assembly.insert", {{"link", true}, {"path", "/abs/nut.kelvo"}}),
      with_args("assembly.insert", {{"link", false}, {"path", "parts/washer.kelvo"}}),
      with_args("assembly.insert", {{"link", true}, {"path", ""}}),
  };
  EXPECT_TRUE(is_link_record(records[0]));
  EXPECT_FALSE(is_link_record(records[2]));
  EXPECT_FALSE(is_link_record(records[3]));
  EXPECT_EQ(record_link_path(records[2]), "");

  // The path given is the document's own, so its last part is dropped and `designs/..` folds away
  // before `parts/bolt.kelvo` is joined on. Absolute paths stay as they are.
  std::vector<Record> resolved = resolve_recipe_paths(records, "/home/ann/designs/../box/top.kelvo");
  EXPECT_EQ(record_link_path(resolved[0]), "/home/ann/box/parts/bolt.kelvo");
  EXPECT_EQ(record_link_path(resolved[1]), "/abs/nut.kelvo");
  // Not a link, so its relative path is left alone.
  EXPECT_EQ(resolved[2].args["path"], "parts/washer.kelvo");
  // The resolved records are copies; the ones passed in keep their relative paths.
  EXPECT_EQ(record_link_path(records[0]), "parts/bolt.kelvo");
  EXPECT_EQ(file_client_id("cl:3"), "file:cl:3");
}

}  // namespace
}  // namespace kelvo::journal
