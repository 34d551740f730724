// Sheets whose texts never print over one another, over the real kelvo-core's WebSocket: a
// stepped block of two parts, its front view with a view projected below it and two sections off
// it, dimensions, a datum and a parts list, on an ISO and an ASME sheet, exported as PDF.
// pdftotext's word boxes never meet; qpdf's strokes show the datum's leader starting on its box's
// edge, and they and ezdxf's lines show each cutting line drawn thin with thick ends on ISO, thick
// all along on ASME. Each sheet is kept as a picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <tuple>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo::drawing_sheet_texts_test {

using namespace e2e;

const fs::path kPictures = fs::path(KELVO_E2E_ARTEFACTS) / "drawing_sheet_texts";

struct Point {
  double x = 0.0;
  double y = 0.0;
};
double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

struct Stroke {
  Point a, b;
  double width = 0.0;    // mm
  bool section = false;  // drawn as a cutting line: chain-dashed in the PDF, on the SECTION layer in the DXF
};

// The PDF's strokes, from the page's content.
std::vector<Stroke> pdf_strokes(const json& found) {
  std::vector<Stroke> strokes;
  for (const json& s : found["strokes"]) {
    const json& g = s["segment"];
    strokes.push_back({{g[0].get<double>(), g[1].get<double>()}, {g[2].get<double>(), g[3].get<double>()},
                       s["width"].is_number() ? s["width"].get<double>() : 0.0, s["dashes"] == "[8 1.5 1.5 1.5]"});
  }
  return strokes;
}

// The DXF's LINE entities, their weights in hundredths of a millimetre.
std::vector<Stroke> dxf_strokes(const json& found) {
  std::vector<Stroke> strokes;
  for (const json& l : found["lines"]) {
    const json& g = l["segment"];
    strokes.push_back({{g[0].get<double>(), g[1].get<double>()}, {g[2].get<double>(), g[3].get<double>()},
                       l["lineweight"].get<double>() / 100.0, l["layer"] == "SECTION"});
  }
  return strokes;
}

// Whether two word boxes [x0, y0, x1, y1] share more than a hair of paper.
bool overlap(const json& a, const json& b) {
  constexpr double kHair = 0.01;
  return a[0].get<double>() < b[2].get<double>() - kHair && b[0].get<double>() < a[2].get<double>() - kHair &&
         a[1].get<double>() < b[3].get<double>() - kHair && b[1].get<double>() < a[3].get<double>() - kHair;
}

class DrawingSheetTexts : public SheetSession {
protected:
  // A stepped block: 120 long and 20 high, with a 60 long step 20 higher on its left; 40 deep.
  void SetUp() override {
    start(core_binary());
    result_of("doc.new");
    result_of("body.box", {{"width", 120}, {"depth", 40}, {"height", 20}, {"origin", xyz(0, 0, 0)}});
    result_of("body.box", {{"width", 60}, {"depth", 40}, {"height", 20}, {"origin", xyz(0, 0, 20)}});
    // Two parts, so the parts list has rows to print.
    result_of("assembly.create_component", {{"bodies", {"bd:1"}}, {"name", "Base"}});
    result_of("assembly.create_component", {{"bodies", {"bd:2"}}, {"name", "Step"}});
    out = core->dir / "out";
    fs::create_directories(out);
    fs::create_directories(kPictures);
  }

  // The id of the nearest corner the view draws at (x, y).
  std::string corner_at(const std::string& view, double x, double y) {
    return corner_drawn_at(result_of("query.view_geometry", {{"view", view}}), x, y);
  }

  struct Corner {
    std::string id;
    Point at;  // view millimetres
  };
  // The corner the view draws lowest, and of those the leftmost, nearest the eye.
  Corner lowest_left_corner(const std::string& view) {
    Corner found;
    double depth = 1e300;
    const json picture = result_of("query.view_geometry", {{"view", view}});
    for (const json& row : picture["vertices"]) {
      const Point p{row["x"].get<double>(), row["y"].get<double>()};
      const bool lower = found.id.empty() || p.y < found.at.y - 1e-6 ||
                         (std::abs(p.y - found.at.y) <= 1e-6 && (p.x < found.at.x - 1e-6 ||
                                                                 (std::abs(p.x - found.at.x) <= 1e-6 && row["depth"].get<double>() < depth)));
      if (!lower) continue;
      found = {row["id"].get<std::string>(), p};
      depth = row["depth"].get<double>();
    }
    EXPECT_FALSE(found.id.empty()) << view;
    return found;
  }

