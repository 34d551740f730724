/*
 * Runs check_spline over a table of splines and compares the answers with those expected: no code
 * for a spline that is accepted, otherwise the id of the first rule broken and the values it
 * reports. Several rows break more than one rule, so the table fixes the order of the checks too.
 * One test reads the structured parts of the answers; the other compares three finished messages
 * word for word.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "spline_rules.hpp"

namespace kelvo::sketch {
namespace {

// One call of check_spline and its expected answer. The pole count is a field of its own, not
// taken from the weights, so a row can claim 100001 poles with empty lists. Rows are filled by
// position, so the order of the fields must match them.
struct SplineCase {
  const char* what;
  std::uint64_t poles;
  std::vector<double> weights;
  std::vector<double> knots;
  std::vector<std::uint32_t> multiplicities;
  std::uint32_t degree;
  bool closed;
  const char* id;  // empty: accepted
  // Compared as a whole, so a missing or extra name fails the row. A refusal without values is
  // written json::object(), because a default json is null and not equal to an empty object.
  json args;
};

std::vector<double> ones(std::size_t n) { return std::vector<double>(n, 1.0); }

// NaN compares false with every number, so a test like w <= 0 would not catch it; infinity is
// greater than zero, so it takes a test for finiteness.
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

// An accepted open spline has multiplicities that sum to poles + degree + 1: {3, 2, 3} gives 8 = 5
// + 2 + 1. A closed one leaves one of its two end knots out of the sum and needs the pole count:
// seven ones give 6 for 6 poles.
std::vector<SplineCase> spline_cases() {
  // Rows that break two rules show which comes first. Four poles with weights {1, 0, 1} are
  // refused for the count, not the zero; knots {1, NaN} for the NaN, not the order. Closed
  // multiplicities {0, 6, 0} at degree 3 are out of range at knots 0 and 1, and knot 0 is named.
  return {
      {"one Bezier span", 4, ones(4), {0, 1}, {4, 4}, 3, false, "", json::object()},
      {"interior knot at the degree", 5, ones(5), {0, 0.5, 1}, {3, 2, 3}, 2, false, "", json::object()},
      {"closed cubic", 6, ones(6), {0, 1, 2, 3, 4, 5, 6}, {1, 1, 1, 1, 1, 1, 1}, 3, true, "", json::object()},
      {"degree at the cap", 26, ones(26), {0, 1}, {26, 26}, 25, false, "", json::object()},

      {"degree 0, whatever else is wrong", 0, {}, {}, {}, 0, false, "sketch.spline.spline_degree_must_least_1",
       {{"degree", 0}}},
      {"degree past the cap", 40, ones(40), {0, 1}, {27, 27}, 26, false, "sketch.spline.spline_degree_above_limit",
       {{"degree", 26}, {"limit", 25}}},
      {"too few poles", 3, ones(3), {0, 1}, {4, 4}, 3, false, "sketch.spline.degree_spline_needs_least_control_points",
       {{"degree", 3}, {"needed", 4}, {"poles", 3}}},
      {"too many poles", 100001, {}, {}, {}, 3, false, "sketch.spline.spline_too_many_control_points",
       {{"limit", 100000}, {"poles", 100001}}},
      {"three weights for four poles, with a zero", 4, {1, 0, 1}, {0, 1}, {4, 4}, 3, false,
       "sketch.spline.spline_needs_weight_per_control_point", {{"poles", 4}, {"weights", 3}}},
      {"a zero weight", 3, {1, 0, 1}, {0, 1}, {3, 3}, 2, false, "sketch.spline.spline_weights_must_all_finite_greater",
       json::object()},
      {"a NaN weight", 3, {1, kNaN, 1}, {0, 1}, {3, 3}, 2, false,
       "sketch.spline.spline_weights_must_all_finite_greater", json::object()},
      {"an infinite weight", 3, {1, kInfinity, 1}, {0, 1}, {3, 3}, 2, false,
       "sketch.spline.spline_weights_must_all_finite_greater", json::object()},
      {"two knots, three multiplicities", 4, ones(4), {0, 1}, {4, 0, 4}, 3, false,
       "sketch.spline.spline_needs_multiplicity_per_knot_knot", {{"knots", 2}, {"multiplicities", 3}}},
      {"one knot", 4, ones(4), {0}, {8}, 3, false, "sketch.spline.spline_needs_least_two_distinct_knots",
       {{"knots", 1}}},
      {"a repeated knot", 4, ones(4), {0, 0, 1}, {4, 1, 4}, 3, false,
       "sketch.spline.spline_knots_must_strictly_ascend_knot", {{"knot", 1}, {"previous", 0}}},
      {"an infinite knot", 4, ones(4), {0, kInfinity}, {4, 4}, 3, false, "sketch.spline.spline_knots_must_all_finite",
       json::object()},
      {"a NaN knot after a descent", 4, ones(4), {1, kNaN}, {4, 4}, 3, false,
       "sketch.spline.spline_knots_must_all_finite", json::object()},

      {"closed, a multiplicity past the degree", 6, ones(6), {0, 1, 2, 3, 4, 5, 6}, {1, 1, 4, 1, 1, 1, 1}, 3, true,
       "sketch.spline.closed_spline_knot_multiplicities_run_1", {{"degree", 3}, {"knot", 2}, {"multiplicity", 4}}},
      {"closed, a multiplicity of 0", 6, ones(6), {0, 1, 2}, {0, 6, 0}, 3, true,
       "sketch.spline.closed_spline_knot_multiplicities_run_1", {{"degree", 3}, {"knot", 0}, {"multiplicity", 0}}},
      {"closed, unequal ends", 6, ones(6), {0, 1, 2, 3, 4, 5, 6}, {2, 1, 1, 1, 1, 1, 1}, 3, true,
       "sketch.spline.closed_spline_first_last_knot_carry", {{"first", 2}, {"last", 1}}},
      {"closed, a sum off the pole count", 6, ones(6), {0, 1, 2, 3, 4, 5}, {1, 1, 1, 1, 1, 1}, 3, true,
       "sketch.spline.closed_spline_multiplicities_counting_every_knot", {{"poles", 6}, {"sum", 5}}},

      {"interior knot past the degree", 5, ones(5), {0, 0.5, 1}, {3, 3, 3}, 2, false,
       "sketch.spline.spline_knot_multiplicities_run_1_knot", {{"knot", 1}, {"limit", 2}, {"multiplicity", 3}}},
      {"first knot past degree + 1", 5, ones(5), {0, 1}, {4, 3}, 2, false,
       "sketch.spline.spline_knot_multiplicities_run_1_knot", {{"knot", 0}, {"limit", 3}, {"multiplicity", 4}}},
      {"first knot at the degree", 4, ones(4), {0, 0.5, 1}, {2, 1, 3}, 2, false,
       "sketch.spline.open_spline_clamped_first_last_knot",
       {{"clamped", 3}, {"degree", 2}, {"knot", 0}, {"multiplicity", 2}}},
      {"last knot unclamped", 4, ones(4), {0, 0.5, 1}, {3, 1, 2}, 2, false,
       "sketch.spline.open_spline_clamped_first_last_knot",
       {{"clamped", 3}, {"degree", 2}, {"knot", 2}, {"multiplicity", 2}}},
      {"a sum one short", 5, ones(5), {0, 1}, {4, 4}, 3, false,
       "sketch.spline.spline_multiplicities_must_sum_control_points", {{"needed", 9}, {"sum", 8}}},
  };
}

TEST(SplineRules, FirstRuleBrokenIsTheAnswer) {
  for (const SplineCase& c : spline_cases()) {
    const SketchError answer = check_spline(c.poles, c.weights, c.knots, c.multiplicities, c.degree, c.closed);
    if (std::string(c.id).empty()) {
      EXPECT_TRUE(answer.code.empty()) << c.what << ": " << answer.message;
      continue;
    }
    EXPECT_EQ(answer.code, "INVALID_ARGUMENT") << c.what;
    EXPECT_EQ(answer.messageId, c.id) << c.what;
    EXPECT_EQ(message_arguments_json(answer.messageArgs), c.args) << c.what;
    EXPECT_EQ(std::string(answer.hintId), std::string(answer.messageId) + ".hint") << c.what;
    // Every argument reached its template: nothing is left in braces.
    EXPECT_EQ(answer.message.find('{'), std::string::npos) << c.what << ": " << answer.message;
    EXPECT_EQ(answer.hint.find('{'), std::string::npos) << c.what << ": " << answer.hint;
    // Kept in a variable because items() refers to the json it is called on, and a temporary could
    // be gone before the loop body runs.
    const json written = message_arguments_json(answer.messageArgs);
    // The comparison above treats a signed 3 and an unsigned 3 as equal, so the number type is
    // checked separately.
    for (const auto& [name, value] : written.items()) {
      EXPECT_TRUE(value.is_number_unsigned()) << c.what << ": " << name;
    }
  }
}

TEST(SplineRules, RenderedSentences) {
  EXPECT_EQ(check_spline(5, ones(5), {0, 1}, {4, 4}, 3, false).message,
            "A spline's multiplicities must sum to control points + degree + 1 = 9, but they sum to 8.");
  EXPECT_EQ(check_spline(4, ones(4), {0, 1}, {4, 4, 1}, 3, false).message,
            "A spline needs one multiplicity per knot: 2 knot(s) but 3 multiplicit(y/ies).");
  // Degree 30 would also need 31 poles and has 30, yet the cap answers first.
  EXPECT_EQ(check_spline(30, ones(30), {0, 1}, {31, 31}, 30, false).message,
            "A spline's degree must be at most 25, not 30.");
}

}  // namespace
}  // namespace kelvo::sketch
