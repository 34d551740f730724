#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>

#include <fcntl.h>
#include <signal.h>

#include <algorithm>
#include <thread>
#include <functional>
#include <optional>
#include <sstream>

#include "base/journal.hpp"
#include "base/journal_reader.hpp"
#include "base/platform.hpp"
#include "journal_edits.hpp"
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
  EXPECT_EQ(header_line("T", "1.1.0+1.gabc", 42),
            R"({"chained":true,"coreVersion":"1.1.0+1.gabc","journal":1,"pid":42,"startedAt":"T"})");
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
  EXPECT_EQ(text.rfind("{\"chained\":true,\"coreVersion\":\"1.1.0+1.gabc\",\"journal\":1,\"pid\":4120,\"startedAt\":\"", 0), 0u);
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
  EXPECT_FALSE(read_back.stopped);
  EXPECT_TRUE(read_back.records[0].args == import.args);
  EXPECT_TRUE(read_back.records[1].place.opened == open_line.place.opened);
  // A checkpoint is read back only when it is wanted.
  json wanted = read_back.records[2].place.checkpoint;
  EXPECT_TRUE(is_checkpoint(read_back.records[2]));
  EXPECT_EQ(take_back_kept_apart(wanted, path), "");
  EXPECT_TRUE(wanted == checkpoint.place.checkpoint);
  // Counted without them, the lines keep their markers.
  EXPECT_EQ(read(path, false).records[0].args["content"]["keptApart"], content_digest(import.args["content"].get<std::string>()));

  // A checkpoint's kept file damaged: the checkpoint is only passed over, an earlier point serving
  // in its place. An import's: the reading ends at its line, which is named with the reason.
  const std::string checkpoint_digest = read(path, false).records[2].place.checkpoint["keptApart"];
  test::write_text(kept_apart_folder(path) / checkpoint_digest, "damaged");
  const JournalFile no_checkpoint = read(path);
  ASSERT_EQ(no_checkpoint.records.size(), 3u);
  EXPECT_FALSE(no_checkpoint.stopped);
  wanted = no_checkpoint.records[2].place.checkpoint;
  EXPECT_NE(take_back_kept_apart(wanted, path), "");
  test::write_text(kept_apart_folder(path) / content_digest(import.args["content"].get<std::string>()), "damaged");
  const JournalFile damaged = read(path);
  EXPECT_TRUE(damaged.records.empty());
  ASSERT_TRUE(damaged.stopped);
  EXPECT_EQ(damaged.stopped->seq, 1u);
  EXPECT_EQ(damaged.stopped->command, "import.stl");
  EXPECT_EQ(damaged.stopped->document, "doc:1");
  EXPECT_NE(damaged.stopped->reason.find("does not hold what it wrote there"), std::string::npos) << damaged.stopped->reason;
  EXPECT_EQ(damaged.stopped->steps_after, 1u);

  writer->discard();
  EXPECT_FALSE(std::filesystem::exists(kept_apart_folder(path)));
}

// A file-size limit on this process for the scope, as a full disk would stop its writes.
class FileSizeLimit {
public:
  explicit FileSizeLimit(std::uint64_t bytes) : before_(::signal(SIGXFSZ, SIG_IGN)) {
    EXPECT_EQ(platform::set_file_size_limit(0, bytes), 0);
  }
  ~FileSizeLimit() {
    platform::set_file_size_limit(0, std::nullopt);
    ::signal(SIGXFSZ, before_);
  }
  void lift() { EXPECT_EQ(platform::set_file_size_limit(0, std::nullopt), 0); }

private:
  void (*before_)(int);
};

Record box_record(int width, std::size_t note = 0) {
  Record record;
  record.command = "body.box";
  record.place.document = "doc:1";
  record.args = {{"width", width}, {"note", std::string(note, 'n')}};
  return record;
}

