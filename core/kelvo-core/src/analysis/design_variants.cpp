#include "analysis/design_variants.hpp"

#include <algorithm>

namespace kelvo::analysis {

namespace {

bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; });
}

const json* text_member(const json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_string() ? &*member : nullptr;
}

double number_or_zero(const json& object, const char* name) {
  const auto member = object.find(name);
  return member != object.end() && member->is_number() ? member->get<double>() : 0.0;
}

std::optional<double> coordinate(const json& point, const char* axis) {
  if (!point.is_object()) return std::nullopt;
  const auto member = point.find(axis);
  if (member == point.end() || !member->is_number()) return std::nullopt;
  return member->get<double>();
}

}  // namespace

bool has_parameter_named(const std::vector<doc::DocumentParameter>& parameters, std::string_view name) {
  return std::any_of(parameters.begin(), parameters.end(),
                     [&](const doc::DocumentParameter& parameter) { return parameter.name == name; });
}

DesignVariantsRead read_design_variants(const json& variants, const std::vector<doc::DocumentParameter>& parameters) {
  DesignVariantsRead read;
  if (!variants.is_array()) return read;
  for (const json& entry : variants) {
    if (read.variants.size() == kMostDesignVariants) break;
    if (!entry.is_object()) continue;
    const std::size_t index = read.variants.size();
    DesignVariant variant;
    const auto label = entry.find("label");
    variant.label = label != entry.end() ? *label : json(nullptr);
    const auto inputs = entry.find("inputs");
    for (const json& input : inputs != entry.end() && inputs->is_array() ? *inputs : json::array()) {
      const json* name = input.is_object() ? text_member(input, "name") : nullptr;
      const json* expression = input.is_object() ? text_member(input, "expression") : nullptr;
      if (!name || !expression) continue;
      const std::string& text = name->get_ref<const std::string&>();
      const auto fault = [&](VariantProblem problem) {
        read.fault = VariantInputFault{problem, index, text};
        return read;
      };
      if (!has_parameter_named(parameters, text)) return fault(VariantProblem::unknown_parameter);
      for (const auto& [given, unused] : variant.inputs) {
        if (given == text) return fault(VariantProblem::parameter_given_twice);
      }
      if (blank(expression->get_ref<const std::string&>())) return fault(VariantProblem::expression_blank);
      variant.inputs.emplace_back(text, expression->get<std::string>());
    }
    read.variants.push_back(std::move(variant));
  }
  return read;
}

std::vector<doc::DocumentParameter> variant_parameters(const std::vector<doc::DocumentParameter>& parameters,
                                                       const DesignVariant& variant) {
  std::vector<doc::DocumentParameter> table = parameters;
  for (doc::DocumentParameter& parameter : table) {
    for (const auto& [name, expression] : variant.inputs) {
      if (parameter.name == name) parameter.expression = expression;
    }
  }
  return table;
}

std::vector<expr::Parameter> expression_table(const std::vector<doc::DocumentParameter>& parameters) {
  std::vector<expr::Parameter> table;
  table.reserve(parameters.size());
  for (const doc::DocumentParameter& parameter : parameters) table.push_back({parameter.name, parameter.expression});
  return table;
}

json variant_inputs_json(const DesignVariant& variant, const std::vector<doc::DocumentParameter>& parameters,
                         const expr::TableEvaluation& evaluation) {
  json rows = json::array();
  for (const auto& [name, expression] : variant.inputs) {
    json value = nullptr;
    for (std::size_t i = 0; evaluation.ok && i < parameters.size() && i < evaluation.values.size(); ++i) {
      if (parameters[i].name == name) value = evaluation.values[i];
    }
    rows.push_back({{"name", name}, {"expression", expression}, {"value", std::move(value)}});
  }
  return rows;
}

std::string unevaluated_reason(const std::vector<doc::DocumentParameter>& parameters,
                               const expr::TableEvaluation& evaluation) {
  const std::string& message = evaluation.error.reason.rendered.empty() ? evaluation.error.reason.text
                                                                        : evaluation.error.reason.rendered;
  if (evaluation.index < parameters.size()) {
    return "The expression for '" + parameters[evaluation.index].name + "' cannot be evaluated in this version: " +
           message + ".";
  }
  return "The parameters cannot be evaluated: " + message + ".";
}

std::string parameter_names_text(const std::vector<doc::DocumentParameter>& parameters) {
  std::string text;
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    if (i > 0) text += i + 1 == parameters.size() ? " and " : ", ";
    text += parameters[i].name;
  }
  return text;
}

void ModelExtent::widen(const json& bounding_box) {
  if (!bounding_box.is_object()) return;
  const json& low = bounding_box.contains("min") ? bounding_box["min"] : json();
  const json& high = bounding_box.contains("max") ? bounding_box["max"] : json();
  static constexpr const char* axes[] = {"x", "y", "z"};
  double lows[3];
  double highs[3];
  for (int a = 0; a < 3; ++a) {
    const std::optional<double> from = coordinate(low, axes[a]);
    const std::optional<double> to = coordinate(high, axes[a]);
    if (!from || !to) return;
    lows[a] = *from;
    highs[a] = *to;
  }
  for (int a = 0; a < 3; ++a) {
    min_[a] = std::min(min_[a], lows[a]);
    max_[a] = std::max(max_[a], highs[a]);
  }
  any_ = true;
}

json ModelExtent::size_json() const {
  if (!any_) return nullptr;
  return {{"x", max_[0] - min_[0]}, {"y", max_[1] - min_[1]}, {"z", max_[2] - min_[2]}};
}

void PrintTally::add_estimate(const json& estimate) {
  seconds_ += number_or_zero(estimate, "seconds");
  grams_ += number_or_zero(estimate, "grams");
  ++counted_;
  const auto cost = estimate.find("cost");
  if (cost != estimate.end() && cost->is_object()) {
    cost_total_ += number_or_zero(*cost, "total");
    const auto currency = cost->find("currency");
    currency_ = currency != cost->end() ? *currency : json(nullptr);
    costed_ = true;
  }
}

void PrintTally::add_refusal(const std::string& body_id, const std::string& message) {
  not_printed_.push_back({{"bodyId", body_id}, {"reason", message}});
}

json PrintTally::print_json() const {
  if (counted_ == 0) return nullptr;
  json cost = costed_ ? json{{"total", cost_total_}, {"currency", currency_}} : json(nullptr);
  return {{"seconds", seconds_}, {"grams", grams_}, {"cost", std::move(cost)}};
}

}  // namespace kelvo::analysis
