/*
 * Turns a requirement held as JSON into a parsed form, runs the geometry read it calls for, and
 * reports the result as a status and a row. Control goes from requirement_of to read_call to
 * read_answer, and the facts gathered there are handed to the analysis layer, which derives the
 * number. A refused read is kept beside the measurement instead of being thrown, so the status and
 * row code looks at both. The document is only read here, through const references.
 */
#include "requirement_reads.hpp"

#include "analysis_reads.hpp"
#include "bus/command/refusals.hpp"
#include "kelvo/entity_id.hpp"
#include "kelvo/messages.hpp"
#include "modelling/measure_reads.hpp"

namespace kelvo::bus {

namespace requirement_reads_detail {

// The build volume a size read is sent: larger than anything modelled, so only the extent matters.
constexpr double kSizeReadVolume = 1000000.0;

// The pointer borrows from the object, so it must not outlive it. Null means the key is absent or
// the value is no object; a key that is present with a JSON null gives a pointer to that null.
const json* member(const json& object, std::string_view name) {
  if (!object.is_object()) return nullptr;
  const auto found = object.find(name);
  return found == object.end() ? nullptr : &*found;
}

// A member as text: empty when it is left out or no text.
std::string text_of(const json* value) {
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

// Text is not converted: 5 gives 5.0, while "5" gives nothing, the same as a missing value.
std::optional<double> number_of(const json* value) {
  if (!value || !value->is_number()) return std::nullopt;
  return value->get<double>();
}

// The command a read kind stands for, and its arguments: what a row says was read, so that the
// same read can be asked again.
std::pair<std::string, json> read_call(const analysis::RequirementRead& read) {
  using Kind = analysis::RequirementReadKind;
  // front() needs at least one entity, so a read must never arrive here with an empty list.
  // read_answer relies on the same.
  const std::string& first = read.entities.front();
  switch (read.kind) {
    case Kind::measure: return {"query.measure", {{"entities", read.entities}}};
    case Kind::wall_thickness: return {"query.wall_thickness", {{"bodyId", first}}};
    case Kind::build_fit:
      return {"query.build_fit",
              {{"bodyId", first},
               {"volume", {{"x", kSizeReadVolume}, {"y", kSizeReadVolume}, {"z", kSizeReadVolume}}}}};
    // Mass properties leave the switch and share the return below it, so the function still
    // returns a value after the last case. With no default label, compilers can warn when a new
    // kind is not handled.
    case Kind::mass_properties: break;
  }
  return {"query.mass_properties", {{"entities", read.entities}}};
}

// A solid mass row's figure of that name; none for a row that is no solid, or a name it has not.
std::optional<double> mass_figure(const analysis::MassRow& row, std::string_view name) {
  if (!row.solid) return std::nullopt;
  const analysis::MassFigures& figures = *row.solid;
  if (name == "volume") return figures.volume;
  if (name == "area") return figures.area;
  if (name == "density") return figures.density;
  if (name == "mass") return figures.mass;
  return std::nullopt;
}

// The registry's refusal of a body the read's command is not taught.
std::optional<Outcome> refuse_untaught_read(const doc::Document& document, analysis::RequirementReadKind kind,
                                            const json& arguments) {
  using Kind = analysis::RequirementReadKind;
  // The command names have to match those in read_call, since the arguments passed in were built
  // there for that same command.
  switch (kind) {
    case Kind::measure: return refuse_untaught_body("query.measure", measure_representations, arguments, document);
    case Kind::wall_thickness:
      return refuse_untaught_body("query.wall_thickness", wall_read_representations, arguments, document);
    case Kind::build_fit: return refuse_untaught_body("query.build_fit", build_fit_representations, arguments, document);
    case Kind::mass_properties: break;
  }
  return refuse_untaught_body("query.mass_properties", mass_read_representations, arguments, document);
}

// The read run as the command it stands for runs it, and the facts of its answer that the
// requirement's quantity takes its number from; or that command's refusal.
std::optional<Outcome> read_answer(const doc::Document& document, const analysis::Requirement& requirement,
                                   const analysis::RequirementRead& read, const json& arguments,
                                   analysis::RequirementReadAnswer& answer) {
  using Kind = analysis::RequirementReadKind;
  const std::string& quantity = requirement.quantity;
  const std::string& first = read.entities.front();
  // Asked before any geometry is read, so a body the command does not take gets this refusal and
  // not one from the read itself.
  if (std::optional<Outcome> untaught = refuse_untaught_read(document, read.kind, arguments)) return untaught;
  switch (read.kind) {
    case Kind::measure: {
      MeasuredEntities measured = measure_entities(document, member(arguments, "entities"));
      if (measured.refusal) return std::move(measured.refusal);
      const analysis::MeasureReport& report = measured.report;
      // Only the first row counts. The radius is passed on as it is, not doubled here, and the
      // shape goes with it; a surface is assigned after a curve and so wins if a row has both.
      if (quantity == "diameter") {
        if (!report.rows.empty()) {
          const analysis::MeasuredRow& row = report.rows.front();
          answer.radius = row.radius;
          if (row.curve) answer.shape = *row.curve;
          if (row.surface) answer.shape = *row.surface;
        }
      } else if (quantity == "distance" && report.between) {
        // Without a between part the distance stays unset and the read still counts as answered.
        answer.distance = report.between->shortest.distance;
      }
      // An empty return means the read was not refused, not that a number was found; the answer
      // may still be blank.
      return std::nullopt;
    }
    case Kind::wall_thickness: {
      WallsRead walls = read_walls(document, first);
      if (walls.refusal) return std::move(walls.refusal);
      if (quantity == "wallThickness") {
        // Faces without a defined wall are kept with an empty value instead of being dropped.
        // Walls of 2.0 and undefined give two entries, the second naming its face but holding no
        // number.
        for (const analysis::FaceWallRow& row : walls.rows) {
          answer.walls.push_back({row.face_id, row.wall.defined ? std::optional<double>(row.wall.min_thickness)
                                                                : std::nullopt});
        }
      }
      return std::nullopt;
    }
    case Kind::build_fit: {
      // The volume has to equal the one read_call writes into the arguments, or the call shown in
      // a row would not be the read that was made.
      BuildFitRead fit = read_build_fit(document, first, {kSizeReadVolume, kSizeReadVolume, kSizeReadVolume});
      if (fit.refusal) return std::move(fit.refusal);
      const std::string axis = requirement.axis_text();
      if (quantity == "size") {
        // An axis other than x, y or z matches no line and leaves the extent unset.
        if (axis == "x") answer.extent = fit.plan.extent.x;
        if (axis == "y") answer.extent = fit.plan.extent.y;
        if (axis == "z") answer.extent = fit.plan.extent.z;
      }
      return std::nullopt;
    }
    case Kind::mass_properties: break;
  }
  MassRead mass = read_mass(document, member(arguments, "entities"), std::nullopt, "com");
  if (mass.refusal) return std::move(mass.refusal);
  if (!mass.report.bodies.empty()) {
    // Only the first body's row is used. For a solid and "area", value is its area; a row without
    // a solid gives no value, and volume_measured is then false. The volume is looked up
    // separately, so the flag does not depend on which quantity was asked for.
    answer.value = mass_figure(mass.report.bodies.front(), quantity);
    answer.volume_measured = mass_figure(mass.report.bodies.front(), "volume").has_value();
  }
  return std::nullopt;
}

json number_or_null(const json* value) { return value && value->is_number() ? *value : json(nullptr); }

}  // namespace requirement_reads_detail

using namespace requirement_reads_detail;

// Nothing is refused while parsing: missing members become empty text or unset options, and
// judging them is left to the steps that follow.
analysis::Requirement requirement_of(const json& arguments) {
  const RequirementFields& fields = argument_fields<RequirementFields>();
  analysis::Requirement requirement;
  requirement.statement = text_of(fields.statement.find(arguments));
  requirement.quantity = fields.quantity.find(arguments).value_or("");
  if (const json& entities = fields.entities.list(arguments); entities.is_array()) {
    for (const json& entry : entities) {
      // An entry that is no string is kept as its JSON text with a false flag, so the number 7
      // becomes "7" with false and stays distinct from the string "7" with true.
      requirement.entities.push_back(
          {entry.is_string() ? entry.get<std::string>() : entry.dump(), entry.is_string()});
    }
  }
  // An axis that was left out stays unset, while one that is present but yields no text becomes an
  // empty string.
  if (fields.axis.present(arguments)) requirement.axis = fields.axis.find(arguments).value_or("");
  for (const auto& [field, bound] :
       {std::pair{&fields.at_least, &requirement.at_least}, std::pair{&fields.at_most, &requirement.at_most}}) {
    // Three cases stay apart: no bound found leaves the option unset, 5 gives a bound of 5.0, and
    // "5" gives a bound that holds no number.
    if (const json* sent = field->find(arguments)) *bound = analysis::RequirementBound{number_of(sent)};
  }
  return requirement;
}

// The refusal is tested first because the measurement is left at its default when the read was
// refused. An empty result means there is neither a refusal nor a reason.
std::optional<UnmeasuredReason> unmeasured_reason(const MeasuredRequirement& measured) {
  if (measured.refusal) {
    const Error& error = measured.refusal->error;
    UnmeasuredReason reason{error.message, {}, json::object()};
    // The id and arguments are copied only while the message is still identified; otherwise the
    // reason carries the text alone, with an empty id and an empty object.
    if (error.message_still_identified()) {
      reason.id = error.messageMark->id;
      if (error.messageArgs.is_object()) reason.args = error.messageArgs;
    }
    return reason;
  }
  if (const std::optional<analysis::RequirementReason>& why = measured.measurement.reason) {
    json args = message_arguments_json(why->args);
    // Braced initialisers are evaluated left to right, so the text is rendered from args before
    // the last element moves them away. Putting the move first would render from emptied
    // arguments.
    return UnmeasuredReason{render_message(why->message.text, args), std::string(why->message.id), std::move(args)};
  }
  return std::nullopt;
}

MeasuredRequirement measure_requirement(const doc::Document& document, const json& requirement) {
  MeasuredRequirement measured;
  const analysis::Requirement checked = requirement_of(requirement);
  const analysis::RequirementRead read = analysis::requirement_read(checked);
  auto [command, arguments] = read_call(read);
  analysis::RequirementReadAnswer answer;
  std::optional<Outcome> refusal = read_answer(document, checked, read, arguments, answer);
  // Worded as the registry words the read's own refusal.
  if (refusal) {
    if (std::optional<Error> clearer = rewrite_wrong_kind(refusal->error)) refusal->error = std::move(*clearer);
  }
  // Recorded for refused reads too, so a row can show what was attempted. It must come after
  // read_answer, because the arguments are moved out here.
  measured.read = {{"command", command}, {"arguments", std::move(arguments)}};
  if (!refusal) {
    measured.measurement = analysis::take_measurement(checked, answer);
    return measured;
  }
  measured.refusal = std::move(refusal);
  return measured;
}

// The order of tests matters: a suppressed requirement, or one with no measurement passed, is
// settled before the pointer is followed, and a missing number or a refusal before the bounds are
// compared.
const char* requirement_status(const json& requirement, bool suppressed, const MeasuredRequirement* measured) {
  if (suppressed || !measured) return "suppressed";
  const analysis::RequirementMeasurement& measurement = measured->measurement;
  if (!measurement.measured || measured->refusal) return "unmeasured";
  const analysis::Requirement checked = requirement_of(requirement);
  // A bound that was sent without a number is flattened to the same empty value as one never sent,
  // so the two cannot be told apart in the comparison.
  const auto bound = [](const std::optional<analysis::RequirementBound>& b) {
    return b ? b->number : std::optional<double>();
  };
  return analysis::requirement_passes(*measurement.measured, bound(checked.at_least), bound(checked.at_most)) ? "pass"
                                                                                                             : "fail";
}

json requirement_status_row(std::string_view feature_id, const json& requirement, bool suppressed,
                            const MeasuredRequirement* measured) {
  const RequirementFields& fields = argument_fields<RequirementFields>();
  const std::string quantity_text = fields.quantity.find(requirement).value_or("");
  const analysis::QuantitySpec* quantity = analysis::find_quantity(quantity_text);
  const std::string axis = fields.axis.find(requirement).value_or("");
  // The keys from measured to read start as null, so a suppressed row has them as well and readers
  // can count on finding them.
  json row{{"featureId", feature_id},
           {"statement", text_of(fields.statement.find(requirement))},
           {"quantity", quantity_text},
           {"entities", fields.entities.list(requirement)},
           {"axis", axis.empty() ? json(nullptr) : json(axis)},
           {"atLeast", number_or_null(fields.at_least.find(requirement))},
           {"atMost", number_or_null(fields.at_most.find(requirement))},
           {"unit", quantity ? std::string(quantity->unit) : std::string()},
           {"status", requirement_status(requirement, suppressed, measured)},
           {"measured", nullptr},
           {"reason", nullptr},
           {"face", nullptr},
           {"read", nullptr}};
  if (suppressed || !measured) return row;
  const analysis::RequirementMeasurement& measurement = measured->measurement;
  row["read"] = measured->read;
  // Set before the branch on the outcome, so an unmeasured row can name a face too.
  if (!measurement.face.empty()) row["face"] = measurement.face;
  if (measurement.measured && !measured->refusal) {
    row["measured"] = *measurement.measured;
    return row;
  }
  const std::optional<UnmeasuredReason> reason = unmeasured_reason(*measured);
  row["reason"] = reason ? reason->text : std::string();
  if (reason && !reason->id.empty()) {
    // Unlike the keys above, reasonId and reasonArgs exist only when there is something to put in
    // them, so readers must allow for their absence.
    row["reasonId"] = reason->id;
    if (!reason->args.empty()) row["reasonArgs"] = reason->args;
  }
  return row;
}

std::string requirement_feature_id(std::uint64_t number) {
  return doc::format_entity_id(doc::make_entity_id(doc::EntityKind::feature, number));
}

}  // namespace kelvo::bus
