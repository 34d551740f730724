// feature.require: records a requirement the part must keep meeting, as a timeline feature that
// changes no geometry, and answers its first check.
#include <string>

#include "analysis/requirements.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "document/recipe_json.hpp"
#include "requirement_reads.hpp"

namespace kelvo::bus {
namespace feature_require_detail {

// Describes the arguments for the schema only. The handler reads the values from the raw JSON
// through requirement_of and group_argument, so a field added here has no effect until one of
// those readers knows it.
struct RequireArguments {
  RequirementFields requirement;
  SchemaField group{"group", group_schema()};
};

// Validates, measures when live, fills in the feature, builds the reply row and appends the
// feature last. Each refusal returns before the append, so a refused call leaves no requirement in
// the timeline.
Outcome require(Context& context) {
  const json& args = context.args;
  const analysis::Requirement requirement = requirement_of(args);
  // Runs on a rebuild too, unlike the measurement below: the form of the requirement can be judged
  // without looking at the model.
  if (std::optional<analysis::RequirementProblem> problem = analysis::validate_requirement(requirement)) {
    return Outcome::failure(make_error_with_entities(ErrorCode::invalid_argument, problem->message, problem->hint,
                                                     message_arguments_json(problem->args), std::move(problem->entities)));
  }
  // A rebuild records the requirement without measuring it: every later check measures it afresh, and a
  // requirement on something the rebuilt model no longer makes must not stop the rebuild.
  MeasuredRequirement first;
  if (!context.replay) {
    // Only a refusal stops the command here. A requirement that is measured and not met carries
    // on, is recorded, and shows its result in the reply row.
    first = measure_requirement(*context.document_slot().document, args);
    if (first.refusal) return std::move(*first.refusal);
  }
  doc::Document& document = *context.document_slot().document;
  doc::Feature feature;
  // The one number serves both the feature and the id in the reply, so the id the caller receives
  // names the feature that is appended below.
  feature.number = document.next_entity_number();
  feature.command = context.running_command_name();
  feature.label = analysis::requirement_label(requirement.statement);
  // The arguments are recorded whole, because they are what a later check has to measure again;
  // the figure found now goes into the reply and not into the feature.
  feature.arguments = doc::recorded(args);
  feature.label_args = doc::Recorded::object();
  const std::string id = requirement_feature_id(feature.number);
  // On a rebuild `first` is still as it was default-constructed, so the row is then built without
  // a measurement.
  json row = requirement_status_row(id, args, false, &first);
  // Copied out before the feature is moved. Reading feature.label inside the call below could find
  // it already emptied, since the order in which arguments are initialised is not fixed.
  std::string label = feature.label;
  document.append_feature_record(std::move(feature), context.step<doc::StepTexts>(std::move(label)),
                                 group_argument(args));
  // The event goes out with an empty body list, because the timeline has gained a feature but no
  // body has changed.
  return Outcome::success(std::move(row), {Event{"geometry.changed", {{"bodyIds", json::array()}}}});
}

}  // namespace feature_require_detail

// The differs_when_replayed flag belongs with the replay test in require: a live reply carries a
// measurement and a replayed one does not. If that branch changes, the flag has to be looked at
// with it.
CommandDef feature_require() {
  using namespace feature_require_detail;
  const RequireArguments& f = argument_fields<RequireArguments>();
  return {
      .name = "feature.require",
      .summary =
          "Record a requirement the part must keep meeting - a check re-run against the current model whenever "
          "query.requirements is read. It is a timeline feature that changes no geometry: statement is the sentence, "
          "and quantity, entities and the bounds are the check the client compiled it into. Each of the six "
          "quantities is measured by the read a client would call itself (diameter and distance by query.measure, "
          "wallThickness by query.wall_thickness, size by query.build_fit, volume and mass by "
          "query.mass_properties). Worked compilations: \"an M3 passes through\" = diameter atLeast 3.2 (or the "
          "shop's clearance); \"clears by 0.5\" = distance atLeast 0.5; \"fits a 256 mm bed\" = two size "
          "requirements, x and y, each atMost 256. The reply is the first check: status pass, fail or unmeasured, "
          "the measured number and the read that produced it. A requirement may be stated before the part meets it "
          "or before it can be measured (a mass before doc.set_material), and is then reported unmeasured with the "
          "reason. What is refused is a malformed check and anything the read refuses; nothing refuses because a "
          "requirement fails. feature.edit changes one and feature.suppress switches it off. Undoable.",
      .schema = object_schema({f.requirement.statement, f.requirement.quantity, f.requirement.entities,
                               f.requirement.axis, f.requirement.at_least, f.requirement.at_most, f.group}),
      .handler = require,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      .representations = Representations::mesh,
      .replay_references = ReplayReferences::lenient,
      // Measured live only: a rebuild records it without measuring.
      .differs_when_replayed = true,
  };
}

}  // namespace kelvo::bus
