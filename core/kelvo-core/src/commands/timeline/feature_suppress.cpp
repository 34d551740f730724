// feature.suppress and the recipe record it leaves behind, feature.suppressed: a feature taken out
// of the part without being deleted, by rebuilding the part from a recipe that skips it.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "document/recipe_json.hpp"
#include "modelling/feature_lookup.hpp"
#include "timeline_commands.hpp"
#include "document/naming.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace feature_suppress_detail {

// The way and id placeholders are filled by suppress_feature; the rest are not set there, and the
// refusal goes through refuse_failed_rebuild before it is answered.
constexpr MessageTemplate suppress_rebuild_failed{
    "feature.suppress.rebuild_failed",
    "{way, select, suppress {Suppressing} other {Unsuppressing}} {id} failed to rebuild: {failure}{hasIntent, select, "
    "yes { {intent}} other {}}"};
constexpr MessageTemplate suppress_rebuild_failed_hint{
    "feature.suppress.rebuild_failed.hint",
    "The document has not changed. Suppress or delete whatever the message names first, or leave this feature where "
    "it is."};
constexpr Refusal suppressed_record_own{
    ErrorCode::invalid_argument, "feature_suppress.feature_suppressed_recipe_own",
    "feature.suppressed is the recipe's own record of a suppressed feature, and only a replay of a document may send "
    "it.",
    "To suppress or unsuppress a feature, send feature.suppress."};

// One constant serves as the name of the command, the name on the rebuilt record and the text
// suppressed_record_index compares with, so a suppressed feature can be found again only while all
// of these agree.
constexpr const char* suppressed_command = "feature.suppressed";

// A text that is no feature's id is as unknown as one that names none.
struct SuppressedFeature : FeatureIds {
  static Outcome malformed(const std::string& text, bool) { return refuse_unknown_feature(text); }
};

struct SuppressArguments {
  EntityIdField<SuppressedFeature> feature{
      "feature", "The ft: id of the feature, from query.features or from a body's featureId on query.tree."};
  BoolField suppressed{"suppressed",
                       "True to take the feature out of the part, false to put it back. Sending the state it is "
                       "already in succeeds and changes nothing."};
};

// The keys here are the ones suppressed_record_args writes. A key renamed or added on one side has
// to change on the other too, or a saved suppression no longer replays into the same feature.
struct SuppressedRecordArguments {
  TextField command{"command",
                    "The command that would have made this feature, e.g. feature.extrude. Restored verbatim when the "
                    "feature is unsuppressed.",
                    {.required = true}};
  TextField label{"label",
                  "The history label the feature had when it was suppressed, e.g. Extrude1. Carried rather than "
                  "recomputed: the feature that would compute one is the feature this record stands in for.",
                  {.required = true}};
  ObjectField arguments{
      "arguments",
      "The suppressed command's arguments in full, kept so unsuppressing restores the request exactly as it was "
      "sent. This is what query.features reports for the suppressed feature, so for a command that describes its "
      "request rather than carrying it - the eight import commands, feature.paste and assembly.insert_component - "
      "this is that description and recipe below is what rebuilds it.",
      true};
  // Unlike arguments, this field is not marked required, because suppressed_record_args leaves the
  // key out when the feature has no separate recipe arguments.
  ObjectField recipe{"recipe",
                     "What to put back into the recipe when the feature is unsuppressed, for the ten commands whose "
                     "arguments above only describe their request. Present exactly when the two differ; omit it and "
                     "arguments is used, which is every other command on this wire."};
};

std::vector<doc::DocumentParameter> document_parameters(const doc::Document& document) {
  return {document.parameters().begin(), document.parameters().end()};
}

// The record standing in for a suppressed feature is found by the number it keeps.
std::optional<std::uint64_t> suppressed_record_index(const RecordList& timeline,
                                                     std::uint64_t number) {
  // Walks from the newest record to the oldest, so the latest match wins. The index is tested
  // before it is lowered: three records are visited as 2, 1, 0, and an empty timeline never enters
  // the body although the index is unsigned.
  for (std::size_t i = timeline.size(); i-- > 0;) {
    if (timeline[i].command == suppressed_command && timeline[i].feature == number) return i;
  }
  return std::nullopt;
}

// What the recipe holds for an active feature: what rebuilds it.
const json& active_record_args(const doc::Feature& feature) {
  // Null recipe_arguments means the arguments are themselves the request. The result is a
  // reference, and suppress_feature copies it into its own json before using it for the rebuild
  // and the step.
  return doc::recorded_json(feature.recipe_arguments.is_null() ? feature.arguments : feature.recipe_arguments);
}

