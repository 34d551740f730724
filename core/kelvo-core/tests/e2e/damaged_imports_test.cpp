// STEP and IGES files the real core wrote of three parts (a block, a cylinder, an extruded spline),
// damaged as a file is damaged in transit or by a careless writer: each import says how many solids
// the file holds and which it could not read and why, or is refused when nothing usable is left,
// and never says ok over a part gone missing. A document whose recipe holds such an import says so
// again when it is opened. An IGES file whose global section cannot be read field by field is
// refused by its field rather than read in a unit it may not have meant.
#include <regex>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "nested_files.hpp"

namespace kelvo::e2e {
namespace {

// The text with the first match of `pattern` replaced by `replacement` (its groups as $1...), or
// with every match when `all`.
std::string altered(const std::string& text, const std::string& pattern, const std::string& replacement,
                    bool all = false) {
  return std::regex_replace(text, std::regex(pattern), replacement,
                            all ? std::regex_constants::format_default : std::regex_constants::format_first_only);
}

// The STEP text without its last `statements` instances, its sections closed again: a file cut off
// in the middle of its last part.
std::string cut_short(const std::string& step, std::size_t statements) {
  std::size_t end = step.rfind("ENDSEC;");
  for (std::size_t n = 0; n <= statements && end != std::string::npos; ++n) end = step.rfind('#', end - 1);
  return step.substr(0, step.rfind('\n', end) + 1) + "ENDSEC;\nEND-ISO-10303-21;\n";
}

class DamagedImports : public CoreSession {
protected:
  void SetUp() override {
    start(core_binary(), {{"KELVO_OPEN_EXTERNAL", "off"}});
    ok("doc.new");
    ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
    ok("body.cylinder", {{"radius", 5}, {"height", 10}, {"origin", xyz(30, 0, 0)}});
    const std::string sketch = result_of("sketch.new", {{"plane", "XY"}})["sketchId"];
    ok("sketch.draw", {{"sketchId", sketch},
                       {"curves", {{{"type", "spline"},
                                    {"closed", true},
                                    {"controlPoints", {xy(55, -5), xy(65, -5), xy(65, 5), xy(55, 5)}}}}}});
    ok("feature.extrude", {{"profiles", {"pr:1.0"}}, {"extent", {{"end", {{"type", "distance"}, {"distance", 10}}}}}});
    ASSERT_EQ(result_of("query.tree")["bodyCount"], 3);
    step = exported("export.step", "parts.step", {"bd:1", "bd:2", "bd:3"});
    iges = exported("export.iges", "parts.igs", {"bd:1", "bd:2", "bd:3"});
    cylinder = exported("export.step", "cylinder.step", {"bd:2"});
    ok("doc.new");
  }
  std::string exported(const std::string& command, const std::string& name, const json& bodies) {
    const std::string path = (files.path() / name).string();
    ok(command, {{"path", path}, {"bodies", bodies}});
    return test::read_text(path);
  }
  json import(const std::string& command, const std::string& bytes) {
    return ask(command, {{"content", base64url_encode(bytes)}, {"name", "parts"}});
  }

