/*
 * Checks requested design variants against a document's parameters, then supports evaluating and
 * summing up each one. A variant is a set of parameter names with replacement expressions, applied
 * to a copy of the parameter table. That copy becomes the expression table, in the same order, and
 * the evaluation's results are matched back by position. Model extents and print figures are
 * gathered separately and stay absent until something has been added.
 */
#include "analysis/design_variants.hpp"

#include <algorithm>

namespace kelvo::analysis {

namespace {

// An empty string counts as blank too, because all_of holds for an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

}  // namespace

bool has_parameter_named(const std::vector<doc::DocumentParameter>& parameters, std::string_view name) {
  return std::any_of(parameters.begin(), parameters.end(),
                     [&](const doc::DocumentParameter& parameter) { return parameter.name == name; });
}

// Stops at the first fault, returning it along with the variants accepted before it.
DesignVariantsRead read_design_variants(const std::vector<DesignVariant>& sent,
                                        const std::vector<doc::DocumentParameter>& parameters) {
  DesignVariantsRead read;
  for (const DesignVariant& entry : sent) {
    // Entries past the limit are dropped without a fault and are not checked.
    if (read.variants.size() == kMostDesignVariants) break;
    const std::size_t index = read.variants.size();
    DesignVariant variant;
    for (const VariantInput& input : entry.inputs) {
      // Records the faulty input with the index of its variant and returns a copy of the read so
      // far. The variant being built is not in it.
      const auto fault = [&](VariantProblem problem) {
        read.fault = VariantInputFault{problem, index, input.name};
        return read;
      };
      // The order of the checks decides which problem is reported: an unknown name with a blank
      // expression is reported as unknown.
      if (!has_parameter_named(parameters, input.name)) return fault(VariantProblem::unknown_parameter);
      // Looks only within this variant; other variants may set the same parameter.
      for (const VariantInput& given : variant.inputs) {
        if (given.name == input.name) return fault(VariantProblem::parameter_given_twice);
      }
      if (blank(input.expression)) return fault(VariantProblem::expression_blank);
      variant.inputs.push_back(input);
    }
    read.variants.push_back(std::move(variant));
  }
  return read;
}

std::vector<doc::DocumentParameter> variant_parameters(const std::vector<doc::DocumentParameter>& parameters,
                                                       const DesignVariant& variant) {
  // Works on a copy, so the document's own table is untouched and parameters the variant does not
  // name keep their expressions.
  std::vector<doc::DocumentParameter> table = parameters;
  for (doc::DocumentParameter& parameter : table) {
    for (const VariantInput& input : variant.inputs) {
      if (parameter.name == input.name) parameter.expression = input.expression;
    }
  }
  return table;
}

// Keeps order and length, which the functions below rely on when they use an evaluation's index or
// values to look up a parameter.
std::vector<expr::Parameter> expression_table(const std::vector<doc::DocumentParameter>& parameters) {
  std::vector<expr::Parameter> table;
  table.reserve(parameters.size());
  for (const doc::DocumentParameter& parameter : parameters) table.push_back({parameter.name, parameter.expression});
  return table;
}

std::vector<VariantInputValue> variant_input_values(const DesignVariant& variant,
                                                    const std::vector<doc::DocumentParameter>& parameters,
                                                    const expr::TableEvaluation& evaluation) {
  std::vector<VariantInputValue> rows;
  for (const VariantInput& input : variant.inputs) {
    std::optional<double> value;
    // A failed evaluation leaves the value empty for every input. The parameters must be in the
    // order that was evaluated, since names and values are paired by index.
    for (std::size_t i = 0; evaluation.ok && i < parameters.size() && i < evaluation.values.size(); ++i) {
      if (parameters[i].name == input.name) value = evaluation.values[i];
    }
    rows.push_back({input.name, input.expression, value});
  }
  return rows;
}

std::string unevaluated_reason(const std::vector<doc::DocumentParameter>& parameters,
                               const expr::TableEvaluation& evaluation) {
  // Prefers the rendered message and falls back to the plain text when there is none.
  const std::string& message = evaluation.error.reason.rendered.empty() ? evaluation.error.reason.text
                                                                        : evaluation.error.reason.rendered;
  // An index past the table points at no single parameter, so the general sentence is used
  // instead.
  if (evaluation.index < parameters.size()) {
    return "The expression for '" + parameters[evaluation.index].name + "' cannot be evaluated in this version: " +
           message + ".";
  }
  return "The parameters cannot be evaluated: " + message + ".";
}

std::string parameter_names_text(const std::vector<doc::DocumentParameter>& parameters) {
  std::string text;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    // The separator depends on the name that follows: three names give "a, b and c", two give "a
    // and b", and one stands alone.
    if (i > 0) text += i + 1 == parameters.size() ? " and " : ", ";
    text += parameters[i].name;
  }
  return text;
}

void ModelExtent::widen(const Vec3& low, const Vec3& high) {
  for (int a = 0; a < 3; ++a) {
    min_[a] = std::min(min_[a], low[a]);
    max_[a] = std::max(max_[a], high[a]);
  }
  // Lets size() tell an extent that was never widened from one of zero size.
  any_ = true;
}

std::optional<Vec3> ModelExtent::size() const {
  if (!any_) return std::nullopt;
  return Vec3{max_[0] - min_[0], max_[1] - min_[1], max_[2] - min_[2]};
}

void PrintTally::add_estimate(const EstimateFigures& estimate) {
  // A missing time or weight adds zero, yet the estimate still counts, so totals() will return a
  // result.
  totals_.seconds += estimate.seconds.value_or(0);
  totals_.grams += estimate.grams.value_or(0);
  ++counted_;
  if (estimate.cost) {
    // Cost is created by the first estimate that has one, so totals without any cost show none
    // rather than zero.
    if (!totals_.cost) totals_.cost.emplace();
    totals_.cost->total += estimate.cost->total.value_or(0);
    totals_.cost->currency = estimate.cost->currency;
  }
}

void PrintTally::add_refusal(const std::string& body_id, const std::string& message) {
  not_printed_.push_back({body_id, message});
}

std::optional<PrintTotals> PrintTally::totals() const {
  // When there are only refusals, there are no totals, not totals of zero.
  if (counted_ == 0) return std::nullopt;
  return totals_;
}

}  // namespace kelvo::analysis
