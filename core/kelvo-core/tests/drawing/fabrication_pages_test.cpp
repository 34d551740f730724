// The fabrication pages laid out from real shapes: the quote's pictures at one rounded-down scale in
// their slots with its figures, title block and footer, and the booklet's cover, step pages at one
// shared scale and origin with the step's own lines in amber, and its exploded page.
#include <gtest/gtest.h>

#include <limits>

#include "drawing/fabrication_pages.hpp"
#include "drawing/view_frames.hpp"
#include "kernel/primitives.hpp"

namespace kelvo::drawing {
namespace {

kernel::Solid box(double x, double y, double z) {
  kernel::KernelError error;
  kernel::Solid solid = kernel::make_box({0, 0, 0}, x, y, z, error);
  EXPECT_FALSE(error.reports_failure());
  return solid;
}

Vec2 centre_on_sheet(const SceneView& view, const plot::PageBox& bounds) {
  return {view.x + view.scale * (bounds.min_x + bounds.max_x) / 2, view.y + view.scale * (bounds.min_y + bounds.max_y) / 2};
}

TEST(FabricationPages, ScalesRoundDownToOneTwoOrFive) {
  struct Case {
    double x;
    double scale;
  } cases[] = {{0.37, 0.2}, {3.9, 2},      {7, 5},       {12, 10}, {1, 1},  {1000, 1000},
               {0.05, 0.05}, {0.001, 0.001}, {0, 1},     {-3, 1},  {std::numeric_limits<double>::infinity(), 1},
               {std::numeric_limits<double>::quiet_NaN(), 1}};
  for (const Case& c : cases) EXPECT_DOUBLE_EQ(nice_scale(c.x), c.scale) << c.x;
}

TEST(FabricationPages, AQuoteDrawsItsPicturesAtOneScaleInTheirSlots) {
  const kernel::Solid part = box(100, 40, 10);
  const std::vector<QuotePicture> pictures = quote_pictures(part, true);
  ASSERT_EQ(pictures.size(), 4u);
  EXPECT_EQ(pictures[3].name, "Right");
  EXPECT_EQ(quote_pictures(part, false).size(), 3u);

  QuotePage page{"Lid", true, "2026-12-29", "bd:1", false, {{{"Body", "Lid (bd:1)"}, 0}}, "travel, retraction"};
  const QuoteSheet quote = quote_sheet(pictures, std::nullopt, page);
  EXPECT_EQ(quote.views, (std::vector<std::string>{"Isometric", "Front", "Top", "Right"}));
  const SheetScene& scene = quote.sheet.scene;
  EXPECT_EQ(scene.width, 297);
  EXPECT_EQ(scene.height, 210);
  ASSERT_EQ(scene.views.size(), 4u);
  // The 100 mm front fits 75 mm at 0.75, rounded down to 1:2 for every picture.
  const Vec2 slots[] = {{50.5, 143}, {131.5, 143}, {50.5, 64}, {131.5, 64}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_DOUBLE_EQ(scene.views[i].scale, 0.5) << i;
    EXPECT_EQ(scene.views[i].caption, pictures[i].name + " 1:2");
    const Vec2 centre = centre_on_sheet(scene.views[i], pictures[i].bounds);
    EXPECT_NEAR(centre.x, slots[i].x, 1e-9);
    EXPECT_NEAR(centre.y, slots[i].y, 1e-9);
    EXPECT_FALSE(scene.views[i].hidden_lines || scene.views[i].tangent_edges);
  }
  ASSERT_EQ(scene.tables.size(), 1u);
  EXPECT_EQ(scene.tables[0].x, 180);
  EXPECT_EQ(scene.tables[0].y, 173);
  EXPECT_FALSE(scene.tables[0].grows_up);
  EXPECT_EQ(scene.tables[0].row_height, 7);
  ASSERT_EQ(scene.title_blocks.size(), 1u);
  EXPECT_EQ(scene.title_blocks[0].cells[1].value, "3D print (filament)");
  ASSERT_EQ(quote.sheet.texts.size(), 2u);
  EXPECT_EQ(quote.sheet.texts[1].text, "Not counted: travel, retraction.");
  EXPECT_EQ(quote.sheet.texts[1].y, 9);

  // A folded part's blank takes the fourth slot at its own scale.
  std::vector<QuotePicture> folded = quote_pictures(part, false);
  const QuotePicture blank = quote_picture("Flat pattern", folded[1].lines);
  const QuoteSheet sheet_metal = quote_sheet(folded, blank, {"Lid", false, "d", "bd:1", false, {}, "material"});
  EXPECT_EQ(sheet_metal.views.back(), "Flat pattern");
  EXPECT_NEAR(centre_on_sheet(sheet_metal.sheet.scene.views[3], blank.bounds).x, 131.5, 1e-9);
  // Without a picture beside it the blank is left out, and the page says why there are none.
  const QuoteSheet scan = quote_sheet({}, blank, {"Scan", true, "d", "bd:2", true, {}, "travel"});
  EXPECT_TRUE(scan.views.empty());
  EXPECT_TRUE(scan.sheet.scene.views.empty());
  EXPECT_EQ(scan.sheet.texts[0].text, "No pictures: bd:2 is a mesh body (a scan), which has no edges to draw.");
  EXPECT_EQ(scan.sheet.texts[0].x, 14);
  EXPECT_EQ(scan.sheet.texts[0].y, 104);
}

kernel::MarkedViewCurves marked_view(const std::vector<kernel::MarkedBody>& bodies) {
  kernel::KernelError error;
  kernel::MarkedViewCurves curves =
      kernel::project_marked_view(bodies, view_frame_at_origin(standard_view_basis(doc::ViewDirection::isometric)), error);
  EXPECT_FALSE(error.reports_failure());
  return curves;
}

TEST(FabricationPages, BookletStepsShareOneScaleAndOrigin) {
  const kernel::Solid small = box(10, 10, 10);
  const kernel::Solid large = box(40, 10, 10);
  std::vector<BookletStep> steps{{"Box 1", {}, marked_view({{&small, {0, 1, 2, 3, 4, 5}}})},
                                 {"Box 2", {"holds the lid"}, marked_view({{&small, {}}, {&large, {0}}})}};
  BookletCover cover{marked_view({{&small, {}}, {&large, {}}}), {{{"1", "Box 1", "-"}, 0}}};
  const BookletPages pages = booklet_pages({"Part", "2026-12-29"}, cover, steps, BookletExploded{"Apart", "ex:1", std::nullopt});
  ASSERT_EQ(pages.sheets.size(), 4u);
  EXPECT_EQ(pages.sheets[0].texts[0].text,
            "2 steps follow, one a page. What each step makes is drawn in amber. The last page shows it pulled apart.");
  ASSERT_EQ(pages.sheets[0].scene.views.size(), 1u);
  EXPECT_TRUE(pages.sheets[0].scene.views[0].caption.starts_with("The finished part "));
  EXPECT_EQ(pages.sheets[0].scene.tables[0].columns.size(), 3u);
  const SceneView& first = pages.sheets[1].scene.views[0];
  const SceneView& second = pages.sheets[2].scene.views[0];
  EXPECT_EQ(first.x, second.x);
  EXPECT_EQ(first.y, second.y);
  EXPECT_EQ(first.scale, pages.step_scale);
  EXPECT_EQ(second.scale, pages.step_scale);
  // The first step made all of its box: nothing thin, all amber. The second drew the rest thin.
  EXPECT_TRUE(first.tangent.empty());
  EXPECT_FALSE(pages.sheets[1].strokes.empty());
  for (const plot::PlotCurve& stroke : pages.sheets[1].strokes) EXPECT_EQ(stroke.highlight, 1);
  EXPECT_FALSE(second.tangent.empty());
  EXPECT_TRUE(second.tangent_edges);
  EXPECT_TRUE(second.visible.empty());
  EXPECT_EQ(pages.sheets[1].texts[0].text, "Step 1 of 2: Box 1");
  EXPECT_EQ(pages.sheets[2].texts[1].text, "holds the lid");
  EXPECT_EQ(pages.sheets[2].texts[1].y, 27.5);
  EXPECT_EQ(pages.sheets[2].texts.back().align, 2);
  EXPECT_EQ(pages.sheets[2].scene.title_blocks[0].cells[1].value, "2 of 2");
  // The exploded page without a drawable picture has no view and counts its scale as 1.
  EXPECT_TRUE(pages.sheets[3].scene.views.empty());
  EXPECT_EQ(pages.exploded_scale, 1.0);
  EXPECT_EQ(pages.sheets[3].texts[0].text, "Exploded view: Apart (ex:1)");
}

}  // namespace
}  // namespace kelvo::drawing
