/*
 * Checks design variants, which are sets of replacement expressions for a document's parameters.
 * Inputs are first read against the parameter table and stopped at a fault, then a variant's table
 * is built and evaluated, with a readable reason when that fails. The last test covers the totals
 * shown per variant: the overall extent of its boxes and the sums of its print estimates.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/design_variants.hpp"

namespace kelvo::analysis {
namespace {

// b is written in terms of a, so replacing a must change b's value while its expression stays as
// it is.
std::vector<doc::DocumentParameter> abc() { return {{"a", "10"}, {"b", "a * 2"}, {"c", "3"}}; }

DesignVariant variant(std::vector<VariantInput> inputs) { return {std::move(inputs)}; }
VariantInput input(std::string name, std::string expression) { return {std::move(name), std::move(expression)}; }

TEST(DesignVariants, TheFirstInputAtFaultStopsTheRead) {
  struct Case {
    const char* what;
    std::vector<DesignVariant> variants;
    VariantProblem problem;
    std::size_t variant;
    const char* name;
  };
  // Placed ahead of the faulty variant in some rows, so the expected index shows that variants are
  // counted from 0 and that good ones are passed over.
  const DesignVariant fine = variant({input("a", "1")});
  // Names are case sensitive, so A is unknown although a exists. A repeated parameter is a fault
  // even when both expressions agree, and an expression of nothing but whitespace counts as blank.
  for (const Case& c : std::vector<Case>{
           {"unknown", {fine, variant({input("A", "1")})}, VariantProblem::unknown_parameter, 1, "A"},
           {"twice, even agreeing", {variant({input("a", "1"), input("a", "1")})}, VariantProblem::parameter_given_twice, 0, "a"},
           {"blank", {fine, fine, variant({input("c", " \t\r\n")})}, VariantProblem::expression_blank, 2, "c"},
           {"empty", {variant({input("c", "")})}, VariantProblem::expression_blank, 0, "c"},
       }) {
    SCOPED_TRACE(c.what);
    const DesignVariantsRead read = read_design_variants(c.variants, abc());
    ASSERT_TRUE(read.fault);
    EXPECT_EQ(read.fault->problem, c.problem);
    EXPECT_EQ(read.fault->variant, c.variant);
    EXPECT_EQ(read.fault->name, c.name);
  }
  const DesignVariantsRead two = read_design_variants({fine, variant({input("a", "2")})}, abc());
  EXPECT_FALSE(two.fault);
  ASSERT_EQ(two.variants.size(), 2u);
  EXPECT_EQ(two.variants[1].inputs.front().expression, "2");
  // At most twelve, whatever was sent.
  EXPECT_EQ(read_design_variants(std::vector<DesignVariant>(20, fine), abc()).variants.size(), kMostDesignVariants);
}

TEST(DesignVariants, AVersionsTableFollowsItsInputsAndSaysWhyItCannotBeEvaluated) {
  DesignVariant wide{{{"a", "20"}}};
  const std::vector<doc::DocumentParameter> table = variant_parameters(abc(), wide);
  EXPECT_EQ(table[0].expression, "20");
  EXPECT_EQ(table[1].expression, "a * 2");
  const expr::TableEvaluation evaluation = expr::evaluate_all(expression_table(table));
  // Only a was replaced; b follows through its expression, 20 * 2 = 40.
  ASSERT_TRUE(evaluation.ok);
  EXPECT_EQ(evaluation.values[1], 40);
  const std::vector<VariantInputValue> shown = variant_input_values(wide, table, evaluation);
  // Lists just the parameters the variant sets, here a, and not b, whose value changed as a
  // result.
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].name, "a");
  EXPECT_EQ(shown[0].expression, "20");
  EXPECT_EQ(shown[0].value, 20.0);

  const DesignVariant broken{{{"a", "a *"}}};
  const std::vector<doc::DocumentParameter> unparsed = variant_parameters(abc(), broken);
  const expr::TableEvaluation failed = expr::evaluate_all(expression_table(unparsed));
  ASSERT_FALSE(failed.ok);
  // The input is still listed when the table fails to evaluate, but without a value.
  EXPECT_FALSE(variant_input_values(broken, unparsed, failed).at(0).value);
  const std::string reason = unevaluated_reason(unparsed, failed);
  // Searching backwards from position 0 can match only at the start, so this tests the prefix and
  // leaves the evaluator's own wording open.
  EXPECT_EQ(reason.rfind("The expression for 'a' cannot be evaluated in this version: ", 0), 0u) << reason;
  EXPECT_EQ(reason.back(), '.');
  // The message must end in one full stop, not two.
  EXPECT_EQ(reason.find(".."), std::string::npos) << reason;
  expr::TableEvaluation whole = failed;
  // Index 99 lies outside the three-row table, so there is no parameter to name and the general
  // wording is used.
  whole.index = 99;
  EXPECT_EQ(unevaluated_reason(unparsed, whole).rfind("The parameters cannot be evaluated: ", 0), 0u);

  EXPECT_EQ(parameter_names_text(abc()), "a, b and c");
  EXPECT_EQ(parameter_names_text({{"w", "1"}}), "w");
  EXPECT_EQ(parameter_names_text({}), "");
}

TEST(DesignVariants, BoxesAndPrintsAddUp) {
  ModelExtent extent;
  // Before the first box there is no size, which differs from a size of zero.
  EXPECT_FALSE(extent.size());
  extent.widen({0, 0, 0}, {10, 5, 1});
  extent.widen({-5, 1, 0}, {2, 3, 4});
  // The union runs from -5 to 10 in x, 0 to 5 in y and 0 to 4 in z. The second box alone is
  // smaller in x and y, so its minimum and maximum must be merged separately.
  EXPECT_EQ(extent.size(), (Vec3{15, 5, 4}));

  PrintTally none;
  none.add_refusal("bd:1", "It is a sheet.");
  // A refusal is recorded with its reason but adds nothing to sum, so there are no totals.
  EXPECT_FALSE(none.totals());
  ASSERT_EQ(none.not_printed().size(), 1u);
  EXPECT_EQ(none.not_printed()[0].reason, "It is a sheet.");

  PrintTally unpriced;
  unpriced.add_estimate({.seconds = 10, .grams = 2});
  unpriced.add_estimate({.grams = 1});
  ASSERT_TRUE(unpriced.totals());
  // The second estimate has no time, so the sum stays at 10, while the grams add up to 3. No
  // estimate gave a price, so the cost is absent and not zero.
  EXPECT_EQ(unpriced.totals()->seconds, 10.0);
  EXPECT_EQ(unpriced.totals()->grams, 3.0);
  EXPECT_FALSE(unpriced.totals()->cost);
  PrintTally priced;
  priced.add_estimate({.seconds = 1, .grams = 1, .cost = EstimateFigures::Cost{2, "USD"}});
  priced.add_estimate({.seconds = 1, .grams = 1});
  priced.add_estimate({.seconds = 1, .grams = 1, .cost = EstimateFigures::Cost{0.5, std::nullopt}});
  ASSERT_TRUE(priced.totals() && priced.totals()->cost);
  // 2 + 0.5; the estimate without a price in between adds nothing and does not discard the cost.
  EXPECT_EQ(priced.totals()->cost->total, 2.5);
  // The currency is the last priced estimate's, which named none.
  EXPECT_FALSE(priced.totals()->cost->currency);
}

}  // namespace
}  // namespace kelvo::analysis
