#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/design_variants.hpp"

namespace kelvo::analysis {
namespace {

std::vector<doc::DocumentParameter> abc() { return {{"a", "10"}, {"b", "a * 2"}, {"c", "3"}}; }

json variant(json inputs) { return {{"inputs", std::move(inputs)}}; }
json input(std::string name, std::string expression) { return {{"name", std::move(name)}, {"expression", std::move(expression)}}; }

TEST(DesignVariants, TheFirstInputAtFaultStopsTheRead) {
  struct Case {
    const char* what;
    json variants;
    VariantProblem problem;
    std::size_t variant;
    const char* name;
  };
  const json fine = variant({input("a", "1")});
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
  EXPECT_TRUE(two.variants[0].label.is_null());
  // Read totally when run without the schema: at most twelve, anything but an object passed over.
  EXPECT_EQ(read_design_variants(std::vector<json>(20, fine), abc()).variants.size(), kMostDesignVariants);
  EXPECT_EQ(read_design_variants({1, "x", fine}, abc()).variants.size(), 1u);
  EXPECT_TRUE(read_design_variants("x", abc()).variants.empty());
}

TEST(DesignVariants, AVersionsTableFollowsItsInputsAndSaysWhyItCannotBeEvaluated) {
  DesignVariant wide{"wide", {{"a", "20"}}};
  const std::vector<doc::DocumentParameter> table = variant_parameters(abc(), wide);
  EXPECT_EQ(table[0].expression, "20");
  EXPECT_EQ(table[1].expression, "a * 2");
  const expr::TableEvaluation evaluation = expr::evaluate_all(expression_table(table));
  ASSERT_TRUE(evaluation.ok);
  EXPECT_EQ(evaluation.values[1], 40);
  EXPECT_EQ(variant_inputs_json(wide, table, evaluation), json::array({{{"name", "a"}, {"expression", "20"}, {"value", 20.0}}}));

  const DesignVariant broken{nullptr, {{"a", "a *"}}};
  const std::vector<doc::DocumentParameter> unparsed = variant_parameters(abc(), broken);
  const expr::TableEvaluation failed = expr::evaluate_all(expression_table(unparsed));
  ASSERT_FALSE(failed.ok);
  EXPECT_EQ(variant_inputs_json(broken, unparsed, failed)[0]["value"], nullptr);
  const std::string reason = unevaluated_reason(unparsed, failed);
  EXPECT_EQ(reason.rfind("The expression for 'a' cannot be evaluated in this version: ", 0), 0u) << reason;
  EXPECT_EQ(reason.back(), '.');
  EXPECT_EQ(reason.find(".."), std::string::npos) << reason;
  expr::TableEvaluation whole = failed;
  whole.index = 99;
  EXPECT_EQ(unevaluated_reason(unparsed, whole).rfind("The parameters cannot be evaluated: ", 0), 0u);

  EXPECT_EQ(parameter_names_text(abc()), "a, b and c");
  EXPECT_EQ(parameter_names_text({{"w", "1"}}), "w");
  EXPECT_EQ(parameter_names_text({}), "");
}

TEST(DesignVariants, BoxesAndPrintsAddUp) {
  ModelExtent extent;
  EXPECT_TRUE(extent.size_json().is_null());
  extent.widen({{"min", {{"x", 0}, {"y", 0}, {"z", 0}}}, {"max", {{"x", 10}, {"y", 5}, {"z", 1}}}});
  extent.widen({{"min", {{"x", -5}, {"y", 1}, {"z", 0}}}, {"max", {{"x", 2}, {"y", 3}, {"z", 4}}}});
  extent.widen({{"min", json::array({0, 0, 0})}, {"max", json::array({99, 99, 99})}});
  EXPECT_EQ(extent.size_json(), (json{{"x", 15.0}, {"y", 5.0}, {"z", 4.0}}));

  PrintTally none;
  none.add_refusal("bd:1", "It is a sheet.");
  EXPECT_TRUE(none.print_json().is_null());
  EXPECT_EQ(none.not_printed(), json::array({{{"bodyId", "bd:1"}, {"reason", "It is a sheet."}}}));

  PrintTally unpriced;
  unpriced.add_estimate({{"seconds", 10}, {"grams", 2}});
  unpriced.add_estimate({{"grams", 1}});
  EXPECT_EQ(unpriced.print_json(), (json{{"seconds", 10.0}, {"grams", 3.0}, {"cost", nullptr}}));
  PrintTally priced;
  priced.add_estimate({{"seconds", 1}, {"grams", 1}, {"cost", {{"total", 2}, {"currency", "USD"}}}});
  priced.add_estimate({{"seconds", 1}, {"grams", 1}});
  priced.add_estimate({{"seconds", 1}, {"grams", 1}, {"cost", {{"total", 0.5}}}});
  EXPECT_EQ(priced.print_json()["cost"], (json{{"total", 2.5}, {"currency", nullptr}}));
}

}  // namespace
}  // namespace kelvo::analysis
