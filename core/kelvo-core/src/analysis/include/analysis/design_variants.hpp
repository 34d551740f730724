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
#include "kelvo/geometry.hpp"

namespace kelvo::analysis {

// Each version is a whole rebuild of the timeline.
inline constexpr std::size_t kMostDesignVariants = 12;

// An input as sent; one without a text name and expression is passed over before it gets here.
struct VariantInput {
  std::string name;
  std::string expression;
};

struct DesignVariant {
  std::vector<VariantInput> inputs;  // in the order given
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
// At most the first kMostDesignVariants of those sent, in order.
DesignVariantsRead read_design_variants(const std::vector<DesignVariant>& sent,
                                        const std::vector<doc::DocumentParameter>& parameters);

// The document's parameters with each named one taking the version's expression.
std::vector<doc::DocumentParameter> variant_parameters(const std::vector<doc::DocumentParameter>& parameters,
                                                       const DesignVariant& variant);
std::vector<expr::Parameter> expression_table(const std::vector<doc::DocumentParameter>& parameters);

// An input as the row shows it, with the value its parameter took (none when the table did not
// evaluate).
struct VariantInputValue {
  std::string name;
  std::string expression;
  std::optional<double> value;
};
std::vector<VariantInputValue> variant_input_values(const DesignVariant& variant,
                                                    const std::vector<doc::DocumentParameter>& parameters,
                                                    const expr::TableEvaluation& evaluation);
// Why a version whose table did not evaluate is not built.
std::string unevaluated_reason(const std::vector<doc::DocumentParameter>& parameters,
                               const expr::TableEvaluation& evaluation);
// "a", "a and b", "a, b and c".
std::string parameter_names_text(const std::vector<doc::DocumentParameter>& parameters);

// One box around the bounding boxes read of every body.
class ModelExtent {
public:
  void widen(const Vec3& low, const Vec3& high);
  // The extents along x, y and z; none when no box was read.
  std::optional<Vec3> size() const;

private:
  bool any_ = false;
  double min_[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
  double max_[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
};

// What one body's print estimate said; a figure it left out counts nothing.
struct EstimateFigures {
  std::optional<double> seconds;
  std::optional<double> grams;
  struct Cost {
    std::optional<double> total;
    std::optional<std::string> currency;
  };
  std::optional<Cost> cost;
};

struct PrintTotals {
  double seconds = 0;
  double grams = 0;
  struct Cost {
    double total = 0;
    std::optional<std::string> currency;  // the last priced estimate's
  };
  std::optional<Cost> cost;  // none when no estimate was priced
};

struct UnprintedBody {
  std::string body_id;
  std::string reason;
};

// The print estimates of a model's bodies summed, and the bodies that could not be estimated.
class PrintTally {
public:
  void add_estimate(const EstimateFigures& estimate);
  void add_refusal(const std::string& body_id, const std::string& message);
  // None when no body was estimated.
  std::optional<PrintTotals> totals() const;
  const std::vector<UnprintedBody>& not_printed() const { return not_printed_; }

private:
  std::size_t counted_ = 0;
  PrintTotals totals_;
  std::vector<UnprintedBody> not_printed_;
};

}  // namespace kelvo::analysis
