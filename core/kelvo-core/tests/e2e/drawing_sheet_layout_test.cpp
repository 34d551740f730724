// Composed sheets over the real kelvo-core's WebSocket. An A4 sheet with a title block, a parts list
// of components that carry no part number, a base view and three views projected off it, all placed
// where the core chose: read back from the PDF with pdftotext and qpdf, nothing placed overlaps
// another item's room, the views stand far enough apart for their dimensions, and every parts-list
// row names its component. A3 sheets filled in different orders, every item placed by default: each
// lands clear of what was there, or, with no room left, the reply names exactly what it covers.
// Each case's page is kept as a picture for a person to look at.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>
#include <sstream>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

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

// A core with a new document, and the readers of what a sheet shows.
class SheetReading : public SheetSession {
protected:
  void SetUp() override { out = start_drawing(kPictures); }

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

class DrawingSheetLayout : public SheetReading, public ::testing::WithParamInterface<LayoutCase> {};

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
  SheetChecks checks(asker(), out);
  checks.add("sh:1", std::string("sheet_layout_") + c.name);
  checks.expect_all();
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

// What a sheet of the plate holds, each item's paper as the test measures it: a view's picture from
// its curves with the room for its dimensions and caption, a table with every row it prints.
class DefaultPlacement : public SheetReading {
public:
  // What a case's steps send, each answered.
  json run(const std::string& command, json args) { return result_of(command, std::move(args)); }
  std::string top_face() { return face_facing("bd:1", 1); }

protected:
  // A 60 x 40 x 10 plate with four through holes, an ISO drawing and an empty A3 sheet sh:1.
  void plate() {
    result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}});
    const std::string plane =
        result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 10}})["planeId"];
    const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
    json curves = json::array(), points = json::array();
    for (const auto& [x, y] : {std::pair{10, 10}, {50, 10}, {10, 30}, {50, 30}}) {
      points.push_back("cu:" + sketch.substr(3) + "." + std::to_string(curves.size()));
      curves.push_back({{"type", "point"}, {"start", xy(x, y)}});
    }
    ok("sketch.draw", {{"sketchId", sketch}, {"curves", curves}});
    ok("feature.hole", {{"points", points}, {"diameter", 5}, {"depth", -20}});
    result_of("drawing.create", {{"standard", "iso"}});
    result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 420}, {"height", 297}});
  }

  static double columns_width(const json& table) {
    double width = 0.0;
    for (const json& column : table["layout"]["columns"]) width += column["width"].get<double>();
    return width;
  }
  static Box table_box(const json& table, std::size_t rows) {
    const double x = table["x"], y = table["y"], h = 8.0 * static_cast<double>(rows);
    const double w = columns_width(table);
    if (table["direction"] == "up") return {table["id"], x, y, x + w, y + 8.0 + h};
    return {table["id"], x, y - h, x + w, y + 8.0};
  }
  static std::size_t bom_rows(const json& rows) {
    std::size_t count = 0;
    for (const json& row : rows) count += 1 + (row.contains("children") ? bom_rows(row["children"]) : 0);
    return count;
  }

  // Every item on sh:1, by id: the title block, the tables and each view's room.
  std::vector<Box> items() {
    const json sheet = result_of("query.drawings")["drawings"][0]["sheets"][0];
    std::vector<Box> found;
    if (sheet["titleBlock"].is_object()) {
      const json& block = sheet["titleBlock"];
      found.push_back({block["id"], block["x"], block["y"], block["x"].get<double>() + 180.0,
                       block["y"].get<double>() + 42.0});
    }
    for (const json& table : sheet["revisionTables"]) found.push_back(table_box(table, table["rows"].size()));
    for (const json& bom : sheet["boms"]) {
      found.push_back(table_box(bom, bom_rows(result_of("query.bom", {{"mode", bom["mode"]}})["rows"])));
    }
    for (const json& view : sheet["views"]) {
      const json charts = unchanged_result("query.view_geometry", {{"view", view["id"]}})["holeTables"];
      for (std::size_t i = 0; i < view["holeTables"].size(); ++i) {
        found.push_back(table_box(view["holeTables"][i], charts[i]["rows"].size()));
      }
    }
    for (const json& view : sheet["views"]) {
      Box room = picture_of(view).roomy();
      room.name = view["id"];
      found.push_back(room);
    }
    return found;
  }
};

