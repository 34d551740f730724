#include "analysis/requirements.hpp"

#include <cmath>

#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::analysis {

namespace {

constexpr std::array<QuantitySpec, 6> kQuantities{{
    {"diameter", 1, false, true, true, "mm"},
    {"distance", 2, true, true, true, "mm"},
    {"wallThickness", 1, true, false, false, "mm"},
    {"size", 1, true, false, false, "mm"},
    {"volume", 1, true, false, false, "mm3"},
    {"mass", 1, true, false, false, "g"},
}};

constexpr std::size_t kLabelStatementBytes = 48;
// Within this of a bound, in the quantity's unit, a measured number still meets it.
constexpr double kBoundAllowance = 1e-6;

// The phrase of what each quantity measures, as every refusal about a quantity's entities says it.
#define KELVO_QUANTITY_PHRASE                                                                              \
  "{name, select, diameter {the diameter of one round - a cylindrical face (fc:) or a circular edge (eg:)} " \
  "distance {the shortest distance between two things - bodies, faces or edges, two of them} "               \
  "wallThickness {the thinnest wall of one body (bd:)} size {how big one body (bd:) is along axis x, y or z} " \
  "volume {the volume one body (bd:) encloses} other {the mass of one body (bd:) at its material}}"

constexpr MessageTemplate kNeedsStatement{
    "requirement.requirement_needs_statement_sentence",
    "A requirement needs its statement - the sentence it stands for - and this one is blank."};
constexpr MessageTemplate kNeedsStatementHint{
    "requirement.requirement_needs_statement_sentence.hint",
    "Send statement as the plain-language requirement, e.g. \"an M3 passes through the mounting hole\"."};
constexpr MessageTemplate kUnknownQuantity{"requirement.quantity_requirement_measure",
                                           "\"{name}\" is not a quantity a requirement can measure."};
constexpr MessageTemplate kUnknownQuantityHint{
    "requirement.quantity_requirement_measure.hint",
    "quantity is one of diameter, distance, wallThickness, size, volume or mass."};
constexpr MessageTemplate kMeasuresCount{
    "requirement.measures_count",
    "A {name} requirement measures " KELVO_QUANTITY_PHRASE ", and this call named {count}."};
constexpr MessageTemplate kMeasuresTwoHint{"requirement.measures_count.hint", "Name exactly two entities in entities."};
constexpr MessageTemplate kMeasuresOneHint{"requirement.measures_count.hint_2", "Name exactly one entity in entities."};
constexpr MessageTemplate kOperandWrong{
    "requirement.operand_wrong", "\"{id}\" is not what a {name} requirement measures: it measures " KELVO_QUANTITY_PHRASE "."};
constexpr MessageTemplate kOperandWrongHint{"requirement.operand_wrong.hint",
                                            "query.tree lists bodies and faces; query.edges lists one body's edges."};
constexpr MessageTemplate kNamedTwice{"requirement.named_twice", "{id} is named twice."};
constexpr MessageTemplate kNamedTwiceHint{"requirement.named_twice.hint", "A distance is between two different things."};
constexpr MessageTemplate kSizeNeedsAxis{"requirement.size_requirement_about_axis",
                                         "A size requirement is about one axis, and this call named none."};
constexpr MessageTemplate kSizeNeedsAxisHint{
    "requirement.size_requirement_about_axis.hint",
    "Send axis as \"x\", \"y\" or \"z\" - one requirement per axis, so \"fits a 256 mm bed\" is two: x and y, each "
    "atMost 256."};
constexpr MessageTemplate kAxisOnlySize{"requirement.axis_belongs_size_requirement",
                                        "axis belongs to a size requirement, and this one is {name}."};
constexpr MessageTemplate kAxisOnlySizeHint{"requirement.axis_belongs_size_requirement.hint", "Leave axis out."};
constexpr MessageTemplate kNeedsBound{"requirement.needs_bound",
                                      "A requirement needs a bound, and this call sent neither atLeast nor atMost."};
constexpr MessageTemplate kNeedsBoundHint{"requirement.needs_bound.hint", "Send atLeast, atMost or both, in {unit}."};
constexpr MessageTemplate kBoundNotFinite{"requirement.bound_not_finite", "A bound must be a finite number."};
constexpr MessageTemplate kBoundNotFiniteHint{"requirement.bound_not_finite.hint", "Send a number in {unit}."};
constexpr MessageTemplate kBoundNegative{"requirement.bound_negative",
                                         "A {name} is never below zero, so a negative bound is a sign mistake."};
constexpr MessageTemplate kBoundNegativeHint{
    "requirement.bound_negative.hint",
    "Give the bound as a size, e.g. atLeast 1.6 for \"every wall at least 1.6 mm\"."};
constexpr MessageTemplate kBoundsCrossed{"requirement.atleast_above_atmost_part",
                                         "atLeast ({least}) is above atMost ({most}), so no part could meet it."};
constexpr MessageTemplate kBoundsCrossedHint{"requirement.atleast_above_atmost_part.hint",
                                             "Put the lower bound in atLeast and the upper in atMost."};

#undef KELVO_QUANTITY_PHRASE

constexpr MessageTemplate kNoDiameter{
    "requirement_reason.no_diameter",
    "{entity} has no diameter{shape, select, none {} other { - it is a {shape}}}. A diameter is a cylindrical face's "
    "or a circular edge's."};
constexpr MessageTemplate kNoDistance{
    "requirement_reason.no_distance",
    "The distance between {first} and {second} is not measured: query.measure takes a distance between exact "
    "surfaces, and a mesh body (a scan) has none."};
constexpr MessageTemplate kNoWall{
    "requirement_reason.no_wall",
    "No face of {entity} has a wall that could be measured - a surface or a wire body has no material side, so it "
    "has no wall thickness."};
constexpr MessageTemplate kNoExtent{"requirement_reason.no_extent", "query.build_fit gave no extent along {axis}."};
constexpr MessageTemplate kNoMaterial{"requirement_reason.no_material",
                                      "{entity} has no material, so it has no mass. doc.set_material gives it one."};
constexpr MessageTemplate kNoVolume{
    "requirement_reason.no_volume",
    "{entity} encloses no volume - a surface, a wire or a scan that does not close has none to measure."};

// The build volume a size read is sent: larger than anything modelled, so only the extent matters.
constexpr double kSizeReadVolume = 1000000.0;

bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

bool accepts(const QuantitySpec& quantity, std::string_view text) {
  const std::optional<doc::EntityId> id = doc::parse_entity_id(text);
  if (!id) return false;
  switch (id->kind) {
    case doc::EntityKind::body: return quantity.body && !id->owner;
    case doc::EntityKind::face: return quantity.face && id->owner.has_value();
    case doc::EntityKind::edge: return quantity.edge && id->owner.has_value();
    default: return false;
  }
}

RequirementProblem problem(const MessageTemplate& message, const MessageTemplate& hint, json args = json::object(),
                           std::vector<std::string> entities = {}) {
  return {message, hint, std::move(args), std::move(entities)};
}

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

}  // namespace

