// feature.set_rollback: the timeline's rollback marker moved, and the part rebuilt from the
// records before it.
#include <algorithm>

#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "modelling/feature_lookup.hpp"
#include "timeline_commands.hpp"
#include "document/naming.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"
#include "replay/rollback.hpp"

namespace kelvo::bus {
namespace feature_set_rollback_detail {

// Used for a text that is neither a keyword nor a feature id. A proper id that no built or held
// feature carries is answered by refuse_unknown_feature instead.
constexpr Refusal not_a_place{
    ErrorCode::invalid_argument, "timeline_rollback.place_timeline",
    "to is \"{to}\", which is not a place in the timeline.",
    "Send an ft: id from query.features, \"start\" or \"end\"."};
constexpr MessageTemplate rollback_rebuild_failed{
    "timeline.rollback.rebuild_failed",
    "Rolling to {id} failed to rebuild: {failure}{hasIntent, select, yes { {intent}} other {}}"};
constexpr MessageTemplate rollback_rebuild_failed_hint{
    "timeline.rollback.rebuild_failed.hint",
    "The document has not changed. Edit or suppress whatever the message names first, or roll forward less far."};

// Besides "start" and "end", the place is a timeline feature.
struct RollbackPlace : FeatureIds {
  static Outcome malformed(const std::string& text, bool) { return Outcome::failure(not_a_place, {{"to", text}}); }
};

struct SetRollbackArguments {
  EntityIdField<RollbackPlace> to{
      "to",
      "Where the marker goes: an ft: id from query.features to build up to and including that feature (a "
      "live one or one already rolled back), \"start\" for before the first feature, or \"end\" to build "
      "everything."};
};

// Looks among the built features and then among those held behind the marker. Without the second
// search, rolling forward to a feature that is currently held would be refused as unknown.
bool holds_feature(const DocumentSlot& slot, std::uint64_t number) {
  if (slot.document->find_feature(number)) return true;
  if (!slot.rolled_back) return false;
  for (const HeldFeature& held : slot.rolled_back->held_features) {
    if (held.feature.number == number) return true;
  }
  return false;
}

// Where the marker stands now, as a place `to` could name.
std::string marker_place(const DocumentSlot& slot) {
  // With features 1 to 5 and the marker behind 3, the document holds 1 to 3 and the answer is the
  // id of feature 3. Rolled back with nothing built gives "start", and no rollback at all gives
  // "end".
  if (!slot.rolled_back) return "end";
  const auto& features = slot.document->features();
  return features.size() == 0 ? "start" : naming::feature_id_of(features[features.size() - 1].number);
}

// Checks the place, works out whether the marker would move, and only then rebuilds. A failed
// rebuild goes to refuse_failed_rebuild, and the result is written from the slot after a
// successful one.
Outcome set_rollback(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const EntityIdField<RollbackPlace>& place = argument_fields<SetRollbackArguments>().to;
  const std::string to = place.text(context.args);
  // A replayed recipe carries its marker as a record of its own; only a recovered journal, which
  // holds the command and no marker, moves it again.
  if (context.replaying_recipe()) {
    return Outcome::success({{"rolledBack", false},
                             {"after", nullptr},
                             {"held", 0},
                             {"changed", false},
                             {"documentId", *slot.document_id()}});
  }
  // The two keywords are not ids, so they skip the parsing, which would refuse them as malformed.
  if (to != "end" && to != "start") {
    const SentId named = place.read_text(to);
    if (named.refusal) return *named.refusal;
    const std::uint64_t number = named.id->index;
    if (!holds_feature(slot, number)) return refuse_unknown_feature(to);
  }
  // The position is sought in the full recipe, so a place beyond the present marker can be found
  // too. If the split equals the number of records in the slot's timeline, say 7 and 7, the marker
  // already stands there and the answer is given without a rebuild. An empty split does not count
  // as a match and goes on to the rebuild.
  const std::optional<std::size_t> split = split_position(full_recipe(slot), to);
  if (split && *split == slot.timeline.size()) return Outcome::success(write_rollback_result(slot, false));

  RebuildReport report;
  // marker_place is evaluated before the call begins, so it describes where the marker stood
  // before this move.
  rebuild_to_position(report, context, registry, to, RollbackMove::set, nullptr, marker_place(slot));
  if (!report.ok) {
    RebuildRefusal refusal{rollback_rebuild_failed, rollback_rebuild_failed_hint, std::nullopt, false};
    refusal.args = {{"id", to}};
    refusal.details = {{"to", to}};
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  json result = write_rollback_result(slot, true);
  const doc::Document& document = *slot.document;
  write_rebuild_counts(result, report.ran, report.reused);
  // Reports the newest undo step. This function opens none itself, so it relies on the rebuild
  // having left the step for the move at the end of the list; with an empty list the index would
  // wrap around.
  result["step"] = document.undo_steps()[document.undo_steps().size() - 1].step;
  Outcome outcome = Outcome::success(std::move(result), {Event{"document.changed", {{"documentId", document.id()}}}});
  // The recipe carries the marker as a record of its own, so the outcome is flagged as unrecorded
  // although the command is journaled.
  outcome.unrecorded = true;
  return outcome;
}

}  // namespace feature_set_rollback_detail

// Exposes one required place, taken from the same SetRollbackArguments field the handler reads.
// holds_feature and marker_place dereference the slot's document without a test, which
// needs_document has to cover.
CommandDef feature_set_rollback() {
  using namespace feature_set_rollback_detail;
  return {
      .name = "feature.set_rollback",
      .summary =
          "Roll the model back to a point in its timeline, or forward again: the timeline's rollback marker. The part "
          "is rebuilt up to and including the feature named, and every feature after it stays in the recipe, keeps "
          "its ft: id and builds nothing until it is rolled forward; query.features lists them with rolledBack: true "
          "and says where the marker is in rollback. A feature made while rolled back is inserted at the marker. The "
          "position is saved with the document and moving it is one undoable step. Rolling forward re-runs what it "
          "brings back, and a feature that now refuses leaves the document where it was and names the feature.",
      .schema = object_schema({argument_fields<SetRollbackArguments>().to}),
      .handler = set_rollback,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
