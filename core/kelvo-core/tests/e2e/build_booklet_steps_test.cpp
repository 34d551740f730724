// The build booklet of an assembly on the real kelvo-core over its WebSocket: a plate, a bracket
// jointed onto it and a pin jointed onto the bracket, exported as a PDF and read back with qpdf and
// pdftotext. Every step, the components and joints among them, gets a page, and each page's amber
// strokes stand where the assembly holds that step's parts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "core_runner.hpp"

namespace kelvo::e2e {
namespace {

struct Span {
  double low = std::numeric_limits<double>::infinity();
  double high = -std::numeric_limits<double>::infinity();
  void take(double value) {
    low = std::min(low, value);
    high = std::max(high, value);
  }
  bool empty() const { return low > high; }
};

// The box, in millimetres on the paper, of the path points a page strokes in amber.
struct AmberBox {
  Span x;
  Span y;
};

// Every page's amber box, read from the content streams qpdf writes out uncompressed and
// commented page by page. The pages stroke in millimetres under one scaling, so the operands of
// moves, lines and curve ends are paper millimetres.
std::vector<AmberBox> amber_boxes(const fs::path& pdf, const fs::path& scratch) {
  const fs::path plain = scratch / "plain.pdf";
  program_output("/usr/bin/qpdf", {"--qdf", "--object-streams=disable", pdf.string(), plain.string()}, scratch);
  const std::string text = test::read_text(plain);
  std::vector<AmberBox> pages;
  const std::string marker = "%% Contents for page ";
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker, at + 1)) {
    const std::size_t start = text.find("stream\n", at);
    const std::size_t end = text.find("endstream", start);
    std::istringstream words(text.substr(start + 7, end - start - 7));
    AmberBox box;
    std::vector<double> numbers;
    bool amber = false;
    for (std::string word; words >> word;) {
      if (word.front() == '(') {
        // A string's words are no operators; it ends at a ')' not escaped.
        while (!(word.size() > 1 && word.back() == ')' && word[word.size() - 2] != '\\') && words >> word) {
        }
        numbers.clear();
        continue;
      }
      char* rest = nullptr;
      const double number = std::strtod(word.c_str(), &rest);
      if (rest && *rest == '\0') {
        numbers.push_back(number);
        continue;
      }
      if (word == "RG" && numbers.size() >= 3) amber = std::abs(numbers[numbers.size() - 3] - 0.698) < 1e-3;
      if (amber && (word == "m" || word == "l" || word == "c") && numbers.size() >= 2) {
        box.x.take(numbers[numbers.size() - 2]);
        box.y.take(numbers.back());
      }
      numbers.clear();
    }
    pages.push_back(box);
  }
  return pages;
}

// The model, every part made where it is not to stand: the bracket 200 mm along X, the pin 50 mm
// back. Components, joints and a second pin placed where its recipe builds it follow.
class BuildBookletSteps : public CoreSession {
 protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
  }
  std::string box(double width, double depth, double height, double x) {
    return result_of("body.box", {{"width", width}, {"depth", depth}, {"height", height}, {"origin", xyz(x, 0, 0)}})
        ["bodyId"];
  }
  std::string component(const std::string& body, const std::string& name) {
    return result_of("assembly.create_component", {{"bodies", {body}}, {"name", name}})["occurrenceId"];
  }
  // The child's bottom face on the parent's top face, centre on centre, face to face.
  void joint(const std::string& parent, const std::string& parent_body, const std::string& child,
             const std::string& child_body) {
    ok("assembly.create_joint", {{"parent", parent},
                                 {"child", child},
                                 {"type", "rigid"},
                                 {"parentOrigin", face_facing(parent_body, 1)},
                                 {"childOrigin", face_facing(child_body, -1)},
                                 {"flip", true}});
  }

  TempDir files;
};

