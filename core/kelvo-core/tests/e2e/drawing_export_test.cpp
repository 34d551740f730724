// drawing.export over the real kelvo-core's WebSocket: a sheet written as PDF and DXF and read back
// by the programs a user has (qpdf, pdftotext, pdftoppm, ezdxf), the preview that writes nothing,
// every refusal in its own words with no file written, and the captions and headings checks.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <regex>
#include <sstream>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Fixture for exports of sheets. Its ids are pinned while it is built because the tests name bd:1,
// vw:1, sh:1 and sh:2 outright.
class DrawingExport : public SheetSession {
protected:
  // A 100 x 40 x 10 block, its front view vw:1 at (148.5, 105) at 1:1 on a 297 x 210 sheet sh:1,
  // and an empty second sheet sh:2. The geometry core carries the test command that spoils a cut.
  void SetUp() override {
    start(geometry_core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    result_of("doc.new");
    // ASSERT in SetUp keeps the test body from running, so a changed id is reported here and not
    // as a string of puzzling failures later.
    ASSERT_EQ(result_of("body.box", {{"width", 100}, {"depth", 40}, {"height", 10}, {"origin", xyz(0, 0, 0)}})["bodyId"],
              "bd:1");
    result_of("drawing.create");
    ASSERT_EQ(result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}})["sheet"], "sh:1");
    ASSERT_EQ(result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"width", 297}, {"height", 210}})["sheet"], "sh:2");
    ASSERT_EQ(result_of("drawing.place_view", {{"sheet", "sh:1"}, {"x", 148.5}, {"y", 105}, {"scale", 1}})["view"],
              "vw:1");
    // Exports get a folder of their own under the core's directory, so counting the files in it
    // says whether an export wrote anything.
    out = core->dir / "out";
    fs::create_directories(out);
  }

  std::string target(const std::string& name) const { return (out / name).string(); }

  // The exports that should succeed go through here, whether they write or preview; the refusals
  // use error_of and expect_refusals.
  json exported(json args) { return unchanged_result("drawing.export", std::move(args)); }

  // What the sheet readers found in one written file.
  json read_back(const fs::path& file, std::vector<std::string> row = {}) {
    // The optional row is a height on the sheet followed by the two x values between which ink is
    // looked for, in millimetres. Without it no ink is asked about.
    return read_with(KELVO_SHEET_READERS, file, out, row);
  }

  std::size_t files_written() const {
    std::size_t count = 0;
    // Entries ending in .readers are left out of the count, so that traces of reading a sheet back
    // are not taken for exports. Subfolders are not searched.
    for (const auto& entry : fs::directory_iterator(out)) count += entry.path().extension() != ".readers";
    return count;
  }

  fs::path out;
};

TEST_F(DrawingExport, APreviewMeasuresThePrintAndWritesNothing) {
  const json preview = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}});
  EXPECT_GT(preview["bytes"].get<std::uint64_t>(), 0u);
  EXPECT_EQ(preview["sheet"], "sh:1");
  EXPECT_EQ(preview["format"], "pdf");
  EXPECT_EQ(preview["views"], 1);
  // Seen from the front the block is a 100 x 10 rectangle, which makes four curves.
  EXPECT_EQ(preview["curves"], 4);
  // Kinds that the sheet does not hold are still reported, as 0, so a caller need not test whether
  // they are present.
  for (const char* none : {"dimensions", "annotations", "gdt", "tables", "titleBlocks", "unhatched"}) {
    EXPECT_EQ(preview[none], 0) << none;
  }
  EXPECT_FALSE(preview.contains("path"));
  EXPECT_EQ(files_written(), 0u);
  const json written = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("front.pdf")}});
  // The preview's size has to be the size of the real file, not an estimate.
  EXPECT_EQ(written["bytes"], preview["bytes"]);
  std::string journaled;
  // The journals are read after both the preview and the real export, so neither may have left the
  // command's name in them.
  for (const fs::path& file : core->journals()) journaled += test::read_text(file);
  EXPECT_EQ(journaled.find("drawing.export"), std::string::npos) << "an export is never journaled";
}

