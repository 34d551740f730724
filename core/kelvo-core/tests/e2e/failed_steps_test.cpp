// Steps that no longer build, on the real kelvo-core: a file an older build saved, holding a step
// this build refuses, opens with that step where it stands, failed with its refusal, until an edit
// builds it; a file whose imported STEP content cannot be read is named alike by the command that
// opens it and the one that brings it in as a part.
#include <cmath>
#include <numbers>

#include <gtest/gtest.h>

#include "base/base64.hpp"
#include "core_runner.hpp"
#include "cube_stl.hpp"
#include "picture_files.hpp"

namespace kelvo {
namespace {

using namespace e2e;

class FailedSteps : public CoreSession {
protected:
  void SetUp() override { start(); }

  // The rows of query.features by feature id.
  std::map<std::string, json> features_by_id() {
    std::map<std::string, json> rows;
    const json listed = result_of("query.features");
    for (const json& row : listed["features"]) rows[row["featureId"]] = row;
    return rows;
  }

  struct UnreadableImports {
    std::map<std::string, json> refused;  // what each import of the unreadable bytes is told, sent
    json made;                            // query.history's steps as they were made

    // The feature the step of `command` made.
    json feature_of(const std::string& command) const {
      for (const json& step : made) {
        if (step["command"] == command) return step["featureIds"][0];
      }
      return json();
    }
  };
  UnreadableImports save_with_unreadable_imports(const fs::path& part);

