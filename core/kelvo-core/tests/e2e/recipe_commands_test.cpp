// The recipe commands end to end on the real kelvo-core: a document's history filed as a recipe,
// read back with a new value for its input and run again; a chosen list of steps filed with no
// document open; and the refusals of both commands, of bad files and of steps this build refuses.
#include <gtest/gtest.h>

#include <fstream>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Each test has its own core and its own folder. The core starts with no document open, which the
// tests of chosen steps and of NO_DOCUMENT depend on.
class RecipeCommands : public CoreSession {
 protected:
  void SetUp() override { start(); }

  // Gives an absolute path as text, since the commands refuse a relative one.
  std::string file(const std::string& name) const { return (dir / name).string(); }

  test::TempDir dir;
};

// Holds only the three sizes, with no optional argument, so that a default added while filing
// would show up as a difference.
const json recipe_box_step = {{"command", "body.box"}, {"arguments", {{"width", 2}, {"depth", 3}, {"height", 4}}}};

TEST_F(RecipeCommands, ADocumentFiledWholeRebuildsAtANewInputValue) {
  result_of("doc.new");
  ok("param.create", {{"name", "w"}, {"expression", "10"}});
  // The width of 1 is only a placeholder: the expression ties it to w, so the box is built 10
  // wide. The rebuild at the end can be 20 wide only if that tie was filed too.
  const json box = result_of("body.box", {{"width", 1}, {"depth", 10}, {"height", 10}, {"expressions", {{"width", "w"}}}});
  const json written = result_of("export.recipe", {{"path", file("part.kelvorecipe")}, {"name", "Plate"},
                                                    {"source", "document"}});
  EXPECT_EQ(written["path"], file("part.kelvorecipe"));
  const std::string text = test::read_text(file("part.kelvorecipe"));
  EXPECT_EQ(written["bytes"], text.size());
  EXPECT_EQ(text.back(), '\n');
  const json on_disk = json::parse(text);
  EXPECT_EQ(written["steps"], on_disk["steps"].size());
  // The parameter becomes an input with the expression it was created with, and its kind is filled
  // in, though param.create was given none.
  EXPECT_EQ(on_disk["inputs"], json::parse(R"([{"expression": "10", "kind": "length", "name": "w"}])"));

  const json read = result_of("query.recipe", {{"path", file("part.kelvorecipe")},
                                               {"inputs", {{{"name", "w"}, {"expression", "20"}}}}});
  EXPECT_EQ(read["name"], "Plate");
  EXPECT_EQ(read["version"], 1);
  EXPECT_EQ(read["inputs"], json::parse(R"([{"expression": "20", "kind": "length", "name": "w"}])"));
  const json& steps = read["steps"];
  // A new value does not rewrite the filed steps. They come back unchanged with one param.set
  // added at the end, so w is created as 10, the box is built, and then w becomes 20.
  ASSERT_EQ(steps.size(), on_disk["steps"].size() + 1);
  EXPECT_EQ(steps.back(), json::parse(R"({"command": "param.set", "arguments": {"name": "w", "expression": "20"}})"));

  // Sent one after another, the steps build the part again, at the new width.
  for (const json& step : steps) ok(step["command"], step["arguments"]);
  // The id is the one from the first build, so the rerun must hand out the same one. The volume is
  // 20 * 10 * 10 = 2000; had the new value been lost it would be 1000.
  const json measured = result_of("query.measure", {{"entities", {box["bodyId"]}}});
  EXPECT_NEAR(measured["entities"][0]["volume"].get<double>(), 20.0 * 10 * 10, 1e-6);
}

// Running a recipe numbers features in the order its steps run, so a history whose features stand
// in another order cannot be filed without changing what later steps would refer to.
TEST_F(RecipeCommands, AReorderedHistoryIsRefusedAtTheFirstStepItWouldRenumber) {
  result_of("doc.new");
  result_of("body.box", {{"width", 1}, {"depth", 1}, {"height", 1}});
  result_of("body.box", {{"width", 2}, {"depth", 2}, {"height", 2}});
  result_of("feature.reorder", {{"feature", "ft:2"}});
  const json error = error_of("export.recipe", {{"path", file("r.kelvorecipe")}, {"name", "n"}, {"source", "document"}});
  EXPECT_EQ(error["messageId"], "export.recipe.history_renumbers") << error;
  // The index counts from 0, with doc.new as step 0. Step 1 is the box now standing first, which
  // was made as ft:2 and would become ft:1 in a rerun.
  EXPECT_EQ(error["details"], json::parse(R"({"step": {"index": 1, "command": "body.box"}})"));
  EXPECT_FALSE(fs::exists(dir / "r.kelvorecipe"));
}