std::vector<std::string> kept_files(const std::filesystem::path& journal) {
  std::vector<std::string> names;
  std::error_code ignored;
  for (const auto& entry : std::filesystem::directory_iterator(kept_apart_folder(journal), ignored)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A write that fails goes whole or not at all: the journal ends at its last whole line, nothing
// kept beside for it stays, its numbers are not taken, and the failure says why; a writer that
// failed writes on from there once it can. A spell of failures is marked at its start and its end.
TEST(JournalWriter, AWriteThatFailsIsCutBackToTheLastWholeLineAndSaysWhy) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  const std::filesystem::path path = writer->path();
  EXPECT_EQ(writer->append(box_record(1)).failure, "");
  const std::string whole = read_text(path);
  struct Case {
    const char* what;
    std::vector<Record> records;
    std::uint64_t limit;  // past the journal's size
    std::string cause;    // how the failure begins
    bool begins_a_spell;  // of command lines, or of checkpoints, which only spare a replay
  };
  Record big_import = box_record(5);
  big_import.args["content"] = std::string(64 << 10, 'A');
  Record checkpoint;
  checkpoint.place.document = "doc:1";
  checkpoint.place.checkpoint = {{"recipe", json::array({box_record(1).args})}};
  const std::string too_large = "the file would grow past the size this process may write";
  const Case cases[] = {
      {"a line past the limit", {box_record(2, 4000)}, 100, too_large, true},
      {"a batch whose second line passes it", {box_record(2, 10), box_record(3, 4000)}, 400, too_large, false},
      {"bytes kept beside it past the limit", {big_import}, 4000,
       "a value it keeps apart could not be written to " + (kept_apart_folder(path) / "").string(), false},
      {"a checkpoint whose line passes it", {checkpoint}, 1, too_large, true},
      {"another checkpoint", {checkpoint}, 1, too_large, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileSizeLimit limit(whole.size() + c.limit);
    const Appended appended = writer->append(c.records);
    EXPECT_EQ(appended.failure.rfind(c.cause, 0), 0u) << appended.failure;
    EXPECT_EQ(appended.cause, Appended::Cause::not_written);
    EXPECT_EQ(appended.failing_began, c.begins_a_spell);
    EXPECT_EQ(appended.checkpoints, journal::is_checkpoint(c.records.front()));
    EXPECT_EQ(read_text(path), whole);
    EXPECT_EQ(writer->recorded_count(), 1u);
    EXPECT_TRUE(kept_files(path).empty()) << kept_files(path).front();
  }
  // The kept folder cannot be made where a file lies.
  std::filesystem::remove(kept_apart_folder(path));
  test::write_text(kept_apart_folder(path), "in the way");
  const Appended no_folder = writer->append(big_import);
  EXPECT_EQ(no_folder.failure, "the folder it keeps large values in, " + kept_apart_folder(path).string() +
                                   ", could not be made: file exists");
  EXPECT_FALSE(no_folder.failing_began);
  std::filesystem::remove(kept_apart_folder(path));

  // Written again, the next line takes the next number, right after the last whole one; the
  // checkpoints' spell ends only with a checkpoint written.
  const Appended again = writer->append(std::vector<Record>{box_record(6), big_import});
  EXPECT_EQ(again.failure, "");
  EXPECT_TRUE(again.failing_ended);
  EXPECT_FALSE(writer->append(box_record(7)).failing_ended);
  const Appended checkpoint_again = writer->append(checkpoint);
  EXPECT_TRUE(checkpoint_again.failing_ended && checkpoint_again.checkpoints);
  const JournalFile back = read(path);
  ASSERT_EQ(back.records.size(), 5u);
  EXPECT_FALSE(back.truncated);
  for (std::uint64_t i = 0; i < 5; ++i) EXPECT_EQ(back.records[i].seq, i + 1);
  EXPECT_EQ(back.records[1].args["width"], 6);
  EXPECT_EQ(back.records[2].args, big_import.args);
  EXPECT_EQ(kept_files(path).size(), 2u);

  // No line longer than a reader takes is written: what cannot go beside refuses the step.
  Record wide = box_record(8);
  // Texts each too short to go beside, together past what a line holds.
  for (int i = 0; i < 17'000; ++i) wide.refs["fc:" + std::to_string(i)] = std::string(kept_apart_text - 100, 'r');
  const Appended refused = writer->append(wide);
  EXPECT_EQ(refused.failure.find("its line would hold "), 0u) << refused.failure;
  EXPECT_NE(refused.failure.find("past the " + std::to_string(max_line_bytes) + " a recovery reads"), std::string::npos);
  EXPECT_FALSE(refused.failing_began);
  EXPECT_EQ(refused.cause, Appended::Cause::too_long);
  EXPECT_EQ(read(path).records.size(), 5u);
}

std::vector<std::string> text_lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line says where it stands in its recording and names the digest of the one before, so a
// reading takes a line only once the next proves it (or it is the last), and stops at the first
// that does not stand where it is, or before one the next says was changed: it names that line,
// whatever befell it. A torn last line still passes quietly; a last line changed reads as written,
// since nothing after it can tell. A recording of an older core, whose lines say nothing of where
// they stand, reads as it did.
TEST(JournalLines, ALineIsTakenOnlyOnceTheNextProvesItAndAReadingStopsAtTheFirstGap) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  auto other = open(Options{dir / "other", "", "test", 8});
  for (int width = 1; width <= 5; ++width) {
    writer->append(box_record(width));
    other->append(box_record(width));
  }
  // The header, then the lines numbered 1 to 5.
  const std::vector<std::string> lines = text_lines(read_text(writer->path()));
  const std::vector<std::string> foreign = text_lines(read_text(other->path()));
  ASSERT_EQ(lines.size(), 6u);
  using Lines = std::vector<std::string>;
  // A value changed, the line still JSON.
  const auto changed = [](std::string line) {
    const std::size_t width = line.find("\"width\":");
    line[width + 8] = '7';
    return line;
  };
  struct Case {
    const char* what;
    std::function<void(Lines&)> damage;
    std::size_t records;                    // read before the stop
    std::optional<std::uint64_t> stopped;  // the number of the line it stops at
    std::uint64_t steps_after = 0;
  };
  const Case cases[] = {
      {"removed", [](Lines& l) { l.erase(l.begin() + 3); }, 2, 4, 1},
      {"left blank", [](Lines& l) { l[3].clear(); }, 2, 3, 2},
      {"given twice", [](Lines& l) { l.insert(l.begin() + 3, l[3]); }, 3, 3, 2},
      {"swapped with the next", [](Lines& l) { std::swap(l[3], l[4]); }, 2, 4, 2},
      // The next line does not follow the one before it: that one is not taken either.
      {"another recording's", [&](Lines& l) { l[3] = foreign[3]; }, 1, 2, 3},
      {"a value changed", [&](Lines& l) { l[3] = changed(l[3]); }, 2, 3, 2},
      {"a value of the first changed", [&](Lines& l) { l[1] = changed(l[1]); }, 0, 1, 4},
      {"the line it follows changed",
       [&](Lines& l) { l[3].replace(l[3].find("\"follows\":\"") + 11, 1, l[3][l[3].find("\"follows\":\"") + 11] == '0' ? "1" : "0"); },
       1, 2, 3},
      {"the last torn", [](Lines& l) { l[5].resize(30); }, 4, std::nullopt},
      {"the last changed, which nothing after it tells", [&](Lines& l) { l[5] = changed(l[5]); }, 5, std::nullopt},
  };
  const auto read_back = [&](const Lines& damaged, bool torn) {
    std::string text;
    for (const std::string& line : damaged) text += line + "\n";
    if (torn) text.pop_back();
    test::write_text(dir / "damaged.jsonl", text);
    return read(dir / "damaged.jsonl");
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Lines damaged = lines;
    c.damage(damaged);
    const JournalFile file = read_back(damaged, std::string_view(c.what) == "the last torn");
    EXPECT_EQ(file.records.size(), c.records);
    EXPECT_TRUE(file.failure.empty());
    EXPECT_TRUE(file.header_fault.empty()) << file.header_fault;
    EXPECT_EQ(file.truncated, c.stopped || std::string_view(c.what) == "the last torn");
    ASSERT_EQ(file.stopped.has_value(), c.stopped.has_value());
    if (c.stopped) {
      EXPECT_EQ(file.stopped->seq, *c.stopped);
      // A line left blank names nothing of itself.
      EXPECT_EQ(file.stopped->command, std::string_view(c.what) == "left blank" ? "" : "body.box");
      EXPECT_EQ(file.stopped->steps_after, c.steps_after);
      EXPECT_FALSE(file.stopped->reason.empty());
    }
    // What a listing counts is what the reading takes.
    const JournalFile listed = list_recording(dir / "damaged.jsonl");
    EXPECT_EQ(listed.commands, c.records);
    ASSERT_EQ(listed.stopped.has_value(), c.stopped.has_value());
    if (c.stopped) {
      EXPECT_EQ(listed.stopped->seq, file.stopped->seq);
      EXPECT_EQ(listed.stopped->command, file.stopped->command);
    }
  }

  // A header that cannot be read, or that one byte changed, turns no check off: the lines prove one
  // another, the first by the second, and the fault is named.
  std::vector<test::HeaderDamage> headers = {{"sound", [](Lines&) {}}};
  headers.insert(headers.end(), test::header_damages.begin(), test::header_damages.end());
  struct Damage {
    const char* what;
    std::function<void(Lines&)> damage;  // of the lines after the header
    std::size_t records;
    std::optional<std::uint64_t> stopped;
  };
  const Damage damages[] = {
      {"nothing else", [](Lines&) {}, 5, std::nullopt},
      {"a value changed at the start", [&](Lines& l) { l[1] = changed(l[1]); }, 0, 1},
      {"a value changed in the middle", [&](Lines& l) { l[3] = changed(l[3]); }, 2, 3},
      {"a middle line removed", [](Lines& l) { l.erase(l.begin() + 3); }, 2, 4},
  };
  for (const test::HeaderDamage& header : headers) {
    for (const Damage& damage : damages) {
      SCOPED_TRACE(std::string("the header ") + header.what + ", " + damage.what);
      Lines damaged = lines;
      damage.damage(damaged);
      header.damage(damaged);
      const JournalFile file = read_back(damaged, false);
      EXPECT_TRUE(file.failure.empty()) << file.failure.text;
      EXPECT_EQ(file.header_fault.empty(), std::string_view(header.what) == "sound") << file.header_fault;
      EXPECT_EQ(file.records.size(), damage.records);
      ASSERT_EQ(file.stopped.has_value(), damage.stopped.has_value());
      if (damage.stopped) {
        EXPECT_EQ(file.stopped->seq, *damage.stopped);
      }
      const JournalFile listed = list_recording(dir / "damaged.jsonl");
      EXPECT_EQ(listed.commands, damage.records);
      EXPECT_EQ(listed.header_fault, file.header_fault);
    }
  }

  // As an older core wrote it: no line says where it stands; a line gone and a blank one pass,
  // and without its header it is no recording.
  std::string older;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i == 3) continue;
    json line = json::parse(lines[i]);
    line.erase("chained");
    line.erase("follows");
    older += line.dump() + "\n" + (i == 1 ? "\n" : "");
  }
  test::write_text(dir / "older.jsonl", older);
  const JournalFile file = read(dir / "older.jsonl");
  EXPECT_EQ(file.records.size(), 4u);
  EXPECT_FALSE(file.truncated);
  EXPECT_FALSE(file.stopped);
  EXPECT_TRUE(file.header_fault.empty());
  test::write_text(dir / "older.jsonl", older.substr(older.find('\n') + 1));
  EXPECT_EQ(read(dir / "older.jsonl").failure.key, "journal_read.no_header");
}