TEST_F(DrawingExport, ThePdfIsTheSheetsOwnSizeAndReadsBackInQpdfPdftotextAndPdftoppm) {
  const json written = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("front.pdf")}});
  EXPECT_EQ(written["path"], target("front.pdf"));
  EXPECT_FALSE(written.contains("message"));
  const std::string bytes = test::read_text(out / "front.pdf");
  EXPECT_EQ(bytes.size(), written["bytes"].get<std::size_t>());
  // Searching backwards from position 0 can match at the very start alone, so this is a test for
  // the file's first bytes.
  EXPECT_EQ(bytes.rfind("%PDF-1.4\n1 0 obj\n<< /Type /Catalog /Pages 2 0 R >>", 0), 0u);
  // PDF measures in points, 72 to the inch: 297 x 72 / 25.4 is 841.8898 and 210 x 72 / 25.4 is
  // 595.2756.
  EXPECT_NE(bytes.find("/MediaBox [0 0 841.8898 595.2756]"), std::string::npos);
  // The table announces eight entries: the free entry 0, included in this search text, and seven
  // objects.
  const std::size_t xref = bytes.find("xref\n0 8\n0000000000 65535 f \n");
  ASSERT_NE(xref, std::string::npos);
  // The text searched for is 29 bytes long, 9 of heading and 20 of the first entry. Seven more
  // entries of 20 bytes follow, so the trailer has to start 169 bytes in; an entry of another
  // length would shift it.
  EXPECT_EQ(bytes.substr(xref + 29 + 7 * 20, 8), "trailer\n");

  // The row is the lower edge of the view, at height 105 from x 148.5 to 248.5, so the picture is
  // tested at a place known from the layout.
  const json found = read_back(out / "front.pdf", {"105", "148.5", "248.5"});
  EXPECT_EQ(found["qpdfOk"], true) << found["qpdf"];
  // With no caption given, the view is printed with its name, its direction and its scale.
  EXPECT_NE(found.value("text", std::string()).find("View1 \u2014 Front 1:1"), std::string::npos) << found["text"];
  // The share along the edge may fall a little short of 1, which leaves room for the ends of the
  // line in the rendered picture. Outside the edge no ink at all is accepted.
  EXPECT_GT(found["darkAlongRow"].get<double>(), 0.95) << found;
  EXPECT_EQ(found["darkOutsideRow"], 0) << found;

  // A target that cannot be replaced gets the bytes beside it.
  if (const test::HeldFile held(out / "held.pdf", "x"); held.held()) {
    // This part runs just where the file could really be held. The export still succeeds, under a
    // name with eight digits for the day and six for the time.
    const json beside = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("held.pdf")}});
    EXPECT_TRUE(std::regex_match(beside.value("path", std::string()),
                                 std::regex(".*/held \\(saved [0-9]{8}-[0-9]{6}\\)\\.pdf")))
        << beside;
    // The message is what tells the user that the name differs; a plain export, as above, carries
    // none.
    EXPECT_TRUE(beside.contains("message")) << beside;
    // The size is checked on the file named in the reply, not on the one that was asked for.
    EXPECT_EQ(test::read_text(beside.value("path", std::string())).size(), beside["bytes"].get<std::size_t>());
  }

  // Any ending but the other format's is written as asked.
  exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("front.txt")}});
  // The format argument decides what is written, and the ending does not change it.
  EXPECT_EQ(test::read_text(out / "front.txt").rfind("%PDF-1.4\n", 0), 0u);
}