TEST_F(RecipeCommands, ChosenStepsAreFiledAsSentWithNoDocumentOpen) {
  const json steps = {{{"command", "doc.new"}, {"arguments", json::object()}}, recipe_box_step};
  // The name's leading space is deliberate: only a name that is blank throughout is refused, and
  // any other is filed untrimmed.
  const json written =
      result_of("export.recipe", {{"path", file("box.json")}, {"name", " Box"}, {"steps", steps}});
  EXPECT_EQ(written["steps"], 2);
  EXPECT_FALSE(written.contains("message"));
  const json on_disk = json::parse(test::read_text(file("box.json")));
  // Chosen steps leave the key out altogether, while a filed document without parameters writes an
  // empty list. Reading hides the difference: the query below answers an empty list here too.
  EXPECT_FALSE(on_disk.contains("inputs"));
  EXPECT_EQ(on_disk["name"], " Box");
  EXPECT_EQ(on_disk["steps"], steps);  // no schema default filled in

  const json read = result_of("query.recipe", {{"path", file("box.json")}, {"inputs", json::array()}});
  EXPECT_EQ(read["steps"], steps);
  EXPECT_EQ(read["inputs"], json::array());
  EXPECT_EQ(read["path"], file("box.json"));
}

TEST_F(RecipeCommands, ExportRefusalsInTheOrderOfItsTests) {
  const json steps = json::array({recipe_box_step});
  struct Case {
    json args;
    std::string code;
    std::string message;
  };
  // The rows show which refusal wins as well as what is refused. The first two also have a blank
  // name, yet the path and then its folder are reported. After the name comes the choice between
  // steps and source, then the need for an open document, and last the steps themselves.
  const std::vector<Case> cases = {
      {{{"path", "relative.kelvorecipe"}, {"name", " "}, {"steps", steps}}, "INVALID_ARGUMENT",
       "path must be absolute, and \"relative.kelvorecipe\" is not."},
      {{{"path", file("none/x.kelvorecipe")}, {"name", " "}, {"steps", steps}}, "INVALID_ARGUMENT",
       "The folder " + file("none") + " does not exist."},
      {{{"path", file("x.kelvorecipe")}, {"name", " \t "}, {"steps", steps}}, "INVALID_ARGUMENT", "`name` is blank."},
      {{{"path", file("x.kelvorecipe")}, {"name", "n"}, {"steps", steps}, {"source", "document"}}, "INVALID_ARGUMENT",
       "export.recipe was given both steps and source."},
      {{{"path", file("x.kelvorecipe")}, {"name", "n"}}, "INVALID_ARGUMENT",
       "export.recipe needs steps or source, and was given neither."},
      {{{"path", file("x.kelvorecipe")}, {"name", "n"}, {"source", "document"}}, "NO_DOCUMENT",
       "There is no open document to act on."},
      {{{"path", file("x.kelvorecipe")},
        {"name", "n"},
        {"steps", json::array({recipe_box_step, {{"command", "query.tree"}, {"arguments", json::object()}}})}},
       "INVALID_ARGUMENT", "query.tree only reads, so it cannot be a step in a recipe."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json error = error_of("export.recipe", c.args);
    EXPECT_EQ(error["code"], c.code);
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
  }
  // The refused step is found by its place in the list sent, counted from 0: the good box is 0 and
  // query.tree is 1.
  EXPECT_EQ(error_of("export.recipe", cases.back().args)["details"],
            json::parse(R"({"step": {"index": 1, "command": "query.tree"}})"));
  // All but the first two rows aimed at this path, so no refusal may have left a file there, not
  // even the one for a bad second step.
  EXPECT_FALSE(fs::exists(dir / "x.kelvorecipe"));

  // A document with no parameters is filed with an empty list of inputs.
  result_of("doc.new");
  result_of("export.recipe", {{"path", file("x.kelvorecipe")}, {"name", "n"}, {"source", "document"}});
  const json fresh = json::parse(test::read_text(file("x.kelvorecipe")));
  EXPECT_EQ(fresh["inputs"], json::array());
  EXPECT_EQ(fresh["steps"].size(), 1u);
  EXPECT_EQ(fresh["steps"][0]["command"], "doc.new");
}

TEST_F(RecipeCommands, QueryRefusesBadFilesAndInputs) {
  // The sound file the damaged one is cut from. Its inputs stand in the order w, h, which the hint
  // and the appended steps below must follow.
  test::write_text(dir / "ok.kelvorecipe", json({{"format", "kelvo-recipe"}, {"version", 1}, {"name", "n"},
                                      {"steps", {recipe_box_step}},
                                      {"inputs", {{{"name", "w"}, {"expression", "1"}, {"kind", "length"}},
                                                  {{"name", "h"}, {"expression", "2"}, {"kind", "length"}}}}})
                                    .dump());
  // Thirty characters leave the object unclosed, so what remains cannot parse.
  test::write_text(dir / "truncated.kelvorecipe", test::read_text(file("ok.kelvorecipe")).substr(0, 30));
  // Sound JSON apart from its version, so the version alone can be what is refused.
  test::write_text(dir / "newer.kelvorecipe", R"({"format": "kelvo-recipe", "version": 7, "name": "n", "steps": []})");
  test::write_text(dir / "text.kelvorecipe", "steps: box");
  // The file itself reads well, so the refusal is about its step: INVALID_ARGUMENT, not
  // DOCUMENT_UNREADABLE.
  test::write_text(dir / "unknown.kelvorecipe",
              R"({"format": "kelvo-recipe", "version": 1, "name": "n", "steps": [{"command": "body.cube", "arguments": {}}]})");
  // resize_file needs a file that exists, so an empty one is made first. The shift binds before
  // the |, giving 67108864 | 1 = 67108865 bytes, one over 64 MiB. No content has to be written for
  // it.
  std::ofstream(dir / "big.kelvorecipe").close();
  fs::resize_file(dir / "big.kelvorecipe", std::uintmax_t(64) << 20 | 1);
  struct Case {
    json args;
    std::string code;
    std::string message;
  };
  // A folder is answered like a missing file. The row for 'd' has two faults, an unknown name and
  // a blank expression, and the name is reported first; the row for 'h' shows the blank one on a
  // known name.
  const std::vector<Case> cases = {
      {{{"path", file("missing.kelvorecipe")}}, "INVALID_PATH", "There is no file at " + file("missing.kelvorecipe") + "."},
      {{{"path", dir.path().string()}}, "INVALID_PATH", "There is no file at " + dir.path().string() + "."},
      {{{"path", file("truncated.kelvorecipe")}}, "DOCUMENT_UNREADABLE",
       file("truncated.kelvorecipe") + " is not a recipe: it is not JSON."},
      {{{"path", file("text.kelvorecipe")}}, "DOCUMENT_UNREADABLE",
       file("text.kelvorecipe") + " is not a recipe: it is not JSON."},
      {{{"path", file("newer.kelvorecipe")}}, "DOCUMENT_UNREADABLE",
       file("newer.kelvorecipe") + " was written by a newer Kelvo: it is recipe version 7 and this build reads version 1."},
      {{{"path", file("big.kelvorecipe")}}, "DOCUMENT_UNREADABLE", ""},
      {{{"path", file("unknown.kelvorecipe")}}, "INVALID_ARGUMENT", "This core has no command called body.cube."},
      {{{"path", file("ok.kelvorecipe")}, {"inputs", {{{"name", "w"}, {"expression", "1"}}, {{"name", "w"}, {"expression", "2"}}}}},
       "INVALID_ARGUMENT", "inputs gives 'w' more than once."},
      {{{"path", file("ok.kelvorecipe")}, {"inputs", {{{"name", "d"}, {"expression", " "}}}}}, "INVALID_ARGUMENT",
       "This recipe has no input called 'd'."},
      {{{"path", file("ok.kelvorecipe")}, {"inputs", {{{"name", "h"}, {"expression", "\t"}}}}}, "INVALID_ARGUMENT",
       "The expression given for 'h' is blank."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args.dump());
    const json error = error_of("query.recipe", c.args);
    EXPECT_EQ(error["code"], c.code);
    // An empty message means that only the code is compared, as for the oversized file.
    if (!c.message.empty()) {
      EXPECT_EQ(error["message"], c.message);
    }
  }
  // Index 8 is the row asking for 'd'. A row added above it moves this index.
  const json unknown = error_of("query.recipe", cases[8].args);
  EXPECT_EQ(unknown["hint"], "Its inputs are w and h - the reply's inputs lists them.");
  EXPECT_EQ(unknown["details"], json({{"input", "d"}}));

  // Appended in the recipe's order of inputs, indexed after its own steps.
  const json read = result_of("query.recipe", {{"path", file("ok.kelvorecipe")},
                                               {"inputs", {{{"name", "h"}, {"expression", "5"}},
                                                           {{"name", "w"}, {"expression", "6"}}}}});
  // One step of its own and two appended. The request gives h before w, but w comes out at 1 and h
  // at 2.
  ASSERT_EQ(read["steps"].size(), 3u);
  EXPECT_EQ(read["steps"][1]["arguments"]["name"], "w");
  EXPECT_EQ(read["steps"][2]["arguments"]["name"], "h");
}

}  // namespace
}  // namespace kelvo
