// Backups are recognised by name only in their exact form, listed newest first, trimmed to the
// count kept; a document takes its name from its file or from the file a backup belongs to.
#include <gtest/gtest.h>

#include <filesystem>

#include "base/build_info.hpp"
#include "backups.hpp"
#include "test_support.hpp"

namespace kelvo::bus {
namespace {

namespace fs = std::filesystem;

TEST(Backups, OnlyTheExactNameFormIsABackup) {
  struct Case {
    std::string name;
    bool backup;
    std::string stamp;
    std::int32_t copy;
  };
  const std::vector<Case> cases = {
      {"bracket.kelvo.20260503-093005.bak", true, "20260503-093005", 1},
      {"bracket.kelvo.20260503-093005-2.bak", true, "20260503-093005", 2},
      {"bracket.kelvo.20260503-093005-123.bak", true, "20260503-093005", 123},
      {"bracket.kelvo.20260503-093005-1234.bak", false, "", 0},
      {"bracket.kelvo.2026050-093005.bak", false, "", 0},
      {"bracket.kelvo.20260503-093005-.bak", false, "", 0},
      {"bracket.kelvo.20260503_093005.bak", false, "", 0},
      {"other.kelvo.20260503-093005.bak", false, "", 0},
      {"bracket.kelvo.20260503-093005.bak.tmp", false, "", 0},
  };
  for (const Case& one : cases) {
    SCOPED_TRACE(one.name);
    std::string stamp;
    std::int32_t copy = 0;
    ASSERT_EQ(parse_backup_name(one.name, "bracket.kelvo", stamp, copy), one.backup);
    if (!one.backup) continue;
    EXPECT_EQ(stamp, one.stamp);
    EXPECT_EQ(copy, one.copy);
  }
  EXPECT_EQ(backup_path("/p/bracket.kelvo", "20260503-093005", 1), fs::path("/p/bracket.kelvo.20260503-093005.bak"));
  EXPECT_EQ(backup_path("/p/bracket.kelvo", "20260503-093005", 2), fs::path("/p/bracket.kelvo.20260503-093005-2.bak"));
  EXPECT_EQ(backup_time_text("20260503-093005"), "2026-05-03T09:30:05Z");
  EXPECT_THROW(backup_time_text("2026"), std::invalid_argument);
}

TEST(Backups, ADocumentIsNamedAfterItsFile) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"/p/bracket.kelvo", "bracket"},
      {"/p/bracket.kelvo.20260503-093005.bak", "bracket"},
      {"/p/bracket.kelvo.20260503-093005-12.bak", "bracket"},
      {"/p/notes.bak", "notes"},
      {"/p/.kelvo.20260503-093005.bak", ".kelvo.20260503-093005"},
      {"/p/part.step", "part"},
      {"/p/.hidden", ".hidden"},
  };
  for (const auto& [path, name] : cases) EXPECT_EQ(document_name_for_path(path), name) << path;
}

TEST(Backups, SavesKeepTheNewestCopiesOnly) {
  kelvo::test::TempDir dir;
  const fs::path document = dir / "bracket.kelvo";
  EXPECT_TRUE(list_backups(dir / "missing" / "bracket.kelvo").empty());

  // A first save has nothing to keep, but still trims backups left beside the name.
  kelvo::test::write_text(dir / "bracket.kelvo.20000101-000000.bak", "old");
  BackupResult first = back_up_before_save(document, 5);
  EXPECT_TRUE(first.backup.empty());
  EXPECT_EQ(first.kept, 1);

  for (int save = 1; save <= 4; ++save) {
    kelvo::test::write_text(document, "version " + std::to_string(save));
    BackupResult result = back_up_before_save(document, 3);
    ASSERT_FALSE(result.backup.empty()) << result.warning;
    EXPECT_EQ(kelvo::test::read_text(result.backup), "version " + std::to_string(save));
    EXPECT_EQ(result.kept, std::min(save + 1, 3));
  }
  // A link named like a backup is not one: it is neither listed nor deleted.
  fs::create_symlink(document, dir / "bracket.kelvo.20990101-000000.bak");
  const std::vector<BackupEntry> kept = list_backups(document);
  ASSERT_EQ(kept.size(), 3u);
  EXPECT_EQ(kelvo::test::read_text(kept[0].path), "version 4");
  EXPECT_EQ(kelvo::test::read_text(kept[2].path), "version 2");
  for (std::size_t i = 1; i < kept.size(); ++i) {
    EXPECT_TRUE(kept[i - 1].stamp > kept[i].stamp ||
                (kept[i - 1].stamp == kept[i].stamp && kept[i - 1].copy > kept[i].copy));
  }
  EXPECT_EQ(kept[0].bytes, 9u);

  BackupResult none = back_up_before_save(document, 0);
  EXPECT_TRUE(none.backup.empty());
  EXPECT_EQ(none.kept, 0);
  EXPECT_TRUE(list_backups(document).empty());
  EXPECT_TRUE(fs::is_symlink(dir / "bracket.kelvo.20990101-000000.bak"));
}

// Every name of this second is taken by a link: no backup is made, rather than one written through
// a link to the file it points at or in place of the link; the save is warned.
TEST(Backups, ALinkAtTheBackupsNameIsNeitherWrittenThroughNorReplaced) {
  kelvo::test::TempDir dir;
  const fs::path document = dir / "bracket.kelvo";
  kelvo::test::write_text(document, "saved before");
  kelvo::test::write_text(dir / "victim", "someone else's");
  // The save's second is held, so that the names it meets are those the links took.
  const std::string stamp = backup_stamp(4102444800);
  for (std::int32_t copy = 1; copy <= 99; ++copy) {
    fs::create_symlink(dir / "victim", backup_path(document, stamp, copy));
  }
  BackupResult result = back_up_before_save(document, 5, stamp);
  EXPECT_TRUE(result.backup.empty());
  EXPECT_EQ(result.warning, "The previous version of bracket.kelvo could not be backed up (every backup name of this "
                            "second is taken). It was saved anyway. Check the folder is writable if you want backups "
                            "kept.");
  EXPECT_TRUE(fs::is_symlink(backup_path(document, stamp, 99)));
  EXPECT_EQ(kelvo::test::read_text(dir / "victim"), "someone else's");
}

}  // namespace
}  // namespace kelvo::bus
