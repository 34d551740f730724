/*
 * Pins down how formula text becomes a value or a failure, stage by stage. tokenize cuts the text
 * into views with byte positions, parse builds a flat list of nodes in which children come before
 * their parent, and evaluate goes from text to answer, asking a lookup for parameter names. Many
 * tests are tables of input and exact result, so ids, positions and wording all count as
 * behaviour. Trees and tokens are compared as text through shape and describe, and a slow, simple
 * tokenizer serves as the reference for out-of-range numerals.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "expr/expression.hpp"
#include "failures.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::expr {
namespace {

// Names the lookup of these tests knows; PI and Pi are ordinary names, not the constant.
Lookup test_lookup() {
  // The entries huge and nan are found but not finite, which must be reported differently from a
  // name that is not found. The transparent std::less<> lets find take the string_view without
  // building a string.
  return [](std::string_view name) -> std::optional<double> {
    static const std::map<std::string, double, std::less<>> known = {
        {"width", 10.0},
        {"PI", 3.0},
        {"Pi", 4.0},
        {"foo", 1.0},
        {"huge", std::numeric_limits<double>::infinity()},
        {"nan", std::numeric_limits<double>::quiet_NaN()},
    };
    const auto found = known.find(name);
    if (found == known.end()) return std::nullopt;
    return found->second;
  };
}

std::string repeated(std::string_view piece, std::size_t count) {
  std::string text;
  text.reserve(piece.size() * count);
  for (std::size_t i = 0; i < count; ++i) text += piece;
  return text;
}

// For example, bracketed("7", 2) gives "((7))". The pairs wrap the text without spaces, so the
// bracket with index n sits at byte n, which the nesting cases use as their expected position.
std::string bracketed(std::string_view inner, std::size_t pairs) {
  return repeated("(", pairs) + std::string(inner) + repeated(")", pairs);
}

struct ValueCase {
  std::string text;
  double expected;
};

TEST(Evaluate, ComputesTheValuesTheGrammarAndFunctionsDefine) {
  // Expected values are compared exactly, with no tolerance, so sin (90) has to give 1.0 and not a
  // neighbouring double. Where the answer is not a round number, as for tan(45) or 0.1 + 0.2, the
  // expectation is computed in the same way instead of written out. The two zeros compare equal,
  // so sign(-0) passes with either one.
  const std::vector<ValueCase> cases = {
      // Precedence and associativity: a sign binds looser than ^ and tighter than * and /.
      {"-2 ^ 2", -4.0},
      {"2 ^ -2", 0.25},
      {"2 ^ 3 ^ 2", 512.0},
      {"8 / 4 / 2", 1.0},
      {"2 - 3 - 4", -5.0},
      {"--2", 2.0},
      {"+-+2", -2.0},
      {"2 * -3", -6.0},
      {"-2 * 3 ^ 2", -18.0},
      {"1 + 2 * 3", 7.0},
      {"(1 + 2) * 3", 9.0},
      {"width * 2 + 5", 25.0},
      // Numerals.
      {"5.", 5.0},
      {".5", 0.5},
      {"1e3", 1000.0},
      {"1E-2", 0.01},
      {"2.5e+1", 25.0},
      {"0.1 + 0.2", 0.1 + 0.2},
      {"1e-320", 1e-320},
      {"\t1\n+\r2\v*\f3 ", 7.0},
      // Degrees and pi.
      {"sin (90)", 1.0},
      {"cos(0)", 1.0},
      {"asin(1)", 90.0},
      {"acos(-1)", 180.0},
      {"atan(1)", 45.0},
      {"atan2(1, 1)", 45.0},
      {"atan2(0, -1)", 180.0},
      {"atan2(-1, 0)", -90.0},
      {"pi", 3.141592653589793},
      {"PI", 3.0},
      {"Pi", 4.0},
      // The other functions.
      {"abs(-3)", 3.0},
      {"ceil(-1.5)", -1.0},
      {"floor(-1.5)", -2.0},
      {"exp(0)", 1.0},
      {"hypot(3, 4)", 5.0},
      {"hypot(1e300, 1e300)", std::hypot(1e300, 1e300)},
      {"log(1)", 0.0},
      {"log10(1000)", 3.0},
      {"max(1, 5, 3)", 5.0},
      {"min(4)", 4.0},
      {"min(2, -7, 3)", -7.0},
      {"mod(-7, 2)", -1.0},
      {"mod(7.5, -2)", 1.5},
      {"pow(2, 10)", 1024.0},
      {"pow(-8, 3)", -512.0},
      {"round(2.5)", 3.0},
      {"round(-2.5)", -3.0},
      {"sign(-0)", 0.0},
      {"sign(-3)", -1.0},
      {"sign(0.5)", 1.0},
      {"sqrt(-0)", 0.0},
      {"sqrt(16)", 4.0},
      {"tan(45)", std::tan(45 / 57.29577951308232)},
      // The nesting limit: 20 bracket pairs and 61 signs still parse.
      {bracketed("7", 20), 7.0},
      {repeated("-", 61) + "1", -1.0},
      {repeated("-", 60) + "1", 1.0},
      {bracketed("max(1, 2)", 19), 2.0},
  };
  const Lookup lookup = test_lookup();
  for (const ValueCase& c : cases) {
    const Evaluation evaluation = evaluate(c.text, lookup);
    // The value means nothing after a failure, so the test stops here and prints the reason.
    ASSERT_TRUE(evaluation.ok) << c.text << ": " << evaluation.error.reason.text;
    EXPECT_EQ(evaluation.value, c.expected) << c.text;
  }
}

// One expected failure. The position is a byte offset into the text, and name and args are checked
// separately because they need not agree: mod(7, 0) reports the name mod with no arguments, while
// exp(1000) reports an empty name and carries exp in its arguments.
struct FailureCase {
  std::string text;
  std::string id;
  FailureKind kind;
  std::uint64_t position;
  std::string name;
  json args;
};

// The position depends on the kind of failure. Text that stops early points at its end, so "2 *"
// gives 3. An unclosed bracket points back at the '(' that opened it, while an unclosed call
// points at the place where ')' was expected: 6 in "min(1 2)". An arithmetic failure points at the
// operator, or at the function name for a call, so "2 + sin(1 / 0)" gives 10, the byte of the
// slash.
TEST(Evaluate, ReportsEachFailureWithItsIdKindPositionAndArguments) {
  const json none = json::object();
  // The depth of 64 counts parser levels, not brackets: 20 pairs fit and 21 do not, so one pair
  // costs more than one level. Signs and chained powers cost less, and both give out at the 62nd.
  // In "2^2^2..." the 62nd exponent starts at byte 2 * 62 = 124, the position expected here.
  const std::vector<FailureCase> cases = {
      // Grammar.
      {"", "expression.empty", FailureKind::syntax, 0, "", none},
      {"   ", "expression.stops_early", FailureKind::syntax, 3, "", none},
      {"2 *", "expression.stops_early", FailureKind::syntax, 3, "", none},
      {"(", "expression.stops_early", FailureKind::syntax, 1, "", none},
      {"(1 + 2", "expression.bracket_unclosed", FailureKind::syntax, 0, "", none},
      {"(1 2)", "expression.bracket_unclosed", FailureKind::syntax, 0, "", none},
      {"min(1 2)", "expression.call_unclosed", FailureKind::syntax, 6, "", {{"name", "min"}}},
      {"min(1", "expression.call_unclosed", FailureKind::syntax, 5, "", {{"name", "min"}}},
      {"min(1,)", "expression.cannot_start_value", FailureKind::syntax, 6, "", {{"token", ")"}}},
      {"* 2", "expression.cannot_start_value", FailureKind::syntax, 0, "", {{"token", "*"}}},
      {"2 3", "expression.unexpected_token", FailureKind::syntax, 2, "", {{"token", "3"}}},
      {"2x", "expression.unexpected_token", FailureKind::syntax, 1, "", {{"token", "x"}}},
      {"2e", "expression.unexpected_token", FailureKind::syntax, 1, "", {{"token", "e"}}},
      {"0x10", "expression.unexpected_token", FailureKind::syntax, 1, "", {{"token", "x10"}}},
      {"1.5.2", "expression.unexpected_token", FailureKind::syntax, 3, "", {{"token", ".2"}}},
      {"2 \xC3\x97 3", "expression.unexpected_token", FailureKind::syntax, 2, "",
       {{"token", "\xC3\x97"}}},
      {"(1))", "expression.unexpected_token", FailureKind::syntax, 3, "", {{"token", ")"}}},
      {"1 $", "expression.unexpected_token", FailureKind::syntax, 2, "", {{"token", "$"}}},
      {"\x01", "expression.cannot_start_value", FailureKind::syntax, 0, "", {{"token", "\\x01"}}},
      {"\xFF", "expression.cannot_start_value", FailureKind::syntax, 0, "", {{"token", "\\xff"}}},
      // Out-of-range numerals: the first byte alone is unreadable; underflow to zero counts too.
      {"1e999", "expression.cannot_start_value", FailureKind::syntax, 0, "", {{"token", "1"}}},
      {"1e-400", "expression.cannot_start_value", FailureKind::syntax, 0, "", {{"token", "1"}}},
      // The nesting limit.
      {bracketed("7", 21), "expression.too_deep", FailureKind::syntax, 21, "", {{"depth", 64}}},
      {repeated("-", 62) + "1", "expression.too_deep", FailureKind::syntax, 62, "",
       {{"depth", 64}}},
      {"2" + repeated("^2", 70), "expression.too_deep", FailureKind::syntax, 124, "",
       {{"depth", 64}}},
      // Names.
      {"nope + 1", "expression.unknown_parameter", FailureKind::unknownName, 0, "nope",
       {{"name", "nope"}}},
      {"1 + a + b", "expression.unknown_parameter", FailureKind::unknownName, 4, "a",
       {{"name", "a"}}},
      {"2 * huge", "expression.parameter_not_finite", FailureKind::notFinite, 4, "huge",
       {{"name", "huge"}}},
      {"nan", "expression.parameter_not_finite", FailureKind::notFinite, 0, "nan",
       {{"name", "nan"}}},
      // Calls are checked before their arguments are evaluated.
      {"1 + foo(1)", "expression.unknown_function", FailureKind::unknownFunction, 4, "foo",
       {{"name", "foo"}}},
      {"pi(2)", "expression.unknown_function", FailureKind::unknownFunction, 0, "pi",
       {{"name", "pi"}}},
      {"foo(bar)", "expression.unknown_function", FailureKind::unknownFunction, 0, "foo",
       {{"name", "foo"}}},
      {"Sin(1)", "expression.unknown_function", FailureKind::unknownFunction, 0, "Sin",
       {{"name", "Sin"}}},
      {"sin()", "expression.wrong_arity", FailureKind::wrongArity, 0, "sin",
       {{"name", "sin"}, {"range", "exactly"}, {"minimum", 1}, {"maximum", 1}, {"given", 0}}},
      {"max()", "expression.wrong_arity", FailureKind::wrongArity, 0, "max",
       {{"name", "max"}, {"range", "at_least"}, {"minimum", 1}, {"maximum", 0}, {"given", 0}}},
      {"atan2(1)", "expression.wrong_arity", FailureKind::wrongArity, 0, "atan2",
       {{"name", "atan2"}, {"range", "exactly"}, {"minimum", 2}, {"maximum", 2}, {"given", 1}}},
      {"sin(nope, 1/0)", "expression.wrong_arity", FailureKind::wrongArity, 0, "sin",
       {{"name", "sin"}, {"range", "exactly"}, {"minimum", 1}, {"maximum", 1}, {"given", 2}}},
      // Arithmetic.
      {"1/0", "expression.divides_by_zero", FailureKind::notFinite, 1, "", none},
      {"0/0", "expression.divides_by_zero", FailureKind::notFinite, 1, "", none},
      {"1/-0", "expression.divides_by_zero", FailureKind::notFinite, 1, "", none},
      {"2 + sin(1 / 0)", "expression.divides_by_zero", FailureKind::notFinite, 10, "", none},
      {"mod(7, 0)", "expression.mod_by_zero", FailureKind::notFinite, 0, "mod", none},
      {"(-8)^(1/3)", "expression.fractional_power", FailureKind::domain, 4, "", none},
      {"pow(-8, 1/3)", "expression.fractional_power", FailureKind::domain, 0, "pow", none},
      {"10^400", "expression.not_finite", FailureKind::notFinite, 2, "",
       {{"operation", "power"}}},
      {"0^-1", "expression.not_finite", FailureKind::notFinite, 1, "", {{"operation", "power"}}},
      {"1e308 + 1e308", "expression.not_finite", FailureKind::notFinite, 6, "",
       {{"operation", "addition"}}},
      {"-1e308 - 1e308", "expression.not_finite", FailureKind::notFinite, 7, "",
       {{"operation", "subtraction"}}},
      {"1e200 * 1e200", "expression.not_finite", FailureKind::notFinite, 6, "",
       {{"operation", "multiplication"}}},
      {"1e308 / 0.1", "expression.not_finite", FailureKind::notFinite, 6, "",
       {{"operation", "division"}}},
      {"exp(1000)", "expression.not_finite", FailureKind::notFinite, 0, "",
       {{"operation", "exp"}}},
      {"pow(10, 400)", "expression.not_finite", FailureKind::notFinite, 0, "",
       {{"operation", "pow"}}},
      // Domains.
      {"sqrt(-1)", "expression.domain.sqrt", FailureKind::domain, 0, "sqrt", {{"name", "sqrt"}}},
      {"log(0)", "expression.domain.positive", FailureKind::domain, 0, "log", {{"name", "log"}}},
      {"log10(-5)", "expression.domain.positive", FailureKind::domain, 0, "log10",
       {{"name", "log10"}}},
      {"asin(1.0000001)", "expression.domain.unit_interval", FailureKind::domain, 0, "asin",
       {{"name", "asin"}}},
      {"acos(-2)", "expression.domain.unit_interval", FailureKind::domain, 0, "acos",
       {{"name", "acos"}}},
      {"atan2(0, -0)", "expression.domain.atan2", FailureKind::domain, 0, "atan2",
       {{"name", "atan2"}}},
      // The first failure in evaluation order wins.
      {"(1/0) + nope", "expression.divides_by_zero", FailureKind::notFinite, 2, "", none},
      {"max(nope, 1/0)", "expression.unknown_parameter", FailureKind::unknownName, 4, "nope",
       {{"name", "nope"}}},
  };
  const Lookup lookup = test_lookup();
  for (const FailureCase& c : cases) {
    const Evaluation evaluation = evaluate(c.text, lookup);
    // Stops at the first text that unexpectedly succeeds, since its error fields would have
    // nothing to say.
    ASSERT_FALSE(evaluation.ok) << c.text;
    const ExpressionError& error = evaluation.error;
    EXPECT_EQ(error.reason.key, c.id) << c.text;
    EXPECT_EQ(error.kind, c.kind) << c.text;
    EXPECT_EQ(error.position, c.position) << c.text;
    EXPECT_EQ(error.name, c.name) << c.text;
    // The arguments are compared as a whole JSON object, so a missing or an additional one fails
    // as well as a wrong value.
    EXPECT_EQ(message_arguments_json(error.reason.args), c.args) << c.text;
    EXPECT_FALSE(error.reason.text.empty()) << c.text;
  }
}

// Reasons start without a capital and end without a full stop, so that a caller can put them after
// its own words. The table also covers the choice between "1 argument" and "2 arguments", and the
// "1 or more" form for functions without an upper limit.
TEST(Evaluate, RendersReasonsToSitInsideAnotherSentence) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "an expression cannot be empty - type a number, or a formula such as 2 * width"},
      {"(1", "this '(' is never closed - add a ')'"},
      {"min(1 2)", "'min(' is never closed - add a ')'"},
      {"2 3", "unexpected '3' after a complete expression - check for a missing operator or an "
              "extra bracket"},
      {bracketed("1", 21),
       "this expression is nested more than 64 levels deep - split it across several parameters"},
      {"sin(1, 2)", "'sin' takes 1 argument, not 2"},
      {"atan2(1)", "'atan2' takes 2 arguments, not 1"},
      {"max()", "'max' takes 1 or more arguments, not 0"},
      {"foo(1)", "there is no function called 'foo' - 'foo' is not a parameter name either, "
                 "because it is followed by '('"},
      {"10^400", "this power does not have a finite answer - check for a division by zero or a "
                 "number too large to represent"},
      {"exp(1000)", "'exp' does not have a finite answer - check for a division by zero or a "
                    "number too large to represent"},
      {"(-8)^0.5", "a negative number cannot be raised to a fractional power - the answer is not "
                   "a real number"},
      {"2 * huge", "parameter 'huge' does not have a finite value - fix that parameter first"},
  };
  const Lookup lookup = test_lookup();
  for (const auto& [text, expected] : cases) {
    const Evaluation evaluation = evaluate(text, lookup);
    // With nothing put around the reason yet, the plain text and the rendered text are the same.
    EXPECT_EQ(evaluation.error.reason.text, expected) << text;
    EXPECT_EQ(evaluation.error.reason.rendered, expected) << text;
  }
  // No function takes a bounded range of arguments today; the template still has the wording.
  const ExpressionError between = failures::make(
      failures::wrong_arity,
      {{"name", "f"}, {"range", "between"}, {"minimum", 2u}, {"maximum", 3u}, {"given", 5u}},
      FailureKind::wrongArity, 0, "f");
  // The failure is built directly from its template here, with no expression behind it, because
  // the "between" range cannot be reached through evaluate.
  EXPECT_EQ(between.reason.text, "'f' takes 2 to 3 arguments, not 5");
}

TEST(Evaluate, AFailureCarriesItsIdAsAMessageObject) {
  const Evaluation evaluation = evaluate("1 + nope", test_lookup());
  ASSERT_FALSE(evaluation.ok);
  // The object holds the finished sentence beside the id and arguments it was made from. The
  // comparison covers the whole object, so adding a key to it changes this test too.
  EXPECT_EQ(evaluation.error.reason.to_message(),
            json({{"message", "there is no parameter called 'nope' - check the spelling, or "
                              "create it first"},
                  {"messageId", "expression.unknown_parameter"},
                  {"messageArgs", {{"name", "nope"}}}}));
}

TEST(Evaluate, AnUnsetLookupKnowsOnlyPi) {
  // A lookup that holds no function must act as one that finds nothing. pi still works because it
  // is built in, while PI goes the way of a parameter name and is reported as unknown.
  EXPECT_EQ(evaluate("2 * pi", Lookup()).value, 2 * 3.141592653589793);
  const Evaluation unknown = evaluate("PI", Lookup());
  EXPECT_EQ(unknown.error.reason.key, "expression.unknown_parameter");
}

// Names are resolved only after the whole text has parsed. Were they looked up during parsing, "a
// + b +" would already have asked for a and b before the missing operand was noticed. The counter
// is not reset, so the 2 at the end covers both calls to evaluate.
TEST(Evaluate, NeverAsksTheLookupWhenTheTextDoesNotParse) {
  int asked = 0;
  const Lookup counting = [&](std::string_view) -> std::optional<double> {
    ++asked;
    return 1.0;
  };
  EXPECT_FALSE(evaluate("a + b +", counting).ok);
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(evaluate("a + b", counting).ok);
  EXPECT_EQ(asked, 2);
}

// Renders the tree in prefix form, so a test can show the shape the parser built.
std::string shape(const std::vector<ExpressionNode>& nodes, std::size_t index) {
  // Each node is written with its byte position after '@', and inner nodes put their operator or
  // name before their children: "8 / 4" becomes "(/@2 8@0 4@4)". Numbers and names have no
  // children and return at once.
  const ExpressionNode& node = nodes[index];
  std::string text;
  switch (node.kind) {
    case NodeKind::number: {
      char buffer[32];
      // Without a format argument, to_chars writes the shortest text that reads back as the same
      // double, so 2.0 appears as "2". 32 bytes are enough for that form of any double.
      const auto end = std::to_chars(buffer, buffer + sizeof buffer, node.value).ptr;
      return std::string(buffer, end) + "@" + std::to_string(node.position);
    }
    case NodeKind::name: return node.name + "@" + std::to_string(node.position);
    case NodeKind::negate: text = "(neg@" + std::to_string(node.position); break;
    case NodeKind::infix: text = std::string("(") + node.op + "@" + std::to_string(node.position); break;
    case NodeKind::call: text = "(" + node.name + "@" + std::to_string(node.position); break;
  }
  for (const std::size_t child : node.children) {
    // Children are indexes into the same list, not pointers. Each must be smaller than its
    // parent's index, the order that evaluate_nodes also insists on.
    EXPECT_LT(child, index) << "children are made before their parent";
    text += " " + shape(nodes, child);
  }
  return text + ")";
}

// The shapes show precedence that a value alone could hide. In "-2 ^ 2" the sign is the outer node
// and the power sits inside it, so the result is -4 and not 4. In "2 ^ -3 ^ 2" the sign in the
// exponent covers the whole of 3 ^ 2. Brackets and a leading plus leave no node behind: "+(+a)" is
// just the name at byte 3.
TEST(Parse, BuildsTheTreeOfTheGrammar) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"-2 ^ 2", "(neg@0 (^@3 2@1 2@5))"},
      {"2 ^ -3 ^ 2", "(^@2 2@0 (neg@4 (^@7 3@5 2@9)))"},
      {"8 / 4 / 2", "(/@6 (/@2 8@0 4@4) 2@8)"},
      {"1 + 2 * 3 - x", "(-@10 (+@2 1@0 (*@6 2@4 3@8)) x@12)"},
      {"+(+a)", "a@3"},
      {"max()", "(max@0)"},
      {"f (1, g(x), -y)", "(f@0 1@3 (g@6 x@8) (neg@12 y@13))"},
      {"sin (30)", "(sin@0 30@5)"},
  };
  for (const auto& [text, expected] : cases) {
    std::vector<ExpressionNode> nodes;
    std::size_t root = 0;
    ExpressionError error;
    ASSERT_TRUE(parse(text, nodes, root, error)) << text << ": " << error.reason.text;
    EXPECT_EQ(shape(nodes, root), expected) << text;
    // A successful parse must leave the error it was handed untouched.
    EXPECT_TRUE(error.reason.text.empty());
  }
}

TEST(Parse, LongChainsAndDeepInputStayOffTheNativeStackAndTheLengthIsCapped) {
  // A chain of operators builds a tree as deep as it is long; evaluation must not recurse on it.
  const std::string sum = "1" + repeated("+1", 1'999);
  // 1 + 2 * 1999 = 3999 bytes, one short of the limit of 4000, so adding "+1" later gives exactly
  // 4001.
  ASSERT_EQ(sum.size(), 3'999u);
  const Evaluation total = evaluate(sum, Lookup());
  ASSERT_TRUE(total.ok) << total.error.reason.text;
  EXPECT_EQ(total.value, 2'000.0);

  // Each repeated piece multiplies by 1 and then subtracts -1 / 1, which adds 1 to the running
  // value. With width at 10 and 307 pieces the result is 317. At 13 bytes a piece the text is 5 +
  // 13 * 307 = 3996 bytes long.
  const std::string mixed = "width" + repeated(" * 1 - -1 / 1", 307);
  ASSERT_LE(mixed.size(), 4'000u);
  const Evaluation chained = evaluate(mixed, test_lookup());
  ASSERT_TRUE(chained.ok) << chained.error.reason.text;
  EXPECT_EQ(chained.value, 10.0 + 307.0);

  // Everything that recurses meets the nesting limit long before the stack could run out.
  for (const std::string& deep : {repeated("(", 4'000), repeated("-", 3'999) + "1", "2" + repeated("^2", 1'999),
                                  repeated("max(", 1'000)}) {
    const Evaluation evaluation = evaluate(deep, Lookup());
    EXPECT_EQ(evaluation.error.reason.key, "expression.too_deep");
  }

  // One byte past the cap is refused before a token is read, whatever the text holds, and says by how much.
  for (const std::string& long_text : {sum + "+1", repeated("(", 200'000), std::string(4'001, ' ')}) {
    const Evaluation evaluation = evaluate(long_text, Lookup());
    EXPECT_EQ(evaluation.error.reason.key, "expression.too_long");
    EXPECT_EQ(evaluation.error.kind, FailureKind::syntax);
    EXPECT_EQ(message_arguments_json(evaluation.error.reason.args), json({{"length", long_text.size()}, {"maximum", 4'000}}));
  }
  EXPECT_EQ(evaluate(sum + "+1", Lookup()).error.reason.text,
            "this expression is 4001 bytes long, more than the 4000 an expression may hold - split it across several "
            "parameters");
}

TEST(Parse, RejectsNodeListsItDidNotMake) {
  // A child that does not come before its parent would make the walk loop forever.
  std::vector<ExpressionNode> nodes(1);
  // Node 0 names itself as its only child, the smallest possible loop.
  nodes[0].kind = NodeKind::negate;
  nodes[0].children = {0};
  EXPECT_EQ(evaluate_nodes(nodes, 0, Lookup()).error.reason.key, "expression.unreadable");
  // With an empty list the root index 0 is already out of range, and must be refused before any
  // node is read.
  EXPECT_EQ(evaluate_nodes({}, 0, Lookup()).error.reason.key, "expression.unreadable");

  // This list is well ordered, as if made from "1%2", so it gets past the check of the indexes.
  // Only the operator is unknown, which has an id of its own.
  nodes.resize(3);
  nodes[0] = ExpressionNode{NodeKind::number, 1.0, "", 0, {}, 0};
  nodes[1] = ExpressionNode{NodeKind::number, 2.0, "", 0, {}, 2};
  nodes[2] = ExpressionNode{NodeKind::infix, 0.0, "", '%', {0, 1}, 1};
  EXPECT_EQ(evaluate_nodes(nodes, 2, Lookup()).error.reason.key,
            "expression.unreadable_operator");
}

// ---- Tokens ------------------------------------------------------------------------------------

std::string describe(const std::vector<Token>& tokens) {
  // The names are picked by the numeric value of the token kind, so their order must match the
  // order of the TokenKind enumerators. A kind inserted in the middle has to be inserted here at
  // the same place, or the printed tokens are mislabelled.
  static const char* const kNames[] = {"end",   "number", "identifier", "plus",  "minus", "star",
                                       "slash", "caret",  "open",       "close", "comma",
                                       "unreadable"};
  std::string text;
  for (const Token& token : tokens) {
    text += kNames[static_cast<int>(token.kind)];
    // The quotes make an empty text visible: the end token prints as end''@ followed by the length
    // of the input.
    text += "'" + std::string(token.text) + "'@" + std::to_string(token.position) + " ";
  }
  return text;
}

// An exponent belongs to a numeral only when a digit follows it, so "2e+" is the number 2, the
// name e and a plus. When a numeral is out of range, one byte is given up and reading starts again
// behind it. 1900e305 is 1.9e308 and too large, but the remaining 900e305 fits. 10e-400
// underflows, while 0e-400 is a true zero and is accepted.
TEST(Tokenize, CutsTextIntoTokensWithTheirPositions) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "end''@0 "},
      {"  a_1+2.5e-3*(b)/c^d,\t", "identifier'a_1'@2 plus'+'@5 number'2.5e-3'@6 star'*'@12 "
                                  "open'('@13 identifier'b'@14 close')'@15 slash'/'@16 "
                                  "identifier'c'@17 caret'^'@18 identifier'd'@19 comma','@20 "
                                  "end''@22 "},
      {"2e+", "number'2'@0 identifier'e'@1 plus'+'@2 end''@3 "},
      {"5.x", "number'5.'@0 identifier'x'@2 end''@3 "},
      {". .5", "unreadable'.'@0 number'.5'@2 end''@4 "},
      {"a\xC3\x97\xC3", "identifier'a'@0 unreadable'\xC3\x97'@1 unreadable'\xC3'@3 end''@4 "},
      {"1e999", "unreadable'1'@0 identifier'e999'@1 end''@5 "},
      {"123e400", "unreadable'1'@0 unreadable'2'@1 unreadable'3'@2 identifier'e400'@3 end''@7 "},
      {"1900e305", "unreadable'1'@0 number'900e305'@1 end''@8 "},
      {"10e-400", "unreadable'1'@0 number'0e-400'@1 end''@7 "},
      {"9.9e308", "unreadable'9'@0 number'.9e308'@1 end''@7 "},
  };
  for (const auto& [text, expected] : cases) {
    const std::vector<Token> tokens = tokenize(text);
    EXPECT_EQ(describe(tokens), expected) << text;
    for (const Token& token : tokens) {
      // Compares addresses, not characters: a token borrows from the input, so the input must
      // outlive its tokens. The end token is included and points just behind the last byte.
      EXPECT_EQ(token.text.data(), text.data() + token.position) << "tokens view into the text";
    }
  }
  EXPECT_EQ(tokenize("0.125")[0].value, 0.125);
}

// The rule for an out-of-range numeral read naively: its first byte is unreadable and reading
// goes on at the next byte. The tokenizer skips most of that work; it must land on the same
// tokens.
std::vector<Token> naive_numeral_tokens(std::string_view text) {
  std::vector<Token> tokens;
  std::size_t i = 0;
  // The bounds check is part of the test, so callers may ask about an index at or beyond the end.
  auto digit = [&](std::size_t k) { return k < text.size() && text[k] >= '0' && text[k] <= '9'; };
  while (i < text.size()) {
    // Whatever does not start a numeral is left to the real tokenizer; only its first token is
    // used, and its position is moved from the suffix back to the whole text. This relies on input
    // without white space, because tokenize skips leading blanks while the slice taken here starts
    // at i.
    if (!(digit(i) || (text[i] == '.' && digit(i + 1)))) {
      const Token first = tokenize(text.substr(i))[0];
      tokens.push_back(Token{first.kind, 0.0, text.substr(i, first.text.size()), i});
      i += first.text.size();
      continue;
    }
    std::size_t end = i;
    while (digit(end)) ++end;
    if (end < text.size() && text[end] == '.') {
      ++end;
      while (digit(end)) ++end;
    }
    // The exponent is tried with a second index, so that end stays in front of the 'e' when no
    // digit follows the optional sign.
    if (end < text.size() && (text[end] == 'e' || text[end] == 'E')) {
      std::size_t k = end + 1;
      if (k < text.size() && (text[k] == '+' || text[k] == '-')) ++k;
      if (digit(k)) {
        end = k;
        while (digit(end)) ++end;
      }
    }
    double value = 0.0;
    // The range was scanned as a complete numeral above, so the error code tells whether the value
    // fits a double. On failure only one byte is used up, and the next round converts the rest
    // again. This is the quadratic cost the real tokenizer has to avoid.
    const auto result = std::from_chars(text.data() + i, text.data() + end, value);
    if (result.ec == std::errc()) {
      tokens.push_back(Token{TokenKind::number, value, text.substr(i, end - i), i});
      i = end;
    } else {
      tokens.push_back(Token{TokenKind::unreadable, 0.0, text.substr(i, 1), i});
      ++i;
    }
  }
  return tokens;
}

TEST(Tokenize, RecoversFromOutOfRangeNumeralsLikeTheByteByByteRule) {
  // The fixed seed gives the same texts on every run. Taking the remainder directly keeps them the
  // same across standard libraries too, whereas the standard distributions may differ between
  // them. The pieces join into numerals on both sides of what a double can hold, such as 1e308 and
  // 1e309.
  std::mt19937 random(12345);
  const std::string pieces[] = {"0", "1", "9", "5", "000", ".", "e", "E", "e+", "e-", "308",
                                "309", "324", "330", "400", "1797", "2", "x"};
  for (int round = 0; round < 4000; ++round) {
    std::string text;
    const int count = 1 + static_cast<int>(random() % 12);
    for (int k = 0; k < count; ++k) text += pieces[random() % std::size(pieces)];
    std::vector<Token> tokens = tokenize(text);
    // The reference list has no end token, so the tokenizer's own is removed before the
    // comparison.
    tokens.pop_back();
    const std::vector<Token> expected = naive_numeral_tokens(text);
    // The sizes must match before the loop below uses one index for both lists.
    ASSERT_EQ(tokens.size(), expected.size()) << text;
    for (std::size_t k = 0; k < tokens.size(); ++k) {
      EXPECT_EQ(tokens[k].kind, expected[k].kind) << text << " token " << k;
      EXPECT_EQ(tokens[k].position, expected[k].position) << text << " token " << k;
      EXPECT_EQ(tokens[k].text, expected[k].text) << text << " token " << k;
      // Tokens that are not numbers carry 0.0 in the reference, so the tokenizer must leave their
      // value at zero as well.
      EXPECT_EQ(tokens[k].value, expected[k].value) << text << " token " << k;
    }
  }
}

TEST(Tokenize, ALongRunOfDigitsOutOfRangeStaysCheapAndExact) {
  // Converting every suffix of a run of n digits would cost n squared.
  const std::string digits = repeated("7", 200'000);
  const std::string overflowing = digits + "e999";
  std::vector<Token> tokens = tokenize(overflowing);
  // Even the last digit alone, 7e999, is out of range, so all 200,000 digits become unreadable
  // tokens. The name e999 and the end token make 200,002. tokenize itself does not apply the
  // 4000-byte limit.
  ASSERT_EQ(tokens.size(), 200'002u);
  EXPECT_EQ(tokens[199'999].kind, TokenKind::unreadable);
  EXPECT_EQ(tokens[200'000].text, "e999");

  // Dropping digits brings the value back into range part way along the run.
  const std::string shrinking = digits + "e-199600";
  tokens = tokenize(shrinking);
  // The full numeral is about 7.8e399, and each dropped digit lowers the exponent by one. After 91
  // digits it is 7.8e308, still above the largest double; after 92 it is 7.8e307 and fits. That
  // makes 92 unreadable bytes, one number and the end token.
  ASSERT_EQ(tokens.size(), 94u);
  const std::size_t dropped = 92;
  ASSERT_EQ(tokens[dropped].kind, TokenKind::number);
  EXPECT_EQ(tokens[dropped].position, dropped);
  const std::vector<Token> reference =
      naive_numeral_tokens(std::string_view(shrinking).substr(dropped - 3));
  // The reference starts three bytes early, at byte 89, so it needs only four conversions of the
  // long run. Its first three tokens must be unreadable, and the fourth is the same numeral the
  // tokenizer settled on at byte 92.
  ASSERT_EQ(reference.size(), 4u);
  EXPECT_EQ(reference[2].kind, TokenKind::unreadable);
  EXPECT_EQ(reference[3].value, tokens[dropped].value);
}

// ---- Names, characters and the function table ----------------------------------------------------

TEST(Names, ReservedAndReferenceableNames) {
  // Reserved names are pi and the functions, matched with their exact case. That is why PI, Sin
  // and even e remain free for parameters.
  for (const char* name : {"pi", "sin", "atan2", "log10", "max", "tan"}) {
    EXPECT_TRUE(is_reserved_name(name)) << name;
    EXPECT_FALSE(is_referenceable_name(name)) << name;
  }
  for (const char* name : {"PI", "Pi", "Sin", "e", "_", "a1_B", "width"}) {
    EXPECT_FALSE(is_reserved_name(name)) << name;
    EXPECT_TRUE(is_referenceable_name(name)) << name;
  }
  // A name may hold 64 characters but not 65. The refused ones also show that it cannot be empty,
  // start with a digit, or hold a hyphen, a blank or a letter outside ASCII.
  EXPECT_TRUE(is_referenceable_name(std::string(64, 'a')));
  for (const std::string& name : {std::string(), std::string(65, 'a'), std::string("1a"),
                                  std::string("my-width"), std::string("a b"),
                                  std::string("\xC3\xA9t\xC3\xA9")}) {
    EXPECT_FALSE(is_referenceable_name(name)) << name;
  }
}

TEST(Names, FunctionNamesFollowTheTableAndAreBuiltOnce) {
  const std::vector<std::string>& names = function_names();
  // A new function changes this count, and one that sorts before atan2 also moves the index
  // checked below. The list has to stay sorted.
  ASSERT_EQ(names.size(), 21u);
  EXPECT_EQ(names.front(), "abs");
  EXPECT_EQ(names[4], "atan2");
  EXPECT_EQ(names.back(), "tan");
  EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
  // The same address on a second call shows that the list is not rebuilt, so references to it stay
  // valid.
  EXPECT_EQ(&function_names(), &names);
}

// A result of 0 means that no well-formed character starts at the given byte. It covers stray or
// missing continuation bytes as well as sequences of the right form that encode something UTF-8
// forbids.
TEST(Characters, Utf8SequenceLength) {
  const std::vector<std::pair<std::string, std::size_t>> cases = {
      {"a", 1},
      {"\xC3\x97", 2},
      {"\xE2\x82\xAC", 3},
      {"\xF0\x9F\x98\x80", 4},
      {"\xF4\x8F\xBF\xBF", 4},
      {"\x80", 0},             // a continuation byte cannot lead
      {"\xC3", 0},             // the text ends inside the character
      {"\xE2\x82", 0},
      {"\xE2\x28\xA1", 0},     // a following byte is not a continuation
      {"\xC0\x80", 0},         // overlong forms
      {"\xE0\x80\x80", 0},
      {"\xF0\x80\x80\x80", 0},
      {"\xED\xA0\x80", 0},     // a surrogate
      {"\xF4\x90\x80\x80", 0}, // beyond U+10FFFF
      {"\xF8\x88\x80\x80\x80", 0},
  };
  for (const auto& [text, length] : cases) {
    EXPECT_EQ(utf8_sequence_length(text, 0), length) << describe(tokenize(text));
  }
  // The second argument is a byte offset. An offset equal to the length gives 0 and is not read as
  // a character.
  EXPECT_EQ(utf8_sequence_length("ab", 1), 1u);
  EXPECT_EQ(utf8_sequence_length("ab", 2), 0u);
}

// Printable ASCII and complete UTF-8 characters pass through unchanged, while other bytes become
// \x and two lowercase hex digits. In the last case the first two bytes form a character and are
// kept, but the lone \xC3 after them is escaped.
TEST(Characters, PrintableToken) {
  EXPECT_EQ(printable_token("a+ ~"), "a+ ~");
  EXPECT_EQ(printable_token("\x01"), "\\x01");
  EXPECT_EQ(printable_token("\xFF"), "\\xff");
  EXPECT_EQ(printable_token("\x7F\t"), "\\x7f\\x09");
  EXPECT_EQ(printable_token("\xC3\x97\xC3"), "\xC3\x97\\xc3");
}

}  // namespace
}  // namespace kelvo::expr
