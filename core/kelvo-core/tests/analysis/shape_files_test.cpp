// The files a shape search reads, from real folders: repeats and spellings folded, folders walked
// without following links, the limit, and the first entry that names nothing readable.
#include <gtest/gtest.h>

#include <filesystem>

#include "analysis/shape_files.hpp"
#include "test_support.hpp"

namespace kelvo::analysis {
namespace {

namespace fs = std::filesystem;

// Each test gets its own tree on disk. Three files under Parts are documents (b.kelvo, a.KELVO and
// c.kelvo two folders down). The other three have names that come close to one and must stay out
// of every listing.
struct ShapeFiles : ::testing::Test {
  ShapeFiles() {
    fs::create_directories(parts / "deep" / "deeper");
    for (const char* name : {"b.kelvo", "a.KELVO", "deep/deeper/c.kelvo", "notes.txt", "archive.kelvo.bak", ".kelvo"}) {
      test::write_text(parts / name, "{}");
    }
    test::write_text(elsewhere / "linked.kelvo", "{}");
    // The link leads to a folder outside Parts, so linked.kelvo would turn up in a listing of
    // Parts if the walk followed links.
    fs::create_directory_symlink(elsewhere, parts / "link");
  }

  // The fault check does not stop the test: a refusal prints the entry blamed, and the comparison
  // in the caller then fails on an empty list as well.
  std::vector<std::string> listed(const std::vector<std::string>& paths) {
    const ShapeFileList list = collect_shape_files(paths);
    EXPECT_EQ(list.fault, ShapeFileList::none) << list.entry;
    std::vector<std::string> texts;
    for (const fs::path& file : list.files) texts.push_back(file.string());
    return texts;
  }