TEST_F(BuildBookletSteps, EveryAssemblyStepHasAPageDrawingThePartsWhereTheyStand) {
  const std::string plate = box(100, 60, 5, 0);
  const std::string plate_at = component(plate, "Plate");
  const std::string bracket = box(20, 20, 30, 200);
  const std::string bracket_at = component(bracket, "Bracket");
  joint(plate_at, plate, bracket_at, bracket);
  const std::string pin = result_of("body.cylinder", {{"radius", 3}, {"height", 10}, {"origin", xyz(-50, 0, 0)}})
      ["bodyId"];
  const std::string pin_at = component(pin, "Pin");
  joint(bracket_at, bracket, pin_at, pin);
  const std::string second_pin = result_of("assembly.place_component", {{"component", "cp:3"}})["bodyIds"][0];

  const std::string path = (files.path() / "booklet.pdf").string();
  const json booklet = result_of("export.build_instructions", {{"path", path}, {"direction", "top"}});
  EXPECT_EQ(booklet["skipped"], json::array());

  // Where each step's parts stand in the model, from above: X and Y spans in millimetres.
  struct Case {
    std::string command;
    std::string title;
    std::string body;
    Span x;
    Span y;
  };
  const std::vector<Case> cases = {
      {"body.box", "Create Box1", plate, {0, 100}, {0, 60}},
      {"assembly.create_component", "Create component Plate", plate, {0, 100}, {0, 60}},
      {"body.box", "Create Box2", bracket, {200, 220}, {0, 20}},
      {"assembly.create_component", "Create component Bracket", bracket, {200, 220}, {0, 20}},
      {"assembly.create_joint", "Rigid joint Bracket 1 to Plate 1", bracket, {40, 60}, {20, 40}},
      {"body.cylinder", "Create Cylinder3", pin, {-53, -47}, {-3, 3}},
      {"assembly.create_component", "Create component Pin", pin, {-53, -47}, {-3, 3}},
      {"assembly.create_joint", "Rigid joint Pin 1 to Bracket 1", pin, {47, 53}, {27, 33}},
      {"assembly.place_component", "Place Pin", second_pin, {-53, -47}, {-3, 3}},
  };
  ASSERT_EQ(booklet["steps"].size(), cases.size()) << booklet["steps"];
  EXPECT_EQ(booklet["pages"], 1 + cases.size());

  const std::vector<AmberBox> amber = amber_boxes(path, files.path());
  ASSERT_EQ(amber.size(), 1 + cases.size());
  // Every step page shares one scale and origin: the plate's own page fixes the paper's frame.
  const AmberBox& frame = amber[1];
  ASSERT_FALSE(frame.x.empty());
  const double scale = (frame.x.high - frame.x.low) / 100;
  EXPECT_NEAR((frame.y.high - frame.y.low) / 60, scale, 1e-3);
  const auto paper = [&](double model, const Span& plate_span) { return plate_span.low + model * scale; };

  const std::string count = std::to_string(cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& row = cases[i];
    const json& step = booklet["steps"][i];
    SCOPED_TRACE(row.title);
    EXPECT_EQ(step["step"], i + 1);
    EXPECT_EQ(step["command"], row.command);
    EXPECT_EQ(step["title"], row.title);
    EXPECT_EQ(step["bodies"], json::array({row.body}));
    EXPECT_GT(step["madeFaces"].get<int>(), 0);

    const std::string page = std::to_string(i + 2);
    const std::string words =
        program_output("/usr/bin/pdftotext", {"-f", page, "-l", page, "-raw", path, "-"}, files.path());
    const std::string heading = "Step " + std::to_string(i + 1) + " of " + count + ": " + row.title;
    EXPECT_NE(words.find(heading), std::string::npos) << words;

    const AmberBox& drawn = amber[i + 1];
    ASSERT_FALSE(drawn.x.empty());
    EXPECT_NEAR(drawn.x.low, paper(row.x.low, frame.x), 0.05);
    EXPECT_NEAR(drawn.x.high, paper(row.x.high, frame.x), 0.05);
    EXPECT_NEAR(drawn.y.low, paper(row.y.low, frame.y), 0.05);
    EXPECT_NEAR(drawn.y.high, paper(row.y.high, frame.y), 0.05);
  }
}

}  // namespace
}  // namespace kelvo::e2e
