// The preview cache keeps one picture per document, newest first, within its cap of unpinned
// pictures, and keeps a template's picture however many come in front of it.
#include <gtest/gtest.h>

#include "stores/thumbnail_cache.hpp"
#include "kelvo/json.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> cached_paths(const fs::path& file) {
  std::vector<std::string> paths;
  for (const ThumbnailEntry& entry : read_thumbnail_cache(file)) paths.push_back(entry.path.string());
  return paths;
}

TEST(ThumbnailCache, PrunesUnpinnedPicturesToTheCapAndKeepsPinnedOnes) {
  test::TempDir dir;
  const fs::path file = dir / "thumbnails.json";
  const std::vector<fs::path> pinned = {"/t/shelf.kelvo"};
  EXPECT_EQ(record_thumbnail(file, "/t/shelf.kelvo", "P", "t0", 2, pinned), "");
  EXPECT_EQ(record_thumbnail(file, "/p/a.kelvo", "A", "t1", 2, pinned), "");
  EXPECT_EQ(record_thumbnail(file, "/p/b.kelvo", "B", "t2", 2, pinned), "");
  EXPECT_EQ(record_thumbnail(file, "/p/c.kelvo", "C", "t3", 2, pinned), "");
  EXPECT_EQ(cached_paths(file), (std::vector<std::string>{"/p/c.kelvo", "/p/b.kelvo", "/t/shelf.kelvo"}));

  // A second spelling of one document replaces its picture and moves it to the front.
  EXPECT_EQ(record_thumbnail(file, "/p//x/../b.kelvo", "B2", "t4", 2, pinned), "");
  EXPECT_EQ(cached_paths(file), (std::vector<std::string>{"/p//x/../b.kelvo", "/p/c.kelvo", "/t/shelf.kelvo"}));
  EXPECT_EQ(find_thumbnail(read_thumbnail_cache(file), "/p/b.kelvo")->image, "B2");
  EXPECT_FALSE(find_thumbnail(read_thumbnail_cache(file), "/p/B.kelvo"));

  // Cap 0: only pinned pictures stay, the template's own included; once unpinned it goes too.
  EXPECT_EQ(record_thumbnail(file, "/t/shelf.kelvo", "P2", "t5", 0, pinned), "");
  EXPECT_EQ(cached_paths(file), std::vector<std::string>{"/t/shelf.kelvo"});
  EXPECT_EQ(record_thumbnail(file, "/p/d.kelvo", "D", "t6", 1, {}), "");
  EXPECT_EQ(cached_paths(file), std::vector<std::string>{"/p/d.kelvo"});
  EXPECT_EQ(json::parse(test::read_text(file))["thumbnails"][0],
            json({{"image", "D"}, {"path", "/p/d.kelvo"}, {"savedAt", "t6"}}));
}

TEST(ThumbnailCache, IncompleteEntriesAreSkippedAndDamagedFilesReadEmpty) {
  test::TempDir dir;
  const fs::path file = dir / "thumbnails.json";
  test::write_text(file, R"({"version": 1.0, "thumbnails": [{"path": "/p/a.kelvo", "image": "", "savedAt": "t"},
      {"path": "", "image": "A", "savedAt": "t"}, {"path": "/p/b.kelvo", "image": "B"},
      {"path": "/p/c.kelvo", "image": "C", "savedAt": ""}]})");
  EXPECT_EQ(cached_paths(file), std::vector<std::string>{"/p/c.kelvo"});
  EXPECT_EQ(record_thumbnail(file, "/p/d.kelvo", "D", "t", 5, {}), "");
  EXPECT_EQ(cached_paths(file), (std::vector<std::string>{"/p/d.kelvo", "/p/c.kelvo"}));
  for (const char* damaged : {"{", "[]", R"({"version": 2, "thumbnails": []})", R"({"version": 1, "thumbnails": {}})"}) {
    test::write_text(file, damaged);
    EXPECT_TRUE(read_thumbnail_cache(file).empty()) << damaged;
  }
}

TEST(ThumbnailCache, AFailedWriteReturnsTheWritersSentence) {
  test::TempDir dir;
  test::write_text(dir / "plain", "x");
  EXPECT_NE(record_thumbnail(dir / "plain" / "thumbnails.json", "/p/a.kelvo", "A", "t", 3, {}), "");
  EXPECT_EQ(test::read_text(dir / "plain"), "x");
}

}  // namespace
}  // namespace kelvo
