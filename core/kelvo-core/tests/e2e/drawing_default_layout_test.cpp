// Sheets laid out by default, over the real kelvo-core's WebSocket, as a new user lays them out:
// five parts of different proportions (a flat plate, a tall round tower, a long bar, a round flange
// with its hub and an L-shaped bracket), each on an ISO A4 and A3 sheet and an ANSI A and B sheet
// at a scale where it fits, with a front view, two views projected off it by the sheet's
// projection angle, an isometric, a parts list (the first item on half the sheets, the last on the
// rest) and a title block, nothing given a place. Every reply and every export says the sheet is
// clear, and the print agrees as the outside programs read it: no word past the page or touching
// another, no line through a word, no picture on a picture or a table, the title block in the
// lower-right corner, each caption centred a few millimetres under its picture, each cutting line
// beside its view. A part too large for its sheet at the scale sent is said so by the export, with
// the largest standard scale at which it would fit. Each sheet is kept as a picture.
#include <gtest/gtest.h>

#include <functional>
#include <map>

#include "core_runner.hpp"
#include "sheet_reading.hpp"

namespace kelvo::drawing_default_layout_test {

using namespace e2e;

const fs::path kPictures = fs::path(KELVO_E2E_ARTEFACTS) / "drawing_default_layout";

struct SheetSize {
  const char* name;
  const char* standard;
  double width, height;
};
constexpr SheetSize kA4{"a4", "iso", 297, 210};
constexpr SheetSize kA3{"a3", "iso", 420, 297};
constexpr SheetSize kAnsiA{"ansi_a", "asme", 279.4, 215.9};
constexpr SheetSize kAnsiB{"ansi_b", "asme", 431.8, 279.4};

class DefaultLayout : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary());
    out = core->dir / "out";
    fs::create_directories(out);
    fs::create_directories(kPictures);
  }

  std::string body_box(double w, double d, double h, double x, double y, double z) {
    return result_of("body.box", {{"width", w}, {"depth", d}, {"height", h}, {"origin", xyz(x, y, z)}})["bodyId"];
  }
  std::string body_cylinder(double r, double h, double z) {
    return result_of("body.cylinder", {{"radius", r}, {"height", h}, {"origin", xyz(0, 0, z)}})["bodyId"];
  }
  std::string join(const std::string& target, const std::string& tool) {
    ok("feature.combine", {{"target", target}, {"tools", {tool}}, {"operation", "join"}});
    return target;
  }

  // The part, in a new document on a connection of its own (whose commands the core counts apart
  // from the other sheets'), made a component. Answers the document.
  std::string make(const std::string& part) {
    client = core->connect();
    const std::string document = result_of("doc.new", {{"keepCurrent", true}})["documentId"];
    std::string body;
    if (part == "flat") body = body_box(160, 100, 8, 0, 0, 0);
    if (part == "tall") body = body_cylinder(18, 160, 0);
    if (part == "long") body = body_box(240, 30, 25, 0, 0, 0);
    if (part == "round") body = join(body_cylinder(60, 20, 0), body_cylinder(30, 15, 20));
    if (part == "bracket") body = join(body_box(100, 60, 10, 0, 0, 0), body_box(10, 60, 70, 0, 0, 10));
    result_of("assembly.create_component", {{"bodies", {body}}, {"name", part}});
    return document;
  }

  // Every item placed by default on a new sheet of the size at the scale, the parts list first or
  // last: the sheet, and each reply.
  struct Laid {
    std::string sheet;
    std::vector<json> replies;
  };
  Laid lay_out(const SheetSize& size, double scale, bool parts_list_first) {
    const std::string drawing = result_of("drawing.create", {{"standard", size.standard}})["drawing"];
    Laid laid{result_of("drawing.add_sheet",
                        {{"drawing", drawing}, {"width", size.width}, {"height", size.height}, {"scale", scale}})["sheet"],
              {}};
    const auto place = [&](const std::string& command, json args) {
      laid.replies.push_back(result_of(command, std::move(args)));
      return laid.replies.back();
    };
    place(parts_list_first ? "drawing.insert_bom" : "drawing.insert_title_block", {{"sheet", laid.sheet}});
    const std::string front = place("drawing.place_view", {{"sheet", laid.sheet}})["view"];
    // The plan under the front view in first angle, over it in third, and a side view.
    place("drawing.project_view", {{"view", front}, {"side", std::string(size.standard) == "iso" ? "below" : "above"}});
    place("drawing.project_view", {{"view", front}, {"side", "right"}});
    place("drawing.place_view", {{"sheet", laid.sheet}, {"direction", "isometric"}});
    place(parts_list_first ? "drawing.insert_title_block" : "drawing.insert_bom", {{"sheet", laid.sheet}});
    return laid;
  }

  // Queries asked as they are; an export is asked as what changes nothing.
  Asker reader() {
    return [this](const std::string& command, const json& args) {
      return command == "drawing.export" ? unchanged_result(command, args) : result_of(command, args);
    };
  }

  fs::path out;
};