  json read_back(const fs::path& file, const std::string& picture) {
    return read_with(KELVO_PRINT_READERS, file, out, picture.empty() ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{picture});
  }

  fs::path out;
};

// The pieces of a cutting line: section strokes lying on x = at (vertical) or y = at, in order
// along it.
std::vector<Stroke> cutting_line(const std::vector<Stroke>& strokes, bool vertical, double at) {
  std::vector<Stroke> pieces;
  for (const Stroke& s : strokes) {
    if (!s.section) continue;
    const double p = vertical ? s.a.x : s.a.y, q = vertical ? s.b.x : s.b.y;
    if (std::abs(p - at) < 1e-6 && std::abs(q - at) < 1e-6) pieces.push_back(s);
  }
  const auto low = [&](const Stroke& s) { return vertical ? std::min(s.a.y, s.b.y) : std::min(s.a.x, s.b.x); };
  std::sort(pieces.begin(), pieces.end(), [&](const Stroke& s, const Stroke& t) { return low(s) < low(t); });
  return pieces;
}

TEST_F(DrawingSheetTexts, NoTwoWordsMeetTheDatumLeaderStartsOnItsBoxAndCuttingLinesEndThick) {
  struct Case {
    const char* name;
    const char* standard;
    const char* beside;  // the side the first section goes to: the one whose lower letter met the caption
  };
  const Case cases[] = {
      {"iso", "iso", "left"},
      {"asme", "asme", "right"},
  };
  const Point origin{150, 120};
  SheetChecks checks(asker(), out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string drawing = result_of("drawing.create", {{"standard", c.standard}})["drawing"];
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"width", 420}, {"height", 297}})["sheet"];
    const std::string view = result_of("drawing.place_view", {{"sheet", sheet}, {"x", origin.x}, {"y", origin.y}, {"scale", 1}})["view"];
    const std::string below = result_of("drawing.project_view", {{"view", view}, {"side", "below"}})["view"];
    const std::string across = result_of("drawing.section_view", {{"view", view}, {"side", c.beside}, {"position", 70}})["name"];
    const std::string along = result_of("drawing.section_view", {{"view", view}, {"side", "above"}, {"position", 10}})["name"];
    result_of("drawing.add_dimension", {{"view", view}, {"kind", "horizontal"},
                                        {"entities", {corner_at(view, 0, 40), corner_at(view, 120, 20)}}, {"x", 60}, {"y", 50}});
    result_of("drawing.add_dimension", {{"view", view}, {"kind", "vertical"},
                                        {"entities", {corner_at(view, 0, 0), corner_at(view, 0, 40)}}, {"x", -12}, {"y", 20}});
    // The datum on the lower left corner of the view below, its box put 15 left of it and 10
    // below (the front view's caption stays where its lower letter met it).
    const Corner datum_corner = lowest_left_corner(below);
    result_of("drawing.add_gdt", {{"view", below}, {"kind", "datum"}, {"label", "A"}, {"entities", {datum_corner.id}},
                                  {"x", datum_corner.at.x - 15}, {"y", datum_corner.at.y - 10}});
    result_of("drawing.insert_bom", {{"sheet", sheet}, {"x", 300}, {"y", 20}, {"columns", {"item", "quantity", "name"}}});
    const fs::path file = out / (std::string(c.name) + ".pdf");
    result_of("drawing.export", {{"sheet", sheet}, {"format", "pdf"}, {"path", file.string()}});
    const json found = read_back(file, (kPictures / c.name).string());
    ASSERT_TRUE(found.contains("words") && found.contains("strokes")) << found;
    EXPECT_EQ(found["picture"], true);

    // Each section's name at both ends of its line and over its own view; the dimensions' numbers.
    const json& words = found["words"];
    const auto count = [&](const std::string& text) {
      return std::count_if(words.begin(), words.end(), [&](const json& w) { return w["text"] == text; });
    };
    EXPECT_EQ(count(across), 3) << words;
    EXPECT_EQ(count(along), 3) << words;
    EXPECT_EQ(count("120"), 1) << words;
    EXPECT_EQ(count("40"), 1) << words;
    EXPECT_EQ(count("A"), 1) << words;
    EXPECT_EQ(count("Base"), 1) << words;
    EXPECT_EQ(count("Step"), 1) << words;
    for (std::size_t i = 0; i < words.size(); ++i) {
      for (std::size_t j = i + 1; j < words.size(); ++j) {
        EXPECT_FALSE(overlap(words[i]["box"], words[j]["box"])) << words[i] << " meets " << words[j];
      }
    }

    // The datum's leader: from the triangle's apex, 2.7 short of the corner, to the edge of the
    // 6.4 mm box, never inside it.
    const std::vector<Stroke> strokes = pdf_strokes(found);
    const json placed = result_of("query.drawings")["drawings"].back()["sheets"][0]["views"];
    const auto below_row = std::find_if(placed.begin(), placed.end(), [&](const json& v) { return v["id"] == below; });
    ASSERT_NE(below_row, placed.end()) << placed;
    const Point corner{(*below_row)["x"].get<double>() + datum_corner.at.x, (*below_row)["y"].get<double>() + datum_corner.at.y};
    const double x0 = corner.x - 15, y0 = corner.y - 10, x1 = x0 + 6.4, y1 = y0 + 6.4;
    std::vector<Point> starts;
    for (const Stroke& s : strokes) {
      for (const auto& [apex, start] : {std::pair{s.a, s.b}, std::pair{s.b, s.a}}) {
        if (std::abs(distance(apex, corner) - 2.7) < 1e-3 && distance(apex, start) > 4.0) starts.push_back(start);
      }
    }
    ASSERT_EQ(starts.size(), 1u);
    const Point s = starts[0];
    const bool on_edge = ((std::abs(s.x - x0) < 1e-3 || std::abs(s.x - x1) < 1e-3) && s.y > y0 - 1e-3 && s.y < y1 + 1e-3) ||
                         ((std::abs(s.y - y0) < 1e-3 || std::abs(s.y - y1) < 1e-3) && s.x > x0 - 1e-3 && s.x < x1 + 1e-3);
    EXPECT_TRUE(on_edge) << "the leader starts at " << s.x << ", " << s.y;
    // It runs away from the box: the point a little along it lies outside.
    const Point apex{corner.x - 2.7 * (corner.x - s.x) / distance(corner, s), corner.y - 2.7 * (corner.y - s.y) / distance(corner, s)};
    const Point inward{s.x + 0.01 * (apex.x - s.x), s.y + 0.01 * (apex.y - s.y)};
    EXPECT_FALSE(inward.x > x0 && inward.x < x1 && inward.y > y0 && inward.y < y1);

    // Both cutting lines, in the PDF and in the DXF: on ISO a thick 5 mm piece at each end and
    // thin between; on ASME thick all along.
    const fs::path dxf = out / (std::string(c.name) + ".dxf");
    result_of("drawing.export", {{"sheet", sheet}, {"format", "dxf"}, {"path", dxf.string()}});
    checks.add(sheet, std::string("sheet_texts_") + c.name);
    const json read_dxf = read_back(dxf, "");
    ASSERT_EQ(read_dxf.value("ok", false), true) << read_dxf;
    const std::vector<Stroke> dxf_lines = dxf_strokes(read_dxf);
    const bool iso = std::string(c.standard) == "iso";
    for (const auto& [format, vertical, at] :
         {std::tuple{"pdf", true, origin.x + 70}, std::tuple{"pdf", false, origin.y + 10},
          std::tuple{"dxf", true, origin.x + 70}, std::tuple{"dxf", false, origin.y + 10}}) {
      SCOPED_TRACE(std::string(format) + (vertical ? ", the vertical cut" : ", the horizontal cut"));
      const std::vector<Stroke> pieces = cutting_line(std::string(format) == "pdf" ? strokes : dxf_lines, vertical, at);
      ASSERT_GE(pieces.size(), iso ? 3u : 1u);
      // No piece so short it prints as a dot where the line passes a text.
      for (const Stroke& piece : pieces) EXPECT_GT(distance(piece.a, piece.b), 0.01);
      int thin = 0;
      for (std::size_t i = 0; i < pieces.size(); ++i) {
        const bool end = i == 0 || i + 1 == pieces.size();
        if (iso && end) {
          EXPECT_EQ(pieces[i].width, 0.5) << i;
          EXPECT_NEAR(distance(pieces[i].a, pieces[i].b), 5.0, 1e-6) << i;
        } else {
          EXPECT_EQ(pieces[i].width, iso ? 0.25 : 0.5) << i;
          thin += pieces[i].width == 0.25 ? 1 : 0;
        }
      }
      if (iso) {
        EXPECT_GE(thin, 1);
      }
    }
  }
  checks.expect_all();
}

}  // namespace kelvo::drawing_sheet_texts_test
