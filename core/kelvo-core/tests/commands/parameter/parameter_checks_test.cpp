// The parameter family's shared pieces: the name and table checks with the refusals they build,
// which recorded operations stand on a parameter, the rows of several parameters, and the labels.
#include <gtest/gtest.h>

#include "parameter_commands.hpp"

namespace kelvo::bus {
namespace {

// Calls the parameter helpers directly on hand-made records and rows, with no document or registry
// behind them. The checks return an optional Outcome that is empty when the input is accepted; a
// refusal is examined through its message id, its arguments and its `details`, which say where the
// fault lies. The other helpers take the same records or a recorded timeline and give back values,
// references or labels. `param_record` and `timeline_record` supply that input, and the order of
// the records matters wherever an index, a seq or a value is compared.
doc::DocumentParameter param_record(std::string name, std::string expression) {
  return {std::move(name), std::move(expression), doc::ParameterKind::length, std::nullopt};
}

// A `feature` of 0 stands for an operation that made no feature; `operations_json` then leaves out
// `featureId`, as the fillet below shows.
journal::Record timeline_record(std::uint64_t seq, std::string command, json args, std::uint64_t feature = 0) {
  journal::Record made;
  made.seq = seq;
  made.command = std::move(command);
  made.args = std::move(args);
  made.feature = feature;
  return made;
}

TEST(ParameterChecks, NamesAreRefusedByLengthFirstThenReservedWordsThenCharacters) {
  struct Case {
    std::string name;
    const char* id;  // null: accepted
  };
  // Seventy sevens break both the length and the character rule, and the length is what gets
  // reported. Exactly 64 characters still pass. Reserved words are matched by case, so "PI" is
  // free while "pi" is not, and a letter outside ASCII is refused.
  const std::vector<Case> cases = {
      {std::string(64, 'a'), nullptr},
      {std::string(65, 'a'), "parameter_refusal.name_too_long"},
      {std::string(70, '7'), "parameter_refusal.name_too_long"},
      {"pi", "parameter_refusal.name_reserved"},
      {"atan2", "parameter_refusal.name_reserved"},
      {"PI", nullptr},
      {"Atan2", nullptr},
      {"_w2", nullptr},
      {"", "parameter_refusal.name_not_referenceable"},
      {"2x", "parameter_refusal.name_not_referenceable"},
      {"my-width", "parameter_refusal.name_not_referenceable"},
      {"br\xc3\xa9it", "parameter_refusal.name_not_referenceable"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::optional<Outcome> refusal = check_parameter_name(c.name, "newName");
    // Asserting that the two agree lets the lines below dereference the refusal once the accepted
    // names are skipped.
    ASSERT_EQ(refusal.has_value(), c.id != nullptr);
    if (!refusal) continue;
    EXPECT_EQ(wire_code(refusal->error.code), "INVALID_ARGUMENT");
    EXPECT_EQ(refusal->error.messageMark->id, c.id);
    EXPECT_TRUE(refusal->error.details.is_null());
  }
  const Outcome too_long = *check_parameter_name(std::string(65, 'a'), "name");
  // The second argument is the name of the input field, and it is carried into the message so that
  // a caller sees which of its fields was wrong.
  EXPECT_EQ(too_long.error.messageArgs, json({{"field", "name"}, {"length", 65}, {"maximum", 64}}));
  EXPECT_EQ(too_long.error.message, "`name` is 65 characters long.");
  // Compares just the first 39 characters, so the rest of the hint may change without breaking
  // this.
  EXPECT_EQ(too_long.error.hint.substr(0, 39), "A parameter name is at most 64 characte");
  EXPECT_EQ(check_parameter_name("2x", "newName")->error.message,
            "`newName` is not a name an expression could refer to.");
}

TEST(ParameterChecks, ATableRefusalNamesTheSubjectOfALoopOrTheParameterAtFault) {
  // a reads b and b reads a, so either could be blamed. Given the subject "a" the refusal names a;
  // with an empty subject it names b.
  const ParameterRecords looped = {param_record("a", "b * 2"), param_record("b", "a + 1")};
  const Outcome by_subject = *check_parameter_table(looped, "a");
  EXPECT_EQ(by_subject.error.messageMark->id, "parameter.unusable_named");
  EXPECT_EQ(by_subject.error.details,
            json({{"reason", "circular"}, {"position", 0}, {"parameter", "a"}, {"name", "a"}}));
  EXPECT_EQ(by_subject.error.hintMark->id, "parameter.unusable.hint.circular");
  EXPECT_EQ(check_parameter_table(looped, "")->error.details["parameter"], "b");

  // The expression "1" is fine in itself; it is the empty name that is refused. With no name to
  // show, the message takes its nameless form and `details` has no `parameter` key.
  const Outcome nameless = *check_parameter_table({param_record("", "1")}, "");
  EXPECT_EQ(nameless.error.messageMark->id, "parameter.unusable");
  EXPECT_FALSE(nameless.error.messageArgs.contains("parameter"));
  EXPECT_EQ(nameless.error.details, json({{"reason", "syntax"}, {"position", 0}}));
  EXPECT_EQ(nameless.error.hintMark->id, "parameter.unusable.hint.syntax");

  // `position` counts from 0 within the expression: "1 + " takes up 0 to 3, so the misspelt name
  // starts at 4.
  const Outcome misspelt = *check_parameter_table({param_record("width", "4"), param_record("w", "1 + widht")}, "w");
  EXPECT_EQ(misspelt.error.details,
            json({{"reason", "unknownName"}, {"position", 4}, {"parameter", "w"}, {"name", "widht"}}));
  EXPECT_EQ(misspelt.error.message,
            "The expression for 'w' cannot be used: there is no parameter called 'widht' - check the spelling, or "
            "create it first.");
  // The reason is a message of its own nested in the arguments, with its own id, not plain text.
  EXPECT_EQ(misspelt.error.messageArgs["reason"]["messageId"], "expression.unknown_parameter");
  // Function names such as sqrt are not looked up as parameters, so this table is accepted.
  EXPECT_FALSE(check_parameter_table({param_record("w", "sqrt(16)")}, "w"));

  // `refusal_for_input` adds the index of the faulty input to `details`: alone here, and beside
  // what is already there in the lines below.
  EXPECT_EQ(refusal_for_input(unknown_parameter_refusal("q"), 3).error.details, json({{"input", 3}}));
  Outcome detailed = by_subject;
  EXPECT_EQ(refusal_for_input(detailed, 1).error.details["input"], 1);
  EXPECT_EQ(refusal_for_input(detailed, 1).error.details["reason"], "circular");
}

TEST(ParameterChecks, RecordsStandOnTheParametersTheirExpressionsOrConfigurationRowsRead) {
  // Only w's row reads anything of the two named here: "depth" as a row's name is not a use, its
  // expression is a plain 5, and q has no expression at all.
  const json configuration = {
      {"name", "Small"},
      {"inputs",
       {{{"name", "depth"}, {"expression", "5"}}, {{"name", "w"}, {"expression", "width + depth"}}, {{"name", "q"}}}},
      // A configuration is judged by its rows alone.
      {"expressions", {{"x", "other"}}}};
  // Each record tests one rule. Seq 1 creates depth but does not read it. In seq 3 "2 +" does not
  // parse, and the whole record drops out although its other expression reads depth. In seq 4
  // depth(2) is a call, so just Depth counts. Seq 6 wraps a configuration, and its arguments are
  // read as if it stood there itself.
  const RecordList timeline = shared_records({
      timeline_record(1, "param.create", {{"name", "depth"}, {"expression", "10"}}),
      timeline_record(2, "feature.extrude", {{"expressions", {{"extent.end.distance", "depth * 2"}}}}, 4),
      timeline_record(3, "feature.extrude", {{"expressions", {{"a", "depth * 2"}, {"b", "2 +"}}}}, 5),
      timeline_record(4, "feature.fillet", {{"expressions", {{"radius", "depth(2) + Depth"}}}}),
      timeline_record(5, "feature.configuration", configuration, 6),
      timeline_record(6, "feature.suppressed", {{"command", "feature.configuration"}, {"arguments", configuration}}, 7),
  });
  const auto seqs = [&timeline](std::string_view name) {
    std::vector<std::uint64_t> found;
    for (const OperationReference& operation : operations_using_parameter(timeline, name))
      found.push_back(operation.seq);
    return found;
  };
  EXPECT_EQ(seqs("depth"), (std::vector<std::uint64_t>{2, 5, 6}));
  EXPECT_EQ(seqs("width"), (std::vector<std::uint64_t>{5, 6}));
  EXPECT_EQ(seqs("Depth"), std::vector<std::uint64_t>{4});
  // Names must match whole: "dept" is a prefix of depth and finds nothing.
  EXPECT_TRUE(seqs("dept").empty());
  EXPECT_TRUE(seqs("other").empty());
  EXPECT_TRUE(operations_using_parameter(RecordList(), "depth").empty());

  // One list comes back for each name asked for, in the order asked: both[0] belongs to width and
  // both[1] to Depth.
  const auto both = operations_using_parameters(timeline, {"width", "Depth"});
  EXPECT_EQ(operations_json(both[0]), json({{{"seq", 5}, {"command", "feature.configuration"}, {"featureId", "ft:6"}},
                                            {{"seq", 6}, {"command", "feature.suppressed"}, {"featureId", "ft:7"}}}));
  EXPECT_EQ(operations_json(both[1]), json({{{"seq", 4}, {"command", "feature.fillet"}}}));
}

TEST(ParameterChecks, RowsAreCheckedInOrderAndInstalledTogether) {
  // The check takes a predicate instead of a table, so any source of known names will do; here a
  // and b exist.
  const auto known = [](std::string_view name) { return name == "a" || name == "b"; };
  const auto row = [](std::string name, std::string expression) {
    return json{{"name", std::move(name)}, {"expression", std::move(expression)}};
  };
  struct Case {
    json rows;
    const char* id;  // null: accepted
    std::size_t input;
  };
  // `input` is the index of the row at fault. In the second case the unknown x in row 0 wins over
  // the repeat in row 2, since rows are judged from the first on. An expression made of spaces,
  // tabs and line ends counts as blank, while "0" is a value like any other.
  const std::vector<Case> cases = {
      {{row("a", "1"), row("a", "1")}, "parameter_refusal.row_named_twice", 1},
      {{row("x", "1"), row("a", "1"), row("a", "1")}, "parameter_refusal.unknown", 0},
      {{row("a", "1"), row("b", " \t\r\n")}, "parameter_refusal.row_expression_blank", 1},
      {{row("a", "0"), row("b", "a")}, nullptr, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rows.dump());
    const std::optional<Outcome> refusal = check_parameter_rows(c.rows, known);
    ASSERT_EQ(refusal.has_value(), c.id != nullptr);
    if (!refusal) continue;
    EXPECT_EQ(refusal->error.messageMark->id, c.id);
    EXPECT_EQ(refusal->error.details, json({{"input", c.input}}));
  }

  // Installed alone, a = b * 2 would form a loop with the old b = a / 2. Taken together the rows
  // give b = 10 and a = 20. Rows that match no record add nothing, and `unknown` keeps the first
  // such name, "gone", not the nameless one after it.
  const ParameterRecords records = {param_record("a", "20"), param_record("b", "a / 2")};
  std::optional<std::string> unknown;
  const ParameterRecords installed =
      install_row_expressions(records, {row("a", "b * 2"), row("gone", "1"), row("b", "10"), row("", "1")}, &unknown);
  EXPECT_EQ(installed, (ParameterRecords{param_record("a", "b * 2"), param_record("b", "10")}));
  EXPECT_EQ(unknown, "gone");
  EXPECT_EQ(parameter_values(installed), (std::vector<double>{20, 10}));
  EXPECT_EQ(parameter_values(records), (std::vector<double>{20, 10}));
  // A table caught in a loop yields 0 for both parameters instead of failing.
  EXPECT_EQ(parameter_values({param_record("a", "b"), param_record("b", "a")}), (std::vector<double>{0, 0}));
}

TEST(ParameterChecks, RowsListReferencesBothWaysAndStepLabelsNameTheirRows) {
  // b reads a twice but lists it once, and sin is not a reference. "a +" does not parse, so c
  // refers to nothing and is missing from the `usedBy` of a.
  const json rows = parameter_list_json(
      {param_record("a", "2"), param_record("b", "a * a + sin(c)"), param_record("c", "a +"), param_record("d", "a")});
  EXPECT_EQ(rows[0]["usedBy"], json({"b", "d"}));
  EXPECT_EQ(rows[1]["references"], json({"a", "c"}));
  EXPECT_EQ(rows[2]["references"], json::array());
  EXPECT_EQ(rows[2]["usedBy"], json::array({"b"}));
  // The list does not evaluate as a whole, so every value reads 0.
  EXPECT_EQ(rows[3]["value"], 0);

  // Up to three names are spelt out; beyond that the rest are counted, so five rows read as a, b,
  // c and 2 more.
  const std::vector<std::pair<std::size_t, std::string>> labels = {{1, "Set parameter a"},
                                                                   {2, "Set parameters a and b"},
                                                                   {3, "Set parameters a, b and c"},
                                                                   {4, "Set parameters a, b, c and 1 more"},
                                                                   {5, "Set parameters a, b, c and 2 more"}};
  const json named = {{{"name", "a"}}, {{"name", "b"}}, {{"name", "c"}}, {{"name", "d"}}, {{"name", "e"}}};
  for (const auto& [count, label] : labels) {
    // Takes the first `count` rows. Going through a vector keeps the argument an array even when
    // it holds a single row.
    EXPECT_EQ(set_parameters_label(json(std::vector<json>(named.begin(), named.begin() + count))), label);
  }
}

}  // namespace
}  // namespace kelvo::bus