// A line that brings back a recording another running core claimed meanwhile is not written, and
// says which core has it.
TEST(JournalWriter, ARecoveryLineOfARecordingClaimedMeanwhileNamesTheCoreThatHasIt) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  const std::filesystem::path recording = dir / "journal" / "session-20260101-000000-1.jsonl";
  test::write_text(recording, "{\"journal\":1}\n");
  test::write_text(lock_path_for(recording), lock_file_text(LockOwner{"elsewhere", "ann", 4242, "2026-01-01T00:00:00Z"}));
  Record line = box_record(1);
  line.place.recovered = {recording.string()};
  const std::string before = read_text(writer->path());
  const Appended appended = writer->append(line);
  EXPECT_EQ(appended.cause, Appended::Cause::claimed);
  EXPECT_EQ(appended.claim.host, "elsewhere");
  EXPECT_EQ(appended.claim.pid, 4242);
  EXPECT_EQ(appended.recording, recording.string());
  EXPECT_FALSE(appended.failing_began);
  EXPECT_EQ(read_text(writer->path()), before);
}

// Once a newer checkpoint of a document is whole, the one it supersedes leaves the kept folder, but
// for one a copy was made after (its recovery rebuilds the source as it stood then) and one that is
// still another document's newest. What command lines keep beside stays.
TEST(JournalWriter, ACheckpointSupersededByANewerWholeOneGoes) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  const std::filesystem::path path = writer->path();
  const auto checkpoint = [](const std::string& document, int version) {
    Record line;
    line.place.document = document;
    line.place.checkpoint = {{"recipe", json::array({{{"width", version}}})}};
    return line;
  };
  const auto digest_of = [](const Record& line) { return content_digest(dump_json(line.place.checkpoint)); };
  Record import = box_record(1);
  import.args["content"] = std::string(kept_apart_text, 'A');
  const std::string import_digest = content_digest(import.args["content"].get<std::string>());
  Record copy = box_record(2);
  copy.place.document = "doc:2";
  copy.place.copyOf = "doc:1";

  writer->append(import);
  writer->append(checkpoint("doc:1", 1));
  writer->append(checkpoint("doc:1", 2));
  std::vector<std::string> kept{import_digest, digest_of(checkpoint("doc:1", 2))};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept_files(path), kept);
  writer->append(copy);
  writer->append(checkpoint("doc:1", 3));
  writer->append(checkpoint("doc:2", 3));
  writer->append(checkpoint("doc:1", 4));
  kept = {import_digest, digest_of(checkpoint("doc:1", 2)), digest_of(checkpoint("doc:1", 3)),
          digest_of(checkpoint("doc:1", 4))};
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept_files(path), kept);
  {
    // A newer one that is not whole supersedes nothing.
    FileSizeLimit limit(std::filesystem::file_size(path) + 10);
    EXPECT_NE(writer->append(checkpoint("doc:1", 5)).failure, "");
  }
  EXPECT_EQ(kept_files(path), kept);
  writer->append(checkpoint("doc:2", 6));
  std::erase(kept, digest_of(checkpoint("doc:1", 3)));
  kept.push_back(digest_of(checkpoint("doc:2", 6)));
  std::sort(kept.begin(), kept.end());
  EXPECT_EQ(kept_files(path), kept);
}

