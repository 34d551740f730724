// query.requirements: every requirement of the timeline, checked now against the current model.
#include "analysis/requirements.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/document.hpp"
#include "document/recipe_json.hpp"
#include "requirement_reads.hpp"

namespace kelvo::bus {
namespace query_requirements_detail {

// Only rows and counts go into the reply; the failing ids in the listing are for callers of
// list_requirements itself.
Outcome list(Context& context) {
  RequirementListing listed = list_requirements(*context.document_slot().document);
  return Outcome::success({{"requirements", std::move(listed.rows)}, {"counts", std::move(listed.counts)}});
}

}  // namespace query_requirements_detail

// Kept outside the detail namespace so that other commands can use the same listing. It measures
// against the document it is given and stores nothing there.
RequirementListing list_requirements(const doc::Document& document) {
  RequirementListing listed;
  // Every status needs a starting zero. The increment below reads the old value as a number, and a
  // status missing here would be inserted as null and make get throw. It also means the reply
  // shows zeros for statuses with no rows.
  listed.counts = {{"pass", 0}, {"fail", 0}, {"unmeasured", 0}, {"suppressed", 0}};
  for (const doc::Feature& feature : document.features()) {
    if (feature.command != "feature.require") continue;
    const std::string id = requirement_feature_id(feature.number);
    const json& arguments = doc::recorded_json(feature.arguments);
    std::optional<MeasuredRequirement> measured;
    // A suppressed requirement is not measured. read is then null, and both the status and the row
    // are built from that.
    if (!feature.suppressed) measured = measure_requirement(document, arguments);
    const MeasuredRequirement* read = measured ? &*measured : nullptr;
    const std::string status = requirement_status(arguments, feature.suppressed, read);
    json& count = listed.counts[status];
    count = count.get<std::uint64_t>() + 1;
    // Only a fail is collected. An unmeasured requirement shows up in counts and rows but not
    // here.
    if (status == "fail") listed.failing.push_back(id);
    listed.rows.push_back(requirement_status_row(id, arguments, feature.suppressed, read));
  }
  return listed;
}

// The empty schema matches the handler, which reads no arguments and lists the whole timeline.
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
      .handler = list,
      .command_class = CommandClass::other,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
