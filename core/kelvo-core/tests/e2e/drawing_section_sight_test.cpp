// Which way a printed section looks, read over the real kelvo-core's WebSocket and from the files
// it writes: a tall box beside a short one, cut on first- and third-angle sheets, with the
// arrowheads read from the PDF's own strokes (qpdf) and the DXF's lines (ezdxf), the letters from
// pdftotext's word boxes and ezdxf's texts, and the section view's own picture showing the half
// the arrows look at.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

struct Point {
  double x = 0.0;
  double y = 0.0;
};
struct Stroke {
  Point a;
  Point b;
};
struct Word {
  std::string text;
  Point centre;
};

double distance(Point p, Point q) { return std::hypot(p.x - q.x, p.y - q.y); }

// The ends of every straight curve of a picture's lists.
std::vector<Stroke> lines_of(const json& reply, std::initializer_list<const char*> lists) {
  std::vector<Stroke> lines;
  for (const char* list : lists) {
    for (const json& curve : reply[list]) {
      if (curve["type"] != "line") continue;
      lines.push_back({{curve["start"]["x"].get<double>(), curve["start"]["y"].get<double>()},
                       {curve["end"]["x"].get<double>(), curve["end"]["y"].get<double>()}});
    }
  }
  return lines;
}

// How far the pieces of `lines` beyond the line at `at` (along x when `across_x`, else y), on the
// side `sign` points to, reach along the other axis: the span of the material that side keeps.
std::pair<double, double> span_beyond(const std::vector<Stroke>& lines, bool across_x, double at, double sign) {
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const Stroke& s : lines) {
    const double a = sign * ((across_x ? s.a.x : s.a.y) - at);
    const double b = sign * ((across_x ? s.b.x : s.b.y) - at);
    if (a <= 1e-9 && b <= 1e-9) continue;
    // The other axis's coordinate at both ends, and the part of the segment on the kept side.
    const double p = across_x ? s.a.y : s.a.x;
    const double q = across_x ? s.b.y : s.b.x;
    const double t0 = a > 0 ? 0.0 : a / (a - b);
    const double t1 = b > 0 ? 1.0 : a / (a - b);
    for (const double t : {t0, t1}) {
      low = std::min(low, p + t * (q - p));
      high = std::max(high, p + t * (q - p));
    }
  }
  return {low, high};
}

// A section view's picture spans, along the axis it shares with its parent.
std::pair<double, double> span_of(const std::vector<Stroke>& lines, bool along_y) {
  double low = HUGE_VAL, high = -HUGE_VAL;
  for (const Stroke& s : lines) {
    for (const Point p : {s.a, s.b}) {
      low = std::min(low, along_y ? p.y : p.x);
      high = std::max(high, along_y ? p.y : p.x);
    }
  }
  return {low, high};
}

// An arrowhead found among strokes: two short strokes leaving one tip. Its direction runs from the
// middle of their far ends to the tip.
struct Arrowhead {
  Point tip;
  Point direction;
};

std::vector<Arrowhead> arrowheads_in(const std::vector<Stroke>& strokes) {
  std::vector<const Stroke*> barbs;
  for (const Stroke& s : strokes) {
    if (std::abs(distance(s.a, s.b) - 2.0) < 0.01) barbs.push_back(&s);
  }
  std::vector<Arrowhead> heads;
  std::vector<bool> used(barbs.size(), false);
  for (std::size_t i = 0; i < barbs.size(); ++i) {
    for (std::size_t j = i + 1; j < barbs.size() && !used[i]; ++j) {
      if (used[j] || distance(barbs[i]->a, barbs[j]->a) > 1e-3) continue;
      used[i] = used[j] = true;
      const Point tip = barbs[i]->a;
      const Point middle{(barbs[i]->b.x + barbs[j]->b.x) / 2.0, (barbs[i]->b.y + barbs[j]->b.y) / 2.0};
      const double n = distance(tip, middle);
      heads.push_back({tip, {(tip.x - middle.x) / n, (tip.y - middle.y) / n}});
    }
  }
  return heads;
}

class DrawingSectionSight : public SheetSession {
protected:
  void SetUp() override {
    start();
    result_of("doc.new");
    // Tall on the left of x = 30, short on the right; both 20 deep.
    result_of("body.box", {{"width", 30}, {"depth", 20}, {"height", 40}, {"origin", xyz(0, 0, 0)}});
    result_of("body.box", {{"width", 30}, {"depth", 20}, {"height", 10}, {"origin", xyz(30, 0, 0)}});
    out = core->dir / "out";
    fs::create_directories(out);
  }

