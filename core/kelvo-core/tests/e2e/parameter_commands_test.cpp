// The parameter commands end to end on the real kelvo-core: parameters made, refused, changed,
// renamed and deleted; a parameter that drives a recorded body through its expressions, rebuilt,
// undone, saved and reopened; several set at once; and configurations saved and compared.
#include <gtest/gtest.h>

#include "core_runner.hpp"

namespace kelvo {
namespace {

using namespace e2e;

// Fixture in which each test runs against a freshly started core with one new document. The
// helpers go through the same commands a client would send, so a check reads what the core reports
// and not its internals. Refusals are meant to go through `refused`, which also proves that
// nothing moved; the plain `error_of` checks the error alone.
class ParameterCommands : public CoreSession {
 protected:
  // Tests count on the document made here being open and without parameters: they read rows by
  // position from 0, and the first test closes it as doc:1.
  void SetUp() override {
    start();
    result_of("doc.new");
  }

  // Gives back the whole reply and not just its result, so that a caller can look at the events
  // too. No kind is passed; the core then reports "length".
  json parameter(const std::string& name, const std::string& expression) {
    return ok("param.create", {{"name", name}, {"expression", expression}});
  }
  // Callers index these rows, so their order matters: creation order, which a rename keeps and an
  // undone deletion restores.
  json rows() { return result_of("query.parameters")["parameters"]; }
  json history() { return result_of("query.history")["steps"]; }
  // The refusal, after which the parameters, the revision and the undo history are as they were.
  json refused(const std::string& command, const json& args) {
    // The state has to be read before the command is sent. Rows are compared whole, with their
    // values and references, while the history is compared by its number of steps.
    const json before = rows();
    const std::uint64_t at = revision();
    const std::size_t steps = history().size();
    // Kept and returned at the end, so a caller can check the code, message or details of the same
    // refusal without sending the command twice.
    json error = error_of(command, args);
    EXPECT_EQ(rows(), before) << command << " " << args;
    // Catches a change the parameter rows would not show, such as one to the geometry. These are
    // EXPECT checks because an ASSERT returns without a value, which a function returning json
    // cannot do.
    EXPECT_EQ(revision(), at) << command << " " << args;
    EXPECT_EQ(history().size(), steps) << command << " " << args;
    return error;
  }
  json configurations() { return result_of("query.configurations")["configurations"]; }
};

// Walks one table of calls twice over: each has to answer NO_DOCUMENT when nothing is open, and
// has to be listed by query.commands with a schema that fits its kind.
TEST_F(ParameterCommands, EachCommandIsServedAndRefusesWithoutADocument) {
  // The arguments are complete for each command, so what stands in the way is the absent document
  // and not a malformed call. A new parameter command joins the check by a row here.
  const std::vector<std::pair<std::string, json>> calls = {
      {"param.create", {{"name", "w"}, {"expression", "1"}}},
      {"param.set", {{"name", "w"}, {"expression", "1"}}},
      {"param.delete", {{"name", "w"}}},
      {"query.parameters", json::object()},
      {"param.set_many", {{"inputs", {{{"name", "w"}, {"expression", "1"}}}}}},
      {"feature.configuration", {{"name", "Small"}, {"inputs", {{{"name", "w"}, {"expression", "1"}}}}}},
      {"query.configurations", json::object()}};
  ok("doc.close", {{"document", "doc:1"}});
  for (const auto& [name, args] : calls) {
    EXPECT_EQ(error_of(name, args)["code"], "NO_DOCUMENT") << name;
    // A filter matches by substring: param.set also finds param.set_many.
    const json listed = result_of("query.commands", {{"filter", name}});
    // Keeps exact name matches, so a command listed twice, or not at all, shows as a size other
    // than 1.
    json found = json::array();
    for (const json& command : listed["commands"]) {
      if (command["name"] == name) found.push_back(command);
    }
    // ASSERT and not EXPECT, since the lines below index found[0].
    ASSERT_EQ(found.size(), 1u) << name;
    // The name's prefix decides both checks that follow: a query is read-only and takes no "group"
    // argument, any other command in the table changes the document and does take one.
    const bool reads = name.starts_with("query.");
    EXPECT_EQ(found[0]["readOnly"], reads) << name;
    EXPECT_EQ(found[0]["schema"]["properties"].contains("group"), !reads) << name;
    EXPECT_EQ(found[0]["schema"]["additionalProperties"], false) << name;
  }
}

// Creation from the empty list on: what a new row holds, then the refusals by name, by kind and by
// expression, each with the ids and arguments a client would use to word the message itself.
TEST_F(ParameterCommands, ParametersAreCreatedListedAndRefusedByTheirNamesAndExpressions) {
  const json none = result_of("query.parameters");
  EXPECT_EQ(none["parameters"], json::array());
  // Pins the size of the expression language: adding or removing a function means changing this
  // number.
  EXPECT_EQ(none["functions"].size(), 21u);
  EXPECT_EQ(none["functions"][0], "abs");

  const json made = parameter("w", "10");
  // Compared as a whole object, so a field added to the result fails here as well as one lost. The
  // kind was not given and comes back as "length".
  EXPECT_EQ(made["result"], json({{"name", "w"},
                                  {"expression", "10"},
                                  {"kind", "length"},
                                  {"value", 10},
                                  {"references", json::array()},
                                  {"usedBy", json::array()}}));
  EXPECT_EQ(event_types(made), std::vector<std::string>{"document.parameters_changed"});
  // The event carries the same row as the reply, so another client can update its list without
  // asking again.
  EXPECT_EQ(made["events"][0]["payload"]["parameters"][0], made["result"]);
  EXPECT_EQ(history().back()["label"], "Create parameter w");
  // Names are case-sensitive.
  EXPECT_EQ(parameter("W", "w * 2")["result"]["value"], 20);
  // The reverse reference is filled in on w's row although the command named W: "w * 2" reads w,
  // which gives 20 and lists W as its user.
  EXPECT_EQ(rows()[0]["usedBy"], json::array({"W"}));

  // One refused creation. A null id marks a call that the schema turns away before the parameter
  // rules see it, so it has no message id or arguments to compare.
  struct Case {
    json args;
    const char* id;
    json message_args;
  };
  // One more than the 64 that a name may have.
  const std::string long_name(65, 'a');
  const std::vector<Case> cases = {
      {{{"name", "sin"}, {"expression", "1"}}, "parameter_refusal.name_reserved", {{"name", "sin"}}},
      {{{"name", long_name}, {"expression", "1"}},
       "parameter_refusal.name_too_long",
       {{"field", "name"}, {"length", 65}, {"maximum", 64}}},
      {{{"name", "2x"}, {"expression", "1"}}, "parameter_refusal.name_not_referenceable", {{"field", "name"}}},
      {{{"name", "w"}, {"expression", "1"}}, "parameter_refusal.name_taken", {{"name", "w"}}},
      {{{"name", "v"}, {"expression", "w"}, {"kind", "volume"}}, nullptr, nullptr},
  };
  for (const Case& c : cases) {
    const json error = refused("param.create", c.args);
    // The kind "volume" is not in the schema, so the code is the thing to check. Leaving the loop
    // body here also keeps the null id out of the string comparison below.
    if (!c.id) {
      EXPECT_EQ(error["code"], "SCHEMA_VALIDATION_FAILED");
      continue;
    }
    EXPECT_EQ(error["code"], "INVALID_ARGUMENT") << c.args;
    EXPECT_EQ(error["messageId"], c.id) << c.args;
    EXPECT_EQ(error["messageArgs"], c.message_args) << c.args;
    EXPECT_FALSE(error.contains("details")) << error;
  }
  EXPECT_EQ(refused("param.create", {{"name", "sin"}, {"expression", "1"}})["message"],
            "'sin' is a word the expression language already means.");

  // Here the name is fine and the expression is not: "widht" matches no parameter, so the reason,
  // the hint and the place in the text are reported.
  const json unusable = refused("param.create", {{"name", "d"}, {"expression", "widht*2"}});
  EXPECT_EQ(unusable["messageId"], "parameter.unusable_named");
  EXPECT_EQ(unusable["message"],
            "The expression for 'd' cannot be used: there is no parameter called 'widht' - check the spelling, or "
            "create it first.");
  EXPECT_EQ(unusable["hintId"], "parameter.unusable.hint.unknown_name");
  // The position counts from 0 into the expression, and "widht" opens it. Two names are told
  // apart: "parameter" is the one being made, "name" the one that was not found.
  EXPECT_EQ(unusable["details"],
            json({{"reason", "unknownName"}, {"position", 0}, {"parameter", "d"}, {"name", "widht"}}));
  EXPECT_EQ(refused("param.create", {{"name", "d"}, {"expression", "sin(1, 2)"}})["hintId"],
            "parameter.unusable.hint.wrong_arity");
  // Every parameter is evaluated again on every change: a text past the cap is refused as it is read,
  // one within the bound every text has.
  std::string terms = "1";
  // One byte for the first "1" and two for each of the 2,499 repeats: 1 + 4,998 = 4,999 bytes, the
  // length the message below states.
  for (int term = 1; term < 2'500; ++term) terms += "+1";
  const json too_long = refused("param.create", {{"name", "d"}, {"expression", terms}});
  EXPECT_EQ(too_long["message"],
            "The expression for 'd' cannot be used: this expression is 4999 bytes long, more than the 4000 an "
            "expression may hold - split it across several parameters.");
  // The position is the limit, 4000, and not the end of the text.
  EXPECT_EQ(too_long["details"], json({{"reason", "syntax"}, {"position", 4000}, {"parameter", "d"}}));
  EXPECT_EQ(ok("param.create", {{"name", "turn"}, {"expression", "90"}, {"kind", "angle"}})["result"]["kind"], "angle");
}

// References are followed in both directions: a change that would close a loop is refused, a
// rename is written into the expressions that use the name, and a deletion is refused while
// something still refers to the parameter.
TEST_F(ParameterCommands, SetRenameAndDeleteFollowTheReferencesBetweenParameters) {
  // With a = 1, b is 2 and c is max(1, 2) * 2 = 4. Both b and c read a, and c reads b too; the
  // counts and values below rest on this.
  parameter("a", "1");
  parameter("b", "a + 1");
  parameter("c", "max(a, 2) * b");

  struct Case {
    json args;
    const char* id;
  };
  // The document stays as set up above through the whole table, since `refused` checks that each
  // row changes nothing. So the rows do not depend on their order.
  for (const Case& c : std::vector<Case>{
           {{{"name", "x"}, {"expression", "1"}}, "parameter_refusal.unknown"},
           {{{"name", "a"}}, "parameter_refusal.set_nothing"},
           {{{"name", "a"}, {"newName", "b"}}, "parameter_refusal.name_taken"},
           {{{"name", "a"}, {"newName", "pi"}}, "parameter_refusal.name_reserved"},
           {{{"name", "a"}, {"expression", "b * 2"}}, "parameter.unusable_named"},
           // The new expression refers to the old name, which the rename rewrites into a loop.
           {{{"name", "a"}, {"newName", "z"}, {"expression", "a + b"}}, "parameter.unusable_named"},
       }) {
    EXPECT_EQ(refused("param.set", c.args)["messageId"], c.id) << c.args;
  }
  // b is "a + 1", so a = "b * 2" would need its own value first.
  const json loop = refused("param.set", {{"name", "a"}, {"expression", "b * 2"}});
  EXPECT_EQ(loop["details"], json({{"reason", "circular"}, {"position", 0}, {"parameter", "a"}, {"name", "a"}}));
  EXPECT_EQ(loop["hintId"], "parameter.unusable.hint.circular");
  EXPECT_FALSE(refused("param.set", {{"name", "a"}}).contains("messageArgs"));
  // The same refusal id as in creation, but with a hint of its own for a rename.
  EXPECT_EQ(refused("param.set", {{"name", "a"}, {"newName", "b"}})["hintId"],
            "parameter_refusal.name_taken.hint_rename");

  // Nothing to change: no step, no event and no record in the timeline.
  TempDir files;
  const std::string path = (files / "same.kelvo").string();
  const json saved = result_of("doc.save", {{"path", path}});
  // Counted after the save, so that the step check below covers just the two empty changes.
  const std::size_t steps = history().size();
  // Two ways to ask for nothing: the expression it already has, and its own name as the new name.
  // Both succeed with "changed" false, where giving neither field is refused as set_nothing.
  for (const json& same : {json{{"name", "a"}, {"expression", "1"}}, json{{"name", "a"}, {"newName", "a"}}}) {
    const json unchanged = ok("param.set", same);
    EXPECT_EQ(unchanged["result"]["changed"], false);
    EXPECT_EQ(unchanged["result"]["name"], "a");
    EXPECT_FALSE(unchanged.contains("events"));
  }
  EXPECT_EQ(history().size(), steps);
  // Saving again to the same path shows that the recorded operations did not grow, which the undo
  // history alone would not tell.
  EXPECT_EQ(result_of("doc.save", {{"path", path}})["operations"], saved["operations"]);

  // The kind can be changed by itself, without a new expression.
  const json kind = ok("param.set", {{"name", "a"}, {"kind", "count"}});
  EXPECT_EQ(kind["result"]["kind"], "count");
  EXPECT_EQ(event_types(kind), std::vector<std::string>{"document.parameters_changed"});

  const json renamed = ok("param.set", {{"name", "a"}, {"newName", "span"}});
  EXPECT_EQ(renamed["result"]["name"], "span");
  EXPECT_EQ(renamed["result"]["usedBy"], json::array({"b", "c"}));
  EXPECT_EQ(history().back()["label"], "Rename parameter a to span");
  // The rewrite goes by whole names and not by letters: in "max(a, 2) * b" the argument a becomes
  // span while the a inside max stays. The value is still max(1, 2) * 2 = 4.
  const json listed = rows();
  EXPECT_EQ(listed[1]["expression"], "span + 1");
  EXPECT_EQ(listed[2]["expression"], "max(span, 2) * b");
  EXPECT_EQ(listed[2]["value"], 4);

  const json referred = refused("param.delete", {{"name", "span"}});
  EXPECT_EQ(referred["message"], "'span' cannot be deleted: 2 parameters refer to it.");
  // "which" says what kind of user holds the parameter back; the counts give the numbers for the
  // message, and the details below name the users.
  EXPECT_EQ(referred["messageArgs"],
            json({{"name", "span"}, {"which", "parameters"}, {"parameters", 2}, {"operations", 0}}));
  EXPECT_EQ(referred["details"], json({{"usedBy", {"b", "c"}}, {"usedByOperations", json::array()}}));

  // Made after c, so that deleting c leaves a gap in the middle of the list. Undo then has to put
  // c back at index 2, not at the end.
  parameter("d", "3");
  const json deleted = ok("param.delete", {{"name", "c"}});
  EXPECT_EQ(deleted["result"], json({{"name", "c"}}));
  EXPECT_EQ(event_types(deleted), std::vector<std::string>{"document.parameters_changed"});
  std::vector<std::string> names;
  for (const json& row : rows()) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"span", "b", "d"}));
  // Undone, the deletion reports the whole list it restores.
  const json undone = ok("doc.undo");
  EXPECT_EQ(event_types(undone), std::vector<std::string>{"document.parameters_changed"});
  const json restored = undone["events"][0]["payload"]["parameters"];
  ASSERT_EQ(restored.size(), 4u);
  EXPECT_EQ(restored[2]["name"], "c");
  // The restored c counts as a user of span again, so references come back along with the row.
  EXPECT_EQ(restored[0]["usedBy"], json::array({"b", "c"}));
  EXPECT_EQ(restored[2]["value"], 4);
  EXPECT_EQ(rows().size(), 4u);
}

