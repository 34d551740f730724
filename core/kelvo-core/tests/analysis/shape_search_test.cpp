// Ranking and the file search beneath query.shape_search, with a stand-in for the rebuild that
// counts its calls: the order of ties, the index answering unchanged files, what is skipped and
// never indexed, the read cap, and the reply's rounding.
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
  std::variant<std::vector<ShapeCandidate>, FileSkip> rebuild(const fs::path& file, std::string_view text) {
    ++rebuilds[file.filename().string()];
    if (text == "broken.kelvo") {
      return file_skip("doesNotReplay", {"shape_search_skip.does_not_replay", "It does not rebuild in this build ({failure})."},
                       {{"failure", {{"message", "UNKNOWN_COMMAND - x.y is not registered in this core"}}}});
    }
    return std::vector<ShapeCandidate>{candidate("bd:1", 1, descriptor(text == "a.kelvo" ? 0.5 : 0.25, 6)),
                                       candidate("bd:2", 2, std::nullopt)};
  }

  json run(const FileSearchOptions& options, std::size_t limit = 10) {
    ShapeSearch fresh;
    fresh.probe = search.probe;
    search_shape_files(fresh, files, [&](const fs::path& f, std::string_view t) { return rebuild(f, t); }, options);
    return shape_search_reply(std::move(fresh), "bd:1", limit, files.size());
  }

  FileSearchOptions indexed() const { return {dir / "index" / "shape-index.json", "scheme 1", 1 << 20}; }

  test::TempDir dir;
  std::vector<fs::path> files;
  ShapeSearch search;
  std::map<std::string, int> rebuilds;
};

TEST_F(FileSearch, UnchangedFilesAreAnsweredFromTheIndexWithTheSameMatches) {
  const json first = run(indexed());
  EXPECT_EQ(first["filesSearched"], 2);
  EXPECT_EQ(first["filesFromIndex"], 0);
  ASSERT_EQ(first["matches"].size(), 2u);
  EXPECT_EQ(first["matches"][0], json({{"path", (dir / "a.kelvo").string()}, {"body", "bd:1"}, {"name", "Body1"},
                                       {"distance", 0}, {"size", 6}, {"sizeRatio", 3}}));
  EXPECT_EQ(first["matches"][1]["distance"], 0.0234);  // 0.25 of a bin width
  EXPECT_EQ(first["notCompared"].size(), 2u);
  EXPECT_EQ(first["notCompared"][0], json({{"path", (dir / "a.kelvo").string()}, {"body", "bd:2"}, {"reason", "curve"}}));
  ASSERT_EQ(first["skipped"].size(), 1u);
  EXPECT_EQ(first["skipped"][0],
            json({{"path", (dir / "broken.kelvo").string()},
                  {"reason", "doesNotReplay"},
                  {"message", "It does not rebuild in this build (UNKNOWN_COMMAND - x.y is not registered in this core)."},
                  {"messageId", "shape_search_skip.does_not_replay"},
                  {"messageArgs", {{"failure", {{"message", "UNKNOWN_COMMAND - x.y is not registered in this core"}}}}}}));

  const json second = run(indexed());
  EXPECT_EQ(second["filesFromIndex"], 2);
  EXPECT_EQ(second["matches"], first["matches"]);
  EXPECT_EQ(second["notCompared"], first["notCompared"]);
  // A skipped file is never indexed, so it is tried again.
  EXPECT_EQ(rebuilds, (std::map<std::string, int>{{"a.kelvo", 1}, {"b.kelvo", 1}, {"broken.kelvo", 2}}));

  // A file written since is rebuilt, and only that one.
  fs::last_write_time(files[1], fs::last_write_time(files[1]) + std::chrono::seconds(5));
  EXPECT_EQ(run(indexed())["filesFromIndex"], 1);
  EXPECT_EQ(rebuilds["a.kelvo"], 1);
  EXPECT_EQ(rebuilds["b.kelvo"], 2);

  // Another scheme (a new build) answers nothing from the entries of the old one.
  FileSearchOptions rebuilt_scheme = indexed();
  rebuilt_scheme.scheme = "scheme 2";
  EXPECT_EQ(run(rebuilt_scheme)["filesFromIndex"], 0);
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
  EXPECT_EQ(run(indexed())["filesFromIndex"], 0);
  EXPECT_EQ(read_shape_index(indexed().index_file).size(), 2u);
}

TEST_F(FileSearch, FilesThatCannotBeReadAreSkippedUnread) {
  test::write_text(files[0], std::string(2000, 'x'));
  fs::remove(files[1]);
  FileSearchOptions capped = indexed();
  capped.max_file_bytes = 1000;
  const json reply = run(capped);
  EXPECT_EQ(reply["filesSearched"], 0);
  ASSERT_EQ(reply["skipped"].size(), 3u);
  EXPECT_EQ(reply["skipped"][0], json({{"path", files[0].string()},
                                       {"reason", "unreadable"},
                                       {"message", "It is larger than the 1000 bytes a Kelvo document can be, so it was not read."},
                                       {"messageId", "shape_search_skip.too_large"},
                                       {"messageArgs", {{"limit", "1000"}}}}));
  EXPECT_EQ(reply["skipped"][1], json({{"path", files[1].string()},
                                       {"reason", "unreadable"},
                                       {"message", "Kelvo could not open the file - another program may hold it."},
                                       {"messageId", "shape_search_skip.unreadable"}}));
  EXPECT_EQ(rebuilds.count("a.kelvo") + rebuilds.count("b.kelvo"), 0u);
}

TEST(ShapeSearchReply, TheLimitCutsTheMatchesAfterTheyAreCounted) {
  ShapeSearch search;
  search.probe = descriptor(0.5, 3);
  compare_candidates(search,
                     {candidate("bd:1", 1, descriptor(0.5, 3)), candidate("bd:2", 2, descriptor(0.4, 1)),
                      candidate("bd:3", 3, descriptor(0.3, 4.5)), candidate("bd:4", 4, std::nullopt)},
                     std::nullopt, "bd:1");
  const json reply = shape_search_reply(search, "bd:1", 1, 0);
  EXPECT_EQ(reply["compared"], 2);
  ASSERT_EQ(reply["matches"].size(), 1u);
  EXPECT_EQ(reply["matches"][0], json({{"path", nullptr}, {"body", "bd:2"}, {"name", "Body2"},
                                       {"distance", 0.0094}, {"size", 1}, {"sizeRatio", 0.3333}}));
  EXPECT_EQ(reply["size"], 3);
  EXPECT_EQ(reply["units"], "mm");
  EXPECT_EQ(reply["filesSearched"], 0);
  EXPECT_EQ(reply["notCompared"], json::array({{{"path", nullptr}, {"body", "bd:4"}, {"reason", "curve"}}}));
  EXPECT_EQ(reply["skipped"], json::array());
}

}  // namespace
}  // namespace kelvo::analysis