// The work that made a value keeps its large texts beside the journal before any line holds it,
// from any thread: each is written once, under its digest, whoever keeps it first, and a line that
// holds the markers, or the texts themselves again, reads back whole without writing them again.
TEST(JournalWriter, TextsKeptAheadOfTheirLineAreWrittenOnceAndReadBackWhole) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  const std::filesystem::path path = writer->path();
  const json args = {{"content", std::string(kept_apart_text, 'A')},
                     {"name", "big"},
                     {"parts", json::array({std::string(kept_apart_text + 3, 'B'), "small"})}};
  const std::string a = content_digest(args["content"].get<std::string>());
  const std::string b = content_digest(args["parts"][0].get<std::string>());
  EXPECT_EQ(kept_apart_texts_digest(args), a + " " + b + " ");
  EXPECT_EQ(kept_apart_texts_digest(json{{"name", "small"}}), "");

  // Kept by two works at once: one file for each text, none partial.
  json kept = args;
  json twice = args;
  std::thread other([&] { EXPECT_EQ(writer->keep_texts_ahead(twice), ""); });
  EXPECT_EQ(writer->keep_texts_ahead(kept), "");
  other.join();
  EXPECT_EQ(kept["content"], json({{"bytes", kept_apart_text}, {"keptApart", a}}));
  EXPECT_EQ(kept["parts"][0], json({{"bytes", kept_apart_text + 3}, {"keptApart", b}}));
  EXPECT_EQ(kept["name"], "big");
  EXPECT_EQ(kept["parts"][1], "small");
  EXPECT_EQ(twice, kept);
  std::vector<std::string> files = {a, b};
  std::sort(files.begin(), files.end());
  EXPECT_EQ(kept_files(path), files);

  Record marked = box_record(1);
  marked.args = kept;
  Record plain = box_record(2);
  plain.args = args;
  EXPECT_EQ(writer->append(std::vector<Record>{marked, plain}).failure, "");
  EXPECT_EQ(kept_files(path).size(), 2u);
  const JournalFile back = read(path);
  ASSERT_EQ(back.records.size(), 2u);
  EXPECT_TRUE(back.records[0].args == args);
  EXPECT_TRUE(back.records[1].args == args);

  // Where the folder cannot be made the value stays as it was and the cause is said; a writer
  // whose journal is gone keeps nothing.
  writer->discard();
  json untouched = args;
  EXPECT_EQ(writer->keep_texts_ahead(untouched), "");
  EXPECT_TRUE(untouched == args);
  auto blocked = open(Options{dir / "blocked", "", "test", 7});
  test::write_text(kept_apart_folder(blocked->path()), "in the way");
  EXPECT_EQ(blocked->keep_texts_ahead(untouched), "the folder it keeps large values in, " +
                                                      kept_apart_folder(blocked->path()).string() +
                                                      ", could not be made: file exists");
  EXPECT_TRUE(untouched == args);
}

