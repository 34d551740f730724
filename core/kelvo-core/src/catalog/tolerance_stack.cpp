/*
 * Adds a chain of signed, toleranced sizes into a worst-case band and a root-sum-square band, and
 * works out how much of each band's width a contributor causes. The sums come first, then the
 * shares that need the finished totals, then a check that the figures are finite, and only then
 * the verdict on an optional requirement. The outcome holds either a result or a refusal. Limits
 * are checked by a separate function that the adding code does not call.
 */
#include "catalog/tolerance_stack.hpp"

#include <cmath>

namespace kelvo::catalog {
namespace {

constexpr MessageTemplate requirement_inverted{"tolerance_stack_input.requirement_inverted",
                                               "requirement's min is above its max, so nothing could meet it."};
constexpr MessageTemplate requirement_inverted_hint{"tolerance_stack_input.requirement_inverted.hint",
                                                    "Swap them, or send only the bound that matters."};
constexpr MessageTemplate requirement_empty{"tolerance_stack_input.requirement_empty",
                                            "requirement names neither min nor max, so there is nothing to judge."};
constexpr MessageTemplate requirement_empty_hint{
    "tolerance_stack_input.requirement_empty.hint",
    "Send '{min}' for a result that must not fall below a value, '{max}' for one that must not exceed it, or both."};
constexpr MessageTemplate not_finite{
    "tolerance_stack.result_not_finite",
    "The stack's {member} is not a finite number: its sizes add up past the largest number it can hold."};
constexpr MessageTemplate not_finite_hint{"tolerance_stack.result_not_finite.hint",
                                          "Send sizes and tolerances in millimetres of a physical magnitude."};

// A missing bound counts as met, so limits with neither bound would pass; check_stack_limits
// refuses that case. A band that ends exactly on a bound meets it.
bool limits_met(const StackLimits& limits, const StackBand& band) {
  return (!limits.min || band.min >= *limits.min) && (!limits.max || band.max <= *limits.max);
}

// The first member of the result, in reply order, that is not finite; empty when every one is.
std::string first_unbounded(const ToleranceStack& stack) {
  if (!std::isfinite(stack.nominal)) return "nominal";
  const auto band = [](const StackBand& b, const char* name) -> std::string {
    const std::pair<const char*, double> members[] = {{"max", b.max}, {"min", b.min}, {"upper", b.upper}, {"lower", b.lower}};
    for (const auto& [member, value] : members) {
      if (!std::isfinite(value)) return std::string(name) + "." + member;
    }
    return {};
  };
  if (std::string at = band(stack.worst_case, "worstCase"); !at.empty()) return at;
  if (std::string at = band(stack.rss, "rss"); !at.empty()) return at;
  if (!std::isfinite(stack.mean)) return "rss.mean";
  for (std::size_t i = 0; i < stack.shares.size(); ++i) {
    // Contributors are counted from 1 in the message, so shares[0] is reported as contributors[1].
    const std::string at = "contributors[" + std::to_string(i + 1) + "].";
    if (!std::isfinite(stack.shares[i].worst)) return at + "worstShare";
    if (!std::isfinite(stack.shares[i].rss)) return at + "rssShare";
  }
  return {};
}

}  // namespace

std::optional<StackRefusal> check_stack_limits(const StackLimits& limits) {
  if (limits.min && limits.max && *limits.min > *limits.max) {
    return StackRefusal{requirement_inverted, requirement_inverted_hint, {}};
  }
  if (!limits.min && !limits.max) return StackRefusal{requirement_empty, requirement_empty_hint, {}};
  return std::nullopt;
}

ToleranceStackOutcome add_up_tolerance_stack(const ToleranceStackRequest& request) {
  ToleranceStack result;
  double worst_max = 0.0, worst_min = 0.0, spread = 0.0, squares = 0.0;
  for (const StackSize& c : request.chain) {
    const double s = c.sign;
    const double half = (c.upper - c.lower) / 2.0;
    result.nominal += s * c.nominal;
    // A subtracted size makes the total largest when it is itself smallest. For +50 with +0.1/-0.1
    // and -30 with +0.2/0, the max is 50.1 - 30 = 20.1 and the min is 49.9 - 30.2 = 19.7. This
    // agrees with the nominal sum for signs of +1 and -1 only.
    worst_max += c.sign > 0 ? c.nominal + c.upper : -(c.nominal + c.lower);
    worst_min += c.sign > 0 ? c.nominal + c.lower : -(c.nominal + c.upper);
    // Sums the middles of the tolerance zones, not the nominals: the same chain gives 50 - 30.1 =
    // 19.9 against a nominal of 20. The statistical band is centred here, so lopsided tolerances
    // shift it.
    result.mean += s * ((c.upper + c.lower) / 2.0 + c.nominal);
    spread += c.upper - c.lower;
    squares += half * half;
  }
  // Half-widths of 0.1 and 0.1 give sqrt(0.02), about 0.141, so that band runs from about 19.759
  // to 20.041.
  const double r = std::sqrt(squares);
  result.worst_case = {worst_max, worst_min, worst_max - result.nominal, worst_min - result.nominal};
  result.rss = {result.mean + r, result.mean - r, result.mean + r - result.nominal, result.mean - r - result.nominal};
  for (const StackSize& c : request.chain) {
    const double half = (c.upper - c.lower) / 2.0;
    // When no size has a tolerance both totals are 0; the tests then give shares of 0 instead of 0
    // / 0, which the check below would refuse as not finite.
    result.shares.push_back(
        {spread > 0.0 ? (c.upper - c.lower) / spread : 0.0, squares > 0.0 ? half * half / squares : 0.0});
  }
  if (const std::string member = first_unbounded(result); !member.empty()) {
    return {std::nullopt, StackRefusal{not_finite, not_finite_hint, {{"member", member}}}};
  }
  if (request.requirement) {
    result.requirement = {limits_met(*request.requirement, result.worst_case), limits_met(*request.requirement, result.rss)};
  }
  return {std::move(result), std::nullopt};
}

}  // namespace kelvo::catalog
