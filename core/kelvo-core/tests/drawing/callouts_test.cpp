// The words a hole or thread callout is read as, the bores a view sees end-on, and the rows a hole
// chart works out from them, on real bodies.
#include <gtest/gtest.h>

#include "dimension_fixture.hpp"
#include "drawing/callouts.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/view_chains.hpp"
#include "kelvo/entity_id.hpp"
#include "drawing_frame/view_rows.hpp"
#include "callout_words.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

TEST(CalloutWords, AHoleStatesItsCountDiameterDepthAndHead) {
  struct Case {
    const char* what;
    json args;
    std::uint64_t count;
    std::string with_count;
    std::string single;
  };
  const std::vector<Case> cases = {
      {"counterbored, four holes",
       {{"diameter", 6.6}, {"depth", -12}, {"head", "counterbore"},
        {"headDiameter", 11}, {"headDepth", 6.5}},
       4,
       "4X \u23006.6 \u21a712 \u2334\u230011 \u21a76.5", "\u23006.6 \u21a712 \u2334\u230011 \u21a76.5"},
      {"one plain hole has no count", {{"diameter", 5}, {"depth", 12}}, 1, "\u23005 \u21a712",
       "\u23005 \u21a712"},
      {"countersunk",
       {{"diameter", 6.6}, {"depth", 10}, {"head", "countersink"}, {"headDiameter", 12.4},
        {"headAngle", 90}},
       2,
       "2X \u23006.6 \u21a710 \u2335\u230012.4 \u00d7 90\u00b0", "\u23006.6 \u21a710 \u2335\u230012.4 \u00d7 90\u00b0"},
      {"none held and an unknown head", {{"diameter", 1.23456}, {"depth", 3}, {"head", "flare"}}, 0, "\u23001.235 \u21a73",
       "\u23001.235 \u21a73"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(callout_hole_words(c.args, c.count), c.with_count);
    EXPECT_EQ(callout_hole_words(c.args, 1), c.single);
  }
  EXPECT_EQ(callout_thread_words({{"pitch", 1}, {"handedness", "left"}}, 6, 1), "M6\u00d71-LH");
  EXPECT_EQ(callout_thread_words({{"pitch", 1.25}, {"handedness", "right"}}, 8, 2),
            "2X M8\u00d71.25");
  EXPECT_EQ(callout_thread_words({{"pitch", 1.25}}, 8, 0), "M8\u00d71.25");
  EXPECT_EQ(count_prefix(0), "");
  EXPECT_EQ(count_prefix(1), "");
  EXPECT_EQ(count_prefix(12), "12X ");
}

TEST(HoleTags, SizesAreLetteredInBijectiveBase26) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [k, letters] : cases) EXPECT_EQ(hole_tag_letters(k), letters) << k;
}

class HoleCharts : public testing::DimensionDrawing {
protected:
  FaceReader faces{.read = [](std::string_view, kernel::Face&) { return false; }, .surface_words = nullptr};

  ViewBasis basis_of(const doc::View& view) {
    return view_basis_of(*doc::find_sheet_of_view(document, doc::id_of(view)), view, doc::ProjectionAngle::first);
  }
};

TEST_F(HoleCharts, AThroughBoreIsListedOnceSeenEndOnAndNotFromTheSide) {
  add_body(testing::dimension_block(true));
  const doc::View& top = place(doc::ViewDirection::top);
  const std::vector<ViewHole> holes =
      view_holes_with_bores(document, top, basis_of(top), faces, view_body_holes(document, top));
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_EQ(holes[0].subject, "bore");
  EXPECT_EQ(holes[0].feature, "");
  EXPECT_EQ(holes[0].text, "\u230010 \u21a720");
  EXPECT_EQ(holes[0].single_text, holes[0].text);
  EXPECT_NEAR(holes[0].x, 50, 1e-6);
  EXPECT_NEAR(holes[0].y, 25, 1e-6);
  const std::optional<doc::EntityId> face = doc::parse_entity_id(holes[0].face);
  ASSERT_TRUE(face && face->kind == doc::EntityKind::face) << holes[0].face;

  EXPECT_TRUE(view_holes_json(document, top, basis_of(top), faces).empty()) << "a bore is no feature's hole";
  const doc::View& front = place(doc::ViewDirection::front);
  EXPECT_TRUE(
      view_holes_with_bores(document, front, basis_of(front), faces, view_body_holes(document, front)).empty());
}

TEST_F(HoleCharts, RowsAreMeasuredFromTheOriginCornerAndBlankWhenItIsGone) {
  add_body(testing::dimension_block(true));
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  const std::string origin = corner({0, 0, 20});
  doc::insert_hole_table(document, doc::ViewNumber{top}, origin, 10, 192, doc::TableGrowth::down, options());
  doc::insert_hole_table(document, doc::ViewNumber{top}, "vx:1.999", 10, 100, doc::TableGrowth::down, options());
  const doc::View& charted = view(top);
  ReferenceResolver references(document);
  const json tables = view_hole_tables_json(document, charted, basis_of(charted), faces, references);
  ASSERT_EQ(tables.size(), 2u);

  EXPECT_EQ(tables[0]["id"], "ht:1");
  EXPECT_EQ(tables[0]["dangling"], false);
  ASSERT_EQ(tables[0]["rows"].size(), 1u);
  const json& row = tables[0]["rows"][0];
  EXPECT_EQ(row["tag"], "A1");
  EXPECT_EQ(row["feature"], nullptr);
  EXPECT_EQ(row["subject"], "bore");
  EXPECT_NEAR(row["x"].get<double>(), 50, 1e-6);
  EXPECT_NEAR(row["y"].get<double>(), 25, 1e-6);
  EXPECT_EQ(row["cells"], (json{"A1", "50", "25", "\u230010 \u21a720"}));

  EXPECT_EQ(tables[1]["dangling"], true);
  EXPECT_EQ(tables[1]["originPoint"], nullptr);
  const json& blank = tables[1]["rows"][0];
  EXPECT_EQ(blank["x"], nullptr);
  EXPECT_EQ(blank["cells"], (json{"A1", "?", "?", "\u230010 \u21a720"})) << "tags and sizes stay";

  const doc::View& plain = place(doc::ViewDirection::top);
  EXPECT_EQ(view_hole_tables_json(document, plain, basis_of(plain), faces, references), json::array());
}

}  // namespace
}  // namespace kelvo::drawing
