#include "requirement_reads.hpp"

#include "bus/command/registered_read.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::bus {

namespace {

constexpr MessageTemplate read_not_registered_hint{"registry.read_not_registered.requirement_hint",
                                                   "This build cannot measure what the requirement names."};

// The build volume a size read is sent: larger than anything modelled, so only the extent matters.
constexpr double kSizeReadVolume = 1000000.0;

const json* member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

std::optional<double> number_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

std::string text_member(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

json first_row(const json& result, std::string_view list) {
  const json* rows = member(result, list);
  if (!rows || !rows->is_array() || rows->empty() || !rows->front().is_object()) return json::object();
  return rows->front();
}

// The command a read kind runs, and its arguments.
std::pair<std::string, json> read_call(const analysis::RequirementRead& read) {
  using Kind = analysis::RequirementReadKind;
  const std::string& first = read.entities.front();
  switch (read.kind) {
    case Kind::measure: return {"query.measure", {{"entities", read.entities}}};
    case Kind::wall_thickness: return {"query.wall_thickness", {{"bodyId", first}}};
    case Kind::build_fit:
      return {"query.build_fit",
              {{"bodyId", first},
               {"volume", {{"x", kSizeReadVolume}, {"y", kSizeReadVolume}, {"z", kSizeReadVolume}}}}};
    case Kind::mass_properties: break;
  }
  return {"query.mass_properties", {{"entities", read.entities}}};
}

// The facts of the read's answer that the requirement's quantity takes its number from.
analysis::RequirementReadAnswer answer_facts(const analysis::Requirement& requirement, const json& result) {
  analysis::RequirementReadAnswer answer;
  const std::string& quantity = requirement.quantity;
  if (quantity == "diameter") {
    const json row = first_row(result, "entities");
    answer.radius = number_member(row, "radius");
    for (const char* word : {"curve", "surface"}) {
      if (const json* value = member(row, word); value && value->is_string()) answer.shape = value->get<std::string>();
    }
  } else if (quantity == "distance") {
    if (const json* between = member(result, "between"); between && between->is_object()) {
      answer.distance = number_member(*between, "distance");
    }
  } else if (quantity == "wallThickness") {
    const json* faces = member(result, "faces");
    for (const json& row : faces && faces->is_array() ? *faces : json::array()) {
      answer.walls.push_back({text_member(row, "id"), number_member(row, "minThickness")});
    }
  } else if (quantity == "size") {
    const std::string axis = requirement.axis_text();
    if (const json* extent = member(result, "extent"); extent && extent->is_object() && !axis.empty()) {
      answer.extent = number_member(*extent, axis);
    }
  } else {
    const json row = first_row(result, "bodies");
    answer.value = number_member(row, quantity);
    answer.volume_measured = number_member(row, "volume").has_value();
  }
  return answer;
}

json number_or_null(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value && value->is_number() ? *value : json(nullptr);
}

}  // namespace

analysis::Requirement requirement_of(const json& arguments) {
  analysis::Requirement requirement;
  requirement.statement = text_member(arguments, "statement");
  requirement.quantity = text_member(arguments, "quantity");
  if (const json* entities = member(arguments, "entities"); entities && entities->is_array()) {
    for (const json& entry : *entities) {
      requirement.entities.push_back(
          {entry.is_string() ? entry.get<std::string>() : entry.dump(), entry.is_string()});
    }
  }
  if (member(arguments, "axis")) requirement.axis = text_member(arguments, "axis");
  for (const auto& [name, bound] : {std::pair{"atLeast", &requirement.at_least}, std::pair{"atMost", &requirement.at_most}}) {
    if (member(arguments, name)) *bound = analysis::RequirementBound{number_member(arguments, name)};
  }
  return requirement;
}

std::optional<UnmeasuredReason> unmeasured_reason(const MeasuredRequirement& measured) {
  if (measured.refusal) {
    const Error& error = measured.refusal->error;
    UnmeasuredReason reason{error.message, {}, json::object()};
    if (error.message_still_identified()) {
      reason.id = error.messageMark->id;
      if (error.messageArgs.is_object()) reason.args = error.messageArgs;
    }
    return reason;
  }
  if (const std::optional<analysis::RequirementReason>& why = measured.measurement.reason) {
    json args = message_arguments_json(why->args);
    return UnmeasuredReason{render_message(why->message.text, args), std::string(why->message.id), std::move(args)};
  }
  return std::nullopt;
}

MeasuredRequirement measure_requirement(const Registry& registry, const Context& context, const json& requirement) {
  MeasuredRequirement measured;
  const analysis::Requirement checked = requirement_of(requirement);
  auto [command, arguments] = read_call(analysis::requirement_read(checked));
  measured.read = {{"command", command}, {"arguments", arguments}};
  Outcome answer = run_registered(registry, context, command, std::move(arguments), read_not_registered_hint);
  if (answer.ok) {
    measured.measurement = analysis::take_measurement(checked, answer_facts(checked, answer.result));
    return measured;
  }
  measured.refusal = std::move(answer);
  return measured;
}

json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const MeasuredRequirement* measured) {
  const json* entities = member(requirement, "entities");
  const analysis::QuantitySpec* quantity = analysis::find_quantity(text_member(requirement, "quantity"));
  const std::string axis = text_member(requirement, "axis");
  json row{{"featureId", feature_id},
           {"statement", text_member(requirement, "statement")},
           {"quantity", text_member(requirement, "quantity")},
           {"entities", entities ? *entities : json::array()},
           {"axis", axis.empty() ? json(nullptr) : json(axis)},
           {"atLeast", number_or_null(requirement, "atLeast")},
           {"atMost", number_or_null(requirement, "atMost")},
           {"unit", quantity ? std::string(quantity->unit) : std::string()},
           {"status", "suppressed"},
           {"measured", nullptr},
           {"reason", nullptr},
           {"face", nullptr},
           {"read", nullptr}};
  if (suppressed || !measured) return row;
  const analysis::RequirementMeasurement& measurement = measured->measurement;
  row["read"] = measured->read;
  if (!measurement.face.empty()) row["face"] = measurement.face;
  if (measurement.measured && !measured->refusal) {
    row["measured"] = *measurement.measured;
    const analysis::Requirement checked = requirement_of(requirement);
    const auto bound = [](const std::optional<analysis::RequirementBound>& b) {
      return b ? b->number : std::optional<double>();
    };
    row["status"] = analysis::requirement_passes(*measurement.measured, bound(checked.at_least), bound(checked.at_most))
                        ? "pass"
                        : "fail";
    return row;
  }
  row["status"] = "unmeasured";
  const std::optional<UnmeasuredReason> reason = unmeasured_reason(*measured);
  row["reason"] = reason ? reason->text : std::string();
  if (reason && !reason->id.empty()) {
    row["reasonId"] = reason->id;
    if (!reason->args.empty()) row["reasonArgs"] = reason->args;
  }
  return row;
}

std::string requirement_feature_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

}  // namespace kelvo::bus
