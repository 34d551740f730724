// The templates shelf lists document files lying directly in its folder, by name in byte order,
// and a shelf that is not there is simply empty.
#include <gtest/gtest.h>

#include "stores/template_files.hpp"
#include "test_support.hpp"

namespace kelvo {
namespace {

namespace fs = std::filesystem;

// Fills a temporary folder with files, folders and links, then compares the names the listing
// gives, in order. Names come without their extension, while each entry's path keeps the file as
// it is on disk.
std::vector<std::string> template_names(const fs::path& folder) {
  std::vector<std::string> names;
  for (const TemplateFile& file : list_document_files(folder)) names.push_back(file.name);
  return names;
}

TEST(TemplateFiles, KeepsDocumentFilesOfTheFolderItselfInByteOrder) {
  test::TempDir dir;
  for (const char* name : {"alpha.kelvo", "Zeta.kelvo", "Bracket.KELVO", "hinge.long.kelvo", ".kelvo", "notes.txt",
                           "plain"}) {
    test::write_text(dir / name, "x");
  }
  fs::create_directory(dir / "folder.kelvo");
  test::write_text(dir / "folder.kelvo" / "inner.kelvo", "x");
  fs::create_symlink(dir / "alpha.kelvo", dir / "linked.kelvo");
  fs::create_symlink(dir / "missing.kelvo", dir / "dangling.kelvo");

  // Capitals sort before small letters in byte order, so Zeta precedes alpha. The extension
  // matches in any case and only the last one is cut, while the folder and the dangling link are
  // left out.
  EXPECT_EQ(template_names(dir.path()), (std::vector<std::string>{"Bracket", "Zeta", "alpha", "hinge.long", "linked"}));
  EXPECT_EQ(list_document_files(dir.path()).front().path, dir / "Bracket.KELVO");
}

TEST(TemplateFiles, AMissingEmptyOrFilePathListsNothing) {
  test::TempDir dir;
  test::write_text(dir / "a.kelvo", "x");
  EXPECT_TRUE(list_document_files("").empty());
  EXPECT_TRUE(list_document_files(dir / "absent").empty());
  EXPECT_TRUE(list_document_files(dir / "a.kelvo").empty());
}

TEST(TemplateFiles, LowerCasesOnlyAsciiLetters) {
  EXPECT_EQ(to_lower_ascii("AbZ.KELVO"), "abz.kelvo");
  // The four signs are the direct neighbours of A to Z and a to z, which catches a range that is
  // off by one.
  EXPECT_EQ(to_lower_ascii("\xC3\x84@[`{"), "\xC3\x84@[`{");
}

}  // namespace
}  // namespace kelvo