  // What a program printed on its standard output; the test fails when it does not end well.
  std::string run(const std::string& program, const std::vector<std::string>& arguments, const std::string& name) {
    std::vector<std::string> texts{"PATH=/usr/bin:/bin", "HOME=" + out.string(), "LC_ALL=C.UTF-8"};
    std::vector<char*> env;
    for (std::string& text : texts) env.push_back(text.data());
    env.push_back(nullptr);
    const fs::path answer = out / (name + ".out");
    const pid_t pid = spawn(program, arguments, env.data(), answer, out / (name + ".err"));
    EXPECT_GT(pid, 0) << program;
    EXPECT_EQ(wait_exit(pid, std::chrono::minutes(2)), 0) << program << ": " << test::read_text(out / (name + ".err"));
    return test::read_text(answer);
  }

  // The section pens' straight strokes in the page's content, in sheet millimetres: qpdf writes
  // the content uncompressed, and the pens are those with the chain dashes, 0.5 thick or (the
  // run of an ISO line between its thick ends) 0.25; these sheets draw no centre lines.
  std::vector<Stroke> pdf_section_strokes(const fs::path& pdf, const std::string& name) {
    const fs::path plain = out / (name + ".qdf.pdf");
    run("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", pdf.string(), plain.string()}, name + ".qpdf");
    std::istringstream content(test::read_text(plain));
    std::vector<Stroke> strokes;
    std::string line, width, dashes;
    std::vector<Point> path;
    while (std::getline(content, line)) {
      std::istringstream words(line);
      std::vector<std::string> tokens;
      for (std::string token; words >> token;) tokens.push_back(token);
      if (tokens.empty()) continue;
      const std::string& op = tokens.back();
      if (op == "w" && tokens.size() == 2) width = tokens[0];
      if (op == "d") dashes = line.substr(0, line.rfind(']') + 1);
      if ((op == "m" || op == "l") && tokens.size() == 3) {
        if (op == "m") path.clear();
        path.push_back({std::stod(tokens[0]), std::stod(tokens[1])});
      }
      if (op == "S") {
        if (path.size() == 2 && (width == "0.5" || width == "0.25") && dashes == "[8 1.5 1.5 1.5]") strokes.push_back({path[0], path[1]});
        path.clear();
      }
    }
    return strokes;
  }

  // pdftotext's words with their box centres in sheet millimetres, y up.
  std::vector<Word> pdf_words(const fs::path& pdf, const std::string& name) {
    const std::string html = run("/usr/bin/pdftotext", {"-bbox", pdf.string(), "-"}, name + ".bbox");
    constexpr double kMmPerPoint = 25.4 / 72.0;
    std::smatch page;
    const std::regex page_size(R"re(<page width="([0-9.]+)" height="([0-9.]+)")re");
    if (!std::regex_search(html, page, page_size)) {
      ADD_FAILURE() << html.substr(0, 400);
      return {};
    }
    const double height = std::stod(page[2]);
    std::vector<Word> words;
    const std::regex word(
        R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="([0-9.]+)">([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
      const std::smatch& m = *it;
      const double x = (std::stod(m[1]) + std::stod(m[3])) / 2.0;
      const double y = (std::stod(m[2]) + std::stod(m[4])) / 2.0;
      words.push_back({m[5], {x * kMmPerPoint, (height - y) * kMmPerPoint}});
    }
    return words;
  }

  // The DXF's SECTION lines and every text with its insertion point, as ezdxf reads them.
  std::pair<std::vector<Stroke>, std::vector<Word>> dxf_marks(const fs::path& dxf, const std::string& name) {
    const std::string script =
        "import json, sys\n"
        "from ezdxf import recover\n"
        "document, auditor = recover.readfile(sys.argv[1])\n"
        "lines, texts = [], []\n"
        "for e in document.modelspace():\n"
        "    if e.dxftype() == 'LINE' and e.dxf.layer == 'SECTION':\n"
        "        lines.append([e.dxf.start.x, e.dxf.start.y, e.dxf.end.x, e.dxf.end.y])\n"
        "    if e.dxftype() == 'TEXT':\n"
        "        texts.append([e.dxf.text, e.dxf.insert.x, e.dxf.insert.y])\n"
        "print(json.dumps({'ok': not auditor.has_errors, 'lines': lines, 'texts': texts}))\n";
    const json found = json::parse(run("/usr/bin/python3", {"-c", script, dxf.string()}, name + ".ezdxf"), nullptr, false);
    EXPECT_TRUE(found.is_object() && found["ok"] == true) << found.dump();
    std::vector<Stroke> lines;
    std::vector<Word> texts;
    if (!found.is_object()) return {};
    for (const json& l : found["lines"]) {
      lines.push_back({{l[0].get<double>(), l[1].get<double>()}, {l[2].get<double>(), l[3].get<double>()}});
    }
    for (const json& t : found["texts"]) texts.push_back({t[0].get<std::string>(), {t[1].get<double>(), t[2].get<double>()}});
    return {lines, texts};
  }

  fs::path out;
};

// The arrows seen in a file: one arrowhead at each end of the cutting line, 5 mm out from it,
// pointing `sight`, with the letter just past each.
void expect_marks(const std::vector<Stroke>& strokes, const std::vector<Word>& words, Point sight,
                  const std::string& letter, const std::string& where) {
  SCOPED_TRACE(where);
  // The cutting line is every stroke across the sight (an ISO line comes in a thick end, a thin
  // run and a thick end); its ends are the farthest two points of them along it.
  const Point across{-sight.y, sight.x};
  std::vector<Point> ends;
  for (const Stroke& s : strokes) {
    const Point d{s.b.x - s.a.x, s.b.y - s.a.y};
    const double n = distance(s.a, s.b);
    if (n > 2.5 && std::abs(d.x * sight.x + d.y * sight.y) < 1e-6 * n) {
      ends.push_back(s.a);
      ends.push_back(s.b);
    }
  }
  ASSERT_GE(ends.size(), 2u);
  const auto along = [&](Point p) { return p.x * across.x + p.y * across.y; };
  const auto [low, high] = std::minmax_element(ends.begin(), ends.end(), [&](Point p, Point q) { return along(p) < along(q); });
  EXPECT_GT(distance(*low, *high), 20.0);
  const std::vector<Arrowhead> heads = arrowheads_in(strokes);
  ASSERT_EQ(heads.size(), 2u);
  for (const Point end : {*low, *high}) {
    const Point tip{end.x + 5.0 * sight.x, end.y + 5.0 * sight.y};
    const auto head = std::find_if(heads.begin(), heads.end(), [&](const Arrowhead& h) { return distance(h.tip, tip) < 0.01; });
    ASSERT_NE(head, heads.end()) << "no arrowhead 5 mm from the line's end at " << end.x << ", " << end.y;
    EXPECT_NEAR(head->direction.x, sight.x, 1e-3);
    EXPECT_NEAR(head->direction.y, sight.y, 1e-3);
    const auto named = std::find_if(words.begin(), words.end(), [&](const Word& w) {
      const double ahead = (w.centre.x - tip.x) * sight.x + (w.centre.y - tip.y) * sight.y;
      return w.text == letter && ahead > 0.0 && distance(w.centre, tip) < 7.0;
    });
    EXPECT_NE(named, words.end()) << "no " << letter << " past the arrowhead at " << tip.x << ", " << tip.y;
  }
}

TEST_F(DrawingSectionSight, TheArrowsOnTheCuttingLineLookTowardTheHalfTheSectionDraws) {
  struct Case {
    const char* name;
    const char* standard;  // its own projection angle: ISO first, ASME third
    const char* side;
    double position;     // across the front view: x for a side cut, height for one above
    const char* arrow;   // which way the section looks on the front view
    Point sight;         // the same on the paper
    double kept_low;     // the section's picture along the axis it shares with the front view
    double kept_high;
  };
  // The front view draws the tall box over x 0..30, up to 40, and the short one over 30..60, up to 10.
  const std::vector<Case> cases{
      {"first angle, beside: the view from the left keeps the short end", "iso", "right", 45, "right", {1, 0}, 0, 10},
      {"third angle, beside: the view from the right keeps the tall box", "asme", "right", 45, "left", {-1, 0}, 0, 40},
      {"first angle, above: the view from below keeps the tall box's top", "iso", "above", 25, "up", {0, 1}, 0, 30},
      {"third angle, above: the view from above keeps both footings", "asme", "above", 25, "down", {0, -1}, 0, 60},
  };
  int row = 0;
  SheetChecks checks(asker(), out);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string name = "row" + std::to_string(++row);
    const std::string drawing = result_of("drawing.create", {{"standard", c.standard}})["drawing"];
    const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"width", 297}, {"height", 210}})["sheet"];
    const std::string front =
        result_of("drawing.place_view", {{"sheet", sheet}, {"x", 100}, {"y", 60}, {"scale", 1}})["view"];
    const std::string section = result_of("drawing.section_view", {{"view", front},
                                                                   {"side", c.side},
                                                                   {"position", c.position},
                                                                   {"name", "A"}})["view"];

    const json cut = unchanged_result("query.view_geometry", {{"view", section}});
    EXPECT_EQ(cut["sectionArrow"], c.arrow);
    json listed;
    const json drawings = result_of("query.drawings");
    for (const json& d : drawings["drawings"]) {
      for (const json& s : d["sheets"]) {
        for (const json& v : s["views"]) {
          if (v["id"] == section) listed = v;
        }
      }
    }
    EXPECT_EQ(listed["sectionArrow"], c.arrow);

    // The section draws what lies past the cut on the arrows' side of the front view, and only that.
    const bool beside = std::string(c.side) == "right";
    const json picture = unchanged_result("query.view_geometry", {{"view", front}});
    const double sign = beside ? c.sight.x : c.sight.y;
    const auto beyond = span_beyond(lines_of(picture, {"visible"}), beside, c.position, sign);
    const auto drawn = span_of(lines_of(cut, {"visible", "cut"}), beside);
    EXPECT_NEAR(drawn.first, c.kept_low, 1e-6);
    EXPECT_NEAR(drawn.second, c.kept_high, 1e-6);
    EXPECT_NEAR(beyond.first, drawn.first, 1e-6);
    EXPECT_NEAR(beyond.second, drawn.second, 1e-6);

    const fs::path pdf = out / (name + ".pdf");
    unchanged_result("drawing.export", {{"sheet", sheet}, {"format", "pdf"}, {"path", pdf.string()}});
    expect_marks(pdf_section_strokes(pdf, name), pdf_words(pdf, name), c.sight, "A", "pdf");

    const fs::path dxf = out / (name + ".dxf");
    unchanged_result("drawing.export", {{"sheet", sheet}, {"format", "dxf"}, {"path", dxf.string()}});
    const auto [lines, texts] = dxf_marks(dxf, name);
    expect_marks(lines, texts, c.sight, "A", "dxf");
    checks.add(sheet, "section_sight_" + name);
  }
  checks.expect_all();
}