// A checkpoint keeps its long lists beside it in pieces under their digests: the next checkpoint of
// a recipe that only grew writes its last piece and names the others, and once it supersedes the
// first, the pieces no checkpoint names go. Read back, the lists are whole again.
TEST(JournalWriter, ACheckpointKeepsItsLongListsInPiecesWrittenOnce) {
  TempDir dir;
  auto writer = open(Options{dir / "journal", "", "test", 7});
  const std::filesystem::path path = writer->path();
  const auto checkpoint = [](int records) {
    json recipe = json::array();
    for (int i = 0; i < records; ++i) recipe.push_back(box_record(i, 200).args);
    Record line;
    line.place.document = "doc:1";
    line.place.checkpoint = {{"recipe", std::move(recipe)}, {"name", "Part"}};
    return line;
  };
  const Record first = checkpoint(200);
  const Record grown = checkpoint(210);
  ASSERT_EQ(writer->append(first).failure, "");
  EXPECT_EQ(kept_files(path).size(), 5u);  // four pieces, and the rest of the checkpoint
  const std::uint64_t before = writer->bytes_written();
  ASSERT_EQ(writer->append(grown).failure, "");
  EXPECT_LT(writer->bytes_written() - before, dump_json(grown.place.checkpoint).size() / 4);
  // The first one's rest and its last piece are gone; the three pieces both name stay.
  EXPECT_EQ(kept_files(path).size(), 5u);
  const JournalFile back = read(path);
  ASSERT_EQ(back.records.size(), 2u);
  json whole = back.records[1].place.checkpoint;
  EXPECT_EQ(take_back_kept_apart(whole, path), "");
  EXPECT_TRUE(whole == grown.place.checkpoint);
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
