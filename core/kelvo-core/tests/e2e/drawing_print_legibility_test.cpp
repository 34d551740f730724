// Printed sheets that read, over the real kelvo-core's WebSocket: a vertical and an aligned
// dimension on an ISO and on an ASME sheet, exported as PDF and read back with qpdf and pdftotext,
// keep every stroke of the page off their words; a note's own percent signs come back from DXF as
// ezdxf reads them, never as degree or plus-minus signs; a datum's triangle prints solid in PDF and
// DXF, and a centre mark on a bore's rim crosses at the bore's centre.
#include <gtest/gtest.h>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

struct Point {
  double x = 0.0;
  double y = 0.0;
};

class DrawingPrintLegibility : public SheetSession {
protected:
  // A 30 x 10 x 40 block at the origin and a 3 x 10 x 5 one at x = 40.
  void SetUp() override {
    start(core_binary());
    result_of("doc.new");
    result_of("body.box", {{"width", 30}, {"depth", 10}, {"height", 40}, {"origin", xyz(0, 0, 0)}});
    result_of("body.box", {{"width", 3}, {"depth", 10}, {"height", 5}, {"origin", xyz(40, 0, 0)}});
    out = core->dir / "out";
    fs::create_directories(out);
  }

  // The id of the nearest corner the view draws at (x, y).
  std::string corner_at(const std::string& view, double x, double y) {
    return corner_drawn_at(result_of("query.view_geometry", {{"view", view}}), x, y);
  }

  json read_back(const fs::path& file, const std::string& picture = {}) {
    return read_with(KELVO_PRINT_READERS, file, out, picture.empty() ? std::vector<std::string>{}
                                                                     : std::vector<std::string>{picture});
  }

  // Every sheet the test wrote, read back as the print shows it once the test is done.
  SheetChecks& sheet_checks() { return checked_later(out); }

  fs::path out;
};

// Whether the segment meets the box, by clipping it to the box.
bool crosses(const json& segment, const json& box) {
  return segment_enters(segment[0], segment[1], segment[2], segment[3], box[0], box[1], box[2], box[3]);
}

TEST_F(DrawingPrintLegibility, DimensionTextIsCrossedByNoStrokeOnEitherStandard) {
  struct Case {
    const char* standard;
    const char* kind;
    Point from, to, at;  // view millimetres
    json tolerance;
    std::vector<std::string> words;  // as pdftotext finds them: it splits a slanted line of text
  };
  const Case cases[] = {
      {"iso", "vertical", {0, 0}, {0, 40}, {-8, 20}, nullptr, {"40"}},
      {"asme", "vertical", {0, 0}, {0, 40}, {-8, 20}, nullptr, {"40"}},
      {"iso", "aligned", {43, 0}, {43, 5}, {48, 2.5}, {{"type", "symmetric"}, {"value", 0.1}}, {"5", "\u00b10.1"}},
      {"asme", "aligned", {43, 0}, {43, 5}, {48, 2.5}, {{"type", "symmetric"}, {"value", 0.1}}, {"5", "\u00b10.1"}},
      // pdftotext boxes a slanted text square to the page, so only the horizontal ASME form is read.
      {"asme", "aligned", {40, 0}, {43, 5}, {38, 5}, {{"type", "symmetric"}, {"value", 0.1}}, {"5.83", "\u00b10.1"}},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.standard) + " " + c.kind);
    const std::string drawing = result_of("drawing.create", {{"standard", c.standard}})["drawing"];
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"width", 420}, {"height", 297}})["sheet"];
    const std::string view = result_of("drawing.place_view", {{"sheet", sheet}, {"x", 150}, {"y", 100}, {"scale", 4}})["view"];
    json args{{"view", view},
              {"kind", c.kind},
              {"entities", {corner_at(view, c.from.x, c.from.y), corner_at(view, c.to.x, c.to.y)}},
              {"x", c.at.x},
              {"y", c.at.y}};
    if (!c.tolerance.is_null()) args["tolerance"] = c.tolerance;
    result_of("drawing.add_dimension", args);
    const fs::path file = out / ("dimension" + std::to_string(++n) + ".pdf");
    result_of("drawing.export", {{"sheet", sheet}, {"format", "pdf"}, {"path", file.string()}});
    sheet_checks().add(sheet, "legibility_dimension" + std::to_string(n));
    const json found = read_back(file);
    ASSERT_TRUE(found.contains("segments"));
    for (const std::string& word : c.words) {
      EXPECT_NE(std::find_if(found["words"].begin(), found["words"].end(), [&](const json& w) { return w["text"] == word; }),
                found["words"].end())
          << word << " is not on the page: " << found["words"];
    }
    for (const json& word : found["words"]) {
      for (const json& segment : found["segments"]) {
        EXPECT_FALSE(crosses(segment, word["box"])) << word << " is struck by " << segment;
      }
    }
  }
}

