#pragma once
// The parameter list as replies and events show it: each row with its value, the names its
// expression reads and the parameters that read it.
#include <cstddef>
#include <vector>

#include "document/document.hpp"
#include "expr/parameters.hpp"
#include "kelvo/json.hpp"

namespace kelvo::bus {

using ParameterRecords = std::vector<doc::DocumentParameter>;

ParameterRecords parameter_records(const doc::Document& document);
// The view of a list the expression language evaluates, in the same order.
std::vector<expr::Parameter> parameter_table(const ParameterRecords& records);
// One value per parameter over the whole list; every one 0 when the list does not evaluate.
std::vector<double> parameter_values(const ParameterRecords& records);
json parameter_json(const ParameterRecords& records, const std::vector<double>& values, std::size_t index);
json parameter_list_json(const ParameterRecords& records);

}  // namespace kelvo::bus
