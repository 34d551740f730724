// query.requirements: every requirement of the timeline, checked now against the current model.
#include "analysis/requirements.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/recipe_json.hpp"
#include "requirement_reads.hpp"

namespace kelvo::bus {
namespace query_requirements_detail {

Outcome list_requirements(Context& context) {
  const doc::Document& document = *context.document_slot().document;
  json rows = json::array();
  json counts{{"pass", 0}, {"fail", 0}, {"unmeasured", 0}, {"suppressed", 0}};
  for (const doc::Feature& feature : document.features()) {
    if (feature.command != "feature.require") continue;
    const std::string id = requirement_feature_id(feature.number);
    json row;
    if (feature.suppressed) {
      row = requirement_status_row(id, doc::recorded_json(feature.arguments), true, nullptr);
    } else {
      const MeasuredRequirement measured = measure_requirement(
          *context.registry, context, doc::recorded_json(feature.arguments));
      row = requirement_status_row(id, doc::recorded_json(feature.arguments), false, &measured);
    }
    json& count = counts[row["status"].get<std::string>()];
    count = count.get<std::uint64_t>() + 1;
    rows.push_back(std::move(row));
  }
  return Outcome::success({{"requirements", std::move(rows)}, {"counts", std::move(counts)}});
}

}  // namespace query_requirements_detail

CommandDef query_requirements() {
  using namespace query_requirements_detail;
  return {
      .name = "query.requirements",
      .summary =
          "Every requirement stated with feature.require, checked now against the current model: one row per "
          "requirement in timeline order with its statement, the check (quantity, entities, axis, atLeast, atMost, "
          "unit), status (pass, fail, unmeasured or suppressed), measured (the number or null), reason with reasonId "
          "and reasonArgs naming that sentence in the message catalogue when it has one, face (for wallThickness, "
          "the fc: where the wall is thinnest) and read (the exact command and arguments that produced the number, "
          "so it can be asked again). Unmeasured is never a pass. counts sums the rows by status. Read it after "
          "every change before the part is called done: a fail means the change broke something the person asked "
          "for. Nothing is stored or changed; every read is a fresh check.",
      .schema = object_schema({}),
      .readOnly = true,
      .handler = list_requirements,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