  test::TempDir dir;
  // Members are initialised in the order they are declared, so `dir` must stay above `parts` and
  // `other` above `elsewhere`. The constructor's body runs after all four.
  fs::path parts = dir / "Parts";
  test::TempDir other;
  fs::path elsewhere = other.path();
};

TEST_F(ShapeFiles, AFolderListsItsDocumentsOnceEachInByteOrder) {
  const std::string root = parts.string();
  // The four entries reach only three files: b.kelvo is named twice and found again in the walk,
  // and c.kelvo is both named and walked. In byte order 'a' comes before 'b' and 'b' before 'd',
  // whatever order the entries had.
  EXPECT_EQ(listed(std::vector<std::string>{root + "/b.kelvo", root, root + "/../Parts/b.kelvo", root + "//deep/./deeper/c.kelvo"}),
            (std::vector<std::string>{root + "/a.KELVO", root + "/b.kelvo", root + "/deep/deeper/c.kelvo"}));
  // Named alone, the file still comes back without its "..", so the spelling is folded even when
  // there is no repeat to drop.
  EXPECT_EQ(listed(std::vector<std::string>{root + "/../Parts/b.kelvo"}), std::vector<std::string>{root + "/b.kelvo"});
  EXPECT_TRUE(listed({}).empty());
  fs::create_directory(dir / "empty");
  EXPECT_TRUE(listed(std::vector<std::string>{(dir / "empty").string()}).empty());
  // A link to a folder named directly is that folder.
  EXPECT_EQ(listed(std::vector<std::string>{(parts / "link").string()}), std::vector<std::string>{(parts / "link" / "linked.kelvo").string()});
}

TEST_F(ShapeFiles, TheFirstBadEntryRefusesWhateverFollows) {
  struct Case {
    std::vector<std::string> paths;
    ShapeFileList::Fault fault;
    std::string entry;
  };
  const std::string root = parts.string();
  // Where two entries are bad, the first decides: "" before "Parts" gives path_empty, and
  // notes.txt before "" gives not_kelvo. Paths with backslashes or a drive letter count as
  // relative here.
  const Case cases[] = {
      {std::vector<std::string>{"", "Parts"}, ShapeFileList::path_empty, ""},
      {std::vector<std::string>{"Parts"}, ShapeFileList::path_relative, "Parts"},
      {std::vector<std::string>{"\\Parts\\a.kelvo"}, ShapeFileList::path_relative, "\\Parts\\a.kelvo"},
      {std::vector<std::string>{"C:\\Parts"}, ShapeFileList::path_relative, "C:\\Parts"},
      {std::vector<std::string>{root + "/notes.txt", ""}, ShapeFileList::not_kelvo, root + "/notes.txt"},
      {std::vector<std::string>{root + "/missing.kelvo"}, ShapeFileList::file_folder, root + "/missing.kelvo"},
      {std::vector<std::string>{root, root + "/missing"}, ShapeFileList::file_folder, root + "/missing"},
  };
  for (const Case& c : cases) {
    const ShapeFileList list = collect_shape_files(c.paths);
    EXPECT_EQ(list.fault, c.fault) << c.paths.front();
    EXPECT_EQ(list.entry, c.entry) << c.paths.front();
    // No partial list comes with a refusal. In the last case the good folder before the missing
    // one would have given three files.
    EXPECT_TRUE(list.files.empty()) << c.paths.front();
  }
}

TEST_F(ShapeFiles, AThousandFilesAreListedAndOneMoreIsRefused) {
  const fs::path many = dir / "many";
  const fs::path more = dir / "more";
  fs::create_directories(many);
  fs::create_directories(more);
  for (int i = 0; i < 1000; ++i) test::write_text(many / ("p" + std::to_string(i) + ".kelvo"), "");
  test::write_text(more / "last.kelvo", "");
  EXPECT_EQ(collect_shape_files(std::vector<std::string>{many.string()}).files.size(), 1000u);
  // Named again, the same files are not counted twice.
  EXPECT_EQ(collect_shape_files(std::vector<std::string>{many.string(), many.string()}).files.size(), 1000u);
  // The limit spans entries: 1000 files from one folder and one from the next make 1001.
  const ShapeFileList over = collect_shape_files(std::vector<std::string>{many.string(), more.string()});
  EXPECT_EQ(over.fault, ShapeFileList::too_many_files);
  test::write_text(many / "p1000.kelvo", "");
  EXPECT_EQ(collect_shape_files(std::vector<std::string>{many.string()}).fault, ShapeFileList::too_many_files);
}

// Entries of every kind count, documents or not, so a disk of other files is refused as quickly.
TEST_F(ShapeFiles, AWalkPastItsEntriesIsRefusedWhereverTheDocumentsAre) {
  const std::string root = parts.string();
  // Parts holds nine entries: six files, two folders and the link.
  EXPECT_EQ(collect_shape_files({root}, {.entries = 9}).fault, ShapeFileList::none);
  // Nine entries against a limit of eight. The document named first was already found, yet the
  // answer blames the folder whose walk ran over and lists nothing.
  const ShapeFileList over = collect_shape_files({root + "/b.kelvo", root}, {.entries = 8});
  EXPECT_EQ(over.fault, ShapeFileList::too_many_entries);
  EXPECT_EQ(over.entry, root);
  EXPECT_TRUE(over.files.empty());
}

TEST(ShapeFileNames, TheExtensionIsTheNamesLastInAnyCase) {
  for (const char* name : {"a.kelvo", "/x/B.KELVO", "c.KeLvO", "d.e.kelvo"}) EXPECT_TRUE(has_document_extension(name)) << name;
  // A leading dot starts a name, not an extension, so ".kelvo" has none. In the last path the
  // extension belongs to the folder.
  for (const char* name : {".kelvo", "archive.kelvo.bak", "kelvo", "a.kelv", "/x.kelvo/notes"}) {
    EXPECT_FALSE(has_document_extension(name)) << name;
  }
  EXPECT_TRUE(path_text_before("/P/B.kelvo", "/P/a.kelvo"));
  // Equal paths are not before each other, as a comparison used for sorting requires.
  EXPECT_FALSE(path_text_before("/P/a.kelvo", "/P/a.kelvo"));
  // Bytes compare as unsigned: 0xc3 comes after 'z' (0x7a), while as a signed char it would be
  // negative and come first.
  EXPECT_TRUE(path_text_before("/P/z.kelvo", "/P/\xc3\xa9.kelvo"));
}

}  // namespace
}  // namespace kelvo::analysis