// Swaps the one timeline record that makes the feature for another and rebuilds the part from the
// result. Suppressing ft:3, an extrude, replaces its feature.extrude record with a
// feature.suppressed record that carries the old command, label and arguments; unsuppressing
// unpacks that record again. The work is split in two: this body prepares both forms of the
// record, and the second callback given to rebuild_then records the step once the rebuild has
// reported success.
Outcome suppress_feature(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const SuppressArguments& fields = argument_fields<SuppressArguments>();
  const SentId named = fields.feature.read(context.args);
  const std::string& sent = named.text;
  const bool suppress = fields.suppressed.read(context.args);
  // The id is dereferenced on the next line, so a refused name has to leave first.
  if (named.refusal) return *named.refusal;
  const std::uint64_t number = named.id->index;
  const doc::Feature* found = slot.document->find_feature(number);
  if (!found) return refuse_unknown_feature(sent);
  // The feature goes with the document the rebuild replaces: work on a copy.
  doc::Feature feature = *found;
  json result = {{"featureId", sent}, {"command", feature.command}, {"suppressed", suppress}};
  // Asking for the state the feature already has ends here, with no rebuild and no undo step, and
  // changed is false. Past this point the current and the requested state are known to differ,
  // which the choices of command and arguments below rely on.
  if (feature.suppressed == suppress) {
    result["changed"] = false;
    return Outcome::success(std::move(result));
  }

  // The arguments start empty because they depend on the maker lookup below, which may still alter
  // the working copy of the feature; they are filled in just before the rebuild.
  FeatureEdit edit{number, json(), suppress ? suppressed_command : feature.command, 0, std::nullopt};
  if (suppress) {
    // Commands that report a description of their request keep what rebuilds it in the recipe.
    const EditTarget maker = find_feature_maker(plain_records(slot.timeline), registry, document_parameters(*slot.document),
                                                slot.file_path, number);
    // When no maker is found, the edit keeps an empty record index and is identified by the
    // feature number alone.
    if (maker.found) {
      edit.record = maker.index;
      // The timeline holds what rebuilds the feature, while feature.arguments holds what is
      // reported for it. When the two differ, the timeline's version is put on the copy, and
      // suppressed_record_args then writes it as recipe. When they are equal nothing is stored and
      // the record has no recipe key. This must come before current_args and new_args are built,
      // since both read the copy.
      if (slot.timeline[maker.index].args != doc::recorded_json(feature.arguments)) {
        feature.recipe_arguments = doc::recorded(slot.timeline[maker.index].args);
      }
    }
  } else {
    edit.record = suppressed_record_index(slot.timeline, number);
  }
  // These four values are the before and after of the undo step. Exactly one side is the
  // suppressed form: unsuppressing an extrude goes from feature.suppressed with the wrapped
  // arguments to feature.extrude with the unwrapped ones.
  const std::string current_command = feature.suppressed ? suppressed_command : feature.command;
  const json current_args = feature.suppressed ? suppressed_record_args(feature) : active_record_args(feature);
  const std::string new_command = suppress ? suppressed_command : feature.command;
  json new_args = suppress ? suppressed_record_args(feature) : active_record_args(feature);
  const std::string label = (suppress ? "Suppress " : "Unsuppress ") + feature.label;

  // Copied, not moved, because the second callback captures new_args for the undo step.
  edit.arguments = new_args;
  // The callbacks hold their own copies of the texts, the edit and the json, so they do not depend
  // on the locals of this function; only the registry is held by reference. The second one is
  // mutable because it completes the result and then moves it into the answer.
  return rebuild_then(
      context,
      [&registry, edit](const SlotState& slot, const Session& live) {
        return find_rebuild(slot, live, registry, {edit}, {}, {}, {}, {});
      },
      [sent, suppress, number, feature_command = feature.command, current_args, new_args, current_command,
       new_command, label, result](Context& context, RebuildReport& report) mutable {
        DocumentSlot& slot = context.document_slot();
        if (!report.ok) {
          RebuildRefusal refusal{suppress_rebuild_failed, suppress_rebuild_failed_hint, std::nullopt, false};
          // The template's select compares way with the word suppress and sends anything else to
          // its other branch. For ft:4 and unsuppress the message begins "Unsuppressing ft:4
          // failed to rebuild".
          refusal.args = {{"id", sent}, {"way", suppress ? "suppress" : "unsuppress"}};
          refusal.details = {{"featureId", sent}, {"command", feature_command}};
          refusal.entities = {sent};
          return refuse_failed_rebuild(slot, report, std::move(refusal));
        }
        // Fetched from the slot again, since a successful rebuild replaces the document and one
        // taken before it would be the old one.
        doc::Document& document = *slot.document;
        document.record_rebuild_step(number, doc::recorded(current_args), doc::recorded(new_args), current_command,
                                     new_command, context.step<doc::StepTexts>(label));
        result["changed"] = true;
        return rebuilt_document_answer(std::move(result), context, report);
      });
}

