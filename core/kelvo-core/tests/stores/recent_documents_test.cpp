// The recent list keeps one entry per document, newest first, within its cap, and treats a damaged
// or foreign file as an empty list that the next change replaces.
#include <gtest/gtest.h>

#include "stores/recent_documents.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Writes small recent lists into a temporary folder and checks them both as parsed entries and as
// raw file text. The helper reduces a stored list to its paths, so one comparison pins order,
// spelling and length. Recordings in a test build on the file the previous one left, so the order
// of the calls matters.
std::vector<std::string> paths_in(const fs::path& file) {
  std::vector<std::string> paths;
  for (const RecentEntry& entry : read_recent_list(file)) paths.push_back(entry.path.string());
  return paths;
}

TEST(RecentDocuments, TwoSpellingsOfOnePathAreOneDocument) {
  const std::vector<std::tuple<std::string, std::string, bool>> cases = {
      {"/p/a.kelvo", "/p/a.kelvo", true},
      {"/p//q/./a.kelvo", "/p/q/a.kelvo", true},
      {"\\p\\q\\a.kelvo", "/p/q/a.kelvo", true},
      {"/p/x/../a.kelvo", "/p/a.kelvo", true},
      {"/../p/a.kelvo", "/p/a.kelvo", true},
      {"/p/A.kelvo", "/p/a.kelvo", false},
      {"p/a.kelvo", "/p/a.kelvo", false},
  };
  // The last two rows mark the limits: letter case counts, and a relative path never stands for an
  // absolute one.
  for (const auto& [a, b, same] : cases) EXPECT_EQ(same_document_path(a, b), same) << a << " " << b;
}

TEST(RecentDocuments, RecordingPutsTheDocumentFirstOnceWithinTheCap) {
  test::TempDir dir;
  const fs::path file = dir / "recent.json";
  EXPECT_EQ(record_recent_document(file, "/p/a.kelvo", "t1", 3), "");
  EXPECT_EQ(record_recent_document(file, "/p/b.kelvo", "t2", 3), "");
  EXPECT_EQ(record_recent_document(file, "/p/c.kelvo", "t3", 3), "");
  // This is /p/a.kelvo again with backslashes, so its old entry goes, the list stays at three, and
  // the newest spelling is the one kept.
  EXPECT_EQ(record_recent_document(file, "\\p\\a.kelvo", "t4", 3), "");
  EXPECT_EQ(paths_in(file), (std::vector<std::string>{"\\p\\a.kelvo", "/p/c.kelvo", "/p/b.kelvo"}));
  // A fourth document exceeds the cap of 3 and pushes out b, the oldest now that t4 has renewed a.
  EXPECT_EQ(record_recent_document(file, "/p/d.kelvo", "t5", 3), "");
  EXPECT_EQ(paths_in(file), (std::vector<std::string>{"/p/d.kelvo", "\\p\\a.kelvo", "/p/c.kelvo"}));
  EXPECT_EQ(recent_documents(file, 2).size(), 2u);
  EXPECT_TRUE(recent_documents(file, 0).empty());
  EXPECT_EQ(json::parse(test::read_text(file))["recent"][0], json({{"openedAt", "t5"}, {"path", "/p/d.kelvo"}}));

  EXPECT_EQ(record_recent_document(file, "/p/e.kelvo", "t6", 0), "");
  EXPECT_EQ(test::read_text(file), "{\n  \"recent\": [],\n  \"version\": 1\n}\n");
}

TEST(RecentDocuments, ADamagedOrForeignFileReadsAsEmpty) {
  test::TempDir dir;
  const fs::path file = dir / "recent.json";
  // One bad entry does not cost the others: the second lacks openedAt and the third has a number
  // for a path, yet the last is still read.
  test::write_text(file, R"({"version": 1, "recent": [{"path": "", "openedAt": "t"}, {"path": "/p/a.kelvo"},
      {"path": 5, "openedAt": "t"}, {"path": "/p/b.kelvo", "openedAt": "t"}]})");
  EXPECT_EQ(paths_in(file), std::vector<std::string>{"/p/b.kelvo"});
  // Another version empties the whole list although its entry is well formed, so b is gone after
  // the next recording.
  test::write_text(file, R"({"version": 2, "recent": [{"path": "/p/b.kelvo", "openedAt": "t"}]})");
  EXPECT_TRUE(read_recent_list(file).empty());
  EXPECT_EQ(record_recent_document(file, "/p/c.kelvo", "t", 5), "");
  EXPECT_EQ(json::parse(test::read_text(file))["version"], 1);
  EXPECT_EQ(paths_in(file), std::vector<std::string>{"/p/c.kelvo"});

  // A folder where the file should be cannot be replaced: the work is unaffected, and the
  // sentence says where the list could not be kept.
  const fs::path folder = dir / "taken";
  fs::create_directories(folder / "inside");
  const std::string failure = record_recent_document(folder, "/p/c.kelvo", "t", 5);
  // Only the start and end are pinned, since the cause in parentheses comes from the failed write.
  EXPECT_TRUE(failure.starts_with("The list of recent documents could not be updated at " + folder.string() + " ("))
      << failure;
  EXPECT_TRUE(failure.ends_with("Check that the folder is writable if you want Kelvo to remember recent files."));
}

}  // namespace
}  // namespace kelvo
