// Parts lists, revision tables and title blocks as every reader sees them, the title block's
// derived cells worked out afresh from the document.
#include <gtest/gtest.h>

#include <set>

#include "document/drawing_steps.hpp"
#include "drawing_frame/drawing_json.hpp"
#include "drawing/sheet_tables.hpp"
#include "step_options.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// The three text helpers are pinned by value here because the title block's scale and size cells,
// checked further down, show the same texts.
TEST(SheetTables, TextsOfScalesSizesAndNumbers) {
  // A scale below 1 is told by its inverse, rounded to three decimals with trailing zeros dropped:
  // 0.4 gives 1 / 0.4 = 2.5 and "1:2.5", 0.3 gives "1:3.333", and 1.0 / 3 comes out as a plain
  // "1:3". Zero and negative scales have no ratio to tell and read "1:1".
  const std::pair<double, const char*> scales[] = {{1, "1:1"},     {0.5, "1:2"}, {2.5, "2.5:1"}, {0.4, "1:2.5"},
                                                   {0.3, "1:3.333"}, {1.0 / 3, "1:3"}, {0, "1:1"},   {-1, "1:1"}};
  for (const auto& [scale, text] : scales) EXPECT_EQ(scale_text(scale), text) << scale;
  EXPECT_EQ(format_fixed3(1234.5678), "1234.568");
  // Rounding to three decimals leaves 0.000, and the zeros and the point are then dropped, so a
  // tiny value reads "0" and 2.0 reads "2".
  EXPECT_EQ(format_fixed3(0.0004), "0");
  EXPECT_EQ(format_fixed3(2.0), "2");
  EXPECT_EQ(sheet_size_text(420, 297), "A3");
  // A named size is found in either orientation and within a small tolerance: this sheet is A3
  // turned upright and 0.0000005 too tall.
  EXPECT_EQ(sheet_size_text(297, 420.0000005), "A3");
  EXPECT_EQ(sheet_size_text(279.4, 215.9), "ANSI A");
  // A size with no name falls back to its two measures in the order given, written with the same
  // trimmed decimals.
  EXPECT_EQ(sheet_size_text(100, 50.25), "100 x 50.25");
}

TEST(SheetTables, TableJsonCarriesTheLayoutItsColumnsAreDrawnTo) {
  doc::BomTable bom{1, 10, 20, static_cast<doc::BomMode>(7), doc::TableGrowth::down,
                    {"item", "custom.finish", "custom.", "Item"}};
  const json written = bom_table_to_json(bom);
  EXPECT_EQ(written["mode"], "partsOnly");
  EXPECT_EQ(written["direction"], "down");
  // A known key brings its own label and width. A "custom." key is labelled by what follows the
  // prefix, and where nothing follows, the whole key stands as the label. Keys are matched by
  // case, so "Item" is not "item" and gets the key as its label and the width of 30.
  EXPECT_EQ(written["layout"]["columns"],
            (json::array({{{"key", "item"}, {"label", "ITEM"}, {"width", 12.0}},
                          {{"key", "custom.finish"}, {"label", "finish"}, {"width", 30.0}},
                          {{"key", "custom."}, {"label", "custom."}, {"width", 30.0}},
                          {{"key", "Item"}, {"label", "Item"}, {"width", 30.0}}})));
  // The JSON library compares 8 and 8.0 as equal, so an integer would slip through a comparison of
  // values; the type is checked by itself.
  EXPECT_TRUE(written["layout"]["rowHeight"].is_number_float());
  doc::RevisionTable revisions{1, 0, 0, doc::TableGrowth::up, {{"", "A", "First", "", ""}}};
  const json table = revision_table_to_json(revisions);
  // The row's initializer runs zone, rev, description, date, approved, and empty fields are
  // written as empty texts instead of being left out.
  EXPECT_EQ(table["rows"][0],
            (json{{"zone", ""}, {"rev", "A"}, {"description", "First"}, {"date", ""}, {"approved", ""}}));
  EXPECT_EQ(table["layout"]["columns"].size(), 5u);
  EXPECT_EQ(table["layout"]["columns"][2], (json{{"key", "description"}, {"label", "DESCRIPTION"}, {"width", 80.0}}));
}

