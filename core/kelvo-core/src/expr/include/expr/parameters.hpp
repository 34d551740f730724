#pragma once
// A document's parameters as one table of named expressions: evaluation in dependency order, a
// lookup for other expressions, and the reference queries and renames built on the grammar.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "expr/expression.hpp"

namespace kelvo::expr {

struct Parameter {
  std::string name;
  std::string expression;

  bool operator==(const Parameter&) const = default;
};

struct TableEvaluation {
  bool ok = false;
  std::vector<double> values;  // one finite value per parameter, in list order, on success
  ExpressionError error;
  std::size_t index = 0;       // the parameter the failure belongs to
};

struct NameReferences {
  bool ok = false;
  std::vector<std::string> names;  // in order of first appearance, each once, "pi" left out
  ExpressionError error;
};

// The first problem of the table: a bad or repeated name, then, walking depth first in list
// order, a parse failure, a loop of references or an evaluation failure.
TableEvaluation evaluate_all(const std::vector<Parameter>& parameters);

// Answers the names of the table with their values; answers nothing at all when the table fails.
Lookup table_lookup(const std::vector<Parameter>& parameters);

NameReferences referenced_names(std::string_view expression);

// Every reference to `old_name` (an identifier not followed by '(') becomes `new_name`; the text
// comes back unchanged when the new name is unusable or the same, or when it does not tokenize.
std::string rename_identifier(std::string_view expression, std::string_view old_name,
                              std::string_view new_name);

// Renames references inside every expression; the parameters keep their own names.
std::vector<Parameter> rename_in_parameters(const std::vector<Parameter>& parameters,
                                            std::string_view old_name, std::string_view new_name);

// Ascending indexes of the parameters whose expression parses and refers to `name`.
std::vector<std::size_t> parameters_referencing(const std::vector<Parameter>& parameters,
                                                std::string_view name);

}  // namespace kelvo::expr