const std::array<QuantitySpec, 6>& quantity_table() { return kQuantities; }

const QuantitySpec* find_quantity(std::string_view name) {
  for (const QuantitySpec& quantity : kQuantities) {
    if (quantity.name == name) return &quantity;
  }
  return nullptr;
}

std::string requirement_label(std::string_view statement) {
  if (statement.size() <= kLabelStatementBytes) return "Require: " + std::string(statement);
  std::string cut(statement.substr(0, kLabelStatementBytes));
  while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
  if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0x80) cut.pop_back();
  return "Require: " + cut + "...";
}

std::string requirement_entity(const json& requirement, std::size_t index) {
  const json* entities = member(requirement, "entities");
  if (!entities || !entities->is_array() || index >= entities->size() || !(*entities)[index].is_string()) return {};
  return (*entities)[index].get<std::string>();
}

std::string requirement_axis(const json& requirement) { return text_member(requirement, "axis"); }

json argument_number_or_null(const json& object, std::string_view name) {
  const json* value = member(object, name);
  return value && value->is_number() ? *value : json(nullptr);
}

std::optional<RequirementProblem> validate_requirement(const json& requirement) {
  if (is_blank(text_member(requirement, "statement"))) return problem(kNeedsStatement, kNeedsStatementHint);
  const std::string name = text_member(requirement, "quantity");
  const QuantitySpec* quantity = find_quantity(name);
  if (!quantity) return problem(kUnknownQuantity, kUnknownQuantityHint, {{"name", name}});
  const json* entities = member(requirement, "entities");
  const std::size_t count = entities && entities->is_array() ? entities->size() : 0;
  if (count != quantity->entities) {
    return problem(kMeasuresCount, quantity->entities == 2 ? kMeasuresTwoHint : kMeasuresOneHint,
                   {{"name", name}, {"count", count}});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const json& entry = (*entities)[i];
    const std::string text = entry.is_string() ? entry.get<std::string>() : entry.dump();
    if (!entry.is_string() || !accepts(*quantity, text)) {
      return problem(kOperandWrong, kOperandWrongHint, {{"id", text}, {"name", name}});
    }
    for (std::size_t j = 0; j < i; ++j) {
      if ((*entities)[j] == entry) return problem(kNamedTwice, kNamedTwiceHint, {{"id", text}}, {text});
    }
  }
  const bool has_axis = member(requirement, "axis") != nullptr;
  if (name == "size" && !has_axis) return problem(kSizeNeedsAxis, kSizeNeedsAxisHint);
  if (name != "size" && has_axis) return problem(kAxisOnlySize, kAxisOnlySizeHint, {{"name", name}});
  const json* at_least = member(requirement, "atLeast");
  const json* at_most = member(requirement, "atMost");
  const json unit{{"unit", quantity->unit}};
  if (!at_least && !at_most) return problem(kNeedsBound, kNeedsBoundHint, unit);
  std::optional<double> least;
  std::optional<double> most;
  for (const auto& [given, value] : {std::pair{at_least, &least}, std::pair{at_most, &most}}) {
    if (!given) continue;
    if (!given->is_number() || !std::isfinite(given->get<double>())) {
      return problem(kBoundNotFinite, kBoundNotFiniteHint, unit);
    }
    *value = given->get<double>();
  }
  if ((least && *least < 0.0) || (most && *most < 0.0)) return problem(kBoundNegative, kBoundNegativeHint, {{"name", name}});
  if (least && most && *least > *most) {
    return problem(kBoundsCrossed, kBoundsCrossedHint, {{"least", format_number(*least)}, {"most", format_number(*most)}});
  }
  return std::nullopt;
}

