// A composed A4 sheet over the real kelvo-core's WebSocket: a title block, a parts list of
// components that carry no part number, a base view and three views projected off it, all placed
// where the core chose. Read back from the PDF with pdftotext and qpdf, nothing placed overlaps
// another item's room, the views stand far enough apart for their dimensions, and every parts-list
// row names its component. Each case's page is kept as a picture for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Where a person finds the pictures once the suite has run.
const fs::path kPictures = fs::path(KELVO_E2E_ARTEFACTS) / "drawing_sheet_layout";

// The room a person needs beside a picture for a dimension: its line 10 mm off the outline and
// the number on it.
constexpr double kDimensionRoom = 12.0;
// Under the picture the caption also prints.
constexpr double kCaptionRoom = 8.0;

struct Box {
  std::string name;
  double x0, y0, x1, y1;

  bool overlaps(const Box& o) const { return x0 < o.x1 - 1e-6 && o.x0 < x1 - 1e-6 && y0 < o.y1 - 1e-6 && o.y0 < y1 - 1e-6; }
  bool holds(const Box& o) const { return o.x0 >= x0 - 0.5 && o.x1 <= x1 + 0.5 && o.y0 >= y0 - 0.5 && o.y1 <= y1 + 0.5; }
  Box roomy() const { return {name, x0 - kDimensionRoom, y0 - kDimensionRoom - kCaptionRoom, x1 + kDimensionRoom, y1 + kDimensionRoom}; }
};

std::ostream& operator<<(std::ostream& out, const Box& b) {
  return out << b.name << " [" << b.x0 << ", " << b.y0 << " .. " << b.x1 << ", " << b.y1 << "]";
}

struct LayoutCase {
  const char* name;
  const char* projection;
  std::vector<const char*> sides;
};

class DrawingSheetLayout : public CoreSession, public ::testing::WithParamInterface<LayoutCase> {
protected:
  void SetUp() override {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    result_of("doc.new");
    out = core->dir / "out";
    fs::create_directories(out);
    fs::create_directories(kPictures);
  }

  // What the layout reader found in the written PDF; the page's picture lands at `picture`.
  json read_back(const fs::path& file, const fs::path& picture) {
    const fs::path answer = out / "layout.readers";
    std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + out.string(), "LC_ALL=C.UTF-8"};
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    const pid_t pid = spawn("/usr/bin/python3", {KELVO_SHEET_LAYOUT_READER, file.string(), picture.string()},
                            env.data(), answer, out / "readers.stderr");
    EXPECT_GT(pid, 0);
    EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << test::read_text(out / "readers.stderr");
    const json found = json::parse(test::read_text(answer), nullptr, false);
    EXPECT_TRUE(found.is_object()) << test::read_text(answer);
    return found;
  }

  // The view's picture on the page: its curves' extent at its place and scale.
  Box picture_of(const json& view) {
    const json geometry = unchanged_result("query.view_geometry", {{"view", view["id"]}});
    Box box{view["name"], 1e9, 1e9, -1e9, -1e9};
    const double s = view["effectiveScale"].get<double>();
    for (const json& curve : geometry["visible"]) {
      for (const char* end : {"start", "end"}) {
        if (!curve.contains(end)) continue;
        box.x0 = std::min(box.x0, curve[end]["x"].get<double>());
        box.y0 = std::min(box.y0, curve[end]["y"].get<double>());
        box.x1 = std::max(box.x1, curve[end]["x"].get<double>());
        box.y1 = std::max(box.y1, curve[end]["y"].get<double>());
      }
    }
    const double x = view["x"].get<double>(), y = view["y"].get<double>();
    return {box.name, x + s * box.x0, y + s * box.y0, x + s * box.x1, y + s * box.y1};
  }

  fs::path out;
};

