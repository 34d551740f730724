// Ranking and the file search beneath query.shape_search, with a stand-in for the rebuild that
// counts its calls: the order of ties, the index answering unchanged files, what is skipped and
// never indexed, the read caps, and the answer's rounding.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

#include "analysis/shape_search.hpp"
#include "stores/shape_index.hpp"
#include "test_support.hpp"

namespace kelvo::analysis {
namespace {

namespace fs = std::filesystem;

ShapeDescriptor descriptor(double first_bin, double mean) {
  ShapeDescriptor made;
  made.histogram[0] = first_bin;
  made.histogram[1] = 1 - first_bin;
  made.mean_distance = mean;
  made.area = 1;
  return made;
}

ShapeCandidate candidate(std::string body, std::uint64_t index, std::optional<ShapeDescriptor> signature) {
  std::string reason = signature ? "" : "curve";
  return {std::move(body), index, "Body" + std::to_string(index), std::move(signature), std::move(reason)};
}

TEST(ShapeMatches, TiesGoToTheOpenDocumentThenPathThenNumber) {
  const std::vector<ShapeMatch> ordered = {
      {std::nullopt, "bd:9", 9, "", 0.1, 1},  {"/a.kelvo", "bd:2", 2, "", 0.1, 1}, {"/a.kelvo", "bd:10", 10, "", 0.1, 1},
      {"/b.kelvo", "bd:1", 1, "", 0.1, 1},    {std::nullopt, "bd:1", 1, "", 0.2, 1},
  };
  std::vector<ShapeMatch> matches(ordered.rbegin(), ordered.rend());
  sort_matches(matches);
  for (std::size_t i = 0; i < ordered.size(); ++i) {
    EXPECT_EQ(matches[i].path, ordered[i].path) << i;
    EXPECT_EQ(matches[i].index, ordered[i].index) << i;
    EXPECT_FALSE(match_before(matches[i], matches[i]));
  }
}

struct FileSearch : ::testing::Test {
  FileSearch() {
    search.probe = descriptor(0.5, 2);
    for (const char* name : {"a.kelvo", "b.kelvo", "broken.kelvo"}) {
      files.push_back(dir / name);
      test::write_text(files.back(), name);
    }
  }

  // Each file's text names its bodies' first-bin fractions; "broken" never rebuilds.
  std::optional<std::vector<ShapeCandidate>> rebuild(const fs::path& file, std::string_view text) {
    ++rebuilds[file.filename().string()];
    if (text == "broken.kelvo") return std::nullopt;
    return std::vector<ShapeCandidate>{candidate("bd:1", 1, descriptor(text == "a.kelvo" ? 0.5 : 0.25, 6)),
                                       candidate("bd:2", 2, std::nullopt)};
  }

  ShapeSearchAnswer run(const FileSearchOptions& options, std::size_t limit = 10) {
    ShapeSearch fresh;
    fresh.probe = search.probe;
    const std::optional<FilesToRead> refused =
        search_shape_files(fresh, files, records, [&](const fs::path& f, std::string_view t) { return rebuild(f, t); }, options);
    EXPECT_FALSE(refused);
    file_shape_index_use(options.index_file, fresh.index_used);
    return shape_search_answer(std::move(fresh), limit, files.size());
  }

  // Each file holds as many records as its text has letters.
  static std::size_t records(std::string_view text) { return text.size(); }

  FileSearchOptions indexed() const { return {dir / "index" / "shape-index.json", "scheme 1", 1 << 20}; }

