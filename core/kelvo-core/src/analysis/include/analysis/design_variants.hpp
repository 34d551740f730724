#pragma once
// Versions of a part at other parameter values: what a version asks for, read and checked before
// anything is rebuilt, the parameter table it is rebuilt against, and the sums a version is weighed
// by. The rebuilds and the reads themselves run on the command bus.
#include <cstddef>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "document/timeline.hpp"
#include "expr/parameters.hpp"
#include "kelvo/json.hpp"

namespace kelvo::analysis {

// Each version is a whole rebuild of the timeline.
inline constexpr std::size_t kMostDesignVariants = 12;

struct DesignVariant {
  json label;  // null when it has none
  std::vector<std::pair<std::string, std::string>> inputs;  // name, expression, in the order given
};

enum class VariantProblem { unknown_parameter, parameter_given_twice, expression_blank };

// Why the variants cannot be built at all: the first input at fault.
struct VariantInputFault {
  VariantProblem problem = VariantProblem::unknown_parameter;
  std::size_t variant = 0;  // counted from 0
  std::string name;
};

struct DesignVariantsRead {
  std::vector<DesignVariant> variants;
  std::optional<VariantInputFault> fault;
};

bool has_parameter_named(const std::vector<doc::DocumentParameter>& parameters, std::string_view name);
// At most the first kMostDesignVariants; entries that are not objects, and inputs without a text
// name and expression, are passed over (the schema keeps them out of a bus call).
DesignVariantsRead read_design_variants(const json& variants, const std::vector<doc::DocumentParameter>& parameters);

// The document's parameters with each named one taking the version's expression.
std::vector<doc::DocumentParameter> variant_parameters(const std::vector<doc::DocumentParameter>& parameters,
                                                       const DesignVariant& variant);
std::vector<expr::Parameter> expression_table(const std::vector<doc::DocumentParameter>& parameters);
// The inputs as the row shows them, each with the value its parameter took (null when the table
// did not evaluate).
json variant_inputs_json(const DesignVariant& variant, const std::vector<doc::DocumentParameter>& parameters,
                         const expr::TableEvaluation& evaluation);
// Why a version whose table did not evaluate is not built.
std::string unevaluated_reason(const std::vector<doc::DocumentParameter>& parameters,
                               const expr::TableEvaluation& evaluation);
// "a", "a and b", "a, b and c".
std::string parameter_names_text(const std::vector<doc::DocumentParameter>& parameters);

// One box around the bounding boxes read of every body.
class ModelExtent {
public:
  // The {min, max} object of a bounding box; one without three numbers in both is passed over.
  void widen(const json& bounding_box);
  // {x, y, z} extents; null when no box was read.
  json size_json() const;

private:
  bool any_ = false;
  double min_[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
  double max_[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
};

// The print estimates of a model's bodies summed, and the bodies that could not be estimated.
class PrintTally {
public:
  void add_estimate(const json& estimate);
  void add_refusal(const std::string& body_id, const std::string& message);
  // {seconds, grams, cost}, null when no body was estimated.
  json print_json() const;
  const json& not_printed() const { return not_printed_; }

private:
  std::size_t counted_ = 0;
  double seconds_ = 0;
  double grams_ = 0;
  bool costed_ = false;
  double cost_total_ = 0;
  json currency_;
  json not_printed_ = json::array();
};

}  // namespace kelvo::analysis