TEST_F(DrawingPrintLegibility, ANotesPercentSignsReadBackFromDxfAsWritten) {
  result_of("drawing.create");
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}});
  result_of("drawing.place_view", {{"sheet", "sh:1"}, {"x", 148.5}, {"y", 105}, {"scale", 1}});
  // What a reader shows: the words, with an invisible word joiner kept between two percent signs;
  // and the text it holds, where a sign the words do hold stays its control code.
  const std::string joiner = "\u2060";
  struct Case {
    const char* words;
    std::string shown;
    std::string held;
  };
  const Case cases[] = {
      {"TYPE %%d FOR DEGREES", "TYPE %" + joiner + "%d FOR DEGREES", "TYPE %" + joiner + "%d FOR DEGREES"},
      {"%%p 0.1", "%" + joiner + "%p 0.1", "%" + joiner + "%p 0.1"},
      {"50% INFILL", "50% INFILL", "50% INFILL"},
      {"5%\u00b0 SLOPE", "5%" + joiner + "\u00b0 SLOPE", "5%" + joiner + "%%d SLOPE"},
  };
  for (const auto& [words, shown, held] : cases) {
    result_of("drawing.add_annotation", {{"view", "vw:1"}, {"text", words}, {"x", 0}, {"y", 40}});
  }
  const fs::path file = out / "notes.dxf";
  result_of("drawing.export", {{"sheet", "sh:1"}, {"format", "dxf"}, {"path", file.string()}});
  sheet_checks().add("sh:1", "legibility_notes");
  const json found = read_back(file);
  ASSERT_TRUE(found.value("ok", false)) << found;
  for (const auto& [words, shown, held] : cases) {
    const auto it = std::find_if(found["texts"].begin(), found["texts"].end(),
                                 [&, s = shown](const json& t) { return t["plain"] == s; });
    ASSERT_NE(it, found["texts"].end()) << words << " is not read back: " << found["texts"];
    EXPECT_EQ((*it)["text"], held) << words;
  }
}

double distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }
Point point_of(const json& xy) { return {xy[0].get<double>(), xy[1].get<double>()}; }