// A recorded operation whose size follows the parameter w through its argument expressions.
struct DrivenOperation {
  std::vector<std::pair<std::string, json>> setup;  // what the operation stands on
  std::string command;
  // The plain number beside an expression is 1, so a body built from it and not from w would show
  // in the first volume check.
  json args;                // with `expressions` reading w
  double volume_per_w = 0;  // the body's volume is linear in w
};

// Every recorded command that takes expressions goes through the same rebuild; each joins here.
const std::vector<DrivenOperation>& driven_operations() {
  // Both bodies have a 10 by 10 section and a length of w, hence 100 per unit: w = 40 gives a
  // volume of 4000. The ids sk:1 and pr:1.0 mean the sketch made in the setup, so it has to be the
  // first one there.
  static const std::vector<DrivenOperation> operations = {
      {{}, "body.box", {{"width", 1}, {"depth", 10}, {"height", 10}, {"expressions", {{"width", "w"}}}}, 100},
      {{{"sketch.new", {{"plane", "XY"}}},
        {"sketch.draw",
         {{"sketchId", "sk:1"},
          {"curves", {{{"type", "rectangle"}, {"start", {{"x", 0}, {"y", 0}}}, {"end", {{"x", 10}, {"y", 10}}}}}}}}},
       "feature.extrude",
       {{"profiles", {"pr:1.0"}},
        {"extent", {{"end", {{"type", "distance"}, {"distance", 1}}}}},
        {"expressions", {{"extent.end.distance", "w"}}}},
       100},
  };
  return operations;
}