TEST_F(DrawingExport, TheDxfPutsThePensOnNamedLayersAndWordsCannotAddEntities) {
  exported({{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("front.dxf")}});
  const json plain = read_back(out / "front.dxf");
  EXPECT_EQ(plain["ok"], true) << plain;
  EXPECT_EQ(plain["units"], 4);
  std::vector<std::string> layers = plain["layers"];
  // The minimum matters because resize would otherwise pad a short list with empty names. The
  // first twelve are then compared in order.
  layers.resize(std::min<std::size_t>(layers.size(), 12));  // ezdxf adds its own Defpoints after ours
  const std::vector<std::string> sheet_layers{"0",      "VISIBLE", "HIDDEN",     "TANGENT",     "CUT",   "HATCH",
                                              "CENTER", "SECTION", "DIMENSIONS", "ANNOTATIONS", "TABLE", "THIN"};
  EXPECT_EQ(layers, sheet_layers);
  // The command's own account of the file names every layer the file holds.
  const std::string summary = result_of("query.commands", {{"filter", "drawing.export"}})["commands"][0]["summary"];
  for (const std::string& layer : sheet_layers) {
    if (layer != "0") EXPECT_NE(summary.find(layer), std::string::npos) << layer << " is not named: " << summary;
  }
  // Counts are keyed by layer and entity type, and a missing key reads as 0. The block's outline
  // and the sheet's edge are four lines each, told apart by their layer alone.
  EXPECT_EQ(plain["entities"].value("VISIBLE:LINE", 0), 4) << plain["entities"];
  EXPECT_EQ(plain["entities"].value("0:LINE", 0), 4) << "the sheet's edge";
  EXPECT_EQ(plain["entities"].value("HIDDEN:LINE", 0), 0);
  // The limits start inverted so that the first line sets them. With no visible lines they would
  // stay that way and fail the checks below.
  double x0 = 1e9, x1 = -1e9, y0 = 1e9, y1 = -1e9;
  for (const json& line : plain["visibleLines"]) {
    // A line is x, y, x, y, so 0 and 2 are the places of its two x values and i + 1 the matching
    // y.
    for (int i : {0, 2}) {
      x0 = std::min(x0, line[i].get<double>());
      x1 = std::max(x1, line[i].get<double>());
      y0 = std::min(y0, line[i + 1].get<double>());
      y1 = std::max(y1, line[i + 1].get<double>());
    }
  }
  // The view's point (148.5, 105) is the block's lower left corner; adding 100 and 10 at 1:1 gives
  // the far corner (248.5, 115). The drawing is thus in sheet millimetres with y upwards.
  EXPECT_NEAR(x0, 148.5, 1e-6);
  EXPECT_NEAR(x1, 248.5, 1e-6);
  EXPECT_NEAR(y0, 105, 1e-6);
  EXPECT_NEAR(y1, 115, 1e-6);

  // Hidden edges reach the HIDDEN layer only when the view draws them: a small block behind the
  // first is hidden whole in the front view.
  result_of("body.box", {{"width", 20}, {"depth", 10}, {"height", 5}, {"origin", xyz(40, 50, 2)}});
  // The small block lies at depth 50 to 60 behind the first one's 0 to 40, and its x 40 to 60 and
  // height 2 to 7 fall within the 100 x 10 front.
  ok("drawing.set_view", {{"view", "vw:1"}, {"bodies", {"bd:1", "bd:2"}}});
  const json unshown = exported({{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("unshown.dxf")}});
  EXPECT_EQ(unshown["curves"], 4);
  EXPECT_EQ(read_back(out / "unshown.dxf")["entities"].value("HIDDEN:LINE", 0), 0);
  ok("drawing.set_view", {{"view", "vw:1"}, {"hiddenLines", true}});
  // The expected number is asked of the view and not written down, so the test does not depend on
  // how the hidden edges are split.
  const std::size_t hidden = result_of("query.view_geometry", {{"view", "vw:1"}})["hidden"].size();
  // If this were 0, the two comparisons that follow would hold without proving anything.
  EXPECT_GT(hidden, 0u) << "the back edges lie behind the front face";
  const json counted = exported({{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("hidden.dxf")}});
  // The count is the four visible curves plus the hidden ones, and the file must hold one line for
  // each hidden curve.
  EXPECT_EQ(counted["curves"], 4 + hidden);
  EXPECT_EQ(read_back(out / "hidden.dxf")["entities"].value("HIDDEN:LINE", 0), hidden);

  // A revision text holding DXF group codes is printed as words, a line of the cell for each of its
  // lines, never read as an entity.
  ok("drawing.insert_revision_table",
     {{"sheet", "sh:1"}, {"x", 10}, {"y", 10}, {"rows", {{{"rev", "A"}, {"description", "a\n0\nLINE"}}}}});
  // Written as it stands, the description would put 0 and LINE on lines of their own, which is how
  // a DXF file begins a new line entity.
  const json with_table = exported({{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("revised.dxf")}});
  SheetChecks checks(asker(), out);
  checks.add("sh:1", "export_revised");
  checks.expect_all();
  EXPECT_EQ(with_table["tables"], 1);
  const json revised = read_back(out / "revised.dxf");
  EXPECT_EQ(revised["ok"], true) << revised;
  // The same counts as before the table was added, so neither the words nor the table's own rules
  // ended up as lines on these two layers.
  EXPECT_EQ(revised["entities"].value("VISIBLE:LINE", 0), 4);
  EXPECT_EQ(revised["entities"].value("0:LINE", 0), 4);
  const std::vector<std::string> texts = revised["texts"];
  // Each line of the cell must come back as a text of its own, with the 0 and the LINE intact.
  for (const char* line : {"a", "0", "LINE"}) {
    EXPECT_NE(std::find(texts.begin(), texts.end(), line), texts.end()) << line << " in " << revised["texts"];
  }
}

