/*
 * Checks a requirement placed on a part, names the read that can answer it, and judges the
 * measured number against its bounds. The steps run in order: validate_requirement,
 * requirement_read, take_measurement on the answer to that read, then requirement_passes. No
 * geometry is read here; the answer arrives as a RequirementReadAnswer. The quantity's name ties
 * the first three steps together, and kQuantities fixes how many entities it takes, of which
 * kinds, and its unit. Refusals and missing measurements are returned as message templates with
 * arguments, not as finished text.
 */
#include "analysis/requirements.hpp"

#include <cmath>

#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"

namespace kelvo::analysis {

namespace {

// The flags say which kinds of entity accepts() lets through: body, face, edge. A new row also
// needs its branch in requirement_read and take_measurement, where an unmatched name falls through
// to the volume and mass handling, and its wording in the phrase and the hint that list the
// quantities. The row count is repeated in quantity_table's return type.
constexpr std::array<QuantitySpec, 6> kQuantities{{
    {"diameter", 1, false, true, true, "mm"},
    {"distance", 2, true, true, true, "mm"},
    {"wallThickness", 1, true, false, false, "mm"},
    {"size", 1, true, false, false, "mm"},
    {"volume", 1, true, false, false, "mm3"},
    {"mass", 1, true, false, false, "g"},
}};

// Counts bytes of the statement alone. With "Require: " in front and "..." behind, a shortened
// label is at most 9 + 48 + 3 = 60 bytes.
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
// The phrase is a macro so that it joins the literals around it at compile time. Its "other"
// branch speaks of mass, so the name must already be known as a quantity when this message is
// used; validate_requirement looks it up first.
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

// A shape of "none" drops the middle clause, leaving "has no diameter." A shape such as "plane"
// adds " - it is a plane".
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
// Used only when a volume was measured but no mass came back; without a volume, kNoVolume is given
// for mass as well.
constexpr MessageTemplate kNoMaterial{"requirement_reason.no_material",
                                      "{entity} has no material, so it has no mass. doc.set_material gives it one."};
constexpr MessageTemplate kNoVolume{
    "requirement_reason.no_volume",
    "{entity} encloses no volume - a surface, a wire or a scan that does not close has none to measure."};

// Only these four ASCII characters count as blank, so a statement made of other Unicode spaces
// passes. An empty text is blank, since nothing is found in it.
bool is_blank(std::string_view text) { return text.find_first_not_of(" \t\r\n") == std::string_view::npos; }

// Beyond the kind, the id's shape must fit: a body id must have no owner, while a face or edge id
// must name one. Text that does not parse and kinds outside these three are refused. Whether the
// entity exists in the document is not checked here.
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

RequirementProblem problem(const MessageTemplate& message, const MessageTemplate& hint, MessageArguments args = {},
                           std::vector<std::string> entities = {}) {
  return {message, hint, std::move(args), std::move(entities)};
}

}  // namespace

const std::array<QuantitySpec, 6>& quantity_table() { return kQuantities; }

// The match is exact, including case. The pointer refers to the static table, so it stays valid
// and the caller does not own it; an unknown name gives null.
const QuantitySpec* find_quantity(std::string_view name) {
  for (const QuantitySpec& quantity : kQuantities) {
    if (quantity.name == name) return &quantity;
  }
  return nullptr;
}

std::string requirement_label(std::string_view statement) {
  if (statement.size() <= kLabelStatementBytes) return "Require: " + std::string(statement);
  // The cut is made by bytes and may split a UTF-8 character. The next two steps first drop
  // trailing continuation bytes (10xxxxxx), then the lead byte before them. If the 48th byte is
  // the C3 of a two-byte C3 A9, 47 bytes remain and the label is still valid text. A cut ending in
  // plain ASCII loses nothing more.
  std::string cut(statement.substr(0, kLabelStatementBytes));
  while (!cut.empty() && (static_cast<unsigned char>(cut.back()) & 0xC0) == 0x80) cut.pop_back();
  if (!cut.empty() && static_cast<unsigned char>(cut.back()) >= 0x80) cut.pop_back();
  return "Require: " + cut + "...";
}

// Yields an empty string for an index past the end or an entry that is not text, so the functions
// below can ask for a second entity without checking the count.
std::string Requirement::entity(std::size_t index) const {
  return index < entities.size() && entities[index].is_text ? entities[index].text : std::string();
}

// Returns the first problem found, or nullopt when the requirement is sound. The order matters:
// the quantity must be known before its entity count, entity kinds and unit can be used.
std::optional<RequirementProblem> validate_requirement(const Requirement& requirement) {
  if (is_blank(requirement.statement)) return problem(kNeedsStatement, kNeedsStatementHint);
  const std::string& name = requirement.quantity;
  const QuantitySpec* quantity = find_quantity(name);
  if (!quantity) return problem(kUnknownQuantity, kUnknownQuantityHint, {{"name", name}});
  const std::size_t count = requirement.entities.size();
  if (count != quantity->entities) {
    return problem(kMeasuresCount, quantity->entities == 2 ? kMeasuresTwoHint : kMeasuresOneHint,
                   {{"name", name}, {"count", std::uint64_t{count}}});
  }
  for (std::size_t i = 0; i < count; ++i) {
    const RequirementEntity& entry = requirement.entities[i];
    // An entry that was not sent as text is refused in the same way as an id of the wrong kind.
    if (!entry.is_text || !accepts(*quantity, entry.text)) {
      return problem(kOperandWrong, kOperandWrongHint, {{"id", entry.text}, {"name", name}});
    }
    // Looks back only at entries already accepted. Ids are compared as text, and this can match
    // only for a quantity that takes two entities, which is distance.
    for (std::size_t j = 0; j < i; ++j) {
      if (requirement.entities[j].text == entry.text) {
        return problem(kNamedTwice, kNamedTwiceHint, {{"id", entry.text}}, {entry.text});
      }
    }
  }
  const bool has_axis = requirement.axis.has_value();
  // The axis is required for size and refused for the other quantities, so an axis that would have
  // no effect is reported and not silently ignored.
  if (name == "size" && !has_axis) return problem(kSizeNeedsAxis, kSizeNeedsAxisHint);
  if (name != "size" && has_axis) return problem(kAxisOnlySize, kAxisOnlySizeHint, {{"name", name}});
  const MessageArguments unit{{"unit", std::string(quantity->unit)}};
  if (!requirement.at_least && !requirement.at_most) return problem(kNeedsBound, kNeedsBoundHint, unit);
  std::optional<double> least;
  std::optional<double> most;
  // Runs the same check on both bounds, pairing each input with the local that receives it. An
  // absent bound is skipped and its local stays empty.
  for (const auto& [given, value] : {std::pair{&requirement.at_least, &least}, std::pair{&requirement.at_most, &most}}) {
    if (!*given) continue;
    // Covers a bound that was sent but is not a number, as well as NaN and infinity. It has to
    // come before the comparisons below, because NaN makes each of them false and would slip
    // through.
    if (!(*given)->number || !std::isfinite(*(*given)->number)) return problem(kBoundNotFinite, kBoundNotFiniteHint, unit);
    *value = (*given)->number;
  }
  // Zero is allowed as a bound; only values below it are refused.
  if ((least && *least < 0.0) || (most && *most < 0.0)) return problem(kBoundNegative, kBoundNegativeHint, {{"name", name}});
  // Equal bounds are accepted: atLeast 5 with atMost 5 asks for exactly 5, give or take the
  // allowance in requirement_passes.
  if (least && most && *least > *most) {
    return problem(kBoundsCrossed, kBoundsCrossedHint, {{"least", format_number(*least)}, {"most", format_number(*most)}});
  }
  return std::nullopt;
}

// Expects a requirement that validate_requirement has accepted. The last return serves both volume
// and mass, which share one read, and would also take an unknown name.
RequirementRead requirement_read(const Requirement& requirement) {
  const std::string& quantity = requirement.quantity;
  const std::string first = requirement.entity(0);
  if (quantity == "diameter") return {RequirementReadKind::measure, {first}};
  if (quantity == "distance") return {RequirementReadKind::measure, {first, requirement.entity(1)}};
  if (quantity == "wallThickness") return {RequirementReadKind::wall_thickness, {first}};
  if (quantity == "size") return {RequirementReadKind::build_fit, {first}};
  return {RequirementReadKind::mass_properties, {first}};
}

// Leaves either a measured number or a reason why there is none, never both. The answer must come
// from the read that requirement_read named for this same requirement, since each branch looks
// only at that read's fields.
RequirementMeasurement take_measurement(const Requirement& requirement, const RequirementReadAnswer& answer) {
  RequirementMeasurement measurement;
  const std::string& quantity = requirement.quantity;
  const std::string first = requirement.entity(0);
  const auto because = [&](const MessageTemplate& message, MessageArguments args) {
    measurement.reason = RequirementReason{message, std::move(args)};
  };
  if (quantity == "diameter") {
    if (answer.radius) {
      // The read reports a radius while the requirement is stated as a diameter: a radius of 2.5
      // is measured as 5.
      measurement.measured = 2.0 * *answer.radius;
    } else {
      because(kNoDiameter, {{"entity", first}, {"shape", answer.shape}});
    }
  } else if (quantity == "distance") {
    if (answer.distance) {
      measurement.measured = *answer.distance;
    } else {
      because(kNoDistance, {{"first", first}, {"second", requirement.entity(1)}});
    }
  } else if (quantity == "wallThickness") {
    for (const RequirementReadAnswer::Wall& wall : answer.walls) {
      // Keeps the thinnest wall and the face it belongs to, passing over walls without a value.
      // The comparison makes the first of equal walls win: with 2.0, 1.2 and 1.2 the face reported
      // is that of the second wall.
      if (!wall.thinnest || (measurement.measured && *wall.thinnest >= *measurement.measured)) continue;
      measurement.measured = *wall.thinnest;
      measurement.face = wall.face;
    }
    if (!measurement.measured) because(kNoWall, {{"entity", first}});
  } else if (quantity == "size") {
    if (answer.extent && !requirement.axis_text().empty()) {
      measurement.measured = *answer.extent;
    } else {
      because(kNoExtent, {{"axis", requirement.axis_text()}});
    }
  } else if (answer.value) {
    measurement.measured = *answer.value;
  } else {
    // A missing mass has two causes. If the volume was measured, the material is what is lacking;
    // otherwise the body encloses no volume, which is also the only reason given for a volume
    // requirement.
    because(quantity == "mass" && answer.volume_measured ? kNoMaterial : kNoVolume, {{"entity", first}});
  }
  return measurement;
}

// A bound that is not given counts as met. The allowance is a fixed amount in the quantity's unit
// and does not grow with the bound: with atLeast 1.6, a measured 1.5999995 passes and 1.59999 does
// not. A NaN measurement fails whichever bound is given.
bool requirement_passes(double measured, std::optional<double> at_least, std::optional<double> at_most) {
  const bool above = !at_least || measured >= *at_least - kBoundAllowance;
  const bool below = !at_most || measured <= *at_most + kBoundAllowance;
  return above && below;
}

}  // namespace kelvo::analysis