// Takes each driven operation through its whole life in one document: built from w, rebuilt,
// undone, refused changes, renamed, saved, reopened and driven again. The volume is measured after
// the steps because the rows can be right while the geometry is stale.
TEST_F(ParameterCommands, AParameterDrivesARecordedOperationThroughRebuildUndoAndReopening) {
  for (const DrivenOperation& driven : driven_operations()) {
    SCOPED_TRACE(driven.command);
    for (const auto& [command, args] : driven.setup) ok(command, args);
    parameter("w", "40");
    const json made = result_of(driven.command, driven.args);
    const std::string body = made["bodyId"];
    // The body id is taken once and used to the end, so these checks also need the id to survive
    // rebuilds, undo and reopening.
    const auto expect_w = [&](double w) { EXPECT_NEAR(volume(body), driven.volume_per_w * w, 1e-6); };
    expect_w(40);

    const json set = ok("param.set", {{"name", "w"}, {"expression", "50"}});
    EXPECT_EQ(set["result"]["changed"], true);
    EXPECT_EQ(set["result"]["value"], 50);
    // The order is part of the check: the document's change comes first, the geometry's second and
    // the parameters' last. The geometry event names the same body, which is rebuilt and not
    // replaced by another.
    EXPECT_EQ(event_types(set).front(), "document.changed");
    EXPECT_EQ(event_types(set).back(), "document.parameters_changed");
    EXPECT_EQ(set["events"][1]["type"], "geometry.changed");
    EXPECT_EQ(set["events"][1]["payload"]["bodyIds"], json::array({body}));
    expect_w(50);
    // One undo takes back both the expression and the rebuilt geometry, so the two belong to a
    // single step.
    ok("doc.undo");
    expect_w(40);
    EXPECT_EQ(rows()[0]["expression"], "40");
    ok("doc.redo");
    expect_w(50);

    // A loop and an unknown name are refused and change nothing, the geometry included.
    parameter("b", "1");
    // a reads b, so setting b to "a" closes the loop b -> a -> b. Neither reads w, which keeps w's
    // count of parameter users at 0 further down.
    parameter("a", "b + 1");
    const json loop = refused("param.set", {{"name", "b"}, {"expression", "a"}});
    EXPECT_EQ(loop["message"],
              "The expression for 'b' cannot be used: these parameters depend on each other in a loop (b -> a -> b) - "
              "break the loop by replacing one of them with a number.");
    EXPECT_EQ(loop["details"]["reason"], "circular");
    const json unknown = refused("param.set", {{"name", "w"}, {"expression", "widht"}});
    EXPECT_EQ(unknown["details"],
              json({{"reason", "unknownName"}, {"position", 0}, {"parameter", "w"}, {"name", "widht"}}));
    // `refused` looks at rows, revision and history; the volume has to be measured separately.
    expect_w(50);

    // A value the operation cannot be built at leaves everything as it was.
    const json failed = refused("param.set", {{"name", "w"}, {"expression", "0"}});
    // "0" is a valid expression, so the refusal comes from rebuilding the body and not from
    // evaluating the text. That is why the code differs from a bad expression's, and why the
    // details name the command and feature that failed.
    EXPECT_EQ(failed["code"], "RESULT_INVALID");
    EXPECT_EQ(failed["messageId"], "parameter.set.rebuild_failed");
    EXPECT_EQ(failed["messageArgs"]["name"], "w");
    EXPECT_EQ(failed["details"]["failedCommand"], driven.command);
    EXPECT_EQ(failed["details"]["failedFeature"], made["featureId"]);
    // The same failure through the command for several parameters has its own message id but the
    // same details.
    const json failed_together = refused("param.set_many", {{"inputs", {{{"name", "w"}, {"expression", "0"}}}}});
    EXPECT_EQ(failed_together["code"], "RESULT_INVALID");
    EXPECT_EQ(failed_together["messageId"], "parameter.set_many.rebuild_failed");
    EXPECT_EQ(failed_together["details"]["failedCommand"], driven.command);
    expect_w(50);

    // Where-used: the operation's record stands on w, so w cannot go.
    const json referred = refused("param.delete", {{"name", "w"}});
    EXPECT_EQ(referred["messageArgs"],
              json({{"name", "w"}, {"which", "operations"}, {"parameters", 0}, {"operations", 1}}));
    // The list in the refusal and the one on w's row have to be equal, so a client can show the
    // users before it tries to delete.
    const json used = referred["details"]["usedByOperations"];
    ASSERT_EQ(used.size(), 1u);
    EXPECT_EQ(used[0]["command"], driven.command);
    EXPECT_EQ(used[0]["featureId"], made["featureId"]);
    EXPECT_EQ(rows()[0]["usedByOperations"], used);
    EXPECT_EQ(rows()[1]["usedByOperations"], json::array());

    // A rename rewrites the recorded expression and keeps the geometry, also across saving.
    ok("param.set", {{"name", "w"}, {"newName", "span"}});
    EXPECT_EQ(history().back()["label"], "Rename parameter w to span");
    // Steps over other features, such as the sketch an extrusion stands on, and reads the
    // expressions of the driven one.
    const json features = result_of("query.features");
    for (const json& feature : features["features"]) {
      if (feature["featureId"] != made["featureId"]) continue;
      for (const auto& [path, text] : feature["arguments"]["expressions"].items()) EXPECT_EQ(text, "span") << path;
    }
    expect_w(50);

    TempDir files;
    const std::string path = (files / "driven.kelvo").string();
    ok("doc.save", {{"path", path}});
    // A new document comes between saving and opening, so what is read afterwards comes from the
    // file.
    ok("doc.new");
    const json opened = result_of("doc.open", {{"path", path}});
    // No first failure means that the recorded operations were all rebuilt on opening.
    EXPECT_FALSE(opened.contains("firstFailure")) << opened;
    expect_w(50);
    EXPECT_EQ(rows()[0]["name"], "span");
    // The link has to survive as well as the shape: 30 gives a volume of 3000, which a body
    // reopened as bare geometry could not follow.
    ok("param.set", {{"name", "span"}, {"expression", "30"}});
    expect_w(30);
    // The next operation needs a document of its own, where w is again row 0 and its sketch is the
    // first.
    result_of("doc.new");
  }
}