  test::TempDir files;
  std::string step, iges, cylinder;
};

TEST_F(DamagedImports, EachSaysWhichSolidsItLeftOutOrIsRefused) {
  const struct {
    const char* what;
    const char* command;
    std::string bytes;
    std::size_t bodies;       // 0: refused
    std::uint64_t skipped;    // of the file's three solids
    const char* said;         // in the first skipped solid's reason, or in the refusal
    const char* message_id;   // of the refusal
  } cases[] = {
      {"the STEP file as written", "import.step", step, 3, 0, "", nullptr},
      {"a circle of negative radius", "import.step", altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)"),
       2, 1, "CIRCLE", nullptr},
      {"a B-spline curve of degree 99", "import.step",
       altered(step, R"(B_SPLINE_CURVE_WITH_KNOTS\('[^']*',\d+,)", "B_SPLINE_CURVE_WITH_KNOTS('',99,"), 2, 1,
       "Surface has not been created", nullptr},
      {"knot multiplicities made negative", "import.step",
       altered(step, R"((B_SPLINE_CURVE_WITH_KNOTS\('[^']*',\d+,\([^)]*\),\.\w+\.,\.\w\.,\.\w\.,\()(\d+))", "$1-$2"), 2,
       1, "Surface has not been created", nullptr},
      // Read, but no valid solid: the check after the read refuses it, as healing may mend it.
      {"a circle of zero radius", "import.step", altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1" "0.)"),
       0, 0, "Body 2 of 3 in that STEP file is not a valid solid", "kernel.import_body_not_valid_solid"},
      {"the last part cut off", "import.step", cut_short(step, 40), 2, 1, "#", nullptr},
      {"the cylinder alone, every circle of negative radius", "import.step",
       altered(cylinder, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)", true), 0, 1, "CIRCLE",
       "kernel.format_file_every_solid_skipped"},
      {"the IGES file as written", "import.iges", iges, 3, 0, "", nullptr},
      {"an edge list of -1 edges", "import.iges", test::iges_parameter_written(iges, 504, 1, "-1"), 2, 1,
       "edge list at directory line", nullptr},
      {"its product name declared longer than written", "import.iges",
       altered(iges, R"(\n,,\d\dH)", "\n,,40H"), 0, 0, "at field 3 (the sender's product name)",
       "kernel.iges_global_section_unreadable"},
      {"a unit flag naming no unit", "import.iges", altered(iges, R"(,2,2HMM,)", ",0,2HMM,"), 0, 0,
       "at field 14 (the unit flag): \"0\" names no unit", "kernel.iges_global_section_unreadable"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(std::string_view(c.what).ends_with("as written") || (c.bytes != step && c.bytes != iges))
        << "no alteration made";
    const std::uint64_t at = revision();
    const json reply = import(c.command, c.bytes);
    std::cout << "[ figures ] " << c.what << ": "
              << (reply["ok"] == true ? std::to_string(reply["result"]["bodyIds"].size()) + " bodies, " +
                                            reply["result"]["skipped"].dump()
                                      : reply["error"].value("message", ""))
              << "\n";
    if (c.bodies == 0) {
      EXPECT_EQ(reply["error"]["code"], "IMPORT_FAILED") << reply;
      EXPECT_EQ(reply["error"]["messageId"], c.message_id) << reply;
      EXPECT_NE(reply["error"]["message"].get<std::string>().find(c.said), std::string::npos) << reply;
      EXPECT_EQ(revision(), at);
      continue;
    }
    ASSERT_EQ(reply["ok"], true) << reply;
    const json& result = reply["result"];
    EXPECT_EQ(result["bodyIds"].size(), c.bodies);
    EXPECT_EQ(result["solidsInFile"], 3);
    EXPECT_EQ(result["solidsSkipped"], c.skipped);
    ASSERT_EQ(result["skipped"].size(), c.skipped) << result;
    if (c.skipped > 0) {
      EXPECT_NE(result["skipped"][0]["reason"].get<std::string>().find(c.said), std::string::npos) << result;
    }
    ok("doc.undo");
  }
}

// A document whose recipe imports a damaged file, saved and opened again: the open says which
// import left which solids out, as the import did.
TEST_F(DamagedImports, ADocumentOpenedAgainSaysWhatItsImportsLeftOut) {
  const std::string damaged = altered(step, R"((CIRCLE\('[^']*',#\d+,)[0-9.E+-]+\))", "$1-5.)");
  ok("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  const json imported = import("import.step", damaged);
  ASSERT_EQ(imported["ok"], true) << imported;
  const std::string path = (files.path() / "damaged.kelvo").string();
  ok("doc.save", {{"path", path}});
  ok("doc.new");
  const json opened = result_of("doc.open", {{"path", path}});
  ASSERT_TRUE(opened.contains("skippedSolids")) << opened;
  ASSERT_EQ(opened["skippedSolids"].size(), 1u);
  const json& notice = opened["skippedSolids"][0];
  EXPECT_EQ(notice["operation"], 3);  // after doc.new and the box
  EXPECT_EQ(notice["command"], "import.step");
  EXPECT_EQ(notice["name"], "parts");
  EXPECT_EQ(notice["solidsInFile"], 3);
  EXPECT_EQ(notice["solidsSkipped"], 1);
  EXPECT_EQ(notice["skipped"], imported["result"]["skipped"]);
  EXPECT_EQ(result_of("query.tree")["bodyCount"], 3);
  // A document whose imports left nothing out says nothing of them.
  ok("doc.new");
  ok("import.step", {{"content", base64url_encode(step)}});
  ok("doc.save", {{"path", path}});
  EXPECT_FALSE(result_of("doc.open", {{"path", path}}).contains("skippedSolids"));
}

}  // namespace
}  // namespace kelvo::e2e
