/*
 * Checks how a table of named expressions that may refer to one another is evaluated, looked up,
 * searched and renamed. A table goes in as name and expression rows; evaluate_all answers one
 * value per row in list order, or a single failure carrying a row index, and table_lookup wraps
 * the values of a table as a function that evaluate can ask for names. Failures are compared by
 * message key, kind, position and arguments, with the full sentences pinned separately. Reference
 * listing and renaming work on expression text alone, without values. Each test builds its own
 * tables, so no state passes between them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "expr/parameters.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::expr {
namespace {

using Table = std::vector<Parameter>;

TEST(EvaluateAll, EvaluatesInDependencyOrderAndAnswersInListOrder) {
  EXPECT_TRUE(evaluate_all({}).ok);
  EXPECT_TRUE(evaluate_all({}).values.empty());

  // The row b comes first but needs a, so a is worked out as 2 before b becomes 2 * 3 = 6. The
  // values still come back in the order of the rows, {6, 2}.
  const TableEvaluation forward = evaluate_all({{"b", "a * 3"}, {"a", "2"}});
  ASSERT_TRUE(forward.ok) << forward.error.reason.text;
  EXPECT_EQ(forward.values, (std::vector<double>{6.0, 2.0}));
  // A success leaves index at 0, which is also the index of a failing first row, so ok has to be
  // read before index.
  EXPECT_EQ(forward.index, 0u);
  EXPECT_TRUE(forward.error.reason.key.empty());

  // Worked through: d = 8, h = max(4, 8) = 8, w = 8 / 2 = 4 and area = 4 * 8 + pi - pi = 32. Two
  // rows, area and w, lead to h, which must not be taken for a loop.
  const TableEvaluation shared =
      evaluate_all({{"area", "w * h + pi - pi"}, {"w", "h / 2"}, {"h", "max(4, d)"}, {"d", "8"},
                    {"alone", "sqrt(16)"}});
  ASSERT_TRUE(shared.ok) << shared.error.reason.text;
  EXPECT_EQ(shared.values, (std::vector<double>{32.0, 4.0, 8.0, 8.0, 4.0}));
}

// index is the zero-based row the failure belongs to, which need not be the row where the walk
// began. position is an offset into that row's expression, and name is the parameter or function
// concerned, empty when there is none.
struct TableFailure {
  const char* what;
  Table table;
  std::string id;
  std::size_t index;
  FailureKind kind;
  std::uint64_t position;
  std::string name;
  json args;
};

// Names are checked across the whole table first; then the walk takes the rows in list order and
// goes down into the rows each one refers to before evaluating it. That order decides which of
// several failures is reported.
TEST(EvaluateAll, ReportsTheFirstFailureOfTheWalk) {
  const json none = json::object();
  // A loop belongs to the row that closes it: from q the walk goes r, s, t, and t refers back to
  // r, so index is 4 and the text starts at r. Its position is 0 although r stands at offset 4 of
  // "2 * r", whereas an unknown name does give its offset: 4 for zz in "r + zz". In "2 +" the
  // position 3 is the end of the text.
  const std::vector<TableFailure> cases = {
      {"a loop of two", {{"a", "b + 1"}, {"b", "a * 2"}}, "expression.circular", 1,
       FailureKind::circular, 0, "a", {{"loop", "a -> b -> a"}}},
      {"a parameter naming itself", {{"a", "a + 1"}}, "expression.circular", 0,
       FailureKind::circular, 0, "a", {{"loop", "a -> a"}}},
      {"a parameter leading into a loop stays out of its text",
       {{"x", "a"}, {"a", "b"}, {"b", "a"}}, "expression.circular", 2, FailureKind::circular, 0,
       "a", {{"loop", "a -> b -> a"}}},
      {"a loop met part way along",
       {{"p", "1"}, {"q", "r + p"}, {"r", "s"}, {"s", "t + 1"}, {"t", "2 * r"}},
       "expression.circular", 4, FailureKind::circular, 0, "r", {{"loop", "r -> s -> t -> r"}}},
      {"a repeated name", {{"a", "1"}, {"b", "2"}, {"a", "3"}}, "expression.duplicate_name", 2,
       FailureKind::syntax, 0, "", {{"name", "a"}}},
      {"a name starting with a digit", {{"1a", "1"}}, "expression.unusable_name", 0,
       FailureKind::syntax, 0, "", {{"name", "1a"}}},
      {"a function name", {{"ok", "1"}, {"sin", "1"}}, "expression.reserved_name", 1,
       FailureKind::syntax, 0, "", {{"name", "sin"}}},
      {"pi", {{"pi", "3"}}, "expression.reserved_name", 0, FailureKind::syntax, 0, "",
       {{"name", "pi"}}},
      {"a name of 65 bytes", {{std::string(65, 'n'), "1"}}, "expression.unusable_name", 0,
       FailureKind::syntax, 0, "", {{"name", std::string(65, 'n')}}},
      {"an empty name", {{"", "1"}}, "expression.unusable_name", 0, FailureKind::syntax, 0, "",
       {{"name", ""}}},
      {"names are checked before any expression",
       {{"a", "a"}, {"b", "2 +"}, {"c d", "1"}}, "expression.unusable_name", 2,
       FailureKind::syntax, 0, "", {{"name", "c d"}}},
      {"a name outside the table", {{"a", "c + 1"}}, "expression.unknown_parameter", 0,
       FailureKind::unknownName, 0, "c", {{"name", "c"}}},
      {"a failure in what a parameter refers to comes first",
       {{"a", "b"}, {"b", "1/0"}}, "expression.divides_by_zero", 1, FailureKind::notFinite, 1,
       "", none},
      {"an unknown name is reported after the known names are evaluated",
       {{"a", "zz + b"}, {"b", "log(0)"}}, "expression.domain.positive", 1, FailureKind::domain,
       0, "log", {{"name", "log"}}},
      {"a parse failure ends the walk before later parameters",
       {{"a", "2 +"}, {"b", "1/0"}}, "expression.stops_early", 0, FailureKind::syntax, 3, "",
       none},
      {"a parse failure met along the walk",
       {{"a", "b"}, {"b", "(1"}}, "expression.bracket_unclosed", 1, FailureKind::syntax, 0, "",
       none},
      {"an unknown name inside a dependency", {{"p", "q"}, {"q", "r + zz"}, {"r", "1"}},
       "expression.unknown_parameter", 1, FailureKind::unknownName, 4, "zz", {{"name", "zz"}}},
  };
  for (const TableFailure& c : cases) {
    const TableEvaluation evaluation = evaluate_all(c.table);
    ASSERT_FALSE(evaluation.ok) << c.what;
    // No partial results: values is empty even where earlier rows, such as p = 1 in the loop met
    // part way along, could be worked out.
    EXPECT_TRUE(evaluation.values.empty()) << c.what;
    EXPECT_EQ(evaluation.error.reason.key, c.id) << c.what;
    EXPECT_EQ(evaluation.index, c.index) << c.what;
    EXPECT_EQ(evaluation.error.kind, c.kind) << c.what;
    EXPECT_EQ(evaluation.error.position, c.position) << c.what;
    EXPECT_EQ(evaluation.error.name, c.name) << c.what;
    EXPECT_EQ(message_arguments_json(evaluation.error.reason.args), c.args) << c.what;
  }
}

TEST(EvaluateAll, TableFailuresReadAsSentences) {
  EXPECT_EQ(evaluate_all({{"a", "b + 1"}, {"b", "a * 2"}}).error.reason.text,
            "these parameters depend on each other in a loop (a -> b -> a) - break the loop by "
            "replacing one of them with a number");
  EXPECT_EQ(evaluate_all({{"a", "1"}, {"a", "1"}}).error.reason.text,
            "there is already a parameter called 'a'");
  EXPECT_EQ(evaluate_all({{"sin", "1"}}).error.reason.text,
            "'sin' is a word the expression language already means - choose another name");
  EXPECT_EQ(evaluate_all({{"1a", "1"}}).error.reason.text,
            "'1a' is not a usable parameter name - start with a letter or '_' and use only "
            "letters, digits and '_'");
}

TEST(EvaluateAll, LongChainsOfParametersStayOffTheNativeStack) {
  // p0 = p1 + 1, p1 = p2 + 1, ...: the walk goes as deep as the chain is long.
  constexpr std::size_t kCount = 100'000;
  Table chain;
  chain.reserve(kCount);
  // The bound i + 1 < kCount keeps every reference inside the table: the last row made here is
  // p99998, which names p99999, and that row is added after the loop.
  for (std::size_t i = 0; i + 1 < kCount; ++i) {
    chain.push_back({"p" + std::to_string(i), "p" + std::to_string(i + 1) + " + 1"});
  }
  chain.push_back({"p" + std::to_string(kCount - 1), "0"});
  const TableEvaluation evaluation = evaluate_all(chain);
  ASSERT_TRUE(evaluation.ok) << evaluation.error.reason.text;
  // The last row is 0 and each of the 99,999 rows before it adds 1, so p0 is 99999, a whole number
  // a double holds exactly.
  EXPECT_EQ(evaluation.values.front(), static_cast<double>(kCount - 1));

  // Closing the chain into a loop names every parameter in it.
  chain.back().expression = "p0";
  const TableEvaluation loop = evaluate_all(chain);
  ASSERT_FALSE(loop.ok);
  // The walk starts at p0 and meets it again only in the last row, so that row closes the loop.
  EXPECT_EQ(loop.index, kCount - 1);
  const std::string text = message_arguments_json(loop.error.reason.args)["loop"].get<std::string>();
  EXPECT_EQ(text.substr(0, 12), "p0 -> p1 -> ");
  EXPECT_EQ(text.substr(text.size() - 16), " -> p99999 -> p0");
}

TEST(TableLookup, AnswersTheTableOrNothing) {
  Lookup lookup;
  {
    // The table lives only in this inner block, so a lookup that kept references into it would
    // dangle by the time it is called below.
    const Table table = {{"width", "2 * depth"}, {"depth", "3"}};
    lookup = table_lookup(table);
  }
  // The lookup owns its values; the table it came from is gone.
  EXPECT_EQ(lookup("width"), 6.0);
  EXPECT_EQ(lookup("depth"), 3.0);
  // Names are matched with their case, and an unknown one answers nullopt rather than a number.
  EXPECT_EQ(lookup("Width"), std::nullopt);
  EXPECT_EQ(evaluate("width + depth", lookup).value, 9.0);

  // One failing row empties the whole lookup: plain would be 5 on its own, but evaluate_all gives
  // no values once broken divides by zero.
  const Lookup failed = table_lookup({{"plain", "5"}, {"broken", "1/0"}});
  EXPECT_EQ(failed("plain"), std::nullopt);
  EXPECT_EQ(failed("broken"), std::nullopt);
  EXPECT_EQ(evaluate("plain", failed).error.reason.key, "expression.unknown_parameter");
  // The constant pi belongs to the language, so it keeps its value even when the lookup answers
  // nothing.
  EXPECT_EQ(evaluate("2 * pi", failed).value, 2 * 3.141592653589793);
}

TEST(ReferencedNames, ListsEachParameterOnceInOrderOfFirstAppearance) {
  // Neither the calls sin and d nor the constant pi count as parameters. Parsing is enough here: d
  // need not be a function that exists.
  const NameReferences references = referenced_names("b + a * b + sin(c) + pi + d(2)");
  ASSERT_TRUE(references.ok);
  EXPECT_EQ(references.names, (std::vector<std::string>{"b", "a", "c"}));

  const NameReferences broken = referenced_names("2 +");
  EXPECT_FALSE(broken.ok);
  EXPECT_TRUE(broken.names.empty());
  EXPECT_EQ(broken.error.reason.key, "expression.stops_early");

  // Past a handful of names the repeats are found another way; the answer must not change.
  std::string many;
  std::vector<std::string> expected;
  for (int i = 0; i < 40; ++i) {
    // The index i % 25 gives n0 to n24 and then n0 to n14 again, so 40 references hold 25
    // different names.
    many += "n" + std::to_string(i % 25) + " + ";
    if (i < 25) expected.push_back("n" + std::to_string(i));
  }
  // Closes the trailing " + ", without which the text would stop early and list no names.
  many += "n0";
  EXPECT_EQ(referenced_names(many).names, expected);
}

TEST(RenameIdentifier, RewritesReferencesOnly) {
  struct Case {
    std::string text, from, to, expected;
  };
  // Only whole names that are not called are replaced, so a2, a(1) and A stay, and so does max
  // before a spaced bracket. Spacing is kept, and unfinished text such as "a +" is still
  // rewritten. A new name that is reserved, malformed or empty leaves the text alone, as do bytes
  // the language cannot read.
  const std::vector<Case> cases = {
      {"a + a2 + a(1) + A", "a", "b", "b + a2 + a(1) + A"},
      {"a+a", "a", "long_name", "long_name+long_name"},
      {"  a\t*(a )", "a", "b", "  b\t*(b )"},
      {"a +", "a", "b", "b +"},
      {"a + 1", "a", "sin", "a + 1"},
      {"a + 1", "a", "1x", "a + 1"},
      {"a + 1", "a", "", "a + 1"},
      {"a + 1", "a", "a", "a + 1"},
      {"2 \xC3\x97 a", "a", "b", "2 \xC3\x97 a"},
      {"max (a)", "max", "m", "max (a)"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rename_identifier(c.text, c.from, c.to), c.expected) << c.text;
  }
}

TEST(RenameIdentifier, InParametersKeepsTheirNames) {
  const Table table = {{"a", "1"}, {"b", "a * 2"}, {"c", "(a"}};
  // Only expressions change: the row a keeps its own name, so a caller has to rename that row too,
  // or z would refer to nothing in the table. The unfinished "(a" is rewritten as well.
  EXPECT_EQ(rename_in_parameters(table, "a", "z"),
            (Table{{"a", "1"}, {"b", "z * 2"}, {"c", "(z"}}));
  EXPECT_EQ(rename_in_parameters(table, "a", "pi"), table);
  EXPECT_EQ(rename_in_parameters(table, "a", "a"), table);
}

TEST(ParametersReferencing, ListsParametersWhoseExpressionParsesAndNamesIt) {
  const Table table = {{"a", "w + 1"}, {"b", "w * (2"}, {"c", "w(1)"}, {"d", "2 * w + w"},
                       {"w", "3"}};
  // Unlike renaming, this needs an expression that parses, so "w * (2" is left out. The call w(1)
  // does not count, and row 3 is listed once though it names w twice.
  EXPECT_EQ(parameters_referencing(table, "w"), (std::vector<std::size_t>{0, 3}));
  EXPECT_TRUE(parameters_referencing(table, "W").empty());
}

}  // namespace
}  // namespace kelvo::expr
