// The words a hole or thread callout is read as, the bores a view sees end-on, and the rows a hole
// chart works out from them, on real bodies.
#include <gtest/gtest.h>

#include "dimension_fixture.hpp"
#include "drawing/callouts.hpp"
#include "drawing/hole_tables.hpp"
#include "drawing/view_chains.hpp"
#include "kelvo/entity_id.hpp"
#include "drawing/view_rows.hpp"
#include "drawing_frame/view_geometry_json.hpp"
#include "callout_words.hpp"

namespace kelvo::drawing {
namespace {

using testing::options;

// Checks hole wording in two stages: first from plain records with no model behind them, then from
// real bodies seen in a placed view. In the second stage the fixture's document gathers bodies,
// views and hole tables, so a test adds its bodies and places a view before it asks for holes. The
// body holes found for a view are passed, with the view's basis, to the function that adds bores.
// The chart test goes on to tables and their JSON, where tags, sizes and positions measured from
// an origin corner meet.
TEST(CalloutWords, AHoleStatesItsCountDiameterDepthOrThruAndHead) {
  // Head angles are held in radians, so 90 * degree is what must print as 90°.
  constexpr double degree = 0.017453292519943295;
  const auto hole = [](feature::HoleForm form) { return feature::HoleRecord{.form = form}; };
  struct Case {
    const char* what;
    feature::HoleRecord hole;
    // Picks THRU over the depth. The through rows still carry a depth (25 and 10) to show that it
    // is not printed.
    bool through;
    // Zero is a valid count and gives no prefix, the same as one.
    std::uint64_t count;
    std::string with_count;
    std::string single;
  };
  const std::vector<Case> cases = {
      {"counterbored, four holes",
       hole({.diameter = 6.6, .depth = 12, .head = feature::HoleHead::counterbore, .head_diameter = 11, .head_depth = 6.5}),
       false, 4, "4X \u23006.6 \u21a712 \u2334\u230011 \u21a76.5", "\u23006.6 \u21a712 \u2334\u230011 \u21a76.5"},
      {"counterbored through",
       hole({.diameter = 6.6, .depth = 25, .head = feature::HoleHead::counterbore, .head_diameter = 11, .head_depth = 6.5}),
       true, 2, "2X \u23006.6 THRU \u2334\u230011 \u21a76.5", "\u23006.6 THRU \u2334\u230011 \u21a76.5"},
      {"one plain hole has no count", hole({.diameter = 5, .depth = 12}), false, 1, "\u23005 \u21a712",
       "\u23005 \u21a712"},
      {"countersunk through",
       hole({.diameter = 6.6, .depth = 10, .head = feature::HoleHead::countersink, .head_diameter = 12.4,
             .head_angle = 90 * degree}),
       true, 2, "2X \u23006.6 THRU \u2335\u230012.4 \u00d7 90\u00b0", "\u23006.6 THRU \u2335\u230012.4 \u00d7 90\u00b0"},
      {"none held", hole({.diameter = 1.23456, .depth = 3}), false, 0, "\u23001.235 \u21a73", "\u23001.235 \u21a73"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(callout_hole_words(c.hole, c.through, c.count), c.with_count);
    // Asking with a count of one must give the same words less the prefix, whatever the row's own
    // count is.
    EXPECT_EQ(callout_hole_words(c.hole, c.through, 1), c.single);
  }
  EXPECT_EQ(callout_thread_words({.nominal = 6, .pitch = 1, .left_handed = true}, 1), "M6\u00d71-LH");
  EXPECT_EQ(callout_thread_words({.nominal = 8, .pitch = 1.25}, 2), "2X M8\u00d71.25");
  // A unified designation replaces the text built from the numbers: 6.35 and 1.27 appear nowhere
  // in the result.
  EXPECT_EQ(callout_thread_words({.nominal = 6.35, .pitch = 1.27, .unified = "1/4-20 UNC"}, 6), "6X 1/4-20 UNC");
  EXPECT_EQ(count_prefix(0), "");
  EXPECT_EQ(count_prefix(1), "");
  EXPECT_EQ(count_prefix(12), "12X ");
}

// A tapped hole names its thread and how far it runs, then, on its own line, its drill where the
// style writes it (ISO for a blind hole only, ASME always), then its head.
TEST(CalloutWords, ATappedHoleStatesItsThreadThenItsDrillThenItsHead) {
  constexpr double degree = 0.017453292519943295;
  const feature::ThreadSize m10{.nominal = 10, .pitch = 1.5};
  // These forms fill in the head alone; the drill size and the depth come from the tapped hole
  // that carries them.
  const feature::HoleForm counterbore{.head = feature::HoleHead::counterbore, .head_diameter = 16, .head_depth = 5};
  const feature::HoleForm countersink{.head = feature::HoleHead::countersink, .head_diameter = 12, .head_angle = 90 * degree};
  struct Case {
    const char* what;
    // Filled by position: thread size, drill diameter, depth, whether it goes through, and the
    // optional head.
    TappedHole hole;
    std::uint64_t count;
    std::string iso;
    std::string asme;
  };
  // The two styles differ in the through rows, where ASME adds the drill line: M10 through with an
  // 8.5 drill is one line in ISO and two in ASME. In the blind rows both texts are identical.
  const std::vector<Case> cases = {
      {"through", {m10, 8.5, 25, true, std::nullopt}, 4, "4X M10\u00d71.5 THRU", "4X M10\u00d71.5 THRU\n\u23008.5 THRU"},
      {"blind", {{.nominal = 8, .pitch = 1.25}, 6.8, 12, false, std::nullopt}, 2,
       "2X M8\u00d71.25 \u21a712\n\u23006.8 \u21a712", "2X M8\u00d71.25 \u21a712\n\u23006.8 \u21a712"},
      {"counterbored through", {m10, 8.5, 30, true, counterbore}, 1, "M10\u00d71.5 THRU\n\u2334\u230016 \u21a75",
       "M10\u00d71.5 THRU\n\u23008.5 THRU\n\u2334\u230016 \u21a75"},
      {"countersunk blind, left-handed", {{.nominal = 10, .pitch = 1.5, .left_handed = true}, 8.5, 15, false, countersink}, 3,
       "3X M10\u00d71.5-LH \u21a715\n\u23008.5 \u21a715\n\u2335\u230012 \u00d7 90\u00b0",
       "3X M10\u00d71.5-LH \u21a715\n\u23008.5 \u21a715\n\u2335\u230012 \u00d7 90\u00b0"},
      {"an inch thread", {{.nominal = 6.35, .pitch = 1.27, .unified = "1/4-20 UNC"}, 5.1054, 10, true, std::nullopt}, 1,
       "1/4-20 UNC THRU", "1/4-20 UNC THRU\n\u23005.105 THRU"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(callout_tapped_words(c.hole, c.count, CalloutStyle::iso), c.iso);
    EXPECT_EQ(callout_tapped_words(c.hole, c.count, CalloutStyle::asme), c.asme);
  }
}

// There is no zero digit, so the count rolls from Z (25) to AA (26), not to BA. One and two
// letters cover 26 + 676 = 702 sizes, numbers 0 to 701, which makes 702 the first with three
// letters.
TEST(HoleTags, SizesAreLetteredInBijectiveBase26) {
  const std::vector<std::pair<std::uint64_t, std::string>> cases = {
      {0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}, {702, "AAA"}};
  for (const auto& [k, letters] : cases) EXPECT_EQ(hole_tag_letters(k), letters) << k;
}

class HoleCharts : public testing::DimensionDrawing {
protected:
  // A reader that fails on every face and has no surface words, so the feature-hole check gets no
  // face geometry from it.
  FaceReader faces{.read = [](std::string_view, kernel::Face&) { return false; }, .surface_words = nullptr};

  // The view must already be placed on a sheet: the lookup result is dereferenced without a check.
  // First-angle projection is fixed for every test here.
  ViewBasis basis_of(const doc::View& view) {
    return view_basis_of(*doc::find_sheet_of_view(document, doc::id_of(view)), view, doc::ProjectionAngle::first);
  }
};

TEST_F(HoleCharts, ABoreIsListedOnceSeenEndOnAndNotFromTheSide) {
  add_body(testing::dimension_block(true));
  const doc::View& top = place(doc::ViewDirection::top);
  const std::vector<ViewHole> holes = view_holes_with_bores(document, top, basis_of(top), view_body_holes(document, top));
  ASSERT_EQ(holes.size(), 1u);
  EXPECT_EQ(holes[0].subject, "bore");
  // A bore cut straight into the body belongs to no feature, so the feature id is empty rather
  // than missing.
  EXPECT_EQ(holes[0].feature, "");
  EXPECT_EQ(holes[0].text, "\u230010 THRU");
  // With a lone bore there is no count to state, so both texts agree.
  EXPECT_EQ(holes[0].single_text, holes[0].text);
  EXPECT_NEAR(holes[0].x, 50, 1e-6);
  EXPECT_NEAR(holes[0].y, 25, 1e-6);
  // The face is given as an id in text; parsing it proves that it is well formed and names a face,
  // not an edge or a corner.
  const std::optional<doc::EntityId> face = doc::parse_entity_id(holes[0].face);
  ASSERT_TRUE(face && face->kind == doc::EntityKind::face) << holes[0].face;

  EXPECT_TRUE(view_feature_holes(document, top, basis_of(top), faces, view_body_holes(document, top)).empty())
      << "a bore is no feature's hole";
  // From the front the bore's axis lies across the line of sight, so the same bore is not listed.
  const doc::View& front = place(doc::ViewDirection::front);
  EXPECT_TRUE(view_holes_with_bores(document, front, basis_of(front), view_body_holes(document, front)).empty());
}

// Whether a bore goes through is read off the block as it is, at its walls' ends, whatever its
// length: four 100 x 50 x 20 blocks side by side, each bored at its middle.
TEST_F(HoleCharts, ABoreReadsThruOnlyWhereItOpensAtBothEnds) {
  // One drill cylinder along z. It may start below the block or end above it; only the part inside
  // the block removes material.
  struct Cut {
    double radius;
    double from;  // z
    double length;
  };
  struct Case {
    const char* what;
    std::vector<Cut> cuts;
    std::string words;
  };
  // The block spans z 0 to 20. A drill from 8 to 28 leaves a hole 12 deep although the cylinder is
  // 20 long, and one from -5 to 7 leaves 7. The stepped block is cut by radius 5 right through and
  // by radius 8 from 15 up, and reads by its narrow bore.
  const std::vector<Case> cases = {
      {"blind from the top, 12 deep", {{5, 8, 20}}, "\u230010 \u21a712"},
      {"blind from the bottom", {{5, -5, 12}}, "\u230010 \u21a77"},
      {"exactly the block's height", {{5, 0, 20}}, "\u230010 THRU"},
      {"stepped: wide at the top, narrow through", {{5, -5, 30}, {8, 15, 10}}, "\u230010 THRU"},
  };
  for (std::size_t k = 0; k < cases.size(); ++k) {
    // A pitch of 200 leaves a gap of 100 between blocks that are 100 long, so no block touches its
    // neighbour.
    const double x = 200.0 * static_cast<double>(k);
    kernel::KernelError error;
    kernel::Solid block = kernel::make_box({x, 0, 0}, 100, 50, 20, error);
    for (const Cut& cut : cases[k].cuts) {
      const kernel::Solid drill = kernel::make_cylinder({x + 50, 25, cut.from}, cut.radius, cut.length, error);
      block = kernel::combine_without_history(block, drill, kernel::combine_cut, error);
    }
    ASSERT_FALSE(error.reports_failure()) << error.message;
    add_body(std::move(block));
  }
  const doc::View& top = place(doc::ViewDirection::top);
  const std::vector<ViewHole> holes = view_holes_with_bores(document, top, basis_of(top), view_body_holes(document, top));
  // One hole for each block, so the stepped block must not list its wide part separately. Stopping
  // here also keeps the indexing below in range.
  ASSERT_EQ(holes.size(), cases.size());
  // Pairs hole k with case k, which relies on the holes being listed in the order the bodies were
  // added.
  for (std::size_t k = 0; k < cases.size(); ++k) EXPECT_EQ(holes[k].single_text, cases[k].words) << cases[k].what;
}

TEST_F(HoleCharts, RowsAreMeasuredFromTheOriginCornerAndBlankWhenItIsGone) {
  add_body(testing::dimension_block(true));
  // The number is kept, and the view is fetched again by it once both tables are in, so the charts
  // are read from the view as it then stands.
  const std::uint64_t top = place(doc::ViewDirection::top).number;
  // Seen from the top this corner sits at (0, 0), so the bore's offsets from it are simply 50 and
  // 25.
  const std::string origin = corner({0, 0, 20});
  doc::insert_hole_table(document, doc::ViewNumber{top}, origin, 10, 192, doc::TableGrowth::down, options());
  // The block has no corner 999. The table is still inserted, and the lost origin shows up when
  // the chart is worked out.
  doc::insert_hole_table(document, doc::ViewNumber{top}, "vx:1.999", 10, 100, doc::TableGrowth::down, options());
  const doc::View& charted = view(top);
  // One resolver serves both tables and the later view without a table.
  ReferenceResolver references(document);
  const json tables = hole_charts_json(view_hole_charts(document, charted, basis_of(charted), references));
  ASSERT_EQ(tables.size(), 2u);

  EXPECT_EQ(tables[0]["id"], "ht:1");
  EXPECT_EQ(tables[0]["dangling"], false);
  ASSERT_EQ(tables[0]["rows"].size(), 1u);
  const json& row = tables[0]["rows"][0];
  EXPECT_EQ(row["tag"], "A1");
  // In the chart JSON a missing feature is null, where the hole record above has an empty string.
  EXPECT_EQ(row["feature"], nullptr);
  EXPECT_EQ(row["subject"], "bore");
  EXPECT_NEAR(row["x"].get<double>(), 50, 1e-6);
  EXPECT_NEAR(row["y"].get<double>(), 25, 1e-6);
  EXPECT_EQ(row["cells"], (json{"A1", "50", "25", "\u230010 THRU"}));

  EXPECT_EQ(tables[1]["dangling"], true);
  EXPECT_EQ(tables[1]["originPoint"], nullptr);
  // Only what depends on the origin is lost: the position is null in the data and a question mark
  // in the cells.
  const json& blank = tables[1]["rows"][0];
  EXPECT_EQ(blank["x"], nullptr);
  EXPECT_EQ(blank["cells"], (json{"A1", "?", "?", "\u230010 THRU"})) << "tags and sizes stay";

  // Charts belong to the view that holds the tables: a second top view of the same body has none.
  const doc::View& plain = place(doc::ViewDirection::top);
  EXPECT_TRUE(view_hole_charts(document, plain, basis_of(plain), references).empty());
}

}  // namespace
}  // namespace kelvo::drawing