// Recreates a suppressed feature while a document is replayed. It adds a feature flagged as
// suppressed to the document and runs no modelling, which is how the feature keeps its place
// without building anything.
Outcome append_suppressed_feature(Context& context) {
  DocumentSlot& slot = context.document_slot();
  if (!context.replay) {
    return Outcome::failure(suppressed_record_own);
  }
  const SuppressedRecordArguments& fields = argument_fields<SuppressedRecordArguments>();
  doc::Document& document = *slot.document;
  doc::Feature feature;
  // The record carries no number of its own, so the feature takes the document's next one. Its ft:
  // id therefore depends on the records being replayed in their original order.
  feature.number = document.next_entity_number();
  feature.command = fields.command.read(context.args);
  feature.label = fields.label.read(context.args);
  feature.arguments = doc::recorded(*fields.arguments.find(context.args));
  // Without a recipe the field stays null, and active_record_args later falls back to arguments
  // when the feature is unsuppressed.
  if (const json* recipe = fields.recipe.find(context.args)) feature.recipe_arguments = doc::recorded(*recipe);
  feature.suppressed = true;
  json result = {{"featureId", naming::feature_id_of(feature.number)},
                 {"command", feature.command},
                 {"label", feature.label},
                 {"suppressed", true},
                 {"documentId", document.id()}};
  // The feature is moved into the document below, so the label is copied first; the result above
  // and the group below are taken from it beforehand for the same reason.
  std::string step_label = feature.label;
  // The feature's own command joined the step of its gesture; so does the record standing in.
  const json& arguments = doc::recorded_json(feature.arguments);
  // The object test comes first because value() throws on json that is not an object.
  std::string group = arguments.is_object() ? arguments.value("group", std::string()) : std::string();
  document.append_feature_record(std::move(feature),
                                 doc::StepTexts{suppressed_command, std::move(step_label),
                                                context.connection->client_id()},
                                 std::move(group));
  return Outcome::success(std::move(result));
}

}  // namespace feature_suppress_detail

// Packs a feature into the form append_suppressed_feature unpacks. An extrude labelled Extrude1
// gives command feature.extrude, label Extrude1 and its arguments, with no recipe key unless
// recipe_arguments is set.
json suppressed_record_args(const doc::Feature& feature) {
  json args = {{"command",
      feature.command}, {"label", feature.label}, {"arguments", doc::recorded_json(feature.arguments)}};
  if (!feature.recipe_arguments.is_null()) args["recipe"] = doc::recorded_json(feature.recipe_arguments);
  return args;
}

CommandDef feature_suppress() {
  using namespace feature_suppress_detail;
  // The handler reads through this same set of fields, so the schema and the parsing share one
  // declaration of names and types.
  const SuppressArguments& fields = argument_fields<SuppressArguments>();
  json schema = object_schema({fields.feature, fields.suppressed});
  // The field's declaration does not mark it required, so it is added to the list by hand.
  schema["required"].push_back("suppressed");
  return {
      .name = "feature.suppress",
      .summary =
          "Take a feature out of the part without deleting it, or put it back. Everything made after it is re-run "
          "without it, so a fillet on a face a suppressed extrude created is refused and the document does not move. "
          "The feature keeps its ft: id and its arguments either way, and a suppression survives saving and "
          "reopening. Sets rather than toggles: send suppressed explicitly.",
      .schema = std::move(schema),
      .handler = suppress_feature,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

// The definition is reachable by live clients as well as by replay; the handler's own test of
// context.replay is what turns live calls away.
CommandDef feature_suppressed() {
  using namespace feature_suppress_detail;
  const SuppressedRecordArguments& fields = argument_fields<SuppressedRecordArguments>();
  return {
      .name = suppressed_command,
      .summary =
          "The recipe's record of a feature that has been suppressed: it takes a place in the timeline, keeps its ft: "
          "id, and builds nothing. This is what feature.suppress leaves behind in the document's own operation log, "
          "and it is on the wire because reopening a document replays that log. To suppress or unsuppress a feature, "
          "send feature.suppress - not this: sent by a live client it is refused with INVALID_ARGUMENT.",
      .schema = object_schema({fields.command, fields.label, fields.arguments, fields.recipe}),
      .handler = append_suppressed_feature,
      .command_class = CommandClass::recorded,
      .needs_document = true,
      // The carried arguments name what the suppressed command named, as it named it.
      .replay_references = ReplayReferences::kept,
  };
}

}  // namespace kelvo::bus