  TempDir files;
};

// A box with its four upright edges rounded, then its top rim rounded at two sizes, which this build
// refuses (one smooth run takes one size), then a cylinder apart; saved by an older build.
const fs::path fixture = fs::path(KELVO_E2E_FIXTURES) / "rim-rounded-at-two-sizes.kelvo";

json rim_at(double line, double arc) {
  return {{"edges", {{{"edge", "eg:1.8"}, {"radius", line}}, {{"edge", "eg:1.27"}, {"radius", arc}}}}, {"group", ""}};
}

TEST_F(FailedSteps, AStepAnOlderFileHoldsThatNoLongerBuildsStaysWhereItStandsUntilEditedToBuild) {
  const fs::path file = files / "rim.kelvo";
  fs::copy_file(fixture, file);
  const json opened = result_of("doc.open", {{"path", file.string()}});
  EXPECT_EQ(opened["operations"], 5);
  EXPECT_EQ(opened["replayed"], 4);
  ASSERT_EQ(opened["failedSteps"].size(), 1u) << opened;
  const json& failed = opened["failedSteps"][0];
  EXPECT_EQ(failed["featureId"], "ft:3");
  EXPECT_EQ(failed["command"], "feature.fillet");
  const json& refusal = failed["refusal"];
  EXPECT_EQ(refusal["code"], "INVALID_ARGUMENT");
  EXPECT_EQ(refusal["messageId"], "body_edit.fillet_sizes_differ_on_chain");
  EXPECT_EQ(refusal["messageArgs"], json({{"edge", "eg:1.8"}, {"other", "eg:1.27"}}));
  EXPECT_NE(opened["warning"].get<std::string>().find("ft:3"), std::string::npos) << opened["warning"];

  // Listed where it stands, with its refusal, in the timeline and in the history; what comes after
  // it built.
  const auto listed_in_order = [&] {
    std::vector<std::string> ids;
    const json listed = result_of("query.features");
    for (const json& row : listed["features"]) ids.push_back(row["featureId"]);
    return ids;
  };
  EXPECT_EQ(listed_in_order(), (std::vector<std::string>{"ft:1", "ft:2", "ft:3", "ft:4"}));
  json row = features_by_id()["ft:3"];
  EXPECT_EQ(row["failed"], true);
  EXPECT_EQ(row["refusal"], refusal);
  EXPECT_EQ(row["arguments"], rim_at(0.5, 1));
  const json steps = result_of("query.history")["steps"];
  ASSERT_EQ(steps.size(), 4u) << steps;
  EXPECT_EQ(steps[2]["failed"], true);
  EXPECT_EQ(steps[2]["refusal"], refusal);
  EXPECT_EQ(steps[2]["featureIds"], json({"ft:3"}));
  EXPECT_NEAR(volume("bd:2"), std::numbers::pi * 4 * 5, 1e-6);

  // Saved and opened again, it is still there; editing another feature leaves it failed, and an
  // edit of it that still does not build changes nothing.
  const fs::path again = files / "again.kelvo";
  ok("doc.save", {{"path", again.string()}});
  EXPECT_EQ(result_of("doc.open", {{"path", again.string()}})["failedSteps"], opened["failedSteps"]);
  json wider = features_by_id()["ft:4"]["arguments"];
  wider["radius"] = 3;
  ok("feature.edit", {{"feature", "ft:4"}, {"arguments", wider}});
  EXPECT_EQ(features_by_id()["ft:3"]["refusal"], refusal);
  EXPECT_NEAR(volume("bd:2"), std::numbers::pi * 9 * 5, 1e-6);
  refused_unchanged("feature.edit", {{"feature", "ft:3"}, {"arguments", rim_at(0.25, 1)}});
  EXPECT_EQ(features_by_id()["ft:3"]["refusal"], refusal);

  // One size for the whole rim builds it: the part is what building it today gives.
  ok("feature.edit", {{"feature", "ft:3"}, {"arguments", rim_at(1, 1)}});
  row = features_by_id()["ft:3"];
  EXPECT_FALSE(row.contains("failed")) << row;
  EXPECT_EQ(row["arguments"], rim_at(1, 1));
  const double edited = volume("bd:1");
  ok("doc.new", {{"keepCurrent", true}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  json uprights = json::array();
  for (const char* edge : {"eg:1.4", "eg:1.5", "eg:1.6", "eg:1.7"}) uprights.push_back({{"edge", edge}, {"radius", 2}});
  ok("feature.fillet", {{"edges", uprights}});
  ok("feature.fillet", rim_at(1, 1));
  const double built_today = volume("bd:1");
  EXPECT_LT(built_today, 1000 - 4 * (4 - std::numbers::pi) * 10);
  EXPECT_DOUBLE_EQ(edited, built_today);
  const json tabs = result_of("query.documents")["documents"];
  ok("core.switch_document", {{"document", tabs[0]["documentId"]}});

  // The edit's undo is back where the step did not build, and its redo builds it again.
  ok("doc.undo");
  EXPECT_EQ(features_by_id()["ft:3"]["refusal"], refusal);
  ok("doc.redo");
  EXPECT_DOUBLE_EQ(volume("bd:1"), built_today);

  // Suppressed, as a feature is taken out of the rebuild, it builds nothing and fails no more.
  ok("doc.undo");
  ok("feature.suppress", {{"feature", "ft:3"}, {"suppressed", true}});
  row = features_by_id()["ft:3"];
  EXPECT_EQ(row["suppressed"], true);
  EXPECT_FALSE(row.contains("failed")) << row;
  EXPECT_TRUE(result_of("doc.save", {{"path", again.string()}}).is_object());
  EXPECT_FALSE(result_of("doc.open", {{"path", again.string()}}).contains("failedSteps"));
}

TEST_F(FailedSteps, AFileWhoseImportedStepCannotBeReadIsNamedAlikeByOpenAndInsert) {
  const fs::path step = files / "cube.step";
  const fs::path part = files / "part.kelvo";
  ok("doc.new", {{"name", "Maker"}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("export.step", {{"path", step.string()}});
  ok("doc.new", {{"name", "Part"}});
  ok("import.step", {{"path", step.string()}});
  ok("doc.save", {{"path", part.string()}});
  // The part's recipe carries the STEP file it imported; here that content is past reading.
  json document = json::parse(test::read_text(part));
  for (json& operation : document["operations"]) {
    if (operation["command"] != "import.step") continue;
    operation["args"]["content"] = base64_encode("ISO-10303-21;\nHEADER;\nENDSEC;\nDATA;\n#1=BROKEN(;\nENDSEC;\n");
  }
  test::write_text(part, document.dump(2));
  ok("doc.new", {{"name", "Other"}});

  // Opened, the document keeps the import as a failed step, and says so at the top of its reply.
  const json opened = result_of("doc.open", {{"path", part.string()}});
  ASSERT_EQ(opened["failedSteps"].size(), 1u) << opened;
  const json& failed = opened["failedSteps"][0];
  EXPECT_EQ(failed["command"], "import.step");
  EXPECT_EQ(failed["refusal"]["code"], "IMPORT_FAILED");
  EXPECT_TRUE(opened["warning"].is_string()) << opened;
  EXPECT_EQ(features_by_id()[failed["featureId"]]["failed"], true);

  // Brought in as a part it is refused, naming the same step's refusal in the same words.
  ok("doc.new", {{"name", "Assembly"}, {"keepCurrent", true}});
  const json refused = error_of("assembly.insert_component", {{"path", part.string()}});
  EXPECT_EQ(refused["code"], "RESULT_INVALID");
  const json& named = refused["messageArgs"]["failure"];
  EXPECT_EQ(named["message"], opened["firstFailure"]) << refused;
  EXPECT_EQ(named["messageArgs"]["code"], failed["refusal"]["code"]);
  EXPECT_EQ(named["messageArgs"]["reason"]["messageId"], failed["refusal"]["messageId"]);
  EXPECT_EQ(named["messageArgs"]["reason"]["message"], failed["refusal"]["message"]);
}

// A box of 10 mm with one edge rounded, a mesh, a picture and a drawing brought in, and a cylinder,
// saved to `part` with the bytes of each import made past reading.
FailedSteps::UnreadableImports FailedSteps::save_with_unreadable_imports(const fs::path& part) {
  const std::string drawing = "0\nSECTION\n2\nENTITIES\n0\nLINE\n8\n0\n10\n0\n20\n0\n11\n10\n21\n0\n0\nENDSEC\n0\nEOF\n";
  struct Import {
    const char* command;
    std::string content;
    json place;
  };
  const Import imports[] = {{"import.stl", test::cube_stl(2), json::object()},
                            {"import.png", test::ramp_png(8, 8), {{"support", {{"plane", "XY"}}}}},
                            {"import.dxf", drawing, {{"plane", "XY"}}}};
  const std::string unreadable = base64_encode("no file of any kind");
  ok("doc.new", {{"name", "Imports"}});
  ok("body.box", {{"width", 10}, {"depth", 10}, {"height", 10}});
  ok("feature.fillet", {{"edges", {{{"edge", "eg:1.4"}, {"radius", 1}}}}});
  std::map<std::string, json> refused;
  for (const Import& import : imports) {
    json args = import.place;
    args["content"] = base64_encode(import.content);
    ok(import.command, args);
    args["content"] = unreadable;
    refused[import.command] = error_of(import.command, args);
  }
  ok("body.cylinder", {{"radius", 2}, {"height", 5}});
  json made = result_of("query.history")["steps"];
  ok("doc.save", {{"path", part.string()}});
  json document = json::parse(test::read_text(part));
  for (json& operation : document["operations"]) {
    if (refused.contains(operation["command"])) operation["args"]["content"] = unreadable;
  }
  test::write_text(part, document.dump(2));
  return {std::move(refused), std::move(made)};
}

// A document whose mesh, picture and drawing imports no longer build (the bytes its recipe holds are
// past reading) opens with each where it stands in the history, failed with the refusal the same
// import meets when sent, though none of them made a feature: no id of what comes after them
// moves, and a save writes them again.
TEST_F(FailedSteps, ImportsThatMadeNoFeatureAndNoLongerBuildStandFailedInTheHistory) {
  const fs::path part = files / "imports.kelvo";
  UnreadableImports imports = save_with_unreadable_imports(part);
  const json& made = imports.made;
  std::map<std::string, json>& refused = imports.refused;

  for (int open = 0; open < 2; ++open) {
    SCOPED_TRACE(open == 0 ? "opened" : "saved and opened again");
    ok("doc.new", {{"name", "Other"}});
    const json opened = result_of("doc.open", {{"path", part.string()}});
    const json steps = result_of("query.history")["steps"];
    ASSERT_EQ(steps.size(), made.size()) << steps;
    std::map<std::string, json> listed;  // the failed steps the open names, by command
    for (const json& failed : opened["failedSteps"]) listed[failed["command"]] = failed;
    EXPECT_EQ(listed.size(), 3u) << opened;
    for (std::size_t i = 0; i < steps.size(); ++i) {
      const json& step = steps[i];
      EXPECT_EQ(step["step"], made[i]["step"]);
      EXPECT_EQ(step["command"], made[i]["command"]);
      EXPECT_EQ(step["featureIds"], made[i]["featureIds"]) << step;
      const std::string command = step["command"];
      if (!refused.contains(command)) {
        EXPECT_FALSE(step.contains("failed")) << step;
        continue;
      }
      EXPECT_EQ(step["failed"], true) << step;
      EXPECT_EQ(step["refusal"]["code"], refused[command]["code"]) << step;
      EXPECT_EQ(step["refusal"]["message"], refused[command]["message"]) << step;
      EXPECT_EQ(listed[command]["featureId"], nullptr);
      EXPECT_EQ(listed[command]["step"], step["step"]);
      EXPECT_EQ(listed[command]["refusal"], step["refusal"]);
      EXPECT_NE(opened["warning"].get<std::string>().find("step " + std::to_string(step["step"].get<int>()) + " (" +
                                                          command + ": "),
                std::string::npos)
          << opened["warning"];
    }
    ok("doc.save", {{"path", part.string()}});
    std::vector<std::string> saved;
    const json written = json::parse(test::read_text(part));
    for (const json& operation : written["operations"]) saved.push_back(operation["command"]);
    EXPECT_EQ(saved, (std::vector<std::string>{"doc.new", "body.box", "feature.fillet", "import.stl", "import.png",
                                               "import.dxf", "body.cylinder"}));
  }
}

// Beside imports that no longer build, the document is worked on as any other: an edit and a
// reorder rebuild it, undo and redo cross the failed steps, and each stays failed with its refusal
// through them all, a save and an open; an edit that breaks a step that built is refused as ever.
TEST_F(FailedSteps, ADocumentBesideImportsThatNoLongerBuildIsEditedReorderedUndoneAndRedone) {
  const fs::path part = files / "worked-on.kelvo";
  const UnreadableImports imports = save_with_unreadable_imports(part);
  const json opened = result_of("doc.open", {{"path", part.string()}});
  ASSERT_EQ(opened["failedSteps"].size(), imports.refused.size()) << opened;
  const json box_id = imports.feature_of("body.box");
  const json cylinder_id = imports.feature_of("body.cylinder");
  const auto volume = [&] {
    return result_of("query.measure", {{"entities", {"bd:1"}}})["entities"][0]["volume"].get<double>();
  };
  const auto expect_imports_failed = [&](const std::string& when) {
    SCOPED_TRACE(when);
    std::size_t failed = 0;
    const json history = result_of("query.history");
    for (const json& step : history["steps"]) {
      const auto refused = imports.refused.find(step["command"].get<std::string>());
      if (refused == imports.refused.end()) {
        EXPECT_FALSE(step.contains("failed")) << step;
        continue;
      }
      ++failed;
      EXPECT_EQ(step["failed"], true) << step;
      EXPECT_EQ(step["refusal"]["code"], refused->second["code"]) << step;
      EXPECT_EQ(step["refusal"]["message"], refused->second["message"]) << step;
    }
    EXPECT_EQ(failed, imports.refused.size());
  };
  const auto box = [](double width) { return json{{"width", width}, {"depth", 10}, {"height", 10}}; };
  const double first = volume();

  ok("feature.edit", {{"feature", box_id}, {"arguments", box(20)}});
  const double widened = volume();
  EXPECT_NEAR(widened, 2 * first, 5);
  expect_imports_failed("edited");
  ok("feature.reorder", {{"feature", cylinder_id}, {"after", box_id}});
  expect_imports_failed("reordered");
  const json steps = result_of("query.history")["steps"];

  // Too thin for its rounded edge: the rounding that built would fail.
  const json thin = error_of("feature.edit", {{"feature", box_id}, {"arguments", box(0.5)}});
  EXPECT_EQ(thin["details"]["failedCommand"], "feature.fillet") << thin;
  EXPECT_NEAR(volume(), widened, 1e-6);
  EXPECT_EQ(result_of("query.history")["steps"], steps);

  // The reorder, the edit, the cylinder and the three imports taken back, then brought back.
  const std::size_t crossed = 3 + imports.refused.size();
  for (std::size_t i = 0; i < crossed; ++i) ok("doc.undo", {{"confirm", true}});
  EXPECT_NEAR(volume(), first, 1e-6);
  expect_imports_failed("undone");
  for (std::size_t i = 0; i < crossed; ++i) ok("doc.redo");
  EXPECT_NEAR(volume(), widened, 1e-6);
  expect_imports_failed("redone");

  ok("doc.save", {{"path", part.string()}});
  ok("doc.new", {{"name", "Other"}});
  const json again = result_of("doc.open", {{"path", part.string()}});
  EXPECT_EQ(again["failedSteps"].size(), imports.refused.size()) << again;
  EXPECT_NEAR(volume(), widened, 1e-6);
  expect_imports_failed("saved and opened again");
}

// Killed after working beside such imports and recovered, the document comes back as its last
// reply left it: the edit and the move built, each import failed with its refusal, and its history
// crossed again as before. It comes back from the checkpoint the quiet core wrote after the move,
// which must name the failed imports for its rebuild to hold them failing as before: a recovery
// that could not restore it would replay every line instead.
TEST_F(FailedSteps, ADocumentBesideImportsThatNoLongerBuildIsRecoveredWithThemFailed) {
  const fs::path part = files / "recovered.kelvo";
  const UnreadableImports imports = save_with_unreadable_imports(part);
  const auto failed_steps = [](const json& history) {
    std::map<json, json> failed;  // step number -> refusal
    for (const json& step : history["steps"]) {
      if (step.value("failed", false)) failed[step["step"]] = step["refusal"];
    }
    return failed;
  };
  json live;
  const json recovered = recovered_after(
      [&](test::WsClient& on, const Core& lost) {
        ok(on, "doc.open", {{"path", part.string()}});
        const json wide = {{"width", 20}, {"depth", 10}, {"height", 10}};
        ok(on, "feature.edit", {{"feature", imports.feature_of("body.box")}, {"arguments", wide}});
        ok(on, "feature.reorder",
           {{"feature", imports.feature_of("body.cylinder")}, {"after", imports.feature_of("body.box")}});
        live = ok(on, "query.history")["result"];
        EXPECT_TRUE(test::eventually([&] { return lost.last_step_is_a_checkpoint(); }));
      },
      files / "journal");
  ASSERT_EQ(recovered["documents"].size(), 1u) << recovered;
  EXPECT_EQ(recovered["documents"][0]["commands"], 1) << recovered;
  ok("core.switch_document", {{"document", recovered["documents"][0]["documentId"]}});
  const json history = result_of("query.history");
  EXPECT_EQ(history["steps"].size(), live["steps"].size()) << history;
  EXPECT_EQ(failed_steps(history).size(), imports.refused.size()) << history;
  EXPECT_EQ(failed_steps(history), failed_steps(live));
  EXPECT_NEAR(result_of("query.measure", {{"entities", {"bd:1"}}})["entities"][0]["volume"].get<double>(), 2000, 5);
  ok("doc.undo", {{"confirm", true}});
  ok("doc.undo", {{"confirm", true}});
  ok("doc.redo");
  ok("doc.redo");
  EXPECT_EQ(failed_steps(result_of("query.history")), failed_steps(live));
}

}  // namespace
}  // namespace kelvo
