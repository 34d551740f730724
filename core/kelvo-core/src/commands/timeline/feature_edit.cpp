// feature.edit: new arguments for a feature already on the timeline, and the part rebuilt from its
// own recipe with them.
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "bus/schema/schema.hpp"
#include "document/recipe_json.hpp"
#include "timeline_commands.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace feature_edit_detail {

// Swaps the arguments of one existing feature and has the whole document rebuilt with them. The
// handler first settles what needs no rebuild: the feature exists, is not suppressed, its command
// is registered, and the new arguments fit that command's schema. Arguments equal to the recorded
// ones end there as a success. Otherwise two callbacks go to rebuild_then: one describes the
// rebuild, the other turns its report into a refusal or into a recorded step and a reply. Both
// capture copies of the feature's data, because the feature record does not outlive the document
// that is replaced.
constexpr Refusal no_such_feature{
    ErrorCode::unknown_entity, "feature_edit.no_such_feature",
    "There is no feature {id} in this document.",
    "Call query.features for the ft: ids this document holds - primitives (body.box, body.cylinder) are listed "
    "there too, and are editable."};
constexpr Refusal suppressed_feature{
    ErrorCode::invalid_argument, "feature_edit.suppressed_arguments_changed",
    "{id} is suppressed, so its arguments cannot be changed.",
    "Unsuppress it with feature.suppress (suppressed: false), edit it, then suppress it again."};
constexpr Refusal command_missing{
    ErrorCode::unknown_command, "feature_edit.command_missing",
    "This build does not have {command}, so it cannot rebuild {id}.",
    "Open the document in a build that has that command. query.commands lists what this one registers."};
// The two select clauses append {late} and {intent}, each with its own leading space, only when
// the matching flag is "yes". Otherwise they add nothing and the failure sentence stands alone.
constexpr MessageTemplate feature_rebuild_failed{
    "feature.edit.rebuild_failed",
    "Rebuilding with those arguments failed: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, "
    "yes { {intent}} other {}}"};
constexpr MessageTemplate feature_rebuild_failed_hint{
    "feature.edit.rebuild_failed.hint",
    "The document has not changed. Try a value the rest of the part can still be built from, or edit whatever the "
    "message names first."};
// For arguments that name something made further down the recipe: if ft:2 is edited to use what
// ft:5 made, that thing does not exist yet when ft:2 runs again.
constexpr MessageTemplate feature_rebuild_failed_made_later_hint{
    "feature.edit.rebuild_failed.hint_made_later",
    "The document has not changed. A feature only sees what the recipe made before it - name something that "
    "already existed when it ran (query.features reports the arguments it was given), or undo back past it and make "
    "it again, so it sits after what you meant to name."};

// A text that is no feature's id is as unknown as one that names none.
struct EditedFeature : FeatureIds {
  // The flag is ignored, so the text is listed among the refusal's entities whether or not it has
  // the shape of an id.
  static Outcome malformed(const std::string& text, bool) {
    return Outcome::failure(no_such_feature, {{"id", text}}, {text});
  }
};

struct FeatureEditArguments {
  EntityIdField<EditedFeature> feature{
      "feature", "The ft: id of the feature to change, from query.features or from a body's featureId on query.tree."};
  // The schema here can ask only for an object, because the fields it must hold depend on which
  // command made the feature. The handler checks them against that command's own schema.
  SchemaField arguments{"arguments",
                        {{"type", "object"},
                         {"description",
                          "The command's arguments in full, replacing what it was given. Start from the arguments "
                          "query.features reports for this feature and change what you mean to change: a partial "
                          "object is validated as a whole request and will be refused for the fields it leaves out."}},
                        true};
};

