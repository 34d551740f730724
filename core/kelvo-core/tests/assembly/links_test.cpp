// Link records, where their paths point, and the plan of a pack over real files.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "assembly/links.hpp"
#include "assembly/recipe.hpp"
#include "base/build_info.hpp"
#include "test_support.hpp"

namespace kelvo::assembly {
namespace {

namespace fs = std::filesystem;

journal::Record record(std::string command, json args, std::uint64_t feature = 0) {
  journal::Record r;
  r.command = std::move(command);
  r.args = std::move(args);
  r.feature = feature;
  return r;
}

// Has exactly the two arguments that make a record a link, `link` as a true boolean and `path` as
// text.
journal::Record linked(std::string path, std::uint64_t feature = 0) {
  return record("body.derive", {{"path", std::move(path)}, {"link", true}}, feature);
}

// A stand-in for the document file format: the records' command and args as a JSON array, and
// anything else no document.
PackRecipe stand_in_recipe(std::vector<journal::Record> records) {
  // The recipe carries its own writer. The plan calls it with the records once their paths point
  // into the pack, and the text it returns becomes the packed file.
  return pack_recipe(std::move(records), [](const std::vector<journal::Record>& pointed) {
    json list = json::array();
    // The feature number is not written, so a record read back has feature 0.
    for (const journal::Record& r : pointed) list.push_back({{"command", r.command}, {"args", r.args}});
    return list.dump();
  });
}

const PackCodec codec{[](std::string_view bytes) {
  ReadPart part;
  // With exceptions turned off, text that is no JSON gives a discarded value. That is no array
  // either, so both cases are reported as no document and nothing is thrown.
  json parsed = json::parse(bytes, nullptr, false);
  if (!parsed.is_array()) {
    part.document = false;
    return part;
  }
  std::vector<journal::Record> records;
  for (const json& op : parsed) records.push_back(record(op["command"], op["args"]));
  part.recipe = stand_in_recipe(std::move(records));
  return part;
}};

std::string document_linking(const std::vector<std::string>& paths) {
  // Each document starts with a record that is no link, so the plan has to skip records, and a
  // document without links still has content.
  json list = json::array({{{"command", "body.box"}, {"args", json::object()}}});
  for (const std::string& p : paths) list.push_back({{"command", "body.derive"}, {"args", {{"path", p}, {"link", true}}}});
  return list.dump();
}

// Lists the paths in record order. The leading box record has no path and adds nothing.
json stored_paths(const std::string& bytes) {
  json out = json::array();
  for (const json& op : json::parse(bytes)) {
    if (op["args"].contains("path")) out.push_back(op["args"]["path"]);
  }
  return out;
}

TEST(LinkRecords, OnlyTrueLinkWithPathIsALinkAndNamesFollowTheStoredText) {
  struct Case {
    json args;
    std::size_t rows;
    const char* name;
  };
  // The name is the last segment of the stored text, cut after either kind of slash, without its
  // last extension: "Bracket.left.kelvo" gives "Bracket.left". A leading dot starts no extension,
  // so ".hidden" stays whole. A `name` argument wins only if it is text and not empty.
  const Case cases[] = {
      {{{"link", true}, {"path", "lib/Bracket.left.kelvo"}}, 1, "Bracket.left"},
      {{{"link", true}, {"path", "sub\\x.kelvo"}}, 1, "x"},
      {{{"link", true}, {"path", "a/.hidden"}}, 1, ".hidden"},
      {{{"link", true}, {"path", "a/b.kelvo"}, {"name", ""}}, 1, "b"},
      {{{"link", true}, {"path", "a/b.kelvo"}, {"name", 7}}, 1, "b"},
      {{{"link", true}, {"path", "a/b.kelvo"}, {"name", "Cover"}}, 1, "Cover"},
      {{{"link", true}, {"path", ""}}, 0, ""},
      {{{"link", "true"}, {"path", "a.kelvo"}}, 0, ""},
      {{{"link", true}, {"path", 3}}, 0, ""},
      {{{"arguments", {{"link", true}, {"path", "a.kelvo"}}}}, 0, ""},  // a suppressed insert
  };
  for (const Case& c : cases) {
    // Each case goes through the same command, one that is not body.derive, so the arguments and
    // not the command decide what counts as a link.
    const std::vector<LinkRow> rows = link_rows(recipe_links({record("feature.suppressed", c.args)}), "/proj/asm.kelvo");
    ASSERT_EQ(rows.size(), c.rows) << c.args.dump();
    if (c.rows == 1) {
      EXPECT_EQ(rows[0].name, c.name) << c.args.dump();
    }
  }
}

TEST(LinkRecords, RowsResolveAgainstTheDocumentFileAndReportWhatIsThere) {
  test::TempDir dir;
  fs::create_directories(dir / "parts");
  test::write_text(dir / "parts" / "b.kelvo", "x");
  const fs::path document = dir / "asm.kelvo";
  const std::string folder = path_to_utf8(dir.path());
  // The box record in the middle gives no row, so four records become three rows and row 1 comes
  // from the third record.
  const std::vector<journal::Record> records{linked("parts/../parts/./b.kelvo", 4), record("body.box", {}),
                                             linked(folder + "/parts"), linked(folder + "/gone.kelvo", 6)};
  const std::vector<LinkRow> rows = link_rows(recipe_links(records), document);
  ASSERT_EQ(rows.size(), 3u);
  // The stored text is reported untouched, while `resolved` has its dots folded away.
  EXPECT_EQ(rows[0].path, "parts/../parts/./b.kelvo");
  EXPECT_EQ(rows[0].resolved, folder + "/parts/b.kelvo");
  EXPECT_EQ(rows[0].name, "b");
  EXPECT_EQ(rows[0].command, "body.derive");
  EXPECT_EQ(rows[0].feature, 4u);
  // An empty issue means the linked file is there.
  EXPECT_EQ(rows[0].issue, "");
  EXPECT_EQ(rows[1].resolved, folder + "/parts");  // absolute: the same text
  EXPECT_EQ(rows[1].issue, "INVALID_PATH");        // a folder
  EXPECT_EQ(rows[1].feature, 0u);
  // A missing file gets the same code as a folder.
  EXPECT_EQ(rows[2].issue, "INVALID_PATH");

  // A document without a file has no folder to resolve a relative path against. That has its own
  // code, and the resolved text stays empty.
  const std::vector<LinkRow> unsaved = link_rows(recipe_links({linked("parts/b.kelvo")}), fs::path());
  EXPECT_EQ(unsaved[0].resolved, "");
  EXPECT_EQ(unsaved[0].issue, "UNRESOLVED_PATH");
  // Worked out from the text alone, so /proj does not have to exist.
  EXPECT_EQ(resolve_path_text("/proj/asm.kelvo", "parts/../parts/./b.kelvo"), fs::path("/proj/parts/b.kelvo"));
}

TEST(LinkRecords, CountsOnlyExactStoredText) {
  const std::vector<journal::Record> records{linked("parts/a.kelvo"), linked("parts/a.kelvo"),
                                             linked("./parts/a.kelvo"), linked("Parts/a.kelvo")};
  const std::vector<RecipeLink> links = recipe_links(records);
  // "./parts/a.kelvo" leads to the same file but is a different text, so only the two identical
  // records count.
  EXPECT_EQ(count_links_to(links, "parts/a.kelvo"), 2u);
  EXPECT_EQ(count_links_to(links, "parts\\a.kelvo"), 0u);
  EXPECT_EQ(count_links_to(links, ""), 0u);
}

TEST(PackNames, SuffixesCollideWithoutRegardToAsciiCase) {
  // The set is carried from call to call, and each call adds the name it hands out. That is why
  // the second bracket gets -2 and the third -3. It starts with the name of the pack's own file.
  std::set<std::string> used{"out.kelvo"};
  EXPECT_EQ(unique_pack_name("/a/bracket.kelvo", used), "bracket.kelvo");
  // The name keeps its capitals although the comparison ignores them, and the suffix goes before
  // the extension.
  EXPECT_EQ(unique_pack_name("/b/Bracket.kelvo", used), "Bracket-2.kelvo");
  EXPECT_EQ(unique_pack_name("/c/bracket.kelvo", used), "bracket-3.kelvo");
  EXPECT_EQ(unique_pack_name("/d/OUT.kelvo", used), "OUT-2.kelvo");
  EXPECT_EQ(unique_pack_name("/e/plain", used), "plain");
  EXPECT_EQ(unique_pack_name("/f/plain", used), "plain-2");
  EXPECT_EQ(unique_pack_name("/g/.kelvo", used), ".kelvo");
  // A name that is only a dot and letters has no extension, so the suffix goes at the end.
  EXPECT_EQ(unique_pack_name("/h/.kelvo", used), ".kelvo-2");
}

struct PackFolders : ::testing::Test {
  // Must stay the first member: a, b and out are built from it in the order of declaration.
  test::TempDir dir;
  fs::path a = dir / "a";
  fs::path b = dir / "b";
  fs::path out = dir / "out";
  void SetUp() override {
    for (const fs::path& p : {a, b, out}) fs::create_directories(p);
  }
  PackDocument document(std::vector<journal::Record> records) {
    // The document's own file is only named and not written to disk. Its records come from memory,
    // and the path serves to resolve relative links.
    return {stand_in_recipe(std::move(records)), dir / "asm.kelvo"};
  }
};

TEST_F(PackFolders, SameFileOnceNamesSuffixedAndCyclesEnd) {
  // The two bracket files link each other, so a walk that did not remember the files it had seen
  // would not end.
  test::write_text(a / "bracket.kelvo", document_linking({"../b/bracket.kelvo"}));
  test::write_text(b / "bracket.kelvo", document_linking({"../a/bracket.kelvo", "../a/leaf.kelvo"}));
  const std::string leaf = document_linking({});
  test::write_text(a / "leaf.kelvo", leaf);
  const PackPlan plan =
      plan_pack(document({linked("a/bracket.kelvo"), linked("./a/../a/bracket.kelvo"), linked("b/bracket.kelvo")}),
                out / "out.kelvo", codec);
  ASSERT_TRUE(plan.issues.empty());
  // The document comes first and then three parts, although the links inside and outside the parts
  // name them more often than that.
  ASSERT_EQ(plan.files.size(), 4u);
  EXPECT_EQ(plan.files[0].target, out / "out.kelvo");
  // The first two links spell the same file differently and get one packed name. The third is
  // another file with the same name and gets the suffix.
  EXPECT_EQ(stored_paths(plan.files[0].bytes), json({"bracket.kelvo", "bracket.kelvo", "bracket-2.kelvo"}));
  EXPECT_EQ(plan.files[1].target, out / "bracket.kelvo");
  EXPECT_EQ(stored_paths(plan.files[1].bytes), json({"bracket-2.kelvo"}));
  EXPECT_EQ(stored_paths(plan.files[2].bytes), json({"bracket.kelvo", "leaf.kelvo"}));
  EXPECT_EQ(plan.files[3].target, out / "leaf.kelvo");
  EXPECT_EQ(plan.files[3].bytes, leaf);  // a part that links nothing: its bytes as read
  // The document itself is not among the parts, so parts[1] belongs to files[2].
  EXPECT_EQ(plan.parts.size(), 3u);
  EXPECT_EQ(plan.parts[1].copied_as, "bracket-2.kelvo");
  EXPECT_EQ(plan.parts[1].from, path_to_utf8(b / "bracket.kelvo"));
  EXPECT_TRUE(destination_over_source(plan).empty());
}

TEST_F(PackFolders, EveryUnavailableLinkOfTheFirstFailingRecipeIsListedAndNothingPlanned) {
  test::write_text(a / "p.kelvo", document_linking({}));
  const PackPlan plan =
      plan_pack(document({linked("gone.kelvo"), linked("a/p.kelvo"), linked(path_to_utf8(dir / "a"))}),
                out / "out.kelvo", codec);
  // A single unavailable link empties the whole plan, even though a/p.kelvo could have been
  // packed.
  EXPECT_TRUE(plan.files.empty());
  ASSERT_EQ(plan.issues.size(), 2u);
  EXPECT_EQ(plan.issues[0].path, "gone.kelvo");
  EXPECT_EQ(plan.issues[0].resolved, path_to_utf8(dir / "gone.kelvo"));
  EXPECT_EQ(plan.issues[1].code, "INVALID_PATH");

  PackDocument unsaved = document({linked("gone.kelvo"), linked("a/p.kelvo")});
  // Without a file, a/p.kelvo cannot be resolved either, although it exists, so both links are
  // listed.
  unsaved.file.clear();
  const PackPlan none = plan_pack(unsaved, out / "out.kelvo", codec);
  ASSERT_EQ(none.issues.size(), 2u);
  EXPECT_EQ(none.issues[0].code, "UNRESOLVED_PATH");
  EXPECT_EQ(none.issues[0].resolved, "");
}

TEST_F(PackFolders, PartsThatAreNoDocumentOrLinkOnwardBrokenStopThePlan) {
  test::write_text(a / "junk.kelvo", "not json");
  const PackPlan junk = plan_pack(document({linked("a/junk.kelvo")}), out / "out.kelvo", codec);
  // A part that exists but cannot be read as a document is reported here and not among the issues.
  // The flag below tells it apart from one that is too large.
  EXPECT_EQ(junk.failed_part_path, path_to_utf8(a / "junk.kelvo"));
  EXPECT_FALSE(junk.failed_part_too_large);

  test::write_text(a / "p.kelvo", document_linking({"missing.kelvo"}));
  const PackPlan deep = plan_pack(document({linked("a/p.kelvo")}), out / "out.kelvo", codec);
  ASSERT_EQ(deep.issues.size(), 1u);
  // A part's links resolve against the part's own folder, so the missing file is looked for in a
  // and not beside asm.kelvo.
  EXPECT_EQ(deep.issues[0].resolved, path_to_utf8(a / "missing.kelvo"));
}

TEST_F(PackFolders, APackOverAFileItReadsIsFound) {
  test::write_text(a / "p.kelvo", document_linking({}));
  // Into the folder of a linked part, and over the document's own file through a link to its folder.
  const PackPlan beside = plan_pack(document({linked("a/p.kelvo")}), a / "out.kelvo", codec);
  // The part would be packed under its own name into the folder it was read from, so its target is
  // its source.
  EXPECT_EQ(destination_over_source(beside), a / "p.kelvo");
  fs::create_directory_symlink(dir.path(), dir / "same");
  const PackPlan own = plan_pack(document({}), dir / "same" / "asm.kelvo", codec);
  // Both spellings mean one file, but only after the folder link is followed, so comparing the
  // texts would miss it. The answer keeps the spelling of the target.
  EXPECT_EQ(destination_over_source(own), dir / "same" / "asm.kelvo");
  // The target's own name is taken first, so a part of that name gets the suffix.
  test::write_text(b / "out.kelvo", document_linking({}));
  const PackPlan named = plan_pack(document({linked("b/out.kelvo")}), out / "out.kelvo", codec);
  EXPECT_EQ(named.parts[0].copied_as, "out-2.kelvo");
}

// Stored paths and linked files as a crafted document may hold them: odd separators, dots, bytes
// that are no UTF-8, files that are no documents and links that point back. Every plan ends,
// cleanly refused or made, and a made plan writes only inside the pack folder.
TEST_F(PackFolders, CraftedPathsAndPartsAreRefusedOrPlannedNeverMore) {
  const std::vector<std::string> pieces = {"a", "b", "..", ".", "", "/", "\\", "bracket.kelvo", "x.kelvo",
                                           "\xff\xfe", "~", "a/../../..", "%00"};
  // This part links itself and x.kelvo, which links back, so even the rounds that can be planned
  // walk through cycles.
  test::write_text(a / "bracket.kelvo", document_linking({"x.kelvo", "bracket.kelvo"}));
  test::write_text(b / "x.kelvo", "{");
  const std::vector<std::string> real = {"a/bracket.kelvo", "./a/../a/x.kelvo", path_to_utf8(a / "x.kelvo")};
  test::write_text(a / "x.kelvo", document_linking({"../a/bracket.kelvo"}));
  // The fixed seed gives the same 200 rounds on every run, so a round number in a failure can be
  // reproduced.
  test::SeededChoices choose(0x5eed);
  int planned = 0;
  for (int round = 0; round < 200; ++round) {
    std::vector<journal::Record> records;
    const std::uint64_t links = 1 + choose.below(4);
    for (std::uint64_t i = 0; i < links; ++i) {
      // Two links in three are taken from the real ones, so that enough rounds consist only of
      // good links and reach a finished plan.
      if (choose.below(3) != 0) {
        records.push_back(linked(real[choose.below(real.size())]));
        continue;
      }
      // One built path in three starts at the test folder, which covers absolute paths as well as
      // relative ones.
      std::string path = choose.below(3) == 0 ? path_to_utf8(dir.path()) + "/" : std::string();
      for (std::uint64_t k = 0, n = 1 + choose.below(4); k < n; ++k) {
        path += pieces[choose.below(pieces.size())];
        if (choose.below(2) == 0) path += "/";
      }
      records.push_back(linked(path));
    }
    PackPlan plan;
    ASSERT_NO_THROW(plan = plan_pack(document(records), out / "out.kelvo", codec)) << round;
    // Checked before refused rounds are skipped, so it holds for every plan. The parent has to be
    // the pack folder itself and not a folder below it.
    for (const PackFile& file : plan.files) EXPECT_EQ(file.target.parent_path(), out) << round;
    if (!plan.issues.empty() || !plan.failed_part_path.empty()) continue;
    // Each part is written once, and the document adds one file more.
    EXPECT_EQ(plan.files.size(), plan.parts.size() + 1) << round;
    ++planned;
  }
  EXPECT_GT(planned, 0);  // the walk was reached, not only refused
}

}  // namespace
}  // namespace kelvo::assembly