RequirementRead requirement_read(const json& requirement) {
  const std::string quantity = text_member(requirement, "quantity");
  const std::string first = requirement_entity(requirement, 0);
  if (quantity == "diameter") return {"query.measure", {{"entities", {first}}}};
  if (quantity == "distance") return {"query.measure", {{"entities", {first, requirement_entity(requirement, 1)}}}};
  if (quantity == "wallThickness") return {"query.wall_thickness", {{"bodyId", first}}};
  if (quantity == "size") {
    return {"query.build_fit",
            {{"bodyId", first}, {"volume", {{"x", kSizeReadVolume}, {"y", kSizeReadVolume}, {"z", kSizeReadVolume}}}}};
  }
  return {"query.mass_properties", {{"entities", {first}}}};
}

void RequirementMeasurement::set_reason(const MessageTemplate& message, json args) {
  reason = render_message(message.text, args);
  reason_id = std::string(message.id);
  reason_args = std::move(args);
}

void take_measurement(RequirementMeasurement& measurement, const json& requirement, const json& result) {
  const std::string quantity = text_member(requirement, "quantity");
  const std::string first = requirement_entity(requirement, 0);
  if (quantity == "diameter") {
    const json row = first_row(result, "entities");
    if (const std::optional<double> radius = number_member(row, "radius")) {
      measurement.measured = 2.0 * *radius;
      return;
    }
    std::string shape = "none";
    for (const char* word : {"curve", "surface"}) {
      if (const json* value = member(row, word); value && value->is_string()) shape = value->get<std::string>();
    }
    measurement.set_reason(kNoDiameter, {{"entity", first}, {"shape", shape}});
    return;
  }
  if (quantity == "distance") {
    const json* between = member(result, "between");
    if (between && between->is_object()) {
      if (const std::optional<double> distance = number_member(*between, "distance")) {
        measurement.measured = *distance;
        return;
      }
    }
    measurement.set_reason(kNoDistance, {{"first", first}, {"second", requirement_entity(requirement, 1)}});
    return;
  }
  if (quantity == "wallThickness") {
    const json* faces = member(result, "faces");
    for (const json& row : faces && faces->is_array() ? *faces : json::array()) {
      const std::optional<double> thickness = number_member(row, "minThickness");
      if (!thickness || (measurement.measured && *thickness >= *measurement.measured)) continue;
      measurement.measured = *thickness;
      measurement.face = text_member(row, "id");
    }
    if (!measurement.measured) measurement.set_reason(kNoWall, {{"entity", first}});
    return;
  }
  if (quantity == "size") {
    const std::string axis = requirement_axis(requirement);
    const json* extent = member(result, "extent");
    if (extent && extent->is_object() && !axis.empty()) {
      if (const std::optional<double> along = number_member(*extent, axis)) {
        measurement.measured = *along;
        return;
      }
    }
    measurement.set_reason(kNoExtent, {{"axis", axis}});
    return;
  }
  const json row = first_row(result, "bodies");
  if (const std::optional<double> value = number_member(row, quantity)) {
    measurement.measured = *value;
    return;
  }
  const bool material_missing = quantity == "mass" && number_member(row, "volume").has_value();
  measurement.set_reason(material_missing ? kNoMaterial : kNoVolume, {{"entity", first}});
}