struct LayoutCase {
  std::string part;
  SheetSize size;
  double scale;
};

// Twenty sheets read back in one go: each part on each sheet at the largest standard scale it fits
// at there, the parts list first on every other one.
TEST_F(DefaultLayout, EverySheetLaidOutByDefaultPrintsAsADrawing) {
  const std::vector<LayoutCase> cases{
      {"flat", kA4, 0.5},  {"flat", kA3, 1},   {"flat", kAnsiA, 0.5},  {"flat", kAnsiB, 1},
      {"tall", kA4, 0.5},  {"tall", kA3, 1},   {"tall", kAnsiA, 0.5},  {"tall", kAnsiB, 1},
      {"long", kA4, 0.2},  {"long", kA3, 1},   {"long", kAnsiA, 0.5},  {"long", kAnsiB, 0.5},
      {"round", kA4, 0.5}, {"round", kA3, 1},  {"round", kAnsiA, 0.5}, {"round", kAnsiB, 1},
      {"bracket", kA4, 0.5}, {"bracket", kA3, 1}, {"bracket", kAnsiA, 0.5}, {"bracket", kAnsiB, 1}};
  json entries = json::array();
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const LayoutCase& c = cases[i];
    const std::string name = c.part + "_" + c.size.name;
    SCOPED_TRACE(name);
    const std::string document = make(c.part);
    const Laid laid = lay_out(c.size, c.scale, i % 2 == 0);
    for (const json& reply : laid.replies) {
      EXPECT_FALSE(reply.contains("overlaps")) << reply;
      EXPECT_FALSE(reply.contains("offSheet")) << reply;
      EXPECT_FALSE(reply.contains("fitsAtScale")) << reply;
    }
    json entry = export_for_check(reader(), laid.sheet, out, name, kPictures / (name + ".png"), true);
    for (const json& answer : entry["answers"]) {
      EXPECT_EQ(answer["overlaps"], json::array()) << answer;
      EXPECT_EQ(answer["offSheet"], json::array()) << answer;
    }
    entries.push_back(std::move(entry));
    ok("doc.close", {{"document", document}});
  }
  const json found = check_sheets(entries, out);
  ASSERT_EQ(found.size(), entries.size()) << found;
  for (std::size_t i = 0; i < entries.size(); ++i) expect_print_agrees(entries[i], found[i]);
}

// The long bar on an A4 sheet at full size: its views cannot all stand clear, and each reply and the
// export that says so names 1:5 as the largest standard scale that would hold them.
TEST_F(DefaultLayout, APartTooLargeForItsSheetIsSaidSoWithTheScaleThatWouldFit) {
  make("long");
  const Laid laid = lay_out(kA4, 1, true);
  const json& isometric = laid.replies[4];
  EXPECT_TRUE(isometric.contains("overlaps") || isometric.contains("offSheet")) << isometric;
  EXPECT_EQ(isometric["fitsAtScale"], 0.2) << isometric;
  const json entry = export_for_check(reader(), laid.sheet, out, "too_large", kPictures / "too_large.png");
  for (const json& answer : entry["answers"]) {
    EXPECT_FALSE(answer["overlaps"].empty() && answer["offSheet"].empty()) << answer;
    EXPECT_EQ(answer["fitsAtScale"], 0.2) << answer;
  }
  const json found = check_sheets(json::array({entry}), out);
  ASSERT_EQ(found.size(), 1u);
  expect_print_agrees(entry, found[0]);
  // A hint, not a change: the sheet keeps its scale.
  EXPECT_EQ(unchanged_result("query.drawings", json::object())["drawings"][0]["sheets"][0]["scale"], 1);
}

}  // namespace kelvo::drawing_default_layout_test