// Setting several parameters is one change: the new expressions are judged together, recorded as
// one undo step, and refused as a whole if one row is bad.
TEST_F(ParameterCommands, SeveralParametersAreSetTogetherInOneStep) {
  // The order of creation, c, d, e, a, b, puts a at index 3 and b at index 4 in the checks below.
  for (const char* name : {"c", "d", "e"}) parameter(name, "1");
  parameter("a", "20");
  parameter("b", "a / 2");
  const std::size_t steps = history().size();

  // Each row alone would make a loop; together they evaluate.
  const json both = ok("param.set_many",
                       {{"inputs", {{{"name", "a"}, {"expression", "b * 2"}}, {{"name", "b"}, {"expression", "10"}}}}});
  EXPECT_EQ(both["result"]["changed"], true);
  // The new b is 10 and a is b * 2 = 20. The row for a comes first in the inputs although it reads
  // b, so rows need not be sorted by dependency.
  EXPECT_EQ(both["result"]["parameters"][3]["value"], 20);
  EXPECT_EQ(both["result"]["parameters"][4]["value"], 10);
  EXPECT_EQ(event_types(both), std::vector<std::string>{"document.parameters_changed"});
  EXPECT_EQ(history().back()["label"], "Set parameters a and b");
  EXPECT_EQ(history().size(), steps + 1);

  json four = json::array();
  // Four names, one more than the label spells out: three are listed and the rest counted.
  for (const char* name : {"c", "d", "e", "a"}) four.push_back({{"name", name}, {"expression", "2"}});
  ok("param.set_many", {{"inputs", four}});
  EXPECT_EQ(history().back()["label"], "Set parameters c, d, e and 1 more");

  const json same = ok("param.set_many", {{"inputs", four}});
  EXPECT_EQ(same["result"]["changed"], false);
  EXPECT_FALSE(same.contains("events"));
  // Two steps since the start, one for each call that changed something; the repeat added none.
  EXPECT_EQ(history().size(), steps + 2);

  // "input" is the index, from 0, of the row that is refused.
  struct Case {
    json inputs;
    const char* id;
    int input;
  };
  // For a name given twice the second row is reported, index 1. In the next case the unknown x in
  // row 0 is reported ahead of the repeated a after it. In the last, the sound row for c comes
  // before the blank one and still must not be applied.
  for (const Case& c : std::vector<Case>{
           {{{{"name", "a"}, {"expression", "1"}}, {{"name", "a"}, {"expression", "1"}}},
            "parameter_refusal.row_named_twice",
            1},
           {{{{"name", "x"}, {"expression", "1"}},
             {{"name", "a"}, {"expression", "1"}},
             {{"name", "a"}, {"expression", "1"}}},
            "parameter_refusal.unknown",
            0},
           {{{{"name", "c"}, {"expression", "0"}}, {{"name", "a"}, {"expression", " \t\n"}}},
            "parameter_refusal.row_expression_blank",
            1},
       }) {
    const json error = refused("param.set_many", {{"inputs", c.inputs}});
    EXPECT_EQ(error["messageId"], c.id) << c.inputs;
    EXPECT_EQ(error["details"], json({{"input", c.input}})) << c.inputs;
  }
  // Either row would do alone, as a and b are plain numbers by now; the loop appears when both are
  // taken together.
  EXPECT_EQ(
      refused("param.set_many",
              {{"inputs",
                {{{"name", "a"}, {"expression", "b"}}, {{"name", "b"}, {"expression", "a"}}}}})["details"]["reason"],
      "circular");
  // An empty list is turned away by the schema, so it has a code of that kind and no row to point
  // at.
  EXPECT_EQ(refused("param.set_many", {{"inputs", json::array()}})["code"], "SCHEMA_VALIDATION_FAILED");
}

