// feature.configuration: a named set of parameter expressions saved in the timeline. It changes
// no geometry and no parameter; switching to it is a param.set_many with its inputs.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/refusals.hpp"
#include "document/recipe_json.hpp"
#include "parameter_commands.hpp"
#include "document/naming.hpp"

namespace kelvo::bus {
namespace feature_configuration_detail {

// The limit is also written out as "64" in the field's description and in the refusal below;
// change all three together. A length of exactly 64 passes.
constexpr std::size_t kConfigurationNameLimit = 64;

// The one description of the command's arguments: feature_configuration builds the schema from
// these fields, and record_configuration reads the sent values through the same ones.
struct ConfigurationArguments {
  TextField name{"name",
                 "What to call this configuration, e.g. \"Small\" or \"M4 version\" - at most 64 characters, and "
                 "unique among this document's configurations.",
                 {.required = true}};
  SchemaField inputs{"inputs",
                     parameter_rows_schema("Each parameter this configuration sets, by name, and the expression it "
                                           "sets it to. Name each parameter once; parameters it does not name are "
                                           "left alone when you switch to it."),
                     true};
  SchemaField group{"group", group_schema()};
};

constexpr Refusal configuration_name_blank{
    ErrorCode::invalid_argument, "configuration_refusal.name_blank",
    "A configuration needs a name, and this one is blank.",
    "Send name as what the configuration is called, e.g. \"Small\" or \"M4 version\"."};
constexpr Refusal configuration_name_too_long{
    ErrorCode::invalid_argument, "configuration_refusal.name_too_long",
    "A configuration's name is at most 64 characters, and this one is {length}.",
    "Give it a shorter name - it is what a person picks from a list."};
// The {id} lets the caller go straight to the configuration that holds the name, and it is also
// sent as the entity the refusal is about.
constexpr Refusal configuration_name_taken{
    ErrorCode::invalid_argument, "configuration_refusal.name_taken",
    "There is already a configuration called ''{name}'' ({id}).",
    "Configuration names are unique within a document, so a person picking from the list can tell them apart. Pick "
    "another name, or change that one with feature.edit."};

// All checks come before the first write: the name, its uniqueness, the rows, then the parameter
// table. A refusal at any of them leaves the document as it was. The name and uniqueness checks
// also run on a replay.
Outcome record_configuration(Context& context) {
  DocumentSlot& slot = context.document_slot();
  const ConfigurationArguments& fields = argument_fields<ConfigurationArguments>();
  const json& args = context.args;
  const std::string name = fields.name.find(args).value_or("");
  const json* sent = fields.inputs.find(args);
  // Absent inputs become an empty array, so the row checks below work on an array whether or not
  // any were sent.
  const json inputs = sent ? *sent : json::array();
  if (is_blank_text(name)) return refuse_invalid_argument(configuration_name_blank, json::object(), nullptr);
  if (name.size() > kConfigurationNameLimit) {
    return refuse_invalid_argument(configuration_name_too_long, {{"length", name.size()}}, nullptr);
  }
  doc::Document& document = *slot.document;
  // Configurations have no table of their own; they are features in the timeline, so uniqueness is
  // checked by walking the feature records.
  for (const doc::Feature& feature : document.features()) {
    const json& arguments = doc::recorded_json(feature.arguments);
    if (feature.command != "feature.configuration" || !arguments.is_object()) continue;
    // The comparison is exact, so "Small" and "small" are two names. A record without a name reads
    // as empty and cannot match, because a blank name was refused above.
    if (arguments.value("name", json("")) != name) continue;
    const std::string id = naming::feature_id_of(feature.number);
    return Outcome::failure(configuration_name_taken, {{"name", name}, {"id", id}}, {id});
  }
  // A replay does not ask whether the named parameters exist: a rename recorded later has already
  // rewritten this record's names while the parameters still carry the old ones, and a replay does
  // not evaluate the rows either.
  const auto known = [&document, replaying = context.replay != nullptr](std::string_view parameter) {
    return replaying || document.find_parameter(parameter) != nullptr;
  };
  if (std::optional<Outcome> refusal = check_parameter_rows(inputs, known)) return std::move(*refusal);
  // Read once and used twice: as the base the rows are installed on for the check, and for the row
  // that is sent back.
  const ParameterRecords records = parameter_records(document);
  // The rows are installed together before the one check, so they are judged as a set: with width
  // set to "height * 2" and height to "10", width is checked against the new height. The
  // document's own parameters are not written.
  if (!context.replay) {
    if (std::optional<Outcome> refusal = check_parameter_table(install_row_expressions(records, inputs), "")) {
      return std::move(*refusal);
    }
  }
  doc::Feature feature;
  // The record is filled completely before it is appended. It keeps the arguments as sent, which
  // is where the uniqueness check of a later call finds this name.
  feature.number = document.next_entity_number();
  feature.command = context.running_command_name();
  feature.label = "Configuration: " + name;
  feature.arguments = doc::recorded(args);
  feature.label_args = doc::recorded({{"name", name}});
  // Built while the feature is still whole; the append below moves it away. The label is copied
  // out for the same reason, as the undo step needs it too.
  json row = configuration_row(feature, records);
  std::string label = feature.label;
  document.append_feature_record(std::move(feature), context.step<doc::StepTexts>(std::move(label)),
                                 group_argument(args));
  // The list of bodies is empty because no geometry changed; the event still tells listeners that
  // the timeline has a new entry.
  return Outcome::success(std::move(row), {Event{"geometry.changed", {{"bodyIds", json::array()}}}});
}

}  // namespace feature_configuration_detail

// Pairs the schema with the handler. needs_document matters to record_configuration, which uses
// the slot's document without asking whether one is open.
CommandDef feature_configuration() {
  using namespace feature_configuration_detail;
  const ConfigurationArguments& fields = argument_fields<ConfigurationArguments>();
  json schema = object_schema({fields.name, fields.inputs, fields.group});
  return {
      .name = "feature.configuration",
      .summary =
          "Save a named set of parameter values - a configuration such as \"Small\", \"Large\" or \"M4 version\" - so "
          "the part can be switched between them. It is a timeline feature that changes no geometry: name is what the "
          "configuration is called, unique in the document, and inputs gives the expression it sets for each "
          "parameter it names (only those; the others are left alone). Every name must be a parameter of this "
          "document, and the parameters with these expressions installed must evaluate, or the write is refused. "
          "query.configurations lists every configuration and says which ones match the parameters now; to switch "
          "to one, send param.set_many with its inputs. feature.edit changes one; feature.suppress sets it aside. "
          "Undoable.",
      .schema = std::move(schema),
      .handler = record_configuration,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // Checks its rows against the parameters live only.
      .differs_when_replayed = true,
  };
}

}  // namespace kelvo::bus