Outcome edit_feature(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  // This reads the id without looking the feature up, which is why the missing feature is handled
  // separately below. `sent` refers into `named`, and the reply callback later copies the string
  // itself.
  const SentId named = argument_fields<FeatureEditArguments>().feature.read(context.args);
  const std::string& sent = named.text;
  if (named.refusal) return *named.refusal;
  const std::uint64_t number = named.id->index;
  const doc::Feature* feature = slot.document->find_feature(number);
  if (!feature) {
    return Outcome::failure(no_such_feature, {{"id", sent}}, {sent});
  }
  // Comes before the arguments are looked at, so a suppressed feature is refused even when the
  // arguments sent equal the recorded ones.
  if (feature->suppressed) {
    return Outcome::failure(suppressed_feature, {{"id", sent}}, {sent});
  }
  // A feature stores its command by name, so the name has to be looked up again. The definition
  // found supplies both the defaults and the schema for the new arguments.
  const CommandDef* maker = registry.find(feature->command);
  if (!maker) {
    return Outcome::failure(command_missing, {{"command", feature->command}, {"id", sent}}, {sent});
  }
  const json* sent_arguments = argument_fields<FeatureEditArguments>().arguments.find(context.args);
  // Defaults go in before validation and comparison, so both see the completed object, and that
  // object is also what is rebuilt and recorded. A missing `arguments` becomes an empty object and
  // is judged by the same validation.
  json arguments = schema::with_command_defaults(sent_arguments ? *sent_arguments : json::object(), *maker);
  // The refusal carries the maker's name and schema rather than feature.edit's, since those are
  // the rules the arguments broke.
  const ViolationList violations = schema::validate_command_arguments(arguments, *maker);
  if (!violations.empty()) return Outcome::failure(schema_refusal(maker->name, violations, maker->schema));

  // The feature goes with the document the rebuild replaces: keep what the reply needs.
  const std::string command = feature->command;
  const std::string label = feature->label;
  json previous = doc::recorded_json(feature->arguments);
  // Nothing to rebuild and no step to record. JSON numbers compare by value, so 10 and 10.0 count
  // as unchanged.
  if (arguments == previous) {
    return Outcome::success({{"featureId", sent},
                             {"command", command},
                             {"changed", false},
                             {"previousArguments", std::move(previous)},
                             {"arguments", std::move(arguments)}});
  }

  return rebuild_then(
      context,
      [&registry, number, arguments](const SlotState& slot, const Session& live) {
        // One edit, for this feature number, is the whole request. The slot and session are const
        // here, so this callback only describes the rebuild and cannot alter the document.
        std::vector<FeatureEdit> edits{FeatureEdit{number, arguments, "", 0}};
        return find_rebuild(slot, live, registry, std::move(edits), {}, {}, {}, {});
      },
      [sent, number, command, label, previous, arguments](Context& context, RebuildReport& report) {
        // The slot is fetched again from the context passed in, because the `feature` pointer and
        // anything else taken from the earlier document must not be used once the rebuild has run.
        DocumentSlot& slot = context.document_slot();
        // A failed rebuild returns before record_rebuild_step, so no step is left behind for it.
        if (!report.ok) {
          RebuildRefusal refusal{feature_rebuild_failed, feature_rebuild_failed_hint,
                                 feature_rebuild_failed_made_later_hint};
          refusal.details = {{"featureId", sent}, {"command", command}};
          refusal.entities = {sent};
          return refuse_failed_rebuild(slot, report, std::move(refusal));
        }
        doc::Document& document = *slot.document;
        // The old arguments go before the new ones. Both have the same type, so swapping them
        // would still compile and would record the edit backwards. A feature labelled "Hole" gives
        // the step "Edit Hole".
        document.record_rebuild_step(number, doc::recorded(previous), doc::recorded(arguments), "", "",
                                     context.step<doc::StepTexts>("Edit " + label));
        // Uses the same keys as the unchanged reply above, so a caller reads one shape and tells
        // the cases apart by `changed`.
        return rebuilt_document_answer({{"featureId", sent},
                                        {"command", command},
                                        {"changed", true},
                                        {"previousArguments", previous},
                                        {"arguments", arguments}},
                                       context, report);
      });
}

}  // namespace feature_edit_detail

// needs_document is set because edit_feature dereferences the slot's document without testing it.
CommandDef feature_edit() {
  using namespace feature_edit_detail;
  const FeatureEditArguments& fields = argument_fields<FeatureEditArguments>();
  json schema = object_schema({fields.feature, fields.arguments});
  return {
      .name = "feature.edit",
      .summary =
          "Change a feature's arguments and rebuild the part from its own recipe. Everything made after it is re-run "
          "against the new shape, so a hole drilled into an extrude moves with it. Send the arguments in full, as "
          "query.features reports them - the whole object, never a patch. Nothing changes unless the whole rebuild "
          "finishes: a change that breaks a later feature leaves the document exactly as it was and names what "
          "refused - the sentence leads with the record that refused (\"ft:2 (feature.extrude) refused: ...\") and "
          "details carries it as failedFeature and failedCommand, so \"edit whatever the message names first\" is a "
          "step, not a search.",
      .schema = std::move(schema),
      .handler = edit_feature,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