// A configuration is a named set of parameter expressions, recorded as a feature. Saving one does
// not apply it; whether it is active is worked out by comparing its expressions with the
// document's.
TEST_F(ParameterCommands, ConfigurationsAreSavedComparedAndKeepTheirParameters) {
  parameter("w", "10");
  parameter("h", "2 * w");
  EXPECT_EQ(configurations(), json::array());

  const json inputs = {{{"name", "w"}, {"expression", "5"}}};
  const json small = ok("feature.configuration", {{"name", "Small"}, {"inputs", inputs}});
  const std::string id = small["result"]["featureId"];
  // "value" is what the configuration's own text gives, 5, and "current" is the text the parameter
  // has now, "10". They differ, so it is usable but not active.
  EXPECT_EQ(small["result"],
            json({{"featureId", id},
                  {"name", "Small"},
                  {"suppressed", false},
                  {"active", false},
                  {"usable", true},
                  {"reason", nullptr},
                  {"inputs", {{{"name", "w"}, {"expression", "5"}, {"value", 5}, {"current", "10"}}}}}));
  // A geometry event with no bodies: the list of features grew while no shape changed.
  EXPECT_EQ(event_types(small), std::vector<std::string>{"geometry.changed"});
  EXPECT_EQ(small["events"][0]["payload"]["bodyIds"], json::array());
  EXPECT_EQ(history().back()["label"], "Configuration: Small");
  EXPECT_EQ(configurations(), json::array({small["result"]}));

  // Setting the same inputs is enough to make the configuration active; nothing refers to it by
  // name.
  ok("param.set_many", {{"inputs", inputs}});
  EXPECT_EQ(configurations()[0]["active"], true);
  // Compared as text: the same value written differently is another expression.
  ok("feature.configuration", {{"name", "Spaced"}, {"inputs", {{{"name", "h"}, {"expression", "2*w"}}}}});
  EXPECT_EQ(configurations()[1]["active"], false);

  struct Case {
    json args;
    const char* id;
  };
  std::string wide;
  // Each pass adds one two-byte UTF-8 character, so 40 characters make 80 bytes. The limit of 64
  // is on bytes, and the refusal below reports the length as 80.
  for (int i = 0; i < 40; ++i) wide += "\xc3\xa9";
  // The first four rows fail on the name with sound inputs, the last two on the inputs with a free
  // name. In the last, w = "h" would be a loop because h is "2 * w".
  for (const Case& c : std::vector<Case>{
           {{{"name", " \t\r\n"}, {"inputs", inputs}}, "configuration_refusal.name_blank"},
           {{{"name", std::string(65, 'n')}, {"inputs", inputs}}, "configuration_refusal.name_too_long"},
           {{{"name", wide}, {"inputs", inputs}}, "configuration_refusal.name_too_long"},
           {{{"name", "Small"}, {"inputs", inputs}}, "configuration_refusal.name_taken"},
           {{{"name", "Other"}, {"inputs", {{{"name", "gone"}, {"expression", "1"}}}}}, "parameter_refusal.unknown"},
           {{{"name", "Other"}, {"inputs", {{{"name", "w"}, {"expression", "h"}}}}}, "parameter.unusable_named"},
       }) {
    EXPECT_EQ(refused("feature.configuration", c.args)["messageId"], c.id) << c.args;
  }
  EXPECT_EQ(refused("feature.configuration", {{"name", wide}, {"inputs", inputs}})["messageArgs"],
            json({{"length", 80}}));
  EXPECT_EQ(refused("feature.configuration",
                    {{"name", "Other"}, {"inputs", {{{"name", "gone"}, {"expression", "1"}}}}})["details"],
            json({{"input", 0}}));
  // Exactly 64 bytes is accepted. This third configuration also sets w, and it is counted in the
  // deletion refusal below.
  ok("feature.configuration", {{"name", std::string(64, 'n')}, {"inputs", inputs}});

  // A suppressed configuration still holds its name.
  ok("feature.suppress", {{"feature", id}, {"suppressed", true}});
  EXPECT_EQ(configurations()[0]["suppressed"], true);
  // The expressions still match the document, but a suppressed configuration is not reported as
  // active.
  EXPECT_EQ(configurations()[0]["active"], false);
  const json taken = refused("feature.configuration", {{"name", "Small"}, {"inputs", inputs}});
  // The refusal gives the id of the configuration that holds the name, so a client can lead the
  // user to it.
  EXPECT_EQ(taken["messageArgs"], json({{"name", "Small"}, {"id", id}}));
  EXPECT_EQ(taken["entities"], json::array({id}));
  // Brought back so that the rename below can be seen to leave it active.
  ok("feature.suppress", {{"feature", id}, {"suppressed", false}});

  // The parameters a configuration names cannot be deleted, and a rename carries it along.
  const json referred = refused("param.delete", {{"name", "w"}});
  // "both" because h reads w and so do three configurations: Small and the 64-letter one set it,
  // and Spaced reads it in its expression "2*w".
  EXPECT_EQ(referred["messageArgs"]["which"], "both");
  EXPECT_EQ(referred["messageArgs"]["operations"], 3);
  ok("param.set", {{"name", "w"}, {"newName", "width"}});
  const json renamed = configurations()[0];
  EXPECT_EQ(renamed["inputs"][0]["name"], "width");
  EXPECT_EQ(renamed["usable"], true);
  // The name is rewritten in the configuration and in the document alike, so the comparison still
  // matches.
  EXPECT_EQ(renamed["active"], true);
  // The name inside the expression changes and the spacing stays as it was typed.
  EXPECT_EQ(configurations()[1]["inputs"][0]["expression"], "2*width");
}

