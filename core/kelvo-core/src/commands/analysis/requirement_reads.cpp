#include "requirement_reads.hpp"

#include "bus/command/registered_read.hpp"
#include "kelvo/entity_id.hpp"

namespace kelvo::bus {

namespace {

constexpr MessageTemplate read_not_registered_hint{"registry.read_not_registered.requirement_hint",
                                                   "This build cannot measure what the requirement names."};

}  // namespace

MeasuredRequirement measure_requirement(const Registry& registry, const Context& context, const json& requirement) {
  MeasuredRequirement measured;
  analysis::RequirementMeasurement& measurement = measured.measurement;
  analysis::RequirementRead read = analysis::requirement_read(requirement);
  measurement.read = {{"command", read.command}, {"arguments", read.arguments}};
  Outcome answer = run_registered(registry, context, read.command, std::move(read.arguments), read_not_registered_hint);
  if (answer.ok) {
    analysis::take_measurement(measurement, requirement, answer.result);
    return measured;
  }
  const Error& error = answer.error;
  measurement.reason = error.message;
  if (error.message_still_identified()) {
    measurement.reason_id = error.messageMark->id;
    measurement.reason_args = error.messageArgs.is_object() ? error.messageArgs : json::object();
  }
  measured.refusal = std::move(answer);
  return measured;
}

std::string requirement_feature_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

}  // namespace kelvo::bus