// A detail of a shaft's end is bounded as a print draws one: its window cuts the material, and
// where it does the wall of the cut is no edge of the part, so nothing on the visible pen runs
// along the window; a thin circle bounds the detail instead, and another marks its window on the
// view it enlarges, both on the layer the command's own account of the file gives them.
TEST_F(DrawingExport, ADetailIsBoundedByThinCirclesAndDrawsNoEdgeAlongItsWindow) {
  // A new document starts the numbering again, so dw:1 and sh:1 below are not the ones from SetUp.
  ok("doc.new");
  result_of("body.cylinder", {{"radius", 10}, {"height", 60}, {"origin", xyz(0, 0, 0)}});
  result_of("drawing.create");
  result_of("drawing.add_sheet", {{"drawing", "dw:1"}, {"size", "iso-a3"}});
  const json front = result_of("drawing.place_view", {{"sheet", "sh:1"}, {"x", 100}, {"y", 100}, {"scale", 1}});
  // The window's centre inside the shaft's end, near its corner: the window cuts both the end
  // face and the round face, and no edge of the part runs along it. At 2:1 the detail's window
  // lands at (266, 220) with a radius of 12.
  const json detail = result_of("drawing.detail_view", {{"view", front["view"]}, {"x", 250}, {"y", 100},
                                                         {"detail", {{"x", 8}, {"y", 60}, {"radius", 6}}}});
  // No scale was asked for, and the sheet positions below are worked out for 2:1, so the test
  // stops if another one was chosen.
  ASSERT_EQ(detail["effectiveScale"], 2);
  // The detail sits at (250, 100), and at 2:1 the window's centre (8, 60) is moved by 16 and 120,
  // which gives (266, 220).
  exported({{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("detail.dxf")}});
  const json sheet = read_back(out / "detail.dxf");
  ASSERT_EQ(sheet["ok"], true) << sheet;
  // A circle on the sheet in millimetres: centre and radius.
  struct Window {
    double x, y, r;
  };
  // True when no point of the path is more than 0.05 from the circle; one point further off
  // settles it as false. An edge that merely ends at the window is therefore not counted as
  // running along it.
  const auto along = [](const json& path, const Window& w) {
    for (const json& p : path) {
      if (std::abs(std::hypot(p[0].get<double>() - w.x, p[1].get<double>() - w.y) - w.r) > 0.05) return false;
    }
    return true;
  };
  // The layer the account names last before it speaks of a detail's circles.
  const std::string summary = result_of("query.commands", {{"filter", "drawing.export"}})["commands"][0]["summary"];
  // The search for a layer's name goes backwards from here, so a change in the order of the
  // summary's sentences can change the answer.
  const std::size_t told = summary.find("a detail");
  ASSERT_NE(told, std::string::npos) << summary;
  std::string told_layer;
  for (const char* layer : {"VISIBLE", "HIDDEN", "TANGENT", "CUT", "HATCH", "CENTER", "SECTION", "DIMENSIONS",
                            "ANNOTATIONS", "TABLE", "THIN"}) {
    const std::size_t at = summary.rfind(layer, told);
    // Keeps the name that stands nearest before the mention: with names found at 40 and 90, the
    // one at 90 wins. The order of the list above does not matter.
    if (at != std::string::npos && (told_layer.empty() || at > summary.rfind(told_layer, told))) told_layer = layer;
  }
  // The checks below compare circles with the name found in the text, so it is pinned first.
  EXPECT_EQ(told_layer, "ANNOTATIONS") << summary;
  // The first window is the enlarged one on the detail. The second is its mark on the front view,
  // at (100 + 8, 100 + 60) with the radius still 6.
  for (const Window& window : {Window{266, 220, 12}, Window{108, 160, 6}}) {
    SCOPED_TRACE(window.x);
    for (const char* layer : {"VISIBLE", "CUT"}) {
      // A layer without paths gives an empty list, so a sheet with no cut ink passes that part.
      for (const json& path : sheet["paths"].value(layer, json::array())) {
        EXPECT_FALSE(along(path, window)) << layer << " ink along the window: " << path;
      }
    }
    int thin = 0;
    for (const json& c : sheet["circles"]) {
      // A circle is listed as layer, x, y and radius. Centre and radius must both agree, so other
      // circles on the sheet are passed over.
      if (std::hypot(c[1].get<double>() - window.x, c[2].get<double>() - window.y) < 1e-6 &&
          std::abs(c[3].get<double>() - window.r) < 1e-6) {
        EXPECT_EQ(c[0], told_layer) << "a thin circle bounds the window";
        ++thin;
      }
    }
    // Exactly one: none would leave the window unbounded and two would print the circle twice.
    EXPECT_EQ(thin, 1) << sheet["circles"];
  }
  // What the part has inside the window still prints heavy: the end face and the round face.
  EXPECT_GE(sheet["entities"].value("VISIBLE:LINE", 0), 4 + 2) << sheet["entities"];
}