  test::TempDir dir;
  std::vector<fs::path> files;
  ShapeSearch search;
  std::map<std::string, int> rebuilds;
};

void expect_match(const RankedMatch& match, const std::optional<std::string>& path, const std::string& body,
                  double distance, double size, double ratio) {
  EXPECT_EQ(match.path, path);
  EXPECT_EQ(match.body, body);
  EXPECT_EQ(match.distance, distance) << body;
  EXPECT_EQ(match.size, size) << body;
  EXPECT_EQ(match.size_ratio, ratio) << body;
}

std::vector<std::string> paths_of(const std::vector<SkippedFile>& skipped) {
  std::vector<std::string> paths;
  for (const SkippedFile& file : skipped) paths.push_back(file.path);
  return paths;
}

TEST_F(FileSearch, UnchangedFilesAreAnsweredFromTheIndexWithTheSameMatches) {
  const ShapeSearchAnswer first = run(indexed());
  EXPECT_EQ(first.files_searched, 2u);
  EXPECT_EQ(first.files_from_index, 0u);
  ASSERT_EQ(first.matches.size(), 2u);
  expect_match(first.matches[0], (dir / "a.kelvo").string(), "bd:1", 0, 6, 3);
  EXPECT_EQ(first.matches[0].name, "Body1");
  EXPECT_EQ(first.matches[1].distance, 0.0234);  // 0.25 of a bin width
  ASSERT_EQ(first.not_compared.size(), 2u);
  EXPECT_EQ(first.not_compared[0].path, (dir / "a.kelvo").string());
  EXPECT_EQ(first.not_compared[0].body, "bd:2");
  EXPECT_EQ(first.not_compared[0].reason, "curve");
  // The rebuild said why it passed the file by, so the search adds no sentence of its own.
  ASSERT_EQ(first.skipped.size(), 1u);
  EXPECT_EQ(first.skipped[0].path, (dir / "broken.kelvo").string());
  EXPECT_FALSE(first.skipped[0].unread);

  const ShapeSearchAnswer second = run(indexed());
  EXPECT_EQ(second.files_from_index, 2u);
  ASSERT_EQ(second.matches.size(), 2u);
  for (std::size_t i = 0; i < 2; ++i) {
    expect_match(second.matches[i], first.matches[i].path, first.matches[i].body, first.matches[i].distance,
                 first.matches[i].size, first.matches[i].size_ratio);
  }
  EXPECT_EQ(second.not_compared.size(), first.not_compared.size());
  // A skipped file is never indexed, so it is tried again.
  EXPECT_EQ(rebuilds, (std::map<std::string, int>{{"a.kelvo", 1}, {"b.kelvo", 1}, {"broken.kelvo", 2}}));

  // A file written since is rebuilt, and only that one.
  fs::last_write_time(files[1], fs::last_write_time(files[1]) + std::chrono::seconds(5));
  EXPECT_EQ(run(indexed()).files_from_index, 1u);
  EXPECT_EQ(rebuilds["a.kelvo"], 1);
  EXPECT_EQ(rebuilds["b.kelvo"], 2);

  // Another scheme (a new build) answers nothing from the entries of the old one.
  FileSearchOptions rebuilt_scheme = indexed();
  rebuilt_scheme.scheme = "scheme 2";
  EXPECT_EQ(run(rebuilt_scheme).files_from_index, 0u);
  EXPECT_EQ(rebuilds["a.kelvo"], 2);
}

TEST_F(FileSearch, WithoutAnIndexNothingIsWrittenAndEveryFileIsRebuilt) {
  FileSearchOptions none = indexed();
  none.index_file.clear();
  run(none);
  run(none);
  EXPECT_EQ(rebuilds["a.kelvo"], 2);
  EXPECT_FALSE(fs::exists(dir / "index"));
  // An index file that does not parse is an empty index, rewritten whole.
  fs::create_directories(dir / "index");
  test::write_text(indexed().index_file, "{not json");
  EXPECT_EQ(run(indexed()).files_from_index, 0u);
  EXPECT_EQ(read_shape_index(indexed().index_file).size(), 2u);
}

// Searches that run at once each file what they used into the index as it stands then: the one
// that files last keeps what the other filed, its own entries first.
TEST_F(FileSearch, ASearchFilesWhatItUsedBesideWhatAnotherFiledMeanwhile) {
  const auto rebuild_here = [&](const fs::path& f, std::string_view t) { return rebuild(f, t); };
  ShapeSearch of_a;
  ShapeSearch of_b;
  EXPECT_FALSE(search_shape_files(of_a, {files[0]}, records, rebuild_here, indexed()));
  EXPECT_FALSE(search_shape_files(of_b, {files[1], files[2]}, records, rebuild_here, indexed()));
  EXPECT_FALSE(fs::exists(indexed().index_file));
  file_shape_index_use(indexed().index_file, of_b.index_used);
  file_shape_index_use(indexed().index_file, of_a.index_used);
  std::vector<fs::path> filed;
  for (const ShapeIndexFile& entry : read_shape_index(indexed().index_file)) filed.push_back(entry.path);
  EXPECT_EQ(filed, (std::vector<fs::path>{files[0], files[1]}));
  EXPECT_EQ(run(indexed()).files_from_index, 2u);
  EXPECT_EQ(rebuilds, (std::map<std::string, int>{{"a.kelvo", 1}, {"b.kelvo", 1}, {"broken.kelvo", 2}}));
}

TEST_F(FileSearch, FilesThatCannotBeReadAreSkippedUnread) {
  test::write_text(files[0], std::string(2000, 'x'));
  fs::remove(files[1]);
  FileSearchOptions capped = indexed();
  capped.max_file_bytes = 1000;
  const ShapeSearchAnswer answer = run(capped);
  EXPECT_EQ(answer.files_searched, 0u);
  ASSERT_EQ(answer.skipped.size(), 3u);
  EXPECT_EQ(paths_of(answer.skipped), (std::vector<std::string>{files[0].string(), files[1].string(), files[2].string()}));
  ASSERT_TRUE(answer.skipped[0].unread && answer.skipped[1].unread);
  EXPECT_EQ(answer.skipped[0].unread->reason, "unreadable");
  EXPECT_EQ(answer.skipped[0].unread->message.id, "shape_search_skip.too_large");
  EXPECT_EQ(answer.skipped[0].unread->args, MessageArguments({{"limit", std::string("1000")}}));
  EXPECT_EQ(answer.skipped[1].unread->message.id, "shape_search_skip.unreadable");
  EXPECT_TRUE(answer.skipped[1].unread->args.empty());
  EXPECT_EQ(rebuilds.count("a.kelvo") + rebuilds.count("b.kelvo"), 0u);
}

// What the files the index does not answer hold is weighed before any is rebuilt, their sizes
// before any is read: over either limit nothing is rebuilt and no index is written, and once the
// index answers some the rest fit.
TEST_F(FileSearch, FilesHoldingMoreThanOneSearchTakesAreRefusedBeforeAnyIsRebuilt) {
  const auto rebuild_here = [&](const fs::path& f, std::string_view t) { return rebuild(f, t); };
  struct Case {
    const char* what;
    std::uint64_t bytes;
    std::size_t records;
    FilesToRead refused;
  };
  // The three files hold 7, 7 and 12 bytes, and as many records.
  const Case cases[] = {
      {"too large to read", 25, 1000, {3, 26, 0}},
      {"too many records to rebuild", 1000, 25, {3, 26, 26}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    FileSearchOptions tight = indexed();
    tight.max_search_bytes = c.bytes;
    tight.max_search_records = c.records;
    ShapeSearch refused;
    refused.probe = search.probe;
    const std::optional<FilesToRead> load = search_shape_files(refused, files, records, rebuild_here, tight);
    ASSERT_TRUE(load);
    EXPECT_EQ(load->files, c.refused.files);
    EXPECT_EQ(load->bytes, c.refused.bytes);
    EXPECT_EQ(load->records, c.refused.records);
    EXPECT_TRUE(rebuilds.empty());
    EXPECT_FALSE(fs::exists(tight.index_file));
    EXPECT_TRUE(refused.skipped.empty() && refused.matches.empty());
  }

  const std::vector<fs::path> all = files;
  files = {all[0], all[1]};
  run(indexed());
  files = all;
  FileSearchOptions tight = indexed();
  tight.max_search_bytes = 12;
  tight.max_search_records = 12;
  ShapeSearch later;
  later.probe = search.probe;
  EXPECT_FALSE(search_shape_files(later, files, records, rebuild_here, tight));
  EXPECT_EQ(rebuilds["broken.kelvo"], 1);
}

TEST(ShapeSearchAnswers, TheLimitCutsTheMatchesAfterTheyAreCounted) {
  ShapeSearch search;
  search.probe = descriptor(0.5, 3);
  compare_candidates(search,
                     {candidate("bd:1", 1, descriptor(0.5, 3)), candidate("bd:2", 2, descriptor(0.4, 1)),
                      candidate("bd:3", 3, descriptor(0.3, 4.5)), candidate("bd:4", 4, std::nullopt)},
                     std::nullopt, "bd:1");
  const ShapeSearchAnswer answer = shape_search_answer(search, 1, 0);
  EXPECT_EQ(answer.compared, 2u);
  ASSERT_EQ(answer.matches.size(), 1u);
  expect_match(answer.matches[0], std::nullopt, "bd:2", 0.0094, 1, 0.3333);
  EXPECT_EQ(answer.size, 3);
  EXPECT_EQ(answer.files_searched, 0u);
  ASSERT_EQ(answer.not_compared.size(), 1u);
  EXPECT_EQ(answer.not_compared[0].body, "bd:4");
  EXPECT_FALSE(answer.not_compared[0].path);
  EXPECT_TRUE(answer.skipped.empty());
}

}  // namespace
}  // namespace kelvo::analysis