// A letter under an arrow that points up or down stands wholly past the outline of what the line
// cuts, however long the view's name: no line of any picture runs through it, on either standard,
// as pdftotext reads the words and the sheet check every stroke of the DXF against every word.
TEST_F(DrawingSectionSight, LettersUnderUpAndDownArrowsStandClearOfThePartsLines) {
  SheetChecks checks(asker(), out);
  int row = 0;
  for (const char* standard : {"iso", "asme"}) {
    for (const char* name : {"A", "SECTION-B", ""}) {
      SCOPED_TRACE(std::string(standard) + " " + name);
      const std::string drawing = result_of("drawing.create", {{"standard", standard}})["drawing"];
      const std::string sheet = result_of("drawing.add_sheet", {{"drawing", drawing}, {"size", "iso-a3"}})["sheet"];
      const std::string front =
          result_of("drawing.place_view", {{"sheet", sheet}, {"x", 150}, {"y", 120}, {"scale", 1}})["view"];
      json args = {{"view", front}, {"side", "above"}, {"position", 25}};
      if (*name) args["name"] = name;
      result_of("drawing.section_view", args);
      const std::string file = "letters_" + std::to_string(++row);
      checks.add(sheet, file);
      // Each letter, as pdftotext sets its glyphs, ends short of the front view's left edge
      // (x 150) or starts past its right one (x 210).
      const fs::path pdf = out / (file + ".pdf");
      unchanged_result("drawing.export", {{"sheet", sheet}, {"format", "pdf"}, {"path", pdf.string()}});
      const std::string html = run("/usr/bin/pdftotext", {"-bbox", pdf.string(), "-"}, file);
      const std::string letter = *name ? name : "View2";
      const std::regex word(R"re(<word xMin="([0-9.]+)" yMin="([0-9.]+)" xMax="([0-9.]+)" yMax="[0-9.]+">([^<]*)</word>)re");
      constexpr double kMmPerPoint = 25.4 / 72.0;
      int found = 0;
      for (auto it = std::sregex_iterator(html.begin(), html.end(), word); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        // The letters stand level with the cutting line (y 145 on the sheet), the captions well off it.
        const double y = 297.0 - std::stod(m[2]) * kMmPerPoint;
        if (m[4] != letter || y < 130 || y > 160) continue;
        const double x0 = std::stod(m[1]) * kMmPerPoint, x1 = std::stod(m[3]) * kMmPerPoint;
        if (x1 < 180) {
          EXPECT_LT(x1, 150.0) << letter << " over the left edge: " << x0 << " .. " << x1;
          ++found;
        } else if (x0 > 180) {
          EXPECT_GT(x0, 210.0) << letter << " over the right edge: " << x0 << " .. " << x1;
          ++found;
        }
      }
      EXPECT_EQ(found, 2) << html;
    }
  }
  checks.expect_all();
}

}  // namespace
}  // namespace kelvo