TEST_P(DrawingSheetLayout, PlacedItemsKeepClearAndPartsListRowsNameTheirComponents) {
  const LayoutCase& c = GetParam();
  const std::vector<std::string> parts{"Bracket", "Plate", "Shaft"};
  ok("assembly.test_components", {{"components", parts}});
  result_of("body.box", {{"width", 30}, {"depth", 20}, {"height", 10}, {"origin", xyz(0, 0, 0)}});
  result_of("drawing.create", {{"projection", c.projection}});
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}});
  result_of("drawing.insert_title_block", {{"sheet", "sh:1"}});
  result_of("drawing.insert_bom", {{"sheet", "sh:1"}});
  const std::string base = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"scale", 1}})["view"];
  for (const char* side : c.sides) result_of("drawing.project_view", {{"view", base}, {"side", side}});

  const json sheet = result_of("query.drawings")["drawings"][0]["sheets"][0];
  ASSERT_EQ(sheet["views"].size(), 4u) << sheet;
  std::vector<Box> pictures;
  for (const json& view : sheet["views"]) pictures.push_back(picture_of(view));
  const json& block = sheet["titleBlock"];
  const Box title{"title block", block["x"], block["y"], block["x"].get<double>() + 180.0, block["y"].get<double>() + 42.0};
  const json& bom = sheet["boms"][0];
  double bom_width = 0.0, name_from = 0.0, name_to = 0.0;
  for (const json& column : bom["layout"]["columns"]) {
    if (column["key"] == "name") name_from = bom_width, name_to = bom_width + column["width"].get<double>();
    bom_width += column["width"].get<double>();
  }
  EXPECT_GT(name_to, name_from) << "the default parts list has a name column: " << bom;
  const double bx = bom["x"], by = bom["y"];
  const Box table{"parts list", bx, by, bx + bom_width, by + 8.0 * (1 + parts.size())};

  // Every view's room, the title block and the parts list are apart, and all are on the page.
  std::vector<Box> placed{title, table};
  for (const Box& picture : pictures) placed.push_back(picture.roomy());
  const Box page{"page", 0, 0, 297, 210};
  for (std::size_t i = 0; i < placed.size(); ++i) {
    EXPECT_TRUE(page.holds(placed[i])) << placed[i];
    for (std::size_t j = i + 1; j < placed.size(); ++j) {
      EXPECT_FALSE(placed[i].overlaps(placed[j])) << placed[i] << " overlaps " << placed[j];
    }
  }
  // Between the base and each projected picture, room for a dimension of each.
  for (std::size_t i = 1; i < pictures.size(); ++i) {
    const double across = std::max(pictures[i].x0 - pictures[0].x1, pictures[0].x0 - pictures[i].x1);
    const double upright = std::max(pictures[i].y0 - pictures[0].y1, pictures[0].y0 - pictures[i].y1);
    EXPECT_GE(std::max(across, upright), 2 * 10.0 + 3.5) << pictures[i] << " beside " << pictures[0];
  }

  const fs::path pdf = out / "sheet.pdf";
  unchanged_result("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", pdf.string()}});
  const fs::path picture = kPictures / (std::string(c.name) + ".png");
  const json found = read_back(pdf, picture);
  EXPECT_EQ(found["qpdfOk"], true) << found;
  EXPECT_EQ(found["pictureOk"], true) << found;
  ASSERT_TRUE(found["words"].is_array()) << found;

  // Each row names its component in the name column; no word printed in a table or the title
  // block reaches into a view's room, and each view's caption stays inside its own.
  const Box name_column{"name column", bx + name_from, by + 8.0, bx + name_to, table.y1};
  for (const std::string& part : parts) {
    const auto at = std::find_if(found["words"].begin(), found["words"].end(),
                                 [&](const json& w) { return w["text"] == part; });
    ASSERT_NE(at, found["words"].end()) << part << " is printed nowhere";
    const Box word{part, (*at)["x0"], (*at)["y0"], (*at)["x1"], (*at)["y1"]};
    EXPECT_TRUE(name_column.holds(word)) << word << " outside " << name_column;
  }
  for (const json& w : found["words"]) {
    const Box word{w["text"], w["x0"], w["y0"], w["x1"], w["y1"]};
    EXPECT_TRUE(page.holds(word)) << word;
    const bool in_blocks = title.holds(word) || table.holds(word);
    if (in_blocks) {
      for (const Box& picture : pictures) EXPECT_FALSE(picture.roomy().overlaps(word)) << word << " in " << picture.roomy();
    } else {
      const auto owners = std::count_if(pictures.begin(), pictures.end(), [&](const Box& p) { return p.roomy().holds(word); });
      EXPECT_EQ(owners, 1) << word << " is no table's, and belongs to one view's room";
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DrawingSheetLayout,
    ::testing::Values(LayoutCase{"first_angle", "first", {"right", "above", "below"}},
                      LayoutCase{"third_angle", "third", {"left", "above", "below"}},
                      LayoutCase{"side_views_both_ways", "first", {"right", "left", "below"}}),
    [](const ::testing::TestParamInfo<LayoutCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo
