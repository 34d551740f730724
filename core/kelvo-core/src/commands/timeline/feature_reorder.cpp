// feature.reorder: one feature moved earlier or later in the timeline, and the part rebuilt from
// its own recipe in the new order.
#include <algorithm>
#include <optional>

#include "assembly/organisation_rules.hpp"
#include "bus/command/arguments.hpp"
#include "bus/command/command_def.hpp"
#include "bus/command/id_field.hpp"
#include "bus/command/connection.hpp"
#include "bus/command/context.hpp"
#include "bus/command/document_slot.hpp"
#include "bus/command/refusals.hpp"
#include "bus/schema/registry.hpp"
#include "modelling/feature_lookup.hpp"
#include "timeline_commands.hpp"
#include "kelvo/entity_id.hpp"
#include "replay/rebuild_clauses.hpp"
#include "replay/rebuild_document.hpp"

namespace kelvo::bus {
namespace feature_reorder_detail {

constexpr Refusal behind_itself{
    ErrorCode::invalid_argument, "feature_reorder.feature_placed_immediately_behind",
    "A feature cannot be placed immediately behind itself.",
    "Name a different feature in after, or omit after to make {id} the first feature in the timeline."};
constexpr MessageTemplate unknown_after_hint{
    "feature_lookup.not_found.hint_feature_reorder",
    "Call query.features for the ft: ids this document holds, or omit after to make this the first feature in the "
    "timeline."};
// Chosen when the moved feature belongs to the group whose run would break. enters_group covers
// the other case, an outsider landing between two members.
constexpr Refusal leaves_group{
    ErrorCode::invalid_argument, "timeline_group_run.leaves",
    "Moving {feature} there would take it out of its timeline group's run ({group}).",
    "A timeline group is a run of ADJACENT features. Move {feature} within the group's own run, or take it out first "
    "with doc.move_to_timeline_group (timelineGroup: null) and then move it."};
constexpr Refusal enters_group{
    ErrorCode::invalid_argument, "timeline_group_run.enters",
    "Moving {feature} there would land it inside timeline group {group}'s run without being in it.",
    "A timeline group is a run of ADJACENT features. Aim beside the group, or file {feature} into it first with "
    "doc.move_to_timeline_group."};
// Both select parts print nothing unless their flag is yes. reorder_feature fills in {id} and
// passes the rebuild's report to refuse_failed_rebuild along with this template.
constexpr MessageTemplate reorder_rebuild_failed{
    "feature.reorder.rebuild_failed",
    "Moving {id} failed to rebuild: {failure}{hasLate, select, yes { {late}} other {}}{hasIntent, select, yes { "
    "{intent}} other {}}"};
constexpr MessageTemplate reorder_rebuild_failed_hint{
    "feature.reorder.rebuild_failed.hint",
    "The document has not changed. Whatever the message names is built from something that would no longer come "
    "first - move {id} somewhere it still does, or move that feature too."};

// A text that is no feature's id is as unknown as one that names none.
struct MovedFeature : FeatureIds {
  static Outcome malformed(const std::string& text, bool) { return refuse_unknown_feature(text); }
};
struct FeatureBehind : FeatureIds {
  // Gives the same answer as a well-formed id that names no feature, with a hint that fits
  // `after`, because leaving this field out is a valid request.
  static Outcome malformed(const std::string& text, bool) { return refuse_unknown_feature(text, unknown_after_hint); }
};

struct ReorderArguments {
  EntityIdField<MovedFeature> feature{
      "feature", "The ft: id of the feature to move, from query.features or from a body's featureId on query.tree."};
  EntityIdField<FeatureBehind> after{
      "after",
      "The ft: id this feature is to sit immediately behind. Omit it to make this the first feature in "
      "the timeline. Naming a feature it already sits behind succeeds and changes nothing.",
      false};
};

// The first group whose members would no longer stand in one run, with whether the moved feature
// is one of them; none when every group stays whole.
struct BrokenRun {
  std::uint64_t group = 0;
  bool moved_is_member = false;
};

std::optional<BrokenRun> first_broken_group_run(const doc::Document& document, const std::vector<std::uint64_t>& order,
                                                std::uint64_t moved) {
  // Pairs each feature of the proposed order with its present group, so the check runs before
  // anything is changed. Take features 1, 2, 3, 4 with 2 and 3 in group 5. Moving 4 behind 2 gives
  // 1, 2, 4, 3 and splits group 5 around an outsider; moving 2 behind 4 gives 1, 3, 4, 2 and
  // splits it by taking a member away.
  assembly::TimelineLayout layout;
  layout.reserve(order.size());
  // find_feature is dereferenced unchecked, so `order` may hold only numbers this document has.
  // reorder_feature ensures that by permuting the list it took from the same document.
  for (std::uint64_t number : order) layout.push_back({number, document.find_feature(number)->group_index});
  const std::optional<assembly::RunBreak> broken = assembly::find_broken_run(layout);
  if (!broken) return std::nullopt;
  return BrokenRun{broken->group, document.find_feature(moved)->group_index == broken->group};
}

// Works in stages: read and check both ids, answer early if nothing would move, test the new order
// against the groups, note where the feature came from, then rebuild and record the move. The
// stages before the rebuild only read the document, so a refusal there has nothing to put back.
Outcome reorder_feature(Context& context) {
  const Registry& registry = *context.registry;
  DocumentSlot& slot = context.document_slot();
  const ReorderArguments& fields = argument_fields<ReorderArguments>();
  const SentId named = fields.feature.read(context.args);
  const std::string& sent = named.text;
  if (named.refusal) return *named.refusal;
  const std::uint64_t moved = named.id->index;
  const doc::Document& document = *slot.document;
  const doc::Feature* feature = document.find_feature(moved);
  if (!feature) return refuse_unknown_feature(sent);
  const json* after_given = fields.after.find(context.args);
  // An omitted `after`, or one that is not a string, leaves after_text empty. The number then
  // stays 0, which from here on stands for the front of the timeline, just as a `former` of 0
  // does.
  const std::optional<std::string> after_text = after_given && after_given->is_string()
                                                    ? std::optional<std::string>(fields.after.text(context.args))
                                                    : std::nullopt;
  std::uint64_t after = 0;
  if (after_text) {
    const SentId behind = fields.after.read_text(*after_text);
    // Tested ahead of behind.refusal and of the lookup, so naming the feature itself gets its own
    // message. behind.id is checked first because a refused text may carry no id.
    if (behind.id && behind.id->index == moved) {
      return Outcome::failure(behind_itself, {{"id", sent}}, {sent});
    }
    if (behind.refusal) return *behind.refusal;
    after = behind.id->index;
    if (!document.find_feature(after)) return refuse_unknown_feature(behind.text, unknown_after_hint);
  }

  std::vector<std::uint64_t> order = feature_numbers_in_order(document);
  const auto place = std::find(order.begin(), order.end(), moved);
  // The present predecessor, or 0 when the feature is already first. `place` can be dereferenced
  // because find_feature has found `moved` in this document. The value has to be read before the
  // erase below, which invalidates the iterator.
  const std::uint64_t former = place == order.begin() ? 0 : *(place - 1);
  json result = {{"featureId", sent}, {"after", after_text.value_or("")}};
  // In a timeline 1, 2, 3, sending feature 3 with after 2 gives former 2, and sending feature 1
  // without `after` gives former 0. Both equal the request, so the command succeeds with no
  // rebuild and no undo step.
  if (former == after) {
    result["changed"] = false;
    return Outcome::success(std::move(result));
  }
  order.erase(place);
  // The target is looked up after the erase, since its position may have shifted. Moving 1 behind
  // 3 in 1, 2, 3, 4 leaves 2, 3, 4 and then gives 2, 3, 1, 4. The +1 stays within range because
  // `after` is known to exist and to differ from `moved`.
  order.insert(after == 0 ? order.begin() : std::find(order.begin(), order.end(), after) + 1, moved);
  if (const std::optional<BrokenRun> broken = first_broken_group_run(document, order, moved)) {
    const std::string group = doc::id_text(doc::TimelineGroupNumber{broken->group});
    return Outcome::failure(broken->moved_is_member ? leaves_group : enters_group, {{"feature", sent}, {"group", group}},
                            {sent, group});
  }

  // Copies the label text now, so that nothing after the rebuild has to read through `feature`,
  // which points into the document as it was before.
  const std::string label = "Move " + feature->label;
  // The records that make no feature between the moved one's and its predecessor's, in the recipe
  // the move rebuilds: moving it back puts it behind exactly as many.
  const std::vector<journal::Record> recipe = applied_recipe(slot, registry);
  std::uint64_t behind = 0;
  const auto maker = std::find_if(recipe.begin(), recipe.end(),
                                  [moved](const journal::Record& record) { return record.feature == moved; });
  // Steps back from the record that made the feature while the record before it has feature 0. For
  // records with features 1, 0, 0, 2 and feature 2 moving, it counts 2 and stops at the record of
  // feature 1. With no maker found the count stays 0, and the test against begin() keeps the walk
  // inside the recipe.
  for (auto record = maker; maker != recipe.end() && record != recipe.begin() && (record - 1)->feature == 0; --record) {
    ++behind;
  }
  RebuildReport report;
  rebuild_with_reorder(report, context, registry, moved, after);
  if (!report.ok) {
    RebuildRefusal refusal{reorder_rebuild_failed, reorder_rebuild_failed_hint};
    refusal.args = {{"id", sent}};
    refusal.details = {{"featureId", sent}};
    // The details name `after` only when some text was sent, so a move to the front is reported
    // without that key.
    if (after_text && !after_text->empty()) refusal.details["after"] = *after_text;
    refusal.entities = {sent};
    return refuse_failed_rebuild(slot, report, std::move(refusal));
  }
  // The document is fetched from the slot again, now that the rebuild has succeeded, instead of
  // going through the earlier const reference.
  doc::Document& rebuilt = *slot.document;
  // `former` and `behind` describe the place the feature left, `after` the place it went to. The
  // first two had to be worked out from the old order, which is gone by now.
  rebuilt.record_feature_move(moved, former, behind, after, context.step<doc::StepTexts>(label));
  result["changed"] = true;
  return rebuilt_document_answer(std::move(result), context, report);
}

}  // namespace feature_reorder_detail

// Reads the order straight from document.features(). reorder_feature treats neighbours in this
// list as neighbours in the timeline.
std::vector<std::uint64_t> feature_numbers_in_order(const doc::Document& document) {
  std::vector<std::uint64_t> numbers;
  numbers.reserve(document.features().size());
  for (const doc::Feature& feature : document.features()) numbers.push_back(feature.number);
  return numbers;
}

// The schema is built from the same ReorderArguments fields the handler reads, so names and
// descriptions cannot drift apart. The handler dereferences the slot's document unchecked and so
// depends on needs_document.
CommandDef feature_reorder() {
  using namespace feature_reorder_detail;
  const ReorderArguments& fields = argument_fields<ReorderArguments>();
  return {
      .name = "feature.reorder",
      .summary =
          "Move a feature earlier or later in the timeline and rebuild the part from its own recipe. Everything is "
          "re-run in the new order, so moving a fillet above the extrude whose edge it rounds is refused and the "
          "document does not move. The feature keeps its ft: id and its arguments, and so does every other feature "
          "- a reorder renumbers nothing.",
      .schema = object_schema({fields.feature, fields.after}),
      .handler = reorder_feature,
      .command_class = CommandClass::journaled,
      .needs_document = true,
  };
}

}  // namespace kelvo::bus