TEST_F(DrawingExport, RefusalsNameTheirCauseAndWriteNoFile) {
  const char* invalid = "INVALID_ARGUMENT";
  // One character over the limit of 80; it serves both as a heading and as the words put in its
  // place.
  const std::string long_key(81, 'K');
  json many_headings = json::object();
  // W0 to W1000 are 1001 different keys, one more than a call accepts. Repeated keys would merge
  // in the object and stay under the limit.
  for (int i = 0; i < 1001; ++i) many_headings["W" + std::to_string(i)] = "X";
  // The ending is compared without regard to case, so x.DXF is reported as dxf. Lengths sit one
  // above their limits. C2 85 is a control character of two bytes in UTF-8, and its string is
  // split before the b because a hex escape would take that letter as a digit. A caption for
  // another sheet's view names the exported sheet as entity, the other caption rows the view.
  expect_refusals(
      "drawing.export",
      {{"a path beside preview", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"path", target("x.pdf")}},
        invalid, "path_argument.path_beside_preview"},
       {"neither path nor preview", {{"sheet", "sh:1"}, {"format", "pdf"}}, invalid, "path_argument.path_required"},
       {"a pdf to a DXF name", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("x.DXF")}}, invalid,
        "drawing_export.path_ends_but_format", {{"extension", "dxf"}, {"format", "pdf"}}},
       {"a dxf to a pdf name", {{"sheet", "sh:1"}, {"format", "dxf"}, {"path", target("x.pdf")}}, invalid,
        "drawing_export.path_ends_but_format", {{"extension", "pdf"}, {"format", "dxf"}}},
       {"a relative path", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", "x.pdf"}}, invalid,
        "path_argument.relative"},
       {"a folder that is not there", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("none/x.pdf")}}, invalid,
        "path_argument.no_folder"},
       {"open beside preview", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"open", true}}, invalid,
        "path_argument.open_beside_preview"},
       {"a format outside the two", {{"sheet", "sh:1"}, {"format", "svg"}, {"preview", true}},
        "SCHEMA_VALIDATION_FAILED"},
       {"a sheet that is not there", {{"sheet", "sh:9"}, {"format", "pdf"}, {"preview", true}}, "UNKNOWN_ENTITY",
        "entity.unknown_sheet", {{"id", "sh:9"}}, {"sh:9"}},
       {"an empty sheet as pdf", {{"sheet", "sh:2"}, {"format", "pdf"}, {"path", target("empty.pdf")}}, invalid,
        "drawing.export.unwritten", nullptr, {"sh:2"}},
       {"a caption for a view of another sheet",
        {{"sheet", "sh:2"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", "Front"}}}}, invalid,
        "drawing_export.captions_names_view", {{"id", "vw:1"}, {"id2", "sh:2"}}, {"sh:2"}},
       {"a caption of 201 characters",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", std::string(201, 'c')}}}},
        invalid, "drawing_export.captions_characters_long_caption", {{"id", "vw:1"}, {"length", 201}, {"limit", 200}},
        {"vw:1"}},
       {"a caption holding a tab",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", "a\tb"}}}}, invalid,
        "drawing_export.captions_holds_control_character", {{"id", "vw:1"}}, {"vw:1"}},
       {"a caption holding C2 85",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", "a\xC2\x85" "b"}}}}, invalid,
        "drawing_export.captions_holds_control_character", {{"id", "vw:1"}}, {"vw:1"}},
       {"an empty caption", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", ""}}}},
        invalid, "drawing_export.captions_empty", {{"id", "vw:1"}}, {"vw:1"}},
       {"a caption that is a number", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", 3}}}},
        invalid, "drawing_export.captions_must_string", {{"id", "vw:1"}}, {"vw:1"}},
       {"captions that are a list", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {"x"}}},
        "SCHEMA_VALIDATION_FAILED"},
       {"a heading of 81 characters",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{long_key, "X"}}}}, invalid,
        "drawing.export.heading_too_long", {{"side", "word"}, {"word", long_key}, {"length", 81}, {"limit", 80}}},
       {"a heading's empty words", {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{"TITLE", ""}}}},
        invalid, "drawing.export.heading_empty", {{"side", "text"}, {"word", "TITLE"}}},
       {"a heading's words of 81 characters",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{"TITLE", long_key}}}}, invalid,
        "drawing.export.heading_too_long", {{"side", "text"}, {"word", "TITLE"}, {"length", 81}, {"limit", 80}}},
       {"a heading holding a line break",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{"TI\nTLE", "X"}}}}, invalid,
        "drawing.export.heading_control", {{"side", "word"}, {"word", "TI\nTLE"}}},
       {"a heading's words that are not text",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{"TITLE", true}}}}, invalid,
        "drawing.export.heading_not_string", {{"word", "TITLE"}}},
       {"more headings than one call reads",
        {{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", many_headings}}, invalid,
        "drawing.export.headings_too_many", {{"count", 1001}, {"limit", 1000}}}});
  // Several rows gave a path, and the one for the empty sheet had nothing wrong with its path, so
  // this covers a refusal that comes as late as the drawing itself.
  EXPECT_EQ(files_written(), 0u);

  for (const char* format : {"pdf", "dxf"}) {
    const json error = error_of("drawing.export", {{"sheet", "sh:2"}, {"format", format}, {"preview", true}});
    const std::string nothing = std::string(format) + ".sheet_has_nothing";
    // The general refusal wraps the cause given by the format's own writer, so the inner id starts
    // with pdf or dxf while the outer one is the same for both.
    EXPECT_EQ(error["messageArgs"]["reason"]["messageId"], nothing) << error;
    // The sentences differ in one verb, print for PDF and export for DXF. The comparison goes
    // through std::string because two char pointers would be compared by address.
    EXPECT_EQ(error["message"], "Cannot export sh:2: that sheet has nothing on it - no view and no parts list - so "
                                "there is nothing to " +
                                    std::string(format == std::string("pdf") ? "print" : "export") +
                                    "; place a view first.");
  }
}