// A configuration can go bad after it was saved, through a change to a parameter it does not set.
// That change is allowed, and the configuration is kept and listed with the reason.
TEST_F(ParameterCommands, AConfigurationWhoseValuesNoLongerEvaluateIsReportedUnusable) {
  parameter("a", "1");
  parameter("b", "2");
  ok("feature.configuration", {{"name", "Loop"}, {"inputs", {{{"name", "a"}, {"expression", "b + 1"}}}}});
  // Sound for the document, where a is still 1 and b becomes 2. With the configuration's a = "b +
  // 1" in its place, a and b would need each other.
  ok("param.set", {{"name", "b"}, {"expression", "a * 2"}});
  const json row = configurations()[0];
  EXPECT_EQ(row["usable"], false);
  EXPECT_EQ(row["active"], false);
  // The reason names b, whose expression the document holds, although the configuration sets a.
  EXPECT_EQ(row["reason"],
            "The expression for 'b' cannot be used: these parameters depend on each other in a loop (a -> b -> a) - "
            "break the loop by replacing one of them with a number.");
  // With no value to give, "value" is null; the saved expression and the parameter's current text
  // are still shown.
  EXPECT_EQ(row["inputs"],
            json::array({{{"name", "a"}, {"expression", "b + 1"}, {"value", nullptr}, {"current", "1"}}}));
}

}  // namespace
}  // namespace kelvo