TEST(SheetTables, TitleBlockCellsAreDerivedOnEveryRead) {
  doc::Document document("Bracket", "mm");
  doc::add_drawing(document, "", doc::DraftingStandard::iso, doc::ProjectionAngle::first, options());
  // Three sheets of A3 size at scale 0.5 give the cells something to derive: the second sheet has
  // to read "2 OF 3", "A3" and "1:2".
  for (int i = 0; i < 3; ++i) doc::add_sheet(document, doc::DrawingNumber{1}, {"", 420, 297, 0.5}, options());
  doc::insert_title_block(document, doc::SheetNumber{2}, 230, 10, "Acme", "", "", "", "", options());
  doc::insert_revision_table(document, doc::SheetNumber{2}, 0, 0, doc::TableGrowth::up, {}, options());
  // Of this table's two rows the last one, "B", is the sheet's current revision.
  doc::insert_revision_table(document, doc::SheetNumber{2}, 0, 50, doc::TableGrowth::up,
                             {{"", "A", "First", "", ""}, {"", "B", "Second", "", ""}}, options());
  // The document's own revision differs from both rows, so the rev cell shows which source it was
  // read from.
  document.metadata().revision = "Z";
  document.metadata().partNumber = "BR-1";
  // The sheet is written to JSON again on each call, so the same lambda shows the cells before and
  // after the document changes. Keying by the cell's key folds duplicates together, which lets the
  // count of 13 below vouch for distinct keys as well.
  const auto cells = [&document] {
    const json sheet = sheet_to_json(document, *doc::find_sheet(document, "sh:2"));
    std::map<std::string, json> by_key;
    for (const json& cell : sheet["titleBlock"]["cells"]) by_key[cell["key"]] = cell;
    return by_key;
  };
  std::map<std::string, json> read = cells();
  ASSERT_EQ(read.size(), 13u);
  EXPECT_EQ(read["sheet"]["value"], "2 OF 3");
  EXPECT_EQ(read["projection"]["value"], "FIRST ANGLE");
  EXPECT_EQ(read["company"]["label"], "LEGAL OWNER");
  EXPECT_EQ(read["company"]["value"], "Acme");
  EXPECT_EQ(read["title"]["value"], "Bracket");
  EXPECT_EQ(read["rev"]["value"], "B") << "an empty first table is passed over";
  EXPECT_EQ(read["partNumber"]["value"], "BR-1");
  EXPECT_EQ(read["size"]["value"], "A3");
  EXPECT_EQ(read["scale"]["value"], "1:2");
  // The cells' areas have to add up to the block's 180 by 42, which is 7560. The comparison is
  // exact, so a cell a fraction too narrow fails it.
  double area = 0;
  std::set<std::string> stored;
  for (const auto& [key, cell] : read) {
    area += cell["width"].get<double>() * cell["height"].get<double>();
    if (cell["stored"]) stored.insert(key);
  }
  EXPECT_EQ(area, 180.0 * 42.0);
  // These five are the words kept in the block itself; the other eight cells are worked out from
  // the document, the sheet and the drawing.
  EXPECT_EQ(stored, (std::set<std::string>{"company", "drawn", "checked", "approved", "date"}));

  // A description takes the title cell over from the document's name.
  document.metadata().description = "Mounting bracket";
  // The rows are given as an empty list, which clears them, while the other fields are not given
  // at all. With both tables empty the rev cell falls back to the metadata's "Z".
  doc::set_revision_table(document, doc::RevisionTableNumber{2}, std::nullopt, std::nullopt, std::nullopt, std::vector<doc::RevisionRow>{},
                          options());
  read = cells();
  EXPECT_EQ(read["title"]["value"], "Mounting bracket");
  EXPECT_EQ(read["rev"]["value"], "Z");
}

TEST(SheetTables, EachCellKeyReadsItsOwnSourceAndNoOtherKeyReadsAnything) {
  // Each source below holds a different text, so a key that read its neighbour's field would show
  // up as a wrong value.
  const doc::TitleBlock block{1, 0, 0, "Acme", "AB", "CD", "EF", "2026-09-05"};
  doc::PartMetadata metadata;
  metadata.partNumber = "BR-1";
  metadata.material = "6061-T6";
  doc::Sheet sheet;
  sheet.width = 100;
  sheet.height = 50.25;
  sheet.scale = 1.0 / 3;
  // The rev, the projection and the sheet count arrive as finished texts; the size and the scale
  // are still worked out from the sheet, here "100 x 50.25" and "1:3".
  const TitleBlockCellSources sources{block, "Bracket", metadata, "C", sheet, "THIRD ANGLE", "2 OF 3"};
  // The last three keys miss "title" by a capital, by a trailing space and by being empty. None is
  // trimmed or folded to a match; they read as empty text.
  const std::pair<const char*, const char*> cells[] = {
      {"company", "Acme"},     {"title", "Bracket"},   {"drawn", "AB"},           {"checked", "CD"},
      {"approved", "EF"},      {"partNumber", "BR-1"}, {"rev", "C"},              {"date", "2026-09-05"},
      {"material", "6061-T6"}, {"size", "100 x 50.25"}, {"scale", "1:3"},         {"projection", "THIRD ANGLE"},
      {"sheet", "2 OF 3"},     {"Title", ""},          {"title ", ""},            {"", ""},
  };
  for (const auto& [key, value] : cells) EXPECT_EQ(title_block_cell_value(sources, key), value) << key;
}

}  // namespace
}  // namespace kelvo::drawing