TEST_F(DrawingExport, CaptionsAndHeadingsPrintThePersonsWords) {
  // 200 characters pass, of one byte or of two.
  std::string two_byte;
  // Each of these letters takes two bytes in UTF-8, so the caption is 400 bytes long and passes
  // just because the limit counts characters.
  for (int i = 0; i < 200; ++i) two_byte += "\u00e9";
  for (const std::string& caption : {std::string(200, 'c'), two_byte}) {
    exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"captions", {{"vw:1", caption}}}});
  }
  // Headings this sheet never prints are accepted and change nothing.
  const json plain = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}});
  // The whole reply is compared, including the size in bytes, so an unused heading cannot leave a
  // trace in the print.
  EXPECT_EQ(exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"preview", true}, {"headings", {{"NOWHERE", "NULLE PART"}}}}),
            plain);
  exported({{"sheet", "sh:1"},
            {"format", "pdf"},
            {"path", target("vue.pdf")},
            {"captions", {{"vw:1", "Vue de face 1:1"}}}});
  const json found = read_back(out / "vue.pdf");
  EXPECT_NE(found.value("text", std::string()).find("Vue de face 1:1"), std::string::npos) << found["text"];
  // The caption replaces the standard one instead of being printed beside it, so the word Front
  // from the default must be gone.
  EXPECT_EQ(found.value("text", std::string()).find("Front"), std::string::npos) << found["text"];
}