bool requirement_passes(double measured, const json& at_least, const json& at_most) {
  const bool above = !at_least.is_number() || measured >= at_least.get<double>() - kBoundAllowance;
  const bool below = !at_most.is_number() || measured <= at_most.get<double>() + kBoundAllowance;
  return above && below;
}

json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const RequirementMeasurement* measurement) {
  const json* entities = member(requirement, "entities");
  const QuantitySpec* quantity = find_quantity(text_member(requirement, "quantity"));
  const std::string axis = requirement_axis(requirement);
  json row{{"featureId", feature_id},
           {"statement", text_member(requirement, "statement")},
           {"quantity", text_member(requirement, "quantity")},
           {"entities", entities ? *entities : json::array()},
           {"axis", axis.empty() ? json(nullptr) : json(axis)},
           {"atLeast", argument_number_or_null(requirement, "atLeast")},
           {"atMost", argument_number_or_null(requirement, "atMost")},
           {"unit", quantity ? std::string(quantity->unit) : std::string()},
           {"status", "suppressed"},
           {"measured", nullptr},
           {"reason", nullptr},
           {"face", nullptr},
           {"read", nullptr}};
  if (suppressed || !measurement) return row;
  row["read"] = measurement->read;
  if (!measurement->face.empty()) row["face"] = measurement->face;
  if (measurement->measured) {
    row["measured"] = *measurement->measured;
    row["status"] = requirement_passes(*measurement->measured, row["atLeast"], row["atMost"]) ? "pass" : "fail";
    return row;
  }
  row["status"] = "unmeasured";
  row["reason"] = measurement->reason;
  if (!measurement->reason_id.empty()) {
    row["reasonId"] = measurement->reason_id;
    if (measurement->reason_args.is_object() && !measurement->reason_args.empty()) {
      row["reasonArgs"] = measurement->reason_args;
    }
  }
  return row;
}

}  // namespace kelvo::analysis
