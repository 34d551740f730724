/*
 * Turns a document's parameters into JSON rows that hold the expression, the computed value and
 * the references in both directions. The records are first copied into a ParameterRecords list,
 * and values, references and users are then held in separate lists that share its index. Those
 * lists must therefore come from the same records in the same order.
 */
#include "modelling/parameter_rows.hpp"

#include <map>
#include <string_view>

namespace kelvo::bus {
namespace parameter_rows_detail {

// The names each parameter's expression refers to (none for one that does not parse), and, for
// each parameter, those that refer to it in list order: one pass each, however long the list.
struct ParameterReferences {
  std::vector<std::vector<std::string>> references;
  std::vector<std::vector<std::string>> used_by;
};

ParameterReferences references_both_ways(const ParameterRecords& records) {
  ParameterReferences found;
  found.references.reserve(records.size());
  // Sized in advance because users are filled in by position, in whatever order the references
  // turn up, while `references` simply grows record by record.
  found.used_by.resize(records.size());
  // Every place of each name: a candidate list may hold a name twice until it is refused.
  std::map<std::string_view, std::vector<std::size_t>> places;
  // The keys are views into the names held by `records`, which must stay unchanged while the map
  // is in use.
  for (std::size_t i = 0; i < records.size(); ++i) places[records[i].name].push_back(i);
  for (std::size_t i = 0; i < records.size(); ++i) {
    expr::NameReferences read = expr::referenced_names(records[i].expression);
    found.references.push_back(read.ok ? std::move(read.names) : std::vector<std::string>{});
    for (const std::string& name : found.references.back()) {
      // A name that matches no parameter stays in `references` but gives nobody a user. With a =
      // 2, b = a*3 and c = a+b, the users of a are b and c, the user of b is c, and c has none.
      auto place = places.find(name);
      if (place == places.end()) continue;
      for (std::size_t at : place->second) found.used_by[at].push_back(records[i].name);
    }
  }
  return found;
}

json parameter_row_from(const doc::DocumentParameter& record, double value, const ParameterReferences& found,
                        std::size_t index) {
  return {
      {"name", record.name}, {"expression", record.expression},       {"kind", doc::parameter_kind_name(record.kind)},
      {"value", value},      {"references", found.references[index]}, {"usedBy", found.used_by[index]}};
}

}  // namespace parameter_rows_detail

ParameterRecords parameter_records(const doc::Document& document) {
  return {document.parameters().begin(), document.parameters().end()};
}

std::vector<expr::Parameter> parameter_table(const ParameterRecords& records) {
  std::vector<expr::Parameter> table;
  table.reserve(records.size());
  for (const doc::DocumentParameter& record : records) table.push_back({record.name, record.expression});
  return table;
}

std::vector<double> parameter_values(const ParameterRecords& records) {
  expr::TableEvaluation evaluation = expr::evaluate_all(parameter_table(records));
  // One failed evaluation gives zeros for the whole table, not just for the bad row. The length
  // still matches the records, so indexing by row stays valid.
  if (!evaluation.ok) return std::vector<double>(records.size(), 0.0);
  return std::move(evaluation.values);
}

json parameter_json(const ParameterRecords& records, const std::vector<double>& values, std::size_t index) {
  using namespace parameter_rows_detail;
  // Works out the references of the whole list for a single row, so parameter_list_json, which
  // does it once, is the better call for many rows. `index` must be in range for both `records`
  // and `values`.
  return parameter_row_from(records[index], values[index], references_both_ways(records), index);
}

json parameter_list_json(const ParameterRecords& records) {
  using namespace parameter_rows_detail;
  const std::vector<double> values = parameter_values(records);
  const ParameterReferences found = references_both_ways(records);
  json list = json::array();
  for (std::size_t i = 0; i < records.size(); ++i) list.push_back(parameter_row_from(records[i], values[i], found, i));
  return list;
}

}  // namespace kelvo::bus