TEST_F(DrawingExport, ASheetHoldingOnlyAPartsListIsExportedAndOpenIsReported) {
  // This sheet was refused as empty in the tests above; a parts list alone is enough to make it
  // printable, with no view on it.
  ok("drawing.insert_bom", {{"sheet", "sh:2"}, {"x", 20}, {"y", 180}});
  const json listed = exported({{"sheet", "sh:2"}, {"format", "dxf"}, {"preview", true}});
  EXPECT_EQ(listed["views"], 0);
  EXPECT_EQ(listed["tables"], 1);
  const json opened = exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("open.pdf")}, {"open", true}});
  EXPECT_EQ(opened["opened"], false);
  // The reason names the very setting that SetUp passed to the core, so a user can find what keeps
  // the file from opening.
  EXPECT_NE(opened.value("openError", std::string()).find("KELVO_OPEN_EXTERNAL=off"), std::string::npos) << opened;
  EXPECT_TRUE(fs::exists(out / "open.pdf"));
  // Writing a PDF to a .txt name is accepted when it is not to be opened. Asking to open it turns
  // the same ending into a refusal, made before the file is written.
  const json unopenable =
      error_of("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("open.txt")}, {"open", true}});
  EXPECT_EQ(unopenable["messageId"], "path_argument.open_unopenable") << unopenable;
  EXPECT_FALSE(fs::exists(out / "open.txt"));
}

TEST_F(DrawingExport, AViewThatCannotBeDrawnRefusesTheWholeExport) {
  ok("drawing.set_view", {{"view", "vw:1"}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 5}}}});
  // A sound break from 40 to 70 exports without trouble, so the refusal below comes from the
  // spoilt cut and not from the view being broken.
  exported({{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("broken.pdf")}});
  // The test command takes the view by its bare number and puts a gap of 0 in place of the 5 set
  // above.
  result_of("drawing.test_view_cut", {{"view", 1}, {"broken", {{"axis", "x"}, {"from", 40}, {"to", 70}, {"gap", 0}}}});
  const json refused = error_of("drawing.export", {{"sheet", "sh:1"}, {"format", "pdf"}, {"path", target("spoilt.pdf")}});
  EXPECT_EQ(refused["code"], "KERNEL_OP_FAILED");
  EXPECT_EQ(refused["messageId"], "drawing.view_unprojected");
  // The refusal points at the view, not at the sheet that was to be exported, since that is what
  // the user has to change.
  EXPECT_EQ(refused["entities"], json::array({"vw:1"}));
  // The export is all or nothing: no file is left with the remaining content of the sheet.
  EXPECT_FALSE(fs::exists(out / "spoilt.pdf"));
}

}  // namespace
}  // namespace kelvo
