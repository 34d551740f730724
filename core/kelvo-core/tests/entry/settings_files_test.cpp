// The stores that live only in their files are read without a word: whatever cannot be used reads as
// no entries, and a bad entry costs only itself.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "settings_files.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

std::vector<json> read_recent(const fs::path& path) {
  return settings::quiet_read(path, "recent", {"path", "openedAt"});
}

TEST(QuietStores, WhatCannotBeUsedReadsAsNoEntries) {
  TempDir dir;
  const fs::path file = dir / "recent.json";
  const char* unusable[] = {
      "",
      "{\"version\": 1, \"recent\": [}",
      "[{\"path\": \"/a\", \"openedAt\": \"t\"}]",
      R"({"recent": [{"path": "/a", "openedAt": "t"}]})",
      R"({"version": "1", "recent": [{"path": "/a", "openedAt": "t"}]})",
      R"({"version": 2, "recent": [{"path": "/a", "openedAt": "t"}]})",
      R"({"version": 1, "recent": {"path": "/a", "openedAt": "t"}})",
      R"({"version": 1, "thumbnails": [{"path": "/a", "openedAt": "t"}]})",
  };
  for (const char* text : unusable) {
    SCOPED_TRACE(text);
    test::write_text(file, text);
    EXPECT_TRUE(read_recent(file).empty());
  }
  EXPECT_TRUE(read_recent(dir / "missing.json").empty());
  EXPECT_TRUE(read_recent(dir.path()).empty());
  EXPECT_TRUE(read_recent("").empty());
  ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
  EXPECT_TRUE(read_recent(dir / "fifo").empty());

  test::write_text(file, R"({"version": 1.0, "recent": [
      {"path": "/a.kelvo", "openedAt": "2024-01-01T00:00:00Z"}, 7, {"path": "/b.kelvo"},
      {"path": "/c.kelvo", "openedAt": 3}, {"path": "/d.kelvo", "openedAt": "2024-01-02T00:00:00Z", "pinned": true}]})");
  const std::vector<json> entries = read_recent(file);
  ASSERT_EQ(entries.size(), 2u);
  EXPECT_EQ(entries[0]["path"], "/a.kelvo");
  EXPECT_EQ(entries[1], json::parse(R"({"path": "/d.kelvo", "openedAt": "2024-01-02T00:00:00Z", "pinned": true})"));
}

// A store without a place is not in use: writing it is no failure to report.
TEST(StoreWriter, AStoreNotInUseWritesNothing) {
  EXPECT_EQ(settings::write_store_file("", settings::store_file_text("recent", json::array())), "");
  EXPECT_EQ(settings::store_file_text("recent", json::array()), "{\n  \"recent\": [],\n  \"version\": 1\n}\n");
}

}  // namespace
}  // namespace kelvo