// The strokes of a centre mark's cross about `centre`: 4.4 mm long, each halved by it.
int cross_strokes_at(const json& segments, Point centre) {
  int strokes = 0;
  for (const json& s : segments) {
    const Point a{s[0].get<double>(), s[1].get<double>()}, b{s[2].get<double>(), s[3].get<double>()};
    const Point middle{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    if (std::abs(distance(a, b) - 4.4) < 1e-3 && distance(middle, centre) < 1e-3) ++strokes;
  }
  return strokes;
}

// Whether one filled outline is the datum's triangle on `corner`: its 3 mm base across the corner,
// its apex 2.7 mm back from it.
bool datum_triangle_on(const json& outlines, Point corner) {
  for (const json& outline : outlines) {
    if (outline.size() < 3) continue;
    const Point a = point_of(outline[0]), b = point_of(outline[1]), apex = point_of(outline[2]);
    const Point base{(a.x + b.x) / 2.0, (a.y + b.y) / 2.0};
    if (distance(base, corner) < 1e-3 && std::abs(distance(a, b) - 3.0) < 1e-3 &&
        std::abs(distance(apex, corner) - 2.7) < 1e-3) {
      return true;
    }
  }
  return false;
}

TEST_F(DrawingPrintLegibility, DatumTrianglesPrintSolidAndCentreMarksCrossAtTheBoresCentre) {
  // A 6 mm bore down into the tall block's top at (15, 5).
  const std::string plane =
      result_of("construct.plane", {{"type", "offset"}, {"plane", "XY"}, {"distance", 40}})["planeId"];
  const std::string sketch = result_of("sketch.new", {{"constructionPlane", plane}})["sketchId"];
  result_of("sketch.draw", {{"sketchId", sketch}, {"curves", {{{"type", "point"}, {"start", {{"x", 15}, {"y", 5}}}}}}});
  result_of("feature.hole", {{"points", {"cu:" + sketch.substr(3) + ".0"}}, {"diameter", 6}, {"depth", -10}});
  const std::string drawing = result_of("drawing.create", {{"standard", "iso"}})["drawing"];
  constexpr double kScale = 2.0;
  const Point origin{150, 100};

  struct Case {
    const char* name;
    const char* mark;    // "datum" or "centre_mark"
    const char* target;  // "rim": the bore's top edge; "corner": a corner of the block
    const char* format;
  };
  const Case cases[] = {
      {"a datum's triangle is filled in the PDF", "datum", "corner", "pdf"},
      {"a datum's triangle is a SOLID in the DXF", "datum", "corner", "dxf"},
      {"a centre mark on the bore's rim crosses at its centre", "centre_mark", "rim", "pdf"},
      {"a centre mark on a corner crosses at the corner", "centre_mark", "corner", "pdf"},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"width", 420}, {"height", 297}})["sheet"];
    const std::string view = result_of("drawing.place_view", {{"sheet", sheet}, {"direction", "top"}, {"x", origin.x},
                                                              {"y", origin.y}, {"scale", kScale}})["view"];
    const json picture = result_of("query.view_geometry", {{"view", view}});
    std::string target;
    Point at;  // view millimetres
    if (std::string(c.target) == "rim") {
      double nearest = 1e300;
      for (const json& circle : picture["circles"]) {
        if (std::abs(circle["radius"].get<double>() - 3.0) > 1e-6 || circle["depth"].get<double>() >= nearest) continue;
        nearest = circle["depth"].get<double>();
        target = circle["id"];
        at = {circle["x"].get<double>(), circle["y"].get<double>()};
      }
    } else {
      const json& corner = picture["vertices"][0];
      target = corner["id"];
      at = {corner["x"].get<double>(), corner["y"].get<double>()};
    }
    ASSERT_FALSE(target.empty());
    if (std::string(c.mark) == "datum") {
      // A datum's letter is its drawing's once.
      result_of("drawing.add_gdt", {{"view", view}, {"kind", "datum"}, {"label", std::string(1, 'A' + n)}, {"entities", {target}},
                                    {"x", at.x + 12}, {"y", at.y + 12}});
    } else {
      const json mark = result_of("drawing.add_annotation", {{"view", view}, {"kind", "centre_mark"}, {"entities", {target}}});
      const json row = result_of("query.view_geometry", {{"view", view}})["annotations"][0];
      EXPECT_EQ(row["dangling"], false);
      EXPECT_EQ(row["points"], json::array({{{"x", at.x}, {"y", at.y}}})) << mark;
    }
    const Point on_sheet{origin.x + kScale * at.x, origin.y + kScale * at.y};
    const fs::path file = out / ("mark" + std::to_string(++n) + "." + c.format);
    result_of("drawing.export", {{"sheet", sheet}, {"format", c.format}, {"path", file.string()}});
    sheet_checks().add(sheet, "legibility_mark" + std::to_string(n));
    const json found = read_back(file);
    if (std::string(c.format) == "dxf") {
      ASSERT_TRUE(found.value("ok", false)) << found;
      EXPECT_TRUE(datum_triangle_on(found["solids"], on_sheet)) << found["solids"];
    } else if (std::string(c.mark) == "datum") {
      EXPECT_TRUE(datum_triangle_on(found["fills"], on_sheet)) << found["fills"];
    } else {
      EXPECT_EQ(cross_strokes_at(found["segments"], on_sheet), 2);
    }
  }

  // Both marks on one sheet, kept as a picture for a person to look at.
  const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"width", 297}, {"height", 210}})["sheet"];
  const std::string view = result_of("drawing.place_view", {{"sheet", sheet}, {"direction", "top"}, {"x", 100},
                                                            {"y", 100}, {"scale", 4}})["view"];
  const json picture = result_of("query.view_geometry", {{"view", view}});
  for (const json& circle : picture["circles"]) {
    result_of("drawing.add_annotation", {{"view", view}, {"kind", "centre_mark"}, {"entities", {circle["id"]}}});
    break;
  }
  result_of("drawing.add_gdt", {{"view", view}, {"kind", "datum"}, {"label", "Z"},
                                {"entities", {picture["vertices"][0]["id"]}}, {"x", -10}, {"y", -15}});
  fs::create_directories(fs::path(KELVO_E2E_ARTEFACTS) / "drawing_print_legibility");
  const fs::path file = out / "marks.pdf";
  result_of("drawing.export", {{"sheet", sheet}, {"format", "pdf"}, {"path", file.string()}});
  sheet_checks().add(sheet, "legibility_marks");
  const std::string stem = (fs::path(KELVO_E2E_ARTEFACTS) / "drawing_print_legibility" / "datum-and-centre-mark").string();
  EXPECT_EQ(read_back(file, stem)["picture"], true);
  EXPECT_GT(fs::file_size(stem + ".png"), 0u);
}

}  // namespace
}  // namespace kelvo