struct PlacementCase {
  const char* name;
  // Fills sh:1 of the plate's drawing and answers the last reply, that of the item placed last.
  std::function<json(DefaultPlacement&)> fill;
  bool full;  // no clear room is left for the last item
};

class DefaultPlacements : public DefaultPlacement, public ::testing::WithParamInterface<PlacementCase> {};

json views_and_projections(DefaultPlacement& s, json base) {
  base["sheet"] = "sh:1";
  const json front = s.run("drawing.place_view", base);
  s.run("drawing.project_view", {{"view", front["view"]}, {"side", "right"}});
  return s.run("drawing.project_view", {{"view", front["view"]}, {"side", "below"}});
}

TEST_P(DefaultPlacements, EachItemLandsClearOrTheReplyNamesWhatItCovers) {
  const PlacementCase& c = GetParam();
  plate();
  const json placed = c.fill(*this);
  std::vector<Box> boxes = items();
  const std::string last = placed.contains("view") ? placed["view"] : placed["id"];
  const auto mine = std::find_if(boxes.begin(), boxes.end(), [&](const Box& b) { return b.name == last; });
  ASSERT_NE(mine, boxes.end()) << last << " is not on the sheet";
  const Box page{"page", 0, 0, 420, 297};

  if (c.full) {
    // The reply names exactly the items the new one meets, and nothing else does.
    ASSERT_TRUE(placed.contains("overlaps")) << placed;
    std::set<std::string> named, met;
    for (const json& item : placed["overlaps"]) {
      named.insert(item["id"]);
      EXPECT_FALSE(item["name"].get<std::string>().empty()) << item;
    }
    for (const Box& other : boxes) {
      if (other.name != last && other.overlaps(*mine)) met.insert(other.name);
    }
    EXPECT_EQ(named, met) << placed["overlaps"];
    boxes.erase(mine);
  } else {
    EXPECT_FALSE(placed.contains("overlaps")) << placed;
  }
  // Every item but one that says what it covers stands on the page clear of every other.
  for (std::size_t i = 0; i < boxes.size(); ++i) {
    EXPECT_TRUE(page.holds(boxes[i])) << boxes[i];
    for (std::size_t j = i + 1; j < boxes.size(); ++j) {
      EXPECT_FALSE(boxes[i].overlaps(boxes[j])) << boxes[i] << " overlaps " << boxes[j];
    }
  }

  const fs::path pdf = out / "sheet.pdf";
  unchanged_result("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", pdf.string()}});
  SheetChecks checks(asker(), out);
  checks.add("sh:1", std::string("placed_") + c.name);
  checks.expect_all();
  const json found = read_back(pdf, kPictures / (std::string("placed_") + c.name + ".png"));
  EXPECT_EQ(found["qpdfOk"], true) << found;
  ASSERT_TRUE(found["words"].is_array()) << found;
  ASSERT_FALSE(found["words"].empty());
  if (c.full) return;
  // On the page no two words print over one another.
  std::vector<Box> words;
  for (const json& w : found["words"]) words.push_back({w["text"], w["x0"], w["y0"], w["x1"], w["y1"]});
  for (std::size_t i = 0; i < words.size(); ++i) {
    EXPECT_TRUE(page.holds(words[i])) << words[i];
    for (std::size_t j = i + 1; j < words.size(); ++j) {
      EXPECT_FALSE(words[i].overlaps(words[j])) << words[i] << " prints over " << words[j];
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Sheets, DefaultPlacements,
    ::testing::Values(
        PlacementCase{"isometric_beside_three_views",
                      [](DefaultPlacement& s) {
                        s.run("drawing.insert_title_block", {{"sheet", "sh:1"}});
                        views_and_projections(s, json::object());
                        return s.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "isometric"}});
                      },
                      false},
        PlacementCase{"three_hole_charts",
                      [](DefaultPlacement& s) {
                        const json top = s.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}});
                        const json corner = s.run("query.view_geometry", {{"view", top["view"]}})["vertices"][0]["id"];
                        json chart;
                        for (int i = 0; i < 3; ++i) {
                          chart = s.run("drawing.insert_hole_table", {{"view", top["view"]}, {"origin", corner}});
                        }
                        return chart;
                      },
                      false},
        PlacementCase{"parts_list_after_views",
                      [](DefaultPlacement& s) {
                        s.run("drawing.insert_title_block", {{"sheet", "sh:1"}});
                        views_and_projections(s, json::object());
                        return s.run("drawing.insert_bom", {{"sheet", "sh:1"}});
                      },
                      false},
        // The views stand where the block would go by default.
        PlacementCase{"title_block_after_views",
                      [](DefaultPlacement& s) {
                        const json front = s.run("drawing.place_view", {{"sheet", "sh:1"}, {"x", 300}, {"y", 35}});
                        s.run("drawing.project_view", {{"view", front["view"]}, {"side", "above"}});
                        return s.run("drawing.insert_title_block", {{"sheet", "sh:1"}});
                      },
                      false},
        // A front view stands where the block would go by default.
        PlacementCase{"revision_table_after_views",
                      [](DefaultPlacement& s) {
                        s.run("drawing.place_view", {{"sheet", "sh:1"}, {"x", 330}, {"y", 262}});
                        return s.run("drawing.insert_revision_table",
                                     {{"sheet", "sh:1"}, {"rows", {{{"rev", "A"}, {"description", "First issue"}}}}});
                      },
                      false},
        // Right of the front view, where a detail goes by default, stands its projection.
        PlacementCase{"detail_beside_a_projection",
                      [](DefaultPlacement& s) {
                        const json front = s.run("drawing.place_view", {{"sheet", "sh:1"}});
                        s.run("drawing.project_view", {{"view", front["view"]}, {"side", "right"}});
                        return s.run("drawing.detail_view", {{"view", front["view"]}});
                      },
                      false},
        // The blank of a second part, where the views of the first stand in the middle.
        PlacementCase{"flat_pattern_after_views",
                      [](DefaultPlacement& s) {
                        views_and_projections(s, {{"bodies", {"bd:1"}}});
                        const std::string sketch = s.run("sketch.new", {{"plane", "XY"}})["sketchId"];
                        s.run("sketch.draw",
                              {{"sketchId", sketch},
                               {"curves", {{{"type", "rectangle"}, {"start", xy(0, 200)}, {"end", xy(60, 230)}}}}});
                        const json rule = {{"thickness", 2}, {"bendRadius", 1.5}, {"kFactor", 0.42}, {"relief", {{"type", "tear"}}}};
                        const std::string flange = s.run("feature.base_flange", {{"profile", "pr:" + sketch.substr(3) + ".0"},
                                                                                {"rule", rule}})["bodyId"];
                        return s.run("drawing.flat_pattern_view", {{"sheet", "sh:1"}, {"body", flange}});
                      },
                      false},
        // A chart placed on purpose where the section's line would run, with no room past it before
        // the edge: the top view, placed by default, moves with its section to where both fit.
        PlacementCase{"section_into_a_chart",
                      [](DefaultPlacement& s) {
                        const json top = s.run("drawing.place_view", {{"sheet", "sh:1"}, {"direction", "top"}});
                        const json corner = s.run("query.view_geometry", {{"view", top["view"]}})["vertices"][0]["id"];
                        s.run("drawing.insert_hole_table",
                              {{"view", top["view"]}, {"origin", corner}, {"x", 290}, {"y", 170}});
                        return s.run("drawing.section_view", {{"view", top["view"]}, {"side", "right"}});
                      },
                      false},
        // A table placed on purpose where the plate's top face folds down to on a first-angle sheet;
        // the title block stands at the top, so the lower corner it would keep is free.
        PlacementCase{"auxiliary_past_a_table",
                      [](DefaultPlacement& s) {
                        s.run("drawing.insert_title_block", {{"sheet", "sh:1"}, {"x", 10}, {"y", 245}});
                        const json front = s.run("drawing.place_view", {{"sheet", "sh:1"}});
                        s.run("drawing.insert_revision_table", {{"sheet", "sh:1"}, {"x", 170}, {"y", 120}});
                        return s.run("drawing.auxiliary_view", {{"view", front["view"]}, {"face", s.top_face()}});
                      },
                      false},
        PlacementCase{"isometric_on_a_full_sheet",
                      [](DefaultPlacement& s) {
                        s.run("drawing.insert_title_block", {{"sheet", "sh:1"}});
                        views_and_projections(s, json::object());
                        return s.run("drawing.place_view",
                                           {{"sheet", "sh:1"}, {"direction", "isometric"}, {"scale", 5}});
                      },
                      true}),
    [](const ::testing::TestParamInfo<PlacementCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace kelvo
